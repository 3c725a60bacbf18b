/*
 * Converts the result of a job to a JSON object and back; reading is strict about types but
 * doesn't check that the counts agree.
 */
#include "XLIFFTranslationResult.h"

#include <QJsonArray>

namespace parlvane {

QJsonObject XLIFFTranslationResult::toJson() const
{
    return QJsonObject{{QStringLiteral("outputPath"), outputPath},
                       {QStringLiteral("totalUnits"), totalUnits},
                       {QStringLiteral("completedUnits"), completedUnits},
                       {QStringLiteral("failedUnits"), failedUnits},
                       {QStringLiteral("failedUnitIds"), QJsonArray::fromStringList(failedUnitIds)}};
}

std::optional<XLIFFTranslationResult> XLIFFTranslationResult::fromJson(const QJsonObject &object)
{
    const QJsonValue path = object.value(QStringLiteral("outputPath"));
    const QJsonValue total = object.value(QStringLiteral("totalUnits"));
    const QJsonValue completed = object.value(QStringLiteral("completedUnits"));
    const QJsonValue failed = object.value(QStringLiteral("failedUnits"));
    const QJsonValue ids = object.value(QStringLiteral("failedUnitIds"));
    // A missing key reads as undefined and fails its check, so a default never stands in for an
    // absent count; extra keys are ignored.
    if (!path.isString() || !total.isDouble() || !completed.isDouble() || !failed.isDouble() ||
        !ids.isArray())
        return std::nullopt;
    // The values go in by position, so their order must follow the declaration of the members. The
    // ids start empty and are added below.
    XLIFFTranslationResult result{
        path.toString(), total.toInteger(), completed.toInteger(), failed.toInteger(), {}};
    for (const QJsonValue &id : ids.toArray()) {
        if (!id.isString())
            return std::nullopt;
        result.failedUnitIds.append(id.toString());
    }
    return result;
}

} // namespace parlvane
