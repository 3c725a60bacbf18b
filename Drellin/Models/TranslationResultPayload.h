#pragma once

#include "Platform/JSONCoding.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The result object of one whole-file job as the translation service returns it.
struct TranslationResultPayload
{
    // One unit's judging record inside the result.
    struct UnitScorePayload
    {
        QString unitId;
        qint64 score{-1};
        QString feedback;
        QString reasoning;
        qint64 attemptCount{0};
        QString backTranslation;
        QString failure;         // why the unit could not be translated; empty when it was
        QString structureIssues; // what it lost or invented when placed failing its checks

        void encode(JSONCoding::Writer &writer) const;
        static UnitScorePayload decode(const JSONCoding::Reader &reader);
    };

    QString outputPath;
    qint64 totalUnits{0};
    qint64 completedUnits{0};
    qint64 failedUnits{0};
    QStringList failedUnitIds;
    // The translated units whose quality check was asked for, and those of them whose check could
    // not be made; 0 in the results of services that do not count them.
    qint64 judgedUnits{0};
    qint64 uncheckedUnits{0};
    std::optional<QList<UnitScorePayload>> unitScores; // absent when the result carries none
    // Why the job stopped asking before its end, as an error's "kind" says it ("noAnswer": the
    // model stopped answering; "connectionError": connecting to it timed out); absent when it
    // went through.
    std::optional<QString> kind;

    void encode(JSONCoding::Writer &writer) const;
    static TranslationResultPayload decode(const JSONCoding::Reader &reader);
};
