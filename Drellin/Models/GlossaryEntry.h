#pragma once

#include "Platform/JSONCoding.h"

#include "Drellin/Utilities/Language.h"

#include <QMap>
#include <QString>
#include <QUuid>

// One term of the glossary with its fixed translation per target language.
struct GlossaryEntry
{
    QUuid id{QUuid::createUuid()};
    QString sourceTerm;
    QMap<Constants::Language, QString> translations;
    bool caseSensitive{false};
    QString note;

    bool operator==(const GlossaryEntry &) const = default;

    // A term as it is kept: every line break becomes a space and blanks at either end go, so
    // that each term stays one line of the prompt.
    static QString onOneLine(const QString &text);

    void encode(JSONCoding::Writer &writer) const;
    static GlossaryEntry decode(const JSONCoding::Reader &reader);
};
