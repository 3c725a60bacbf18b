#include "Drellin/Models/XLIFFUnitEdit.h"

#include "Drellin/Models/XLIFFDocument.h"
#include "Drellin/Models/XLIFFMarkup.h"
#include "Drellin/Models/XLIFFParseError.h"
#include "Drellin/Utilities/FileAccess.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace XLIFFUnitEdit {
namespace {

using Change = std::function<void(XLIFFTranslationUnit &unit)>;

// What stands before and after the units of every working file.
QByteArray documentStart()
{
    QByteArray start;
    XLIFFMarkup::appendDocumentStart(start);
    return start;
}

QByteArray documentEnd()
{
    QByteArray end;
    XLIFFMarkup::appendFileEnd(end);
    XLIFFMarkup::appendDocumentEnd(end);
    return end;
}

QByteArray unitElement(const XLIFFTranslationUnit &unit)
{
    QByteArray element;
    XLIFFMarkup::appendUnit(element, unit.id, unit.source, unit.target, unit.note, unit.emptiedByUser);
    return element;
}

// The unit read from `element`, when it is one trans-unit element exactly as appendUnit writes it.
std::optional<XLIFFTranslationUnit> canonicalUnit(QByteArrayView element)
{
    QByteArray document = documentStart();
    XLIFFMarkup::appendFileStart(document, {}, {}, {}, std::nullopt);
    document.append(element);
    document += documentEnd();
    XLIFFTranslationUnit unit;
    try {
        const QList<XLIFFFile> files = XLIFFDocument(document).files;
        if (files.size() != 1 || files.first().body.translationUnits.size() != 1)
            return std::nullopt;
        unit = files.first().body.translationUnits.first();
    } catch (const XLIFFParseError &) {
        return std::nullopt;
    }
    if (QByteArrayView(unitElement(unit)) != element)
        return std::nullopt;
    return unit;
}

// glibc's search, several times faster than QByteArray::indexOf over tens of megabytes.
qsizetype find(const QByteArray &bytes, QByteArrayView needle, qsizetype from = 0)
{
    const void *found =
        ::memmem(bytes.constData() + from, size_t(bytes.size() - from), needle.data(), size_t(needle.size()));
    return found ? static_cast<const char *>(found) - bytes.constData() : -1;
}

// Texts and attribute values of this layout write every '<' as "&lt;", so each '<' starts
// markup. Without comments, CDATA sections and processing instructions, and with every unit's
// start holding its id first, an id found in a unit's start is an element's and not text inside
// one of them. Checks the bytes from `from` to `to`; the 16 bytes after `to` are there to be
// read.
bool markupIsPlain(const QByteArray &bytes, qsizetype from, qsizetype to)
{
    const char *const p = bytes.constData();
    // No branch per byte, and bytes rather than bools, so that the compiler checks many bytes at a
    // time: a file of tens of megabytes holds millions of tags.
    unsigned char found = 0;
    for (qsizetype i = from; i < to; ++i) {
        const unsigned char declaration = (p[i + 1] == '!') | (p[i + 1] == '?');
        // In this layout only "<trans-unit" starts so.
        const unsigned char unitStart = (p[i + 1] == 't') & (p[i + 2] == 'r');
        const unsigned char otherFirst = (p[i + 11] != ' ') | (p[i + 12] != 'i') | (p[i + 13] != 'd') |
                                         (p[i + 14] != '=') | (p[i + 15] != '"');
        found |= (p[i] == '<') & (declaration | (unitStart & otherFirst));
    }
    return !found;
}

// Every unit's id written as appendEscaped writes it, so that a search for the written form finds
// every unit of the id: another form of the same id ("a&#98;" for "ab", a literal tab that is
// read as a space) would hide a unit from it. Ids are short; the search goes from unit to unit.
bool idsArePlain(const QByteArray &bytes, qsizetype from)
{
    static constexpr QByteArrayView unitStart("<trans-unit id=\"");
    // The references appendEscaped writes in an attribute; it writes these characters no other way.
    static constexpr QByteArrayView references[] = {"&amp;", "&lt;",  "&gt;",  "&quot;",
                                                    "&apos;", "&#9;", "&#10;", "&#13;"};
    for (qsizetype at = find(bytes, unitStart, from); at >= 0;) {
        const qsizetype start = at + unitStart.size();
        const qsizetype end = bytes.indexOf('"', start);
        if (end < 0)
            return false;
        for (qsizetype i = start; i < end; ++i) {
            const char c = bytes.at(i);
            if (c == '>' || c == '\'' || c == '\t' || c == '\n' || c == '\r')
                return false;
            if (c == '&' && std::none_of(std::begin(references), std::end(references), [&](QByteArrayView reference) {
                    return QByteArrayView(bytes).sliced(i, end - i).startsWith(reference);
                }))
                return false;
        }
        at = find(bytes, unitStart, end);
    }
    return true;
}

// Changes the unit's element in `bytes` in place, or gives none when the file is not in the
// layout XLIFFMarkup writes around that unit, or holds its id more than once; `bytes` is then as
// it was.
std::optional<Outcome> splice(QByteArray &bytes, const QString &unitId, const Change &change)
{
    // A file cut short or of another layout. The known end is longer than the 16 bytes the markup
    // check reads ahead.
    const QByteArray head = documentStart();
    const QByteArray tail = documentEnd();
    if (bytes.size() < head.size() + tail.size() || !bytes.startsWith(head) || !bytes.endsWith(tail) ||
        !markupIsPlain(bytes, head.size(), bytes.size() - tail.size()) || !idsArePlain(bytes, head.size()))
        return std::nullopt;

    // The id found once: every unit of the id takes the change, so a file that holds it twice,
    // or only in another form, is left to the whole document.
    QByteArray idAttribute = " id=\"";
    XLIFFMarkup::appendEscaped(idAttribute, unitId, XLIFFMarkup::Escaping::attribute);
    idAttribute += '"';
    const qsizetype idAt = find(bytes, idAttribute);
    if (idAt < 0 || find(bytes, idAttribute, idAt + 1) >= 0)
        return std::nullopt;

    // The unit's first and last lines as appendUnit writes them, each with the line break before.
    QByteArray bare;
    XLIFFMarkup::appendUnit(bare, unitId, {}, std::nullopt, std::nullopt);
    const QByteArray firstLine = '\n' + bare.first(bare.indexOf('\n') + 1);
    const QByteArray lastLine = bare.sliced(bare.lastIndexOf('\n', bare.size() - 2));
    const qsizetype start = idAt - firstLine.indexOf(idAttribute) + 1;
    if (start < 1 || !QByteArrayView(bytes).sliced(start - 1).startsWith(firstLine))
        return std::nullopt;
    const qsizetype lastLineAt = find(bytes, lastLine, start + firstLine.size() - 2);
    if (lastLineAt < 0)
        return std::nullopt;
    const qsizetype end = lastLineAt + lastLine.size();

    const std::optional<XLIFFTranslationUnit> unit =
        canonicalUnit(QByteArrayView(bytes).sliced(start, end - start));
    if (!unit || unit->id != unitId)
        return std::nullopt;
    XLIFFTranslationUnit changed = *unit;
    change(changed);
    if (changed == *unit)
        return Outcome::unchanged;
    // In place: the rest of the file is moved, not copied into a new buffer.
    bytes.replace(start, end - start, unitElement(changed));
    return Outcome::changed;
}

} // namespace

Outcome apply(const QString &path, const QString &unitId, const Change &change)
{
    QByteArray bytes = FileAccess::readAll(path);
    if (const std::optional<Outcome> outcome = splice(bytes, unitId, change)) {
        if (*outcome == Outcome::changed)
            FileAccess::writeAtomically(path, bytes);
        return *outcome;
    }

    XLIFFDocument document(bytes);
    Outcome outcome = Outcome::notInFile;
    for (XLIFFFile &file : document.files) {
        for (XLIFFTranslationUnit &unit : file.body.translationUnits) {
            if (unit.id != unitId)
                continue;
            const XLIFFTranslationUnit before = unit;
            change(unit);
            if (unit != before)
                outcome = Outcome::changed;
            else if (outcome == Outcome::notInFile)
                outcome = Outcome::unchanged;
        }
    }
    if (outcome == Outcome::changed)
        FileAccess::writeAtomically(path, document.xmlData());
    return outcome;
}

} // namespace XLIFFUnitEdit
