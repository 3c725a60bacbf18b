/*
 * Converts single JSON values to and from C++ types and whole JSON text to and from a value,
 * refusing whatever would need a silent conversion. Decoding starts at parse, goes through the
 * header's templates and ends in the strict decoders here; encoding runs the other way and ends in
 * serialize. Every level extends its own copy of the coding path, so a failure deep in a record
 * still tells where it lies. Failures leave as exceptions, so a value that is returned has passed
 * its checks.
 */
#include "JSONCoding.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>

namespace {

QString kindName(JSONDecodingError::Kind kind)
{
    switch (kind) {
    case JSONDecodingError::Kind::DataCorrupted:
        return QStringLiteral("The data couldn't be read because it isn't in the correct format.");
    case JSONDecodingError::Kind::KeyNotFound:
    case JSONDecodingError::Kind::ValueNotFound:
        return QStringLiteral("The data couldn't be read because it is missing.");
    case JSONDecodingError::Kind::TypeMismatch:
        return QStringLiteral("The data couldn't be read because it isn't in the correct format.");
    }
    // Only a value outside the enumerators gets here. The switch has no default, so a compiler can
    // warn when a new kind is left out.
    return {};
}

// For the path "items", "Index 2", "id" the text ends in "(coding path: items.Index 2.id)". Two
// kinds share their first sentence, so the debug text has to carry the difference.
QString decodingDescription(JSONDecodingError::Kind kind, const QStringList &path, const QString &debug)
{
    return kindName(kind) % u' ' % debug % QStringLiteral(" (coding path: ") % JSONCoding::describe(path) %
           u')';
}

} // namespace

// The base is initialised before the members, so the description is built while the path and debug
// text are still whole; the moves into the members come after.
JSONDecodingError::JSONDecodingError(Kind kind, QStringList codingPath, QString debugDescription)
    : LirnError(QStringLiteral("JSONDecodingError"), int(kind),
                decodingDescription(kind, codingPath, debugDescription))
    , m_kind(kind)
    , m_codingPath(std::move(codingPath))
    , m_debugDescription(std::move(debugDescription))
{}

JSONEncodingError::JSONEncodingError(QStringList codingPath, QString debugDescription)
    : LirnError(QStringLiteral("JSONEncodingError"), 1,
                QStringLiteral("The data couldn't be written because it isn't in the correct format. ") %
                    debugDescription % QStringLiteral(" (coding path: ") % JSONCoding::describe(codingPath) %
                    u')')
    , m_codingPath(std::move(codingPath))
{}

namespace JSONCoding {

QString describe(const CodingPath &path)
{
    return path.isEmpty() ? QStringLiteral("<root>") : path.join(u'.');
}

QString jsonTypeName(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("a boolean");
    case QJsonValue::Double:
        return QStringLiteral("a number");
    case QJsonValue::String:
        return QStringLiteral("a string");
    case QJsonValue::Array:
        return QStringLiteral("an array");
    case QJsonValue::Object:
        return QStringLiteral("a dictionary");
    case QJsonValue::Undefined:
        // Undefined is what a look-up in an object yields for a key it does not have.
        break;
    }
    return QStringLiteral("nothing");
}

// Never returns, and is declared so: decoders rely on it to go on only with a value of the right
// type.
void throwTypeMismatch(const char *expected, const QJsonValue &value, const CodingPath &path)
{
    throw JSONDecodingError(JSONDecodingError::Kind::TypeMismatch, path,
                            QStringLiteral("Expected to decode %1 but found %2 instead.")
                                .arg(QString::fromUtf8(expected), jsonTypeName(value)));
}

void throwDataCorrupted(const QString &description, const CodingPath &path)
{
    throw JSONDecodingError(JSONDecodingError::Kind::DataCorrupted, path, description);
}

// Works on a copy, so that siblings decoded after this one do not inherit its key.
CodingPath appended(const CodingPath &path, const QString &key)
{
    CodingPath result = path;
    result.append(key);
    return result;
}

CodingPath appendedIndex(const CodingPath &path, qsizetype index)
{
    return appended(path, QStringLiteral("Index %1").arg(index));
}

QString Coder<QString>::decode(const QJsonValue &json, const CodingPath &path)
{
    if (!json.isString())
        throwTypeMismatch("a string", json, path);
    return json.toString();
}

// The numbers 0 and 1 are refused too, not read as false and true.
bool Coder<bool>::decode(const QJsonValue &json, const CodingPath &path)
{
    if (!json.isBool())
        throwTypeMismatch("a boolean", json, path);
    return json.toBool();
}

QJsonValue Coder<double>::encode(double value, const CodingPath &path)
{
    if (!std::isfinite(value))
        throw JSONEncodingError(path, QStringLiteral("Unable to encode %1 directly in JSON.").arg(value));
    return value;
}

double Coder<double>::decode(const QJsonValue &json, const CodingPath &path)
{
    if (!json.isDouble())
        throwTypeMismatch("a number", json, path);
    return json.toDouble();
}

// Callers pass the limits of their own type: 300 read into an unsigned 8-bit integer gets through
// the first checks and is refused by the last, against a maximum of 255.
qint64 decodeInteger(const QJsonValue &json, const CodingPath &path, qint64 minimum, qint64 maximum)
{
    if (!json.isDouble())
        throwTypeMismatch("an integer", json, path);
    // Integral numbers keep their exact value; anything else must be a whole number in range.
    const QVariant variant = json.toVariant();
    qint64 integer = 0;
    // Going through double would spoil large integers: 9007199254740993 would come out as
    // 9007199254740992.
    if (variant.typeId() == QMetaType::LongLong) {
        integer = variant.toLongLong();
    } else {
        const double number = json.toDouble();
        // The bounds differ on purpose: -2^63 is the lowest qint64, while 2^63 is one past the
        // highest. They must be checked before the cast, which is undefined outside that range.
        // NaN is unequal to itself and so fails the first test.
        if (number != std::trunc(number) || number < -9223372036854775808.0 ||
            number >= 9223372036854775808.0)
            throwDataCorrupted(
                QStringLiteral("Parsed JSON number <%1> does not fit in an integer.").arg(number, 0, 'g', 17),
                path);
        integer = qint64(number);
    }
    if (integer < minimum || integer > maximum)
        throwDataCorrupted(
            QStringLiteral("Parsed JSON number <%1> does not fit in the integer type.").arg(integer), path);
    return integer;
}

QJsonValue Coder<QDateTime>::encode(const QDateTime &value, const CodingPath &path)
{
    if (!value.isValid())
        throw JSONEncodingError(path, QStringLiteral("Unable to encode an invalid date."));
    // 978307200500 ms since 1970 gives 978307200.5 s and is written as 0.5; dates before 2001 come
    // out negative.
    return double(value.toMSecsSinceEpoch()) / 1000.0 - referenceDateOffset;
}

QDateTime Coder<QDateTime>::decode(const QJsonValue &json, const CodingPath &path)
{
    const double seconds = Coder<double>::decode(json, path);
    // Most decimal fractions have no exact binary form, so the product can fall just short of a
    // whole millisecond; rounding keeps the cast below from losing one.
    const double msecs = std::round((seconds + referenceDateOffset) * 1000.0);
    // QDateTime covers far more than any date a record holds; refuse what it cannot hold.
    if (!std::isfinite(msecs) || std::fabs(msecs) > 8.0e15)
        throwDataCorrupted(QStringLiteral("Date %1 is out of range.").arg(seconds), path);
    // The limit of 8.0e15 lies below 2^53, about 9.007e15, so the cast is exact. The result is in
    // UTC, whatever zone the encoded date had.
    return QDateTime::fromMSecsSinceEpoch(qint64(msecs), QTimeZone::utc());
}

QJsonValue Coder<QUuid>::encode(const QUuid &value, const CodingPath &)
{
    return value.toString(QUuid::WithoutBraces).toUpper();
}

QUuid Coder<QUuid>::decode(const QJsonValue &json, const CodingPath &path)
{
    // QUuid's own parser also takes braces and answers bad text with a null UUID, so the form is
    // checked first.
    static const QRegularExpression form(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    const QString text = Coder<QString>::decode(json, path);
    if (!form.match(text).hasMatch())
        throwDataCorrupted(QStringLiteral("Attempted to decode UUID from invalid UUID string."), path);
    return QUuid::fromString(text);
}

QJsonValue Coder<QByteArray>::encode(const QByteArray &value, const CodingPath &)
{
    return QString::fromLatin1(value.toBase64());
}

QByteArray Coder<QByteArray>::decode(const QJsonValue &json, const CodingPath &path)
{
    const QString text = Coder<QString>::decode(json, path);
    const QByteArray latin = text.toLatin1();
    const auto result = QByteArray::fromBase64Encoding(latin, QByteArray::AbortOnBase64DecodingErrors);
    // The length test refuses text without its padding, such as "QQ" for "QQ==". The comparison
    // catches characters outside Latin-1, which the conversion had to replace.
    if (latin.size() % 4 != 0 || QString::fromLatin1(latin) != text || !result)
        throwDataCorrupted(QStringLiteral("Encountered Data is not valid Base64."), path);
    return result.decoded;
}

QJsonValue Coder<QUrl>::encode(const QUrl &value, const CodingPath &path)
{
    if (!value.isValid())
        throw JSONEncodingError(path, QStringLiteral("Unable to encode an invalid URL."));
    return value.toString(QUrl::FullyEncoded);
}

QUrl Coder<QUrl>::decode(const QJsonValue &json, const CodingPath &path)
{
    const QString text = Coder<QString>::decode(json, path);
    // Strict mode reports malformed text as invalid where the default mode would try to repair it.
    const QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid())
        throwDataCorrupted(QStringLiteral("Invalid URL string."), path);
    return url;
}

// Lets optional treat null like a missing key; required does its own look-up, because it reports
// the two as different errors.
bool Reader::contains(const QString &key) const
{
    const auto it = m_object.constFind(key);
    return it != m_object.constEnd() && !it->isNull();
}

QJsonValue parse(const QByteArray &data)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error == QJsonParseError::NoError) {
        if (document.isObject())
            return document.object();
        return document.array();
    }
    // A lone value (a string, a number) is valid JSON text too; the document parser only takes
    // containers, so read it as the single element of an array.
    QJsonParseError wrappedError{};
    const QJsonDocument wrapped = QJsonDocument::fromJson('[' + data + ']', &wrappedError);
    // The count matters: empty input becomes [] and "1,2" becomes [1,2], both valid arrays but
    // neither a lone value.
    if (wrappedError.error == QJsonParseError::NoError && wrapped.array().size() == 1)
        return wrapped.array().first();
    // Reports the first attempt's error, which speaks of the caller's text and not of the wrapped
    // one.
    throwDataCorrupted(QStringLiteral("The given data was not valid JSON. ") % error.errorString(), {});
}

QByteArray serialize(const QJsonValue &value)
{
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    // A lone value is written as an array of one and loses its brackets: ["a"] is 5 bytes, and the
    // 3 from offset 1 are "a" with its quotes. This relies on the compact form, which puts no
    // white space inside the brackets.
    QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return text.mid(1, text.size() - 2);
}

} // namespace JSONCoding
