/*
 * Exports translated files in runs, of which one is active at a time while later requests queue
 * up. A run waits for pending working file writes, collects its items and handles them in
 * proceed() until one would replace an existing file. The loop then returns, and the user's
 * answer, given through confirmOverwrite(), writes or skips that item and calls proceed() again.
 * The shared Run carries the position across such pauses, while the outcome is gathered in the
 * model's properties. A failed item sets the error text but does not stop the run.
 */
#include "Drellin/ViewModels/ExportViewModel.h"

#include "Drellin/Services/ExportService.h"
#include "Drellin/Services/WorkingFileWrites.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Drellin/Utilities/ShownName.h"
#include "Drellin/ViewModels/ExportError.h"
#include "Drellin/ViewModels/FieldChange.h"
#include "Drellin/ViewModels/ReviewStatistics.h"
#include "Drellin/ViewModels/ReviewUnitLoader.h"
#include "Drellin/ViewModels/TranslationErrorType.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

QString languageCode(Constants::Language language)
{
    return Constants::rawValue(language).toUpper();
}

// Reads the working file only as far as its first translated unit, keeping none. A file that
// cannot be read or parsed up to there has none.
bool hasTranslatedUnit(const QUrl &workingFile)
{
    bool translated = false;
    ReviewUnitLoader::readDocument(workingFile, nullptr, [&translated](qsizetype, XLIFFTranslationUnit &unit) {
        // Each unit overwrites the flag, so it ends up describing the last unit read: with two
        // untranslated units and then a translated one, reading stops at the third with true.
        translated = unit.holdsTranslation();
        return translated ? XLIFFDocument::Sieved::stop : XLIFFDocument::Sieved::leaveOut;
    });
    return translated;
}

} // namespace

// `next` moves on before an item is handled and `finishedItems` after it, so while a question
// about the third of five items is open they are 3 and 2.
struct ExportViewModel::Run
{
    QUrl folder;
    MaintainingAccess maintainingAccess;
    std::function<void()> finished;
    QList<ExportableItem> items;
    qsizetype next{0};
    qsizetype finishedItems{0};
    XLIFFService xliffService;

    // A folder that is not local gives an empty path, which exportQueued() turns down as not being
    // a directory.
    QString folderPath() const { return folder.isLocalFile() ? folder.toLocalFile() : QString(); }
};

ExportViewModel::ExportViewModel(std::shared_ptr<WizardState> state, QObject *parent)
    : QObject(parent)
    , m_state(std::move(state))
{}

// A run waiting on a question ends with the model; its continuation can no longer reach it.
ExportViewModel::~ExportViewModel() = default;

QList<ExportViewModel::ExportableItem> ExportViewModel::exportableItems() const
{
    QList<ExportableItem> items;
    const QSet<Constants::Language> languages = m_state->selectedLanguages();
    for (const FilePtr &file : m_state->files()) {
        for (const Constants::Language language : languages) {
            const auto working = file->xliffPaths().constFind(language);
            if (working == file->xliffPaths().cend())
                continue;
            // A file is opened once per selected language it has a working file for, and one
            // without any translation yields no item.
            if (hasTranslatedUnit(*working))
                items.append({file, language});
        }
    }
    return items;
}

void ExportViewModel::exportFiles(const QUrl &folder, MaintainingAccess maintainingAccess,
                                  std::function<void()> finished)
{
    auto run = std::make_shared<Run>();
    run->folder = folder;
    run->maintainingAccess = std::move(maintainingAccess);
    run->finished = std::move(finished);
    // m_run stays set while a question is open, so a second request cannot disturb the results of
    // a paused run.
    if (m_run) {
        m_waitingRuns.append(run);
        return;
    }
    startRun(run);
}

// Clears the results of the previous run, whose `finished` callback has already been called by
// then.
void ExportViewModel::startRun(const std::shared_ptr<Run> &run)
{
    m_run = run;
    setIsExporting(true);
    setExportProgress(0, 0);
    setStatusMessage(u"Preparing export..."_s);
    setExportError(std::nullopt);
    setExportSuccess(false);
    setExportedFiles({});
    // The files are read once the edits saved before the export are in them.
    WorkingFileWrites::shared().afterQueued(this, [this, run] { exportQueued(run); });
}

void ExportViewModel::exportQueued(const std::shared_ptr<Run> &run)
{
    // A run that had to wait exports the files and languages selected now, not those at the time
    // of the request.
    run->items = exportableItems();
    if (run->items.isEmpty()) {
        setExportError(u"No translated content to export"_s);
        setIsExporting(false);
        endRun(run);
        return;
    }
    if (!QFileInfo(run->folderPath()).isDir()) {
        setExportError(u"Selected path is not a valid directory"_s);
        setIsExporting(false);
        endRun(run);
        return;
    }
    // Strategies are set on the run's own service for each item, not on m_xliffService.
    run->xliffService = m_xliffService;
    proceed(run);
}

// finishItem() runs once for each item: here when exportItem() returns true, otherwise in the
// answer to the question.
void ExportViewModel::proceed(const std::shared_ptr<Run> &run)
{
    while (run->next < run->items.size()) {
        // Advanced before the item is handled, so that a resumed run goes on with the following
        // one.
        const qsizetype position = run->next++;
        if (!exportItem(run, position))
            return;
        finishItem(*run);
    }
    finishRun(run);
}

// Returns true when the item is dealt with, even by failing, and false when it waits for an answer
// that will continue the run.
bool ExportViewModel::exportItem(const std::shared_ptr<Run> &run, qsizetype position)
{
    const ExportableItem item = run->items.at(position);
    setStatusMessage(u"Exporting "_s + ShownName::of(item.file->name()) + u" ("_s +
                     languageCode(item.language) + u")... ("_s + QString::number(position + 1) + u" of "_s +
                     QString::number(run->items.size()) + u')');
    // Looked up again because the paths may have changed while an earlier question was open; an
    // item without a path now counts as finished without an error.
    const auto working = item.file->xliffPaths().constFind(item.language);
    if (working == item.file->xliffPaths().cend())
        return true;

    XLIFFStrategy::DocumentWriter write;
    try {
        // Each kind is rebuilt by its own converter: the plain-text one would hand back a
        // catalogue or a Google document untranslated.
        run->xliffService.setStrategy(ExportService::exportStrategy(*item.file));
        // The writer is obtained before the target is looked at, so a file that fails here is
        // never asked about.
        write = run->xliffService.exportWriter(*working);
    } catch (...) {
        failItem(item, TranslationErrorType::errorTexts(std::current_exception()).localizedDescription);
        return true;
    }

    const QString fileName = ExportService::shared().generateFileName(*item.file, item.language, m_state->files());
    const QString target = QDir(run->folderPath()).filePath(fileName);
    if (!FileAccess::occupied(target)) {
        writeItem(*run, item, fileName, target, write, std::nullopt);
        return true;
    }
    // The same link destination is shown in the question and handed to the check before writing,
    // so that what is checked is what the user agreed to.
    const std::optional<QString> link = FileAccess::linkDestination(target);
    requestOverwriteConfirmation(fileName, link,
                                 [this, run, item, fileName, target, write, link](bool overwrite) {
                                     if (overwrite)
                                         writeItem(*run, item, fileName, target, write, link);
                                     // A declined item counts as finished too, so the progress
                                     // still reaches 1.0; it adds neither an error nor an exported
                                     // file.
                                     finishItem(*run);
                                     proceed(run);
                                 });
    return false;
}

void ExportViewModel::writeItem(const Run &run, const ExportableItem &item, const QString &fileName,
                                const QString &target, const XLIFFStrategy::DocumentWriter &write,
                                const std::optional<QString> &throughLink)
{
    // A file being replaced is not removed first: the new one is renamed over it once written in
    // full, so a failed write, or access lost on the way, leaves the earlier file as it was.
    if (run.maintainingAccess && !run.maintainingAccess()) {
        // Access is asked for again right before each write, as a question may have stood open for
        // long. An empty function skips the test.
        const LirnError lost(u"Export"_s, 0, u"Security-scoped access lost. Please try exporting again."_s);
        failItem(item, ExportError::writeFailed(fileName, lost).description());
        return;
    }
    try {
        ExportService::checkLinkAgreed(target, throughLink);
        FileAccess::writeAtomically(target, write, FileAccess::Readers::usual);
    } catch (const LirnError &error) {
        failItem(item, ExportError::writeFailed(fileName, error).description());
        return;
    }
    // Reached only after a complete write, so the list never names a file that failed; going
    // through the setter emits the signal.
    QList<ExportedFile> written = m_exportedFiles;
    written.append({item.file, item.language, QUrl::fromLocalFile(target)});
    setExportedFiles(written);
}

void ExportViewModel::failItem(const ExportableItem &item, const QString &description)
{
    // A later failure replaces the text of an earlier one, so the error left at the end is that of
    // the last failed item.
    setExportError(u"Failed to export "_s + ShownName::of(item.file->name()) + u" ("_s +
                   languageCode(item.language) + u"): "_s + description);
}

void ExportViewModel::finishItem(Run &run)
{
    ++run.finishedItems;
    setExportProgress(run.finishedItems, run.items.size());
}

void ExportViewModel::finishRun(const std::shared_ptr<Run> &run)
{
    // One failed item is enough to withhold success, though the files written by the run stay
    // listed in m_exportedFiles.
    setIsExporting(false);
    if (!m_exportError) {
        setExportSuccess(true);
        const qsizetype count = m_exportedFiles.size();
        setStatusMessage(u"Successfully exported "_s + QString::number(count) +
                         (count == 1 ? u" file"_s : u" files"_s));
    }
    endRun(run);
}

void ExportViewModel::endRun(const std::shared_ptr<Run> &run)
{
    // Cleared before the callback, so that an export requested inside `finished` starts directly
    // instead of queuing behind a run that is over.
    m_run.reset();
    if (run->finished)
        run->finished();
    if (!m_waitingRuns.isEmpty()) {
        // The next run starts on a later turn, once the caller has seen this one end.
        QTimer::singleShot(0, this, [this] {
            // Another run may have started since the timer was set; the waiting one is then picked
            // up when that run ends.
            if (m_run || m_waitingRuns.isEmpty())
                return;
            startRun(m_waitingRuns.takeFirst());
        });
    }
}

void ExportViewModel::requestOverwriteConfirmation(const QString &fileName,
                                                   const std::optional<QString> &linkDestination,
                                                   std::function<void(bool)> resume)
{
    // The continuation may outlive the model, hence the guarded pointer. The flag is shared
    // because copies of a std::function would otherwise each hold their own.
    QPointer<ExportViewModel> self(this);
    auto answered = std::make_shared<bool>(false);
    setPendingOverwriteConfirmation(PendingOverwriteConfirmation{
        fileName, linkDestination, [self, answered, resume = std::move(resume)](bool overwrite) {
            // Keeps a second answer from finishing the item twice and advancing the run again.
            if (!self || *answered)
                return;
            *answered = true;
            resume(overwrite);
        }});
}

void ExportViewModel::confirmOverwrite(bool overwrite)
{
    // Without an open question, as after a repeated click, there is nothing to do.
    if (!m_pendingOverwriteConfirmation)
        return;
    // The question is cleared before the run goes on, so that a question the run asks next is
    // not cleared with it.
    const std::function<void(bool)> continuation = m_pendingOverwriteConfirmation->continuation;
    // This destroys the stored continuation, which is why a copy was taken first.
    setPendingOverwriteConfirmation(std::nullopt);
    continuation(overwrite);
}

void ExportViewModel::setIsExporting(bool value)
{
    if (assignChanged(m_isExporting, value))
        Q_EMIT isExportingChanged();
}

void ExportViewModel::setExportProgress(qint64 finishedItems, qint64 items)
{
    // The percentage is set before the signal, so a listener reading both gets matching values.
    // Two of three items give a progress of about 0.667, and zero items give 0.0 rather than a
    // division by zero.
    m_exportPercentage = ReviewStatistics::roundedPercentage(finishedItems, items);
    if (assignChanged(m_exportProgress, items > 0 ? double(finishedItems) / double(items) : 0.0))
        Q_EMIT exportProgressChanged();
}

void ExportViewModel::setStatusMessage(const QString &value)
{
    if (assignChanged(m_statusMessage, value))
        Q_EMIT statusMessageChanged();
}

void ExportViewModel::setExportError(const std::optional<QString> &message)
{
    if (assignChanged(m_exportError, message))
        Q_EMIT exportErrorChanged();
}

void ExportViewModel::setExportSuccess(bool value)
{
    if (assignChanged(m_exportSuccess, value))
        Q_EMIT exportSuccessChanged();
}

// Emits on every call without comparing, unlike the setters above.
void ExportViewModel::setExportedFiles(const QList<ExportedFile> &files)
{
    m_exportedFiles = files;
    Q_EMIT exportedFilesChanged();
}

// An empty value closes the question, and listeners are told in both cases.
void ExportViewModel::setPendingOverwriteConfirmation(std::optional<PendingOverwriteConfirmation> pending)
{
    m_pendingOverwriteConfirmation = std::move(pending);
    Q_EMIT pendingOverwriteConfirmationChanged();
}
