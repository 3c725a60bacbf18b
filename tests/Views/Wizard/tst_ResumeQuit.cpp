// Quitting after a run has been translated and edited in review, and starting again: the run is
// offered and continues in its review with every edit, without being translated again.
#include "Drellin/App/AppTheme.h"
#include "Drellin/ViewModels/SessionRecorder.h"
#include "Drellin/ViewModels/Wizard/TranslateWizardViewModel.h"
#include "support/SavedEdits.h"

#include "ResumeFixture.h"

#include <QApplication>

using namespace Qt::StringLiterals;
using Constants::Language;
using Constants::WizardStep;

class TestResumeQuit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        AppTheme::apply(*qApp);
        WizardTestSupport::skipTours();
    }

    void quittingKeepsTheRunAndContinueOpensItsReviewWithTheEdits_data()
    {
        QTest::addColumn<bool>("quitAtOnce");
        QTest::newRow("quit once the edit is recorded") << false;
        QTest::newRow("quit right after the save") << true;
    }
    void quittingKeepsTheRunAndContinueOpensItsReviewWithTheEdits()
    {
        QFETCH(bool, quitAtOnce);
        ParlvaneHarness harness;
        QVERIFY(ResumeFixture::prepareRunWithoutMemory(harness));
        const QString edit = u"Von Hand verbessert."_s;
        QUuid sessionId;
        qsizetype units = 0;
        // The session's record keeps no texts: its working file, which it names, holds the edit.
        QUrl workingFile;
        const auto recordsTheEdit = [&] {
            return ResumeFixture::storedSession(sessionId) &&
                   ResumeFixture::textOf(workingFile).contains(edit);
        };
        {
            // A fresh start: two documents into two languages, translated and edited in review.
            ResumeFixture::Start start(ResumeFixture::twoDocuments());
            QVERIFY(start.shown());
            TranslationWizard *wizard = start.wizard();
            QVERIFY(!wizard->recoverySession());
            QVERIFY(ResumeFixture::chooseDocumentsAndLanguages(wizard, {Language::de, Language::fr}));
            // Nothing is recorded before the run.
            QVERIFY(!wizard->sessionRecorder());
            wizard->goForward();
            QVERIFY(wizard->sessionRecorder());
            sessionId = wizard->sessionRecorder()->sessionId();
            QTRY_COMPARE_WITH_TIMEOUT(wizard->wizardViewModel()->currentStep(), WizardStep::review,
                                      ResumeFixture::runTimeoutMs);

            UnifiedReviewViewModel *review = ResumeFixture::loadedReview(wizard);
            QVERIFY(review);
            units = review->allUnits().size();
            const XLIFFUnitContext row = review->allUnits().last();
            const UnifiedReviewViewModel::EditorUnit unit{
                row.xliffUnitId(), row.file(), row.targetLanguage(),
                row.file()->xliffPaths().value(row.targetLanguage())};
            workingFile = unit.workingFile;
            if (quitAtOnce) {
                // The window goes before the write is done or heard of: the quit waits for the
                // write, and the session records it.
                review->saveTranslation(unit, edit);
            } else {
                QVERIFY(!savedOutcome(review->saveTranslation(unit, edit)));
                // The edit reaches the session while the window is open.
                QTRY_VERIFY(recordsTheEdit());
            }
        }
        QVERIFY(recordsTheEdit());
        const qsizetype requestsBefore = harness.recordedRequests().size();

        // The next start offers the run, done; continuing opens its review as it was left.
        ResumeFixture::Start again;
        QVERIFY(again.shown());
        TranslationWizard *wizard = again.wizard();
        QVERIFY(wizard->recoverySession());
        QCOMPARE(wizard->recoverySession()->id, sessionId);
        QCOMPARE(ResumeFixture::recoveryFact(wizard, u"filesFact"_s), u"2 Files"_s);
        QCOMPARE(ResumeFixture::recoveryFact(wizard, u"progressFact"_s), u"100% Complete"_s);
        // The units are read off the window's thread: Continue comes back at once, with the card
        // still up and nothing continued, and the window answers while they are read. Pressed
        // again meanwhile, it is the same Continue.
        wizard->continueFromSession(*wizard->recoverySession());
        QVERIFY(wizard->recoveryLayer());
        QCOMPARE(wizard->wizardViewModel()->currentStep(), WizardStep::upload);
        QVERIFY(!wizard->sessionRecorder());
        ResumeFixture::continueOffered(wizard);
        QCOMPARE(wizard->wizardViewModel()->currentStep(), WizardStep::review);
        UnifiedReviewViewModel *review = ResumeFixture::loadedReview(wizard);
        QVERIFY(review);
        QCOMPARE(review->allUnits().size(), units);
        qsizetype edited = 0;
        for (const XLIFFUnitContext &row : review->allUnits()) {
            if (row.translatedText == edit)
                ++edited;
            else
                QVERIFY2(
                    row.translatedText.contains(u'[' + Constants::rawValue(row.targetLanguage()) + u"] "_s),
                    qPrintable(row.translatedText));
        }
        QCOMPARE(edited, 1);
        WizardTestSupport::grab(again.window.get(), u"24-recovery-review-with-edits"_s);
        // Nothing was sent for translation again.
        QCOMPARE(harness.recordedRequests().size(), requestsBefore);

        // Starting over ends the session: the next start offers nothing.
        wizard->restartWizard();
        SessionRecorder::finishSaves();
        QVERIFY(!ResumeFixture::storedSession(sessionId));
    }
};

QTEST_MAIN(TestResumeQuit)
#include "tst_ResumeQuit.moc"
