// A run in another process: a second start leaves it alone while that process runs, and once
// the process has been killed mid-run, the next start continues it.
#include "Drellin/App/AppTheme.h"
#include "Drellin/Models/XLIFFDocument.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Drellin/ViewModels/SessionRecorder.h"
#include "Drellin/ViewModels/Wizard/TranslateWizardViewModel.h"

#include "ResumeFixture.h"

#include "support/StoredSessions.h"
#include "support/WorkingFileFixtures.h"

#include <QApplication>
#include <QProcess>

#include <signal.h>
#include <unistd.h>

#include <cstdio>

using namespace Qt::StringLiterals;
using Constants::Language;
using Constants::WizardStep;

namespace {

// Set for the second process of killedWindowsSessionIsLeftAloneThenRecovered.
constexpr char otherProcessVariable[] = "LIRN_TEST_RECORDING_PROCESS";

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
        std::printf("RECORDING %s\n", qPrintable(TranslationSessionManager::idText(recorder.sessionId())));
        std::fflush(stdout);
        QEventLoop().exec();
    }

    void killedWindowsSessionIsLeftAloneThenRecovered()
    {
        QProcess other;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(otherProcessVariable), u"1"_s);
        other.setProcessEnvironment(environment);
        other.start(QCoreApplication::applicationFilePath(),
                    {u"ResumeKilled"_s, u"recordsARunUntilKilled"_s});
        const auto killOther = qScopeGuard([&] {
            if (other.state() != QProcess::NotRunning) {
                ::kill(pid_t(other.processId()), SIGKILL);
                other.waitForFinished();
            }
        });
        QString output;
        QTRY_VERIFY_WITH_TIMEOUT(
            (output += QString::fromUtf8(other.readAllStandardOutput())).contains(u"RECORDING "_s), 60000);
        const QUuid sessionId =
            QUuid::fromString(output.section(u"RECORDING "_s, 1).section(u'\n', 0, 0).trimmed());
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
        ::kill(pid_t(other.processId()), SIGKILL);
        QVERIFY(other.waitForFinished());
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
};

QTEST_MAIN(TestResumeKilled)
#include "tst_ResumeKilled.moc"
