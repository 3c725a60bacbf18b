// A whole wizard run through the real service, its Python workers and the local OpenAI
// stand-in: two text files into two languages, one job rate-limited until it fails, the retry of
// that job alone, and the review models over the result. The file name is kept short: the
// service's socket lives in a folder named after the test, and socket paths are limited.
#include "Drellin/Models/Settings.h"
#include "Drellin/Services/ParlvaneClient.h"
#include "Drellin/ViewModels/ReviewTranslationsViewModel.h"
#include "Drellin/ViewModels/TranslationViewModel.h"
#include "Drellin/ViewModels/UnifiedReviewViewModel.h"
#include "Drellin/ViewModels/WorkingFileBuilds.h"
#include "support/ParlvaneHarness.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;
using Language = Constants::Language;

namespace {

constexpr int runTimeoutMs = 180000;

FilePtr writeSource(const QTemporaryDir &dir, const QString &name, const QByteArray &text)
{
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly))
        return nullptr;
    file.write(text);
    return std::make_shared<File>(name, QUrl::fromLocalFile(file.fileName()));
}

} // namespace

class TestRunToReview : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void runRetryAndReview()
    {
        ParlvaneHarness harness;
        QVERIFY(harness.prepareWorkerEnvironment());
        QVERIFY(harness.startFakeOpenAI());
        Settings::updateShared([](Settings &settings) {
            settings.apiKey = u"sk-run-end-to-end-key"_s;
            settings.batchSize = 10;
            settings.concurrencyLimit = 1;
            // One round per job: a failed batch is not tried again by a later round.
            settings.maxAttempts = 1;
            settings.backtranslationEnabled = true;
        });
        // The first job of the second file is answered 429 on every try until it gives up; the
        // later job of that file gets through.
        QVERIFY(harness.control(
            QJsonObject{{u"failures"_s, QJsonArray{QJsonObject{{u"status"_s, 429},
                                                               {u"count"_s, 4},
                                                               {u"marker"_s, u"Zebra"_s},
                                                               {u"task"_s, u"translations"_s},
                                                               {u"code"_s, u"rate_limit_exceeded"_s},
                                                               {u"retry_after"_s, u"0"_s}}}}}));

        QTemporaryDir dir;
        const FilePtr first = writeSource(dir, u"welcome.txt"_s, "Hello world. Good morning to you.\n");
        const FilePtr second =
            writeSource(dir, u"zoo.txt"_s, "Zebra crossing ahead. Zebra stripes are nice.\n");
        QVERIFY(first && second);
        auto state = std::make_shared<WizardState>();
        state->setFiles({first, second});
        state->setSelectedLanguages({Language::de, Language::fr});

        auto client = std::make_shared<ParlvaneClient>();
        int completions = 0;
        WorkingFileBuilds builds(state.get());
        TranslationViewModel run(
            state, &builds, client, [&] { ++completions; }, [] {}, [] {});
        run.startTranslation();
        QTRY_COMPARE_WITH_TIMEOUT(completions, 1, runTimeoutMs);

        // Two sentences per file and language; the run went on past the failed job.
        QCOMPARE(run.completedCount(), 6);
        QCOMPARE(run.failedCount(), 2);
        QCOMPARE(run.progress(), 1.0);
        QCOMPARE(run.percentageComplete(), 75);
        QCOMPARE(run.translationError(), TranslationErrorType(TranslationErrorType::Kind::rateLimited));
        QCOMPARE(state->translationError(), run.translationError());
        QCOMPARE(run.allSourceTexts().size(), 8);
        QCOMPARE(second->qualityScores().size(), 1);

        // Retrying sends only the failed job; the stand-in answers this time.
        run.retryFailedUnits();
        QTRY_COMPARE_WITH_TIMEOUT(completions, 2, runTimeoutMs);
        QCOMPARE(run.completedCount(), 2);
        QCOMPARE(run.failedCount(), 0);
        QVERIFY(!run.translationError());
        QCOMPARE(second->qualityScores().size(), 2);

        // The review step sees every unit with its verdict and back-translation.
        UnifiedReviewViewModel review(state);
        review.loadUnits();
        QTRY_VERIFY_WITH_TIMEOUT(!review.isLoadingUnits(), 10000);
        QCOMPARE(review.allUnits().size(), 8);
        for (const XLIFFUnitContext &unit : review.allUnits()) {
            const QString tag = u'[' + Constants::rawValue(unit.targetLanguage()) + u"] "_s;
            QVERIFY2(unit.translatedText.contains(tag), qPrintable(unit.translatedText));
            QCOMPARE(unit.score, 9);
            QCOMPARE(unit.feedback, u"Fine."_s);
            QVERIFY(!unit.reasoning.isEmpty());
            QCOMPARE(unit.backTranslation.trimmed(), unit.originalText.trimmed());
        }
        QCOMPARE(review.selectedFileId(), std::optional(XLIFFUnitContext::fileIdOf(*first)));

        const QString firstId = XLIFFUnitContext::fileIdOf(*first);
        const QString secondId = XLIFFUnitContext::fileIdOf(*second);
        QStringList rows;
        for (const SidebarItem &item : review.sidebarItems())
            rows.append(item.id());
        QCOMPARE(rows, QStringList({u"header-"_s + firstId, u"sep-"_s + firstId, u"header-"_s + secondId,
                                    u"sep-"_s + secondId}));
        QCOMPARE(review.sidebarItems().at(2).fileHeader()->unitCount, 2);
        QCOMPARE(review.sidebarItems().at(2).fileHeader()->averageScore, std::optional(9.0));

        review.setSelectedLanguage(Language::fr);
        QCOMPARE(review.totalUnits(), 4);
        review.setSearchQuery(u"ZEBRA"_s);
        QCOMPARE(review.unitCountForFile(*second), 2);
        QCOMPARE(review.unitCountForFile(*first), 0);
        review.setSearchQuery(QString());
        review.setShowOnlyFailed(true);
        QCOMPARE(review.unitCountForFile(*second), 0);
        QCOMPARE(review.failedCountForFile(*first), 0);
        review.setShowOnlyFailed(false);

        QCOMPARE(review.averageScore(), std::optional(9.0));
        const auto stats = review.perLanguageStats();
        QCOMPARE(stats.size(), 2);
        QCOMPARE(stats.at(0).language, Language::de);
        QCOMPARE(stats.at(0).count, 4);
        QCOMPARE(stats.at(1).avgScore, 9.0);
        QStringList exportIds;
        for (const ReviewTranslationExportItem &row : review.exportItems()) {
            exportIds.append(row.id());
            QCOMPARE(row.unitCount(), 2);
        }
        QCOMPARE(exportIds, QStringList({first->id() + u"-de"_s, first->id() + u"-fr"_s,
                                         second->id() + u"-de"_s, second->id() + u"-fr"_s}));
        QCOMPARE(review.exportItems().at(3).displayName(), u"zoo_French.txt"_s);

        // An edited translation is saved into the working file and sent for a back-translation.
        review.selectFile(*second);
        QTRY_VERIFY_WITH_TIMEOUT(!review.isLoadingPreview(), 10000);
        QCOMPARE(review.previewUnits().size(), 2);
        const QString unitId = review.previewUnits().first().id;
        review.setSelectedUnitId(unitId);
        review.syncFooterTexts();
        QVERIFY(review.footerTranslationText().startsWith(u"[fr] "_s));
        QCOMPARE(review.footerQualityScore(), std::optional<qint64>(9));
        review.setFooterTranslationText(u"[fr] Zebra edited."_s);
        review.saveFooterTranslation();
        QCOMPARE(review.unitsForFile(secondId).first().translatedText, u"[fr] Zebra edited."_s);
        review.recomputeBackTranslation();
        QVERIFY(review.isRecomputingUnit());
        QTRY_VERIFY_WITH_TIMEOUT(!review.isRecomputingUnit(), 60000);
        QCOMPARE(review.footerQualityScore(), std::optional<qint64>(9));

        // The export step's list model sees the same rows and filters across languages.
        ReviewTranslationsViewModel list(state, {});
        list.loadUnits();
        QTRY_VERIFY_WITH_TIMEOUT(!list.isLoadingUnits(), 10000);
        QCOMPARE(list.exportItems().size(), 4);
        list.setSelectedFileId(secondId);
        QCOMPARE(list.filteredUnits().size(), 4);
        list.setSelectedLanguage(u"de"_s);
        QCOMPARE(list.filteredUnits().size(), 2);
        list.setShowOnlyFailed(true);
        QVERIFY(list.filteredUnits().isEmpty());
        QCOMPARE(list.averageScore(), std::optional(9.0));
    }
};

QTEST_GUILESS_MAIN(TestRunToReview)
#include "tst_RunToReview.moc"
