// A run quit from its review whose own session file was cut short before the next start: the
// start says on the recovery card what it found and that the run cannot be continued, keeps its
// files (the user's edits among them) for as long as the user keeps it, and removes them all when
// the user discards it.
#include "Drellin/App/AppTheme.h"
#include "Drellin/ViewModels/Wizard/TranslateWizardViewModel.h"
#include "support/SavedEdits.h"
#include "support/StoredSessions.h"

#include "ResumeFixture.h"

#include <QApplication>

using namespace Qt::StringLiterals;
using Constants::Language;
using Constants::WizardStep;

class TestResumeDamagedSession : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        AppTheme::apply(*qApp);
        WizardTestSupport::skipTours();
    }

    void aSessionWhoseFileIsDamagedIsShownUntilItIsDiscarded()
    {
        ParlvaneHarness harness;
        QVERIFY(ResumeFixture::prepareRunWithoutMemory(harness));
        const QString edit = u"Von Hand verbessert."_s;
        QUuid id;
        QStringList workingFiles;
        {
            ResumeFixture::Start start(ResumeFixture::twoDocuments());
            UnifiedReviewViewModel *review = ResumeFixture::reviewAfterRun(start, {Language::de});
            QVERIFY(review);
            id = start.wizard()->sessionRecorder()->sessionId();
            QVERIFY(!savedOutcome(review->saveTranslation(
                ResumeFixture::editorUnitOf(review->allUnits().last(), Language::de), edit)));
            for (const FilePtr &file : start.wizard()->state()->files())
                workingFiles.append(file->xliffPaths().value(Language::de).toLocalFile());
        }
        QCOMPARE(workingFiles.size(), 2);
        const QString sessionFile = StoredSessions::path(ResumeFixture::sessions(), id);
        QVERIFY(QFile::resize(sessionFile, 200));

        for (const bool discard : {false, true}) {
            ResumeFixture::Start again;
            QVERIFY(again.shown());
            TranslationWizard *wizard = again.wizard();
            QVERIFY(!wizard->recoverySession());
            QVERIFY(wizard->recoveryLayer());
            QCOMPARE(ResumeFixture::recoveryFact(wizard, u"recoveryTitle"_s),
                     u"Session Could Not Be Restored"_s);
            QVERIFY2(ResumeFixture::recoveryFact(wizard, u"recoveryExplanation"_s)
                         .contains(u"its record is damaged and it cannot be continued"_s),
                     qPrintable(ResumeFixture::recoveryFact(wizard, u"recoveryExplanation"_s)));
            QCOMPARE(ResumeFixture::recoveryFact(wizard, u"filesFact"_s), u"2 Files"_s);
            QCOMPARE(ResumeFixture::recoveryFact(wizard, u"languagesFact"_s), u"1 Language (DE)"_s);
            QVERIFY(!wizard->recoveryLayer()->findChild<QAbstractButton *>(u"Continue Translation"_s));
            WizardTestSupport::grab(again.window.get(), u"recovery-damaged-session"_s);
            for (const QString &path : std::as_const(workingFiles))
                QVERIFY2(QFileInfo::exists(path), qPrintable(path));
            QVERIFY(std::any_of(workingFiles.cbegin(), workingFiles.cend(), [&](const QString &path) {
                return ResumeFixture::textOf(QUrl::fromLocalFile(path)).contains(edit);
            }));
            WizardTestSupport::click(wizard->recoveryLayer()->findChild<QAbstractButton *>(
                discard ? u"Discard and Start Fresh"_s : u"Keep for Now"_s));
            QTRY_VERIFY(!wizard->recoveryLayer());
            QCOMPARE(wizard->wizardViewModel()->currentStep(), WizardStep::upload);
        }
        // Discarded, nothing of the run is left, and the next start offers nothing.
        for (const QString &path : std::as_const(workingFiles))
            QVERIFY2(!QFileInfo::exists(path), qPrintable(path));
        QCOMPARE(ResumeFixture::sessionFilesLeft(id), QStringList());
        ResumeFixture::Start last;
        QVERIFY(last.shown());
        QVERIFY(!last.wizard()->recoveryLayer());
    }
};

QTEST_MAIN(TestResumeDamagedSession)
#include "tst_ResumeDamagedSession.moc"
