#pragma once

#include "Drellin/Utilities/ContentHash.h"
#include "Drellin/ViewModels/ReviewTranslationExportItem.h"
#include "Drellin/ViewModels/XLIFFUnitContext.h"

#include <QHash>
#include <QList>

#include <optional>

// The figures both review models derive from their units, computed afresh on every call.
namespace ReviewStatistics {

// One target language's judged units: their mean score and their number.
struct LanguageStats
{
    Constants::Language language;
    double avgScore;
    qint64 count;
};

// The mean score of the judged units; none when no unit is judged.
std::optional<double> averageScore(const QList<XLIFFUnitContext> &units);
// The same over the units at `positions` in `units`.
std::optional<double> averageScore(const QList<XLIFFUnitContext> &units, const QList<qsizetype> &positions);

// One row per language with at least one judged unit, ordered by language tag.
QList<LanguageStats> perLanguageStats(const QList<XLIFFUnitContext> &units);

// One row per file id and language with units to translate, translated or not (a document whose
// job failed as a whole is a row with no translated unit), keyed "<File.id>-<language>", with the
// App Store field files of each language folded into one row "asc-<language>" after all others.
// `runFiles`, the files of the run, give each row an exported name of its own.
QList<ReviewTranslationExportItem> exportItems(const QList<XLIFFUnitContext> &units,
                                               const QList<FilePtr> &runFiles = {});

// The same rows counted unit by unit, for a reader that does not keep the units.
class ExportTally
{
public:
    // One unit of `file` in `language`: its source, its translation (empty when it holds none),
    // why its job could not translate it (empty when it did) and whether its translation was
    // placed although it did not pass its checks.
    void add(const FilePtr &file, Constants::Language language, QStringView source, QStringView translation,
             const QString &failure, bool failedChecks);
    // The units another tally counted, as if they came after these.
    void add(const ExportTally &later);
    QList<ReviewTranslationExportItem> items(const QList<FilePtr> &runFiles = {}) const;

private:
    struct Group
    {
        FilePtr file;
        Constants::Language language;
        qint64 count{0};
        // Units with a source to translate that hold no translation, and why, each reason once.
        qint64 untranslated{0};
        QStringList failures;
        // Translated units placed although they did not pass their checks.
        qint64 failedChecks{0};
        // The counted units' translations, in their order.
        ContentHash content;
    };
    Group &groupOf(const FilePtr &file, Constants::Language language);

    QList<QString> m_keys;
    QHash<QString, Group> m_groups;
};

// The same rows ordered by file name, then language tag; equal rows keep their order.
QList<ReviewTranslationExportItem> sortedExportItems(const QList<XLIFFUnitContext> &units,
                                                     const QList<FilePtr> &runFiles = {});

// `part` of `whole` in whole per cent, computed in integers so that a half is never lost to
// floating point: rounded halves up, or truncated toward zero for a progress that must not show
// 100 before it is done. 0 when `whole` is below 1.
qint64 roundedPercentage(qint64 part, qint64 whole);
qint64 truncatedPercentage(qint64 part, qint64 whole);

// A unit with a source to translate that holds no translation of this run: its job could not
// translate it (a target from before does not count), or it holds none.
bool isUntranslated(const XLIFFUnitContext &unit);
bool isUntranslated(QStringView source, QStringView translation, const QString &failure);

// A unit counts as failed when its job could not translate it, its translation is empty or it is
// judged below the threshold.
bool isFailed(const XLIFFUnitContext &unit, qint64 threshold);

// Exact, case-sensitive text order without locale, over the composed form of the texts.
bool exactTextLess(const QString &a, const QString &b);

} // namespace ReviewStatistics
