#pragma once

#include "Platform/JSONCoding.h"

#include <QString>

// The judge's verdict on one unit as the application keeps it, per language and unit id.
struct UnitQualityScore
{
    UnitQualityScore() = default;
    UnitQualityScore(QString unitId, qint64 score, QString feedback, QString reasoning, qint64 attemptCount,
                     QString backTranslation = {})
        : unitId(std::move(unitId))
        , score(score)
        , feedback(std::move(feedback))
        , reasoning(std::move(reasoning))
        , attemptCount(attemptCount)
        , backTranslation(std::move(backTranslation))
    {}

    QString unitId;
    qint64 score{-1}; // 0 to 10 when judged; negative when not judged
    QString feedback;
    QString reasoning;
    qint64 attemptCount{0};
    QString backTranslation; // empty when there is none
    // Why the unit could not be translated by the job that made this record; empty when it was.
    QString failure;
    // What the translation lost or invented of the source's placeholders, markup and blocks, when
    // it was placed although no attempt passed those checks; empty when it passed them.
    QString structureIssues;

    bool isJudged() const { return score >= 0; }
    bool hasFailed() const { return !failure.isEmpty(); }
    bool failedChecks() const { return !structureIssues.isEmpty(); }
    bool operator==(const UnitQualityScore &) const = default;

    void encode(JSONCoding::Writer &writer) const;
    static UnitQualityScore decode(const JSONCoding::Reader &reader);
};

// The coding both score records share: the kept score and the payload of a job result.
namespace UnitScoreCoding {

template <typename Score> void encode(const Score &score, JSONCoding::Writer &writer)
{
    writer.set(QStringLiteral("unitId"), score.unitId);
    writer.set(QStringLiteral("score"), score.score);
    writer.set(QStringLiteral("feedback"), score.feedback);
    writer.set(QStringLiteral("reasoning"), score.reasoning);
    writer.set(QStringLiteral("attemptCount"), score.attemptCount);
    writer.set(QStringLiteral("backTranslation"), score.backTranslation);
    if (!score.failure.isEmpty())
        writer.set(QStringLiteral("failure"), score.failure);
    if (!score.structureIssues.isEmpty())
        writer.set(QStringLiteral("structureIssues"), score.structureIssues);
}

template <typename Score> Score decode(const JSONCoding::Reader &reader)
{
    Score score;
    score.unitId = reader.required<QString>(QStringLiteral("unitId"));
    score.score = reader.required<qint64>(QStringLiteral("score"));
    score.feedback = reader.required<QString>(QStringLiteral("feedback"));
    score.reasoning = reader.required<QString>(QStringLiteral("reasoning"));
    score.attemptCount = reader.required<qint64>(QStringLiteral("attemptCount"));
    // Older results carry no back-translation; a missing or null member means none.
    score.backTranslation = reader.value<QString>(QStringLiteral("backTranslation"), QString());
    // Only a unit that could not be translated has a failure.
    score.failure = reader.value<QString>(QStringLiteral("failure"), QString());
    // Only a unit placed although it did not pass its checks names what they found.
    score.structureIssues = reader.value<QString>(QStringLiteral("structureIssues"), QString());
    return score;
}

} // namespace UnitScoreCoding
