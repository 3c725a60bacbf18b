#pragma once

#include "Platform/LirnError.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <concepts>
#include <optional>
#include <type_traits>

// Why a JSON value could not be turned into a record. The coding path names where it happened:
// object keys, and "Index N" for array elements.
class JSONDecodingError : public LirnError
{
public:
    enum class Kind { DataCorrupted = 1, KeyNotFound, ValueNotFound, TypeMismatch };

    JSONDecodingError(Kind kind, QStringList codingPath, QString debugDescription);

    Kind kind() const { return m_kind; }
    const QStringList &codingPath() const { return m_codingPath; }
    const QString &debugDescription() const { return m_debugDescription; }

private:
    Kind m_kind;
    QStringList m_codingPath;
    QString m_debugDescription;
};

// A value that has no JSON form (a number that is not finite).
class JSONEncodingError : public LirnError
{
public:
    JSONEncodingError(QStringList codingPath, QString debugDescription);

    const QStringList &codingPath() const { return m_codingPath; }

private:
    QStringList m_codingPath;
};

// The JSON forms our persisted records share: keys are the field names, dates are seconds since
// 2001-01-01 00:00:00 UTC, UUIDs upper-case text, bytes Base64 text, URLs their absolute text,
// absent optionals left out. Decoding is strict: no conversion between JSON types.
//
// A record type T takes part by declaring
//     void encode(JSONCoding::Writer &writer) const;
//     static T decode(const JSONCoding::Reader &reader);
// An enumeration takes part by specialising Coder, usually from RawValueCoder.
namespace JSONCoding {

using CodingPath = QStringList;

QString describe(const CodingPath &path);
QString jsonTypeName(const QJsonValue &value);
[[noreturn]] void throwTypeMismatch(const char *expected, const QJsonValue &value, const CodingPath &path);
[[noreturn]] void throwDataCorrupted(const QString &description, const CodingPath &path);
CodingPath appended(const CodingPath &path, const QString &key);
CodingPath appendedIndex(const CodingPath &path, qsizetype index);

// Seconds between the Unix epoch and 2001-01-01 00:00:00 UTC.
inline constexpr double referenceDateOffset = 978307200.0;

class Reader;
class Writer;

template <typename T>
concept Record = requires(const T &value, Writer &writer, const Reader &reader)
{
    value.encode(writer);
    {
        T::decode(reader)
        } -> std::same_as<T>;
};

// The JSON form of one type: encode(value, path) -> QJsonValue, decode(json, path) -> T.
template <typename T, typename Enable = void> struct Coder;

template <> struct Coder<QString>
{
    static QJsonValue encode(const QString &value, const CodingPath &) { return value; }
    static QString decode(const QJsonValue &json, const CodingPath &path);
};

template <> struct Coder<bool>
{
    static QJsonValue encode(bool value, const CodingPath &) { return value; }
    static bool decode(const QJsonValue &json, const CodingPath &path);
};

template <> struct Coder<double>
{
    static QJsonValue encode(double value, const CodingPath &path);
    static double decode(const QJsonValue &json, const CodingPath &path);
};

qint64 decodeInteger(const QJsonValue &json, const CodingPath &path, qint64 minimum, qint64 maximum);

template <typename T> struct Coder<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>>
{
    static QJsonValue encode(T value, const CodingPath &) { return QJsonValue(qint64(value)); }
    static T decode(const QJsonValue &json, const CodingPath &path)
    {
        return T(decodeInteger(json, path, qint64(std::numeric_limits<T>::min()),
                               std::numeric_limits<T>::max() > std::numeric_limits<qint64>::max()
                                   ? std::numeric_limits<qint64>::max()
                                   : qint64(std::numeric_limits<T>::max())));
    }
};

template <> struct Coder<QDateTime>
{
    static QJsonValue encode(const QDateTime &value, const CodingPath &path);
    static QDateTime decode(const QJsonValue &json, const CodingPath &path);
};

template <> struct Coder<QUuid>
{
    static QJsonValue encode(const QUuid &value, const CodingPath &path);
    static QUuid decode(const QJsonValue &json, const CodingPath &path);
};

template <> struct Coder<QByteArray>
{
    static QJsonValue encode(const QByteArray &value, const CodingPath &path);
    static QByteArray decode(const QJsonValue &json, const CodingPath &path);
};

template <> struct Coder<QUrl>
{
    static QJsonValue encode(const QUrl &value, const CodingPath &path);
    static QUrl decode(const QJsonValue &json, const CodingPath &path);
};

template <> struct Coder<QJsonValue>
{
    static QJsonValue encode(const QJsonValue &value, const CodingPath &) { return value; }
    static QJsonValue decode(const QJsonValue &json, const CodingPath &) { return json; }
};

template <typename T> QJsonValue encodeValue(const T &value, const CodingPath &path = {})
{
    return Coder<T>::encode(value, path);
}

template <typename T> T decodeValue(const QJsonValue &json, const CodingPath &path = {})
{
    return Coder<T>::decode(json, path);
}

// Reads the members of one JSON object. A missing key or a null value is absent; a member of
// the wrong type throws, with the key path.
class Reader
{
public:
    explicit Reader(QJsonObject object, CodingPath path = {})
        : m_object(std::move(object))
        , m_path(std::move(path))
    {}

    // Present and not null.
    bool contains(const QString &key) const;
    const QJsonObject &object() const { return m_object; }
    const CodingPath &codingPath() const { return m_path; }

    // C names another JSON form for T than its Coder (PairListMapCoder for a map, say).
    template <typename T, typename C = Coder<T>> T required(const QString &key) const
    {
        const auto it = m_object.constFind(key);
        if (it == m_object.constEnd())
            throw JSONDecodingError(JSONDecodingError::Kind::KeyNotFound, m_path,
                                    QStringLiteral("No value associated with key \"%1\".").arg(key));
        const CodingPath path = appended(m_path, key);
        if (it->isNull())
            throw JSONDecodingError(
                JSONDecodingError::Kind::ValueNotFound, path,
                QStringLiteral("Expected a value for key \"%1\" but found null.").arg(key));
        return C::decode(*it, path);
    }

    template <typename T, typename C = Coder<T>> std::optional<T> optional(const QString &key) const
    {
        if (!contains(key))
            return std::nullopt;
        return C::decode(m_object.value(key), appended(m_path, key));
    }

    // An absent member takes the fallback; a present one must still be of the right type.
    template <typename T, typename C = Coder<T>> T value(const QString &key, T fallback) const
    {
        std::optional<T> found = optional<T, C>(key);
        return found ? std::move(*found) : std::move(fallback);
    }

private:
    QJsonObject m_object;
    CodingPath m_path;
};

// Builds one JSON object; an absent optional leaves its key out.
class Writer
{
public:
    explicit Writer(CodingPath path = {})
        : m_path(std::move(path))
    {}

    template <typename T> void set(const QString &key, const T &value) { setWith<Coder<T>>(key, value); }

    template <typename T> void set(const QString &key, const std::optional<T> &value)
    {
        if (value)
            set(key, *value);
    }

    // Writes with another JSON form than the type's Coder (PairListMapCoder for a map, say).
    template <typename C, typename T> void setWith(const QString &key, const T &value)
    {
        m_object.insert(key, C::encode(value, appended(m_path, key)));
    }

    const QJsonObject &object() const { return m_object; }
    const CodingPath &codingPath() const { return m_path; }

private:
    QJsonObject m_object;
    CodingPath m_path;
};

template <Record T> struct Coder<T>
{
    static QJsonValue encode(const T &value, const CodingPath &path)
    {
        Writer writer(path);
        value.encode(writer);
        return writer.object();
    }
    static T decode(const QJsonValue &json, const CodingPath &path)
    {
        if (!json.isObject())
            throwTypeMismatch("a dictionary", json, path);
        return T::decode(Reader(json.toObject(), path));
    }
};

template <typename T> struct Coder<QList<T>>
{
    static QJsonValue encode(const QList<T> &values, const CodingPath &path)
    {
        QJsonArray array;
        for (qsizetype i = 0; i < values.size(); ++i)
            array.append(Coder<T>::encode(values.at(i), appendedIndex(path, i)));
        return array;
    }
    static QList<T> decode(const QJsonValue &json, const CodingPath &path)
    {
        if (!json.isArray())
            throwTypeMismatch("an array", json, path);
        const QJsonArray array = json.toArray();
        QList<T> values;
        values.reserve(array.size());
        for (qsizetype i = 0; i < array.size(); ++i) {
            const CodingPath elementPath = appendedIndex(path, i);
            if (array.at(i).isNull())
                throw JSONDecodingError(JSONDecodingError::Kind::ValueNotFound, elementPath,
                                        QStringLiteral("Expected a value but found null."));
            values.append(Coder<T>::decode(array.at(i), elementPath));
        }
        return values;
    }
};

// Maps with text keys are JSON objects, one member per key.
template <typename Map> struct TextKeyedMapCoder
{
    using Value = typename Map::mapped_type;
    static QJsonValue encode(const Map &map, const CodingPath &path)
    {
        QJsonObject object;
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            object.insert(it.key(), Coder<Value>::encode(it.value(), appended(path, it.key())));
        return object;
    }
    static Map decode(const QJsonValue &json, const CodingPath &path)
    {
        if (!json.isObject())
            throwTypeMismatch("a dictionary", json, path);
        const QJsonObject object = json.toObject();
        Map map;
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            const CodingPath memberPath = appended(path, it.key());
            if (it->isNull())
                throw JSONDecodingError(JSONDecodingError::Kind::ValueNotFound, memberPath,
                                        QStringLiteral("Expected a value but found null."));
            map.insert(it.key(), Coder<Value>::decode(*it, memberPath));
        }
        return map;
    }
};

template <typename V> struct Coder<QHash<QString, V>> : TextKeyedMapCoder<QHash<QString, V>>
{
};
template <typename V> struct Coder<QMap<QString, V>> : TextKeyedMapCoder<QMap<QString, V>>
{
};

// Maps whose keys are neither text nor integers (UUIDs, enumerations) have the flat form of
// alternating keys and values: [key1, value1, key2, value2, ...].
template <typename Map> struct PairListMapCoder
{
    using Key = typename Map::key_type;
    using Value = typename Map::mapped_type;
    static QJsonValue encode(const Map &map, const CodingPath &path)
    {
        QJsonArray array;
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            array.append(Coder<Key>::encode(it.key(), appendedIndex(path, array.size())));
            array.append(Coder<Value>::encode(it.value(), appendedIndex(path, array.size())));
        }
        return array;
    }
    static Map decode(const QJsonValue &json, const CodingPath &path)
    {
        if (!json.isArray())
            throwTypeMismatch("an array", json, path);
        const QJsonArray array = json.toArray();
        if (array.size() % 2 != 0)
            throwDataCorrupted(
                QStringLiteral("Expected collection of key-value pairs; encountered odd-length "
                               "array instead."),
                path);
        Map map;
        for (qsizetype i = 0; i < array.size(); i += 2) {
            const Key key = Coder<Key>::decode(array.at(i), appendedIndex(path, i));
            map.insert(key, Coder<Value>::decode(array.at(i + 1), appendedIndex(path, i + 1)));
        }
        return map;
    }
};

// The JSON form of an enumeration by its raw value (text or integer): specialise Coder as
//     template <> struct JSONCoding::Coder<Tone> : JSONCoding::RawValueCoder<Tone, QString,
//         &toneRawValue, &toneFromRawValue> {};
// where fromRaw returns std::optional<E>.
template <typename E, typename Raw, auto ToRaw, auto FromRaw> struct RawValueCoder
{
    static QJsonValue encode(E value, const CodingPath &path)
    {
        return Coder<Raw>::encode(ToRaw(value), path);
    }
    static E decode(const QJsonValue &json, const CodingPath &path)
    {
        const Raw raw = Coder<Raw>::decode(json, path);
        const std::optional<E> value = FromRaw(raw);
        if (!value)
            throwDataCorrupted(QStringLiteral("Cannot initialize the enumeration from invalid raw value %1")
                                   .arg(QJsonValue(Coder<Raw>::encode(raw, path)).toVariant().toString()),
                               path);
        return *value;
    }
};

// Parses JSON text; invalid JSON throws a data-corrupted error.
QJsonValue parse(const QByteArray &data);

// Compact JSON text of a top-level object or array.
QByteArray serialize(const QJsonValue &value);

template <typename T> QByteArray encode(const T &value)
{
    return serialize(Coder<T>::encode(value, {}));
}

template <typename T> T decode(const QByteArray &data)
{
    return Coder<T>::decode(parse(data), {});
}

} // namespace JSONCoding
