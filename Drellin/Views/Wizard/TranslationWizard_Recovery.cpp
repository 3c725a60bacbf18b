// Session recovery on the wizard's first appearance, and starting over from the export step.
#include "TranslationWizard.h"

#include "Drellin/Models/WizardState.h"
#include "Drellin/Services/FinishedUnitsFile.h"
#include "Drellin/Services/OwnFiles.h"
#include "Drellin/Services/TranslationSessionManager.h"
#include "Drellin/Services/WorkingFileWrites.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Drellin/ViewModels/ConsoleLine.h"
#include "Drellin/ViewModels/SessionRecorder.h"
#include "Drellin/ViewModels/Wizard/TranslateWizardViewModel.h"
#include "Drellin/Views/Components/DimmingLayer.h"
#include "Drellin/Views/Components/LayerFade.h"
#include "Drellin/Views/Wizard/SessionRecoverySheet.h"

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
    // What the verdicts of a run that had ended mark untranslated, by the same key.
    QHash<QString, TranslationViewModel::Untranslated> untranslated;
    bool translated{false};
    // False when the session's units could not be read: the verdicts are lost, the translations
    // in the working files stand.
    bool unitsRead{true};
    // What its records hold, for the recorder that goes on with them.
    std::shared_ptr<SessionRecorder::Recorded> recorded;
};

ReadSession readSession(const TranslationSession &listed)
{
    ReadSession read{listed, {}, {}, {}, false, true, nullptr};
    read.unitsRead = TranslationSessionManager::shared().loadUnits(read.session);
    for (const TranslationUnit &unit : std::as_const(read.session.units)) {
        const QString key = TranslationSession::xliffDataKey(unit.fileId, unit.targetLanguage);
        ++read.unitCounts[key];
        if (std::optional<UnitQualityScore> verdict = unit.verdict())
            read.verdicts[key].insert(verdict->unitId, std::move(*verdict));
    }
    // The units that jobs running at the end had finished go into their working files first.
    const TranslationSessionManager &store = TranslationSessionManager::shared();
    for (const SerializableFile &file : std::as_const(read.session.files)) {
        for (Language language : std::as_const(read.session.selectedLanguages)) {
            const std::optional<QString> path = store.workingFilePath(file.id, language);
            if (!path || !QFileInfo(*path).isFile() || QFileInfo(*path).isSymLink())
                continue;
            const QString key = TranslationSession::xliffDataKey(file.id, language);
            File::UnitScores verdicts = read.verdicts.value(key);
            if (FinishedUnitsFile::takeIn(*path, verdicts))
                read.verdicts.insert(key, std::move(verdicts));
        }
    }
    read.translated = read.session.isTranslated();
    // Records that could not be read in full tell nothing of the working files: the first save
    // reads them all and records every unit again.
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

} // namespace

std::shared_ptr<WizardState>
TranslationWizard::stateFromSession(const TranslationSession &session,
                                    const QHash<QString, File::UnitScores> &verdicts)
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
                if (path && QFileInfo(*path).isFile() && !QFileInfo(*path).isSymLink()) {
                    file->xliffPaths().insert(language, QUrl::fromLocalFile(*path));
                    keepVerdicts(*file, language, verdicts.value(key));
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
            m_readingSession = false;
            const TranslationSession &session = read.session;
            startRun(stateFromSession(session, read.verdicts));
            m_sessionRecorder = std::make_unique<SessionRecorder>(m_state, session, read.recorded);
            if (read.translated) {
                // The run had finished: its work, edits included, is reviewed where it stood, with
                // what it could not translate named and offered for a retry.
                m_sessionRecorder->setRunFinished(true);
                translationRun()->reportUntranslated(session.selectedLanguages, read.unitCounts, read.untranslated);
                m_wizardViewModel->setCurrentStep(WizardStep::review);
            } else {
                // The translating screen's run starts as it appears and translates what is left.
                m_continuedSession = session;
                m_wizardViewModel->setCurrentStep(WizardStep::translating);
            }
            setShowRecoverySheet(false);
            if (!read.unitsRead)
                tellUnitsNotRestored();
        });
}

void TranslationWizard::tellUnitsNotRestored()
{
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Scores Could Not Be Restored"),
                                QStringLiteral("The record of this session's scores could not be read."),
                                QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("unitsNotRestoredAlert"));
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(
        QStringLiteral("The translations are kept and are not sent again, but the scores, back-translations "
                       "and flags of the review are lost, and units that had failed are translated again. "
                       "The damaged record was kept in the sessions folder."));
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
    // a file back after it went; the window waits for none of them.
    if (m_sessionRecorder)
        m_sessionRecorder->discard();
    QStringList texts;
    QStringList ids;
    for (const FilePtr &file : sharedState()->files()) {
        if (file->url().isLocalFile())
            texts.append(file->url().toLocalFile());
        ids.append(file->id());
    }
    SessionRecorder::afterSaves([texts, ids] {
        for (const QString &text : texts)
            OwnFiles::removeText(text);
        OwnFiles::removeFilesOf(ids);
    });
    startRun(std::make_shared<WizardState>());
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
        return;
    }
    SessionRecoverySheet *sheet = nullptr;
    if (m_recoverySession) {
        const TranslationSession session = *m_recoverySession;
        sheet = new SessionRecoverySheet(
            session, [this, session] { continueFromSession(session); },
            [this, session] { discardSession(session); });
        // A job that still ran when the session was left kept its finished units beside its
        // working file, which the session's record may not count yet: the card counts them too,
        // once read.
        runInBackground(
            sheet, [session] { return SessionRecorder::progressWithFinishedUnits(session); },
            [sheet](const std::optional<double> &progress) {
                if (progress)
                    sheet->showProgress(*progress);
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
