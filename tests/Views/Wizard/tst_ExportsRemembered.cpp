// What the export step sent or saved stays with the run, through the real service and a stand-in
// of App Store Connect: leaving the step, retrying another language and quitting forget none of
// it, a retried language's push is said to be out of date, and a quit while a push waits for
// the store's answer asks first, and leaves the push's outcome said to be unknown.
#include "Drellin/App/AppTheme.h"
#include "Drellin/ViewModels/SessionRecorder.h"
#include "Drellin/ViewModels/TranslationViewModel.h"
#include "Drellin/ViewModels/Wizard/TranslateWizardViewModel.h"
#include "Drellin/Views/Components/Question.h"
#include "Drellin/Views/Components/SymbolIcon.h"
#include "Drellin/Views/Wizard/ExportSummaryView.h"
#include "Platform/HttpTransport.h"

#include "support/AppStoreStandIn.h"
#include "support/FakeHttpServer.h"
#include "support/TestECKey.h"

#include "ResumeFixture.h"
#include "Views/Wizard/ExportFixture.h"

#include <QApplication>
#include <QScopeGuard>

using namespace Qt::StringLiterals;
using namespace ExportTest;
using Constants::Language;
using Constants::WizardStep;

namespace {

// An app with one editable version whose listing has a French, a German and an Italian
// localisation, each of which takes an update.
void routeListingOfThreeLanguages(FakeHttpServer &api)
{
    api.setRoute(u"GET"_s, u"/v1/apps/app-1/appStoreVersions?limit=5"_s, 200,
                 QJsonDocument::fromJson(R"({"data":[{"id":"ver-1","attributes":{"versionString":"2.0",
                     "appStoreState":"PREPARE_FOR_SUBMISSION"}}]})")
                     .object());
    api.setRoute(u"GET"_s, u"/v1/appStoreVersions/ver-1/appStoreVersionLocalizations?limit=200"_s, 200,
                 QJsonDocument::fromJson(R"({"data":[{"id":"loc-fr","attributes":{"locale":"fr-FR"}},
                     {"id":"loc-de","attributes":{"locale":"de-DE"}},{"id":"loc-it","attributes":{"locale":"it"}}]})")
                     .object());
    for (const auto &[id, locale] : {std::pair{u"loc-fr"_s, u"fr-FR"_s}, std::pair{u"loc-de"_s, u"de-DE"_s},
                                     std::pair{u"loc-it"_s, u"it"_s}})
        api.setRoute(
            u"PATCH"_s, u"/v1/appStoreVersionLocalizations/"_s + id, 200,
            QJsonObject{{u"data"_s,
                         QJsonObject{{u"id"_s, id}, {u"attributes"_s, QJsonObject{{u"locale"_s, locale}}}}}});
}

ExportCard *listingCard(ExportSummaryView *step, Language language)
{
    for (ExportCard *card : step->findChildren<ExportCard *>()) {
        if (card->isVisible() && card->item().language() == language)
            return card;
    }
    return nullptr;
}

// Runs a listing into French in the start and pushes it, until the store has the write and
// holds its answer: the export step then, else null.
ExportSummaryView *frenchPushed(ResumeFixture::Start &start, FakeHttpServer &api)
{
    api.hold(u"PATCH"_s, u"/v1/appStoreVersionLocalizations/loc-fr"_s);
    if (!start.shown() || !ResumeFixture::runListingToReview(start.wizard(), {Language::fr}))
        return nullptr;
    ExportSummaryView *step = ResumeFixture::nextExportStep(start.wizard(), 1);
    if (!step)
        return nullptr;
    WizardTestSupport::click(action(listingCard(step, Language::fr), u"pushButton"_s));
    return QTest::qWaitFor([&api] { return api.requests(u"PATCH"_s).size() == 1; }) ? step : nullptr;
}

QString cardStatus(ExportSummaryView *step, Language language)
{
    ExportCard *card = listingCard(step, language);
    auto *line = card ? card->findChild<ElidedLabel *>(u"exportCardStatus"_s) : nullptr;
    return line && line->isVisibleTo(card) ? line->text() : QString();
}

QString progressLine(ExportSummaryView *step)
{
    auto *label = step->findChild<QLabel *>(u"exportProgressText"_s);
    return label && label->isVisibleTo(step) ? label->text() : QString();
}

// The export step of the one-language run the start continues; null when there is none.
ExportSummaryView *continuedExportStep(ResumeFixture::Start &start)
{
    return start.shown() && ResumeFixture::continuedIntoReview(start.wizard())
               ? ResumeFixture::nextExportStep(start.wizard(), 1)
               : nullptr;
}

// Every working file of the data folder copied and put back, as a restore of a copy does: other
// inodes and times, the same bytes.
bool copyWorkingFilesBack()
{
    const QDir folder(ResumeFixture::sessions().xliffDirectory());
    for (const QString &name : folder.entryList(QDir::Files)) {
        const QString path = folder.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QByteArray bytes = file.readAll();
        file.close();
        QFile::remove(path);
        QFile copy(path);
        if (!copy.open(QIODevice::WriteOnly) || copy.write(bytes) != bytes.size())
            return false;
    }
    return true;
}

} // namespace

class TestExportsRemembered : public QObject
{
    Q_OBJECT

private:
    FakeHttpServer m_api{u"fake_appstore.py"_s};
    TestECKey m_key;

private Q_SLOTS:
    void initTestCase()
    {
        AppTheme::apply(*qApp);
        WizardTestSupport::skipTours();
        QVERIFY2(startAppStoreStandIn(m_api), qPrintable(m_api.errorString()));
    }

    void init()
    {
        m_api.reset();
        routeListingOfThreeLanguages(m_api);
        useStandInCredentials(m_key.pem(), u"app-1"_s);
    }

    void pushesAndAFileSurviveLeavingTheStepARetryAndAQuit()
    {
        ParlvaneHarness harness;
        QVERIFY(ResumeFixture::prepareRunWithoutMemory(harness));
        // The Italian promotional text is refused for want of quota: Italian goes out incomplete.
        QVERIFY(harness.control(
            QJsonObject{{u"failures"_s,
                         QJsonArray{QJsonObject{{u"status"_s, 429},
                                                {u"code"_s, u"insufficient_quota"_s},
                                                {u"markers"_s, QJsonArray{u" into it."_s, u"Now faster."_s}},
                                                {u"task"_s, u"translations"_s}}}}}));
        QTemporaryDir folder;
        useExportFolder(folder.path());
        const QString saved = QDir(folder.path()).filePath(u"App Store Metadata_German.json"_s);

        std::optional<ResumeFixture::Start> start(std::in_place);
        QVERIFY(start->shown());
        TranslationWizard *wizard = start->wizard();
        QVERIFY(ResumeFixture::runListingToReview(wizard, {Language::fr, Language::de, Language::it}));
        ExportSummaryView *step = ResumeFixture::nextExportStep(wizard, 3);
        QVERIFY(step);
        QVERIFY(!listingCard(step, Language::it)->item().isComplete());

        // French pushed, German saved as a file, Italian pushed without its promotional text, of
        // which nothing is translated.
        WizardTestSupport::click(action(listingCard(step, Language::fr), u"pushButton"_s));
        QTRY_COMPARE(cardStatus(step, Language::fr), u"Pushed to App Store Connect"_s);
        WizardTestSupport::click(action(listingCard(step, Language::de), u"exportAsFileButton"_s));
        QTRY_VERIFY(!step->isExporting(listingCard(step, Language::de)->item().id()));
        WizardTestSupport::click(action(listingCard(step, Language::it), u"pushButton"_s));
        QMessageBox *asked = nullptr;
        QTRY_VERIFY((asked = openBox(*step, u"incompleteTranslationQuestion"_s)));
        press(asked, u"Push Anyway"_s);
        QTRY_VERIFY(!step->isExporting(listingCard(step, Language::it)->item().id()));
        QVERIFY2(!step->exportErrorMessage(), qPrintable(step->exportErrorMessage().value_or(QString())));
        QCOMPARE(m_api.requests(u"PATCH"_s).size(), 2);
        const QJsonObject italian =
            QJsonDocument::fromJson(m_api.requests(u"PATCH"_s, u"/v1/appStoreVersionLocalizations/loc-it"_s)
                                        .first()[u"body"_s]
                                        .toString()
                                        .toUtf8())
                .object()[u"data"_s][u"attributes"_s]
                .toObject();
        QVERIFY(italian.contains(u"description"_s) && !italian.contains(u"promotionalText"_s));

        const auto allRemembered = [&](ExportSummaryView *shown) {
            QCOMPARE(cardStatus(shown, Language::fr), u"Pushed to App Store Connect"_s);
            QVERIFY(!action(listingCard(shown, Language::fr), u"pushButton"_s));
            QCOMPARE(listingCard(shown, Language::fr)->findChild<SymbolView *>(u"exportCardSymbol"_s)->name(),
                     u"checkmark"_s);
            QCOMPARE(cardStatus(shown, Language::de), saved);
            QCOMPARE(shown->exportedFile(listingCard(shown, Language::de)->item().id()),
                     std::optional(QUrl::fromLocalFile(saved)));
            QCOMPARE(cardStatus(shown, Language::it), u"Sent to App Store Connect without \u201CApp Store - "
                                                      u"Promotional Text\u201D: the store keeps "
                                                      u"whatever text it had for it"_s);
            QVERIFY(!action(listingCard(shown, Language::it), u"pushButton"_s));
            QVERIFY(action(listingCard(shown, Language::it), u"retryButton"_s));
            QCOMPARE(shown->exportedCount(), 3);
            QVERIFY2(progressLine(shown).startsWith(u"3 of 3 files exported"_s),
                     qPrintable(progressLine(shown)));
        };
        allRemembered(step);
        if (QTest::currentTestFailed())
            return;

        // Back to the review and on to the export again.
        WizardTestSupport::click(wizard->findChild<QAbstractButton *>(u"backButton"_s));
        QCOMPARE(wizard->wizardViewModel()->currentStep(), WizardStep::review);
        step = ResumeFixture::nextExportStep(wizard, 3);
        QVERIFY(step);
        allRemembered(step);
        if (QTest::currentTestFailed())
            return;

        // A quit, the data folder restored from a copy, and Continue at the next start.
        start.emplace();
        QVERIFY(copyWorkingFilesBack());
        QVERIFY(start->shown());
        wizard = start->wizard();
        QVERIFY(ResumeFixture::continuedIntoReview(wizard));
        step = ResumeFixture::nextExportStep(wizard, 3);
        QVERIFY(step);
        allRemembered(step);
        if (QTest::currentTestFailed())
            return;
        WizardTestSupport::grab(wizard, u"export-step-remembered-after-continue"_s);
        QCOMPARE(m_api.requests(u"PATCH"_s).size(), 2);

        // The Italian retry translates its promotional text: its push is out of date, the others stand.
        QVERIFY(harness.control(QJsonObject{{u"failures"_s, QJsonArray{}}}));
        WizardTestSupport::click(action(listingCard(step, Language::it), u"retryButton"_s));
        QTRY_COMPARE_WITH_TIMEOUT(wizard->wizardViewModel()->currentStep(), WizardStep::review,
                                  ResumeFixture::runTimeoutMs);
        QCOMPARE(wizard->translationRun()->failedCount(), 0);
        step = ResumeFixture::nextExportStep(wizard, 3);
        QVERIFY(step);
        QVERIFY(listingCard(step, Language::it)->item().isComplete());
        QCOMPARE(cardStatus(step, Language::fr), u"Pushed to App Store Connect"_s);
        QCOMPARE(cardStatus(step, Language::de), saved);
        QCOMPARE(cardStatus(step, Language::it),
                 u"Sent to App Store Connect with text not translated, before the latest changes"_s);
        QCOMPARE(listingCard(step, Language::it)->findChild<SymbolView *>(u"exportCardSymbol"_s)->name(),
                 u"exclamationmark.triangle.fill"_s);
        QVERIFY(action(listingCard(step, Language::it), u"pushButton"_s));
        QCOMPARE(step->exportedCount(), 2);
        QVERIFY2(progressLine(step).startsWith(u"2 of 3 files exported"_s), qPrintable(progressLine(step)));
        WizardTestSupport::grab(wizard, u"export-step-push-out-of-date"_s);

        // Pushed again, the store holds Italian as it is now.
        WizardTestSupport::click(action(listingCard(step, Language::it), u"pushButton"_s));
        QTRY_COMPARE(cardStatus(step, Language::it), u"Pushed to App Store Connect"_s);
        QCOMPARE(m_api.requests(u"PATCH"_s).size(), 3);
        QCOMPARE(step->exportedCount(), 3);
    }

    void aQuitWhileAPushWaitsForTheStoreAsksAndLeavesItsOutcomeUnknown()
    {
        ParlvaneHarness harness;
        QVERIFY(ResumeFixture::prepareRunWithoutMemory(harness));
        {
            ResumeFixture::Start start;
            // The store has the write, and has not answered.
            ExportSummaryView *step = frenchPushed(start, m_api);
            QVERIFY(step);
            QCOMPARE(actionText(action(listingCard(step, Language::fr), u"pushButton"_s)), u"Pushing..."_s);

            // Closing the window asks first; Cancel keeps it open, with the push going on.
            QVERIFY(start.window->close() == false);
            QVERIFY(start.window->isVisible());
            // After a short wait for the store's answer.
            Question *question = nullptr;
            QTRY_VERIFY((question = start.window->findChild<Question *>(u"quitWhileExportingQuestion"_s)) &&
                        question->isVisible());
            QCOMPARE(question->text(), u"App Store texts are being pushed to App Store Connect."_s);
            WizardTestSupport::grabWithDialog(start.window.get(), question, u"quit-while-pushing"_s);
            press(question, u"Cancel"_s);
            QVERIFY(start.window->isVisible());
            QVERIFY(step->isExporting(listingCard(step, Language::fr)->item().id()));

            // Asked again, the user quits anyway.
            QVERIFY(!start.window->close());
            const auto asked = [&start] {
                for (Question *open : start.window->findChildren<Question *>(u"quitWhileExportingQuestion"_s)) {
                    if (open->isVisible())
                        return open;
                }
                return static_cast<Question *>(nullptr);
            };
            QTRY_VERIFY(asked());
            question = asked();
            press(question, u"Quit Anyway"_s);
            QTRY_VERIFY(!start.window->isVisible());
        }
        // The store answers after the application has gone.
        m_api.release();

        ResumeFixture::Start again;
        ExportSummaryView *step = continuedExportStep(again);
        QVERIFY(step);
        ExportCard *french = listingCard(step, Language::fr);
        QCOMPARE(
            cardStatus(step, Language::fr),
            u"Not known whether the push reached App Store Connect: Lirn Translate quit before the store "
            "answered"_s);
        QCOMPARE(french->findChild<SymbolView *>(u"exportCardSymbol"_s)->name(),
                 u"exclamationmark.triangle.fill"_s);
        QVERIFY(!step->isPushed(french->item().id()));
        QCOMPARE(step->exportedCount(), 0);
        // It can be looked up in the store, and pushed again.
        QVERIFY(action(french, u"viewButton"_s));
        QCOMPARE(actionText(action(french, u"pushButton"_s)), u"Push to App Store"_s);
        WizardTestSupport::grab(again.wizard(), u"export-step-push-outcome-unknown"_s);
        // Nothing asks when nothing is going out.
        QVERIFY(again.window->close());
    }

    // The question names what is under way only while it is: once the store has answered, it
    // goes, and the quit the user asked for goes on, the push done.
    void theQuitGoesOnOnceThePushItWaitedForHasEnded()
    {
        ParlvaneHarness harness;
        QVERIFY(ResumeFixture::prepareRunWithoutMemory(harness));
        ResumeFixture::Start start;
        ExportSummaryView *step = frenchPushed(start, m_api);
        QVERIFY(step);
        QVERIFY(!start.window->close());
        QPointer<Question> question;
        QTRY_VERIFY((question = start.window->findChild<Question *>(u"quitWhileExportingQuestion"_s)) &&
                    question->isVisible());

        m_api.release();
        QTRY_VERIFY(!start.window->isVisible());
        QVERIFY(!question || !question->isVisible());
        QVERIFY(!start.wizard()->state()->exportsSending().any());
    }

    // A push the store did not answer in time may have arrived: it is said to be not known, and
    // stays so after a quit, offered again.
    void aPushNotAnsweredInTimeStaysNotKnownAfterAQuit()
    {
        ParlvaneHarness harness;
        QVERIFY(ResumeFixture::prepareRunWithoutMemory(harness));
        const int transferTimeout = HttpTransport::transferTimeoutMs();
        const auto restore = qScopeGuard([&] {
            HttpTransport::setTransferTimeoutMs(transferTimeout);
            m_api.release();
        });
        const QString notKnown =
            u"Not known whether the push reached App Store Connect: it did not answer in time"_s;
        {
            HttpTransport::setTransferTimeoutMs(2000);
            ResumeFixture::Start start;
            ExportSummaryView *step = frenchPushed(start, m_api);
            QVERIFY(step);
            QTRY_COMPARE(cardStatus(step, Language::fr), notKnown);
            QVERIFY2(!step->errorSheet(), qPrintable(step->exportErrorMessage().value_or(QString())));
            // Nothing is under way any more: the window closes without asking.
            QVERIFY(start.window->close());
        }
        // The store answers after the application has gone.
        m_api.release();

        ResumeFixture::Start again;
        ExportSummaryView *step = continuedExportStep(again);
        QVERIFY(step);
        ExportCard *french = listingCard(step, Language::fr);
        QCOMPARE(cardStatus(step, Language::fr), notKnown);
        QVERIFY(!step->isPushed(french->item().id()));
        QVERIFY(action(french, u"viewButton"_s));
        QCOMPARE(actionText(action(french, u"pushButton"_s)), u"Push to App Store"_s);
    }
};

QTEST_MAIN(TestExportsRemembered)
#include "tst_ExportsRemembered.moc"
