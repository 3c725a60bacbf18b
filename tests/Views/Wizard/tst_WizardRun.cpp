// The wizard from the first file to the review step, against the real translation service, its
// Python workers and the local OpenAI stand-in. The file name is kept short: the service's
// socket lives in a folder named after the test, and socket paths are limited.
#include "Drellin/App/AppTheme.h"
#include "Drellin/ViewModels/TranslationViewModel.h"
#include "Drellin/ViewModels/UnifiedReviewViewModel.h"
#include "Drellin/ViewModels/Wizard/TranslateWizardViewModel.h"
#include "Drellin/Views/MainWindow.h"
#include "Drellin/Views/Wizard/LanguageSelectionView.h"
#include "Drellin/Views/Wizard/Review/ReviewContainerView.h"
#include "Drellin/Views/Wizard/Review/ReviewErrorLayer.h"
#include "Drellin/Views/Wizard/Review/TranslationUnitSheetView.h"
#include "Drellin/Views/Wizard/MarqueeCard.h"
#include "Drellin/Views/Components/ScaleButton.h"
#include "Drellin/Views/Wizard/StatTile.h"
#include "Drellin/Views/Wizard/StepIndicators.h"
#include "Drellin/Views/Wizard/TranslationView.h"
#include "Drellin/Views/Wizard/TranslationWizard.h"

#include "support/ParlvaneHarness.h"
#include "support/ScriptedSetupClient.h"
#include "support/TestEnvironment.h"
#include "support/WizardTestSupport.h"

#include <QApplication>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;
using Constants::Language;
using Constants::WizardStep;
using WizardTestSupport::click;
using WizardTestSupport::grab;

namespace {

// Three minutes, the limit for each wait on a run that goes through real worker processes. The
// QTRY macros go on as soon as their condition holds, so a generous limit costs time only when a
// test fails.
constexpr int runTimeoutMs = 180000;

// A file that can't be opened reads as an empty string, so the caller's check for a translated tag
// fails there with the file's name.
QString readAll(const QUrl &url)
{
    QFile file(url.toLocalFile());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

// Each test builds its harness, picker and window as locals. They are destroyed in reverse order,
// so the window is gone before the service harness it talks to; keep the harness declared first.
class TestWizardRun : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        AppTheme::apply(*qApp);
        // A static switch that nothing in this class sets again, so it holds for both tests. Pages
        // and cards may therefore change with animation.
        AppAnimation::setReduceMotion(false);
        WizardTestSupport::skipTours();
    }

    void startTranslationShowsTheRunLiveAndMovesToReview()
    {
        ParlvaneHarness harness;
        // Slow answers keep the run going long enough to watch it.
        QVERIFY(WizardTestSupport::prepareRun(harness, {u"--delay"_s, u"0.3"_s}));

        // The picker answers with these two files at once, so the click on the upload card opens
        // no file dialog that would block the test.
        auto picker = std::make_shared<FixedFilePicker>(
            QList<QUrl>{QUrl::fromLocalFile(TestEnvironment::fixture(u"intake/notes.txt"_s)),
                        QUrl::fromLocalFile(TestEnvironment::fixture(u"intake/guide.md"_s))});
        MainWindow window(std::make_unique<ScriptedSetupClient>(false, QStringList{}), picker);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        TranslationWizard *wizard = window.wizard();
        TranslateWizardViewModel *steps = wizard->wizardViewModel();
        WizardState *state = wizard->state();
        auto *footerStatus = wizard->findChild<QLabel *>(u"footerStatus"_s);
        auto *continueButton = wizard->findChild<QAbstractButton *>(u"continueButton"_s);

        click(wizard->currentPage()->findChild<QAbstractButton *>(u"uploadFilesCard"_s));
        // The files reach the state through the event loop, so the test has to wait for both
        // before it reads the footer or goes on.
        QTRY_COMPARE(state->files().size(), 2);
        QCOMPARE(footerStatus->text(), u"2 files selected"_s);
        click(continueButton);
        QCOMPARE(steps->currentStep(), WizardStep::languages);

        // German through the search, French by its card; each starts its working files.
        auto *languages = qobject_cast<LanguageSelectionView *>(wizard->currentPage());
        // The cast gives null when the wizard shows another page. QVERIFY then leaves the test
        // before the pointer is used.
        QVERIFY(languages);
        QTest::keyClicks(languages->findChild<QLineEdit *>(u"languageSearch"_s), u"German"_s);
        click(languages->itemFor(Language::de));
        // The search still filters by "German" here, so it is cleared before the French card is
        // clicked.
        click(languages->findChild<QAbstractButton *>(u"clearSearchButton"_s));
        click(languages->itemFor(Language::fr));
        QCOMPARE(state->selectedLanguages(), (QSet<Language>{Language::de, Language::fr}));
        QCOMPARE(footerStatus->text(), u"2 languages selected"_s);
        for (const FilePtr &file : state->files()) {
            for (Language language : {Language::de, Language::fr}) {
                // Working files are prepared in the background, one for each document and
                // language: 2 files by 2 languages make four waits. The path in the map is not
                // enough, as the file must also be on disk when the run starts.
                QTRY_VERIFY(file->xliffPaths().contains(language));
                QVERIFY(QFile::exists(file->xliffPaths().value(language).toLocalFile()));
            }
        }

        click(continueButton);
        QCOMPARE(steps->currentStep(), WizardStep::translating);
        // The wizard replaces this page when the run ends, which can happen between any two waits
        // below. A QPointer turns null when the page is destroyed, where a plain pointer would
        // dangle.
        QPointer<TranslationView> screen = qobject_cast<TranslationView *>(wizard->currentPage());
        QVERIFY(screen);
        TranslationViewModel *run = wizard->translationRun();
        QCOMPARE(screen->viewModel(), run);
        QVERIFY(!wizard->findChild<QWidget *>(u"backButton"_s)->isVisible());
        QVERIFY(!wizard->findChild<QWidget *>(u"wizardFooter"_s)->isVisible());
        auto *indicators = wizard->findChild<StepIndicators *>(u"stepIndicators"_s);
        // The translating step has no place of its own in the indicators: while it runs they
        // already stand at the review, with the languages step behind them completed.
        QCOMPARE(indicators->effectiveStep(), WizardStep::review);
        QVERIFY(indicators->isCompleted(WizardStep::languages));
        // This shortcut moves the wizard forward on other steps. During a run it must do nothing,
        // just as the back button and the footer are hidden.
        QTest::keyClick(&window, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(steps->currentStep(), WizardStep::translating);

        // Live: some units done while others still run, and the screen says so.
        QTRY_VERIFY_WITH_TIMEOUT(run->completedCount() > 0 && run->isTranslating(), runTimeoutMs);
        QVERIFY(screen);
        // Both sides are read anew at each poll because the percentage keeps moving. The "!screen"
        // part ends the wait without touching a page that has gone; the QVERIFY(screen) after it
        // then reports the loss as a failure. The tile check below works the same way.
        QTRY_VERIFY(!screen || screen->findChild<QLabel *>(u"percentage"_s)->text() ==
                                   QString::number(run->percentageComplete()) + u'%');
        QVERIFY(screen);
        QTRY_VERIFY(!screen || screen->statTiles().at(0)->count() == run->completedCount());
        QVERIFY(screen);
        QVERIFY(run->percentageComplete() > 0);
        const QList<MarqueeCard::Row> rows = screen->marqueeCard()->rows();
        QVERIFY(!rows.isEmpty());
        QVERIFY(run->allSourceTexts().contains(u"Hello world."_s));
        // A row keeps the index of its unit in allSourceTexts(), not only its text. The raw source
        // goes through shownText() before the comparison, since the card may show it in another
        // form.
        QCOMPARE(rows.first().text, MarqueeCard::shownText(run->allSourceTexts().at(rows.first().index)));
        grab(&window, u"11-wizard-translating"_s);

        QTRY_COMPARE_WITH_TIMEOUT(steps->currentStep(), WizardStep::review, runTimeoutMs);
        // Reaching the review proves little by itself, as a run with failed units gets there too.
        // No failures and as many completed units as there are in total are what show a full run.
        QCOMPARE(run->failedCount(), 0);
        QCOMPARE(run->completedCount(), run->totalCount());
        QCOMPARE(run->percentageComplete(), 100);
        for (const FilePtr &file : state->files()) {
            for (Language language : {Language::de, Language::fr}) {
                // The expected tag is built from the language's raw value, "[de] " for German, and
                // is looked for in the working file on disk, so this proves that the results were
                // saved and not just counted.
                const QString tag = u'[' + Constants::rawValue(language) + u"] "_s;
                QVERIFY2(readAll(file->xliffPaths().value(language)).contains(tag), qPrintable(file->name()));
            }
        }
        // During the run the indicators already stood at the review. Now it is the current step,
        // but it must not count as completed yet.
        QVERIFY(!indicators->isCompleted(WizardStep::review));
        QVERIFY(indicators->isCurrent(WizardStep::review));

        // Leaving the review asks first; "Cancel" stays, and Return answers it.
        click(wizard->findChild<QAbstractButton *>(u"backButton"_s));
        QMessageBox *alert = nullptr;
        // The alert is looked up again at each poll, because it may not exist yet when the wait
        // begins; the assignment inside the condition keeps the pointer for the key press below.
        QTRY_VERIFY((alert = wizard->findChild<QMessageBox *>(u"leaveReviewAlert"_s)) && alert->isVisible());
        WizardTestSupport::pressReturn(alert);
        QTRY_VERIFY(!wizard->findChild<QMessageBox *>(u"leaveReviewAlert"_s));
        QCOMPARE(steps->currentStep(), WizardStep::review);
        // The same object as before, compared by pointer: staying on the review must not drop or
        // replace the finished run.
        QCOMPARE(wizard->translationRun(), run);
    }

    // One sentence that no reply can carry: the review the user lands on names the document,
    // language and reason and offers "Retry Failed Units"; the unit sheet says why the unit holds
    // no translation; the retry goes back to the translating step, sends that unit alone and
    // lands on the review again without an error.
    void aUnitNotTranslatedIsNamedOnTheReviewAndRetried()
    {
        ParlvaneHarness harness;
        QVERIFY(WizardTestSupport::prepareRun(harness));
        // The pattern "stripes" occurs only in the second sentence of the text written below, so
        // the first is translated and exactly one of two units fails.
        QVERIFY(harness.control(QJsonObject{{u"fail"_s, QJsonArray{QJsonObject{{u"pattern"_s, u"stripes"_s}}}}}));
        // Declared before the window so that the folder, which is deleted with this object,
        // outlives everything that may still read the source file.
        QTemporaryDir sources;
        const QString path = sources.filePath(u"zoo.txt"_s);
        QFile source(path);
        QVERIFY(source.open(QIODevice::WriteOnly));
        source.write("Zebra crossing ahead. Zebra stripes are nice.\n");
        // Closing writes out what QFile still buffers; without it the intake could read an empty
        // document.
        source.close();

        auto picker = std::make_shared<FixedFilePicker>(QList<QUrl>{QUrl::fromLocalFile(path)});
        MainWindow window(std::make_unique<ScriptedSetupClient>(false, QStringList{}), picker);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        TranslationWizard *wizard = window.wizard();
        TranslateWizardViewModel *steps = wizard->wizardViewModel();
        click(wizard->currentPage()->findChild<QAbstractButton *>(u"uploadFilesCard"_s));
        QTRY_COMPARE(wizard->state()->files().size(), 1);
        click(wizard->findChild<QAbstractButton *>(u"continueButton"_s));
        auto *languages = qobject_cast<LanguageSelectionView *>(wizard->currentPage());
        QVERIFY(languages);
        click(languages->itemFor(Language::de));
        click(wizard->findChild<QAbstractButton *>(u"continueButton"_s));
        QCOMPARE(steps->currentStep(), WizardStep::translating);
        // A failed unit doesn't hold the wizard back: the run still ends on the review, and the
        // error is shown there.
        QTRY_COMPARE_WITH_TIMEOUT(steps->currentStep(), WizardStep::review, runTimeoutMs);

        // Where the user lands: the run's error with what failed, and a way to retry it.
        auto *review = qobject_cast<ReviewContainerView *>(wizard->currentPage());
        QVERIFY(review);
        ReviewErrorLayer *layer = review->errorLayer();
        QTRY_VERIFY(layer->isVisible());
        QCOMPARE(layer->messageLabel()->text(),
                 u"\u201Czoo.txt\u201D (German): 1 of 2 units were not translated: the model's reply was cut off"_s);
        QTRY_VERIFY(layer->retryButton()->isVisible());
        QVERIFY(layer->dismissButton()->isVisible());
        grab(&window, u"run-failed-units-review-error"_s);

        // The sheet of that unit says why it holds no translation.
        UnifiedReviewViewModel &model = review->viewModel();
        // Both conditions are needed. "Not loading" is also true before loading has begun, when
        // the list may still be empty.
        QTRY_VERIFY(!model.isLoadingUnits() && model.allUnits().size() == 2);
        // Units come in document order, so index 1 is the "stripes" sentence. It is copied, which
        // keeps it usable while the model changes.
        const XLIFFUnitContext failed = model.allUnits().at(1);
        QCOMPARE(failed.failure, u"the model's reply was cut off"_s);
        QTRY_VERIFY(!model.isLoadingPreview());
        // Choosing a unit opens its sheet and clearing the choice closes it. The sheet is read
        // right after this call without a wait, so it has to be created within the call.
        model.setSelectedUnitId(failed.xliffUnitId());
        TranslationUnitSheetView *sheet = review->unitSheet();
        QVERIFY(sheet);
        auto *reason = sheet->findChild<QLabel *>(u"sheetFailure"_s);
        QTRY_VERIFY(reason->isVisible());
        QCOMPARE(reason->text(), u"Not translated: the model's reply was cut off"_s);
        grab(sheet, u"run-failed-units-sheet"_s);
        model.setSelectedUnitId(std::nullopt);
        QTRY_VERIFY(!review->unitSheet());

        // The retry goes back to the translating step and sends the failed unit alone.
        QVERIFY(harness.control(QJsonObject{{u"reset"_s, true}, {u"fail"_s, QJsonArray()}}));
        click(layer->retryButton());
        QCOMPARE(steps->currentStep(), WizardStep::translating);
        QTRY_COMPARE_WITH_TIMEOUT(steps->currentStep(), WizardStep::review, runTimeoutMs);
        QCOMPARE(harness.translatedSources(), QStringList{u"Zebra stripes are nice."_s});
        QCOMPARE(wizard->translationRun()->failedCount(), 0);
        // The wizard has left the review and come back, so the page is fetched again; the earlier
        // page, layer and model are not used from here on.
        auto *again = qobject_cast<ReviewContainerView *>(wizard->currentPage());
        QVERIFY(again);
        QVERIFY(!again->pendingError());
        QTRY_VERIFY(!again->viewModel().isLoadingUnits() && again->viewModel().allUnits().size() == 2);
        for (const XLIFFUnitContext &unit : again->viewModel().allUnits()) {
            QVERIFY(unit.failure.isEmpty());
            // This covers both units: the second got its translation from the retry, and the first
            // must have kept the one from the first run.
            QVERIFY(unit.translatedText.startsWith(u"[de] "_s));
        }
    }
};

QTEST_MAIN(TestWizardRun)
#include "tst_WizardRun.moc"
