/*
 * Writes the XML of a working file into a caller's byte array, piece by piece. The caller keeps
 * the order: document start, then for each file its start, units and end, then the document end;
 * nothing here checks it. Values go through appendEscaped, while tags and attribute names are
 * literals copied as they are. XLIFFUnitEdit compares files with these bytes, so a changed space
 * or line break sends existing files down its whole-document path.
 */
#include "Drellin/Models/XLIFFMarkup.h"

#include <algorithm>
#include <cstring>

namespace XLIFFMarkup {
namespace {

// Six bytes is the longest output per UTF-16 unit ("&quot;", "&apos;").
constexpr qsizetype maxBytesPerUnit = 6;

bool isForbiddenControl(char16_t c)
{
    return c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D;
}

void appendLiteral(QByteArray &out, const char *literal)
{
    out.append(literal, qsizetype(std::strlen(literal)));
}

void appendAttribute(QByteArray &out, const char *name, QStringView value)
{
    // The space comes from here, so callers end their literal right after the tag name.
    out.append(' ');
    appendLiteral(out, name);
    out.append("=\"", 2);
    appendEscaped(out, value, Escaping::attribute);
    out.append('"');
}

void appendElementLine(QByteArray &out, const char *indentAndStart, QStringView text, const char *end)
{
    appendLiteral(out, indentAndStart);
    appendEscaped(out, text);
    appendLiteral(out, end);
}

} // namespace

void appendEscaped(QByteArray &out, QStringView text, Escaping escaping)
{
    const bool attribute = escaping == Escaping::attribute;
    const qsizetype start = out.size();
    // The worst case, so that the loop can write without bounds checks: "a<b" asks for 18 bytes,
    // uses 6, and the last resize drops the other 12.
    const qsizetype needed = start + text.size() * maxBytesPerUnit;
    // At least doubling keeps many small appends to one growing buffer from copying it each time.
    if (out.capacity() < needed) {
        out.reserve(std::max(needed, out.capacity() * 2));
    }
    out.resize(needed);
    // Taken only after the resize, which may move the buffer; nothing may resize `out` until the
    // loop is done.
    char *p = out.data() + start;
    const char16_t *s = text.utf16();
    const char16_t *const e = s + text.size();
    auto put = [&p](const char *entity, size_t length) {
        std::memcpy(p, entity, length);
        p += length;
    };
    while (s < e) {
        const char16_t c = *s++;
        if (c < 0x80) {
            switch (c) {
            case u'&':
                put("&amp;", 5);
                break;
            case u'<':
                put("&lt;", 4);
                break;
            case u'>':
                put("&gt;", 4);
                break;
            case u'"':
                put("&quot;", 6);
                break;
            case u'\'':
                put("&apos;", 6);
                break;
            // An XML reader turns a literal TAB, LF or CR in an attribute value into a space, and
            // a literal CR anywhere into LF, so these are written as character references to read
            // back exactly.
            case u'\t':
            case u'\n':
                if (attribute) {
                    put(c == u'\t' ? "&#9;" : "&#10;", c == u'\t' ? 4 : 5);
                } else {
                    *p++ = char(c);
                }
                break;
            case u'\r':
                put("&#13;", 5);
                break;
            default:
                if (!isForbiddenControl(c)) {
                    *p++ = char(c);
                }
            }
        } else if (c < 0x800) {
            *p++ = char(0xC0 | (c >> 6));
            *p++ = char(0x80 | (c & 0x3F));
        } else if (QChar::isHighSurrogate(c)) {
            // A high surrogate with no low one after it writes nothing, and the next unit is then
            // read on its own. A pair gives four bytes: D83D DE00 becomes F0 9F 98 80.
            if (s < e && QChar::isLowSurrogate(*s)) {
                const char32_t u = QChar::surrogateToUcs4(c, *s++);
                *p++ = char(0xF0 | (u >> 18));
                *p++ = char(0x80 | ((u >> 12) & 0x3F));
                *p++ = char(0x80 | ((u >> 6) & 0x3F));
                *p++ = char(0x80 | (u & 0x3F));
            }
        } else if (QChar::isLowSurrogate(c) || c == 0xFFFE || c == 0xFFFF) {
            // Not a character XML can carry.
        } else {
            *p++ = char(0xE0 | (c >> 12));
            *p++ = char(0x80 | ((c >> 6) & 0x3F));
            *p++ = char(0x80 | (c & 0x3F));
        }
    }
    out.resize(p - out.constData());
}

QString visibleForm(QStringView text)
{
    QString form;
    form.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // Looks both ways because each half of a pair is visited on its own. The outcome must
        // match what appendEscaped drops: in D83D D83D DE00 only the first unit is unpaired.
        const bool paired =
            (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ||
            (QChar::isLowSurrogate(c) && i > 0 && text[i - 1].isHighSurrogate());
        const bool leftOut =
            isForbiddenControl(c) || c == 0xFFFE || c == 0xFFFF || (QChar::isSurrogate(c) && !paired);
        if (leftOut)
            form +=
                QStringLiteral("\\u") + QStringLiteral("%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();
        else
            form += QChar(c);
    }
    return form;
}

QString escaped(QStringView text)
{
    QByteArray bytes;
    appendEscaped(bytes, text);
    // Decoding loses nothing, since appendEscaped writes no unpaired surrogate.
    return QString::fromUtf8(bytes);
}

void appendDocumentStart(QByteArray &out)
{
    appendLiteral(out, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<xliff version=\"1.2\" xmlns=\"urn:oasis:names:tc:xliff:document:1.2\">\n");
}

void appendFileStart(QByteArray &out, QStringView original, QStringView sourceLanguage,
                     QStringView targetLanguage, const std::optional<QString> &externalSkeletonHref)
{
    appendLiteral(out, "  <file");
    appendAttribute(out, "original", original);
    appendAttribute(out, "source-language", sourceLanguage);
    appendAttribute(out, "target-language", targetLanguage);
    appendLiteral(out, " datatype=\"plaintext\">\n");
    // An empty name still writes the element, with an empty href; only an absent one leaves it
    // out, and the reader keeps the two apart.
    if (externalSkeletonHref) {
        appendLiteral(out, "    <skl><external-file");
        appendAttribute(out, "href", *externalSkeletonHref);
        appendLiteral(out, "/></skl>\n");
    }
    appendLiteral(out, "    <body>\n");
}

void appendUnit(QByteArray &out, QStringView id, QStringView source, const std::optional<QString> &target,
                const std::optional<QString> &note, bool emptiedByUser)
{
    appendLiteral(out, "      <trans-unit");
    // The id stays the first attribute: XLIFFUnitEdit does not edit a file in place when a unit's
    // start begins otherwise.
    appendAttribute(out, "id", id);
    appendLiteral(out, " xml:space=\"preserve\">\n");
    appendElementLine(out, "        <source>", source, "</source>\n");
    if (target) {
        // Tested again here, since the mark may come with a target that has text: "x" is written
        // without a state.
        const bool emptied = emptiedByUser && target->trimmed().isEmpty();
        appendElementLine(out, emptied ? "        <target state=\"needs-translation\">" : "        <target>",
                          *target, "</target>\n");
    }
    if (note) {
        appendElementLine(out, "        <note>", *note, "</note>\n");
    }
    appendLiteral(out, "      </trans-unit>\n");
}

void appendFileEnd(QByteArray &out)
{
    // Together with the document end this makes 31 bytes, which must stay more than the 16 that
    // XLIFFUnitEdit's markup check may read past the units.
    appendLiteral(out, "    </body>\n  </file>\n");
}

void appendDocumentEnd(QByteArray &out)
{
    appendLiteral(out, "</xliff>\n");
}

} // namespace XLIFFMarkup
