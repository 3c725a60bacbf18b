/*
 * Joins the texts of translation units into one preview string and notes where each unit landed.
 * Plain text and Markdown share one loop and differ only in whether empty units get a range.
 * Google Docs units go through their own loop, which drops titles and puts a prefix made from the
 * unit's style note before the text. That loop depends on unit order, since list numbers and the
 * title checks carry over from one unit to the next.
 */
#include "Drellin/Utilities/TextRangeMapper.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace {

QString shownText(const XLIFFTranslationUnit &unit, bool useSource)
{
    return useSource ? unit.source : unit.documentText();
}

// The length is measured as growth of the full text, so ranges follow each other without gaps. The
// texts "Hi", "" and "Yo" give (0,2), (2,0) and (2,2); without rangeForEmpty the middle one is
// left out.
TextRangeMapping concatenate(const QList<XLIFFTranslationUnit> &units, bool useSource, bool rangeForEmpty)
{
    TextRangeMapping mapping;
    for (const XLIFFTranslationUnit &unit : units) {
        const qsizetype location = mapping.fullText.size();
        mapping.fullText += shownText(unit, useSource);
        const qsizetype length = mapping.fullText.size() - location;
        if (rangeForEmpty || length > 0) {
            mapping.unitRanges.append(UnitRange{unit.id, location, length});
        }
    }
    return mapping;
}

// Spellings under which the document's name may be repeated in its text: "notes.txt" gives
// "notes.txt" and "notes". A missing or empty name gives an empty set, which turns the check in
// mapGoogleDoc off.
QSet<QString> buildTitleVariants(const std::optional<QString> &fileName)
{
    QSet<QString> variants;
    if (!fileName || fileName->isEmpty()) {
        return variants;
    }
    const QString &name = *fileName;
    variants.insert(name);
    for (const QString &suffix : {QStringLiteral(".json"), QStringLiteral(".json1"), QStringLiteral(".json2"),
                                  QStringLiteral(".json3")}) {
        if (name.endsWith(suffix)) {
            variants.insert(name.chopped(suffix.size()));
        }
    }
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot >= 0) {
        variants.insert(name.left(dot));
    }
    return variants;
}

// A level written after "bullet:" or "list:"; anything that is not a number counts as level 0,
// and a level out of range is clamped.
int levelOf(QStringView text)
{
    bool ok = false;
    const qlonglong level = text.toLongLong(&ok);
    // "12" gives 8, "-3" gives 0, and a number too large for qlonglong fails to parse and gives 0.
    return ok ? int(std::clamp<qlonglong>(level, 0, TextRangeMapper::maxNestingLevel)) : 0;
}

QString googleDocPrefix(const std::optional<QString> &note, QHash<int, int> &listCounters)
{
    static const QString stylePrefix = QStringLiteral("gdoc-style:");
    if (!note || !note->startsWith(stylePrefix)) {
        return {};
    }
    const QStringView style = QStringView(*note).sliced(stylePrefix.size());
    if (style.startsWith(u"heading:")) {
        bool ok = false;
        const int level = style.sliced(8).toInt(&ok);
        if (!ok || level < 1 || level > 6) {
            return {};
        }
        // A heading restarts the numbering at every level.
        listCounters.clear();
        return QString(level, u'#') + u' ';
    }
    if (style.startsWith(u"bullet:")) {
        const int level = levelOf(style.sliced(7));
        // A bullet ends the numbered list of its own level only; counters of other levels go on.
        listCounters.remove(level);
        return QString(2 * level, u' ') + QStringLiteral("\u2022 ");
    }
    if (style.startsWith(u"list:")) {
        const int level = levelOf(style.sliced(5));
        const int value = listCounters.value(level, 0) + 1;
        listCounters.insert(level, value);
        // Two "list:1" notes in a row give "  1. " and then "  2. ".
        return QString(2 * level, u' ') + QString::number(value) + QStringLiteral(". ");
    }
    return {};
}

} // namespace

TextRangeMapping TextRangeMapper::map(const QList<XLIFFTranslationUnit> &units,
                                      std::optional<Constants::TextMimeType> fileType,
                                      const std::optional<QString> &fileName, bool useSource)
{
    if (fileType == Constants::TextMimeType::googleDoc) {
        return mapGoogleDoc(units, fileName, useSource);
    }
    if (fileType == Constants::TextMimeType::markdown) {
        return mapMarkdown(units, useSource);
    }
    return mapPlainText(units, useSource);
}

TextRangeMapping TextRangeMapper::mapPlainText(const QList<XLIFFTranslationUnit> &units, bool useSource)
{
    return concatenate(units, useSource, true);
}

TextRangeMapping TextRangeMapper::mapMarkdown(const QList<XLIFFTranslationUnit> &units, bool useSource)
{
    return concatenate(units, useSource, false);
}

TextRangeMapping TextRangeMapper::mapGoogleDoc(const QList<XLIFFTranslationUnit> &units,
                                               const std::optional<QString> &fileName, bool useSource)
{
    TextRangeMapping mapping;
    QHash<int, int> listCounters;
    const QSet<QString> titleVariants = buildTitleVariants(fileName);
    bool afterTitle = false;
    bool contentSeen = false;
    for (const XLIFFTranslationUnit &unit : units) {
        if (unit.note == QStringLiteral("gdoc-style:title") ||
            unit.note == QStringLiteral("gdoc-style:subtitle")) {
            afterTitle = true;
            continue;
        }
        // Units without a note right after a title count as its continuation. The flag stays set
        // here, so a whole run of them is skipped.
        if (!unit.note && afterTitle) {
            continue;
        }
        // The name is looked for only until the first unit with non-blank source text is kept, so
        // a later sentence equal to the name stays. The source is compared even when the target is
        // shown.
        if (!contentSeen && !titleVariants.isEmpty()) {
            const QString trimmed = unit.source.trimmed();
            if (titleVariants.contains(trimmed)) {
                afterTitle = false;
                continue;
            }
            if (!trimmed.isEmpty()) {
                contentSeen = true;
            }
        }
        // Called only for units that are kept, so skipped ones do not use up list numbers.
        const QString prefix = googleDocPrefix(unit.note, listCounters);
        const qsizetype location = mapping.fullText.size();
        mapping.fullText += prefix;
        mapping.fullText += useSource ? unit.source : unit.target.value_or(QString());
        // The prefix counts as part of the unit, so a bullet without text still gets a range.
        const qsizetype length = mapping.fullText.size() - location;
        if (length >= 1) {
            mapping.unitRanges.append(UnitRange{unit.id, location, length});
        }
        afterTitle = false;
    }
    return mapping;
}
