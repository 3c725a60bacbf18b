// What went out of each row of the export step: the records the run's state keeps of it, and
// how they are read against the row's translations as they are now.
#include "ExportSummaryView.h"

#include "Drellin/ViewModels/ReviewTranslationsViewModel.h"

#include <algorithm>

RowExports ExportSummaryView::exportsOf(const QString &id) const
{
    return m_viewModel->state()->exports().value(id);
}

void ExportSummaryView::lookAtSavedFiles()
{
    // Until the look has ended, a row it is for says that its file is being checked, never what
    // its record said before.
    const QMap<QString, RowExports> exports = m_viewModel->state()->exports();
    for (auto it = exports.cbegin(); it != exports.cend(); ++it) {
        if (it->file && it->file->outcome == RowExports::Outcome::sent)
            m_checkingFiles.insert(it.key(), *it->file);
    }
    refreshState();
    // On threads nothing waits for: a quit while a slow folder is read leaves at once, and what
    // was found is dropped with the step, the records as they were. A folder that answers tells its
    // rows at once, whatever another one does.
    ExportService::lookAtSavedFilesByFolder(
        exports, this, [this](const QHash<QString, ExportService::SavedFileLook> &found, qsizetype) {
            const std::shared_ptr<WizardState> &state = m_viewModel->state();
            for (auto it = found.cbegin(); it != found.cend(); ++it) {
                // A later look, for a later record, may still be out.
                if (m_checkingFiles.value(it.key()) == it->record)
                    m_checkingFiles.remove(it.key());
                RowExports row = exportsOf(it.key());
                // The row was exported again meanwhile: what was looked at is no longer its record.
                if (row.file != it->record)
                    continue;
                switch (it->state) {
                case ExportService::SavedFile::gone:
                    // Deleted or moved away (or on a drive no longer there): not what the user has,
                    // and offered again rather than said to be saved.
                    row.file.reset();
                    state->setExportsOf(it.key(), row);
                    break;
                case ExportService::SavedFile::changed:
                    m_changedFiles.insert(it.key(), *row.file);
                    break;
                case ExportService::SavedFile::asWritten:
                    m_changedFiles.remove(it.key());
                    break;
                }
            }
            refreshState();
        });
}

bool ExportSummaryView::isFileChanged(const QString &id) const
{
    const auto changed = m_changedFiles.constFind(id);
    return changed != m_changedFiles.cend() && exportsOf(id).file == *changed;
}

bool ExportSummaryView::isFileChecking(const QString &id) const
{
    const auto checking = m_checkingFiles.constFind(id);
    return checking != m_checkingFiles.cend() && exportsOf(id).file == *checking;
}

bool ExportSummaryView::isCurrent(const ReviewTranslationExportItem &item, Kind kind) const
{
    return item.isCurrent(exportsOf(item.id()), kind, isFileChanged(item.id()));
}

bool ExportSummaryView::isExported(const ReviewTranslationExportItem &item) const
{
    // A saved file still being looked at is not counted until it is known to hold what was written.
    return item.isExportedBy(exportsOf(item.id()), isFileChanged(item.id()) || isFileChecking(item.id()));
}

bool ExportSummaryView::isExportedWhole(const ReviewTranslationExportItem &item) const
{
    return item.isExportedWholeBy(exportsOf(item.id()),
                                  isFileChanged(item.id()) || isFileChecking(item.id()));
}

bool ExportSummaryView::hasKeptKeys(const ReviewTranslationExportItem &item) const
{
    return item.hasKeptKeysIn(exportsOf(item.id()), isFileChanged(item.id()));
}

bool ExportSummaryView::isExporting(const QString &id) const
{
    return m_exportingItems.contains(id) || exportsOf(id).isSending() ||
           m_viewModel->state()->waitsForExportFolder(id);
}

std::optional<QUrl> ExportSummaryView::exportedFile(const QString &id) const
{
    const std::optional<RowExports::Sent> file = exportsOf(id).file;
    if (!file || file->outcome != RowExports::Outcome::sent)
        return std::nullopt;
    return QUrl::fromLocalFile(file->location);
}

std::optional<QString> ExportSummaryView::exportedGoogleDoc(const QString &id) const
{
    const std::optional<RowExports::Sent> document = exportsOf(id).googleDocument;
    if (!document || document->outcome != RowExports::Outcome::sent)
        return std::nullopt;
    return document->location;
}

bool ExportSummaryView::isPushed(const QString &id) const
{
    const std::optional<RowExports::Sent> push = exportsOf(id).appStoreConnect;
    return push && push->outcome == RowExports::Outcome::sent;
}

int ExportSummaryView::exportedCount() const
{
    const QList<ReviewTranslationExportItem> &items = m_viewModel->exportItems();
    return int(std::count_if(items.cbegin(), items.cend(),
                             [this](const ReviewTranslationExportItem &item) { return isExported(item); }));
}

QString ExportSummaryView::progressPercentageString() const
{
    const QList<ReviewTranslationExportItem> &items = m_viewModel->exportItems();
    // What went out, whole or not: files sent incomplete are said beside it, in orange.
    const auto exported =
        std::count_if(items.cbegin(), items.cend(), [this](const auto &item) { return isExported(item); });
    return QString::number(ReviewStatistics::roundedPercentage(exported, items.size())) + u'%';
}

bool ExportSummaryView::hasExportedEverything() const
{
    const QList<ReviewTranslationExportItem> &items = m_viewModel->exportItems();
    return !items.isEmpty() && std::all_of(items.cbegin(), items.cend(),
                                           [this](const auto &item) { return isExportedWhole(item); });
}

ExportSummaryView::Settle ExportSummaryView::startSending(const ReviewTranslationExportItem &item, Kind kind,
                                                          const QString &location)
{
    const Settle settle = startSendingIn(m_viewModel->state(), item, kind, location);
    startExporting(item.id());
    return settle;
}

ExportSummaryView::Settle ExportSummaryView::startSendingIn(const std::shared_ptr<WizardState> &state,
                                                            const ReviewTranslationExportItem &item, Kind kind,
                                                            const QString &location)
{
    RowExports row = state->exports().value(item.id());
    Settle settle{state, item.id(), item.displayName(), kind, row.*kind, sentOf(item, location)};
    (row.*kind).emplace(settle.sent).outcome = RowExports::Outcome::sending;
    state->setExportsOf(item.id(), row);
    return settle;
}

RowExports::Sent ExportSummaryView::sentOf(const ReviewTranslationExportItem &item, const QString &location)
{
    RowExports::Sent sent;
    sent.outcome = RowExports::Outcome::sent;
    sent.location = location;
    sent.incomplete = !item.isComplete();
    sent.content = item.content;
    return sent;
}

void ExportSummaryView::Settle::operator()(bool wentOut, const QString &location, const QStringList &keptKeys,
                                           qint64 keptUnits, const ExportService::Fingerprint &written) const
{
    // The run may have ended meanwhile: then nothing is left to remember it in.
    const std::shared_ptr<WizardState> run = state.lock();
    if (!run)
        return;
    RowExports row = run->exports().value(id);
    if (wentOut) {
        RowExports::Sent out = sent;
        if (!location.isEmpty())
            out.location = location;
        out.keptKeys = keptKeys;
        out.keptUnits = keptUnits;
        out.size = written.size;
        out.digest = written.digest;
        row.*kind = out;
    } else {
        // What went out of the row before stands again.
        row.*kind = before;
    }
    run->setExportsOf(id, row);
}

void ExportSummaryView::Settle::failed(const QPointer<ExportSummaryView> &screen, const QString &reason,
                                       std::optional<std::optional<QString>> detail) const
{
    if (screen) {
        screen->failExporting(id, reason, detail);
    } else if (const std::shared_ptr<WizardState> run = state.lock()) {
        // The user asked for it and has left the step: nothing they asked for fails unsaid.
        Q_EMIT run->exportFailedUnseen(name, reason);
    }
    (*this)(false, {});
}

void ExportSummaryView::Settle::failed(const QPointer<ExportSummaryView> &screen, const LirnError &error,
                                       const Taken &taken) const
{
    const auto *exportError = dynamic_cast<const ExportServiceError *>(&error);
    if (!taken || !exportError || exportError->kind() != ExportServiceError::Case::nameTaken) {
        failed(screen, error.description());
        return;
    }
    taken(exportError->linkDestination());
    (*this)(false, {});
}

void ExportSummaryView::Settle::unanswered(RowExports::Outcome outcome) const
{
    const std::shared_ptr<WizardState> run = state.lock();
    if (!run)
        return;
    RowExports row = run->exports().value(id);
    RowExports::Sent out = sent;
    out.outcome = outcome;
    row.*kind = out;
    run->setExportsOf(id, row);
}
