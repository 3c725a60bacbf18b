/*
 * Maps a progress record to a JSON object and back. Reading refuses the object at the first
 * missing or wrongly typed value, so a caller gets a whole record or nothing. The two directions
 * spell the keys out separately, so a renamed key has to change in both.
 */
#include "TranslationProgress.h"

#include <QJsonArray>

namespace parlvane {

QJsonObject TranslationProgress::toJson() const
{
    // Default values are written too, such as -1 for unit_index, since fromJson refuses an object
    // that lacks a key.
    return QJsonObject{{QStringLiteral("event_type"), eventType},
                       {QStringLiteral("window_index"), windowIndex},
                       {QStringLiteral("total_windows"), totalWindows},
                       {QStringLiteral("units_completed"), unitsCompleted},
                       {QStringLiteral("units_failed"), unitsFailed},
                       {QStringLiteral("units_total"), unitsTotal},
                       {QStringLiteral("current_unit_ids"), QJsonArray::fromStringList(currentUnitIds)},
                       {QStringLiteral("message"), message},
                       {QStringLiteral("unit_id"), unitId},
                       {QStringLiteral("unit_index"), unitIndex}};
}

std::optional<TranslationProgress> TranslationProgress::fromJson(const QJsonObject &object)
{
    // Returns the raw value, not text: a missing key gives an undefined value, which fails
    // isString, isDouble and isArray alike, so absence needs no check of its own.
    const auto text = [&](const char *key) { return object.value(QLatin1String(key)); };
    for (const char *key : {"event_type", "message", "unit_id"})
        if (!text(key).isString())
            return std::nullopt;
    for (const char *key :
         {"window_index", "total_windows", "units_completed", "units_failed", "units_total", "unit_index"})
        if (!text(key).isDouble())
            return std::nullopt;
    if (!text("current_unit_ids").isArray())
        return std::nullopt;
    TranslationProgress progress;
    for (const QJsonValue &id : text("current_unit_ids").toArray()) {
        // One non-string id rejects the record: ["a", 7] gives nothing, not a list with just "a".
        // An empty array is accepted.
        if (!id.isString())
            return std::nullopt;
        progress.currentUnitIds.append(id.toString());
    }
    progress.eventType = text("event_type").toString();
    progress.windowIndex = text("window_index").toInteger();
    progress.totalWindows = text("total_windows").toInteger();
    progress.unitsCompleted = text("units_completed").toInteger();
    progress.unitsFailed = text("units_failed").toInteger();
    progress.unitsTotal = text("units_total").toInteger();
    progress.message = text("message").toString();
    progress.unitId = text("unit_id").toString();
    progress.unitIndex = text("unit_index").toInteger();
    return progress;
}

} // namespace parlvane
