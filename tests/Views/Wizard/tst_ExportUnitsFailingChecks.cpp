// A unit the model answered, on every attempt, with markup its source lacks is placed as the
// model wrote it: through the real service, the OpenAI stand-in and the App Store stand-in, the
// export step counts its row as not whole, says so on its card and in the question before it goes
// out, lets it go out all the same, and still says so after a quit and Continue, until the user
// writes the unit's translation.
#include "Drellin/App/AppTheme.h"
#include "Drellin/ViewModels/Wizard/TranslateWizardViewModel.h"
#include "Drellin/Views/Components/SymbolIcon.h"
#include "Drellin/Views/Wizard/ExportSummaryView.h"

#include "support/AppStoreStandIn.h"
#include "support/FakeHttpServer.h"
#include "support/TestECKey.h"

#include "ResumeFixture.h"
#include "Views/Wizard/ExportFixture.h"

#include <QApplication>

using namespace Qt::StringLiterals;
using namespace ExportTest;
using Constants::Language;

namespace {

QString tileOf(ExportCard *card)
{
    return card->findChild<SymbolView *>(u"exportCardSymbol"_s)->name();
}

} // namespace

class TestExportUnitsFailingChecks : public QObject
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
        routeEditableGermanListing(m_api, u"app-1"_s);
        useStandInCredentials(m_key.pem(), u"app-1"_s);
    }

    void aUnitPlacedFailingItsChecksKeepsItsRowFromBeingWhole_data()
    {
        QTest::addColumn<bool>("listing");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("rowName");
        QTest::newRow("document, written") << false << u"Then open it."_s << u"guide_German.md"_s;
        QTest::newRow("App Store texts, pushed") << true << u"Now faster."_s << u"App Store Metadata"_s;
    }
    void aUnitPlacedFailingItsChecksKeepsItsRowFromBeingWhole()
    {
        QFETCH(bool, listing);
        QFETCH(QString, source);
        QFETCH(QString, rowName);
        ParlvaneHarness harness;
        QVERIFY(ResumeFixture::prepareRunWithoutMemory(harness));
        // Every answer for the sentence adds a script element: it is asked for again until the
        // attempts run out, then placed as the model wrote it, capped in score.
        const QJsonObject everyAnswer{{u"pattern"_s, source},
                                      {u"text"_s, QString(u"[de] "_s + source + u" <script>go()</script>"_s)},
                                      {u"times"_s, QJsonValue()}};
        QVERIFY(harness.control(QJsonObject{{u"replace"_s, QJsonArray{everyAnswer}}}));
        QTemporaryDir folder;
        useExportFolder(folder.path());

        std::optional<ResumeFixture::Start> start(std::in_place, ResumeFixture::twoDocuments());
        QVERIFY(start->shown());
        TranslationWizard *wizard = start->wizard();
        QVERIFY(listing ? ResumeFixture::runListingToReview(wizard, {Language::de})
                        : ResumeFixture::runToReview(wizard, {Language::de}));
        const qsizetype rows = listing ? 1 : 2;

        const QString why = u"1 unit did not pass its checks"_s;
        const auto flagged = [&](ExportSummaryView *step) {
            ExportCard *row = card(*step, rowName);
            QVERIFY2(row, qPrintable(rowName));
            QVERIFY(!row->item().isComplete());
            QCOMPARE(row->item().failedChecksCount, 1);
            QCOMPARE(shownText(row, u"exportCardReason"_s), why);
            QVERIFY(shownText(row, u"exportCardSubtitle"_s).startsWith(u"Incomplete: "_s));
            QVERIFY(!action(row, u"retryButton"_s));
            QVERIFY(
                !step->findChild<QLabel *>(u"exportCountLine"_s)->text().startsWith(QString::number(rows)));
        };
        ExportSummaryView *step = ResumeFixture::nextExportStep(wizard, rows);
        QVERIFY(step);
        flagged(step);
        if (QTest::currentTestFailed())
            return;
        WizardTestSupport::grab(wizard, u"export-step-unit-failing-checks"_s);

        // It goes out as an incomplete one does: after the question, which names it, for the store.
        ExportCard *row = card(*step, rowName);
        const QString id = row->item().id();
        WizardTestSupport::click(action(row, listing ? u"pushButton"_s : u"exportButton"_s));
        if (listing) {
            QMessageBox *question = nullptr;
            QTRY_VERIFY((question = openBox(*step, u"incompleteTranslationQuestion"_s)));
            QCOMPARE(question->windowTitle(), u"Push Incomplete Translation?"_s);
            QVERIFY2(question->text().contains(why + u": it would be pushed as the model wrote it"_s),
                     qPrintable(question->text()));
            QVERIFY2(!question->text().contains(u"not translated"_s), qPrintable(question->text()));
            WizardTestSupport::grabWithDialog(wizard, question, u"push-question-unit-failing-checks"_s);
            press(question, u"Push Anyway"_s);
            QTRY_VERIFY(step->isPushed(id));
            QCOMPARE(shownText(row, u"exportCardStatus"_s),
                     u"Sent to App Store Connect with text that did not pass its checks"_s);
        } else {
            QTRY_VERIFY(step->exportedFile(id));
            QVERIFY(read(step->exportedFile(id)->toLocalFile()).contains(u"<script>"_s));
        }
        QVERIFY2(!step->exportErrorMessage(), qPrintable(step->exportErrorMessage().value_or(QString())));
        QCOMPARE(tileOf(row), u"exclamationmark.triangle.fill"_s);
        // Counted as gone out, and said to be incomplete.
        QCOMPARE(step->progressPercentageString(), rows == 1 ? u"100%"_s : u"50%"_s);
        QCOMPARE(step->findChild<SymbolView *>(u"exportProgressSymbol"_s)->name(),
                 u"exclamationmark.triangle.fill"_s);
        QVERIFY(step->findChild<QLabel *>(u"exportProgressText"_s)->text().endsWith(u", 1 incomplete"_s));
        QVERIFY(!step->hasExportedEverything());

        // The next start knows it as the review does.
        start.emplace();
        QVERIFY(start->shown());
        wizard = start->wizard();
        UnifiedReviewViewModel *review = ResumeFixture::continuedReview(wizard);
        QVERIFY(review);
        const auto failing = std::find_if(review->allUnits().cbegin(), review->allUnits().cend(),
                                          [&](const XLIFFUnitContext &unit) { return unit.failedChecks; });
        QVERIFY(failing != review->allUnits().cend());
        QVERIFY(failing->originalText.contains(source));
        const XLIFFUnitContext unit = *failing;
        step = ResumeFixture::nextExportStep(wizard, rows);
        QVERIFY(step);
        flagged(step);
        if (QTest::currentTestFailed())
            return;

        // The translation the user writes stands as theirs: the row is whole again.
        WizardTestSupport::click(wizard->findChild<QAbstractButton *>(u"backButton"_s));
        review = ResumeFixture::loadedReview(wizard);
        QVERIFY(review);
        const UnifiedReviewViewModel::Save save =
            review->saveTranslation(ResumeFixture::editorUnitOf(unit, Language::de), u"Jetzt schneller."_s);
        QTRY_VERIFY(save.isFinished());
        step = ResumeFixture::nextExportStep(wizard, rows);
        QVERIFY(step);
        row = card(*step, rowName);
        QVERIFY(row->item().isComplete());
        QVERIFY(shownText(row, u"exportCardReason"_s).isEmpty());
    }
};

QTEST_MAIN(TestExportUnitsFailingChecks)
#include "tst_ExportUnitsFailingChecks.moc"
