/*
 * Writes a JSON object or array as indented UTF-8 text with object keys in a stable,
 * human-friendly order. write starts at indent 0, and appendValue picks the writer for each value,
 * calling back into appendObject and appendArray for nested ones. All of them append to one shared
 * string, so the order of calls is the order of the output. keyLessThan decides the key order,
 * while arrays keep their own.
 */
#include "SortedJSONWriter.h"

#include <QLocale>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

constexpr int IndentStep = 2;

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Numeric runs compare by value, everything else case-insensitively; 0 when equal that way.
int compareNumericCaseInsensitive(const QString &a, const QString &b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (isAsciiDigit(a[i]) && isAsciiDigit(b[j])) {
            // Both digit runs are measured whole. For "file10" and "file9" the runs are "10" and
            // "9", and the longer number is greater, so "file9" comes first. Comparing lengths
            // instead of converting means long runs cannot overflow.
            qsizetype endA = i;
            while (endA < a.size() && isAsciiDigit(a[endA]))
                ++endA;
            qsizetype endB = j;
            while (endB < b.size() && isAsciiDigit(b[endB]))
                ++endB;
            qsizetype startA = i;
            // Leading zeros are skipped but the last digit stays, so "007" counts as "7" and "000"
            // as "0".
            while (startA < endA - 1 && a[startA] == u'0')
                ++startA;
            qsizetype startB = j;
            while (startB < endB - 1 && b[startB] == u'0')
                ++startB;
            const qsizetype lengthA = endA - startA;
            const qsizetype lengthB = endB - startB;
            if (lengthA != lengthB)
                return lengthA < lengthB ? -1 : 1;
            // The runs are equally long here, so comparing them as text gives the same result as
            // comparing their values.
            const int digits =
                QStringView(a).mid(startA, lengthA).compare(QStringView(b).mid(startB, lengthB));
            if (digits != 0)
                return digits < 0 ? -1 : 1;
            // The runs may differ in length because of leading zeros, so each index jumps to the
            // end of its own run.
            i = endA;
            j = endB;
            continue;
        }
        const char32_t ca = QChar::toCaseFolded(a[i].unicode());
        const char32_t cb = QChar::toCaseFolded(b[j].unicode());
        if (ca != cb)
            return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    // One text is a prefix of the other under this comparison, and the shorter sorts first.
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

void appendString(std::string &out, const QString &text)
{
    out += '"';
    const QByteArray utf8 = text.toUtf8();
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        // Bytes of multi-byte UTF-8 characters are 0x80 or higher, so they pass through unescaped
        // and can never be mistaken for a quote or backslash.
        if (c >= 0x20 && c != '"' && c != '\\' && c != '/')
            continue;
        // Copies the plain bytes gathered since the last escape in one go. For "a/b" this writes
        // "a" before the escaped slash, and the "b" is written after the loop.
        out.append(utf8.constData() + runStart, size_t(i - runStart));
        runStart = i + 1;
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '/':
            out += "\\/";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += "\\u00";
            out += QByteArray::number(c, 16).rightJustified(2, '0').toStdString();
        }
    }
    out.append(utf8.constData() + runStart, size_t(utf8.size() - runStart));
    out += '"';
}

void appendNumber(std::string &out, const QJsonValue &value)
{
    // Integers read from a document keep their exact digits.
    const QVariant variant = value.toVariant();
    // Going through double would round integers beyond 2^53: 9007199254740993 would come out as
    // 9007199254740992.
    if (variant.typeId() == QMetaType::LongLong) {
        out += QByteArray::number(variant.toLongLong()).toStdString();
        return;
    }
    const double number = value.toDouble();
    // JSON has no notation for infinity or NaN.
    if (!std::isfinite(number)) {
        out += "null";
        return;
    }
    // Whole values are written without a point or exponent, so 3.0 becomes 3. The limit also keeps
    // the cast within the range of qint64.
    if (number == std::trunc(number) && std::fabs(number) < 1e16) {
        out += QByteArray::number(static_cast<qint64>(number)).toStdString();
        return;
    }
    // Uses the fewest digits that read back as the same double, so 0.1 stays 0.1.
    out += QByteArray::number(number, 'g', QLocale::FloatingPointShortest).toStdString();
}

void appendIndent(std::string &out, int indent)
{
    out.append(size_t(indent), ' ');
}

// Declared ahead because objects and arrays write their elements through it, and it calls them in
// turn.
void appendValue(std::string &out, const QJsonValue &value, int indent);

void appendObject(std::string &out, const QJsonObject &object, int indent)
{
    QStringList keys = object.keys();
    std::sort(keys.begin(), keys.end(), SortedJSONWriter::keyLessThan);
    out += "{\n";
    const int inner = indent + IndentStep;
    bool first = true;
    for (const QString &key : std::as_const(keys)) {
        // The comma goes before each entry except the first, so none trails after the last.
        if (!first)
            out += ",\n";
        first = false;
        appendIndent(out, inner);
        appendString(out, key);
        out += " : ";
        appendValue(out, object.value(key), inner);
    }
    // An empty object still spans two lines, as the platform writer prints it.
    out += '\n';
    // The opening brace continues the current line, so indent serves only to align the closing one
    // with the line that opened it.
    appendIndent(out, indent);
    out += '}';
}

void appendArray(std::string &out, const QJsonArray &array, int indent)
{
    out += "[\n";
    const int inner = indent + IndentStep;
    bool first = true;
    for (const QJsonValue &element : array) {
        if (!first)
            out += ",\n";
        first = false;
        appendIndent(out, inner);
        appendValue(out, element, inner);
    }
    out += '\n';
    appendIndent(out, indent);
    out += ']';
}

void appendValue(std::string &out, const QJsonValue &value, int indent)
{
    switch (value.type()) {
    case QJsonValue::Object:
        appendObject(out, value.toObject(), indent);
        break;
    case QJsonValue::Array:
        appendArray(out, value.toArray(), indent);
        break;
    case QJsonValue::String:
        appendString(out, value.toString());
        break;
    case QJsonValue::Double:
        appendNumber(out, value);
        break;
    case QJsonValue::Bool:
        out += value.toBool() ? "true" : "false";
        break;
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        out += "null";
        break;
    }
}

} // namespace

// The text is built in a std::string, whose geometric growth keeps writing a large document
// linear; it is copied into the result once.
QByteArray SortedJSONWriter::write(const QJsonObject &object)
{
    std::string out;
    appendObject(out, object, 0);
    return QByteArray::fromStdString(out);
}

QByteArray SortedJSONWriter::write(const QJsonArray &array)
{
    std::string out;
    appendArray(out, array, 0);
    return QByteArray::fromStdString(out);
}

bool SortedJSONWriter::keyLessThan(const QString &a, const QString &b)
{
    const int loose = compareNumericCaseInsensitive(a, b);
    if (loose != 0)
        return loose < 0;
    // Keys such as "a" and "A", or "x01" and "x1", tie in the loose comparison. The exact
    // comparison then decides, putting "A" before "a", so distinct keys never count as equal and
    // the output stays the same from run to run.
    return a < b;
}
