/*
 * Parses configuration text once and then answers typed lookups from the stored object. A missing
 * key yields an undefined value, which fails the same type test as a wrong type, so both end in
 * the fallback or an empty result.
 */
#include "ConfigJSON.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace parlvane {

LirnError ConfigJSON::invalidConfig()
{
    return LirnError(QStringLiteral("Parlvane"), -1, QStringLiteral("Invalid config JSON"));
}

std::optional<ConfigJSON> ConfigJSON::parse(const QString &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return ConfigJSON(document.object());
}

QString ConfigJSON::string(const QString &key, const QString &fallback) const
{
    return optionalString(key).value_or(fallback);
}

std::optional<QString> ConfigJSON::optionalString(const QString &key) const
{
    const QJsonValue value = m_object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

qint64 ConfigJSON::integer(const QString &key, qint64 fallback) const
{
    const QJsonValue value = m_object.value(key);
    if (!value.isDouble())
        return fallback;
    const double number = value.toDouble();
    // Only whole numbers pass: 3.0 gives 3, while 3.5 gives the fallback. Beyond 2^53 a double no
    // longer holds every integer, and the bound also keeps the cast within the range of qint64.
    if (std::trunc(number) != number || std::abs(number) > 9007199254740992.0)
        return fallback;
    return qint64(number);
}

bool ConfigJSON::boolean(const QString &key, bool fallback) const
{
    const QJsonValue value = m_object.value(key);
    return value.isBool() ? value.toBool() : fallback;
}

QStringList ConfigJSON::stringArray(const QString &key) const
{
    const QJsonValue value = m_object.value(key);
    if (!value.isArray())
        return {};
    QStringList texts;
    // One item that is not a string discards the whole list: ["a", 1] gives an empty list, which
    // the caller cannot tell from a missing key.
    for (const QJsonValue &item : value.toArray()) {
        if (!item.isString())
            return {};
        texts.append(item.toString());
    }
    return texts;
}

} // namespace parlvane
