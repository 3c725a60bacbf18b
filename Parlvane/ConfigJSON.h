#pragma once

#include "Platform/LirnError.h"

#include <QJsonObject>
#include <QStringList>

#include <optional>

namespace parlvane {

// A configuration JSON object read by key with a type test: a value of the wrong type counts as
// missing and gives the caller's default.
class ConfigJSON
{
public:
    // Nothing unless the text is a JSON object; the caller then fails with invalidConfig().
    static std::optional<ConfigJSON> parse(const QString &text);

    QString string(const QString &key, const QString &fallback) const;
    std::optional<QString> optionalString(const QString &key) const;
    qint64 integer(const QString &key, qint64 fallback) const;
    bool boolean(const QString &key, bool fallback) const;
    QStringList stringArray(const QString &key) const;

    static LirnError invalidConfig();

private:
    explicit ConfigJSON(QJsonObject object)
        : m_object(std::move(object))
    {}
    QJsonObject m_object;
};

} // namespace parlvane
