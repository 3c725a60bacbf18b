// A run whose quality checks fail at OpenAI (HTTP 500 for every judging request, or for one
// sentence's), through the real service and its workers: the translations and back-translations
// go through, the run ends on its review saying how many of its units have no score, offers no
// retry for them, and those units stay without a score.
#include "Drellin/App/AppTheme.h"
#include "Drellin/ViewModels/TranslationViewModel.h"
#include "Drellin/ViewModels/Wizard/TranslateWizardViewModel.h"
#include "Drellin/Views/Wizard/Review/ReviewErrorLayer.h"

#include "ResumeFixture.h"

#include <QApplication>

using namespace Qt::StringLiterals;
using Constants::Language;
using Constants::WizardStep;

class TestUnscoredRun : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        AppTheme::apply(*qApp);
        WizardTestSupport::skipTours();
    }

    void aRunWhoseChecksFailSaysSoAndKeepsTheUnitsUnscored_data()
    {
        QTest::addColumn<QString>("marker");
        QTest::addColumn<QString>("said");
        QTest::newRow("every check fails") << QString() << u"all %2 units"_s;
        QTest::newRow("one sentence's check fails") << u"Hello world."_s << u"1 of the %2 units"_s;
    }
    void aRunWhoseChecksFailSaysSoAndKeepsTheUnitsUnscored()
    {
        QFETCH(QString, marker);
        QFETCH(QString, said);
        ParlvaneHarness harness;
        QVERIFY(ResumeFixture::prepareRunWithoutMemory(harness));
        Settings::updateShared([](Settings &settings) { settings.backtranslationEnabled = true; });
        QJsonObject failure{{u"status"_s, 500}, {u"task"_s, u"judgments"_s}};
        if (!marker.isEmpty())
            failure.insert(u"marker"_s, marker);
        QVERIFY(harness.control(QJsonObject{{u"failures"_s, QJsonArray{failure}}}));

        ResumeFixture::Start start(ResumeFixture::twoDocuments());
        TranslationWizard *wizard = start.wizard();
        UnifiedReviewViewModel *review = ResumeFixture::reviewAfterRun(start, {Language::de});
        QVERIFY(review);

        // Every unit is translated and back-translated; those whose check failed have no score.
        const QList<XLIFFUnitContext> units = review->allUnits();
        qsizetype unscored = 0;
        for (const XLIFFUnitContext &unit : units) {
            QVERIFY2(unit.translatedText.contains(u"[de] "_s), qPrintable(unit.translatedText));
            QVERIFY(!unit.backTranslation.isEmpty());
            QVERIFY(unit.failure.isEmpty());
            unscored += !unit.isJudged();
        }
        QCOMPARE(unscored, marker.isEmpty() ? units.size() : 1);
        TranslationViewModel *run = wizard->translationRun();
        QCOMPARE(run->completedCount(), units.size());
        QCOMPARE(run->failedCount(), 0);

        // The run says it, in the review, with how many; there is nothing to retry.
        const std::optional<TranslationErrorType> error = wizard->state()->translationError();
        QVERIFY(error);
        QCOMPARE(error->kind(), TranslationErrorType::Kind::unchecked);
        QVERIFY2(error->message().contains(u"this run translated"_s), qPrintable(error->message()));
        QVERIFY2(error->message().contains(said.arg(units.size())), qPrintable(error->message()));
        auto *screen = qobject_cast<ReviewContainerView *>(wizard->currentPage());
        QVERIFY(screen);
        ReviewErrorLayer *layer = screen->errorLayer();
        QTRY_VERIFY(layer->isVisible());
        QCOMPARE(layer->titleLabel()->text(), u"Quality Not Checked"_s);
        QVERIFY(layer->retryButton()->isHidden());
        WizardTestSupport::grab(start.window.get(),
                                u"review-quality-not-checked-"_s +
                                    QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
    }
};

QTEST_MAIN(TestUnscoredRun)
#include "tst_UnscoredRun.moc"
