// A run whose review the user left with a unit emptied, quit, and whose records were then not
// left whole: Continue goes by the mark of the emptying in the working file, never by what was
// read of the records, and sends nothing the user removed. Through the real service, its workers
// and the OpenAI stand-in.
#include "Drellin/App/AppTheme.h"
#include "Drellin/Models/XLIFFDocument.h"
#include "Drellin/ViewModels/TranslationViewModel.h"
#include "Drellin/ViewModels/Wizard/TranslateWizardViewModel.h"

#include "support/SavedEdits.h"

#include "ResumeFixture.h"

#include <QApplication>
#include <QMessageBox>

using namespace Qt::StringLiterals;
using Constants::Language;
using Constants::WizardStep;

namespace {

// The unit of `sentence` as the German working file of its document holds it; none when it is not
// there.
std::optional<XLIFFTranslationUnit> emptiedUnitIn(TranslationWizard *wizard, const QString &sentence)
{
    for (const FilePtr &file : wizard->state()->files()) {
        const QUrl path = file->xliffPaths().value(Language::de);
        if (path.isEmpty())
            continue;
        for (const XLIFFFile &element : XLIFFDocument::read(path).files) {
            for (const XLIFFTranslationUnit &unit : element.body.translationUnits) {
                if (unit.source.trimmed() == sentence)
                    return unit;
            }
        }
    }
    return std::nullopt;
}

} // namespace

class TestResumeEmptiedUnits : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        AppTheme::apply(*qApp);
        WizardTestSupport::skipTours();
    }

    // A run into German whose review the user left with one unit emptied, quit, whose records
    // were then not left whole: Continue goes on from the working files, where the mark of the
    // emptying decides. A run that had ended opens its review, sends nothing (without a key too)
    // and keeps the unit empty; one with a unit that failed translates that one alone.
    void anEmptiedUnitStaysEmptyWhenTheRecordsAreNotWhole_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("withFailure");
        QTest::addColumn<bool>("withKey");
        QTest::newRow("last line cut") << u"last line cut"_s << false << true;
        QTest::newRow("last line removed") << u"last line removed"_s << false << true;
        QTest::newRow("units file missing, no key") << u"units file missing"_s << false << false;
        QTest::newRow("a unit failed, last line cut") << u"last line cut"_s << true << true;
        QTest::newRow("a unit failed, units file missing") << u"units file missing"_s << true << true;
    }

    void anEmptiedUnitStaysEmptyWhenTheRecordsAreNotWhole()
    {
        QFETCH(QString, how);
        QFETCH(bool, withFailure);
        QFETCH(bool, withKey);
        ParlvaneHarness harness;
        QVERIFY(ResumeFixture::prepareRunWithoutMemory(harness));
        const QString failing = u"Install the app. Then open it."_s;
        if (withFailure)
            QVERIFY(harness.control(
                QJsonObject{{u"fail"_s, QJsonArray{QJsonObject{{u"pattern"_s, u"Then open"_s}}}}}));
        const QString emptied = u"Second paragraph here."_s;
        QUuid id;
        {
            ResumeFixture::Start start(ResumeFixture::twoDocuments());
            UnifiedReviewViewModel *review = ResumeFixture::reviewAfterRun(start, {Language::de});
            QVERIFY(review);
            id = start.wizard()->sessionRecorder()->sessionId();
            const std::optional<XLIFFUnitContext> row = ResumeFixture::rowWithSource(*review, emptied);
            QVERIFY(row);
            QVERIFY(!savedOutcome(
                review->saveTranslation(ResumeFixture::editorUnitOf(*row, Language::de), QString())));
            QTRY_VERIFY_WITH_TIMEOUT(ResumeFixture::recordsAUnit(id,
                                                                 [](const TranslationUnit &unit) {
                                                                     return unit.state ==
                                                                            UnitTranslationState::emptied;
                                                                 }),
                                     ResumeFixture::runTimeoutMs);
        }
        ResumeFixture::damageRecords(how, id);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(harness.control(QJsonObject{{u"fail"_s, QJsonArray()}}));
        if (!withKey)
            Settings::updateShared([](Settings &settings) { settings.apiKey.clear(); });
        const qsizetype requestsBefore = harness.recordedRequests().size();

        ResumeFixture::Start again;
        QVERIFY(again.shown());
        TranslationWizard *wizard = again.wizard();
        QVERIFY(wizard->recoverySession());
        ResumeFixture::continueOffered(wizard);
        if (!withFailure) {
            // Reviewed as it was left, without a run.
            QCOMPARE(wizard->wizardViewModel()->currentStep(), WizardStep::review);
        }
        QTRY_COMPARE_WITH_TIMEOUT(wizard->wizardViewModel()->currentStep(), WizardStep::review,
                                  ResumeFixture::runTimeoutMs);
        UnifiedReviewViewModel *review = ResumeFixture::loadedReview(wizard);
        QVERIFY(review);
        QCOMPARE(ResumeFixture::askedItems(harness, u"translations"_s, u"source"_s, requestsBefore),
                 withFailure ? QStringList{failing} : QStringList());
        QCOMPARE(wizard->translationRun()->failedCount(), 0);
        QVERIFY2(!wizard->state()->translationError(), qPrintable(ResumeFixture::runError(wizard)));
        // The unit stays as the user left it, marked as emptied, in the file and in the review.
        const std::optional<XLIFFTranslationUnit> unit = emptiedUnitIn(wizard, emptied);
        QVERIFY(unit);
        QVERIFY(!unit->holdsTranslation());
        QVERIFY(unit->emptiedByUser);
        for (const XLIFFUnitContext &row : review->allUnits()) {
            if (row.originalText.trimmed() == emptied)
                QVERIFY2(row.translatedText.trimmed().isEmpty(), qPrintable(row.translatedText));
            else
                QVERIFY2(!row.translatedText.isEmpty(), qPrintable(row.xliffUnitId()));
        }
        // What the alert says of the translations holds: none was sent again.
        if (auto *alert = wizard->findChild<QMessageBox *>(u"unitsNotRestoredAlert"_s))
            QVERIFY(alert->informativeText().contains(u"The translations are kept and are not sent again"_s));
    }
};

QTEST_MAIN(TestResumeEmptiedUnits)
#include "tst_ResumeEmptiedUnits.moc"
