// A whole wizard run through the real service, its Python workers and the local OpenAI
// stand-in: two text files into two languages, one job rate-limited until it fails, the retry of
// that job alone, the user's edits saved around a retry, and the review models over the result. The file name
// is kept short: the service's socket lives in a folder named after the test, and socket paths are limited.
#include "Drellin/Models/Settings.h"
#include "Drellin/Models/XLIFFDocument.h"
#include "Drellin/Services/ParlvaneClient.h"
#include "Drellin/Services/TranslationMemoryManager.h"
#include "Drellin/Services/WorkingFileWrites.h"
#include "Drellin/ViewModels/ReviewStatistics.h"
#include "Drellin/ViewModels/ReviewTranslationsViewModel.h"
#include "Drellin/ViewModels/TranslationViewModel.h"
#include "Drellin/ViewModels/UnifiedReviewViewModel.h"
#include "Drellin/ViewModels/WorkingFileBuilds.h"
#include "support/HeldWrites.h"
#include "support/ParlvaneHarness.h"
#include "support/SavedEdits.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

using namespace Qt::StringLiterals;
using Language = Constants::Language;

namespace {

constexpr int runTimeoutMs = 180000;

// A source document at `path` in the folder, named as its file is.
FilePtr writeSource(const QTemporaryDir &dir, const QString &path, const QByteArray &text)
{
    QFile file(dir.filePath(path));
    if (!QDir().mkpath(QFileInfo(file).absolutePath()) || !file.open(QIODevice::WriteOnly))
        return nullptr;
    file.write(text);
    return std::make_shared<File>(QFileInfo(file).fileName(), QUrl::fromLocalFile(file.fileName()));
}

// The workers and the stand-in for a run that sends batches of `batchSize` units, one request at
// a time, each tried once. The memory lives as long as the test program: each run starts as a
// fresh machine does.
bool prepareRunOfBatches(ParlvaneHarness &harness, bool backTranslation, int batchSize)
{
    if (!harness.prepareWorkerEnvironment() || !harness.startFakeOpenAI())
        return false;
    TranslationMemoryManager::shared().clearAll();
    Settings::updateShared([backTranslation, batchSize](Settings &settings) {
        settings.apiKey = u"sk-run-end-to-end-key"_s;
        settings.batchSize = batchSize;
        settings.concurrencyLimit = 1;
        settings.maxAttempts = 1;
        settings.backtranslationEnabled = backTranslation;
    });
    return true;
}

// One document into German, run by the real service.
struct GermanRun
{
    explicit GermanRun(const FilePtr &file)
    {
        state->setFiles({file});
        state->setSelectedLanguages({Language::de});
    }

    std::shared_ptr<WizardState> state{std::make_shared<WizardState>()};
    WorkingFileBuilds builds{state.get()};
    int completions{0};
    TranslationViewModel run{state, &builds, std::make_shared<ParlvaneClient>(), [this] { ++completions; }, [] {},
                             [] {}};
};

using Sources = QList<std::pair<QString, QByteArray>>;

// A document of six sentences.
constexpr char sixSteps[] = "Step one. Step two. Step three. Step four. Step five. Step six.\n";

// The last sentence's translation is never answered (its text as an item's source, not as the
// context of another): a job waits there until its worker is killed.
bool hangOnStepSix(ParlvaneHarness &harness)
{
    return harness.control(QJsonObject{
        {u"failures"_s, QJsonArray{QJsonObject{{u"hang"_s, true},
                                               {u"marker"_s, u"\\\"source\\\": \\\"Step six"_s},
                                               {u"task"_s, u"translations"_s}}}}});
}

// The target of the unit whose source holds `word`, as the working file holds it.
std::optional<QString> targetIn(const QUrl &workingFile, const QString &word)
{
    const XLIFFDocument document = XLIFFDocument::read(workingFile);
    for (const XLIFFTranslationUnit &unit : document.files.first().body.translationUnits) {
        if (unit.source.contains(word))
            return unit.target;
    }
    return std::nullopt;
}

// Two text files (of two sentences each unless given) into German and French, run by the real service against
// the stand-in, one batch at a time and one try per batch: a failed batch is not tried again by
// a later round.
struct TwoFileRun
{
    ParlvaneHarness harness;
    QTemporaryDir dir;
    FilePtr first;
    FilePtr second;
    std::shared_ptr<WizardState> state{std::make_shared<WizardState>()};
    int completions{0};
    std::unique_ptr<WorkingFileBuilds> builds;
    std::unique_ptr<TranslationViewModel> run;

    bool prepare(bool backTranslation,
                 const Sources &sources = {{u"welcome.txt"_s, "Hello world. Good morning to you.\n"},
                                           {u"zoo.txt"_s, "Zebra crossing ahead. Zebra stripes are nice.\n"}})
    {
        if (!prepareRunOfBatches(harness, backTranslation, 10))
            return false;
        first = writeSource(dir, sources.at(0).first, sources.at(0).second);
        second = writeSource(dir, sources.at(1).first, sources.at(1).second);
        state->setFiles({first, second});
        state->setSelectedLanguages({Language::de, Language::fr});
        builds = std::make_unique<WorkingFileBuilds>(state.get());
        run = std::make_unique<TranslationViewModel>(
            state, builds.get(), std::make_shared<ParlvaneClient>(), [this] { ++completions; }, [] {}, [] {});
        return first && second;
    }
};

} // namespace

class TestRunToReview : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void runRetryAndReview()
    {
        TwoFileRun fixture;
        QVERIFY(fixture.prepare(true));
        ParlvaneHarness &harness = fixture.harness;
        // The first job of the second file is answered 429 on every try until it gives up; the
        // later job of that file gets through.
        QVERIFY(harness.control(
            QJsonObject{{u"failures"_s, QJsonArray{QJsonObject{{u"status"_s, 429},
                                                               {u"count"_s, 4},
                                                               {u"marker"_s, u"Zebra"_s},
                                                               {u"task"_s, u"translations"_s},
                                                               {u"code"_s, u"rate_limit_exceeded"_s},
                                                               {u"retry_after"_s, u"0"_s}}}}}));
        const FilePtr &first = fixture.first;
        const FilePtr &second = fixture.second;
        const std::shared_ptr<WizardState> &state = fixture.state;
        TranslationViewModel &run = *fixture.run;
        const int &completions = fixture.completions;
        run.startTranslation();
        QTRY_COMPARE_WITH_TIMEOUT(completions, 1, runTimeoutMs);

        // Two sentences per file and language; the run went on past the failed job.
        QCOMPARE(run.completedCount(), 6);
        QCOMPARE(run.failedCount(), 2);
        QCOMPARE(run.progress(), 1.0);
        QCOMPARE(run.percentageComplete(), 75);
        QVERIFY(run.translationError());
        QCOMPARE(run.translationError()->kind(), TranslationErrorType::Kind::rateLimited);
        const QString message = run.translationError()->message();
        QVERIFY2(message.contains(u"\u201Czoo.txt\u201D ("_s) && message.contains(u") was not translated: "_s) &&
                     message.contains(u"OpenAI rate limit reached (HTTP 429)"_s) && !message.contains(u"Python"_s),
                 qPrintable(message));
        QCOMPARE(state->translationError(), run.translationError());
        // The marquee's texts went with the run.
        QVERIFY(run.allSourceTexts().isEmpty());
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
        QCOMPARE(review.previewDocument()->unitCount, 2);
        const QString unitId = review.previewDocument()->translation.unitRanges.first().unitId;
        review.setSelectedUnitId(unitId);
        review.syncFooterTexts();
        QVERIFY(review.footerTranslationText().startsWith(u"[fr] "_s));
        QCOMPARE(review.footerQualityScore(), std::optional<qint64>(9));
        review.setFooterTranslationText(u"[fr] Zebra edited."_s);
        QVERIFY(!savedOutcome(review.saveFooterTranslation()));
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

    // One sentence that no reply can carry fails in each language while the rest of its document
    // is translated: the run counts it as failed and names it, the review marks it with its
    // reason, the export shows the document as incomplete, and a retry sends only that unit.
    void aUnitTheServiceCouldNotTranslateIsNamedMarkedAndRetried()
    {
        TwoFileRun fixture;
        QVERIFY(fixture.prepare(false));
        ParlvaneHarness &harness = fixture.harness;
        QVERIFY(harness.control(QJsonObject{{u"fail"_s, QJsonArray{QJsonObject{{u"pattern"_s, u"stripes"_s}}}}}));
        // The sentence shares its batch with the other of its document, which keeps its translation.
        const FilePtr &first = fixture.first;
        const FilePtr &second = fixture.second;
        const std::shared_ptr<WizardState> &state = fixture.state;
        TranslationViewModel &run = *fixture.run;
        const int &completions = fixture.completions;
        run.startTranslation();
        QTRY_COMPARE_WITH_TIMEOUT(completions, 1, runTimeoutMs);

        QCOMPARE(run.completedCount(), 6);
        QCOMPARE(run.failedCount(), 2);
        QCOMPARE(run.percentageComplete(), 75);
        QVERIFY(run.translationError());
        const QString message = run.translationError()->message();
        for (const QString &language : {u"German"_s, u"French"_s}) {
            QVERIFY2(message.contains(u"\u201Czoo.txt\u201D ("_s + language +
                                      u"): 1 of 2 units were not translated: the model's reply was cut off"_s),
                     qPrintable(message));
        }
        QVERIFY2(!message.contains(u"welcome.txt"_s), qPrintable(message));
        QCOMPARE(state->translationError(), run.translationError());

        // The review marks the unit failed with its reason, also where the sheet shows it.
        UnifiedReviewViewModel review(state);
        review.loadUnits();
        QTRY_VERIFY_WITH_TIMEOUT(!review.isLoadingUnits(), 10000);
        QCOMPARE(review.allUnits().size(), 8);
        QList<XLIFFUnitContext> failed;
        for (const XLIFFUnitContext &unit : review.allUnits()) {
            const bool stripes = unit.originalText.contains(u"stripes"_s);
            QCOMPARE(unit.failure, stripes ? u"the model's reply was cut off"_s : QString());
            QCOMPARE(ReviewStatistics::isFailed(unit, 8), stripes);
            if (stripes) {
                QVERIFY(unit.translatedText.isEmpty());
                failed.append(unit);
            }
        }
        QCOMPARE(failed.size(), 2);
        review.setShowOnlyFailed(true);
        QCOMPARE(review.unitCountForFile(*second), 1);
        QCOMPARE(review.unitCountForFile(*first), 0);
        review.setShowOnlyFailed(false);
        review.selectFile(*second);
        QTRY_VERIFY_WITH_TIMEOUT(!review.isLoadingPreview(), 10000);
        QCOMPARE(review.previewDocument()->unitCount, 2);
        review.setSelectedUnitId(review.previewDocument()->translation.unitRanges.at(1).unitId);
        QCOMPARE(review.footerFailure(), u"the model's reply was cut off"_s);

        // The export shows each language of the document as incomplete, the other as whole.
        ReviewTranslationsViewModel list(state, {});
        list.loadUnits();
        QTRY_VERIFY_WITH_TIMEOUT(!list.isLoadingUnits(), 10000);
        QCOMPARE(list.exportItems().size(), 4);
        for (const ReviewTranslationExportItem &row : list.exportItems()) {
            const bool zoo = row.file() == second;
            QCOMPARE(row.unitCount(), zoo ? 1 : 2);
            QCOMPARE(row.totalCount(), 2);
            QCOMPARE(row.isComplete(), !zoo);
        }

        // A retry, once the model answers, sends the two jobs of that document and asks for
        // no translation but the one that failed.
        QVERIFY(harness.control(QJsonObject{{u"reset"_s, true}, {u"fail"_s, QJsonArray()}}));
        run.retryFailedUnits();
        QTRY_COMPARE_WITH_TIMEOUT(completions, 2, runTimeoutMs);
        QCOMPARE(run.completedCount(), 4);
        QCOMPARE(run.failedCount(), 0);
        QVERIFY(!run.translationError());
        const QStringList asked = harness.translatedSources();
        QCOMPARE(asked, QStringList({u"Zebra stripes are nice."_s, u"Zebra stripes are nice."_s}));
        for (const UnitQualityScore &score : second->qualityScores().value(Language::de))
            QVERIFY(!score.hasFailed());
    }

    void retryOfAPartlyTranslatedDocument_data()
    {
        QTest::addColumn<bool>("failsAgain");
        QTest::newRow("fails again") << true;
        QTest::newRow("succeeds") << false;
    }

    // A retry of the document whose one sentence failed pays for that sentence alone: only it is
    // translated, judged and back-translated. Its counts are the document's own, and when the
    // sentence fails again the run names the document's units as before, never the whole job.
    void retryOfAPartlyTranslatedDocument()
    {
        QFETCH(bool, failsAgain);
        TwoFileRun fixture;
        QVERIFY(fixture.prepare(true));
        ParlvaneHarness &harness = fixture.harness;
        QVERIFY(harness.control(QJsonObject{{u"fail"_s, QJsonArray{QJsonObject{{u"pattern"_s, u"stripes"_s}}}}}));
        TranslationViewModel &run = *fixture.run;
        const int &completions = fixture.completions;
        run.startTranslation();
        QTRY_COMPARE_WITH_TIMEOUT(completions, 1, runTimeoutMs);
        QCOMPARE(run.failedCount(), 2);
        const File::UnitScores kept = fixture.second->qualityScores().value(Language::de);

        const qsizetype sentBefore = harness.recordedRequests().size();
        if (!failsAgain)
            QVERIFY(harness.control(QJsonObject{{u"fail"_s, QJsonArray()}}));
        run.retryFailedUnits();
        QTRY_COMPARE_WITH_TIMEOUT(completions, 2, runTimeoutMs);

        // What was asked of the model after the first run, by task.
        QMap<QString, QStringList> asked;
        const QJsonArray requests = harness.recordedRequests();
        for (qsizetype i = sentBefore; i < requests.size(); ++i) {
            const QJsonObject request = requests.at(i).toObject();
            const QJsonArray messages = request.value(u"body"_s)[u"messages"_s].toArray();
            const QJsonObject payload =
                QJsonDocument::fromJson(messages.last()[u"content"_s].toString().toUtf8()).object();
            for (const QJsonValue &item : payload.value(u"items"_s).toArray()) {
                const QString text = item[u"source"_s].isString() ? item[u"source"_s].toString()
                                                                  : item[u"text"_s].toString();
                asked[request.value(u"task"_s).toString()].append(text.trimmed());
            }
        }
        const QStringList stripes(2, u"Zebra stripes are nice."_s);
        const QStringList translated = asked.value(u"translations"_s);
        QCOMPARE(QSet<QString>(translated.cbegin(), translated.cend()), QSet<QString>{stripes.first()});
        if (failsAgain) {
            QCOMPARE(asked.value(u"judgments"_s), QStringList());
            QCOMPARE(asked.value(u"backtranslations"_s), QStringList());
            QCOMPARE(run.completedCount(), 2);
            QCOMPARE(run.failedCount(), 2);
            QVERIFY(run.translationError());
            const QString message = run.translationError()->message();
            for (const QString &language : {u"German"_s, u"French"_s}) {
                QVERIFY2(message.contains(u"\u201Czoo.txt\u201D ("_s + language +
                                          u"): 1 of 2 units were not translated: the model's reply was cut off"_s),
                         qPrintable(message));
            }
            QVERIFY2(!message.contains(u"No unit"_s), qPrintable(message));
        } else {
            QCOMPARE(asked.value(u"translations"_s), stripes);
            QCOMPARE(asked.value(u"judgments"_s), stripes);
            QCOMPARE(asked.value(u"backtranslations"_s).size(), 2);
            for (const QString &back : asked.value(u"backtranslations"_s))
                QVERIFY2(back.endsWith(u"Zebra stripes are nice."_s), qPrintable(back));
            QCOMPARE(run.completedCount(), 4);
            QCOMPARE(run.failedCount(), 0);
            QVERIFY(!run.translationError());
        }
        // The sentence that was translated keeps its verdict and its translation.
        const File::UnitScores now = fixture.second->qualityScores().value(Language::de);
        for (auto it = kept.cbegin(); it != kept.cend(); ++it) {
            if (it->hasFailed())
                QCOMPARE(now.value(it.key()).hasFailed(), failsAgain);
            else
                QCOMPARE(now.value(it.key()).backTranslation, it->backTranslation);
        }
        UnifiedReviewViewModel review(fixture.state);
        review.loadUnits();
        QTRY_VERIFY_WITH_TIMEOUT(!review.isLoadingUnits(), 10000);
        for (const XLIFFUnitContext &unit : review.allUnits()) {
            const bool stripesUnit = unit.originalText.contains(u"stripes"_s);
            QCOMPARE(unit.translatedText.isEmpty(), stripesUnit && failsAgain);
            QCOMPARE(unit.failure.isEmpty(), !(stripesUnit && failsAgain));
        }
    }

    void aJobCutShortKeepsTheUnitsItFinished_data()
    {
        QTest::addColumn<bool>("retryCutShort");
        QTest::newRow("retry answered") << false;
        QTest::newRow("retry cut short again") << true;
    }

    // A worker killed late in a job: the units it finished before are kept, their translations in
    // the working file and their verdicts in the file's records, the run counts only the unit it
    // had not finished as failed, and the retry sends only that unit.
    void aJobCutShortKeepsTheUnitsItFinished()
    {
        QFETCH(bool, retryCutShort);
        ParlvaneHarness harness;
        QVERIFY(prepareRunOfBatches(harness, true, 1));
        QTemporaryDir dir;
        const FilePtr file = writeSource(dir, u"steps.txt"_s, sixSteps);
        QVERIFY(file);
        QVERIFY(hangOnStepSix(harness));
        GermanRun german(file);
        TranslationViewModel &run = german.run;
        run.startTranslation();
        QTRY_COMPARE_WITH_TIMEOUT(run.completedCount(), 5, runTimeoutMs);
        QVERIFY(harness.killWorkers() > 0);
        QTRY_COMPARE_WITH_TIMEOUT(german.completions, 1, runTimeoutMs);
        QVERIFY(run.translationError());
        QCOMPARE(run.completedCount(), 5);
        QCOMPARE(run.failedCount(), 1);
        const auto namesTheUnfinishedUnit = [&run] {
            const QString message = run.translationError()->message();
            return message.contains(u"\u201Csteps.txt\u201D (German): 1 of 6 units were not translated: "_s);
        };
        QVERIFY2(namesTheUnfinishedUnit(), qPrintable(run.translationError()->message()));

        const QList<XLIFFTranslationUnit> units =
            XLIFFDocument::read(file->xliffPaths().value(Language::de)).files.first().body.translationUnits;
        QCOMPARE(units.size(), 6);
        const File::UnitScores verdicts = file->qualityScores().value(Language::de);
        for (const XLIFFTranslationUnit &unit : units) {
            const bool finished = !unit.source.contains(u"six"_s);
            QCOMPARE(unit.target, finished ? std::optional(u"[de] "_s + unit.source.trimmed()) : std::nullopt);
            QCOMPARE(verdicts.value(unit.id).score, finished ? 9 : -1);
            QCOMPARE(verdicts.value(unit.id).backTranslation.isEmpty(), !finished);
        }

        if (retryCutShort) {
            // The retry's request for the last sentence hangs as the first did; its worker is
            // killed once it has arrived.
            run.retryFailedUnits();
            QTRY_COMPARE_WITH_TIMEOUT(harness.translatedSources().count(u"Step six."_s), 2, runTimeoutMs);
            QVERIFY(harness.killWorkers() > 0);
            QTRY_COMPARE_WITH_TIMEOUT(german.completions, 2, runTimeoutMs);
            QCOMPARE(harness.translatedSources().size(), 7);
            QVERIFY(run.translationError());
            QCOMPARE(run.completedCount(), 5);
            QCOMPARE(run.failedCount(), 1);
            QVERIFY2(namesTheUnfinishedUnit(), qPrintable(run.translationError()->message()));
            return;
        }
        QVERIFY(harness.control(QJsonObject{{u"reset"_s, true}}));
        run.retryFailedUnits();
        QTRY_COMPARE_WITH_TIMEOUT(german.completions, 2, runTimeoutMs);
        QCOMPARE(harness.translatedSources(), QStringList{u"Step six."_s});
        qsizetype judged = 0;
        for (const QJsonValue &request : harness.recordedRequests())
            judged += request[u"task"_s].toString() == u"judgments"_s;
        QCOMPARE(judged, 1);
        QCOMPARE(run.completedCount(), 6);
        QCOMPARE(run.failedCount(), 0);
        QVERIFY(!run.translationError());
    }

    void aSavedEditStandsOverTheRetrysAnswer_data()
    {
        QTest::addColumn<bool>("savedWhileTheJobRuns");
        QTest::newRow("saved, still queued when the retry starts") << false;
        QTest::newRow("saved while the retry's job runs") << true;
    }

    // Six sentences, the last of which the model cannot translate; the user writes its translation
    // and corrects the first one's in review, and retries the failed unit. What the user saved,
    // before the retry's job read the working file or while it ran, is what the file holds after
    // the job, and the verdict of the unit written by hand is not the job's.
    void aSavedEditStandsOverTheRetrysAnswer()
    {
        QFETCH(bool, savedWhileTheJobRuns);
        ParlvaneHarness harness;
        QVERIFY(prepareRunOfBatches(harness, false, 1));
        QTemporaryDir dir;
        const FilePtr file = writeSource(dir, u"steps.txt"_s, sixSteps);
        QVERIFY(file);
        QVERIFY(harness.control(
            QJsonObject{{u"fail"_s, QJsonArray{QJsonObject{{u"pattern"_s, u"Step six"_s}}}}}));
        auto state = std::make_shared<WizardState>();
        state->setFiles({file});
        state->setSelectedLanguages({Language::de});
        WorkingFileBuilds builds(state.get());
        int completions = 0;
        TranslationViewModel run(
            state, &builds, std::make_shared<ParlvaneClient>(), [&] { ++completions; }, [] {}, [] {});
        run.startTranslation();
        QTRY_COMPARE_WITH_TIMEOUT(completions, 1, runTimeoutMs);
        QCOMPARE(run.failedCount(), 1);
        const QUrl workingFile = file->xliffPaths().value(Language::de);
        QCOMPARE(targetIn(workingFile, u"six"_s), std::nullopt);

        UnifiedReviewViewModel review(state);
        review.loadUnits();
        QTRY_VERIFY_WITH_TIMEOUT(!review.isLoadingUnits(), 10000);
        QString six;
        QString one;
        for (const XLIFFUnitContext &row : review.allUnits()) {
            if (row.originalText.contains(u"six"_s))
                six = row.xliffUnitId();
            else if (row.originalText.contains(u"one"_s))
                one = row.xliffUnitId();
        }
        QVERIFY(!six.isEmpty() && !one.isEmpty());
        const auto save = [&](const QString &unitId, const QString &text) {
            return review.saveTranslation({unitId, file, Language::de, workingFile}, text);
        };
        const QString handSix = u"Schritt sechs, von Hand."_s;
        const QString handOne = u"Schritt eins, von Hand."_s;

        // The model answers once the test lets it: the job is still out when the edits land.
        QVERIFY(harness.control(QJsonObject{{u"fail"_s, QJsonArray()}, {u"hold"_s, true}}));
        const auto asked = [&harness] { return harness.stats().value(u"in_flight"_s).toInt() > 0; };
        QList<UnifiedReviewViewModel::Save> saves;
        if (savedWhileTheJobRuns) {
            run.retryFailedUnits();
            QTRY_VERIFY_WITH_TIMEOUT(asked(), runTimeoutMs);
            saves = {save(six, handSix), save(one, handOne)};
        } else {
            auto held = std::make_unique<HeldWrites>();
            saves = {save(six, handSix), save(one, handOne)};
            const quint64 queued = WorkingFileWrites::shared().ticket();
            run.retryFailedUnits();
            // The retry's job waits for the saves, or (read without them) is out with the model.
            QTRY_VERIFY_WITH_TIMEOUT(WorkingFileWrites::shared().ticket() > queued || asked(), runTimeoutMs);
            held.reset();
        }
        for (const UnifiedReviewViewModel::Save &saved : std::as_const(saves))
            QCOMPARE(savedOutcome(saved), UnifiedReviewViewModel::SaveFailure());
        QVERIFY(harness.control(QJsonObject{{u"hold"_s, false}}));
        QTRY_COMPARE_WITH_TIMEOUT(completions, 2, runTimeoutMs);

        QCOMPARE(targetIn(workingFile, u"six"_s), std::optional(handSix));
        QCOMPARE(targetIn(workingFile, u"one"_s), std::optional(handOne));
        QCOMPARE(targetIn(workingFile, u"two"_s), std::optional(u"[de] Step two."_s));
        QVERIFY(!file->qualityScores().value(Language::de).value(six).hasFailed());
        QCOMPARE(run.failedCount(), 0);
        QVERIFY(!run.translationError());
    }

    // A job cut short while the user wrote the unit it had not finished: that unit keeps the
    // user's text, and the job leaves nothing untranslated, so it ends without a failure.
    void aUnitWrittenByHandWhileAJobIsCutShortIsNotLeftUntranslated()
    {
        ParlvaneHarness harness;
        QVERIFY(prepareRunOfBatches(harness, true, 1));
        QTemporaryDir dir;
        const FilePtr file = writeSource(dir, u"steps.txt"_s, sixSteps);
        QVERIFY(file);
        QVERIFY(hangOnStepSix(harness));
        GermanRun german(file);
        TranslationViewModel &run = german.run;
        run.startTranslation();
        QTRY_COMPARE_WITH_TIMEOUT(run.completedCount(), 5, runTimeoutMs);

        UnifiedReviewViewModel review(german.state);
        review.loadUnits();
        QTRY_VERIFY_WITH_TIMEOUT(!review.isLoadingUnits(), 10000);
        QString six;
        for (const XLIFFUnitContext &row : review.allUnits()) {
            if (row.originalText.contains(u"six"_s))
                six = row.xliffUnitId();
        }
        QVERIFY(!six.isEmpty());
        const QUrl workingFile = file->xliffPaths().value(Language::de);
        const QString handSix = u"Schritt sechs, von Hand."_s;
        QCOMPARE(savedOutcome(review.saveTranslation({six, file, Language::de, workingFile}, handSix)),
                 UnifiedReviewViewModel::SaveFailure());

        QVERIFY(harness.killWorkers() > 0);
        QTRY_COMPARE_WITH_TIMEOUT(german.completions, 1, runTimeoutMs);
        const auto error = run.translationError();
        QVERIFY2(!error, qPrintable(error ? error->message() : QString()));
        QCOMPARE(targetIn(workingFile, u"six"_s), std::optional(handSix));
        QCOMPARE(targetIn(workingFile, u"five"_s), std::optional(u"[de] Step five."_s));
    }

    // The service stops after the job's worker has finished every unit and before the job's
    // answer reaches the window: the job kept every unit as it finished, so it is done, with no
    // error and nothing left for a retry.
    void aJobWhoseUnitsAllFinishedIsDoneWhenTheServiceStops()
    {
        ParlvaneHarness harness;
        QVERIFY(prepareRunOfBatches(harness, false, 1));
        // The workers' interpreter hands the job's answer to nobody: once a worker has answered,
        // the service is killed, a second later, when the window has seen the units finish.
        const QString python = QDir(harness.home()).filePath(u".lirn/venv/bin/python3"_s);
        const QString real = QFileInfo(python).canonicalFilePath();
        QVERIFY(!real.isEmpty() && QFile::remove(python));
        QFile wrapper(python);
        QVERIFY(wrapper.open(QIODevice::WriteOnly));
        wrapper.write("#!/bin/sh\n\"" + QFile::encodeName(real) +
                      "\" \"$@\" | { IFS= read -r answer && sleep 1 && kill -9 $PPID; }\n");
        wrapper.close();
        QVERIFY(wrapper.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));

        QTemporaryDir dir;
        const FilePtr file = writeSource(dir, u"steps.txt"_s, "Step one. Step two. Step three.\n");
        QVERIFY(file);
        GermanRun german(file);
        TranslationViewModel &run = german.run;
        run.startTranslation();
        QTRY_COMPARE_WITH_TIMEOUT(german.completions, 1, runTimeoutMs);
        QCOMPARE(harness.translatedSources().size(), 3);
        // The message is read only when there is an error to read it from.
        QVERIFY2(!run.translationError(),
                 run.translationError() ? qPrintable(run.translationError()->message()) : "");
        QVERIFY(!german.state->translationError());
        QCOMPARE(run.completedCount(), 3);
        QCOMPARE(run.failedCount(), 0);
        QVERIFY(!file->jobFailures().contains(Language::de));
        const QList<XLIFFTranslationUnit> units =
            XLIFFDocument::read(file->xliffPaths().value(Language::de)).files.first().body.translationUnits;
        QCOMPARE(units.size(), 3);
        for (const XLIFFTranslationUnit &unit : units) {
            QCOMPARE(unit.target, std::optional(u"[de] "_s + unit.source.trimmed()));
            QCOMPARE(file->qualityScores().value(Language::de).value(unit.id).score, 9);
        }
    }

    // Jobs that fail as a whole (their worker killed) are each named by the document's shown
    // name, two documents of one name told apart as their exports are, and by the language, with
    // what happened in words the user can read rather than the worker's output.
    void aWholeJobFailureNamesItsDocumentAndLanguage()
    {
        TwoFileRun fixture;
        QVERIFY(fixture.prepare(false, {{u"docs/README.md"_s, "Read me first.\n"},
                                        {u"guide/README.md"_s, "Read me too.\n"}}));
        ParlvaneHarness &harness = fixture.harness;
        // No request is answered: each job's worker is killed while it waits.
        QVERIFY(harness.control(QJsonObject{{u"failures"_s, QJsonArray{QJsonObject{{u"hang"_s, true}}}}}));
        fixture.run->startTranslation();
        for (int job = 1; job <= 4; ++job) {
            QVERIFY(QTest::qWaitFor([&] { return harness.recordedRequests().size() == job; }, runTimeoutMs));
            const QList<qint64> workers = harness.workerProcesses();
            QCOMPARE(workers.size(), 1);
            QVERIFY(::kill(pid_t(workers.first()), SIGKILL) == 0);
        }
        QTRY_COMPARE_WITH_TIMEOUT(fixture.completions, 1, runTimeoutMs);
        QCOMPARE(fixture.run->failedCount(), 4);
        QVERIFY(fixture.run->translationError());
        const QString message = fixture.run->translationError()->message();
        for (const QString &name : {u"README.md"_s, u"README (guide).md"_s}) {
            for (const QString &language : {u"German"_s, u"French"_s}) {
                QVERIFY2(message.contains(u"\u201C"_s + name + u"\u201D ("_s + language +
                                          u") was not translated: The translation helper stopped unexpectedly"_s),
                         qPrintable(message));
            }
        }
        QCOMPARE(message.count(u"was not translated"_s), 4);
        QVERIFY2(!message.contains(u"signal"_s) && !message.contains(u"Python"_s), qPrintable(message));
    }

    // An address that answers the first requests of a run and then nothing: the job asks once
    // more, stops asking, keeps what it translated and fails the rest; the run then stops as for
    // an address silent from the start, two time-outs after the silence began rather than two
    // for every batch left. A retry, once the model answers, sends what is missing.
    void silenceInTheMiddleOfAJobStopsTheRun()
    {
        constexpr int timeoutSeconds = 3;
        qputenv("LIRN_OPENAI_TIMEOUT", QByteArray::number(timeoutSeconds));
        const auto restoreTimeout = qScopeGuard([] { qunsetenv("LIRN_OPENAI_TIMEOUT"); });
        TwoFileRun fixture;
        QVERIFY(fixture.prepare(false, {{u"long.txt"_s, "First one. Second one. Third one. Fourth one. Fifth "
                                                         "one. Sixth one.\n"},
                                        {u"zoo.txt"_s, "Zebra crossing ahead. Zebra stripes are nice.\n"}}));
        constexpr int concurrency = 2;
        Settings::updateShared([](Settings &settings) {
            settings.batchSize = 1;
            settings.concurrencyLimit = concurrency;
        });
        ParlvaneHarness &harness = fixture.harness;
        // Two batches are translated and judged, then nothing is answered.
        QVERIFY(harness.control(QJsonObject{{u"silent_after"_s, 4}}));
        TranslationViewModel &run = *fixture.run;
        run.startTranslation();
        QTRY_COMPARE_WITH_TIMEOUT(fixture.completions, 1, runTimeoutMs);
        const double ended = double(QDateTime::currentMSecsSinceEpoch()) / 1000;

        QVERIFY2(run.completedCount() >= 2 && run.completedCount() <= 3, qPrintable(QString::number(run.completedCount())));
        QCOMPARE(run.failedCount(), 16 - run.completedCount());
        QVERIFY(run.translationError());
        QCOMPARE(run.translationError()->kind(), TranslationErrorType::Kind::noAnswer);
        const QString silence = u"The model did not answer within 3 seconds"_s;
        const QString message = run.translationError()->message();
        QVERIFY2(message.contains(u" of 6 units were not translated: "_s + silence), qPrintable(message));
        QCOMPARE(message.count(u") was not translated: "_s + silence), 3);

        // Each slot's request and its one more try reached the silent address, no more.
        double silentSince = ended;
        int unanswered = 0;
        for (const QJsonValue &request : harness.recordedRequests()) {
            if (request[u"status"_s].toInt() != 0)
                continue;
            ++unanswered;
            silentSince = std::min(silentSince, request[u"started"_s].toDouble());
        }
        QVERIFY2(unanswered >= 2 && unanswered <= 2 * concurrency, qPrintable(QString::number(unanswered)));
        QVERIFY2(ended - silentSince < 3 * timeoutSeconds, qPrintable(QString::number(ended - silentSince)));

        const qint64 translated = run.completedCount();
        QVERIFY(harness.control(QJsonObject{{u"reset"_s, true}, {u"silent_after"_s, QJsonValue::Null}}));
        run.retryFailedUnits();
        QTRY_COMPARE_WITH_TIMEOUT(fixture.completions, 2, runTimeoutMs);
        QCOMPARE(run.failedCount(), 0);
        QCOMPARE(run.completedCount(), 16);
        QVERIFY(!run.translationError());
        // What the stopped job had translated is not asked for again.
        QCOMPARE(harness.translatedSources().size(), 16 - translated);
    }

    // An OpenAI address that takes requests and never answers them: the first job finds the
    // silence (one request and one more try), and the run stops there instead of waiting as long
    // in every other job. Its units and those of the jobs not sent all count as failed, and a
    // retry sends every one of them.
    void silentAddressStopsTheRun()
    {
        qputenv("LIRN_OPENAI_TIMEOUT", "1");
        const auto restoreTimeout = qScopeGuard([] { qunsetenv("LIRN_OPENAI_TIMEOUT"); });
        TwoFileRun fixture;
        QVERIFY(fixture.prepare(false));
        ParlvaneHarness &harness = fixture.harness;
        QVERIFY(harness.control(QJsonObject{{u"failures"_s, QJsonArray{QJsonObject{{u"hang"_s, true}}}}}));
        const FilePtr &first = fixture.first;
        const FilePtr &second = fixture.second;
        TranslationViewModel &run = *fixture.run;
        const int &completions = fixture.completions;
        run.startTranslation();
        QTRY_COMPARE_WITH_TIMEOUT(completions, 1, runTimeoutMs);

        // One job's request and its one more try reached the address; no other job was sent.
        QCOMPARE(harness.recordedRequests().size(), 2);
        QCOMPARE(run.failedCount(), 8);
        QCOMPARE(run.completedCount(), 0);
        QCOMPARE(run.progress(), 1.0);
        QVERIFY(run.translationError());
        QCOMPARE(run.translationError()->kind(), TranslationErrorType::Kind::noAnswer);
        QCOMPARE(run.translationError()->title(), u"No Answer from OpenAI"_s);
        // Every job is named, with the worker's own words for the silence.
        const QString message = run.translationError()->message();
        for (const QString &name : {u"welcome.txt"_s, u"zoo.txt"_s}) {
            for (const QString &language : {u"German"_s, u"French"_s}) {
                QVERIFY2(message.contains(u"\u201C"_s + name + u"\u201D ("_s + language +
                                          u") was not translated: The model did not answer within 1 second"_s),
                         qPrintable(message));
            }
        }
        QVERIFY(first->qualityScores().isEmpty() && second->qualityScores().isEmpty());

        // Once the address answers, a retry sends all four jobs.
        QVERIFY(harness.control(QJsonObject{{u"reset"_s, true}}));
        run.retryFailedUnits();
        QTRY_COMPARE_WITH_TIMEOUT(completions, 2, runTimeoutMs);
        QCOMPARE(run.completedCount(), 8);
        QCOMPARE(run.failedCount(), 0);
        QVERIFY(!run.translationError());
        QCOMPARE(first->qualityScores().size(), 2);
        QCOMPARE(second->qualityScores().size(), 2);
    }

    // A model that took the request and let the connection drop is no failure of this
    // computer's connection, and is not named as one; an address that refuses connections is.
    // Either way the first job finds it and no later job is sent.
    void whatBecameOfTheRequestNamesTheRunsError_data()
    {
        QTest::addColumn<QJsonObject>("failing");
        QTest::addColumn<QString>("address");
        // The class by the name it is stored by.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("line");
        QTest::newRow("dropped without a reply")
            << QJsonObject{{u"failures"_s, QJsonArray{QJsonObject{{u"drop"_s, true}}}}} << QString()
            << u"noAnswer"_s << u"No Answer from OpenAI"_s
            << u") was not translated: OpenAI closed the connection without answering"_s;
        QTest::newRow("connection refused")
            << QJsonObject() << u"http://127.0.0.1:1/v1"_s << u"connectionError"_s << u"Connection Error"_s
            << u") was not translated: Could not connect to OpenAI at http://127.0.0.1:1/v1"_s;
    }
    void whatBecameOfTheRequestNamesTheRunsError()
    {
        QFETCH(QJsonObject, failing);
        QFETCH(QString, address);
        QFETCH(QString, kind);
        QFETCH(QString, title);
        QFETCH(QString, line);
        TwoFileRun fixture;
        QVERIFY(fixture.prepare(false));
        QVERIFY(fixture.harness.control(failing));
        // The service starts with the run, and its workers with the address of that moment.
        if (!address.isEmpty())
            qputenv("OPENAI_BASE_URL", address.toUtf8());
        TranslationViewModel &run = *fixture.run;
        run.startTranslation();
        QTRY_COMPARE_WITH_TIMEOUT(fixture.completions, 1, runTimeoutMs);

        QCOMPARE(run.failedCount(), 8);
        QCOMPARE(run.completedCount(), 0);
        QVERIFY(run.translationError());
        QCOMPARE(TranslationErrorType::rawValue(run.translationError()->kind()), kind);
        QCOMPARE(run.translationError()->title(), title);
        const QString message = run.translationError()->message();
        QCOMPARE(message.count(line), 4);
        // The one job sent asked four times at most; no other job reached the address.
        QVERIFY(fixture.harness.recordedRequests().size() <= 4);
    }
};

QTEST_GUILESS_MAIN(TestRunToReview)
#include "tst_RunToReview.moc"
