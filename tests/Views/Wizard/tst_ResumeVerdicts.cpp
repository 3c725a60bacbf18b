// A run whose judge rejected one unit and whose service could not translate another, quit from
// its review and continued at the next start: the review shows every verdict, back-translation
// and failure as it did before the quit, with the run's failure line and "Retry Failed Units",
// and the retry pays only for the unit that failed.
#include "Drellin/App/AppTheme.h"
#include "Drellin/ViewModels/SessionRecorder.h"
#include "Drellin/ViewModels/TranslationViewModel.h"
#include "Drellin/ViewModels/Wizard/TranslateWizardViewModel.h"
#include "Drellin/Views/Components/MessageText.h"
#include "Drellin/Views/Wizard/Review/ReviewErrorLayer.h"

#include "support/HeldWrites.h"
#include "support/SavedEdits.h"

#include "ResumeFixture.h"

#include <QApplication>
#include <QMessageBox>

using namespace Qt::StringLiterals;
using Constants::Language;
using Constants::WizardStep;

namespace {

// Gives null when the wizard's current page is not the review, so a caller verifies the result
// before using it and fails there rather than crashing.
ReviewErrorLayer *errorLayerOf(TranslationWizard *wizard)
{
    auto *review = qobject_cast<ReviewContainerView *>(wizard->currentPage());
    return review ? review->errorLayer() : nullptr;
}

} // namespace

// Each test plays two starts in one process: an inner block holds the first window, whose end is
// the quit, and a second Start then reads what was left on disk. Values to compare across the quit
// are declared outside that block, as the window's objects do not outlive it.
class TestResumeVerdicts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the tests. The theme is applied to the application object, which therefore
    // has to exist by then.
    void initTestCase()
    {
        AppTheme::apply(*qApp);
        WizardTestSupport::skipTours();
    }

    void continuedReviewShowsTheVerdictsAndRetriesOnlyTheFailedUnit()
    {
        // Declared outside the block, so that its log of requests spans both starts and a count
        // taken between them separates what each one sent.
        ParlvaneHarness harness;
        QVERIFY(ResumeFixture::prepareRunWithoutMemory(harness));
        Settings::updateShared([](Settings &settings) { settings.backtranslationEnabled = true; });
        // Scripted before the window opens, so that the run meets both rules: the unit containing
        // "This is a note" is scored 4, and the one containing "Then open" gets no translation.
        QVERIFY(harness.control(QJsonObject{
            {u"scores"_s, QJsonArray{QJsonObject{{u"pattern"_s, u"This is a note"_s}, {u"values"_s, QJsonArray{4}}}}},
            {u"fail"_s, QJsonArray{QJsonObject{{u"pattern"_s, u"Then open"_s}}}}}));
        // Filled once and not changed afterwards: the iterators found in it below, `failed` above
        // all, are still used after the retry.
        ResumeFixture::ShownUnits before;
        QString failureLine;
        {
            ResumeFixture::Start start(ResumeFixture::twoDocuments());
            TranslationWizard *wizard = start.wizard();
            UnifiedReviewViewModel *review = ResumeFixture::reviewAfterRun(start, {Language::de});
            QVERIFY(review);
            before = ResumeFixture::shownUnits(*review);
            ReviewErrorLayer *layer = errorLayerOf(wizard);
            QVERIFY(layer);
            QTRY_VERIFY(layer->isVisible());
            failureLine = layer->messageText()->text();
            // The session has what the review shows once the run has ended.
            QTRY_VERIFY_WITH_TIMEOUT(
                ResumeFixture::recordsAUnit(wizard->sessionRecorder()->sessionId(),
                                            [](const TranslationUnit &unit) { return unit.score == 4; }),
                ResumeFixture::runTimeoutMs);
        }
        // What the test looks for is there to be lost.
        const auto scored =
            std::find_if(before.cbegin(), before.cend(), [](const ResumeFixture::Shown &unit) {
                return unit.score == 4 && unit.feedback == u"Fine."_s;
            });
        QVERIFY(scored != before.cend());
        // Together with the score, the feedback and the failure checked next, this makes sure that
        // the comparison after Continue has something of each kind to lose and cannot pass on
        // empty fields.
        QVERIFY(!scored->backTranslation.isEmpty());
        const auto failed =
            std::find_if(before.cbegin(), before.cend(),
                         [](const ResumeFixture::Shown &unit) { return !unit.failure.isEmpty(); });
        QVERIFY(failed != before.cend());
        QVERIFY(failed->translation.isEmpty());
        // Pins the document, the language and the count of one failed unit; the total after "1 of"
        // is left open.
        QVERIFY2(failureLine.contains(u"\u201Cguide.md\u201D (German): 1 of "_s), qPrintable(failureLine));
        // Taken after the first window is gone and before the next opens, so that anything the
        // second start or its Continue sends shows as a difference.
        const qsizetype requestsBefore = harness.recordedRequests().size();

        ResumeFixture::Start again;
        QVERIFY(again.shown());
        TranslationWizard *wizard = again.wizard();
        UnifiedReviewViewModel *review = ResumeFixture::continuedReview(wizard);
        QVERIFY(review);
        // Compares the whole set at once, so a unit missing, added or changed in a single field
        // fails here.
        QCOMPARE(ResumeFixture::shownUnits(*review), before);
        ReviewErrorLayer *layer = errorLayerOf(wizard);
        QVERIFY(layer);
        QTRY_VERIFY(layer->isVisible());
        QCOMPARE(layer->messageText()->text(), failureLine);
        QTRY_VERIFY(layer->retryButton()->isVisible());
        // Still the same count with the review loaded and its failure line shown: what the review
        // shows came from the records, not from asking the service again.
        QCOMPARE(harness.recordedRequests().size(), requestsBefore);

        // The retry translates, judges and back-translates the failed unit alone.
        QVERIFY(harness.control(QJsonObject{{u"fail"_s, QJsonArray()}}));
        WizardTestSupport::click(layer->retryButton());
        // Checked without waiting, right after the click. Were the wizard still at the review
        // here, the wait below would be met at once and the checks after it would read the state
        // before the retry.
        QCOMPARE(wizard->wizardViewModel()->currentStep(), WizardStep::translating);
        QTRY_COMPARE_WITH_TIMEOUT(wizard->wizardViewModel()->currentStep(), WizardStep::review,
                                  ResumeFixture::runTimeoutMs);
        const QStringList failedSource{u"Install the app. Then open it."_s};
        // Looks at requests from `requestsBefore` on and compares complete lists, so a second
        // unit, or the same unit asked twice, fails as well as a missing one.
        QCOMPARE(ResumeFixture::askedItems(harness, u"translations"_s, u"source"_s, requestsBefore), failedSource);
        QCOMPARE(ResumeFixture::askedItems(harness, u"judgments"_s, u"source"_s, requestsBefore), failedSource);
        QCOMPARE(ResumeFixture::askedItems(harness, u"backtranslations"_s, u"text"_s, requestsBefore),
                 QStringList{u"[de] Install the app. Then open it."_s});
        QCOMPARE(wizard->translationRun()->failedCount(), 0);
        // Fetched again after the run rather than trusting the pointer taken before it.
        review = ResumeFixture::loadedReview(wizard);
        QVERIFY(review);
        const ResumeFixture::ShownUnits after = ResumeFixture::shownUnits(*review);
        QCOMPARE(after.size(), before.size());
        // Goes by the keys from before the quit. With the sizes equal, this also shows that no
        // unit was swapped for another: a key that is gone yields an empty entry, which does not
        // match.
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            if (it.key() == failed.key()) {
                QCOMPARE(after.value(it.key()).translation, u"[de] Install the app. Then open it."_s);
                QVERIFY(after.value(it.key()).failure.isEmpty());
            } else {
                QCOMPARE(after.value(it.key()), it.value());
            }
        }
    }

    // The window quits while the translation the user wrote for the failed unit is still being
    // written: the session records it as translated, and Continue shows it so, with nothing to
    // retry.
    void aFailedUnitFixedRightBeforeTheQuitIsTranslatedAfterContinue()
    {
        ParlvaneHarness harness;
        QVERIFY(ResumeFixture::prepareRunWithoutMemory(harness));
        QVERIFY(harness.control(
            QJsonObject{{u"fail"_s, QJsonArray{QJsonObject{{u"pattern"_s, u"Then open"_s}}}}}));
        const QString hand = u"Installieren Sie die App. Dann \u00F6ffnen Sie sie."_s;
        QString fixedKey;
        {
            ResumeFixture::Start start(ResumeFixture::twoDocuments());
            UnifiedReviewViewModel *review = ResumeFixture::reviewAfterRun(start, {Language::de});
            QVERIFY(review);
            const auto failed =
                std::find_if(review->allUnits().cbegin(), review->allUnits().cend(),
                             [](const XLIFFUnitContext &row) { return !row.failure.isEmpty(); });
            QVERIFY(failed != review->allUnits().cend());
            const XLIFFUnitContext row = *failed;
            // Built the way `shownUnits` keys its entries: document name, language code, unit id,
            // as in "guide.md/de/" and the id. It holds none of the window's objects, so it finds
            // the same unit after the quit.
            fixedKey = row.file()->name() + u"/de/"_s + row.xliffUnitId();
            // Must exist before the save, or the write could finish while the window is still
            // open. Held by pointer so that it can be let go at a chosen moment, after the window.
            auto held = std::make_unique<HeldWrites>();
            review->saveTranslation(ResumeFixture::editorUnitOf(row, Language::de), hand);
            // The window goes before the write is done: its delivery never comes.
            start.window.reset();
            // Keep this after the window's reset: the other way round, the write could be
            // delivered to the open window and this would be an ordinary save.
            held.reset();
        }

        ResumeFixture::Start again;
        QVERIFY(again.shown());
        TranslationWizard *wizard = again.wizard();
        UnifiedReviewViewModel *review = ResumeFixture::continuedReview(wizard);
        QVERIFY(review);
        const ResumeFixture::Shown fixed = ResumeFixture::shownUnits(*review).value(fixedKey);
        QCOMPARE(fixed.translation, hand);
        QCOMPARE(fixed.failure, QString());
        // The run as restored carries no error either, so the review has no failure to report for
        // the unit fixed by hand.
        QVERIFY(!wizard->translationRun()->translationError());
    }

    // A unit whose source the user corrected is retranslated, from the review or for the export:
    // its accuracy check is that of its new text as soon as the answer is there, whether the
    // review still shows it or not, and its record keeps it, so that Continue shows it.
    void aRetranslatedUnitKeepsTheBackTranslationOfItsNewText_data()
    {
        // The values are compared as plain text in the test. A misspelt one would retranslate from
        // the review and then wait for an export step that nobody asked for.
        QTest::addColumn<QString>("how");
        QTest::newRow("retranslated in the review") << u"review"_s;
        QTest::newRow("Retranslate and Export") << u"retranslate and export"_s;
        QTest::newRow("export pressed while it is retranslated") << u"export in flight"_s;
    }

    void aRetranslatedUnitKeepsTheBackTranslationOfItsNewText()
    {
        QFETCH(QString, how);
        ParlvaneHarness harness;
        QVERIFY(ResumeFixture::prepareRunWithoutMemory(harness));
        Settings::updateShared([](Settings &settings) { settings.backtranslationEnabled = true; });
        const QString corrected = u"Hello there."_s;
        QString shownKey;
        {
            ResumeFixture::Start start(ResumeFixture::twoDocuments());
            TranslationWizard *wizard = start.wizard();
            UnifiedReviewViewModel *review = ResumeFixture::reviewAfterRun(start, {Language::de});
            QVERIFY(review);
            std::optional<XLIFFUnitContext> row =
                ResumeFixture::rowWithSource(*review, u"Hello world."_s, u"notes.txt"_s);
            QVERIFY(row);
            QCOMPARE(row->backTranslation, u"Hello world."_s);
            shownKey = row->file()->name() + u"/de/"_s + row->xliffUnitId();
            // Kept from before the correction, because the row's source, by which it was found, is
            // about to change.
            const UnitKey key = row->key();
            QVERIFY(!savedOutcome(
                review->saveSource(ResumeFixture::editorUnitOf(*row, Language::de), corrected)));
            // Both ways of retranslating start from a unit that the review already knows to lack a
            // translation of its new source.
            QTRY_VERIFY(review->sourcesWithoutTranslation().contains(key));
            auto *view = qobject_cast<ReviewContainerView *>(wizard->currentPage());
            QVERIFY(view);
            if (how == u"retranslate and export"_s) {
                WizardTestSupport::click(view->exportButton());
                QTRY_VERIFY(view->changedSourcesQuestion());
                const QList<QAbstractButton *> buttons = view->changedSourcesQuestion()->buttons();
                // Found by its label, so rewording the button in the dialog has to be followed
                // here.
                const auto retranslate =
                    std::find_if(buttons.cbegin(), buttons.cend(), [](QAbstractButton *button) {
                        return button->text() == u"Retranslate and Export"_s;
                    });
                QVERIFY(retranslate != buttons.cend());
                WizardTestSupport::click(*retranslate);
            } else {
                review->handleRetranslateUnit(key);
                // Checked at once, so that in the third case the export is pressed while the
                // answer is still out.
                QVERIFY(review->retranslatingUnits().contains(key));
                if (how == u"export in flight"_s)
                    WizardTestSupport::click(view->exportButton());
            }
            if (how == u"review"_s) {
                QTRY_VERIFY_WITH_TIMEOUT(review->retranslatedUnits().contains(key),
                                         ResumeFixture::runTimeoutMs);
                // Never the earlier text's beside the new one.
                row = ResumeFixture::rowWithSource(*review, corrected, u"notes.txt"_s);
                // Looked up again by the new source: the row held so far is a copy from before the
                // edit.
                QVERIFY(row);
                QCOMPARE(row->translatedText, u"[de] Hello there."_s);
                QCOMPARE(row->backTranslation, corrected);
            } else {
                // In both export cases the wizard moves on by itself once the retranslation is
                // done; the test presses nothing more.
                QTRY_COMPARE_WITH_TIMEOUT(wizard->wizardViewModel()->currentStep(), WizardStep::exportStep,
                                          ResumeFixture::runTimeoutMs);
            }
            // The block ends in the quit, so the record must hold the new back-translation first.
            // This is the one check of it in the export cases before the next start, as the review
            // is no longer shown.
            QTRY_VERIFY_WITH_TIMEOUT(ResumeFixture::recordsAUnit(wizard->sessionRecorder()->sessionId(),
                                                                 [&corrected](const TranslationUnit &unit) {
                                                                     return unit.backTranslation == corrected;
                                                                 }),
                                     30000);
        }
        // Searches the log from its beginning, where the first run's requests stand too, hence a
        // containment check and not an equal list.
        QVERIFY(ResumeFixture::askedItems(harness, u"backtranslations"_s, u"text"_s, 0)
                    .contains(u"[de] Hello there."_s));

        ResumeFixture::Start again;
        QVERIFY(again.shown());
        TranslationWizard *wizard = again.wizard();
        QVERIFY(wizard->recoverySession());
        ResumeFixture::continueOffered(wizard);
        QTRY_COMPARE(wizard->wizardViewModel()->currentStep(), WizardStep::review);
        UnifiedReviewViewModel *review = ResumeFixture::loadedReview(wizard);
        QVERIFY(review);
        // The key rests on the unit's id and not on its source, so the correction does not change
        // it.
        const ResumeFixture::Shown shown = ResumeFixture::shownUnits(*review).value(shownKey);
        QCOMPARE(shown.translation, u"[de] Hello there."_s);
        QCOMPARE(shown.backTranslation, corrected);
    }
};

// Supplies `main` with the application object that the theme and the widgets need. The include
// after it brings in the generated meta-object code, needed here because the Q_OBJECT class is
// defined in a .cpp file.
QTEST_MAIN(TestResumeVerdicts)
#include "tst_ResumeVerdicts.moc"
