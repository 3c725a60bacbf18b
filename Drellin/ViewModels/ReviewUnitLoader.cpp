#include "Drellin/ViewModels/ReviewUnitLoader.h"

#include "Drellin/Models/XLIFFDocument.h"
#include "Drellin/Utilities/BackgroundWork.h"
#include "Drellin/Utilities/ShownName.h"
#include "Drellin/ViewModels/ConsoleLine.h"
#include "Drellin/ViewModels/ReviewStatistics.h"
#include "Drellin/ViewModels/TranslationErrorType.h"

#include <QScopeGuard>
#include <QtConcurrent/QtConcurrentMap>

#include <numeric>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

struct WorkingFile
{
    FilePtr file;
    Constants::Language language;
    QUrl url;
    // The file's verdicts for the language as they were when the load started.
    File::UnitScores scores;
};

// Calls `work(index)` for each index below `count` on the work pool and waits. The load
// that waits is itself one of the pool's tasks: its thread is lent back to the pool meanwhile, or
// a pool of one thread (a one-core machine), or one whose threads all wait like this, would never
// start the work.
template <typename Work> void eachOnPool(qsizetype count, Work work)
{
    QList<qsizetype> indices(count);
    std::iota(indices.begin(), indices.end(), 0);
    QThreadPool *const pool = workPool();
    pool->releaseThread();
    const auto reserveAgain = qScopeGuard([pool] { pool->reserveThread(); });
    QtConcurrent::blockingMap(pool, indices, work);
}

// A list of `count` elements made side by side on the thread pool: `make(data, from, to, index)`
// constructs the elements [from, to) of stretch `index` in place, for each stretch given by
// `stretches` (its consecutive bounds, from 0 to count). Filling one list in place spares a copy
// of every row into a joined list: at tens of thousands of rows that copy cost as much as reading
// the files.
template <typename T, typename Make>
QList<T> madeSideBySide(qsizetype count, const std::vector<qsizetype> &stretches, Make make)
{
    QArrayDataPointer<T> storage(QTypedArrayData<T>::allocate(count));
    T *const data = storage.data();
    if (count > 0)
        Q_CHECK_PTR(data);
    eachOnPool(qsizetype(stretches.size()) - 1, [&](qsizetype index) {
        make(data, stretches[size_t(index)], stretches[size_t(index) + 1], index);
    });
    // Every element is made now, so the list owns them all.
    storage.size = count;
    return QList<T>(std::move(storage));
}

struct FileRead
{
    std::optional<XLIFFDocument> document;
    QString reason;
};

qsizetype unitCountOf(const FileRead &read)
{
    qsizetype count = 0;
    if (read.document) {
        for (const XLIFFFile &element : read.document->files)
            count += element.body.translationUnits.size();
    }
    return count;
}

// Constructs the rows of one working file's units at `at`, one after another in document order.
void makeRows(XLIFFUnitContext *at, const WorkingFile &working, const XLIFFDocument &document)
{
    const QString fileId = working.file ? XLIFFUnitContext::fileIdOf(*working.file) : QString();
    for (qsizetype fileIndex = 0; fileIndex < document.files.size(); ++fileIndex) {
        const QList<XLIFFTranslationUnit> &units = document.files.at(fileIndex).body.translationUnits;
        for (qsizetype unitIndex = 0; unitIndex < units.size(); ++unitIndex) {
            const XLIFFTranslationUnit &unit = units.at(unitIndex);
            const auto verdict = working.scores.constFind(unit.id);
            const bool judged = verdict != working.scores.cend();
            // A judged row takes its id from the verdicts, which keep it anyway.
            XLIFFUnitContext *row = new (at++)
                XLIFFUnitContext(working.file, fileId, working.language, fileIndex, unitIndex, unit.source,
                                 unit.target.value_or(QString()), judged ? verdict.key() : unit.id);
            if (judged) {
                row->score = verdict->score;
                row->feedback = verdict->feedback;
                row->reasoning = verdict->reasoning;
                row->attemptCount = verdict->attemptCount;
                row->backTranslation = verdict->backTranslation;
                row->failure = verdict->failure;
                row->failedChecks = verdict->failedChecks();
            }
        }
    }
}

// Counts each unit of the working file into `tally` as it is read, and keeps none.
XLIFFDocument::UnitSieve tallied(const WorkingFile &working, ReviewStatistics::ExportTally &tally)
{
    return [&working, &tally](qsizetype, XLIFFTranslationUnit &unit) {
        const auto verdict = working.scores.constFind(unit.id);
        const bool judged = verdict != working.scores.cend();
        tally.add(working.file, working.language, unit.source, unit.target ? *unit.target : QString(),
                  judged ? verdict->failure : QString(), judged && verdict->failedChecks());
        return XLIFFDocument::Sieved::leaveOut;
    };
}

// The working files are independent of each other: they are read and parsed side by side, then
// their rows are made side by side, each file's in its own
// stretch of the one list, in the order of the walk.
ReviewUnitLoader::Loaded readRows(const QList<FilePtr> &files, const QList<WorkingFile> &workingFiles,
                                  ReviewUnitLoader::Derived derived)
{
    std::vector<FileRead> reads(size_t(workingFiles.size()));
    // Without rows, one per working file, counted as it is read.
    std::vector<ReviewStatistics::ExportTally> tallies(derived.rows ? 0 : reads.size());
    eachOnPool(workingFiles.size(), [&](qsizetype index) {
        FileRead &read = reads[size_t(index)];
        const WorkingFile &working = workingFiles.at(index);
        if (derived.rows) {
            read.document = ReviewUnitLoader::readDocument(working.url, &read.reason);
            return;
        }
        ReviewStatistics::ExportTally &tally = tallies[size_t(index)];
        read.document = ReviewUnitLoader::readDocument(working.url, &read.reason, tallied(working, tally));
        // A file that could not be read gives no rows, the units counted before included.
        if (!read.document)
            tally = {};
    });

    ReviewUnitLoader::Loaded loaded;
    std::vector<qsizetype> stretches{0};
    for (size_t index = 0; index < reads.size(); ++index) {
        stretches.push_back(stretches.back() + unitCountOf(reads[index]));
        if (!reads[index].document) {
            const WorkingFile &working = workingFiles.at(qsizetype(index));
            loaded.unreadable.append({working.file, working.language, reads[index].reason,
                                      ShownName::ofDocumentAmong(*working.file, files)});
        }
    }
    const qsizetype total = stretches.back();
    loaded.rows = madeSideBySide<XLIFFUnitContext>(
        total, stretches, [&](XLIFFUnitContext *data, qsizetype from, qsizetype, qsizetype index) {
            std::optional<XLIFFDocument> &document = reads[size_t(index)].document;
            if (document)
                makeRows(data + from, workingFiles.at(index), *document);
            // The rows share the unit texts; the rest of the parsed file goes now.
            document.reset();
        });
    if (derived.exportItems && derived.rows) {
        loaded.exportItems = ReviewStatistics::exportItems(loaded.rows, files);
    } else if (derived.exportItems) {
        ReviewStatistics::ExportTally tally;
        for (const ReviewStatistics::ExportTally &counted : tallies)
            tally.add(counted);
        loaded.exportItems = tally.items(files);
    }
    return loaded;
}

} // namespace

std::optional<XLIFFDocument> ReviewUnitLoader::readDocument(const QUrl &url, QString *reason,
                                                             const XLIFFDocument::UnitSieve &sieve)
{
    try {
        return XLIFFDocument::read(url, sieve);
    } catch (...) {
        const QString why = TranslationErrorType::errorTexts(std::current_exception()).localizedDescription;
        ConsoleLine::print(u"Error loading XLIFF from "_s % url.toString(QUrl::FullyEncoded) % u": "_s % why);
        if (reason)
            *reason = why;
        return std::nullopt;
    }
}

QString ReviewUnitLoader::UnreadableFile::message() const
{
    return u"\u201C"_s % shownName % u"\u201D ("_s % Constants::name(language) % u") could not be read: "_s %
           reason;
}

namespace {

QList<WorkingFile> workingFilesOf(const QList<FilePtr> &files)
{
    QList<WorkingFile> workingFiles;
    for (const FilePtr &file : files) {
        for (auto it = file->xliffPaths().cbegin(); it != file->xliffPaths().cend(); ++it)
            workingFiles.append({file, it.key(), it.value(), file->qualityScores().value(it.key())});
    }
    return workingFiles;
}

} // namespace

QList<ReviewTranslationExportItem> ReviewUnitLoader::exportItemsOf(const QList<FilePtr> &files)
{
    return readRows(files, workingFilesOf(files), {.exportItems = true, .rows = false}).exportItems;
}

void ReviewUnitLoader::load(QObject *context, const QList<FilePtr> &files, Derived derived, Deliver deliver)
{
    const QList<WorkingFile> workingFiles = workingFilesOf(files);
    // Started once the window's thread has handled what was posted before: a step that closed as
    // this one opened has then let go of its rows, and the read waits until they are freed.
    QMetaObject::invokeMethod(
        context,
        [context, files, workingFiles, derived, deliver = std::move(deliver)]() mutable {
            runInBackground(
                context,
                [files, workingFiles, derived] {
                    waitForReleasesOnPool();
                    return readRows(files, workingFiles, derived);
                },
                [deliver = std::move(deliver)](Loaded loaded) { deliver(std::move(loaded)); });
        },
        Qt::QueuedConnection);
}
