#pragma once

#include "Platform/JSONCoding.h"

#include "Drellin/Models/UnitQualityScore.h"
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
    // What the review shows of the unit beside its texts: the working file's id of the unit, and
    // the judge's verdict as the run kept it (a negative score when it was not judged). Recorded
    // for a unit that has a verdict or no translation; the failure's reason is `lastError`.
    std::optional<QString> unitId;
    std::optional<qint64> score;
    std::optional<QString> feedback;
    std::optional<QString> reasoning;
    std::optional<QString> backTranslation;
    std::optional<QString> structureIssues;

    // Keeps the verdict on the unit of that id.
    void setVerdict(const QString &id, const UnitQualityScore &verdict);
    // The verdict the review shows: the one kept, or for a unit that failed without one (its
    // job failed as a whole) a failure with the reason kept, if any. None for a unit recorded
    // before verdicts were kept.
    std::optional<UnitQualityScore> verdict() const;

    void encode(JSONCoding::Writer &writer) const;
    static TranslationUnit decode(const JSONCoding::Reader &reader);
};
