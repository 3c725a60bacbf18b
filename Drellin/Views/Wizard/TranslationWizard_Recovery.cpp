// Session recovery on the wizard's first appearance, and starting over from the export step.
#include "TranslationWizard.h"

#include "Drellin/Models/WizardState.h"
#include "Drellin/Models/XLIFFDocument.h"
#include "Drellin/Services/ExportService.h"
#include "Drellin/Services/FinishedUnitsFile.h"
#include "Drellin/Services/OwnFiles.h"
#include "Drellin/Services/TranslationSessionManager.h"
#include "Drellin/Services/WorkingFileWrites.h"
#include "Drellin/Utilities/BackgroundWork.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Drellin/Utilities/ShownName.h"
#include "Drellin/ViewModels/ConsoleLine.h"
#include "Drellin/ViewModels/ReviewUnitLoader.h"
#include "Drellin/ViewModels/SessionRecorder.h"
#include "Drellin/ViewModels/Wizard/TranslateWizardViewModel.h"
#include "Drellin/Views/Components/DimmingLayer.h"
#include "Drellin/Views/Components/LayerFade.h"
#include "Drellin/Views/Wizard/SessionRecoverySheet.h"

#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>

using Constants::Language;
using Constants::WizardStep;

void TranslationWizard::checkForRecoverySession()
{
    TranslationSessionManager &store = TranslationSessionManager::shared();
    if (std::optional<TranslationSession> session = store.loadIncompleteSession())
        m_recoverySession = std::move(session);
    else
        m_damagedSession = store.damagedSession();
    setShowRecoverySheet(true);
}

namespace {

// What Continue reads of a stored session, off the window's thread: a big run's units take
// seconds to read.
struct ReadSession
{
    TranslationSession session;
    // The verdicts the review showed, and the number of units, by working file
    // (TranslationSession::xliffDataKey).
    QHash<QString, File::UnitScores> verdicts;
    QHash<QString, qint64> unitCounts;
    // The working files the records hold units of that are gone from the data folder or cannot
    // be read, with their number of units, by the same key; those that could not be read were
    // set aside (`unreadable`).
    QHash<QString, qint64> missing;
    QSet<QString> unreadable;
    // What the verdicts of a run that had ended mark untranslated, by the same key.
    QHash<QString, TranslationViewModel::Untranslated> untranslated;
    bool translated{false};
    // False when the session's records could not be read in full: the working files, which hold
    // every translation, tell which units are translated, and the verdicts read are kept.
    bool unitsRead{true};
    // The documents and languages whose translated units lost their verdicts with the records.
    QList<std::pair<QString, Language>> verdictsLost;
    // What its records hold, for the recorder that goes on with them.
    std::shared_ptr<SessionRecorder::Recorded> recorded;
};

// The session's working file of a file and language is where the run can use it: a regular file,
// not a link.
bool workingFileThere(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && !info.isSymLink();
}

// The number of units of the session's working file at `path`; none when it is not where the run
// can use it or cannot be read as a working file (garbage from a bad restore, a sync conflict).
std::optional<qint64> unitsOfWorkingFile(const QString &path)
{
    if (!workingFileThere(path))
        return std::nullopt;
    // Read strictly, as the run and the review read it, counting the units without holding them.
    qint64 units = 0;
    try {
        XLIFFDocument::read(QUrl::fromLocalFile(path), [&units](qsizetype, XLIFFTranslationUnit &) {
            ++units;
            return XLIFFDocument::Sieved::leaveOut;
        });
    } catch (...) {
        return std::nullopt;
    }
    return units;
}

// What the records hold: the verdicts, and the number of units, by working file.
void takeRecords(const TranslationSession &session, QHash<QString, File::UnitScores> &verdicts,
                 QHash<QString, qint64> &unitCounts)
{
    for (const TranslationUnit &unit : session.units) {
        const QString key = TranslationSession::xliffDataKey(unit.fileId, unit.targetLanguage);
        ++unitCounts[key];
        if (std::optional<UnitQualityScore> verdict = unit.verdict())
            verdicts[key].insert(verdict->unitId, std::move(*verdict));
    }
}

// The number of units of the document `fileId` in `language` when neither its records nor its
// working file tell it: as its records or working file in another language tell it (every
// language's working file holds the source's units); at least one, so that it never counts as done.
qint64 unitsOfDocument(const TranslationSession &session, const QString &fileId,
                       const QHash<QString, qint64> &unitCounts)
{
    const TranslationSessionManager &store = TranslationSessionManager::shared();
    qint64 units = 0;
    for (Language other : session.selectedLanguages) {
        units = std::max(units, unitCounts.value(TranslationSession::xliffDataKey(fileId, other)));
        if (units > 0)
            continue;
        if (const std::optional<QString> path = store.workingFilePath(fileId, other))
            units = std::max(units, unitsOfWorkingFile(*path).value_or(0));
    }
    return std::max<qint64>(units, 1);
}

// The working files whose units the records hold (or may hold, when they were not read in full:
// `recordsWhole` false) and that are gone from the data folder (deleted, say) or cannot be read
// as working files (those go into `unreadable`), with their number of units: none of their
// translations is there to use any more.
QHash<QString, qint64> missingWorkingFiles(const TranslationSession &session,
                                           const QHash<QString, qint64> &unitCounts, bool recordsWhole,
                                           QSet<QString> &unreadable)
{
    const TranslationSessionManager &store = TranslationSessionManager::shared();
    QHash<QString, qint64> missing;
    for (const SerializableFile &file : session.files) {
        for (Language language : session.selectedLanguages) {
            const QString key = TranslationSession::xliffDataKey(file.id, language);
            const std::optional<QString> path = store.workingFilePath(file.id, language);
            if (!path || session.xliffData.contains(key) || unitsOfWorkingFile(*path))
                continue;
            const bool there = workingFileThere(*path);
            // A language whose working file was still being built when the records were made has
            // none to lose.
            if (!there && recordsWhole && unitCounts.value(key) == 0)
                continue;
            missing.insert(key, unitCounts.value(key) > 0 ? unitCounts.value(key)
                                                          : unitsOfDocument(session, file.id, unitCounts));
            if (there)
                unreadable.insert(key);
        }
    }
    return missing;
}

// The working files Continue built again from their sources (their job stands failed for that)
// that no retry has translated since, with their number of units, by working file.
QHash<QString, qint64> rebuiltWorkingFiles(const TranslationSession &session)
{
    const TranslationSessionManager &store = TranslationSessionManager::shared();
    QHash<QString, qint64> rebuilt;
    for (const SerializableFile &file : session.files) {
        for (Language language : session.selectedLanguages) {
            const File::JobFailure failure = file.jobFailures.value(language);
            if (failure.stoppedPartWay ||
                (failure.reason != TranslationWizard::missingWorkingFileReason() &&
                 failure.reason != TranslationWizard::unreadableWorkingFileReason()))
                continue;
            const std::optional<QString> path = store.workingFilePath(file.id, language);
            if (const std::optional<qint64> units = path ? unitsOfWorkingFile(*path) : std::nullopt)
                rebuilt.insert(TranslationSession::xliffDataKey(file.id, language), *units);
        }
    }
    return rebuilt;
}

// Moves the unreadable working file at `path` aside, under a name of its own beside it, so that
// rebuilding it replaces nothing of it; false when it could not be moved.
bool setAside(const QString &path)
{
    QString aside = path + QStringLiteral(".unreadable");
    for (int number = 2; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++number)
        aside = path + QStringLiteral(".unreadable-") + QString::number(number);
    if (!QFile::rename(path, aside)) {
        ConsoleLine::print(QStringLiteral("Could not set aside the unreadable working file ") + path);
        return false;
    }
    ConsoleLine::print(QStringLiteral("The unreadable working file ") + path +
                       QStringLiteral(" was kept as ") + aside +
                       QStringLiteral(" and is built again from its source"));
    return true;
}

// The export step's rows of a stored session and what went out of them, for the card to count
// once the saved files have been looked at.
struct RowsToCount
{
    QList<ReviewTranslationExportItem> items;
    // The rows whose working file is gone from the data folder: not exported, whatever went out.
    QSet<QString> missingRows;
    QMap<QString, RowExports> exports;
};

struct ReadStanding
{
    SessionRecoverySheet::Standing standing;
    // None when nothing went out.
    std::optional<RowsToCount> rows;
};

// What the recovery card tells of a stored session, read again from its records and working
// files (not written to), off the window's thread: how far it got, counting a working file gone
// from the data folder as not translated, which ones are gone, and the export step's rows to count.
ReadStanding standingOf(const TranslationSession &listed)
{
    TranslationSessionManager &store = TranslationSessionManager::shared();
    TranslationSession session = listed;
    // Records that cannot be read count nothing here; Continue says they could not be read.
    const bool recordsWhole = store.loadUnits(session, true);
    QHash<QString, File::UnitScores> verdicts;
    QHash<QString, qint64> unitCounts;
    takeRecords(session, verdicts, unitCounts);
    session.units.clear();
    QSet<QString> unreadable;
    const QHash<QString, qint64> missing = missingWorkingFiles(session, unitCounts, recordsWhole, unreadable);
    // A working file built again counts every unit as not translated until a retry translates it.
    const QHash<QString, qint64> rebuilt = rebuiltWorkingFiles(session);
    QHash<QString, qint64> notTranslated = missing;
    notTranslated.insert(rebuilt);

    ReadStanding read;
    SessionRecoverySheet::Standing &standing = read.standing;
    standing.progress = SessionRecorder::progressWithFinishedUnits(session, notTranslated);
    QList<FilePtr> files;
    for (const SerializableFile &stored : std::as_const(session.files)) {
        const FilePtr file = stored.makeFile();
        for (Language language : std::as_const(session.selectedLanguages)) {
            const QString key = TranslationSession::xliffDataKey(stored.id, language);
            const std::optional<QString> path = store.workingFilePath(stored.id, language);
            if (path && !missing.contains(key) && workingFileThere(*path)) {
                file->xliffPaths().insert(language, QUrl::fromLocalFile(*path));
                file->qualityScores().insert(language, verdicts.value(key));
            }
        }
        files.append(file);
    }
    QSet<QString> missingRows;
    for (const FilePtr &file : std::as_const(files)) {
        for (Language language : std::as_const(session.selectedLanguages)) {
            const QString key = TranslationSession::xliffDataKey(file->id(), language);
            const QString named = u'\u201C' + ShownName::ofDocumentAmong(*file, files) +
                                  QStringLiteral("\u201D (") + Constants::name(language) + u')';
            if (rebuilt.contains(key))
                standing.rebuilt.append(named);
            if (!missing.contains(key))
                continue;
            (unreadable.contains(key) ? standing.unreadable : standing.missing).append(named);
            // Its export row, as the export step keys it: the App Store texts of a language are one.
            missingRows.insert(file->type() == Constants::TextMimeType::appStoreConnect
                                   ? QStringLiteral("asc-") + Constants::rawValue(language)
                                   : TranslationSession::xliffDataKey(file->id(), language));
        }
    }
    if (session.exports.isEmpty())
        return read;
    read.rows = RowsToCount{ReviewUnitLoader::exportItemsOf(files), missingRows, session.exports};
    return read;
}

// The export step's rows counted as the step counts them, on the saved files as they were `found`
// so far: a saved file moved, deleted or changed since is not exported, and a row that went out
// incomplete is exported, counted apart. A row whose saved file has not been looked at yet is not
// counted, and its folder is named as still being checked.
SessionRecoverySheet::Standing countedExports(SessionRecoverySheet::Standing standing, RowsToCount rows,
                                              const QHash<QString, ExportService::SavedFileLook> &found)
{
    QSet<QString> changed;
    QSet<QString> unknown;
    for (auto it = rows.exports.begin(); it != rows.exports.end(); ++it) {
        // The saved files the look reads: those that went out.
        if (!it->file || it->file->outcome != RowExports::Outcome::sent)
            continue;
        const auto look = found.constFind(it.key());
        if (look == found.cend()) {
            unknown.insert(it.key());
            const QString folder = QFileInfo(it->file->location).path();
            if (!standing.checking.contains(folder))
                standing.checking.append(folder);
        } else if (look->state == ExportService::SavedFile::gone) {
            it->file.reset();
        } else if (look->state == ExportService::SavedFile::changed) {
            changed.insert(it.key());
        }
    }
    standing.exportsCounted = true;
    for (const ReviewTranslationExportItem &item : std::as_const(rows.items)) {
        ++standing.rows;
        const bool missing = rows.missingRows.remove(item.id());
        if (!missing && unknown.contains(item.id()))
            continue;
        const RowExports exports = rows.exports.value(item.id());
        const bool fileChanged = changed.contains(item.id());
        if (missing || !item.isExportedBy(exports, fileChanged))
            ++standing.notExported;
        else if (!item.isExportedWholeBy(exports, fileChanged))
            ++standing.exportedIncomplete;
    }
    // A gone working file's row is one more not exported.
    standing.rows += rows.missingRows.size();
    standing.notExported += rows.missingRows.size();
    return standing;
}

ReadSession readSession(const TranslationSession &listed)
{
    ReadSession read{listed, {}, {}, {}, {}, {}, false, true, {}, nullptr};
    read.unitsRead = TranslationSessionManager::shared().loadUnits(read.session);
    takeRecords(read.session, read.verdicts, read.unitCounts);
    read.missing = missingWorkingFiles(read.session, read.unitCounts, read.unitsRead, read.unreadable);
    // One that cannot be read is kept aside, never replaced, before it is built again; one that
    // cannot be moved stands as the run finds it.
    const TranslationSessionManager &store = TranslationSessionManager::shared();
    for (const SerializableFile &file : std::as_const(read.session.files)) {
        for (Language language : std::as_const(read.session.selectedLanguages)) {
            const QString key = TranslationSession::xliffDataKey(file.id, language);
            if (read.unreadable.contains(key) && !setAside(*store.workingFilePath(file.id, language))) {
                read.missing.remove(key);
                read.unreadable.remove(key);
            }
        }
    }
    // The units that jobs running at the end had finished go into their working files first.
    for (const SerializableFile &file : std::as_const(read.session.files)) {
        for (Language language : std::as_const(read.session.selectedLanguages)) {
            const std::optional<QString> path = store.workingFilePath(file.id, language);
            if (!path || !workingFileThere(*path))
                continue;
            const QString key = TranslationSession::xliffDataKey(file.id, language);
            File::UnitScores verdicts = read.verdicts.value(key);
            if (FinishedUnitsFile::takeIn(*path, verdicts))
                read.verdicts.insert(key, std::move(verdicts));
        }
    }
    // Records that could not be read in full are never trusted over the working files: the run
    // goes on from what they hold, or is reviewed when they hold its end (a unit the user emptied
    // stays so), and its first save reads them all and records every unit again.
    read.translated = read.session.isTranslated();
    if (!read.unitsRead) {
        read.verdictsLost =
            SessionRecorder::settleByWorkingFiles(read.session, read.verdicts, read.translated);
        read.session.units.clear();
    }
    if (read.unitsRead)
        read.recorded = SessionRecorder::recordedOf(read.session);
    // A run that had finished needs its units no more: they go here, not on the window's thread.
    if (read.translated) {
        read.session.units.clear();
        for (auto it = read.verdicts.cbegin(); it != read.verdicts.cend(); ++it)
            read.untranslated.insert(it.key(), TranslationViewModel::Untranslated::in(it.value()));
    }
    return read;
}

// The verdicts the review showed come back with the working file they were kept for; none when
// they were lost. Either way the file holds the language's verdicts: its working file is an
// earlier run's work, whose translations every later run keeps rather than pays for again.
void keepVerdicts(File &file, Language language, const File::UnitScores &verdicts)
{
    file.qualityScores().insert(language, verdicts);
}

// A working file Continue built again, with why its job stands failed.
struct RebuiltFile
{
    FilePtr file;
    Language language;
    QString path;
    QString reason;
};

// The verdicts the records of a working file built again give it at every later start: each unit
// that needs a translation failed for `reason`; none when the file cannot be read.
File::UnitScores failedUnitsOf(const RebuiltFile &rebuilt)
{
    File::UnitScores verdicts;
    try {
        XLIFFDocument::read(QUrl::fromLocalFile(rebuilt.path), [&](qsizetype, XLIFFTranslationUnit &unit) {
            if (!unit.target && !unit.source.trimmed().isEmpty()) {
                UnitQualityScore failed(unit.id, -1, {}, {}, 0);
                failed.failure = rebuilt.reason;
                verdicts.insert(unit.id, failed);
            }
            return XLIFFDocument::Sieved::leaveOut;
        });
    } catch (...) {
        return {};
    }
    return verdicts;
}

} // namespace

QString TranslationWizard::missingWorkingFileReason()
{
    return QStringLiteral(
        "its working file was gone from the data folder, and was built again from its source");
}

QString TranslationWizard::unreadableWorkingFileReason()
{
    return QStringLiteral(
        "its working file could not be read; it was kept aside and built again from its source");
}

std::shared_ptr<WizardState>
TranslationWizard::stateFromSession(const TranslationSession &session,
                                    const QHash<QString, File::UnitScores> &verdicts,
                                    const QHash<QString, qint64> &missing, const QSet<QString> &unreadable)
{
    const TranslationSessionManager &store = TranslationSessionManager::shared();
    QList<FilePtr> files;
    for (const SerializableFile &stored : session.files) {
        const FilePtr file = stored.makeFile();
        for (Language language : session.selectedLanguages) {
            const QString key = TranslationSession::xliffDataKey(stored.id, language);
            // A file id that is not a plain name would place the file outside the working folder;
            // such a pair gets no path, so the run builds it afresh from the source.
            const std::optional<QString> path = store.workingFilePath(stored.id, language);
            const auto data = session.xliffData.constFind(key);
            if (data == session.xliffData.cend()) {
                // A session the run recorded keeps its working files where the run left them.
                if (path && workingFileThere(*path)) {
                    file->xliffPaths().insert(language, QUrl::fromLocalFile(*path));
                    keepVerdicts(*file, language, verdicts.value(key));
                } else if (missing.contains(key)) {
                    // Its translations went with it: the run builds it again from the source, and
                    // it stands not translated, as a job that failed whole does, until a retry.
                    file->jobFailures().insert(language,
                                               {unreadable.contains(key) ? unreadableWorkingFileReason()
                                                                         : missingWorkingFileReason()});
                }
                continue;
            }
            if (!path) {
                ConsoleLine::print(QStringLiteral("Skipping stored working file with an unusable file id: ") +
                                   stored.id);
                continue;
            }
            try {
                FileAccess::writeAtomically(*path, *data);
            } catch (const LirnError &error) {
                ConsoleLine::print(QStringLiteral("Failed to restore working file ") + *path +
                                   QStringLiteral(": ") + error.description());
                // No path is kept for it, so the run builds the file afresh from the source.
                continue;
            }
            file->xliffPaths().insert(language, QUrl::fromLocalFile(*path));
            keepVerdicts(*file, language, verdicts.value(key));
        }
        files.append(file);
    }
    auto state = std::make_shared<WizardState>();
    state->setFiles(files);
    state->setSelectedLanguages(
        QSet<Language>(session.selectedLanguages.cbegin(), session.selectedLanguages.cend()));
    QMap<QString, RowExports> exports;
    for (auto row = session.exports.cbegin(); row != session.exports.cend(); ++row)
        exports.insert(row.key(), row->continued());
    state->setExports(exports);
    return state;
}

void TranslationWizard::continueFromSession(const TranslationSession &listed)
{
    // Continue pressed again while the units are read is the same Continue.
    if (std::exchange(m_readingSession, true))
        return;
    // Answered, the card lets go of the keyboard at once.
    if (m_recoveryLayer)
        m_recoveryLayer->letGoOfKeyboard();
    // The window keeps answering while the units are read; the card stays until they are in.
    // The finished units go into the working files in turn among their writes.
    WorkingFileWrites::shared().enqueue(
        this, [listed] { return readSession(listed); },
        [this](const ReadSession &read) {
            const TranslationSession &session = read.session;
            startRun(stateFromSession(session, read.verdicts, read.missing, read.unreadable));
            m_sessionRecorder = std::make_unique<SessionRecorder>(m_state, session, read.recorded);
            if (read.translated) {
                // The run had finished: its work, edits included, is reviewed where it stood, with
                // what it could not translate named and offered for a retry. A working file gone
                // from the data folder is built again from its source first.
                m_sessionRecorder->setRunFinished(true);
                m_builds->buildMissing();
                m_builds->whenSettled(this, [this, read] {
                    // Each unit of a working file built again stands failed from here, as its
                    // records have it at every later start.
                    QList<RebuiltFile> rebuilt;
                    for (const FilePtr &file : m_state->files()) {
                        for (Language language : read.session.selectedLanguages) {
                            const QString key = TranslationSession::xliffDataKey(file->id(), language);
                            const QUrl path = file->xliffPaths().value(language);
                            if (read.missing.contains(key) && path.isLocalFile())
                                rebuilt.append({file, language, path.toLocalFile(),
                                                file->jobFailures().value(language).reason});
                        }
                    }
                    runInBackground(
                        this,
                        [rebuilt] {
                            QList<File::UnitScores> verdicts;
                            for (const RebuiltFile &file : rebuilt)
                                verdicts.append(failedUnitsOf(file));
                            return verdicts;
                        },
                        [this, read, rebuilt](const QList<File::UnitScores> &verdicts) {
                            for (qsizetype i = 0; i < rebuilt.size(); ++i) {
                                const RebuiltFile &one = rebuilt.at(i);
                                one.file->qualityScores().insert(one.language, verdicts.at(i));
                            }
                            m_readingSession = false;
                            translationRun()->reportUntranslated(read.session.selectedLanguages,
                                                                 read.unitCounts, read.untranslated);
                            m_wizardViewModel->setCurrentStep(WizardStep::review);
                            setShowRecoverySheet(false);
                            if (!read.verdictsLost.isEmpty())
                                tellUnitsNotRestored(read.verdictsLost);
                        });
                });
                return;
            }
            m_readingSession = false;
            // The translating screen's run starts as it appears and translates what is left.
            m_continuedSession = session;
            m_wizardViewModel->setCurrentStep(WizardStep::translating);
            setShowRecoverySheet(false);
            if (!read.verdictsLost.isEmpty())
                tellUnitsNotRestored(read.verdictsLost);
        });
}

void TranslationWizard::tellUnitsNotRestored(const QList<std::pair<QString, Language>> &lost)
{
    // Each document by the name the user sees, told apart from another of the same name.
    const QList<FilePtr> files = m_state->files();
    QStringList named;
    for (const auto &[fileId, language] : lost) {
        const auto file = std::find_if(files.cbegin(), files.cend(), [&fileId](const FilePtr &candidate) {
            return candidate->id() == fileId;
        });
        if (file != files.cend())
            named.append(u'\u201C' + ShownName::ofDocumentAmong(**file, files) + QStringLiteral("\u201D (") +
                         Constants::name(language) + u')');
    }
    auto *box =
        new QMessageBox(QMessageBox::Warning, QStringLiteral("Scores Could Not Be Restored"),
                        QStringLiteral("The record of this session's scores could not be read in full."),
                        QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("unitsNotRestoredAlert"));
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(
        QStringLiteral("The scores, back-translations and flags of the review are lost for ") +
        named.join(QStringLiteral(", ")) +
        QStringLiteral(". The translations are kept and are not sent again, and units that had failed are "
                       "translated again. What was left of the record was kept in the sessions folder."));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void TranslationWizard::discardSession(const TranslationSession &session)
{
    // The session Continue is reading stays.
    if (m_readingSession)
        return;
    std::optional<QString> failure;
    try {
        TranslationSessionManager::shared().discardSession(session.id);
    } catch (const LirnError &error) {
        failure = error.description();
    }
    setShowRecoverySheet(false);
    m_recoverySession.reset();
    if (!failure) {
        // What was made for its documents goes with it.
        QStringList ids;
        for (const SerializableFile &file : session.files)
            ids.append(file.id);
        OwnFiles::removeFilesOf(ids);
    }
    if (failure) {
        // The session is not offered again; the user learns what was left behind and why.
        auto *box = new QMessageBox(
            QMessageBox::Warning, QStringLiteral("Could Not Discard the Session"),
            QStringLiteral("The session will not be offered again, but its file could not be removed."),
            QMessageBox::Ok, this);
        box->setObjectName(QStringLiteral("discardFailedAlert"));
        box->setTextFormat(Qt::PlainText);
        box->setInformativeText(*failure);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    }
}

void TranslationWizard::keepDamagedSession()
{
    // Offered again at the next start.
    setShowRecoverySheet(false);
    m_damagedSession.reset();
}

void TranslationWizard::discardDamagedSession()
{
    if (!m_damagedSession)
        return;
    const TranslationSessionManager::DamagedSession damaged = *std::exchange(m_damagedSession, std::nullopt);
    setShowRecoverySheet(false);
    TranslationSessionManager::shared().discardDamagedSession(damaged.id);
    // What was made for its documents, the working files with the user's text among it, goes
    // with it.
    OwnFiles::removeFilesOf(damaged.names);
}

void TranslationWizard::restartWizard()
{
    // Starting over ends the run's session. The texts the finished run took in for itself (App
    // Store fields, Google documents) and what was made for its files go with it rather than at
    // exit; the user's own files are never touched. All of it goes on the saving thread after the
    // session's saves and the writes of its working files still queued, none of which may bring
    // a file back after it went; the window waits for none of them. What of the run still goes
    // out (a file written, a document made, a push) reads them: they go once it has ended, after
    // the answer to any question the window asks of it.
    if (m_sessionRecorder)
        m_sessionRecorder->discard();
    QStringList texts;
    QStringList ids;
    for (const FilePtr &file : sharedState()->files()) {
        if (file->url().isLocalFile())
            texts.append(file->url().toLocalFile());
        ids.append(file->id());
    }
    const std::shared_ptr<WizardState> dropped = m_state;
    startRun(std::make_shared<WizardState>());
    keepWhileSending(dropped, [texts, ids] {
        SessionRecorder::afterSaves([texts, ids] {
            for (const QString &text : texts)
                OwnFiles::removeText(text);
            OwnFiles::removeFilesOf(ids);
        });
    });
    m_wizardViewModel->setCurrentStep(WizardStep::upload);
    setShowSettings(false);
    showStep(WizardStep::upload);
}

void TranslationWizard::setShowRecoverySheet(bool show)
{
    if (m_showRecoverySheet == show || (show && !m_recoverySession && !m_damagedSession))
        return;
    m_showRecoverySheet = show;
    LayerFade::blurBehind(m_column, show, 4);
    if (!show) {
        if (QPointer<DimmingLayer> layer = m_recoveryLayer) {
            m_recoveryLayer = nullptr;
            layer->letGoOfKeyboard();
            LayerFade::hide(layer, 8, AppAnimation::enter(), [layer] {
                if (layer)
                    layer->deleteLater();
            });
        }
        startFirstTour();
        return;
    }
    SessionRecoverySheet *sheet = nullptr;
    if (m_recoverySession) {
        const TranslationSession session = *m_recoverySession;
        sheet = new SessionRecoverySheet(
            session, [this, session] { continueFromSession(session); },
            [this, session] { discardSession(session); });
        // A job that still ran when the session was left kept its finished units beside its
        // working file, which the session's record may not count yet, and a working file may be
        // gone from the data folder: the card counts them too, and what went out, once read.
        // What went out is counted once its saved files have been looked at, on threads that
        // neither the window nor the quit waits for: the export folder may be slow to answer.
        // Each folder's files are counted as it answers, and one that has not answered is named.
        runInBackground(sheet, [session] { return standingOf(session); }, [sheet](const ReadStanding &read) {
            if (!read.rows) {
                sheet->showStanding(read.standing);
                return;
            }
            auto found = std::make_shared<QHash<QString, ExportService::SavedFileLook>>();
            sheet->showStanding(countedExports(read.standing, *read.rows, *found));
            ExportService::lookAtSavedFilesByFolder(
                read.rows->exports, sheet,
                [sheet, read, found](const QHash<QString, ExportService::SavedFileLook> &inFolder,
                                     qsizetype) {
                    found->insert(inFolder);
                    sheet->showStanding(countedExports(read.standing, *read.rows, *found));
                });
        });
    } else {
        sheet = new SessionRecoverySheet(
            *m_damagedSession, [this] { keepDamagedSession(); }, [this] { discardDamagedSession(); });
    }
    m_recoveryLayer = new DimmingLayer(sheet, QColor::fromRgbF(0, 0, 0, 0.4f), this);
    m_recoveryLayer->setObjectName(QStringLiteral("recoveryLayer"));
    m_recoveryLayer->setGeometry(rect());
    LayerFade::show(m_recoveryLayer, 8, AppAnimation::interactive());
    // The card has no close of its own: Escape gives the answer that loses nothing.
    m_recoveryLayer->holdKeyboard(sheet->continueButton(), [sheet] { sheet->continueButton()->click(); });
    // No control opened the card: once it has gone, the keyboard starts on the step's first.
    m_recoveryLayer->setFocusFallback(m_contentArea);
    stackLayers();
}
