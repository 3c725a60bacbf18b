#pragma once

#include <QJsonObject>
#include <QStringList>

#include <optional>

namespace parlvane {

// The counts of a whole-file job's result JSON, as the worker writes them.
struct XLIFFTranslationResult
{
    QString outputPath;
    qint64 totalUnits{0};
    qint64 completedUnits{0};
    qint64 failedUnits{0};
    QStringList failedUnitIds;

    bool operator==(const XLIFFTranslationResult &) const = default;

    QJsonObject toJson() const;
    // The five keys are required.
    static std::optional<XLIFFTranslationResult> fromJson(const QJsonObject &object);
};

} // namespace parlvane
