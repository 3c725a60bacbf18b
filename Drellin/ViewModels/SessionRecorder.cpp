#include "Drellin/ViewModels/SessionRecorder.h"

#include "Drellin/Models/SerializableFile.h"
#include "Drellin/Models/XLIFFDocument.h"
#include "Drellin/Services/TranslationSessionManager.h"
#include "Drellin/ViewModels/BackgroundWork.h"
#include "Drellin/ViewModels/ConsoleLine.h"
#include "Drellin/ViewModels/WorkingFileWrites.h"
#include "Platform/LirnError.h"

#include <algorithm>

using namespace Qt::StringLiterals;

struct SessionRecorder::Snapshot
{
    struct WorkingFile
    {
        QString fileId;
        Constants::Language sourceLanguage;
        Constants::Language targetLanguage;
        QString path;
        // The verdicts the run keeps for the units of this file and language.
        File::UnitScores scores;
        // Why the job of this file and language failed as a whole; empty when it did not.
        QString jobFailure;
    };
    // Everything but the units, which are read from the working files.
    TranslationSession session;
    QList<WorkingFile> workingFiles;
    bool runFinished{false};
};

SessionRecorder::SessionRecorder(std::shared_ptr<WizardState> state,
                                 const std::optional<TranslationSession> &continued, QObject *parent)
    : QObject(parent)
    , m_state(std::move(state))
{
    const TranslationSessionManager &store = TranslationSessionManager::shared();
    if (continued) {
        m_head.id = continued->id;
        m_head.createdAt = continued->createdAt;
        m_lock = store.lockSession(m_head.id);
        // Another window took the same session at the same moment: this run gets one of its own.
        if (!m_lock && store.isInUse(m_head.id))
            m_head = TranslationSession();
    }
    if (!m_lock)
        m_lock = store.lockSession(m_head.id);
    if (!m_lock)
        ConsoleLine::print(u"Could not lock session "_s + TranslationSessionManager::idText(m_head.id));

    const auto workChanged = [this] {
        m_complete = false;
        save();
    };
    connect(m_state.get(), &WizardState::workingFilesChanged, this, workChanged);
    connect(m_state.get(), &WizardState::filesChanged, this, workChanged);
    connect(m_state.get(), &WizardState::selectedLanguagesChanged, this, workChanged);
    save();
}

SessionRecorder::~SessionRecorder()
{
    std::optional<Snapshot> last;
    if (m_pending && !m_discarded)
        last = snapshot();
    savingThread()->start([last = std::move(last), lock = std::move(m_lock)]() mutable {
        if (last)
            write(*last);
        lock.reset();
    });
}

QThreadPool *SessionRecorder::savingThread()
{
    static QThreadPool pool;
    static const bool oneAtATime = (pool.setMaxThreadCount(1), true);
    Q_UNUSED(oneAtATime);
    return &pool;
}

void SessionRecorder::finishSaves()
{
    savingThread()->waitForDone();
}

void SessionRecorder::setRunFinished(bool finished)
{
    m_runFinished = finished;
    if (!finished)
        m_complete = false;
    save();
}

void SessionRecorder::markComplete()
{
    m_complete = true;
    save();
}

void SessionRecorder::discard()
{
    m_discarded = true;
    m_pending = false;
    afterSaves([id = m_head.id] {
        try {
            TranslationSessionManager::shared().deleteSession(id);
        } catch (const LirnError &error) {
            ConsoleLine::print(u"Could not delete the session: "_s + error.description());
        }
    });
}

void SessionRecorder::afterSaves(std::function<void()> work)
{
    savingThread()->start([edits = WorkingFileWrites::shared().ticket(), work = std::move(work)] {
        WorkingFileWrites::shared().waitFor(edits);
        work();
    });
}

void SessionRecorder::save()
{
    if (m_discarded)
        return;
    if (m_writing) {
        m_pending = true;
        return;
    }
    startWrite();
}

void SessionRecorder::flush()
{
    savingThread()->waitForDone();
    if (m_pending && !m_discarded) {
        m_pending = false;
        write(snapshot());
    }
}

void SessionRecorder::startWrite()
{
    m_writing = true;
    m_pending = false;
    runInBackground(
        savingThread(), this, [snapshot = snapshot()] { write(snapshot); },
        [this] {
            m_writing = false;
            if (m_pending)
                startWrite();
            Q_EMIT saved();
        });
}

SessionRecorder::Snapshot SessionRecorder::snapshot() const
{
    Snapshot snapshot;
    snapshot.session = m_head;
    snapshot.session.isComplete = m_complete;
    snapshot.runFinished = m_runFinished;
    const QSet<Constants::Language> &selected = m_state->selectedLanguages();
    QList<Constants::Language> languages(selected.cbegin(), selected.cend());
    std::sort(languages.begin(), languages.end());
    snapshot.session.selectedLanguages = languages;
    for (const FilePtr &file : m_state->files()) {
        snapshot.session.files.append(SerializableFile::from(*file));
        for (Constants::Language language : std::as_const(languages)) {
            const auto path = file->xliffPaths().constFind(language);
            if (path != file->xliffPaths().cend() && path->isLocalFile())
                snapshot.workingFiles.append({file->id(), file->configuration()->sourceLanguage(), language,
                                              path->toLocalFile(), file->qualityScores().value(language),
                                              file->jobFailures().value(language)});
        }
    }
    return snapshot;
}

void SessionRecorder::write(const Snapshot &snapshot)
{
    TranslationSession session = snapshot.session;
    qint64 done = 0;
    // Records start as copies of one: a new record would draw a random id each. They keep no
    // texts, which the working files hold.
    const TranslationUnit blank;
    for (const Snapshot::WorkingFile &working : snapshot.workingFiles) {
        std::optional<XLIFFDocument> document;
        try {
            // Read as it is parsed: a big working file is never held whole besides its model.
            document.emplace(XLIFFDocument::read(QUrl::fromLocalFile(working.path)));
        } catch (const std::exception &) {
            // A working file that cannot be read records no units: the run builds it again.
            continue;
        }
        for (qsizetype fileIndex = 0; fileIndex < document->files.size(); ++fileIndex) {
            const QList<XLIFFTranslationUnit> &units = document->files.at(fileIndex).body.translationUnits;
            for (qsizetype unitIndex = 0; unitIndex < units.size(); ++unitIndex) {
                const XLIFFTranslationUnit &unit = units.at(unitIndex);
                TranslationUnit record = blank;
                record.fileId = working.fileId;
                record.sourceLanguage = working.sourceLanguage;
                record.targetLanguage = working.targetLanguage;
                record.xliffFileIndex = fileIndex;
                record.unitIndex = unitIndex;
                if (unit.target) {
                    record.state = UnitTranslationState::completed;
                } else if (unit.source.trimmed().isEmpty()) {
                    record.state = UnitTranslationState::skipped;
                } else {
                    record.state =
                        snapshot.runFinished ? UnitTranslationState::failed : UnitTranslationState::pending;
                }
                const auto verdict = working.scores.constFind(unit.id);
                if (verdict != working.scores.cend()) {
                    record.setVerdict(unit.id, *verdict);
                } else if (!unit.target) {
                    record.unitId = unit.id;
                    // A unit its failed job left without a verdict failed for the job's reason.
                    if (record.state == UnitTranslationState::failed && !working.jobFailure.isEmpty())
                        record.lastError = working.jobFailure;
                }
                if (record.state == UnitTranslationState::completed ||
                    record.state == UnitTranslationState::skipped)
                    ++done;
                session.units.append(std::move(record));
            }
        }
    }
    session.progress = session.units.isEmpty() ? (snapshot.runFinished ? 1.0 : 0.0)
                                               : double(done) / double(session.units.size());
    try {
        TranslationSessionManager::shared().saveSession(session);
    } catch (const LirnError &error) {
        ConsoleLine::print(u"Could not save the session: "_s + error.description());
    }
}
