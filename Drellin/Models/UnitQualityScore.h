#pragma once

#include <QString>

// The judge's verdict on one unit as the application keeps it, per language and unit id.
struct UnitQualityScore
{
    QString unitId;
    qint64 score{-1}; // 0 to 10 when judged; negative when not judged
    QString feedback;
    QString reasoning;
    qint64 attemptCount{0};
    QString backTranslation; // empty when there is none

    bool isJudged() const { return score >= 0; }
};
