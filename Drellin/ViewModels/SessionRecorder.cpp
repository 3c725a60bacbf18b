#include "Drellin/ViewModels/SessionRecorder.h"

#include "Drellin/Models/SerializableFile.h"
#include "Drellin/Models/XLIFFDocument.h"
#include "Drellin/Services/TranslationJob.h"
#include "Drellin/Services/TranslationSessionManager.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Drellin/ViewModels/BackgroundWork.h"
#include "Drellin/ViewModels/ConsoleLine.h"
#include "Drellin/ViewModels/VerdictChange.h"
#include "Drellin/ViewModels/WorkingFileWrites.h"
#include "Platform/LirnError.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The line that tells a unit's save beside the outcomes of its working file.
const QByteArray savedUnitEvent = "unit_saved";

// The outcomes kept beside a working file, each from a whole line of its own, without those of
// units saved after them; none when there is no such file, and none too (an empty list) when it
// holds nothing that can be read.
std::optional<TranslationJob::FinishedUnits> keptFinishedUnits(const QString &workingFile)
{
    const QString path = SessionRecorder::finishedUnitsPath(workingFile);
    QByteArray bytes;
    try {
        bytes = FileAccess::readAll(path, FileAccess::storedDataLimit, FileAccess::Links::refuse);
    } catch (const FileAccessError &error) {
        if (!QFileInfo(path).isSymLink() && !QFileInfo::exists(path))
            return std::nullopt;
        ConsoleLine::print(u"Could not read the finished units in "_s + path + u": "_s + error.description());
        return TranslationJob::FinishedUnits();
    }
    TranslationJob::FinishedUnits units;
    QSet<QString> ids;
    // A last line without its end was cut short by a crash; every other stands alone.
    const qsizetype end = bytes.lastIndexOf('\n') + 1;
    for (qsizetype from = 0; from < end;) {
        const qsizetype to = bytes.indexOf('\n', from);
        const QByteArrayView line = QByteArrayView(bytes).sliced(from, to - from);
        from = to + 1;
        const QJsonObject event = QJsonDocument::fromJson(line.toByteArray()).object();
        if (event.value(u"event_type"_s).toString().toUtf8() == savedUnitEvent)
            units.remove(event.value(u"unit_id"_s).toString());
        else
            TranslationJob::parseAndReportProgress(QString::fromUtf8(line), 0, ids, {}, &units);
    }
    return units;
}

// A unit that needs no more translating: it has its translation, in the working file or kept
// beside it, or no source to translate.
bool standsDone(const XLIFFTranslationUnit &unit, const TranslationJob::FinishedUnits &kept)
{
    if (unit.target || unit.source.trimmed().isEmpty())
        return true;
    const auto finished = kept.constFind(unit.id);
    return finished != kept.cend() && finished->translation;
}

} // namespace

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
        // The changes of those verdicts whose writes are done or under way and that have not
        // landed yet: the record holds what the writes deliver.
        VerdictChange::Unlanded unlanded;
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

QString SessionRecorder::finishedUnitsPath(const QString &workingFile)
{
    return workingFile + u".finished"_s;
}

void SessionRecorder::recordFinishedUnits(const File &file, Constants::Language language,
                                          const QString &workingFile, const QString &lines)
{
    const std::optional<QString> named = TranslationSessionManager::shared().workingFilePath(file.id(), language);
    if (!named || QFileInfo(*named).absoluteFilePath() != QFileInfo(workingFile).absoluteFilePath())
        return;
    QByteArray outcomes;
    for (const QString &line : lines.split(u'\n', Qt::SkipEmptyParts)) {
        if (line.startsWith(u"{\"event_type\":\"unit_"_s))
            outcomes += line.toUtf8() + '\n';
    }
    if (outcomes.isEmpty())
        return;
    // In turn with the saves, which remove the file once the session holds what it keeps.
    savingThread()->start([path = finishedUnitsPath(workingFile), outcomes] {
        try {
            FileAccess::appendLines(path, outcomes);
        } catch (const FileAccessError &error) {
            ConsoleLine::print(u"Could not keep the finished units in "_s + path + u": "_s +
                               error.description());
        }
    });
}

void SessionRecorder::noteUnitSaved(const QString &workingFile, const QString &unitId)
{
    const QByteArray line = QJsonDocument(QJsonObject{{u"event_type"_s, QString::fromUtf8(savedUnitEvent)},
                                                      {u"unit_id"_s, unitId}})
                                .toJson(QJsonDocument::Compact) +
                            '\n';
    const QString path = finishedUnitsPath(workingFile);
    try {
        // Only outcomes kept before the save are older than it.
        FileAccess::appendLines(path, line, false);
    } catch (const FileAccessError &error) {
        ConsoleLine::print(u"Could not note the saved unit in "_s + path + u": "_s + error.description());
    }
}

std::optional<double> SessionRecorder::progressWithFinishedUnits(const TranslationSession &session)
{
    const TranslationSessionManager &store = TranslationSessionManager::shared();
    QStringList paths;
    bool anyKept = false;
    for (const SerializableFile &file : session.files) {
        for (Constants::Language language : session.selectedLanguages) {
            if (const std::optional<QString> path = store.workingFilePath(file.id, language)) {
                paths.append(*path);
                anyKept = anyKept || QFileInfo::exists(finishedUnitsPath(*path));
            }
        }
    }
    if (!anyKept)
        return std::nullopt;
    qint64 units = 0;
    qint64 done = 0;
    for (const QString &path : std::as_const(paths)) {
        // Counted as a save counts: a working file that cannot be read has no units.
        try {
            const XLIFFDocument document = XLIFFDocument::read(QUrl::fromLocalFile(path));
            const TranslationJob::FinishedUnits kept = keptFinishedUnits(path).value_or(TranslationJob::FinishedUnits());
            for (const XLIFFFile &file : document.files) {
                for (const XLIFFTranslationUnit &unit : file.body.translationUnits) {
                    ++units;
                    done += standsDone(unit, kept);
                }
            }
        } catch (const std::exception &) {
            continue;
        }
    }
    if (units < 1)
        return std::nullopt;
    return double(done) / double(units);
}

bool SessionRecorder::takeInFinishedUnits(const QString &workingFile, File::UnitScores &verdicts)
{
    const TranslationJob::FinishedUnits units =
        keptFinishedUnits(workingFile).value_or(TranslationJob::FinishedUnits());
    if (units.isEmpty())
        return false;
    bool written = false;
    try {
        TranslationJob::writeFinishedUnits(workingFile, units);
        written = true;
    } catch (const LirnError &error) {
        ConsoleLine::print(u"Could not take in the finished units of "_s + workingFile + u": "_s +
                           error.description());
    }
    TranslationJob::keepVerdicts(verdicts, units, written);
    return true;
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
                                              file->jobFailures().value(language).reason,
                                              VerdictChange::unlandedOf(*file, language)});
        }
    }
    return snapshot;
}

void SessionRecorder::write(const Snapshot &snapshot)
{
    TranslationSession session = snapshot.session;
    qint64 done = 0;
    // The finished units kept beside working files that now hold them, with their verdicts.
    QStringList settled;
    // Records start as copies of one: a new record would draw a random id each. They keep no
    // texts, which the working files hold.
    const TranslationUnit blank;
    for (const Snapshot::WorkingFile &working : snapshot.workingFiles) {
        File::UnitScores scores = working.scores;
        working.unlanded.applyTo(scores);
        std::optional<XLIFFDocument> document;
        try {
            // Read as it is parsed: a big working file is never held whole besides its model.
            document.emplace(XLIFFDocument::read(QUrl::fromLocalFile(working.path)));
        } catch (const std::exception &) {
            // A working file that cannot be read records no units: the run builds it again.
            continue;
        }
        // Kept while a job ran on the working file; they stay until it and the records hold them.
        // A file of them that holds nothing readable goes with this save.
        const std::optional<TranslationJob::FinishedUnits> keptFile = keptFinishedUnits(working.path);
        const TranslationJob::FinishedUnits kept = keptFile.value_or(TranslationJob::FinishedUnits());
        bool allHeld = true;
        for (qsizetype fileIndex = 0; fileIndex < document->files.size(); ++fileIndex) {
            const QList<XLIFFTranslationUnit> &units = document->files.at(fileIndex).body.translationUnits;
            for (qsizetype unitIndex = 0; unitIndex < units.size(); ++unitIndex) {
                const XLIFFTranslationUnit &unit = units.at(unitIndex);
                if (!kept.isEmpty()) {
                    const auto finished = kept.constFind(unit.id);
                    if (finished != kept.cend() &&
                        !(scores.contains(unit.id) && (unit.target || finished->verdict.hasFailed())))
                        allHeld = false;
                }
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
                const auto verdict = scores.constFind(unit.id);
                if (verdict != scores.cend()) {
                    record.setVerdict(unit.id, *verdict);
                } else if (!unit.target) {
                    record.unitId = unit.id;
                    // A unit its failed job left without a verdict failed for the job's reason.
                    if (record.state == UnitTranslationState::failed && !working.jobFailure.isEmpty())
                        record.lastError = working.jobFailure;
                }
                done += standsDone(unit, kept);
                session.units.append(std::move(record));
            }
        }
        if (keptFile && allHeld)
            settled.append(finishedUnitsPath(working.path));
    }
    session.progress = session.units.isEmpty() ? (snapshot.runFinished ? 1.0 : 0.0)
                                               : double(done) / double(session.units.size());
    try {
        TranslationSessionManager::shared().saveSession(session);
    } catch (const LirnError &error) {
        ConsoleLine::print(u"Could not save the session: "_s + error.description());
        return;
    }
    for (const QString &path : std::as_const(settled))
        QFile::remove(path);
}
