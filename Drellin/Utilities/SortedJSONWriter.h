#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// Writes JSON the way rebuilt documents and App Store skeletons are stored: pretty-printed with
// two-space indentation, "key" : value members, every object's members in sorted key order and
// forward slashes escaped as \/. Key order is numeric-aware and case-insensitive, ties broken by
// code point, so "item2" comes before "item10" and the order never depends on the locale.
class SortedJSONWriter
{
public:
    static QByteArray write(const QJsonObject &object);
    static QByteArray write(const QJsonArray &array);

    // True when `a` sorts before `b` in the writer's member order.
    static bool keyLessThan(const QString &a, const QString &b);
};
