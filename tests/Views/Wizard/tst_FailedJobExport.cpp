// A run whose jobs for one language fail as a whole, through the real service: the export step
// lists those documents as not translated, with why, never reaches 100 % and never completes the
// session, and offers the retry, after which everything exports and the session is complete. All
// of it holds as well once the run has been quit and continued at the next start.
#include "Drellin/App/AppTheme.h"
#include "Drellin/Models/Settings.h"
#include "Drellin/ViewModels/SessionRecorder.h"
#include "Drellin/ViewModels/TranslationViewModel.h"
#include "Drellin/ViewModels/Wizard/TranslateWizardViewModel.h"
#include "Drellin/Views/Components/MessageText.h"
#include "Drellin/Views/Components/SymbolIcon.h"
#include "Drellin/Views/Components/Theme.h"
#include "Drellin/Views/Wizard/ExportSummaryView.h"
#include "Drellin/Views/Wizard/Review/FilePreviewRenderer.h"
#include "Drellin/Views/Wizard/Review/ReviewDetailPane.h"
#include "Drellin/Views/Wizard/Review/ReviewErrorLayer.h"
#include "Drellin/Views/Wizard/Review/TranslationTextView.h"

#include "ResumeFixture.h"
#include "Views/Wizard/ExportFixture.h"

#include <QApplication>
#include <QScopeGuard>

using namespace Qt::StringLiterals;
using namespace ExportTest;
using Constants::Language;
using Constants::WizardStep;

Q_DECLARE_METATYPE(TranslationErrorType::Kind)

namespace {

// The export step the wizard shows, once its rows are loaded.
ExportSummaryView *loadedExportStep(TranslationWizard *wizard, qsizetype rows)
{
    auto *step = qobject_cast<ExportSummaryView *>(wizard->currentPage());
    if (!step || !QTest::qWaitFor([step, rows] { return step->exportItems().size() == rows; }, 30000))
        return nullptr;
    return step;
}

// Whether the review's document preview shows units, each marked as not translated or each not.
bool previewMarksUnits(TranslationWizard *wizard, bool untranslated)
{
    auto *review = qobject_cast<ReviewContainerView *>(wizard->currentPage());
    if (!review || review->viewModel().isLoadingPreview())
        return false;
    const TranslationTextView *text = review->detailPane()->renderer()->textView();
    const QList<UnitRange> &ranges = text->unitRanges();
    return !ranges.isEmpty() && std::all_of(ranges.cbegin(), ranges.cend(), [&](const UnitRange &range) {
        return (text->highlightAt(range.location) == TranslationTextView::untranslatedTint()) == untranslated;
    });
}

const QString quotaReason = u"OpenAI quota exceeded (insufficient_quota): check the plan and billing of the "
                            u"account: You exceeded your current quota."_s;

// Continues the run the start offers: true once its review names the job of each document into
// `language` as not translated for want of quota and offers the retry, with nothing sent.
bool continuedIntoReviewNamingFailedJobs(ParlvaneHarness &harness, TranslationWizard *wizard,
                                         const QString &language)
{
    const qsizetype requests = harness.recordedRequests().size();
    WizardTestSupport::click(
        wizard->recoveryLayer()->findChild<QAbstractButton *>(u"Continue Translation"_s));
    if (!QTest::qWaitFor([wizard] { return !wizard->recoveryLayer(); }, 30000))
        return false;
    auto *review = qobject_cast<ReviewContainerView *>(wizard->currentPage());
    if (!review || !QTest::qWaitFor([review] { return review->errorLayer()->retryButton()->isVisible(); }) ||
        harness.recordedRequests().size() != requests)
        return false;
    // The error keeps the title of its class, as the run showed it.
    if (review->errorLayer()->titleLabel()->text() !=
        TranslationErrorType(TranslationErrorType::Kind::insufficientCredits).title())
        return false;
    const QString lines = review->errorLayer()->messageText()->text();
    for (const QString &name : {u"notes.txt"_s, u"guide.md"_s}) {
        if (!lines.contains(u"\u201C"_s + name + u"\u201D ("_s + language + u") was not translated: "_s + quotaReason)) {
            qWarning().noquote() << lines;
            return false;
        }
    }
    return true;
}

bool storedAsComplete(TranslationWizard *wizard)
{
    wizard->sessionRecorder()->flush();
    const std::optional<TranslationSession> stored =
        ResumeFixture::storedSession(wizard->sessionRecorder()->sessionId());
    return stored && stored->isComplete;
}

} // namespace

class TestFailedJobExport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        AppTheme::apply(*qApp);
        WizardTestSupport::skipTours();
    }

    void aDocumentWhoseJobFailedStaysUntranslatedUntilRetried_data()
    {
        QTest::addColumn<bool>("continued");
        QTest::newRow("in the run") << false;
        QTest::newRow("after a quit and Continue") << true;
    }
    void aDocumentWhoseJobFailedStaysUntranslatedUntilRetried()
    {
        QFETCH(bool, continued);
        ParlvaneHarness harness;
        QVERIFY(ResumeFixture::prepareRunWithoutMemory(harness));
        // Every French translation is refused for want of quota: both French jobs fail whole.
        QVERIFY(harness.control(QJsonObject{
            {u"failures"_s, QJsonArray{QJsonObject{{u"status"_s, 429},
                                                   {u"code"_s, u"insufficient_quota"_s},
                                                   {u"marker"_s, u" into fr."_s},
                                                   {u"task"_s, u"translations"_s}}}}}));
        QTemporaryDir folder;
        useExportFolder(folder.path());

        std::optional<ResumeFixture::Start> start(std::in_place, ResumeFixture::twoDocuments());
        QVERIFY(start->shown());
        TranslationWizard *wizard = start->wizard();
        QVERIFY(ResumeFixture::runToReview(wizard, {Language::de, Language::fr}));
        if (continued) {
            // Quit from the review; the next start continues the run where it stood, with the
            // failed jobs named and offered for a retry, and sends nothing.
            start.emplace();
            QVERIFY(start->shown());
            wizard = start->wizard();
            QVERIFY(continuedIntoReviewNamingFailedJobs(harness, wizard, u"French"_s));
        }
        wizard->goForward();
        ExportSummaryView *step = loadedExportStep(wizard, 4);
        QVERIFY(step);

        // The French documents are there, as not translated, with why; nothing to export of them.
        QCOMPARE(shownText(step, u"exportCountLine"_s),
                 u"2 translated files ready to download, 2 incomplete"_s);
        const QStringList french{u"notes_French.txt"_s, u"guide_French.md"_s};
        const QStringList german{u"notes_German.txt"_s, u"guide_German.md"_s};
        for (const QString &name : french) {
            ExportCard *row = card(*step, name);
            QVERIFY2(row, qPrintable(name));
            QCOMPARE(row->item().unitCount(), 0);
            QVERIFY(row->item().totalCount() > 0);
            QCOMPARE(shownText(row, u"exportCardSubtitle"_s),
                     u"Incomplete: 0 of %1 translated units \u2022 FR"_s.arg(row->item().totalCount()));
            QCOMPARE(shownText(row, u"exportCardReason"_s), u"Not translated: "_s + quotaReason);
            QVERIFY(!action(row, u"exportButton"_s));
            QVERIFY(action(row, u"retryButton"_s));
        }
        WizardTestSupport::grab(wizard, u"export-step-failed-jobs"_s);

        // Exporting every document that has translations is not the whole run.
        for (const QString &name : german) {
            ExportCard *row = card(*step, name);
            QVERIFY2(row, qPrintable(name));
            QVERIFY(!action(row, u"retryButton"_s));
            WizardTestSupport::click(action(row, u"exportButton"_s));
            QTRY_VERIFY(step->exportedFile(row->item().id()));
        }
        QCOMPARE(shownText(step, u"exportProgressText"_s), u"2 of 4 files exported"_s);
        QCOMPARE(step->progressPercentageString(), u"50%"_s);
        QVERIFY(!step->findChild<QLabel *>(u"exportProgressReady"_s)->isVisible());
        QVERIFY(!step->hasExportedEverything());
        QVERIFY(!storedAsComplete(wizard));

        // The retry sends the French jobs again and lands where the run lands.
        // (The stand-in's record starts again here.)
        QVERIFY(harness.control(QJsonObject{{u"reset"_s, true}}));
        WizardTestSupport::click(action(card(*step, french.first()), u"retryButton"_s));
        QCOMPARE(wizard->wizardViewModel()->currentStep(), WizardStep::translating);
        QTRY_COMPARE_WITH_TIMEOUT(wizard->wizardViewModel()->currentStep(), WizardStep::review,
                                  ResumeFixture::runTimeoutMs);
        // It sent the French documents alone.
        QCOMPARE(ResumeFixture::requestsNaming(harness, u" into de."_s), 0);
        QVERIFY(ResumeFixture::requestsNaming(harness, u" into fr."_s) > 0);
        QCOMPARE(wizard->translationRun()->failedCount(), 0);
        wizard->goForward();
        step = loadedExportStep(wizard, 4);
        QVERIFY(step);
        QCOMPARE(shownText(step, u"exportCountLine"_s), u"4 translated files ready to download"_s);
        for (const QString &name : french + german) {
            ExportCard *row = card(*step, name);
            QVERIFY2(row && row->item().isComplete(), qPrintable(name));
            QVERIFY(shownText(row, u"exportCardReason"_s).isEmpty());
            QVERIFY(!action(row, u"retryButton"_s));
        }
        // The German files written before the retry stand, as the retry left them.
        for (const QString &name : german) {
            ExportCard *row = card(*step, name);
            QVERIFY(step->exportedFile(row->item().id()));
            QVERIFY(!action(row, u"exportButton"_s));
            QCOMPARE(row->findChild<SymbolView *>(u"exportCardSymbol"_s)->name(), u"checkmark"_s);
        }
        QCOMPARE(shownText(step, u"exportProgressText"_s), u"2 of 4 files exported"_s);
        for (const QString &name : french) {
            ExportCard *row = card(*step, name);
            QVERIFY(!storedAsComplete(wizard));
            WizardTestSupport::click(action(row, u"exportButton"_s));
            QTRY_VERIFY(step->exportedFile(row->item().id()));
        }
        QCOMPARE(step->progressPercentageString(), u"100%"_s);
        QVERIFY(step->hasExportedEverything());
        QTRY_VERIFY(storedAsComplete(wizard));
    }

    // The run's error says after Continue what it said before the quit, with the same class: the
    // failed jobs' lines, a job that stopped part way by the units it left.
    void theRunsErrorReadsTheSameAfterContinue_data()
    {
        QTest::addColumn<QJsonObject>("failing");
        // Where the model is, when not at the stand-in.
        QTest::addColumn<QString>("address");
        QTest::addColumn<TranslationErrorType::Kind>("kind");
        QTest::addColumn<QString>("line");
        QTest::newRow("French refused for want of quota")
            << QJsonObject{{u"failures"_s, QJsonArray{QJsonObject{{u"status"_s, 429},
                                                                  {u"code"_s, u"insufficient_quota"_s},
                                                                  {u"marker"_s, u" into fr."_s},
                                                                  {u"task"_s, u"translations"_s}}}}}
            << QString() << TranslationErrorType::Kind::insufficientCredits << u") was not translated: "_s;
        // The notes' last sentence (as an item's source, not as the context of another) is
        // refused for want of quota: each notes job ends there, its first two units translated.
        // Each answer waits long enough for the job to see its units finished before it ends.
        QTest::newRow("a job cut short by a refusal after two units")
            << QJsonObject{{u"delay"_s, 0.6},
                           {u"failures"_s,
                            QJsonArray{QJsonObject{{u"status"_s, 429},
                                                   {u"code"_s, u"insufficient_quota"_s},
                                                   {u"marker"_s, u"\\\"source\\\": \\\"Second paragraph"_s},
                                                   {u"task"_s, u"translations"_s}}}}}
            << QString() << TranslationErrorType::Kind::insufficientCredits
            << u"): 1 of 3 units were not translated: "_s;
        // The first job's first unit is translated and judged, then nothing is answered.
        QTest::newRow("the model silent part way through a job")
            << QJsonObject{{u"silent_after"_s, 2}} << QString() << TranslationErrorType::Kind::noAnswer
            << u" units were not translated: "_s;
        // What the system says of the refused connection is said in words, without its number.
        QTest::newRow("the model unreachable")
            << QJsonObject() << u"http://127.0.0.1:1/v1"_s << TranslationErrorType::Kind::connectionError
            << u") was not translated: Could not connect to OpenAI at http://127.0.0.1:1/v1: Connection refused"_s;
    }
    void theRunsErrorReadsTheSameAfterContinue()
    {
        QFETCH(QJsonObject, failing);
        QFETCH(QString, address);
        QFETCH(TranslationErrorType::Kind, kind);
        QFETCH(QString, line);
        qputenv("LIRN_OPENAI_TIMEOUT", "2");
        const auto restoreTimeout = qScopeGuard([] { qunsetenv("LIRN_OPENAI_TIMEOUT"); });
        ParlvaneHarness harness;
        QVERIFY(ResumeFixture::prepareRunWithoutMemory(harness));
        Settings::updateShared([](Settings &settings) {
            settings.batchSize = 1;
            settings.concurrencyLimit = 1;
        });
        QVERIFY(harness.control(failing));
        // The service starts with the run, and its workers with the address of that moment.
        if (!address.isEmpty())
            qputenv("OPENAI_BASE_URL", address.toUtf8());
        std::optional<TranslationErrorType> shown;
        {
            ResumeFixture::Start start(ResumeFixture::twoDocuments());
            QVERIFY(start.shown());
            QVERIFY(ResumeFixture::runToReview(start.wizard(), {Language::de, Language::fr}));
            shown = start.wizard()->translationRun()->translationError();
        }
        QVERIFY(shown);
        QCOMPARE(shown->kind(), kind);
        QVERIFY2(shown->message().contains(line), qPrintable(shown->message()));

        ResumeFixture::Start again;
        QVERIFY(again.shown());
        TranslationWizard *wizard = again.wizard();
        QVERIFY(wizard->recoverySession());
        WizardTestSupport::click(
            wizard->recoveryLayer()->findChild<QAbstractButton *>(u"Continue Translation"_s));
        QTRY_VERIFY_WITH_TIMEOUT(!wizard->recoveryLayer(), 30000);
        auto *review = qobject_cast<ReviewContainerView *>(wizard->currentPage());
        QVERIFY(review);
        QTRY_VERIFY(review->errorLayer()->retryButton()->isVisible());
        QVERIFY(wizard->translationRun()->translationError());
        QCOMPARE(wizard->translationRun()->translationError()->message(), shown->message());
        QCOMPARE(wizard->translationRun()->translationError(), shown);
        QCOMPARE(review->errorLayer()->titleLabel()->text(), shown->title());
        QCOMPARE(review->errorLayer()->messageText()->text(), shown->message());
    }

    // Every job fails (no quota): quit, and the next start continues the run with what failed
    // shown where it lands, every unit marked as not translated in the list and the document,
    // the export listing every document as not translated, and the retry sends every job.
    void aRunWhoseEveryJobFailedContinuesWithItsFailuresShown()
    {
        ParlvaneHarness harness;
        QVERIFY(ResumeFixture::prepareRunWithoutMemory(harness));
        QVERIFY(harness.control(QJsonObject{
            {u"failures"_s, QJsonArray{QJsonObject{{u"status"_s, 429},
                                                   {u"code"_s, u"insufficient_quota"_s},
                                                   {u"task"_s, u"translations"_s}}}}}));
        QTemporaryDir folder;
        useExportFolder(folder.path());
        {
            ResumeFixture::Start start(ResumeFixture::twoDocuments());
            QVERIFY(start.shown());
            TranslationWizard *wizard = start.wizard();
            QVERIFY(ResumeFixture::runToReview(wizard, {Language::de}));
            QCOMPARE(wizard->translationRun()->completedCount(), 0);
            // The document shows its sources for want of translations, marked as such.
            QTRY_VERIFY(previewMarksUnits(wizard, true));
        }
        ResumeFixture::Start again;
        QVERIFY(again.shown());
        TranslationWizard *wizard = again.wizard();
        QVERIFY(wizard->recoverySession());
        // Nothing of the run was translated, as the run counted.
        QCOMPARE(ResumeFixture::recoveryFact(wizard, u"progressFact"_s), u"0% Complete"_s);
        QVERIFY(continuedIntoReviewNamingFailedJobs(harness, wizard, u"German"_s));

        // Every unit is marked as not translated, with why, in the list and in the document.
        UnifiedReviewViewModel *model = ResumeFixture::loadedReview(wizard);
        QVERIFY(model);
        for (const XLIFFUnitContext &row : model->allUnits()) {
            if (row.originalText.trimmed().isEmpty())
                continue;
            QVERIFY2(row.translatedText.isEmpty(), qPrintable(row.translatedText));
            QCOMPARE(row.failure, quotaReason);
        }
        QTRY_VERIFY(previewMarksUnits(wizard, true));

        // The export lists both documents as not translated, with why, and offers the retry.
        wizard->goForward();
        ExportSummaryView *step = loadedExportStep(wizard, 2);
        QVERIFY(step);
        for (const QString &name : {u"notes_German.txt"_s, u"guide_German.md"_s}) {
            ExportCard *row = card(*step, name);
            QVERIFY2(row, qPrintable(name));
            QCOMPARE(row->item().unitCount(), 0);
            QCOMPARE(shownText(row, u"exportCardReason"_s), u"Not translated: "_s + quotaReason);
            QVERIFY(action(row, u"retryButton"_s));
        }

        // The retry translates the whole run.
        QVERIFY(harness.control(QJsonObject{{u"reset"_s, true}}));
        WizardTestSupport::click(action(card(*step, u"notes_German.txt"_s), u"retryButton"_s));
        QTRY_COMPARE_WITH_TIMEOUT(wizard->wizardViewModel()->currentStep(), WizardStep::review,
                                  ResumeFixture::runTimeoutMs);
        QCOMPARE(wizard->translationRun()->failedCount(), 0);
        model = ResumeFixture::loadedReview(wizard);
        QVERIFY(model);
        QTRY_VERIFY(std::all_of(model->allUnits().cbegin(), model->allUnits().cend(), [](const XLIFFUnitContext &row) {
            return row.originalText.trimmed().isEmpty() || (!row.translatedText.isEmpty() && row.failure.isEmpty());
        }));
        QTRY_VERIFY(previewMarksUnits(wizard, false));
    }
};

QTEST_MAIN(TestFailedJobExport)
#include "tst_FailedJobExport.moc"
