// A run quit from its review whose data folder then went through what a user's own tools do to
// it: its units record got its mode set again, or the whole data folder was copied with `cp -a`
// and the copy used in its place (a move to a new disk, a restore from a backup). Continue, and
// Continue again after the next quit, shows every translation and every verdict as before, sends
// nothing, and the export step offers every document.
#include "Drellin/App/AppTheme.h"
#include "Drellin/Services/ApplicationSupport.h"
#include "Drellin/ViewModels/SessionRecorder.h"
#include "Drellin/ViewModels/Wizard/TranslateWizardViewModel.h"
#include "Drellin/Views/Wizard/ExportSummaryView.h"

#include "ResumeFixture.h"

#include <QApplication>
#include <QMessageBox>
#include <QProcess>

using namespace Qt::StringLiterals;
using Constants::Language;

namespace {

bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// What the user's tools do to the data folder between two starts.
bool touchDataFolder(const QString &how, const QUuid &id)
{
    if (how == u"chmod"_s)
        return run(u"chmod"_s, {u"600"_s, ResumeFixture::sessions().unitsRecordPaths(id).first()});
    // Copied elsewhere as a backup keeps it, and the copy put in the place of the original.
    const QString folder = ApplicationSupport::directory();
    const QString moved = folder + u".moved"_s;
    return run(u"mv"_s, {folder, moved}) && run(u"cp"_s, {u"-a"_s, moved, folder}) &&
           QDir(moved).removeRecursively();
}

// Continues the offered run into its review: what the review shows, once loaded, with no alert.
std::optional<ResumeFixture::ShownUnits> continuedReview(TranslationWizard *wizard)
{
    if (!ResumeFixture::continuedIntoReview(wizard) ||
        wizard->findChild<QMessageBox *>(u"unitsNotRestoredAlert"_s))
        return std::nullopt;
    UnifiedReviewViewModel *review = ResumeFixture::loadedReview(wizard);
    if (!review)
        return std::nullopt;
    return ResumeFixture::shownUnits(*review);
}

} // namespace

class TestResumeCopied : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        AppTheme::apply(*qApp);
        WizardTestSupport::skipTours();
    }

    void theRecordsSurviveWhatToolsDoToTheDataFolder_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("mode of the units record set again") << u"chmod"_s;
        QTest::newRow("data folder copied with cp -a") << u"cp -a"_s;
    }

    void theRecordsSurviveWhatToolsDoToTheDataFolder()
    {
        QFETCH(QString, how);
        ParlvaneHarness harness;
        QVERIFY(ResumeFixture::prepareRunWithoutMemory(harness));
        Settings::updateShared([](Settings &settings) { settings.backtranslationEnabled = true; });
        QVERIFY(harness.control(QJsonObject{
            {u"scores"_s,
             QJsonArray{QJsonObject{{u"pattern"_s, u"This is a note"_s}, {u"values"_s, QJsonArray{4}}}}}}));
        ResumeFixture::ShownUnits before;
        QUuid id;
        {
            ResumeFixture::Start start(ResumeFixture::twoDocuments());
            UnifiedReviewViewModel *review = ResumeFixture::reviewAfterRun(start, {Language::de});
            QVERIFY(review);
            before = ResumeFixture::shownUnits(*review);
            id = start.wizard()->sessionRecorder()->sessionId();
            QTRY_VERIFY_WITH_TIMEOUT(
                ResumeFixture::recordsAUnit(id, [](const TranslationUnit &unit) { return unit.score == 4; }),
                ResumeFixture::runTimeoutMs);
        }
        // What the test looks for is there to be lost.
        QVERIFY(std::all_of(before.cbegin(), before.cend(), [](const ResumeFixture::Shown &unit) {
            return !unit.translation.isEmpty() && unit.score > 0 && !unit.backTranslation.isEmpty();
        }));
        QVERIFY(std::any_of(before.cbegin(), before.cend(),
                            [](const ResumeFixture::Shown &unit) { return unit.score == 4; }));
        const qsizetype requestsBefore = harness.recordedRequests().size();
        QVERIFY(touchDataFolder(how, id));

        {
            ResumeFixture::Start again;
            QVERIFY(again.shown());
            QCOMPARE(continuedReview(again.wizard()), std::optional(before));
        }
        ResumeFixture::Start third;
        QVERIFY(third.shown());
        TranslationWizard *wizard = third.wizard();
        QCOMPARE(continuedReview(wizard), std::optional(before));
        QCOMPARE(harness.recordedRequests().size(), requestsBefore);

        // Every document is ready to download.
        ExportSummaryView *step = ResumeFixture::nextExportStep(wizard, 2);
        QVERIFY(step);
        for (const ReviewTranslationExportItem &item : step->exportItems())
            QVERIFY2(item.isComplete(), qPrintable(item.id()));
    }
};

QTEST_MAIN(TestResumeCopied)
#include "tst_ResumeCopied.moc"
