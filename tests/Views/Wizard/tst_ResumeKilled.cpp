// A run in another process: a second start leaves it alone while that process runs, and once
// the process has been killed mid-run, the next start continues it.
#include "Drellin/App/AppTheme.h"
#include "Drellin/Models/XLIFFDocument.h"
#include "Drellin/Services/FinishedUnitsFile.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Drellin/ViewModels/SessionRecorder.h"
#include "Drellin/ViewModels/TranslationViewModel.h"
#include "Drellin/ViewModels/Wizard/TranslateWizardViewModel.h"

#include "ResumeFixture.h"

#include "support/StoredSessions.h"
#include "support/WorkingFileFixtures.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>

#include <signal.h>
#include <unistd.h>

#include <cstdio>

using namespace Qt::StringLiterals;
using Constants::Language;
using Constants::WizardStep;

namespace {

// Set for the second process of a test, which runs one of the functions below that skip otherwise.
constexpr char otherProcessVariable[] = "LIRN_TEST_RECORDING_PROCESS";

// This test program as a second process running `function`, which records a run and prints its
// session's id; killed when it is let go of.
struct OtherProcess
{
    explicit OtherProcess(const QString &function)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(otherProcessVariable), u"1"_s);
        process.setProcessEnvironment(environment);
        process.start(QCoreApplication::applicationFilePath(), {u"ResumeKilled"_s, function});
    }
    ~OtherProcess() { kill(); }
    OtherProcess(const OtherProcess &) = delete;
    OtherProcess &operator=(const OtherProcess &) = delete;

    // Waits until the process has said which session it records.
    QUuid recordedSession()
    {
        QString output;
        if (!QTest::qWaitFor(
                [&] { return (output += QString::fromUtf8(process.readAllStandardOutput())).contains(u"RECORDING "_s); },
                60000))
            return {};
        return QUuid::fromString(output.section(u"RECORDING "_s, 1).section(u'\n', 0, 0).trimmed());
    }
    // Kills the process as a crash would, and waits until it has gone.
    void kill()
    {
        if (process.state() != QProcess::NotRunning) {
            ::kill(pid_t(process.processId()), SIGKILL);
            process.waitForFinished();
        }
    }
    // Tells the session's id to the first process.
    static void printRecording(const QUuid &sessionId)
    {
        std::printf("RECORDING %s\n", qPrintable(TranslationSessionManager::idText(sessionId)));
        std::fflush(stdout);
    }

    QProcess process;
};

// The outcome lines kept for a working file that hand back a unit's translation.
qsizetype finishedUnitsKept(const QString &workingFile)
{
    QFile file(FinishedUnitsFile::pathOf(workingFile));
    return file.open(QIODevice::ReadOnly) ? file.readAll().count("\"event_type\":\"unit_completed\"") : 0;
}

} // namespace

class TestResumeKilled : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        AppTheme::apply(*qApp);
        WizardTestSupport::skipTours();
    }

    // Run as the second process of the next test: records a run that has finished its first
    // document and not its second, then waits to be killed.
    void recordsARunUntilKilled()
    {
        if (!qEnvironmentVariableIsSet(otherProcessVariable))
            QSKIP("runs only as the second process of killedWindowsSessionIsLeftAloneThenRecovered");
        const FilePtr notes = WorkingFileFixtures::fileWithWorkingFile(u"NOTES"_s, 2);
        const FilePtr guide = WorkingFileFixtures::fileWithWorkingFile(u"GUIDE"_s, 2);
        QVERIFY(notes && guide);
        auto state = std::make_shared<WizardState>();
        state->setFiles({notes, guide});
        state->setSelectedLanguages({Language::de});
        SessionRecorder recorder(state, std::nullopt);
        // The notes' job ends as a run's does: its working file holds the translations.
        const QString notesPath = notes->xliffPaths().value(Language::de).toLocalFile();
        XLIFFDocument document(FileAccess::readAll(notesPath));
        for (XLIFFTranslationUnit &unit : document.files.first().body.translationUnits)
            unit.target = u"[de] "_s + unit.source;
        FileAccess::writeAtomically(notesPath, document.xmlData());
        state->noteWorkingFilesChanged();
        QTRY_VERIFY(
            ResumeFixture::allUnitsAre(recorder.sessionId(), u"NOTES"_s, UnitTranslationState::completed));
        OtherProcess::printRecording(recorder.sessionId());
        QEventLoop().exec();
    }

    void killedWindowsSessionIsLeftAloneThenRecovered()
    {
        OtherProcess other(u"recordsARunUntilKilled"_s);
        const QUuid sessionId = other.recordedSession();
        QVERIFY(!sessionId.isNull());
        const QString sessionFile = StoredSessions::path(ResumeFixture::sessions(), sessionId);
        const QStringList workingFiles{*ResumeFixture::sessions().workingFilePath(u"NOTES"_s, Language::de),
                                       *ResumeFixture::sessions().workingFilePath(u"GUIDE"_s, Language::de)};

        // A second start while the other window runs: its start-up neither offers nor removes
        // anything of that window's run.
        {
            ResumeFixture::Start second;
            QVERIFY(second.shown());
            QVERIFY(!second.wizard()->recoverySession());
            QVERIFY(QFile::exists(sessionFile));
            for (const QString &path : workingFiles)
                QVERIFY2(QFile::exists(path), qPrintable(path));
        }

        // The other window's process is killed mid-run; the next start offers its run.
        other.kill();
        ParlvaneHarness harness;
        QVERIFY(ResumeFixture::prepareRunWithoutMemory(harness));
        ResumeFixture::Start next;
        QVERIFY(next.shown());
        TranslationWizard *wizard = next.wizard();
        QVERIFY(wizard->recoverySession());
        QCOMPARE(wizard->recoverySession()->id, sessionId);
        QCOMPARE(ResumeFixture::recoveryFact(wizard, u"progressFact"_s), u"50% Complete"_s);
        ResumeFixture::continueOffered(wizard);
        QCOMPARE(wizard->wizardViewModel()->currentStep(), WizardStep::translating);
        QTRY_COMPARE_WITH_TIMEOUT(wizard->wizardViewModel()->currentStep(), WizardStep::review,
                                  ResumeFixture::runTimeoutMs);
        QCOMPARE(ResumeFixture::requestsNaming(harness, u"of NOTES."_s), 0);
        QVERIFY(ResumeFixture::requestsNaming(harness, u"of GUIDE."_s) > 0);
        for (const QString &path : workingFiles) {
            const XLIFFDocument translated(FileAccess::readAll(path));
            for (const XLIFFTranslationUnit &unit : translated.files.first().body.translationUnits)
                QCOMPARE(unit.target, std::optional<QString>(u"[de] "_s + unit.source));
        }
    }

    // Run as the second process of the next test: translates the two documents into German
    // through the wizard, as a user does, until it is killed.
    void translatesUntilKilled()
    {
        if (!qEnvironmentVariableIsSet(otherProcessVariable))
            QSKIP("runs only as the second process of killedLateInAJobKeepsTheUnitsItFinished");
        ResumeFixture::Start start(ResumeFixture::twoDocuments());
        QVERIFY(start.shown());
        TranslationWizard *wizard = start.wizard();
        QVERIFY(ResumeFixture::chooseDocumentsAndLanguages(wizard, {Language::de}));
        wizard->goForward();
        QVERIFY(wizard->sessionRecorder());
        OtherProcess::printRecording(wizard->sessionRecorder()->sessionId());
        QEventLoop().exec();
    }

    // The application killed late in a job: the units the job had finished come back with their
    // translations and verdicts, counted as done on the card and the translating screen, and
    // Continue sends only those it had not, and the job not begun.
    void killedLateInAJobKeepsTheUnitsItFinished()
    {
        ParlvaneHarness harness;
        QVERIFY(ResumeFixture::prepareRunWithoutMemory(harness));
        // The notes' last sentence is never answered: the first job waits there, its other units
        // finished.
        const QString unanswered = u"Second paragraph here."_s;
        QVERIFY(ResumeFixture::leaveUnanswered(harness, unanswered));
        OtherProcess other(u"translatesUntilKilled"_s);
        const QUuid sessionId = other.recordedSession();
        QVERIFY(!sessionId.isNull());
        std::optional<TranslationSession> stored;
        QTRY_VERIFY_WITH_TIMEOUT((stored = ResumeFixture::storedSession(sessionId)), 30000);
        QHash<QString, QString> workingFiles;
        for (const SerializableFile &file : std::as_const(stored->files))
            workingFiles.insert(file.name, *ResumeFixture::sessions().workingFilePath(file.id, Language::de));
        const QString notes = workingFiles.value(u"notes.txt"_s);
        QVERIFY(!notes.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(finishedUnitsKept(notes), 2, ResumeFixture::runTimeoutMs);
        other.kill();
        // What the killed window's service had under way ends with it.
        QVERIFY(harness.waitUntilQuiet(60000));
        QVERIFY(harness.control(QJsonObject{{u"reset"_s, true}}));

        // The session was recorded before the job finished anything: its record counts none of
        // the units kept beside the notes' working file, which the card counts.
        stored = ResumeFixture::storedSession(sessionId);
        QVERIFY(stored);
        const qsizetype units = stored->units.size();
        const QString kept = QString::number(2 * 100 / units) + u"% Complete"_s;
        ResumeFixture::Start next;
        QVERIFY(next.shown());
        TranslationWizard *wizard = next.wizard();
        QVERIFY(wizard->recoverySession());
        QCOMPARE(wizard->recoverySession()->id, sessionId);
        QTRY_COMPARE(ResumeFixture::recoveryFact(wizard, u"progressFact"_s), kept);
        // The translating screen counts them as done from the start, and only the rest as sent.
        QVERIFY(harness.control(QJsonObject{{u"hold"_s, true}}));
        ResumeFixture::continueOffered(wizard);
        TranslationViewModel *run = wizard->translationRun();
        QTRY_VERIFY_WITH_TIMEOUT(run->inProgressCount() > 0, ResumeFixture::runTimeoutMs);
        QCOMPARE(run->completedCount(), 2);
        QCOMPARE(run->inProgressCount(), 1);
        QCOMPARE(run->totalCount(), units);
        QCOMPARE(run->percentageComplete(), 2 * 100 / units);
        QVERIFY(harness.control(QJsonObject{{u"hold"_s, false}}));
        QTRY_COMPARE_WITH_TIMEOUT(wizard->wizardViewModel()->currentStep(), WizardStep::review,
                                  ResumeFixture::runTimeoutMs);
        QCOMPARE(run->completedCount(), units);
        QCOMPARE(run->totalCount(), units);
        // Only the notes' unfinished unit and the guide's units are translated and judged.
        QStringList expected{unanswered};
        const XLIFFDocument guide(FileAccess::readAll(workingFiles.value(u"guide.md"_s)));
        for (const XLIFFTranslationUnit &unit : guide.files.first().body.translationUnits)
            expected.append(unit.source.trimmed());
        const QStringList sent = harness.translatedSources();
        QCOMPARE(sent, expected);
        qsizetype judged = 0;
        for (const QJsonValue &request : harness.recordedRequests())
            judged += request[u"task"_s].toString() == u"judgments"_s;
        QCOMPARE(judged, sent.size());
        // The review shows every unit translated, those finished before with their verdicts.
        UnifiedReviewViewModel *review = ResumeFixture::loadedReview(wizard);
        QVERIFY(review);
        QCOMPARE(review->allUnits().size(), 3 + expected.size() - 1);
        for (const XLIFFUnitContext &row : review->allUnits()) {
            QVERIFY2(row.translatedText.contains(u"[de] "_s), qPrintable(row.translatedText));
            QCOMPARE(row.failure, QString());
            QCOMPARE(row.file()->qualityScores().value(Language::de).value(row.xliffUnitId()).score, 9);
        }
        // The session holds them all now: what was kept beside the working file has gone.
        QTRY_VERIFY(!QFile::exists(FinishedUnitsFile::pathOf(notes)));
    }
};

QTEST_MAIN(TestResumeKilled)
#include "tst_ResumeKilled.moc"
