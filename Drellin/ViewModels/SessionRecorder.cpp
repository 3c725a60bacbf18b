#include "Drellin/ViewModels/SessionRecorder.h"

#include "Drellin/Models/SerializableFile.h"
#include "Drellin/Models/XLIFFDocument.h"
#include "Drellin/Services/FinishedUnitsFile.h"
#include "Drellin/Services/SavedUnitVersions.h"
#include "Drellin/Services/SessionUnitsFile.h"
#include "Drellin/Services/TranslationJob.h"
#include "Drellin/Services/TranslationSessionManager.h"
#include "Drellin/Services/WorkingFileWrites.h"
#include "Drellin/Utilities/BackgroundWork.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Drellin/ViewModels/ConsoleLine.h"
#include "Drellin/ViewModels/VerdictChange.h"
#include "Platform/LirnError.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>

using namespace Qt::StringLiterals;

// What the record of a unit of a working file is made of besides its verdict: where the unit
// stands, and whether it has its translation (XLIFFTranslationUnit::holdsTranslation), else a
// blank target, and a source to translate. Not file-local: the session's records
// (SessionRecorder::Recorded) hold it.
struct UnitShape
{
    QString id;
    qint32 fileIndex{0};
    qint32 unitIndex{0};
    bool translated{false};
    bool blankTarget{false};
    bool blankSource{false};
    // Its blank target carries the mark of the user's emptying (XLIFFTranslationUnit::emptiedByUser);
    // known only where the working file itself was read.
    bool emptiedByUser{false};
};

namespace {

// Set once the window has gone: what is left of the saves is only what they must record.
std::atomic<bool> finishing{false};

// Thrown when writing the units whole is given up for the quit.
struct Stopped
{};

// The units of the working file at `path` as it holds them; none when it cannot be read.
std::optional<QList<UnitShape>> shapeOf(const QString &path)
{
    std::optional<XLIFFDocument> document;
    try {
        // Read as it is parsed: a big working file is never held whole besides its model.
        document.emplace(XLIFFDocument::read(QUrl::fromLocalFile(path)));
    } catch (const std::exception &) {
        return std::nullopt;
    }
    QList<UnitShape> shape;
    for (qsizetype fileIndex = 0; fileIndex < document->files.size(); ++fileIndex) {
        const QList<XLIFFTranslationUnit> &units = document->files.at(fileIndex).body.translationUnits;
        for (qsizetype unitIndex = 0; unitIndex < units.size(); ++unitIndex) {
            const XLIFFTranslationUnit &unit = units.at(unitIndex);
            const bool translated = unit.holdsTranslation();
            shape.append({unit.id, qint32(fileIndex), qint32(unitIndex), translated,
                          unit.target && !translated, unit.source.trimmed().isEmpty(),
                          unit.emptiedByUser && !translated});
        }
    }
    return shape;
}

// The units of the working file at `path` as it stands at `now`, from `shape`, what they were when
// it stood at `was`, and the units saved since, which go into `saved`; none when anything else
// wrote it meanwhile (a job's result, a whole retranslation) or a saved unit is not told apart by
// its id.
std::optional<QList<UnitShape>> shapeAfterSaves(const QString &path, const FileAccess::Version &was,
                                                QList<UnitShape> shape, const FileAccess::Version &now,
                                                QSet<QString> &saved)
{
    const QList<SavedUnitVersions::SavedUnit> saves = SavedUnitVersions::savesOf(path);
    FileAccess::Version at = was;
    for (const SavedUnitVersions::SavedUnit &save : saves) {
        if (at == now)
            break;
        // One the shape already holds.
        if (save.before != at)
            continue;
        if (!save.after)
            return std::nullopt;
        qsizetype found = -1;
        for (qsizetype index = 0; index < shape.size(); ++index) {
            if (shape.at(index).id != save.unitId)
                continue;
            if (found >= 0)
                return std::nullopt;
            found = index;
        }
        if (found < 0)
            return std::nullopt;
        shape[found].translated = save.translated;
        shape[found].blankTarget = save.blankTarget;
        shape[found].blankSource = save.blankSource;
        saved.insert(save.unitId);
        at = *save.after;
    }
    if (at != now)
        return std::nullopt;
    return shape;
}

// The units of the working file at `path`, which stands at `version`: from what they were at
// `was` when the saves since tell them (`saved` then names the units saved), else read from the
// file.
std::optional<QList<UnitShape>> currentShape(const QString &path, const std::optional<FileAccess::Version> &version,
                                             const std::optional<FileAccess::Version> &was,
                                             const QList<UnitShape> &shape, std::optional<QSet<QString>> &saved)
{
    if (version && was && !shape.isEmpty()) {
        saved.emplace();
        if (*was == *version)
            return shape;
        if (std::optional<QList<UnitShape>> after = shapeAfterSaves(path, *was, shape, *version, *saved))
            return after;
        saved.reset();
    }
    return shapeOf(path);
}

// Adds to `ids` the units whose verdict differs between `before` and `now`.
void addChangedVerdicts(const File::UnitScores &before, const File::UnitScores &now, QSet<QString> &ids)
{
    if (before.isSharedWith(now))
        return;
    for (auto verdict = now.cbegin(); verdict != now.cend(); ++verdict) {
        const auto was = before.constFind(verdict.key());
        if (was == before.cend() || !(*was == verdict.value()))
            ids.insert(verdict.key());
    }
    for (auto verdict = before.cbegin(); verdict != before.cend(); ++verdict) {
        if (!now.contains(verdict.key()))
            ids.insert(verdict.key());
    }
}

// A unit that needs no more translating: it has its translation, in the working file or kept
// beside it, or no source to translate.
bool standsDone(const UnitShape &unit, const TranslationJob::FinishedUnits &kept)
{
    if (unit.translated || unit.blankSource)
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

// What the session's records hold, by working file (TranslationSession::xliffDataKey), as the
// saves wrote them: a save reads again only the working files that changed since, and records
// only the units whose records changed. Used on the saving thread only.
struct SessionRecorder::Recorded
{
    struct WorkingFile
    {
        // The working file as its records were made; none when it must be read again.
        std::optional<FileAccess::Version> version;
        File::UnitScores scores;
        QString jobFailure;
        bool runFinished{false};
        // SessionUnitsFile::signature of each record, in the order of the records.
        QList<quint64> signatures;
        qint64 done{0};
        // The units the records were made of, in their order; empty when not known (the working
        // file is then read again when it changes).
        QList<UnitShape> shape;
    };
    // False until a save wrote every unit's record (or Continue read them): the next save does.
    bool whole{false};
    QStringList keys;
    QHash<QString, WorkingFile> files;
    // Records appended since the units file was written whole.
    qint64 changedSince{0};
};

SessionRecorder::SessionRecorder(std::shared_ptr<WizardState> state,
                                 const std::optional<TranslationSession> &continued,
                                 std::shared_ptr<Recorded> recorded, QObject *parent)
    : QObject(parent)
    , m_state(std::move(state))
    , m_recorded(recorded ? std::move(recorded) : std::make_shared<Recorded>())
{
    // A continued run that had finished records its untranslated units as failed from the first
    // save on, as its records do.
    if (m_recorded->whole && !m_recorded->files.isEmpty())
        m_runFinished = m_recorded->files.cbegin()->runFinished;
    const TranslationSessionManager &store = TranslationSessionManager::shared();
    if (continued) {
        m_head.id = continued->id;
        m_head.createdAt = continued->createdAt;
        m_lock = store.lockSession(m_head.id);
        // Another window took the same session at the same moment: this run gets one of its own.
        if (!m_lock && store.isInUse(m_head.id)) {
            m_head = TranslationSession();
            m_recorded = std::make_shared<Recorded>();
        }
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
    // What goes out is recorded as it starts, so that a quit before its answer leaves it known
    // as under way.
    connect(m_state.get(), &WizardState::exportsChanged, this, &SessionRecorder::save);
    save();
}

SessionRecorder::~SessionRecorder()
{
    std::optional<Snapshot> last;
    if (m_pending && !m_discarded)
        last = snapshot();
    TranslationSessionManager::savingThread()->start(
        [last = std::move(last), lock = std::move(m_lock), recorded = m_recorded]() mutable {
            if (last)
                write(*last, *recorded);
            lock.reset();
        });
}

bool SessionRecorder::finishingSaves()
{
    return finishing;
}

void SessionRecorder::finishSaves()
{
    finishing = true;
    TranslationSessionManager::savingThread()->waitForDone();
    finishing = false;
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
            TranslationSessionManager::shared().deleteSessionRecord(id);
        } catch (const LirnError &error) {
            ConsoleLine::print(u"Could not delete the session: "_s + error.description());
        }
    });
}

void SessionRecorder::afterSaves(std::function<void()> work)
{
    TranslationSessionManager::savingThread()->start(
        [edits = WorkingFileWrites::shared().ticket(), work = std::move(work)] {
            WorkingFileWrites::shared().waitFor(edits);
            work();
        });
}

std::optional<double> SessionRecorder::progressWithFinishedUnits(const TranslationSession &session,
                                                                 const QHash<QString, qint64> &missingUnits)
{
    const TranslationSessionManager &store = TranslationSessionManager::shared();
    QStringList paths;
    bool anyKept = false;
    qint64 units = 0;
    for (const SerializableFile &file : session.files) {
        for (Constants::Language language : session.selectedLanguages) {
            // A working file gone from the data folder has none of its units translated.
            if (const auto missing =
                    missingUnits.constFind(TranslationSession::xliffDataKey(file.id, language));
                missing != missingUnits.cend()) {
                units += *missing;
                continue;
            }
            if (const std::optional<QString> path = store.workingFilePath(file.id, language)) {
                paths.append(*path);
                anyKept = anyKept || QFileInfo::exists(FinishedUnitsFile::pathOf(*path));
            }
        }
    }
    if (!anyKept && units == 0)
        return std::nullopt;
    qint64 done = 0;
    for (const QString &path : std::as_const(paths)) {
        // Counted as a save counts: a working file that cannot be read has no units.
        const std::optional<QList<UnitShape>> shape = shapeOf(path);
        if (!shape)
            continue;
        const TranslationJob::FinishedUnits kept =
            FinishedUnitsFile::read(path).value_or(TranslationJob::FinishedUnits());
        for (const UnitShape &unit : *shape)
            done += standsDone(unit, kept);
        units += shape->size();
    }
    if (units < 1)
        return std::nullopt;
    return double(done) / double(units);
}

QList<std::pair<QString, Constants::Language>>
SessionRecorder::settleByWorkingFiles(const TranslationSession &session,
                                      QHash<QString, File::UnitScores> &verdicts, bool &ended)
{
    ended = true;
    // The units the records that were read name translated, by working file and place.
    QHash<QString, QSet<std::pair<qint64, qint64>>> recordedTranslated;
    for (const TranslationUnit &unit : session.units) {
        if (unit.state == UnitTranslationState::completed || unit.state == UnitTranslationState::skipped)
            recordedTranslated[TranslationSession::xliffDataKey(unit.fileId, unit.targetLanguage)].insert(
                {unit.xliffFileIndex, unit.unitIndex});
    }
    const TranslationSessionManager &store = TranslationSessionManager::shared();
    QList<std::pair<QString, Constants::Language>> lost;
    for (const SerializableFile &file : session.files) {
        for (Constants::Language language : session.selectedLanguages) {
            const std::optional<QString> path = store.workingFilePath(file.id, language);
            // As the continued run takes its working files: only those still there. One gone stands
            // failed as a whole; one that cannot be read is the run's to find.
            if (!path || !QFileInfo(*path).isFile() || QFileInfo(*path).isSymLink())
                continue;
            const std::optional<QList<UnitShape>> shape = shapeOf(*path);
            if (!shape) {
                ended = false;
                continue;
            }
            const QString key = TranslationSession::xliffDataKey(file.id, language);
            const QSet<std::pair<qint64, qint64>> recorded = recordedTranslated.value(key);
            const auto kept = verdicts.find(key);
            bool lostHere = false;
            for (const UnitShape &unit : *shape) {
                ended = ended && (unit.translated || unit.blankSource || unit.emptiedByUser);
                if (!unit.translated)
                    continue;
                // A failure kept for it is out of date, or of a target from before; either way
                // the unit's verdict is not known.
                bool judged = false;
                bool failed = false;
                if (kept != verdicts.end()) {
                    const auto verdict = kept->find(unit.id);
                    failed = verdict != kept->end() && verdict->hasFailed();
                    if (failed)
                        kept->erase(verdict);
                    else
                        judged = verdict != kept->end();
                }
                lostHere =
                    lostHere || failed || (!judged && !recorded.contains({unit.fileIndex, unit.unitIndex}));
            }
            if (lostHere)
                lost.append({file.id, language});
        }
    }
    return lost;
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
    TranslationSessionManager::savingThread()->waitForDone();
    if (m_pending && !m_discarded) {
        m_pending = false;
        write(snapshot(), *m_recorded);
    }
}

void SessionRecorder::startWrite()
{
    m_writing = true;
    m_pending = false;
    runInBackground(
        TranslationSessionManager::savingThread(), this,
        [snapshot = snapshot(), recorded = m_recorded] { write(snapshot, *recorded); },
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
    snapshot.session.exports = m_state->exports();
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

namespace {

// The records of one working file as a save made them.
struct WorkingFileRecords
{
    QList<TranslationUnit> units;
    qint64 done{0};
    // The finished units kept beside it that it and its records now hold.
    bool settled{false};
};

} // namespace


namespace {

// What the records of one working file's units are made of besides the units.
struct RecordInputs
{
    const QString &fileId;
    Constants::Language sourceLanguage;
    Constants::Language targetLanguage;
    const File::UnitScores &scores;
    // Why the job of the file failed as a whole; empty when it did not.
    const QString &jobFailure;
    bool runFinished;
};

TranslationUnit recordOf(const UnitShape &unit, const RecordInputs &inputs)
{
    // Records start as copies of one: a new record would draw a random id each. They keep no
    // texts, which the working files hold.
    static const TranslationUnit blank;
    TranslationUnit record = blank;
    record.fileId = inputs.fileId;
    record.sourceLanguage = inputs.sourceLanguage;
    record.targetLanguage = inputs.targetLanguage;
    record.xliffFileIndex = unit.fileIndex;
    record.unitIndex = unit.unitIndex;
    const auto verdict = inputs.scores.constFind(unit.id);
    if (unit.translated) {
        record.state = UnitTranslationState::completed;
    } else if (unit.blankSource) {
        record.state = UnitTranslationState::skipped;
    } else if (!inputs.runFinished) {
        record.state = UnitTranslationState::pending;
    } else {
        // A blank target the run did not fail was emptied after it (by the user, or by hand): it
        // is not translated, for no reason of the run's.
        const bool emptied = unit.blankTarget && !(verdict != inputs.scores.cend() && verdict->hasFailed());
        record.state = emptied ? UnitTranslationState::emptied : UnitTranslationState::failed;
    }
    // Every record names its unit: the saves of a continued run know its units from them.
    record.unitId = unit.id;
    if (verdict != inputs.scores.cend()) {
        record.setVerdict(unit.id, *verdict);
    } else if (record.state == UnitTranslationState::failed && !inputs.jobFailure.isEmpty()) {
        // A unit its failed job left without a verdict failed for the job's reason.
        record.lastError = inputs.jobFailure;
    }
    return record;
}

WorkingFileRecords recordsOf(const QList<UnitShape> &shape, const QString &path, const RecordInputs &inputs)
{
    WorkingFileRecords records;
    // Kept while a job ran on the working file; they stay until it and the records hold them.
    // A file of them that holds nothing readable goes with this save.
    const std::optional<TranslationJob::FinishedUnits> keptFile = FinishedUnitsFile::read(path);
    const TranslationJob::FinishedUnits kept = keptFile.value_or(TranslationJob::FinishedUnits());
    bool allHeld = true;
    records.units.reserve(shape.size());
    for (const UnitShape &unit : shape) {
        if (!kept.isEmpty()) {
            const auto finished = kept.constFind(unit.id);
            if (finished != kept.cend() &&
                !(inputs.scores.contains(unit.id) && (unit.translated || finished->verdict.hasFailed())))
                allHeld = false;
        }
        records.done += standsDone(unit, kept);
        records.units.append(recordOf(unit, inputs));
    }
    records.settled = keptFile && allHeld;
    return records;
}

QList<quint64> signaturesOf(const QList<TranslationUnit> &units)
{
    QList<quint64> signatures;
    signatures.reserve(units.size());
    for (const TranslationUnit &unit : units)
        signatures.append(SessionUnitsFile::signature(unit));
    return signatures;
}

} // namespace

std::shared_ptr<SessionRecorder::Recorded> SessionRecorder::recordedOf(const TranslationSession &session)
{
    auto recorded = std::make_shared<Recorded>();
    const TranslationSessionManager &store = TranslationSessionManager::shared();
    if (session.units.isEmpty())
        return recorded;
    // A working file written after its records may hold what they do not: it is read again.
    std::optional<qint64> recordedAt;
    for (const QString &path : store.unitsRecordPaths(session.id)) {
        if (const std::optional<FileAccess::Version> version = FileAccess::versionOf(path))
            recordedAt = std::max(recordedAt.value_or(version->modifiedNs), version->modifiedNs);
    }
    QHash<QString, QList<const TranslationUnit *>> byKey;
    for (const TranslationUnit &unit : session.units)
        byKey[TranslationSession::xliffDataKey(unit.fileId, unit.targetLanguage)].append(&unit);
    const bool runFinished = session.isTranslated();
    QList<Constants::Language> languages = session.selectedLanguages;
    std::sort(languages.begin(), languages.end());
    for (const SerializableFile &file : session.files) {
        for (Constants::Language language : std::as_const(languages)) {
            const QString key = TranslationSession::xliffDataKey(file.id, language);
            const std::optional<QString> path = store.workingFilePath(file.id, language);
            const auto units = byKey.find(key);
            // As the continued run takes its working files: only those still there.
            if (!path || units == byKey.end() || !QFileInfo(*path).isFile() || QFileInfo(*path).isSymLink())
                continue;
            std::sort(units->begin(), units->end(), [](const TranslationUnit *a, const TranslationUnit *b) {
                return std::pair(a->xliffFileIndex, a->unitIndex) < std::pair(b->xliffFileIndex, b->unitIndex);
            });
            Recorded::WorkingFile &working = recorded->files[key];
            working.runFinished = runFinished;
            bool named = true;
            for (const TranslationUnit *unit : std::as_const(*units)) {
                working.signatures.append(SessionUnitsFile::signature(*unit));
                if (std::optional<UnitQualityScore> verdict = unit->verdict())
                    working.scores.insert(verdict->unitId, std::move(*verdict));
                const bool translated = unit->state == UnitTranslationState::completed;
                const bool skipped = unit->state == UnitTranslationState::skipped;
                if (translated || skipped)
                    ++working.done;
                named = named && unit->unitId;
                if (named)
                    working.shape.append({*unit->unitId, qint32(unit->xliffFileIndex),
                                          qint32(unit->unitIndex), translated,
                                          unit->state == UnitTranslationState::emptied, skipped});
            }
            // Records of an earlier version name only some of their units.
            if (!named)
                working.shape.clear();
            const std::optional<FileAccess::Version> version = FileAccess::versionOf(*path);
            if (version && recordedAt && version->modifiedNs < *recordedAt)
                working.version = version;
            recorded->keys.append(key);
        }
    }
    recorded->whole = true;
    // The changes an earlier run recorded count towards the next compaction as the records they
    // make up, in the share of the units file's size they take.
    const QStringList paths = store.unitsRecordPaths(session.id);
    if (const qint64 unitsSize = QFileInfo(paths.first()).size(); unitsSize > 0)
        recorded->changedSince =
            qint64(double(QFileInfo(paths.last()).size()) / double(unitsSize) * double(session.units.size()));
    return recorded;
}

void SessionRecorder::write(const Snapshot &snapshot, Recorded &recorded)
{
    QStringList keys;
    for (const Snapshot::WorkingFile &working : snapshot.workingFiles)
        keys.append(TranslationSession::xliffDataKey(working.fileId, working.targetLanguage));
    qint64 total = 0;
    for (const Recorded::WorkingFile &working : std::as_const(recorded.files))
        total += working.signatures.size();
    // Other working files, or the changes grown past half the records: every record is written
    // again. That is given up for the quit when only the changes are due, which are then appended.
    const bool structureChanged = !recorded.whole || keys != recorded.keys;
    const bool compact = !structureChanged && recorded.changedSince > std::max<qint64>(total / 2, 10000);
    if (structureChanged || (compact && !finishing)) {
        try {
            writeWhole(snapshot, keys, recorded, !structureChanged);
            return;
        } catch (const Stopped &) {
            ConsoleLine::print(u"Left the session's records to be compacted later"_s);
        } catch (const std::exception &) {
            // The incremental form of a save the whole one could not make: said on the console.
            if (structureChanged)
                return;
        }
    }

    Recorded next = recorded;
    QList<TranslationUnit> changed;
    QStringList settled;
    for (qsizetype i = 0; i < snapshot.workingFiles.size(); ++i) {
        const Snapshot::WorkingFile &working = snapshot.workingFiles.at(i);
        Recorded::WorkingFile &was = next.files[keys.at(i)];
        File::UnitScores scores = working.scores;
        working.unlanded.applyTo(scores);
        const std::optional<FileAccess::Version> version = FileAccess::versionOf(working.path);
        if (version && was.version == version && was.scores == scores && was.jobFailure == working.jobFailure &&
            was.runFinished == snapshot.runFinished)
            continue;
        std::optional<QSet<QString>> saved;
        std::optional<QList<UnitShape>> shape = currentShape(working.path, version, was.version, was.shape, saved);
        // A working file that cannot be read keeps its records as they are and is read again at
        // the next save; one that holds other units than its records is recorded again whole.
        if (!shape) {
            was.version.reset();
            continue;
        }
        if (shape->size() != was.signatures.size()) {
            recorded.whole = false;
            write(snapshot, recorded);
            return;
        }
        const RecordInputs inputs{working.fileId, working.sourceLanguage, working.targetLanguage, scores,
                                  working.jobFailure, snapshot.runFinished};
        QList<quint64> signatures;
        qint64 done = 0;
        if (saved && was.jobFailure == working.jobFailure && was.runFinished == snapshot.runFinished &&
            !QFileInfo::exists(FinishedUnitsFile::pathOf(working.path))) {
            // Only the records of the units saved and of those whose verdict changed can differ:
            // the others are neither made again nor compared.
            QSet<QString> touched = std::move(*saved);
            addChangedVerdicts(was.scores, scores, touched);
            signatures = was.signatures;
            for (qsizetype unit = 0; !touched.isEmpty() && unit < shape->size(); ++unit) {
                if (!touched.contains(shape->at(unit).id))
                    continue;
                TranslationUnit record = recordOf(shape->at(unit), inputs);
                const quint64 signature = SessionUnitsFile::signature(record);
                if (signature != signatures.at(unit)) {
                    signatures[unit] = signature;
                    changed.append(std::move(record));
                }
            }
            done = std::count_if(shape->cbegin(), shape->cend(),
                                 [](const UnitShape &unit) { return unit.translated || unit.blankSource; });
        } else {
            WorkingFileRecords records = recordsOf(*shape, working.path, inputs);
            signatures = signaturesOf(records.units);
            for (qsizetype unit = 0; unit < signatures.size(); ++unit) {
                if (signatures.at(unit) != was.signatures.at(unit))
                    changed.append(records.units.at(unit));
            }
            done = records.done;
            if (records.settled)
                settled.append(FinishedUnitsFile::pathOf(working.path));
        }
        was = {version, scores, working.jobFailure, snapshot.runFinished, std::move(signatures), done,
               std::move(*shape)};
    }
    next.changedSince += changed.size();
    TranslationSession session = snapshot.session;
    session.progress = progressOf(next, snapshot.runFinished);
    try {
        TranslationSessionManager::shared().saveSessionChanges(session, changed);
    } catch (const LirnError &error) {
        // Whatever kept the changes from their record, the next saves would meet it too: every
        // record is written again, and the changes start afresh beside it.
        ConsoleLine::print(u"Could not record the session's changes ("_s + error.description() +
                           u"); writing every record again"_s);
        try {
            writeWhole(snapshot, keys, recorded, false);
        } catch (const std::exception &) {
            // Said on the console.
        }
        return;
    }
    recorded = std::move(next);
    for (qsizetype i = 0; i < keys.size(); ++i)
        SavedUnitVersions::letGoBefore(snapshot.workingFiles.at(i).path,
                                       recorded.files.value(keys.at(i)).version);
    for (const QString &path : std::as_const(settled))
        QFile::remove(path);
}

double SessionRecorder::progressOf(const Recorded &recorded, bool runFinished)
{
    qint64 done = 0;
    qint64 total = 0;
    for (const QString &key : recorded.keys) {
        const Recorded::WorkingFile &working = recorded.files.value(key);
        done += working.done;
        total += working.signatures.size();
    }
    return total == 0 ? (runFinished ? 1.0 : 0.0) : double(done) / double(total);
}

void SessionRecorder::writeWhole(const Snapshot &snapshot, const QStringList &keys, Recorded &recorded,
                                 bool stoppable)
{
    Recorded next;
    next.keys = keys;
    TranslationSession session = snapshot.session;
    QStringList settled;
    for (qsizetype i = 0; i < snapshot.workingFiles.size(); ++i) {
        if (stoppable && finishing)
            throw Stopped();
        const Snapshot::WorkingFile &working = snapshot.workingFiles.at(i);
        File::UnitScores scores = working.scores;
        working.unlanded.applyTo(scores);
        const std::optional<FileAccess::Version> version = FileAccess::versionOf(working.path);
        const Recorded::WorkingFile was = recorded.files.value(keys.at(i));
        std::optional<QSet<QString>> saved;
        std::optional<QList<UnitShape>> shape = currentShape(working.path, version, was.version, was.shape, saved);
        // A working file that cannot be read is recorded as it was last read, if at all, and read
        // again at the next save.
        std::optional<FileAccess::Version> readAt = version;
        if (!shape) {
            shape = was.shape;
            readAt.reset();
        }
        WorkingFileRecords records =
            recordsOf(*shape, working.path,
                      {working.fileId, working.sourceLanguage, working.targetLanguage, scores, working.jobFailure,
                       snapshot.runFinished});
        next.files.insert(keys.at(i), {readAt, scores, working.jobFailure, snapshot.runFinished,
                                       signaturesOf(records.units), records.done, std::move(*shape)});
        session.units += std::move(records.units);
        if (records.settled && readAt)
            settled.append(FinishedUnitsFile::pathOf(working.path));
    }
    session.progress = progressOf(next, snapshot.runFinished);
    try {
        TranslationSessionManager::shared().saveSession(
            session, stoppable ? std::function<bool()>([] { return finishing.load(); }) : std::function<bool()>());
    } catch (const LirnError &error) {
        ConsoleLine::print(u"Could not save the session: "_s + error.description());
        throw;
    } catch (const SessionUnitsFile::WriteStopped &) {
        throw Stopped();
    }
    next.whole = true;
    recorded = std::move(next);
    for (qsizetype i = 0; i < keys.size(); ++i)
        SavedUnitVersions::letGoBefore(snapshot.workingFiles.at(i).path,
                                       recorded.files.value(keys.at(i)).version);
    for (const QString &path : std::as_const(settled))
        QFile::remove(path);
}
