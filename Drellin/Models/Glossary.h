#pragma once

#include "Platform/JSONCoding.h"

#include "Drellin/Models/GlossaryEntry.h"

#include <QDateTime>
#include <QList>

// The user's one glossary: terms of one source language, inserted into every prompt.
struct Glossary
{
    Constants::Language sourceLanguage{Constants::Language::enUS};
    QList<GlossaryEntry> entries;
    QDateTime updatedAt{QDateTime::currentDateTimeUtc()};

    void encode(JSONCoding::Writer &writer) const;
    static Glossary decode(const JSONCoding::Reader &reader);
};
