#pragma once

#include "Platform/JSONCoding.h"

#include "Drellin/Models/UnitTranslationState.h"
#include "Drellin/Utilities/Language.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

// The translation state of one unit for one target language within a session.
struct TranslationUnit
{
    TranslationUnit() = default;
    // A new pending unit with a fresh id.
    TranslationUnit(QString fileId, Constants::Language sourceLanguage, Constants::Language targetLanguage,
                    qint64 xliffFileIndex, qint64 unitIndex, QString sourceText)
        : fileId(std::move(fileId))
        , sourceLanguage(sourceLanguage)
        , targetLanguage(targetLanguage)
        , xliffFileIndex(xliffFileIndex)
        , unitIndex(unitIndex)
        , sourceText(std::move(sourceText))
    {}

    QUuid id{QUuid::createUuid()};
    QString fileId;
    Constants::Language sourceLanguage{Constants::Language::enUS};
    Constants::Language targetLanguage{Constants::Language::enUS};
    qint64 xliffFileIndex{0};
    qint64 unitIndex{0};
    QString sourceText;
    UnitTranslationState state{UnitTranslationState::pending};
    std::optional<QString> targetText;
    qint64 attemptCount{0};
    std::optional<QString> lastError;
    std::optional<QDateTime> lastAttemptAt;

    void encode(JSONCoding::Writer &writer) const;
    static TranslationUnit decode(const JSONCoding::Reader &reader);
};
