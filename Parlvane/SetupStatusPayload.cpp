/*
 * Turns a setup status into compact JSON bytes and back, refusing input whose fields are missing
 * or of the wrong type.
 */
#include "SetupStatusPayload.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace parlvane {

QByteArray SetupStatusPayload::toJson() const
{
    QJsonObject object{{QStringLiteral("phase"), phase},
                       {QStringLiteral("progress"), progress},
                       {QStringLiteral("statusText"), statusText},
                       {QStringLiteral("isDone"), isDone}};
    if (error)
        object.insert(QStringLiteral("error"), *error);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<SetupStatusPayload> SetupStatusPayload::fromJson(const QByteArray &json)
{
    // Bytes that don't parse, or whose top level is no object, give an empty object here, so they
    // fail the type checks below just as missing fields do.
    const QJsonObject object = QJsonDocument::fromJson(json).object();
    const QJsonValue phase = object.value(QStringLiteral("phase"));
    const QJsonValue progress = object.value(QStringLiteral("progress"));
    const QJsonValue statusText = object.value(QStringLiteral("statusText"));
    const QJsonValue isDone = object.value(QStringLiteral("isDone"));
    const QJsonValue error = object.value(QStringLiteral("error"));
    if (!phase.isString() || !progress.isDouble() || !statusText.isString() || !isDone.isBool())
        return std::nullopt;
    // A null error counts as absent; any other non-string, such as 5, rejects the whole payload
    // instead of being dropped.
    if (!error.isUndefined() && !error.isNull() && !error.isString())
        return std::nullopt;
    return SetupStatusPayload{phase.toString(), progress.toDouble(), statusText.toString(), isDone.toBool(),
                              error.isString() ? std::optional<QString>(error.toString()) : std::nullopt};
}

} // namespace parlvane
