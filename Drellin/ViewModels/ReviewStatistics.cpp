/*
 * Computes score averages, export rows and the failed or untranslated verdicts from the units of a
 * translation run. For the export, units go one by one into an ExportTally, which groups them by
 * file and language; tallies counted apart can be merged, and items() then turns the groups into
 * rows, folding the App Store Connect files of one language into a single row. isUntranslated() is
 * the shared test behind both the tally and isFailed(), so the two agree on what lacks a
 * translation. Sorting goes through exactTextLess(), which makes the order independent of the
 * locale.
 */
#include "Drellin/ViewModels/ReviewStatistics.h"

#include <QHash>
#include <QMap>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The mean score of the judged units among those `forEachUnit` hands to its callback.
template <typename ForEachUnit> std::optional<double> meanOfJudged(ForEachUnit forEachUnit)
{
    // Scores are summed as integers and divided once at the end: judged scores 80 and 91 beside an
    // unjudged unit give 171 / 2 = 85.5.
    qint64 sum = 0;
    qint64 count = 0;
    forEachUnit([&](const XLIFFUnitContext &unit) {
        if (unit.isJudged()) {
            sum += unit.score;
            ++count;
        }
    });
    if (count == 0)
        return std::nullopt;
    return double(sum) / double(count);
}

} // namespace

std::optional<double> ReviewStatistics::averageScore(const QList<XLIFFUnitContext> &units)
{
    return meanOfJudged([&](const auto &take) {
        for (const XLIFFUnitContext &unit : units)
            take(unit);
    });
}

std::optional<double> ReviewStatistics::averageScore(const QList<XLIFFUnitContext> &units,
                                                     const QList<qsizetype> &positions)
{
    // Positions index into units and must lie within it; one listed twice counts twice.
    return meanOfJudged([&](const auto &take) {
        for (const qsizetype position : positions)
            take(units.at(position));
    });
}

QList<ReviewStatistics::LanguageStats>
ReviewStatistics::perLanguageStats(const QList<XLIFFUnitContext> &units)
{
    QHash<Constants::Language, std::pair<qint64, qint64>> totals;
    for (const XLIFFUnitContext &unit : units) {
        if (!unit.isJudged())
            continue;
        // Holds the sum of the scores and the number of judged units, both zero at first. A
        // language gets its entry only with a judged unit, so the division below never meets a
        // zero count.
        auto &entry = totals[unit.targetLanguage()];
        entry.first += unit.score;
        entry.second += 1;
    }
    QList<LanguageStats> rows;
    rows.reserve(totals.size());
    for (auto it = totals.cbegin(); it != totals.cend(); ++it)
        rows.append({it.key(), double(it->first) / double(it->second), it->second});
    // QHash iterates in no fixed order; without the sort equal input could give differently
    // ordered rows.
    std::sort(rows.begin(), rows.end(), [](const LanguageStats &a, const LanguageStats &b) {
        return exactTextLess(Constants::rawValue(a.language), Constants::rawValue(b.language));
    });
    return rows;
}

QList<ReviewTranslationExportItem> ReviewStatistics::exportItems(const QList<XLIFFUnitContext> &units,
                                                                 const QList<FilePtr> &runFiles)
{
    ExportTally tally;
    for (const XLIFFUnitContext &unit : units)
        tally.add(unit.file(), unit.targetLanguage(), unit.originalText, unit.translatedText, unit.failure,
                  unit.failedChecks);
    return tally.items(runFiles);
}

// m_keys remembers the order in which documents were first met, which the hash does not keep. A
// key enters both together, which lets items() and the merge look it up without a check. The
// returned reference is good only until the next insertion into m_groups.
ReviewStatistics::ExportTally::Group &ReviewStatistics::ExportTally::groupOf(const FilePtr &file,
                                                                             Constants::Language language)
{
    const QString key = file->id() % u'-' % Constants::rawValue(language);
    auto found = m_groups.find(key);
    if (found == m_groups.end()) {
        found = m_groups.insert(key, {file, language, 0, 0, {}, 0, {}});
        m_keys.append(key);
    }
    return *found;
}

void ReviewStatistics::ExportTally::add(const FilePtr &file, Constants::Language language, QStringView source,
                                        QStringView translation, const QString &failure, bool failedChecks)
{
    // A unit the run could not translate may still hold a target from before; it is no
    // translation of this run, and its document is incomplete. A document none of whose
    // units was translated (its whole job failed) still has its row, as not translated.
    const bool translated = !translation.trimmed().isEmpty() && failure.isEmpty();
    // Leaves out units with nothing to translate, such as a blank source with a blank translation.
    // A blank source with a non-blank translation and no failure still counts as translated.
    if (!translated && !isUntranslated(source, translation, failure))
        return;
    Group &group = groupOf(file, language);
    group.content.add(translation);
    // The flag goes in beside the text, so a translation that stands differs from the same text
    // left on a unit that failed.
    group.content.add(quint64(translated));
    if (translated) {
        ++group.count;
        // It goes out as the model wrote it: its document is not whole either.
        if (failedChecks)
            ++group.failedChecks;
    } else {
        ++group.untranslated;
        if (!failure.isEmpty() && !group.failures.contains(failure))
            group.failures.append(failure);
    }
}

void ReviewStatistics::ExportTally::add(const ExportTally &later)
{
    for (const QString &key : later.m_keys) {
        const Group &counted = *later.m_groups.constFind(key);
        // Has to be asked before groupOf(), which creates the missing group.
        const bool fresh = !m_groups.contains(key);
        Group &group = groupOf(counted.file, counted.language);
        // A document's units are counted by one tally: its content is then as that tally read it.
        if (fresh)
            group.content = counted.content;
        else
            group.content.add(counted.content.value());
        group.count += counted.count;
        group.untranslated += counted.untranslated;
        group.failedChecks += counted.failedChecks;
        for (const QString &failure : counted.failures) {
            if (!group.failures.contains(failure))
                group.failures.append(failure);
        }
    }
}

// Rows come in the order their documents were first counted, with the App Store Connect rows, one
// per language, after all the others.
QList<ReviewTranslationExportItem> ReviewStatistics::ExportTally::items(const QList<FilePtr> &runFiles) const
{
    QList<ReviewTranslationExportItem> result;
    QList<Constants::Language> ascLanguages;
    QHash<Constants::Language, QList<ReviewTranslationExportItem>> ascRows;
    for (const QString &key : m_keys) {
        const Group &group = *m_groups.constFind(key);
        ReviewTranslationExportItem row(key, group.file, group.language, group.count);
        row.untranslatedCount = group.untranslated;
        row.failedChecksCount = group.failedChecks;
        row.failures = group.failures;
        row.runFiles = runFiles;
        row.content = group.content.text();
        if (group.file->type() == Constants::TextMimeType::appStoreConnect) {
            // Checked before the operator[] below creates the entry, so each language is listed
            // once and has at least one row by the time rows.first() is used.
            if (!ascRows.contains(group.language))
                ascLanguages.append(group.language);
            ascRows[group.language].append(row);
        } else {
            result.append(row);
        }
    }
    for (const Constants::Language language : std::as_const(ascLanguages)) {
        const QList<ReviewTranslationExportItem> &rows = ascRows[language];
        qint64 count = 0;
        qint64 missing = 0;
        qint64 failedChecks = 0;
        qint64 translatedFields = 0;
        QStringList failures;
        QList<FilePtr> files;
        QList<ReviewTranslationExportItem::UntranslatedField> untranslatedFields;
        // The fields' contents in an order of their own, whatever order the files were read in.
        QMap<QString, QString> contents;
        for (const ReviewTranslationExportItem &row : rows) {
            contents.insert(row.file()->id(), row.content);
            count += row.unitCount();
            missing += row.untranslatedCount;
            failedChecks += row.failedChecksCount;
            // With one complete field of 3 translated units and one incomplete field of 2
            // translated and 1 missing, the group gets count 5, missing 1 and translatedFields 1,
            // and lists only the second field as untranslated.
            if (row.isComplete() && row.unitCount() > 0)
                ++translatedFields;
            if (!row.isComplete())
                untranslatedFields.append(
                    {row.file(), row.untranslatedCount, row.totalCount(), row.failedChecksCount});
            for (const QString &failure : row.failures) {
                if (!failures.contains(failure))
                    failures.append(failure);
            }
            files.append(row.file());
        }
        ReviewTranslationExportItem group(u"asc-"_s + Constants::rawValue(language), rows.first().file(),
                                          language, count, files);
        group.untranslatedCount = missing;
        group.failedChecksCount = failedChecks;
        group.translatedFields = translatedFields;
        group.failures = failures;
        group.untranslatedFields = untranslatedFields;
        ContentHash content;
        for (const QString &field : std::as_const(contents))
            content.add(field);
        group.content = content.text();
        result.append(group);
    }
    return result;
}

QList<ReviewTranslationExportItem> ReviewStatistics::sortedExportItems(const QList<XLIFFUnitContext> &units,
                                                                       const QList<FilePtr> &runFiles)
{
    QList<ReviewTranslationExportItem> rows = exportItems(units, runFiles);
    // Rows equal in both name and language keep their order from exportItems(), because the sort
    // is stable.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const ReviewTranslationExportItem &a, const ReviewTranslationExportItem &b) {
                         const QString nameA = a.fileName();
                         const QString nameB = b.fileName();
                         if (exactTextLess(nameA, nameB))
                             return true;
                         if (exactTextLess(nameB, nameA))
                             return false;
                         return exactTextLess(Constants::rawValue(a.language()),
                                              Constants::rawValue(b.language()));
                     });
    return rows;
}

bool ReviewStatistics::isUntranslated(const XLIFFUnitContext &unit)
{
    return isUntranslated(unit.originalText, unit.translatedText, unit.failure);
}

bool ReviewStatistics::isUntranslated(QStringView source, QStringView translation, const QString &failure)
{
    // Looked at in place: a trimmed copy of every text costs more than the walk over them.
    if (source.trimmed().isEmpty())
        return false;
    return !failure.isEmpty() || translation.trimmed().isEmpty();
}

// An empty translation fails even when the source is blank, which isUntranslated() alone would let
// pass. The score matters only for judged units and must lie below the threshold: at 70, a score
// of 69 fails and 70 does not.
bool ReviewStatistics::isFailed(const XLIFFUnitContext &unit, qint64 threshold)
{
    // A blank translation of a source that needs one is failed whatever verdict it kept.
    return !unit.failure.isEmpty() || unit.translatedText.isEmpty() || isUntranslated(unit) ||
           (unit.isJudged() && unit.score < threshold);
}

bool ReviewStatistics::exactTextLess(const QString &a, const QString &b)
{
    // Compared by Unicode scalar values, so text beyond the first plane sorts by its code point.
    const QList<uint> left = a.normalized(QString::NormalizationForm_C).toUcs4();
    // Normalizing both sides makes a composed and a decomposed é compare equal. By code point
    // U+FF21 sorts before U+1F600; UTF-16 order would reverse them, as the latter starts with the
    // surrogate D83D.
    const QList<uint> right = b.normalized(QString::NormalizationForm_C).toUcs4();
    return std::lexicographical_compare(left.cbegin(), left.cend(), right.cbegin(), right.cend());
}

// Adding half of the divisor before the division rounds halves up for non-negative counts: 1 of 8
// gives (200 + 8) / 16 = 13. A whole below 1 gives 0 rather than a division by zero.
qint64 ReviewStatistics::roundedPercentage(qint64 part, qint64 whole)
{
    return whole < 1 ? 0 : (part * 200 + whole) / (whole * 2);
}

// Cuts the fraction off, so 100 is not reached while part is below whole: 199 of 200 gives 99
// here, but 100 from roundedPercentage().
qint64 ReviewStatistics::truncatedPercentage(qint64 part, qint64 whole)
{
    return whole < 1 ? 0 : part * 100 / whole;
}
