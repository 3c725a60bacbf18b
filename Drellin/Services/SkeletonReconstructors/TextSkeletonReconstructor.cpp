#include "Drellin/Services/SkeletonReconstructors/TextSkeletonReconstructor.h"

#include "Drellin/Utilities/FileAccess.h"

#include <QHash>

#include <algorithm>
#include <map>
#include <vector>

namespace {

const QString marker = QStringLiteral("%%%");

// Every position at which a placeholder could start, grouped by the text of the given length
// that starts there, so each unit finds its candidates without scanning the skeleton again.
using Candidates = QHash<QStringView, std::vector<qsizetype>>;

Candidates candidatesOfLength(const QString &skeleton, const std::vector<qsizetype> &markerStarts,
                              qsizetype length)
{
    Candidates candidates;
    for (qsizetype start : markerStarts) {
        if (start + length <= skeleton.size()) {
            candidates[QStringView(skeleton).sliced(start, length)].push_back(start);
        }
    }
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
    for (const QString &lineEnd : {QStringLiteral("\r\n"), QStringLiteral("\r")}) {
        if (text.startsWith(lineEnd))
            return {text.sliced(lineEnd.size()), lineEnd, byteOrderMark};
    }
    return {text, QStringLiteral("\n"), byteOrderMark};
}

QString TextSkeletonReconstructor::withLineEnd(QString text, const QString &lineEnd, bool byteOrderMark)
{
    if (lineEnd != u"\n")
        text.replace(u'\n', lineEnd);
    if (byteOrderMark)
        text.prepend(QChar(0xFEFF));
    return text;
}

TextRangeMapping TextSkeletonReconstructor::reconstruct(const QString &skeleton,
                                                        const QList<XLIFFTranslationUnit> &units,
                                                        bool useSource)
{
    std::vector<qsizetype> markerStarts;
    for (qsizetype at = skeleton.indexOf(marker); at >= 0; at = skeleton.indexOf(marker, at + 1)) {
        markerStarts.push_back(at);
    }

    std::map<qsizetype, Candidates> candidatesByLength;
    QHash<QString, size_t> nextCandidate;
    // Placeholders already taken, by start, with their end; a later unit may not overlap them.
    std::map<qsizetype, qsizetype> taken;
    std::vector<Fill> fills;
    QList<QString> inserted(units.size());

    for (qsizetype index = 0; index < units.size(); ++index) {
        const XLIFFTranslationUnit &unit = units.at(index);
        inserted[index] = useSource ? unit.source : unit.target.value_or(unit.source);
        const QString wanted = placeholder(unit.id);
        auto byLength = candidatesByLength.find(wanted.size());
        if (byLength == candidatesByLength.end()) {
            byLength = candidatesByLength
                           .emplace(wanted.size(), candidatesOfLength(skeleton, markerStarts, wanted.size()))
                           .first;
        }
        const auto found = byLength->second.constFind(QStringView(wanted));
        if (found == byLength->second.constEnd()) {
            continue;
        }
        const std::vector<qsizetype> &positions = *found;
        size_t &next = nextCandidate[wanted];
        for (; next < positions.size(); ++next) {
            const qsizetype start = positions[next];
            const qsizetype end = start + wanted.size();
            auto after = taken.lower_bound(start);
            const bool overlapsNext = after != taken.end() && after->first < end;
            const bool overlapsPrevious = after != taken.begin() && std::prev(after)->second > start;
            if (!overlapsNext && !overlapsPrevious) {
                taken.emplace(start, end);
                fills.push_back({start, wanted.size(), index});
                ++next;
                break;
            }
        }
    }

    std::sort(fills.begin(), fills.end(),
              [](const Fill &a, const Fill &b) { return a.position < b.position; });
    TextRangeMapping mapping;
    QString &text = mapping.fullText;
    qsizetype length = skeleton.size();
    for (const Fill &fill : fills) {
        length += inserted.at(fill.unitIndex).size() - fill.placeholderLength;
    }
    text.reserve(length);
    std::vector<qsizetype> locations(units.size(), -1);
    qsizetype copied = 0;
    for (const Fill &fill : fills) {
        text.append(QStringView(skeleton).sliced(copied, fill.position - copied));
        locations[fill.unitIndex] = text.size();
        text.append(inserted.at(fill.unitIndex));
        copied = fill.position + fill.placeholderLength;
    }
    text.append(QStringView(skeleton).sliced(copied));

    for (qsizetype index = 0; index < units.size(); ++index) {
        if (locations[index] >= 0 && !inserted.at(index).isEmpty()) {
            mapping.unitRanges.append(
                UnitRange{units.at(index).id, locations[index], inserted.at(index).size()});
        }
    }
    return mapping;
}
