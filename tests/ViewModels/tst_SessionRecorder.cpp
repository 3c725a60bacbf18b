// The session a run keeps while it works: what each save records of the working files, when the
// session is complete, and how a session another window records is left alone.
#include "Drellin/Models/WizardState.h"
#include "Drellin/Models/XLIFFDocument.h"
#include "Drellin/Services/FinishedUnitsFile.h"
#include "Drellin/Services/SavedUnitVersions.h"
#include "Drellin/Services/TranslationSessionManager.h"
#include "Drellin/Services/WorkingFileWrites.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Drellin/ViewModels/SessionRecorder.h"
#include "Drellin/ViewModels/UnifiedReviewViewModel.h"

#include "support/SavedEdits.h"
#include "support/StoredSessions.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSemaphore>
#include <QtTest>

#include <atomic>
#include <thread>

#include <sys/inotify.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using Constants::Language;

namespace {

TranslationSessionManager &sessionStore()
{
    return TranslationSessionManager::shared();
}

// A document of the run with its German working file: one translated unit, one blank, one not
// translated yet.
FilePtr recordedDocument(const QString &id)
{
    const auto file =
        std::make_shared<File>(id + u".txt"_s, QUrl::fromLocalFile(u"/tmp/"_s + id + u".txt"_s), nullptr, id);
    XLIFFFile element{id + u".txt"_s, u"en-US"_s, u"de"_s, {}, std::nullopt};
    element.body.translationUnits = {{u"1"_s, u"Open."_s, u"Öffnen."_s, std::nullopt},
                                     {u"2"_s, u"  "_s, std::nullopt, std::nullopt},
                                     {u"3"_s, u"Close."_s, std::nullopt, std::nullopt}};
    const QString path = *sessionStore().workingFilePath(id, Language::de);
    FileAccess::writeAtomically(path, XLIFFDocument({element}).xmlData());
    file->xliffPaths().insert(Language::de, QUrl::fromLocalFile(path));
    return file;
}

std::shared_ptr<WizardState> stateWith(const QList<FilePtr> &files)
{
    auto state = std::make_shared<WizardState>();
    state->setFiles(files);
    state->setSelectedLanguages({Language::de});
    return state;
}

std::optional<TranslationSession> storedSession(const QUuid &id)
{
    for (TranslationSession session : sessionStore().loadAllSessions()) {
        if (session.id == id) {
            sessionStore().loadUnits(session);
            return session;
        }
    }
    return std::nullopt;
}

// Gives a unit of a working file a translation, as a saved edit does; gives the unit as saved.
XLIFFTranslationUnit translateInWorkingFile(const FilePtr &file, const QString &unitId,
                                            const std::optional<QString> &target)
{
    const QUrl url = file->xliffPaths().value(Language::de);
    XLIFFDocument document = XLIFFDocument::read(url);
    XLIFFTranslationUnit saved;
    for (XLIFFTranslationUnit &unit : document.files[0].body.translationUnits) {
        if (unit.id == unitId) {
            unit.target = target;
            saved = unit;
        }
    }
    FileAccess::writeAtomically(url.toLocalFile(), document.xmlData());
    return saved;
}

// Gives a unit of a working file a translation and tells the session so, as a saved edit does
// within its write.
void saveInWorkingFile(const FilePtr &file, const QString &unitId, const QString &target)
{
    const QString path = file->xliffPaths().value(Language::de).toLocalFile();
    const std::optional<FileAccess::Version> before = FileAccess::versionOf(path);
    SavedUnitVersions::noteUnitSaved(path, before, translateInWorkingFile(file, unitId, target));
}

// Tells whether the file at a path, as it stands when the watch starts, was opened since.
class OpenWatch
{
public:
    explicit OpenWatch(const QString &path)
        : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_fd >= 0)
            inotify_add_watch(m_fd, QFile::encodeName(path).constData(), IN_OPEN);
    }
    ~OpenWatch()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    OpenWatch(const OpenWatch &) = delete;
    OpenWatch &operator=(const OpenWatch &) = delete;

    bool watching() const { return m_fd >= 0; }
    bool opened() const
    {
        alignas(inotify_event) char events[4096];
        return ::read(m_fd, events, sizeof events) > 0;
    }

private:
    int m_fd;
};

QByteArrayList changeLinesOf(const QUuid &id)
{
    QByteArrayList lines = FileAccess::readAll(sessionStore().unitsRecordPaths(id).last()).split('\n');
    lines.removeAll(QByteArray());
    return lines;
}

QList<UnitTranslationState> statesOf(const TranslationSession &session)
{
    QList<UnitTranslationState> states;
    for (const TranslationUnit &unit : session.units)
        states.append(unit.state);
    return states;
}

// The progress line of a unit the service translated, as a job keeps it beside its working file.
QString outcomeLine(const QString &unitId, int index, const QString &translation)
{
    const QJsonObject outcome{{u"unitId"_s, unitId},          {u"score"_s, 9},
                              {u"feedback"_s, u"Fine."_s},    {u"reasoning"_s, u"Good."_s},
                              {u"attemptCount"_s, 1},         {u"backTranslation"_s, QString()},
                              {u"translation"_s, translation}};
    const QJsonObject line{{u"event_type"_s, u"unit_completed"_s},
                           {u"unit_id"_s, unitId},
                           {u"unit_index"_s, index},
                           {u"outcome"_s, outcome}};
    return QString::fromUtf8(QJsonDocument(line).toJson(QJsonDocument::Compact)) + u'\n';
}

// A document of the run whose German working file holds `count` units, none translated.
FilePtr documentOfUnits(const QString &id, int count)
{
    const auto file =
        std::make_shared<File>(id + u".txt"_s, QUrl::fromLocalFile(u"/tmp/"_s + id + u".txt"_s), nullptr, id);
    XLIFFFile element{id + u".txt"_s, u"en-US"_s, u"de"_s, {}, std::nullopt};
    for (int i = 0; i < count; ++i)
        element.body.translationUnits.append(
            {QString::number(i), u"Sentence %1."_s.arg(i), std::nullopt, std::nullopt});
    const QString path = *sessionStore().workingFilePath(id, Language::de);
    FileAccess::writeAtomically(path, XLIFFDocument({element}).xmlData());
    file->xliffPaths().insert(Language::de, QUrl::fromLocalFile(path));
    return file;
}

// Gives every unit of the working file a translation, or takes every one away.
void translateAll(const FilePtr &file, bool translated)
{
    const QString path = file->xliffPaths().value(Language::de).toLocalFile();
    XLIFFDocument document(FileAccess::readAll(path));
    for (XLIFFTranslationUnit &unit : document.files[0].body.translationUnits)
        unit.target = translated ? std::optional(u"Satz."_s) : std::nullopt;
    FileAccess::writeAtomically(path, document.xmlData());
}

} // namespace

Q_DECLARE_METATYPE(QList<UnitTranslationState>)

class TestSessionRecorder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // The last saves of the recorders of the test before land first.
        SessionRecorder::finishSaves();
        QDir(sessionStore().sessionsDirectory()).removeRecursively();
        QDir().mkpath(sessionStore().sessionsDirectory());
    }

    void recordsEveryUnitOfTheWorkingFiles_data()
    {
        QTest::addColumn<bool>("runFinished");
        QTest::addColumn<QList<UnitTranslationState>>("states");
        QTest::addColumn<double>("progress");
        QTest::addColumn<bool>("translated");
        using S = UnitTranslationState;
        QTest::newRow("while the run works, untranslated units are pending")
            << false << QList<S>{S::completed, S::skipped, S::pending} << 2.0 / 3 << false;
        QTest::newRow("once it has finished, they failed")
            << true << QList<S>{S::completed, S::skipped, S::failed} << 2.0 / 3 << true;
    }

    void recordsEveryUnitOfTheWorkingFiles()
    {
        QFETCH(bool, runFinished);
        const FilePtr file = recordedDocument(u"DOC"_s);
        const auto state = stateWith({file});
        SessionRecorder recorder(state, std::nullopt);
        recorder.setRunFinished(runFinished);
        recorder.flush();
        QTRY_VERIFY(storedSession(recorder.sessionId()));
        const TranslationSession session = *storedSession(recorder.sessionId());
        QTEST(statesOf(session), "states");
        QTEST(session.progress, "progress");
        QTEST(session.isTranslated(), "translated");
        QVERIFY(!session.isComplete);
        QCOMPARE(session.files.size(), 1);
        QCOMPARE(session.files.first().id, u"DOC"_s);
        QCOMPARE(session.selectedLanguages, QList<Language>{Language::de});
        const TranslationUnit &first = session.units.first();
        // The texts stay in the working file alone.
        QCOMPARE(first.targetText, std::nullopt);
        QCOMPARE(first.sourceText, QString());
        QCOMPARE(first.unitIndex, 0);
        QCOMPARE(session.units.at(2).unitIndex, 2);
        // The working file is the session's side file; its bytes are not copied into the record.
        QVERIFY(session.xliffData.isEmpty());
    }

    void finishedUnitsAreKeptUntilTheSessionHoldsThem_data()
    {
        QTest::addColumn<bool>("failed");
        QTest::newRow("translated") << false;
        QTest::newRow("failed") << true;
    }

    // The outcome of a unit a job finished is kept beside the working file while the job runs, is
    // taken in by Continue, and goes with the first save once the working file holds its
    // translation and the records its verdict. A job on a file the session does not name keeps
    // nothing.
    void finishedUnitsAreKeptUntilTheSessionHoldsThem()
    {
        QFETCH(bool, failed);
        const FilePtr file = recordedDocument(u"KEPT"_s);
        const auto state = stateWith({file});
        const QString path = file->xliffPaths().value(Language::de).toLocalFile();
        const QString kept = FinishedUnitsFile::pathOf(path);
        const QJsonObject outcome =
            failed ? QJsonObject{{u"unitId"_s, u"3"_s}, {u"score"_s, -1}, {u"feedback"_s, QString()},
                                 {u"reasoning"_s, QString()}, {u"attemptCount"_s, 1},
                                 {u"backTranslation"_s, QString()}, {u"failure"_s, u"Cut off."_s}}
                   : QJsonObject{{u"unitId"_s, u"3"_s}, {u"score"_s, 9}, {u"feedback"_s, u"Fine."_s},
                                 {u"reasoning"_s, u"Good."_s}, {u"attemptCount"_s, 1},
                                 {u"backTranslation"_s, u"Close."_s}, {u"translation"_s, u"Schlie\u00DFen."_s}};
        const QJsonObject line{{u"event_type"_s, failed ? u"unit_failed"_s : u"unit_completed"_s},
                               {u"unit_id"_s, u"3"_s},
                               {u"unit_index"_s, 2},
                               {u"outcome"_s, outcome}};
        const QString lines = QString::fromUtf8(QJsonDocument(line).toJson(QJsonDocument::Compact)) + u'\n';
        // A copy of the working file, as a whole-file retranslation makes, keeps nothing.
        FinishedUnitsFile::record(*file, Language::de, path + u"-retranslate-1"_s, lines);
        FinishedUnitsFile::record(*file, Language::de, path, lines);
        SessionRecorder::finishSaves();
        QVERIFY(QFile::exists(kept));
        QVERIFY(!QFile::exists(FinishedUnitsFile::pathOf(path + u"-retranslate-1"_s)));

        SessionRecorder recorder(state, std::nullopt);
        recorder.flush();
        // While the job runs, neither the working file nor the records hold the unit.
        QVERIFY(QFile::exists(kept));
        QVERIFY(storedSession(recorder.sessionId()));
        QCOMPARE(storedSession(recorder.sessionId())->units.last().state, UnitTranslationState::pending);

        // Continue after a crash takes the unit in: its translation into the working file, its
        // verdict into the records the run starts with.
        File::UnitScores verdicts;
        QVERIFY(FinishedUnitsFile::takeIn(path, verdicts));
        const XLIFFDocument document(FileAccess::readAll(path));
        QCOMPARE(document.files.first().body.translationUnits.last().target,
                 failed ? std::nullopt : std::optional(u"Schlie\u00DFen."_s));
        QCOMPARE(verdicts.value(u"3"_s).score, failed ? -1 : 9);
        QCOMPARE(verdicts.value(u"3"_s).hasFailed(), failed);

        // Once the records hold the verdict too, the next save holds everything and lets it go.
        file->qualityScores().insert(Language::de, verdicts);
        state->noteWorkingFilesChanged();
        recorder.flush();
        QVERIFY(!QFile::exists(kept));
        const TranslationUnit unit = storedSession(recorder.sessionId())->units.last();
        QCOMPARE(unit.state, failed ? UnitTranslationState::pending : UnitTranslationState::completed);
        QCOMPARE(unit.score, std::optional<qint64>(failed ? -1 : 9));
    }

    // The side file is the application's own: made for the user alone, and a link planted in
    // its place gets nothing and goes with the next save.
    void theFinishedUnitsGoToNoLink()
    {
        const FilePtr file = recordedDocument(u"LINKED"_s);
        const auto state = stateWith({file});
        const QString path = file->xliffPaths().value(Language::de).toLocalFile();
        const QString kept = FinishedUnitsFile::pathOf(path);
        QTemporaryDir elsewhere;
        const QString planted = elsewhere.filePath(u"mine.txt"_s);
        FileAccess::writeAtomically(planted, "mine\n");
        QVERIFY(QFile::link(planted, kept));

        FinishedUnitsFile::record(*file, Language::de, path, outcomeLine(u"3"_s, 2, u"Zu."_s));
        SessionRecorder::finishSaves();
        QCOMPARE(FileAccess::readAll(planted), QByteArray("mine\n"));
        File::UnitScores verdicts;
        QVERIFY(!FinishedUnitsFile::takeIn(path, verdicts));
        SessionRecorder recorder(state, std::nullopt);
        recorder.flush();
        QVERIFY(!QFileInfo(kept).isSymLink());
        QCOMPARE(FileAccess::readAll(planted), QByteArray("mine\n"));

        FinishedUnitsFile::record(*file, Language::de, path, outcomeLine(u"3"_s, 2, u"Zu."_s));
        SessionRecorder::finishSaves();
        QCOMPARE(QFile::permissions(kept), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ReadUser | QFileDevice::WriteUser);
    }

    // A line a crash cut short spoils no outcome kept after it.
    void aLineCutShortIsLeftOutAlone()
    {
        const FilePtr file = recordedDocument(u"CUT"_s);
        const QString path = file->xliffPaths().value(Language::de).toLocalFile();
        const QString kept = FinishedUnitsFile::pathOf(path);
        FinishedUnitsFile::record(*file, Language::de, path, outcomeLine(u"2"_s, 1, u"Leer."_s));
        SessionRecorder::finishSaves();
        QVERIFY(QFile::resize(kept, QFileInfo(kept).size() - 12));
        FinishedUnitsFile::record(*file, Language::de, path, outcomeLine(u"3"_s, 2, u"Zu."_s));
        SessionRecorder::finishSaves();

        File::UnitScores verdicts;
        QVERIFY(FinishedUnitsFile::takeIn(path, verdicts));
        const QList<XLIFFTranslationUnit> units =
            XLIFFDocument::read(QUrl::fromLocalFile(path)).files.first().body.translationUnits;
        QCOMPARE(units.at(1).target, std::nullopt);
        QCOMPARE(units.at(2).target, std::optional(u"Zu."_s));
        QCOMPARE(verdicts.keys(), QStringList{u"3"_s});
    }

    // The user's save of a unit whose outcome a job reports too (the save that would have let the
    // outcome go never came): Continue keeps the user's text and the other outcomes, whether the
    // outcome was kept before the save, was on its way to the side file when the save came, or
    // came after the save from the job that had the file out.
    void aSaveOfAUnitStandsOverItsOutcome_data()
    {
        QTest::addColumn<QString>("outcomeOf3");
        QTest::newRow("kept before") << u"kept before"_s;
        QTest::newRow("on its way") << u"on its way"_s;
        QTest::newRow("reported after") << u"reported after"_s;
    }

    void aSaveOfAUnitStandsOverItsOutcome()
    {
        QFETCH(QString, outcomeOf3);
        const FilePtr file = recordedDocument(u"STALE"_s);
        const auto state = stateWith({file});
        const QString path = file->xliffPaths().value(Language::de).toLocalFile();
        std::shared_ptr<WorkingFileWrites::UnitsWritten> followed;
        WorkingFileWrites::shared().enqueue(
            [&] { followed = WorkingFileWrites::shared().followUnitsWritten(path); });
        WorkingFileWrites::shared().waitForQueued();
        const auto record = [&](const QString &lines) {
            FinishedUnitsFile::record(*file, Language::de, path, lines, followed);
        };
        record(outcomeLine(u"1"_s, 0, u"Auf."_s));
        SessionRecorder::finishSaves();

        QSemaphore held;
        if (outcomeOf3 == u"kept before"_s) {
            record(outcomeLine(u"3"_s, 2, u"Zu."_s));
            SessionRecorder::finishSaves();
        } else if (outcomeOf3 == u"on its way"_s) {
            TranslationSessionManager::savingThread()->start([&held] { held.acquire(); });
            record(outcomeLine(u"3"_s, 2, u"Zu."_s));
        }
        UnifiedReviewViewModel review(state);
        QCOMPARE(savedOutcome(review.saveTranslation(
                     {u"3"_s, file, Language::de, file->xliffPaths().value(Language::de)},
                     u"Schlie\u00DFen, von Hand."_s)),
                 UnifiedReviewViewModel::SaveFailure());
        held.release();
        if (outcomeOf3 == u"reported after"_s)
            record(outcomeLine(u"3"_s, 2, u"Zu."_s));
        SessionRecorder::finishSaves();

        File::UnitScores verdicts;
        QVERIFY(FinishedUnitsFile::takeIn(path, verdicts));
        const QList<XLIFFTranslationUnit> units =
            XLIFFDocument::read(QUrl::fromLocalFile(path)).files.first().body.translationUnits;
        QCOMPARE(units.at(0).target, std::optional(u"Auf."_s));
        QCOMPARE(units.at(2).target, std::optional(u"Schlie\u00DFen, von Hand."_s));
        QCOMPARE(verdicts.keys(), QStringList{u"1"_s});
    }

    // A side file that holds nothing that can be read is read once, by the next save, and goes.
    void aSideFileOfNothingReadableGoesWithTheNextSave()
    {
        const FilePtr file = recordedDocument(u"UNREAD"_s);
        const auto state = stateWith({file});
        const QString path = file->xliffPaths().value(Language::de).toLocalFile();
        const QString kept = FinishedUnitsFile::pathOf(path);
        FileAccess::writeAtomically(kept, "{\"event_type\":\"unit_comp\n\x01\x02 not an outcome\n");
        File::UnitScores verdicts;
        QVERIFY(!FinishedUnitsFile::takeIn(path, verdicts));
        SessionRecorder recorder(state, std::nullopt);
        recorder.flush();
        QVERIFY(!QFile::exists(kept));
        QVERIFY(storedSession(recorder.sessionId()));
    }

    void eachChangeOfTheWorkIsSavedAndTheLastOneSurvivesTheEnd()
    {
        const FilePtr file = recordedDocument(u"DOC"_s);
        const auto state = stateWith({file});
        QUuid id;
        {
            SessionRecorder recorder(state, std::nullopt);
            id = recorder.sessionId();
            // Changes while a save runs become one more save, made before the recorder goes: the
            // last unit is translated, then the first one's translation is taken away.
            for (const bool last : {true, false}) {
                XLIFFDocument document(
                    FileAccess::readAll(file->xliffPaths().value(Language::de).toLocalFile()));
                QList<XLIFFTranslationUnit> &units = document.files.first().body.translationUnits;
                if (last)
                    units.last().target = u"Zumachen."_s;
                else
                    units.first().target.reset();
                FileAccess::writeAtomically(file->xliffPaths().value(Language::de).toLocalFile(),
                                            document.xmlData());
                state->noteWorkingFilesChanged();
            }
        }
        SessionRecorder::finishSaves();
        const std::optional<TranslationSession> session = storedSession(id);
        QVERIFY(session);
        QCOMPARE(session->units.last().state, UnitTranslationState::completed);
        QCOMPARE(session->units.first().state, UnitTranslationState::pending);
        // Nothing of the lock is left once the recorder has gone: another window may take it.
        QVERIFY(!sessionStore().isInUse(id));
    }

    // A recorder that goes (the window quits) waits for no save: the one still to make is made
    // on the saving thread after those before it, the session locked until it is on disk.
    void goingAwayLeavesItsLastSaveToTheSavingThread()
    {
        const auto state = stateWith({recordedDocument(u"DOC"_s)});
        QSemaphore held;
        QSemaphore released;
        TranslationSessionManager::savingThread()->start([&] {
            held.release();
            released.tryAcquire(1, 60000);
        });
        held.acquire();
        QUuid id;
        {
            SessionRecorder recorder(state, std::nullopt);
            id = recorder.sessionId();
            // The last change: the run has finished, so its untranslated unit failed.
            recorder.setRunFinished(true);
        }
        // Gone while every save waits: nothing is on disk yet, and the session is still in use.
        QVERIFY(!storedSession(id));
        QVERIFY(sessionStore().isInUse(id));
        released.release();
        SessionRecorder::finishSaves();
        const std::optional<TranslationSession> session = storedSession(id);
        QVERIFY(session);
        QCOMPARE(statesOf(*session),
                 (QList<UnitTranslationState>{UnitTranslationState::completed, UnitTranslationState::skipped,
                                              UnitTranslationState::failed}));
        QVERIFY(!sessionStore().isInUse(id));
    }

    void exportingEverythingCompletesTheSessionUntilTheWorkChanges()
    {
        const auto state = stateWith({recordedDocument(u"DOC"_s)});
        SessionRecorder recorder(state, std::nullopt);
        recorder.setRunFinished(true);
        recorder.markComplete();
        recorder.flush();
        QTRY_VERIFY(storedSession(recorder.sessionId()) && storedSession(recorder.sessionId())->isComplete);
        QVERIFY(!sessionStore().loadIncompleteSession());

        // An edit after the export is not exported: the session is offered again.
        state->noteWorkingFilesChanged();
        recorder.flush();
        QTRY_VERIFY(!storedSession(recorder.sessionId())->isComplete);
    }

    void startingOverDeletesTheSession_data()
    {
        QTest::addColumn<bool>("whileSaving");
        QTest::newRow("no save under way") << false;
        QTest::newRow("a save under way") << true;
    }
    // Starting over waits for no save on the window's thread, and no save asked for before
    // brings the session back: it is deleted after them, and the next start offers nothing.
    void startingOverDeletesTheSession()
    {
        QFETCH(bool, whileSaving);
        const auto state = stateWith({recordedDocument(u"DOC"_s)});
        auto recorder = std::make_unique<SessionRecorder>(state, std::nullopt);
        const QUuid id = recorder->sessionId();
        recorder->flush();
        QTRY_VERIFY(storedSession(id));
        QSemaphore held;
        QSemaphore released;
        std::atomic_bool heldEnded{false};
        if (whileSaving) {
            TranslationSessionManager::savingThread()->start([&] {
                held.release();
                released.tryAcquire(1, 60000);
                heldEnded = true;
            });
            held.acquire();
            // A change of the work: its save waits behind the held one.
            state->noteWorkingFilesChanged();
        }
        recorder->discard();
        // Back at once, the save still waiting.
        QVERIFY(!heldEnded);
        released.release();
        // Later changes save nothing, nor does the recorder's end.
        state->noteWorkingFilesChanged();
        recorder.reset();
        SessionRecorder::finishSaves();
        const QString path = StoredSessions::path(sessionStore(), id);
        QVERIFY(!QFile::exists(path));
        QVERIFY(!QFile::exists(QFileInfo(path).path() + u'/' + QFileInfo(path).completeBaseName() + u".units"_s));
        QVERIFY(!sessionStore().loadIncompleteSession());
    }

    void aContinuedSessionKeepsItsIdUnlessAnotherWindowHasIt()
    {
        TranslationSession stored;
        stored.createdAt = QDateTime::currentDateTimeUtc().addDays(-2);
        const auto state = stateWith({recordedDocument(u"DOC"_s)});
        SessionRecorder continued(state, stored);
        QCOMPARE(continued.sessionId(), stored.id);
        continued.flush();
        QTRY_VERIFY(storedSession(stored.id));
        QCOMPARE(storedSession(stored.id)->createdAt, stored.createdAt);

        // A second window continuing the same session at the same moment records its own.
        SessionRecorder second(state, stored);
        QVERIFY(second.sessionId() != stored.id);
    }

    void aSessionAnotherWindowRecordsIsNeitherOfferedNorRemoved()
    {
        const auto state = stateWith({recordedDocument(u"DOC"_s)});
        auto recorder = std::make_unique<SessionRecorder>(state, std::nullopt);
        recorder->setRunFinished(true);
        recorder->markComplete();
        recorder->flush();
        const QUuid id = recorder->sessionId();
        QTRY_VERIFY(storedSession(id) && storedSession(id)->isComplete);
        // Stored long ago, as a window left open for days would have it.
        TranslationSession old = *storedSession(id);
        old.updatedAt = QDateTime::currentDateTime().addDays(-30);
        QVERIFY(StoredSessions::write(sessionStore(), old));
        QVERIFY(sessionStore().isInUse(id));
        sessionStore().cleanupCompletedSessions(7);
        QVERIFY(storedSession(id));

        // Unfinished and still recorded: not offered to another window.
        old.isComplete = false;
        QVERIFY(StoredSessions::write(sessionStore(), old));
        QVERIFY(!sessionStore().loadIncompleteSession());

        // Once the window has gone, and its last save with it, the session is offered.
        recorder.reset();
        SessionRecorder::finishSaves();
        QVERIFY(StoredSessions::write(sessionStore(), old));
        QVERIFY(!sessionStore().isInUse(id));
        QCOMPARE(sessionStore().loadIncompleteSession()->id, id);
    }

    // A save records the units that changed since the save before, beside the record of every
    // unit, which stays as it was; a line a crash cut short loses nothing recorded before it.
    void aSaveRecordsOnlyTheUnitsThatChanged()
    {
        const FilePtr first = recordedDocument(u"FIRST"_s);
        const FilePtr second = recordedDocument(u"SECOND"_s);
        const auto state = stateWith({first, second});
        SessionRecorder recorder(state, std::nullopt);
        recorder.flush();
        const QString unitsPath = sessionStore().unitsRecordPaths(recorder.sessionId()).first();
        const std::optional<FileAccess::Version> whole = FileAccess::versionOf(unitsPath);
        QVERIFY(whole);

        // An edit of one unit, and a verdict of another.
        translateInWorkingFile(first, u"3"_s, u"Schließen."_s);
        File::UnitScores scores;
        scores.insert(u"1"_s, UnitQualityScore(u"1"_s, 9, u"Fine."_s, u"Reads well."_s, 1, u"Open."_s));
        first->qualityScores().insert(Language::de, scores);
        state->noteWorkingFilesChanged();
        recorder.flush();
        QCOMPARE(FileAccess::versionOf(unitsPath), whole);
        // The line that names the units file, and one for each unit that changed.
        QCOMPARE(changeLinesOf(recorder.sessionId()).size(), 3);
        std::optional<TranslationSession> session = storedSession(recorder.sessionId());
        QVERIFY(session);
        QCOMPARE(statesOf(*session), (QList<UnitTranslationState>{UnitTranslationState::completed,
                                                                   UnitTranslationState::skipped,
                                                                   UnitTranslationState::completed,
                                                                   UnitTranslationState::completed,
                                                                   UnitTranslationState::skipped,
                                                                   UnitTranslationState::pending}));
        QCOMPARE(session->units.first().score, 9);
        QCOMPARE(session->progress, 5.0 / 6);

        // A crash cut the last line short: it is left out alone, and the next change lands.
        {
            QFile changes(sessionStore().unitsRecordPaths(recorder.sessionId()).last());
            QVERIFY(changes.open(QIODevice::Append));
            changes.write("{\"attemptCount\":0,\"fileId\":\"SECO");
        }
        translateInWorkingFile(second, u"3"_s, u"Schließen."_s);
        state->noteWorkingFilesChanged();
        recorder.flush();
        QCOMPARE(FileAccess::versionOf(unitsPath), whole);
        session = storedSession(recorder.sessionId());
        QVERIFY(session);
        QCOMPARE(statesOf(*session).last(), UnitTranslationState::completed);
        QCOMPARE(session->units.first().score, 9);
        QCOMPARE(session->progress, 1.0);
    }

    void aSavedUnitIsRecordedWithoutReadingItsWorkingFile_data()
    {
        QTest::addColumn<bool>("continued");
        QTest::addColumn<bool>("writtenByAJobToo");
        QTest::newRow("in the run that made the records") << false << false;
        QTest::newRow("in a continued run") << true << false;
        QTest::newRow("with a job's write between the saves") << false << true;
    }

    // The units saved in the review reach the records without the working file being read again
    // (at hundreds of megabytes that read is most of a save); anything else that writes the file
    // has it read.
    void aSavedUnitIsRecordedWithoutReadingItsWorkingFile()
    {
        QFETCH(bool, continued);
        QFETCH(bool, writtenByAJobToo);
        const FilePtr file = recordedDocument(u"SAVED"_s);
        const QString path = file->xliffPaths().value(Language::de).toLocalFile();
        const auto state = stateWith({file});
        auto recorder = std::make_unique<SessionRecorder>(state, std::nullopt);
        recorder->flush();
        if (continued) {
            const QUuid id = recorder->sessionId();
            recorder.reset();
            SessionRecorder::finishSaves();
            const std::optional<TranslationSession> stored = storedSession(id);
            QVERIFY(stored);
            recorder = std::make_unique<SessionRecorder>(state, stored, SessionRecorder::recordedOf(*stored));
            recorder->flush();
        }

        saveInWorkingFile(file, u"3"_s, u"Schließen."_s);
        if (writtenByAJobToo)
            translateInWorkingFile(file, u"2"_s, u"Leer."_s);
        saveInWorkingFile(file, u"1"_s, u"Aufmachen."_s);
        file->qualityScores()[Language::de].insert(u"3"_s, UnitQualityScore(u"3"_s, 8, u"Fine."_s, {}, 1, {}));
        const OpenWatch watch(path);
        QVERIFY(watch.watching());
        state->noteWorkingFilesChanged();
        recorder->flush();
        QCOMPARE(watch.opened(), writtenByAJobToo);
        const std::optional<TranslationSession> session = storedSession(recorder->sessionId());
        QVERIFY(session);
        QCOMPARE(statesOf(*session),
                 (QList<UnitTranslationState>{UnitTranslationState::completed,
                                              writtenByAJobToo ? UnitTranslationState::completed
                                                               : UnitTranslationState::skipped,
                                              UnitTranslationState::completed}));
        QCOMPARE(session->units.last().score, 8);
        QCOMPARE(session->progress, 1.0);
    }

    void anEmptiedUnitIsNeitherDoneNorFailed_data()
    {
        QTest::addColumn<bool>("savedInReview");
        QTest::newRow("saved empty in the review") << true;
        QTest::newRow("emptied by hand") << false;
    }

    // A unit whose working file holds a blank target after the run is not translated, and the
    // run did not fail it: it does not count as done, gives no failure, and leaves the run
    // finished; a continued run records it so, and a retry translates it.
    void anEmptiedUnitIsNeitherDoneNorFailed()
    {
        QFETCH(bool, savedInReview);
        const FilePtr file = recordedDocument(u"EMPTIED"_s);
        const auto state = stateWith({file});
        QUuid id;
        {
            SessionRecorder recorder(state, std::nullopt);
            recorder.setRunFinished(true);
            recorder.flush();
            id = recorder.sessionId();
            if (savedInReview)
                saveInWorkingFile(file, u"1"_s, QString());
            else
                translateInWorkingFile(file, u"1"_s, u"  "_s);
            state->noteWorkingFilesChanged();
            recorder.flush();
        }
        SessionRecorder::finishSaves();
        using S = UnitTranslationState;
        const QList<S> emptied{S::emptied, S::skipped, S::failed};
        std::optional<TranslationSession> stored = storedSession(id);
        QVERIFY(stored);
        QCOMPARE(statesOf(*stored), emptied);
        QCOMPARE(stored->progress, 1.0 / 3);
        QVERIFY(stored->isTranslated());
        QVERIFY(!stored->units.first().verdict());

        // Continued, with a verdict for it that changes its record alone.
        file->qualityScores()[Language::de].insert(u"1"_s,
                                                   UnitQualityScore(u"1"_s, 8, u"Fine."_s, {}, 1, {}));
        SessionRecorder recorder(state, stored, SessionRecorder::recordedOf(*stored));
        recorder.flush();
        stored = storedSession(id);
        QVERIFY(stored);
        QCOMPARE(statesOf(*stored), emptied);
        QCOMPARE(stored->units.first().score, 8);
        QCOMPARE(stored->progress, 1.0 / 3);

        // A retry starts: it is one of the units the run translates.
        recorder.setRunFinished(false);
        recorder.flush();
        stored = storedSession(id);
        QVERIFY(stored);
        QCOMPARE(statesOf(*stored), (QList<S>{S::pending, S::skipped, S::pending}));
    }

    // A recorder that goes on with a stored session (Continue) records what changes from there:
    // its first saves add no record, and an edit adds its unit alone.
    void aContinuedSessionRecordsOnlyWhatChangesFromThere()
    {
        const FilePtr file = recordedDocument(u"GOESON"_s);
        File::UnitScores scores;
        scores.insert(u"1"_s, UnitQualityScore(u"1"_s, 7, u"Fine."_s, u"Reads well."_s, 1, u"Open."_s));
        UnitQualityScore failed(u"3"_s, -1, {}, {}, 1);
        failed.failure = u"No answer."_s;
        scores.insert(u"3"_s, failed);
        file->qualityScores().insert(Language::de, scores);
        QUuid id;
        {
            SessionRecorder recorder(stateWith({file}), std::nullopt);
            recorder.setRunFinished(true);
            recorder.flush();
            id = recorder.sessionId();
        }
        SessionRecorder::finishSaves();
        std::optional<TranslationSession> stored = storedSession(id);
        QVERIFY(stored);
        const std::optional<FileAccess::Version> whole =
            FileAccess::versionOf(sessionStore().unitsRecordPaths(id).first());
        const qsizetype recordedLines = changeLinesOf(id).size();

        // Continue: the run's state as the wizard rebuilds it, with the verdicts read.
        const FilePtr continued = recordedDocument(u"GOESON"_s);
        FileAccess::writeAtomically(continued->xliffPaths().value(Language::de).toLocalFile(),
                                    FileAccess::readAll(file->xliffPaths().value(Language::de).toLocalFile()));
        File::UnitScores read;
        for (const TranslationUnit &unit : stored->units) {
            if (std::optional<UnitQualityScore> verdict = unit.verdict())
                read.insert(verdict->unitId, *verdict);
        }
        QCOMPARE(read, scores);
        continued->qualityScores().insert(Language::de, read);
        const auto state = stateWith({continued});
        SessionRecorder recorder(state, stored, SessionRecorder::recordedOf(*stored));
        recorder.setRunFinished(true);
        recorder.flush();
        QCOMPARE(FileAccess::versionOf(sessionStore().unitsRecordPaths(id).first()), whole);
        QCOMPARE(changeLinesOf(id).size(), recordedLines);

        translateInWorkingFile(continued, u"3"_s, u"Schließen."_s);
        state->noteWorkingFilesChanged();
        recorder.flush();
        QCOMPARE(FileAccess::versionOf(sessionStore().unitsRecordPaths(id).first()), whole);
        QCOMPARE(changeLinesOf(id).size(), std::max<qsizetype>(recordedLines, 1) + 1);
        stored = storedSession(id);
        QVERIFY(stored);
        QCOMPARE(statesOf(*stored).last(), UnitTranslationState::completed);
        QCOMPARE(stored->units.first().score, 7);
    }
    void aLinkOrFolderInThePlaceOfTheChangesLeavesLaterSavesRecorded_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::newRow("a link to a file elsewhere") << false;
        QTest::newRow("a folder") << true;
    }

    // What takes the place of the record of changes is never written through; the save records
    // every unit again, and the saves after it record their changes as before.
    void aLinkOrFolderInThePlaceOfTheChangesLeavesLaterSavesRecorded()
    {
        QFETCH(bool, folder);
        const FilePtr file = recordedDocument(u"PLANTED"_s);
        const auto state = stateWith({file});
        SessionRecorder recorder(state, std::nullopt);
        recorder.flush();
        const QString changes = sessionStore().unitsRecordPaths(recorder.sessionId()).last();
        QTemporaryDir elsewhere;
        const QString planted = elsewhere.filePath(u"mine.txt"_s);
        FileAccess::writeAtomically(planted, "mine\n");
        QVERIFY(folder ? QDir().mkdir(changes) : QFile::link(planted, changes));

        saveInWorkingFile(file, u"3"_s, u"Schlie\u00DFen."_s);
        state->noteWorkingFilesChanged();
        recorder.flush();
        std::optional<TranslationSession> stored = storedSession(recorder.sessionId());
        QVERIFY(stored);
        QCOMPARE(statesOf(*stored).last(), UnitTranslationState::completed);
        QCOMPARE(FileAccess::readAll(planted), QByteArray("mine\n"));
        QVERIFY(!QFileInfo(changes).isSymLink());

        // The next change goes to a record of changes of the session's own.
        const std::optional<FileAccess::Version> whole =
            FileAccess::versionOf(sessionStore().unitsRecordPaths(recorder.sessionId()).first());
        file->qualityScores()[Language::de].insert(u"3"_s,
                                                   UnitQualityScore(u"3"_s, 8, u"Fine."_s, {}, 1, {}));
        state->noteWorkingFilesChanged();
        recorder.flush();
        QCOMPARE(FileAccess::versionOf(sessionStore().unitsRecordPaths(recorder.sessionId()).first()), whole);
        QVERIFY(QFileInfo(changes).isFile() && !QFileInfo(changes).isSymLink());
        stored = storedSession(recorder.sessionId());
        QVERIFY(stored);
        QCOMPARE(stored->units.last().score, 8);
        QCOMPARE(FileAccess::readAll(planted), QByteArray("mine\n"));
    }

    void aWorkingFileThatCannotBeReadMakesNoSaveWhole_data()
    {
        QTest::addColumn<bool>("fromTheStart");
        QTest::newRow("damaged after the first save") << false;
        QTest::newRow("damaged from the first save on") << true;
    }

    // While one working file cannot be read, the saves record the others' changes beside the
    // units file, the quit's save too; the damaged file's records stay as they were until it can
    // be read again.
    void aWorkingFileThatCannotBeReadMakesNoSaveWhole()
    {
        QFETCH(bool, fromTheStart);
        const FilePtr readable = recordedDocument(u"READABLE"_s);
        const FilePtr damaged = recordedDocument(u"DAMAGED"_s);
        const QString damagedPath = damaged->xliffPaths().value(Language::de).toLocalFile();
        const QByteArray intact = FileAccess::readAll(damagedPath);
        const auto state = stateWith({readable, damaged});
        if (fromTheStart)
            FileAccess::writeAtomically(damagedPath, "<?xml version=\"1.0\"?><xliff");
        QUuid id;
        std::optional<FileAccess::Version> whole;
        {
            SessionRecorder recorder(state, std::nullopt);
            recorder.flush();
            id = recorder.sessionId();
            whole = FileAccess::versionOf(sessionStore().unitsRecordPaths(id).first());
            QVERIFY(whole);
            if (!fromTheStart) {
                FileAccess::writeAtomically(damagedPath, "<?xml version=\"1.0\"?><xliff");
                state->noteWorkingFilesChanged();
                recorder.flush();
            }
            translateInWorkingFile(readable, u"3"_s, u"Schlie\u00DFen."_s);
            state->noteWorkingFilesChanged();
            recorder.flush();
            QCOMPARE(FileAccess::versionOf(sessionStore().unitsRecordPaths(id).first()), whole);
            // The quit's save.
            translateInWorkingFile(readable, u"1"_s, u"Auf."_s);
            state->noteWorkingFilesChanged();
        }
        SessionRecorder::finishSaves();
        QCOMPARE(FileAccess::versionOf(sessionStore().unitsRecordPaths(id).first()), whole);
        std::optional<TranslationSession> stored = storedSession(id);
        QVERIFY(stored);
        using S = UnitTranslationState;
        const QList<S> readableStates{S::completed, S::skipped, S::completed};
        const QList<S> damagedStates{S::completed, S::skipped, S::pending};
        QCOMPARE(statesOf(*stored), fromTheStart ? readableStates : readableStates + damagedStates);

        // Read again once it can be: its units are recorded as it holds them.
        FileAccess::writeAtomically(damagedPath, intact);
        translateInWorkingFile(damaged, u"3"_s, u"Zu."_s);
        SessionRecorder recorder(state, stored, SessionRecorder::recordedOf(*stored));
        recorder.flush();
        stored = storedSession(id);
        QVERIFY(stored);
        QCOMPARE(statesOf(*stored), readableStates + readableStates);
    }

    // A session an earlier build recorded, whose changes name their units file by its place and
    // times, goes on with every record; its first change writes the records whole, tied from there.
    void aSessionOfAnEarlierBuildGoesOnAndIsTiedAtItsFirstChange()
    {
        const FilePtr file = recordedDocument(u"EARLIER"_s);
        const auto state = stateWith({file});
        QUuid id;
        {
            SessionRecorder recorder(state, std::nullopt);
            recorder.flush();
            id = recorder.sessionId();
            file->qualityScores()[Language::de].insert(u"1"_s,
                                                       UnitQualityScore(u"1"_s, 7, u"Fine."_s, {}, 1, {}));
            state->noteWorkingFilesChanged();
        }
        SessionRecorder::finishSaves();
        // As the earlier build left the files.
        const QString unitsPath = sessionStore().unitsRecordPaths(id).first();
        const QString changesPath = sessionStore().unitsRecordPaths(id).last();
        QByteArray units = FileAccess::readAll(unitsPath);
        QVERIFY(units.startsWith("{\"generation\":"));
        FileAccess::writeAtomically(unitsPath, units.sliced(units.indexOf('\n') + 1));
        QByteArray changes = FileAccess::readAll(changesPath);
        changes = "{\"units\":\"" + FileAccess::versionOf(unitsPath)->text() + "\"}" +
                  changes.sliced(changes.indexOf('\n'));
        FileAccess::writeAtomically(changesPath, changes);

        std::optional<TranslationSession> stored = storedSession(id);
        QVERIFY(stored);
        QCOMPARE(stored->units.first().score, 7);
        SessionRecorder recorder(state, stored, SessionRecorder::recordedOf(*stored));
        recorder.flush();
        translateInWorkingFile(file, u"3"_s, u"Schlie\u00DFen."_s);
        state->noteWorkingFilesChanged();
        recorder.flush();
        QVERIFY(FileAccess::readAll(unitsPath).startsWith("{\"generation\":1}\n["));
        stored = storedSession(id);
        QVERIFY(stored);
        QCOMPARE(stored->units.first().score, 7);
        QCOMPARE(statesOf(*stored).last(), UnitTranslationState::completed);
    }

    void theChangesAreTakenIntoTheUnitsFileOnceTheyOutgrowIt_data()
    {
        QTest::addColumn<bool>("atTheQuit");
        QTest::newRow("while the run goes on") << false;
        QTest::newRow("at the quit, then after Continue") << true;
    }

    // Past ten thousand records of changes, and past half the records, the next save writes the
    // units file whole and starts the changes afresh; the quit leaves that to the next run,
    // whose first save takes them in.
    void theChangesAreTakenIntoTheUnitsFileOnceTheyOutgrowIt()
    {
        QFETCH(bool, atTheQuit);
        constexpr int units = 2500;
        const FilePtr file = documentOfUnits(u"GROWN"_s, units);
        const auto state = stateWith({file});
        auto recorder = std::make_unique<SessionRecorder>(state, std::nullopt);
        recorder->flush();
        const QUuid id = recorder->sessionId();
        const QString unitsPath = sessionStore().unitsRecordPaths(id).first();
        const QString changesPath = sessionStore().unitsRecordPaths(id).last();
        const std::optional<FileAccess::Version> whole = FileAccess::versionOf(unitsPath);
        // Four rounds make ten thousand records of changes, which are not yet too many; the fifth
        // round still goes beside them.
        for (int round = 1; round <= 5; ++round) {
            translateAll(file, round % 2 == 1);
            state->noteWorkingFilesChanged();
            recorder->flush();
            QCOMPARE(FileAccess::versionOf(unitsPath), whole);
        }
        QCOMPARE(changeLinesOf(id).size(), 1 + 5 * units);

        translateInWorkingFile(file, u"0"_s, std::nullopt);
        if (!atTheQuit) {
            state->noteWorkingFilesChanged();
            recorder->flush();
            QVERIFY(FileAccess::versionOf(unitsPath) != whole);
            QVERIFY(!QFileInfo::exists(changesPath));
        } else {
            // The save asked for as the window goes runs once the application finishes its saves.
            QSemaphore held;
            QSemaphore released;
            TranslationSessionManager::savingThread()->start([&] {
                held.release();
                released.acquire();
            });
            held.acquire();
            state->noteWorkingFilesChanged();
            recorder.reset();
            std::thread quit([] { SessionRecorder::finishSaves(); });
            QTRY_VERIFY(SessionRecorder::finishingSaves());
            released.release();
            quit.join();
            QCOMPARE(FileAccess::versionOf(unitsPath), whole);
            QCOMPARE(changeLinesOf(id).size(), 2 + 5 * units);

            // Continue: the first save takes them in.
            const std::optional<TranslationSession> stored = storedSession(id);
            QVERIFY(stored);
            recorder = std::make_unique<SessionRecorder>(state, stored, SessionRecorder::recordedOf(*stored));
            recorder->flush();
            QVERIFY(FileAccess::versionOf(unitsPath) != whole);
            QVERIFY(!QFileInfo::exists(changesPath));
        }
        const std::optional<TranslationSession> stored = storedSession(id);
        QVERIFY(stored);
        QCOMPARE(stored->units.size(), units);
        QCOMPARE(stored->units.first().state, UnitTranslationState::pending);
        QCOMPARE(stored->units.last().state, UnitTranslationState::completed);
    }
};

QTEST_MAIN(TestSessionRecorder)
#include "tst_SessionRecorder.moc"
