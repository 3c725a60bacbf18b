/*
 * Replaces the placeholders of a skeleton text by the units' texts, either into one string with
 * the range each text landed at, or as bytes written to a device. Both ways ask fillsOf which
 * placeholder goes to which unit, then walk the fills from left to right and copy the skeleton
 * between them unchanged. A stored skeleton can carry a short head for the byte-order mark and
 * line end; readStored takes it off, so filling works on LF text, and the document's own form is
 * put back on the way out.
 */
#include "Drellin/Services/SkeletonReconstructors/TextSkeletonReconstructor.h"

#include "Drellin/Utilities/FileAccess.h"

#include <QIODevice>
#include <QStringBuilder>

#include <algorithm>
#include <map>
#include <vector>

namespace {

const QString marker = QStringLiteral("%%%");
constexpr qsizetype writtenPiece = qsizetype(1) << 20;

// The places a placeholder of one length could stand: the marker starts whose text of that length
// ends in a marker too, ordered by that text and, for equal texts, by position, so that each unit
// finds its candidates by a binary search. Beside each group of equal texts, the first of them
// not yet passed over.
struct Candidates
{
    std::vector<qsizetype> starts;
    // Parallel to starts, but only the slot at a group's first index is used; it holds an offset
    // from that index, not a position in the skeleton.
    std::vector<qsizetype> next;
};

// Orders places by the skeleton's text of one length there.
struct TextOrder
{
    QStringView skeleton;
    qsizetype length;

    bool operator()(qsizetype a, qsizetype b) const { return at(a) < at(b); }
    bool operator()(qsizetype a, QStringView text) const { return at(a) < text; }
    bool operator()(QStringView text, qsizetype b) const { return text < at(b); }
    QStringView at(qsizetype start) const { return skeleton.sliced(start, length); }
};

Candidates candidatesOfLength(QStringView skeleton, const std::vector<qsizetype> &markerStarts, qsizetype length)
{
    Candidates candidates;
    for (qsizetype start : markerStarts) {
        // The bound is tested first, since sliced() must stay within the text. With length 7,
        // start 0 in "%%%1%%% x" passes because a marker begins at offset 4.
        if (start + length <= skeleton.size() && skeleton.sliced(start + length - marker.size()).startsWith(marker))
            candidates.starts.push_back(start);
    }
    // The starts come in ascending, and a stable sort keeps equal texts that way, so the first
    // unit of an id tries the leftmost placeholder first.
    std::stable_sort(candidates.starts.begin(), candidates.starts.end(), TextOrder{skeleton, length});
    candidates.next.assign(candidates.starts.size(), 0);
    return candidates;
}

struct Fill
{
    qsizetype position;
    qsizetype placeholderLength;
    qsizetype unitIndex;
};

} // namespace

QString TextSkeletonReconstructor::placeholder(const QString &unitId)
{
    return marker + unitId + marker;
}

QString TextSkeletonReconstructor::storedText(const QString &skeleton, const QString &lineEnd, bool byteOrderMark)
{
    const QString head = (byteOrderMark ? QString(QChar(0xFEFF)) : QString()) + (lineEnd == u"\n" ? QString() : lineEnd);
    return head + skeleton;
}

TextSkeletonReconstructor::Stored TextSkeletonReconstructor::readStored(const QUrl &skeletonURL)
{
    bool byteOrderMark = false;
    const QString text =
        FileAccess::readUtf8Text(skeletonURL.toLocalFile(), FileAccess::documentLimit, &byteOrderMark);
    // CRLF is tried before CR because it begins with a CR itself: the other order would strip one
    // character and leave an LF at the head of the skeleton.
    for (const QString &lineEnd : {QStringLiteral("\r\n"), QStringLiteral("\r")}) {
        if (text.startsWith(lineEnd))
            return {text.sliced(lineEnd.size()), lineEnd, byteOrderMark};
    }
    return {text, QStringLiteral("\n"), byteOrderMark};
}

QString TextSkeletonReconstructor::withLineEnd(QString text, const QString &lineEnd, bool byteOrderMark)
{
    // Expects bare LF ends: an LF already preceded by a CR would come out as CR CR LF for a CRLF
    // document.
    if (lineEnd != u"\n")
        text.replace(u'\n', lineEnd);
    if (byteOrderMark)
        text.prepend(QChar(0xFEFF));
    return text;
}

namespace {

// What a unit puts in its placeholder's place: its source, or its translation (its source
// where it holds none).
const QString &insertedText(const XLIFFTranslationUnit &unit, bool useSource)
{
    return useSource ? unit.source : unit.documentText();
}

// The placeholders filled by `count` units, the id of each given by `idAt`, in the order they
// stand in the skeleton.
template <typename IdAt> std::vector<Fill> fillsOf(const QString &skeleton, qsizetype count, IdAt idAt)
{
    std::vector<qsizetype> markerStarts;
    // Steps by one so that overlapping markers are found: the six percent signs between two
    // adjoining placeholders yield four starts, and the second placeholder begins at the last of
    // them.
    for (qsizetype at = skeleton.indexOf(marker); at >= 0; at = skeleton.indexOf(marker, at + 1)) {
        markerStarts.push_back(at);
    }

    // Filled when a length is first asked for, so the sort runs once per placeholder length and
    // not once per unit: ids 1 to 9 share length 7, ids 10 to 99 length 8.
    std::map<qsizetype, Candidates> candidatesByLength;
    // The characters of the placeholders already taken; a later unit may not overlap them.
    std::vector<bool> taken(size_t(skeleton.size()), false);
    std::vector<Fill> fills;

    for (qsizetype index = 0; index < count; ++index) {
        const QString wanted = marker % idAt(index) % marker;
        const qsizetype length = wanted.size();
        auto byLength = candidatesByLength.find(length);
        if (byLength == candidatesByLength.end())
            byLength = candidatesByLength.emplace(length, candidatesOfLength(skeleton, markerStarts, length)).first;
        Candidates &candidates = byLength->second;
        const auto [first, last] = std::equal_range(candidates.starts.cbegin(), candidates.starts.cend(),
                                                    QStringView(wanted), TextOrder{skeleton, length});
        if (first == last)
            continue;
        // Kept between units: a second unit with the same id resumes behind the place the first
        // one took, and gets a later placeholder or none.
        qsizetype &next = candidates.next[size_t(first - candidates.starts.cbegin())];
        for (; first + next < last; ++next) {
            const qsizetype start = first[next];
            const auto from = taken.begin() + start;
            // A candidate that overlaps a taken one is passed over for good, as taken characters
            // are never released. In "%%%1%%%2%%%" unit 1, coming first, takes offsets 0 to 6, so
            // unit 2, whose only place is 4 to 10, gets none.
            if (std::find(from, from + length, true) == from + length) {
                std::fill(from, from + length, true);
                fills.push_back({start, length, index});
                ++next;
                break;
            }
        }
    }

    // Fills were gathered in unit order, but the callers copy the gaps between neighbours and need
    // them by position. As no two overlap, no gap has a negative length.
    std::sort(fills.begin(), fills.end(),
              [](const Fill &a, const Fill &b) { return a.position < b.position; });
    return fills;
}

} // namespace

TextRangeMapping TextSkeletonReconstructor::reconstruct(const QString &skeleton,
                                                        const QList<XLIFFTranslationUnit> &units,
                                                        bool useSource)
{
    const std::vector<Fill> fills =
        fillsOf(skeleton, units.size(), [&units](qsizetype index) { return QStringView(units.at(index).id); });
    TextRangeMapping mapping;
    QString &text = mapping.fullText;
    // The final size, worked out ahead for a single reservation: "A %%%1%%% B" with "Hi" for unit
    // 1 gives 11 + 2 - 7 = 6.
    qsizetype length = skeleton.size();
    for (const Fill &fill : fills) {
        length += insertedText(units.at(fill.unitIndex), useSource).size() - fill.placeholderLength;
    }
    text.reserve(length);
    std::vector<qsizetype> locations(units.size(), -1);
    qsizetype copied = 0;
    for (const Fill &fill : fills) {
        text.append(QStringView(skeleton).sliced(copied, fill.position - copied));
        locations[fill.unitIndex] = text.size();
        text.append(insertedText(units.at(fill.unitIndex), useSource));
        copied = fill.position + fill.placeholderLength;
    }
    text.append(QStringView(skeleton).sliced(copied));

    // Goes through the units, not the fills, so the ranges come in unit order, which may differ
    // from their order in the text.
    for (qsizetype index = 0; index < units.size(); ++index) {
        const qsizetype inserted = insertedText(units.at(index), useSource).size();
        if (locations[index] >= 0 && inserted > 0) {
            mapping.unitRanges.append(UnitRange{units.at(index).id, locations[index], inserted});
        }
    }
    return mapping;
}

TextSkeletonReconstructor::Translations
TextSkeletonReconstructor::Translations::of(const QList<XLIFFTranslationUnit> &units)
{
    Translations translations;
    for (const XLIFFTranslationUnit &unit : units)
        translations.append(unit);
    return translations;
}

void TextSkeletonReconstructor::Translations::append(const XLIFFTranslationUnit &unit)
{
    // Ids lie end to end with only their ends recorded: "7" and "12" give "712" with ends 1 and 3,
    // so id(1) is the two characters from offset 1.
    m_ids.append(unit.id);
    m_idEnds.push_back(m_ids.size());
    m_texts.append(insertedText(unit, false).toUtf8());
    m_textEnds.push_back(m_texts.size());
}

QStringView TextSkeletonReconstructor::Translations::id(qsizetype index) const
{
    const qsizetype start = index > 0 ? m_idEnds[size_t(index) - 1] : 0;
    // The view points into m_ids and must not be kept across an append, which may move the block.
    return QStringView(m_ids).sliced(start, m_idEnds[size_t(index)] - start);
}

QByteArrayView TextSkeletonReconstructor::Translations::text(qsizetype index) const
{
    const qsizetype start = index > 0 ? m_textEnds[size_t(index) - 1] : 0;
    return QByteArrayView(m_texts).sliced(start, m_textEnds[size_t(index)] - start);
}

void TextSkeletonReconstructor::writeDocument(const Stored &stored, const Translations &translations,
                                              QIODevice &out)
{
    const QString &skeleton = stored.skeleton;
    const QByteArray lineEnd = stored.lineEnd.toUtf8();
    QByteArray pending;
    // Each piece is whole characters, so the pieces encoded one by one are the document encoded.
    const auto put = [&](QByteArrayView piece) {
        if (lineEnd == "\n") {
            pending.append(piece);
        } else {
            // Replacing single bytes works in UTF-8 because the LF byte never occurs inside a
            // longer character.
            pending.append(piece.toByteArray().replace('\n', lineEnd));
        }
        // Written in pieces of about a megabyte: neither one write per unit nor the whole document.
        if (pending.size() >= writtenPiece) {
            out.write(pending);
            pending.clear();
        }
    };
    if (stored.byteOrderMark)
        put("\xEF\xBB\xBF");
    qsizetype copied = 0;
    for (const Fill &fill : fillsOf(skeleton, translations.size(),
                                    [&translations](qsizetype index) { return translations.id(index); })) {
        // The cuts fall beside percent signs, so no surrogate pair is split before encoding.
        put(QStringView(skeleton).sliced(copied, fill.position - copied).toUtf8());
        put(translations.text(fill.unitIndex));
        copied = fill.position + fill.placeholderLength;
    }
    put(QStringView(skeleton).sliced(copied).toUtf8());
    out.write(pending);
}
