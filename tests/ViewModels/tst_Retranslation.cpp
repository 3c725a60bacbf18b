// Retranslating single units from both review models, cancelling them, retrying the failed ones
// and retranslating a whole document, against the real service, its workers and the OpenAI
// stand-in.
#include "ReviewServiceSession.h"

#include "Drellin/Utilities/TranslationParameters/AdditionalContextTranslationParameter.h"
#include "Drellin/ViewModels/ReviewTranslationsViewModel.h"
#include "Platform/ReportingClient.h"
#include "support/HeldWrites.h"
#include "support/SavedEdits.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace ReviewServiceSession;
using Constants::Language;

namespace {

constexpr int serviceTimeoutMs = 60000;

// Lists the files in the folder with "retranslate" anywhere in their name, hidden ones included.
// The whole-file tests expect an empty list once a run has ended, whether it succeeded, failed or
// was cancelled.
QStringList leftovers(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*retranslate*")}, QDir::Files | QDir::Hidden);
}

int fakeCount(const char *name)
{
    return fakeStats().value(QLatin1String(name)).toInt();
}

// The report log lines that reach the application, to see what the service did on a connection.
QStringList reportLines;
// Set when initTestCase() installs recordReportLine(), which hands each message on to it, and put
// back by cleanupTestCase().
QtMessageHandler previousHandler = nullptr;

// Picks out the messages of the reporting category by copying them into reportLines. Every
// message, picked or not, then goes on to the handler that was there before, so the normal test
// output stays complete.
void recordReportLine(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (context.category && QLatin1String(context.category) == QLatin1String("com.quelvorn.app.Reporting"))
        reportLines.append(message);
    if (previousHandler)
        previousHandler(type, context, message);
}

// Whether a failed whole-file job was reported to the crash and usage reporting service.
bool jobFailureReported()
{
    // Looks through the payloads still waiting to be sent for one whose "stage" tag is that of the
    // whole-file job. A payload without tags gives an empty string and does not match. Payloads of
    // earlier tests would count as well, which is why the tests that use this call
    // discardPending() first.
    const QList<QJsonObject> payloads = ReportingClient::shared().pendingPayloads();
    return std::any_of(payloads.cbegin(), payloads.cend(), [](const QJsonObject &payload) {
        return payload.value(QStringLiteral("tags")).toObject().value(QStringLiteral("stage")).toString() ==
               QLatin1String("xpc.processXLIFF");
    });
}

bool serviceCompletedRetranslationOf(const QString &xliffUnitId)
{
    // The closing quote is part of the search text: for unit 1 it is "unitId":"1", which does not
    // match a line about a unit 12.
    const QString unit = QStringLiteral("\"unitId\":\"%1\"").arg(xliffUnitId);
    return std::any_of(reportLines.cbegin(), reportLines.cend(), [&](const QString &line) {
        return line.contains(QLatin1String("[xpc] retranslation.completed")) && line.contains(unit);
    });
}

// Either review model, seen through what both offer for one-unit retranslation: units are named
// by their rows (the review list's names), which the review step turns into its unit keys.
struct Retranslator
{
    // Takes the row's name and an optional note. Both versions walk the model's units and call the
    // model for a match, so a row that no unit has starts nothing and gives no error.
    std::function<void(const QString &, const std::optional<QString> &)> start;
    std::function<QSet<QString>()> retranslating;
    std::function<QSet<QString>()> retranslated;
    // Asks the model anew on each call, so a test can poll it while the units are read again.
    std::function<QList<XLIFFUnitContext>()> units;
};

// The functions returned hold a reference to the model, so the model must outlive the
// Retranslator.
Retranslator retranslatorFor(ReviewTranslationsViewModel &model)
{
    // The list model wants the file id and the language beside the row's name; both are taken from
    // the matching unit, so a test needs to know the row alone.
    return {[&model](const QString &row, const std::optional<QString> &note) {
                for (const XLIFFUnitContext &unit : model.allUnits()) {
                    if (unit.id() == row)
                        model.handleRetranslateUnit(unit.fileId(), unit.targetLanguage(), row, note);
                }
            },
            [&model] { return model.retranslatingUnits(); }, [&model] { return model.retranslatedUnits(); },
            [&model] { return model.allUnits(); }};
}

// The same for the review step, whose model works with unit keys. Rows are turned into keys on the
// way in and keys into rows on the way out, so that one test body can run against both models.
Retranslator retranslatorFor(UnifiedReviewViewModel &model)
{
    // Goes through the loaded units rather than the keys, because the row's name comes from the
    // unit. A key whose unit is not in the list is left out of the result.
    const auto rows = [&model](const QSet<UnitKey> &keys) {
        QSet<QString> named;
        for (const XLIFFUnitContext &unit : model.allUnits()) {
            if (keys.contains(unit.key()))
                named.insert(unit.id());
        }
        return named;
    };
    // The helper is captured by value, as the local variable is gone once this function returns;
    // the reference to the model inside it stays good as long as the model lives.
    return {[&model](const QString &row, const std::optional<QString> &note) {
                for (const XLIFFUnitContext &unit : model.allUnits()) {
                    if (unit.id() == row)
                        model.handleRetranslateUnit(unit.key(), note);
                }
            },
            [&model, rows] { return rows(model.retranslatingUnits()); },
            [&model, rows] { return rows(model.retranslatedUnits()); }, [&model] { return model.allUnits(); }};
}

// Gives a list model with its units loaded, or null when there are none after ten seconds, so
// callers check the result before they use it.
std::unique_ptr<ReviewTranslationsViewModel> openList(const Review &review)
{
    auto model = std::make_unique<ReviewTranslationsViewModel>(review.state, nullptr);
    model->loadUnits();
    // Both halves are needed: a model that is not loading may simply have no units yet, and the
    // tests look rows up right after this returns.
    if (!QTest::qWaitFor([&] { return !model->isLoadingUnits() && !model->allUnits().isEmpty(); }, 10000))
        return nullptr;
    return model;
}

// Returns a copy of the first unit with that row name, or nothing. The copy does not follow later
// changes, so the waits in the tests call this again on each try.
std::optional<XLIFFUnitContext> unitWithId(const QList<XLIFFUnitContext> &units, const QString &id)
{
    for (const XLIFFUnitContext &unit : units) {
        if (unit.id() == id)
            return unit;
    }
    return std::nullopt;
}

} // namespace

class TestRetranslation : public QObject
{
    Q_OBJECT

private:
    // One harness and one service serve the whole class, since starting them for each test would
    // be slow; init() brings them back to a known state in between.
    std::unique_ptr<ParlvaneHarness> m_harness;

private Q_SLOTS:
    void initTestCase()
    {
        // The handler goes in before the service is started, so lines from the start are handled
        // too. If a check in this function fails, Qt Test runs none of the test functions.
        previousHandler = qInstallMessageHandler(recordReportLine);
        m_harness = std::make_unique<ParlvaneHarness>();
        QVERIFY(startService(*m_harness));
    }

    void cleanupTestCase() { qInstallMessageHandler(previousHandler); }

    void init()
    {
        // The order matters: work left over from the test before has to end first, or its late
        // report lines and requests would be counted in the next test after the clearing and the
        // reset.
        QVERIFY(m_harness->waitUntilQuiet(serviceTimeoutMs));
        reportLines.clear();
        QVERIFY(m_harness->control({{QStringLiteral("reset"), true}}));
    }

    void retranslationWithNoteMergesTheVerdict_data()
    {
        // Chooses the model under test: true for the review list, false for the review step.
        QTest::addColumn<bool>("list");
        QTest::addColumn<QString>("backTranslation");
        // Both back-translate the new text: the earlier back-translation is of the text it replaced.
        QTest::newRow("review step") << false << QStringLiteral("Save your work.");
        QTest::newRow("review list") << true << QStringLiteral("Save your work.");
    }

    void retranslationWithNoteMergesTheVerdict()
    {
        QFETCH(bool, list);
        QFETCH(QString, backTranslation);
        const auto review = openReview();
        QVERIFY(review);
        // Declared outside the branch because the Retranslator below keeps a reference to the
        // model and uses it until the end of the test.
        std::unique_ptr<ReviewTranslationsViewModel> listModel;
        if (list) {
            listModel = openList(*review);
            QVERIFY(listModel);
        }
        const Retranslator model = list ? retranslatorFor(*listModel) : retranslatorFor(*review->model);
        // The tests name units by their XLIFF id, here "2"; contextId() gives the name of the row
        // that shows that unit.
        const QString id = review->contextId(QStringLiteral("2"));

        model.start(id, QStringLiteral("Use the formal tone"));
        // Checked before any event is handled: the unit has to be marked as in work by the time
        // the call returns, not when the service first answers.
        QVERIFY(model.retranslating().contains(id));
        QTRY_VERIFY_WITH_TIMEOUT(model.retranslated().contains(id), serviceTimeoutMs);
        QVERIFY(model.retranslating().isEmpty());

        QCOMPARE(review->target(QStringLiteral("2")), QStringLiteral("[de] Save your work."));
        QCOMPARE(review->target(QStringLiteral("1")), QStringLiteral("Datei öffnen."));
        // The judge's fresh verdict with one more attempt than before, with the back-translation
        // of the new text that came with the answer.
        QTRY_COMPARE_WITH_TIMEOUT(review->score(QStringLiteral("2")).backTranslation, backTranslation,
                                  serviceTimeoutMs);
        // Copied after the wait for the back-translation, so that all the fields below are
        // compared in their settled state.
        const UnitQualityScore merged = review->score(QStringLiteral("2"));
        QCOMPARE(merged.score, 9);
        QCOMPARE(merged.feedback, QStringLiteral("Fine."));
        QCOMPARE(merged.reasoning, QStringLiteral("Deterministic judge."));
        QCOMPARE(merged.attemptCount, 4);
        QCOMPARE(merged.backTranslation, backTranslation);
        // The review step changes its row in place, the review list reads every file again.
        QTRY_VERIFY_WITH_TIMEOUT(unitWithId(model.units(), id) &&
                                     unitWithId(model.units(), id)->translatedText ==
                                         QStringLiteral("[de] Save your work."),
                                 10000);
        // The wait above has shown that the unit exists, so the optional can be dereferenced here.
        // The row must carry the same verdict as the file's own scores.
        const XLIFFUnitContext row = *unitWithId(model.units(), id);
        QCOMPARE(row.score, 9);
        QCOMPARE(row.attemptCount, 4);
        QCOMPARE(row.backTranslation, backTranslation);
        if (!list) {
            QVERIFY(review->model->unitRetranslationTasks().isEmpty());
            QVERIFY(!review->model->retranslationError());
        }

        // Looks for the note in what the model service was sent, which proves that it went all the
        // way from the model through the service to the request.
        QVERIFY(anyRequestContains(*m_harness, QStringLiteral("Use the formal tone")));
        for (const QJsonValue &request : m_harness->recordedRequests())
            QCOMPARE(request.toObject().value(QStringLiteral("authorization")).toString(),
                     QStringLiteral("Bearer ") + apiKey);
    }

    // The review list names units by their rows; the review step by unit keys (below).
    void failedChecksPrintTheirLineAndSendNothing_data()
    {
        QTest::addColumn<QString>("fileId");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("unitId");
        QTest::addColumn<QString>("line");

        // {doc} stands for the file id of the review's file, {bad} for a file whose working file
        // names an unknown source language.
        const struct
        {
            const char *name;
            // The unknown file has "-de-" twice in its unit id. The expected line names the file
            // up to the last one, "notes-de-2.txt", so the language suffix must be searched from
            // the end and not from the start.
            const char *fileId;
            const char *language;
            // A row's name is the file id, the language, an index of the file in the XLIFF
            // document and an index of the unit, joined by hyphens and counted from 0. With one
            // file of six units the last good name is {doc}-de-0-5; so {doc}-de-1-0 fails on the
            // file and {doc}-de-0-6 on the unit.
            const char *unitId;
            const char *line;
        } cases[] = {
            {"no language suffix", "{doc}", "de", "unit-7",
             "Error: Could not find language suffix in unitId: unit-7"},
            {"one index", "{doc}", "de", "{doc}-de-0", "Error: Invalid index format in unitId: {doc}-de-0"},
            {"three indices", "{doc}", "de", "{doc}-de-0-1-2",
             "Error: Invalid index format in unitId: {doc}-de-0-1-2"},
            {"not a number", "{doc}", "de", "{doc}-de-0-x",
             "Error: Invalid index format in unitId: {doc}-de-0-x"},
            {"unknown file", "file:///elsewhere/notes-de-2.txt", "de",
             "file:///elsewhere/notes-de-2.txt-de-0-0",
             "Error: File not found with id: file:///elsewhere/notes-de-2.txt"},
            {"no working file for the language", "{doc}", "fr", "{doc}-fr-0-0",
             "Error: XLIFF path not found for language: fr"},
            {"file index too large", "{doc}", "de", "{doc}-de-1-0", "Error: Could not read XLIFF file"},
            {"unit index too large", "{doc}", "de", "{doc}-de-0-6", "Error: Unit index out of bounds: 6"},
            {"unknown source language", "{bad}", "de", "{bad}-de-0-0",
             "Error: Invalid source language: xx-Nope"},
        };
        for (const auto &row : cases) {
            // addRow() takes a printf format, so the name is passed as an argument to "%s" and not
            // as the format itself.
            QTest::addRow("%s", row.name) << QString::fromUtf8(row.fileId) << QString::fromUtf8(row.language)
                                         << QString::fromUtf8(row.unitId) << QString::fromUtf8(row.line);
        }
    }

    void failedChecksPrintTheirLineAndSendNothing()
    {
        QFETCH(QString, fileId);
        QFETCH(QString, language);
        QFETCH(QString, unitId);
        QFETCH(QString, line);

        const auto review = openReview();
        QVERIFY(review);
        const QString badSource = review->dir->filePath(QStringLiteral("bad.txt"));
        // The file bad.txt is not written to disk here; the test gets by with its URL and the
        // working file registered for it below.
        auto bad = std::make_shared<File>(QStringLiteral("bad.txt"), QUrl::fromLocalFile(badSource), nullptr,
                                          QStringLiteral("BAD"));
        const QString badWorking = review->dir->filePath(QStringLiteral("BAD_de.xliff"));
        // The bad working file is a copy of the good one with one attribute changed, so the source
        // language is the one thing wrong with it. The replacement depends on the exact spelling
        // of the attribute in the review's file: if that changes, nothing is replaced and this
        // case no longer fails as expected.
        QByteArray content = FileAccess::readAll(review->workingFile);
        content.replace("source-language=\"en-US\"", "source-language=\"xx-Nope\"");
        FileAccess::writeAtomically(badWorking, content);
        bad->xliffPaths().insert(Language::de, QUrl::fromLocalFile(badWorking));
        // Both files are in the state for every row, so a row that names {doc} and one that names
        // {bad} run against the same setup.
        review->state->setFiles({review->file, bad});
        ReviewTranslationsViewModel listModel(review->state, nullptr);

        // The rows are made before any review is open, when its file id is not yet known. That is
        // why they hold placeholders, which are filled in here for the arguments and for the
        // expected line alike.
        const auto expand = [&](QString text) {
            return text.replace(QStringLiteral("{doc}"), review->fileId())
                .replace(QStringLiteral("{bad}"), XLIFFUnitContext::fileIdOf(*bad));
        };
        const QByteArray before = FileAccess::readAll(review->workingFile);
        // Capturing starts right before the call, so the output of opening the review is not part
        // of the comparison.
        StdoutCapture output;
        listModel.handleRetranslateUnit(expand(fileId), *Constants::languageFromRawValue(language),
                                        expand(unitId), QStringLiteral("note"));
        // What the working file holds is read off the window's thread.
        QTRY_VERIFY(listModel.retranslatingUnits().isEmpty());
        // The whole output is compared, line end included, so a second message or a missing one
        // fails the test just as a wrong text does.
        QCOMPARE(output.text(), expand(line) + QLatin1Char('\n'));
        // Lets events that are already queued run first; a request or a write started from one of
        // them should show in the two checks below.
        QCoreApplication::processEvents();
        QCOMPARE(fakeCount("requests"), 0);
        QCOMPARE(FileAccess::readAll(review->workingFile), before);
    }

    void cancelledRetranslationLeavesTheFileAlone()
    {
        // The kept unit is judged poorly twice and so stays with the service long after the
        // cancelled one has its answer.
        QVERIFY(m_harness->control(
            {{QStringLiteral("delay"), 0.4},
             {QStringLiteral("scores"),
              QJsonArray{QJsonObject{{QStringLiteral("pattern"), QStringLiteral("Print the page")},
                                     {QStringLiteral("values"), QJsonArray{3, 3, 9}}}}}}));
        const auto review = openReview();
        QVERIFY(review);
        UnifiedReviewViewModel &model = *review->model;
        const QByteArray before = FileAccess::readAll(review->workingFile);

        // One of two: the other goes on and keeps the connection open while the cancelled
        // unit's answer comes back.
        const UnitKey cancelled = review->key(QStringLiteral("1"));
        // Unit 4 holds the text "Print the page", which the scores set above apply to: 3, 3 and
        // then 9, so it needs three rounds while unit 1 needs fewer.
        const UnitKey kept = review->key(QStringLiteral("4"));
        model.handleRetranslateUnit(cancelled);
        model.handleRetranslateUnit(kept);
        QVERIFY(waitForFakeCount(
            "in_flight", [](int count) { return count >= 2; }, serviceTimeoutMs));
        model.cancelRetranslateUnit(cancelled);
        // The cancelled unit leaves the set and the task list during the call itself, without
        // waiting for the service.
        QCOMPARE(model.retranslatingUnits(), QSet<UnitKey>{kept});
        QVERIFY(!model.unitRetranslationTasks().contains(cancelled));

        // The service answered the cancelled unit on the open connection; the answer was dropped.
        QTRY_VERIFY_WITH_TIMEOUT(serviceCompletedRetranslationOf(QStringLiteral("1")), serviceTimeoutMs);
        // This makes sure the setup worked: the kept unit was still in work when the cancelled one
        // was completed, so the connection was open for that answer.
        QVERIFY(model.retranslatingUnits().contains(kept));
        QTRY_VERIFY_WITH_TIMEOUT(model.retranslatedUnits().contains(kept), serviceTimeoutMs);
        QCOMPARE(review->target(QStringLiteral("1")), QStringLiteral("Datei öffnen."));
        QCOMPARE(review->target(QStringLiteral("4")), QStringLiteral("[de] Print the page."));
        // The expected units come from the file as it was, with the one change applied, and are
        // compared as a whole. A change to any other field or unit would show. Index 3 is unit 4,
        // as the list counts from 0.
        QList<XLIFFTranslationUnit> expected = XLIFFDocument(before).files.value(0).body.translationUnits;
        expected[3].target = QStringLiteral("[de] Print the page.");
        QVERIFY(review->units() == expected);
        // The attempt count is still 1, so the dropped answer left no trace in the verdict either;
        // a merged one would have made it 2.
        QCOMPARE(review->score(QStringLiteral("1")).attemptCount, 1);
        QCOMPARE(unitWithId(model.allUnits(), review->contextId(QStringLiteral("1")))->translatedText,
                 QStringLiteral("Datei öffnen."));
        QVERIFY(!model.retranslatedUnits().contains(cancelled));
        QVERIFY(!model.retranslationError());
    }

    void cancellingAllLeavesTheFileAlone()
    {
        QVERIFY(m_harness->control({{QStringLiteral("delay"), 0.4}}));
        const auto review = openReview();
        QVERIFY(review);
        UnifiedReviewViewModel &model = *review->model;
        const QByteArray before = FileAccess::readAll(review->workingFile);

        for (const QString &unit : {QStringLiteral("5"), QStringLiteral("6")})
            model.handleRetranslateUnit(review->key(unit));
        // Cancelling before the requests are out would not test that running work is stopped, so
        // both have to be in flight first.
        QVERIFY(waitForFakeCount(
            "in_flight", [](int count) { return count >= 2; }, serviceTimeoutMs));
        model.cancelAllRetranslations();
        QVERIFY(model.retranslatingUnits().isEmpty());
        QVERIFY(model.unitRetranslationTasks().isEmpty());
        // Their workers are stopped with the connection; the requests under way end unanswered.
        QVERIFY(waitForFakeCount(
            "in_flight", [](int count) { return count == 0; }, serviceTimeoutMs));
        // A reply that arrived just before the cancel may still sit in the event queue. It is
        // delivered here, so that a write it causes would show in the comparison with the old
        // bytes.
        QCoreApplication::processEvents();
        QCOMPARE(FileAccess::readAll(review->workingFile), before);
        QVERIFY(model.retranslatedUnits().isEmpty());
        QCOMPARE(review->score(QStringLiteral("5")).attemptCount, 1);
        QVERIFY(!model.retranslationError());
    }

    void retryAllFailedStaysWithinTheConcurrencyLimit()
    {
        QVERIFY(m_harness->control({{QStringLiteral("delay"), 0.2}}));
        const auto review = openReview();
        QVERIFY(review);
        UnifiedReviewViewModel &model = *review->model;
        QCOMPARE(model.filteredUnitsForSelectedFile().size(), 6);
        qsizetype mostAtOnce = 0;
        // The peak is taken on every change of the set, because a third unit could come and go
        // between two looks from the test's own loop.
        connect(&model, &UnifiedReviewViewModel::retranslatingUnitsChanged, this,
                [&] { mostAtOnce = qMax(mostAtOnce, model.retranslatingUnits().size()); });

        model.retryAllFailed();
        // Three units need another try but two start at once; the third has to wait until one of
        // them is done.
        QCOMPARE(model.retranslatingUnits().size(), 2);
        const QSet<UnitKey> failed{review->key(QStringLiteral("2")), review->key(QStringLiteral("3")),
                                   review->key(QStringLiteral("5"))};
        // The wait is for exactly this set, so a unit retried without need fails the test as well
        // as one left out.
        QTRY_COMPARE_WITH_TIMEOUT(model.retranslatedUnits(), failed, serviceTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(model.retranslatingUnits().isEmpty(), serviceTimeoutMs);

        // A unit is in flight from its request until its reply has been applied, so this is the
        // most the service had at once. (The stand-in's own count lags its replies and can
        // overlap the next request under load.)
        QCOMPARE(mostAtOnce, 2);
        QCOMPARE(review->target(QStringLiteral("2")), QStringLiteral("[de] Save your work."));
        QCOMPARE(review->target(QStringLiteral("3")), QStringLiteral("[de] Close the window."));
        QCOMPARE(review->target(QStringLiteral("5")), QStringLiteral("[de] Undo the change."));
        // Good, unjudged and at-threshold units are left alone.
        QCOMPARE(review->target(QStringLiteral("1")), QStringLiteral("Datei öffnen."));
        QCOMPARE(review->target(QStringLiteral("4")), QStringLiteral("Seite drucken."));
        QCOMPARE(review->target(QStringLiteral("6")), QStringLiteral("Wiederholen."));
    }

    void listRetryCoversEveryFileAndLanguage()
    {
        QVERIFY(m_harness->control({{QStringLiteral("delay"), 0.2}}));
        const auto review = openReview();
        QVERIFY(review);
        // A French working file without verdicts: only its untranslated unit needs another try.
        const QString french = review->dir->filePath(QStringLiteral("DOC1_fr.xliff"));
        // The French file is a copy of the German one with the target language changed, so it
        // still holds the German texts. Those make it easy to see below which of its units were
        // left alone.
        QByteArray content = FileAccess::readAll(review->workingFile);
        content.replace("target-language=\"de\"", "target-language=\"fr\"");
        FileAccess::writeAtomically(french, content);
        review->file->xliffPaths().insert(Language::fr, QUrl::fromLocalFile(french));
        review->state->setSelectedLanguages({Language::de, Language::fr});
        const auto list = openList(*review);
        QVERIFY(list);
        // Six units in each of the two languages.
        QTRY_COMPARE(list->allUnits().size(), 12);
        qsizetype mostAtOnce = 0;
        connect(list.get(), &ReviewTranslationsViewModel::retranslatingUnitsChanged, this,
                [&] { mostAtOnce = qMax(mostAtOnce, list->retranslatingUnits().size()); });

        QSet<QString> failed;
        for (const XLIFFUnitContext &unit : list->allUnits()) {
            const bool german = unit.targetLanguage() == Language::de;
            const QString id = unit.xliffUnitId();
            // Unit 3 has no translation in either file and counts for both languages. Units 2 and
            // 5 count for German alone, where they have poor verdicts. That makes 3 + 1 = 4 rows.
            if (id == QStringLiteral("3") ||
                (german && (id == QStringLiteral("2") || id == QStringLiteral("5"))))
                failed.insert(unit.id());
        }
        QCOMPARE(failed.size(), 4);
        list->retryAllFailed();
        // The limit of two holds for the whole list, not for each file or language: with four rows
        // due in two languages, still only two are started.
        QCOMPARE(list->retranslatingUnits().size(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(list->retranslatedUnits(), failed, serviceTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(list->retranslatingUnits().isEmpty(), serviceTimeoutMs);
        QCOMPARE(mostAtOnce, 2);

        // Reads the French file from disk on every call, so it shows what was saved and not what a
        // model holds.
        const auto frenchTarget = [&](const QString &id) {
            for (const XLIFFTranslationUnit &unit :
                 XLIFFDocument(FileAccess::readAll(french)).files.value(0).body.translationUnits) {
                if (unit.id == id)
                    return unit.target;
            }
            // Spelled out because both returns of the lambda must have the same type for it to be
            // deduced; std::nullopt would not compile here.
            return std::optional<QString>();
        };
        QCOMPARE(frenchTarget(QStringLiteral("3")), QStringLiteral("[fr] Close the window."));
        // Still the German text: this unit has a translation and no verdict in the French file, so
        // the retry passed it over.
        QCOMPARE(frenchTarget(QStringLiteral("2")), QStringLiteral("Speichern."));
        QCOMPARE(review->target(QStringLiteral("5")), QStringLiteral("[de] Undo the change."));
        // The list shows what the files hold once the last reload is in.
        QTRY_VERIFY_WITH_TIMEOUT(!list->isLoadingUnits() && list->allUnits().size() == 12, 10000);
        for (const XLIFFUnitContext &unit : list->allUnits()) {
            if (failed.contains(unit.id()))
                QVERIFY2(unit.translatedText.startsWith(u'['), qPrintable(unit.id()));
        }
    }

    void previewRetranslationUpdatesThePreview()
    {
        const auto review = openPreview();
        QVERIFY(review);
        UnifiedReviewViewModel &model = *review->model;
        QCOMPARE(model.detailMode(), DetailMode::documentPreview);

        const UnitKey key = review->key(QStringLiteral("5"));
        model.handleRetranslateUnit(key, QStringLiteral("Say it plainly"));
        QVERIFY(model.retranslatingUnits().contains(key));
        QVERIFY(model.unitRetranslationTasks().contains(key));
        QTRY_VERIFY_WITH_TIMEOUT(model.retranslatedUnits().contains(key), serviceTimeoutMs);
        QVERIFY(model.unitRetranslationTasks().isEmpty());
        // The preview shows the file's verdicts themselves, not a copy of them.
        QVERIFY(model.previewQualityScores().isSharedWith(review->file->qualityScores()[Language::de]));

        QCOMPARE(review->target(QStringLiteral("5")), QStringLiteral("[de] Undo the change."));
        QTRY_VERIFY_WITH_TIMEOUT(
            model.previewDocument()->translation.fullText.contains(QStringLiteral("[de] Undo the change.")),
            serviceTimeoutMs);
        // The shown document took the answer in; it is the one the saved file gives.
        const auto built = PreviewDocument::build(review->units(), review->file->type(), review->file->name(),
                                                  model.previewExternalSkeletonHref());
        // The shown document is compared with one built from the saved units, so an update in
        // place that differs from a full build in any part would be noticed.
        QCOMPARE(model.previewDocument()->translation, built->translation);
        QCOMPARE(model.previewDocument()->source, built->source);
        // The new text's back-translation follows the answer.
        QTRY_COMPARE_WITH_TIMEOUT(model.previewQualityScores().value(QStringLiteral("5")).backTranslation,
                                  QStringLiteral("Undo the change."), serviceTimeoutMs);
        const UnitQualityScore shown = model.previewQualityScores().value(QStringLiteral("5"));
        QCOMPARE(shown.score, 9);
        QCOMPARE(shown.attemptCount, 2);
        QCOMPARE(shown.backTranslation, QStringLiteral("Undo the change."));
        // Checked a second time because the back-translation has changed the verdicts since the
        // first check. Writing to a shared Qt container gives the writer a copy of its own, so the
        // two are shared again only if the preview took over the changed one.
        QVERIFY(model.previewQualityScores().isSharedWith(review->file->qualityScores()[Language::de]));
        QCOMPARE(review->score(QStringLiteral("5")).score, 9);
        const XLIFFUnitContext row = *unitWithId(model.allUnits(), review->contextId(QStringLiteral("5")));
        QCOMPARE(row.translatedText, QStringLiteral("[de] Undo the change."));
        QCOMPARE(row.score, 9);
        QVERIFY(anyRequestContains(*m_harness, QStringLiteral("Say it plainly")));
    }

    // Verdicts that change while a retranslation's answer waits for its turn among the writes (a
    // back-translation of another unit, the saved edit of a failed unit behind it) are all kept,
    // each change applied in the order it lands, and the preview still shows the file's verdicts
    // themselves.
    void verdictsChangedWhileARetranslationIsWrittenAreKept()
    {
        const auto review = openPreview();
        QVERIFY(review);
        UnifiedReviewViewModel &model = *review->model;
        // The reference points into the file's container and is used only in the next two lines,
        // before events run again and the verdicts can change under it.
        File::UnitScores &scores = review->file->qualityScores()[Language::de];
        scores[QStringLiteral("3")] = {QStringLiteral("3"), -1, QString(), QString(), 1, QString()};
        scores[QStringLiteral("3")].failure = QStringLiteral("the model's reply was cut off");
        // The failed verdict was put into the file directly, without the model taking part, so the
        // preview has to be told to read it.
        model.reloadPreview(true);
        QTRY_VERIFY(model.previewQualityScores().value(QStringLiteral("3")).hasFailed());
        const auto editorUnit = [&](const QString &id) {
            return UnifiedReviewViewModel::EditorUnit{id, review->file, Language::de,
                                                      QUrl::fromLocalFile(review->workingFile)};
        };

        // The answer comes once the unit was read and the writes are held.
        QVERIFY(m_harness->control({{QStringLiteral("hold"), true}}));
        const UnitKey key = review->key(QStringLiteral("5"));
        model.handleRetranslateUnit(key);
        // The request being in flight shows that the unit has been read from the working file.
        // That read waits for the writes queued before it, so the writes must not be held any
        // earlier than this.
        QVERIFY(waitForFakeCount(
            "in_flight", [](int count) { return count == 1; }, serviceTimeoutMs));
        HeldWrites held;
        // Remembers the last ticket before the answer is let through. When the number goes up, the
        // answer has reached the client and its write stands in the queue behind the held ones.
        const quint64 queued = WorkingFileWrites::shared().ticket();
        QVERIFY(m_harness->control({{QStringLiteral("hold"), false}}));
        QTRY_VERIFY_WITH_TIMEOUT(WorkingFileWrites::shared().ticket() > queued, serviceTimeoutMs);

        model.recomputeBackTranslation(editorUnit(QStringLiteral("1")), QStringLiteral("[de] Open it now."));
        // This finishes while the writes are still held, so a new back-translation changes the
        // verdicts ahead of the answer that was queued before it.
        QTRY_VERIFY_WITH_TIMEOUT(model.backTranslatingUnits().isEmpty(), serviceTimeoutMs);
        QCOMPARE(review->score(QStringLiteral("1")).backTranslation, QStringLiteral("Open it now."));
        // Queued behind the retranslation's write. After the release the answer for unit 5 is
        // written first and the edit of unit 3 second.
        const UnifiedReviewViewModel::Save save =
            model.saveTranslation(editorUnit(QStringLiteral("3")), QStringLiteral("Drucken."));
        // Confirms that the answer has not been applied yet; if it had, the changes above would
        // not have happened during the wait.
        QVERIFY(model.retranslatingUnits().contains(key));
        held.release();

        QCOMPARE(savedOutcome(save), UnifiedReviewViewModel::SaveFailure());
        QTRY_VERIFY_WITH_TIMEOUT(model.retranslatedUnits().contains(key), serviceTimeoutMs);
        // The answer and the saved edit can each start a back-translation, and these have to be in
        // before the verdicts are compared.
        QTRY_VERIFY_WITH_TIMEOUT(model.backTranslatingUnits().isEmpty(), serviceTimeoutMs);
        const UnitQualityScore retranslated = review->score(QStringLiteral("5"));
        QCOMPARE(retranslated.score, 9);
        QCOMPARE(retranslated.attemptCount, 2);
        QCOMPARE(retranslated.backTranslation, QStringLiteral("Undo the change."));
        QCOMPARE(review->score(QStringLiteral("1")).backTranslation, QStringLiteral("Open it now."));
        // The edit cleared the failed verdict of unit 3, and unit 2, which nothing touched, keeps
        // its old feedback. A stale copy of all the verdicts written back by one of the changes
        // would undo one of these.
        QVERIFY(!review->score(QStringLiteral("3")).hasFailed());
        QCOMPARE(review->score(QStringLiteral("2")).feedback, QStringLiteral("Too literal."));
        QVERIFY(model.previewQualityScores().isSharedWith(review->file->qualityScores()[Language::de]));
        QCOMPARE(model.previewQualityScores().value(QStringLiteral("5")).score, 9);
    }

    void unitRetranslationChecksPrintTheirLineAndSendNothing_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("line");
        const struct
        {
            const char *situation;
            const char *line;
        } cases[] = {
            {"unknown file", "Error: File not found with id: file:///elsewhere/notes.txt"},
            {"unit not in the working file", "Error: Unit not found in the working file: 7"},
            {"no working file for the language", "Error: XLIFF path not found for language: fr"},
            {"unreadable working file", "Error: Could not read XLIFF file"},
            {"document without files", "Error: Unit not found in the working file: 2"},
            {"unknown source language", "Error: Invalid source language: xx-Nope"},
        };
        // The situation serves both as the row's name and as the text the test compares to set it
        // up, so renaming one here means changing the branch there too.
        for (const auto &row : cases)
            QTest::newRow(row.situation) << QString::fromUtf8(row.situation) << QString::fromUtf8(row.line);
    }

    void unitRetranslationChecksPrintTheirLineAndSendNothing()
    {
        QFETCH(QString, situation);
        QFETCH(QString, line);
        const auto review = openPreview();
        QVERIFY(review);
        UnifiedReviewViewModel &model = *review->model;
        UnitKey unit = review->key(QStringLiteral("2"));
        // The first three situations spoil the key and leave the file alone; the others rewrite
        // the working file. A row without a branch of its own falls through to the last one, the
        // unknown source language.
        if (situation == u"unknown file")
            unit.fileId = QStringLiteral("file:///elsewhere/notes.txt");
        else if (situation == u"unit not in the working file")
            unit.xliffUnitId = QStringLiteral("7");
        else if (situation == u"no working file for the language")
            unit.language = Language::fr;
        else if (situation == u"unreadable working file")
            FileAccess::writeAtomically(review->workingFile, "<xliff");
        else if (situation == u"document without files")
            FileAccess::writeAtomically(
                review->workingFile,
                "<xliff version=\"1.2\" xmlns=\"urn:oasis:names:tc:xliff:document:1.2\"/>");
        else
            FileAccess::writeAtomically(review->workingFile, FileAccess::readAll(review->workingFile)
                                                                 .replace("source-language=\"en-US\"",
                                                                          "source-language=\"xx-Nope\""));
        // Taken after the damage was done, since the check at the end is that the call itself
        // writes nothing.
        const QByteArray before = FileAccess::readAll(review->workingFile);

        StdoutCapture output;
        model.handleRetranslateUnit(unit, QStringLiteral("note"));
        // What the working file holds is read off the window's thread, while the service's own
        // lines may come in.
        QTRY_VERIFY(model.retranslatingUnits().isEmpty());
        QVERIFY(model.unitRetranslationTasks().isEmpty());
        QStringList printed = output.text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The service's own lines begin with "QDEBUG" and may come in at any time, so they are
        // taken out. What is left must be exactly the one expected line.
        printed.removeIf([](const QString &printedLine) { return printedLine.startsWith(QLatin1String("QDEBUG")); });
        QCOMPARE(printed, QStringList{line});
        QCoreApplication::processEvents();
        QCOMPARE(fakeCount("requests"), 0);
        QCOMPARE(FileAccess::readAll(review->workingFile), before);
    }

    void wholeFileRetranslationWithNote()
    {
        const auto review = openReview();
        QVERIFY(review);
        UnifiedReviewViewModel &model = *review->model;
        const QByteArray userSource = FileAccess::readAll(review->file->url().toLocalFile());

        model.retranslateAll(QStringLiteral("Keep it short"));
        QVERIFY(model.isRetranslatingAll());
        // For the length of the run the note is a parameter in the file's configuration. It has to
        // be gone again afterwards, which is checked below, or it would shape later translations
        // of the file.
        QVERIFY(review->file->configuration()->firstParameter<AdditionalContextTranslationParameter>());
        QTRY_VERIFY_WITH_TIMEOUT(!model.isRetranslatingAll(), serviceTimeoutMs);
        QVERIFY(!model.retranslationError());

        const QList<XLIFFTranslationUnit> units = review->units();
        QCOMPARE(units.size(), 6);
        // Every unit gets a new text here, also those with a good verdict, unlike a retry of the
        // failed ones.
        for (const XLIFFTranslationUnit &unit : units)
            QCOMPARE(unit.target, QStringLiteral("[de] ") + unit.source);
        QCOMPARE(review->file->xliffUnitCounts().value(Language::de), 6);
        QCOMPARE(review->score(QStringLiteral("2")).score, 9);
        QVERIFY(review->file->configuration()->translationParameters().isEmpty());
        QVERIFY(anyRequestContains(*m_harness, QStringLiteral("additional context: Keep it short")));
        QCOMPARE(model.retranslationProgress(), 0.0);
        // A whole-file run does not mark its units as retranslated one by one; that set belongs to
        // the single-unit path.
        QVERIFY(model.retranslatedUnits().isEmpty());
        QCOMPARE(FileAccess::readAll(review->file->url().toLocalFile()), userSource);
        QVERIFY(leftovers(review->dir->path()).isEmpty());
        // The review units are read again from the new working file.
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(model.allUnits().cbegin(), model.allUnits().cend(),
                                             [](const XLIFFUnitContext &unit) {
                                                 return unit.translatedText.startsWith(
                                                     QStringLiteral("[de] "));
                                             }),
                                 10000);
    }

    // A source saved just before the whole document is retranslated is the one translated: the
    // job's copy is made from the working file once the save is in it.
    void aWholeFileRunTranslatesASourceSavedJustBefore()
    {
        const auto review = openReview();
        QVERIFY(review);
        UnifiedReviewViewModel &model = *review->model;
        const UnifiedReviewViewModel::EditorUnit unit{QStringLiteral("2"), review->file, Language::de,
                                                      QUrl::fromLocalFile(review->workingFile)};

        // With the writes held the save cannot finish before the run asks for its copy. Without
        // this the save might simply be fast enough, and the test would pass without proving the
        // order.
        HeldWrites held;
        const UnifiedReviewViewModel::Save save = model.saveSource(unit, QStringLiteral("Save everything."));
        model.retranslateAll();
        // The run starts, and asks for its copy, while the save still waits.
        QCoreApplication::processEvents();
        held.release();
        // Waits for the save to end; a default SaveFailure means that it went through.
        QCOMPARE(savedOutcome(save), UnifiedReviewViewModel::SaveFailure());
        QTRY_VERIFY_WITH_TIMEOUT(!model.isRetranslatingAll(), serviceTimeoutMs);
        QVERIFY(!model.retranslationError());
        const auto units = review->units();
        const auto saved = std::find_if(units.cbegin(), units.cend(),
                                        [](const XLIFFTranslationUnit &each) { return each.id == u"2"; });
        QVERIFY(saved != units.cend());
        // Source and target are checked together: the source shows that the run did not overwrite
        // the save, the target that the saved text was the one sent.
        QCOMPARE(saved->source, QStringLiteral("Save everything."));
        QCOMPARE(saved->target, QStringLiteral("[de] Save everything."));
    }

    // A translation saved while the whole document is retranslated is what the working file
    // holds after the run, with the verdict it had; the other units take the run's answers. A
    // save of the text the unit already held (Return in an untouched editor) is no edit: the run's
    // answer and verdict land for it too.
    void aTranslationSavedWhileTheWholeFileIsRetranslatedStands_data()
    {
        QTest::addColumn<bool>("unchanged");
        QTest::newRow("written by hand") << false;
        QTest::newRow("saved unchanged") << true;
    }
    void aTranslationSavedWhileTheWholeFileIsRetranslatedStands()
    {
        QFETCH(bool, unchanged);
        const auto review = openReview();
        QVERIFY(review);
        UnifiedReviewViewModel &model = *review->model;
        const UnifiedReviewViewModel::EditorUnit unit{QStringLiteral("2"), review->file, Language::de,
                                                      QUrl::fromLocalFile(review->workingFile)};
        const std::optional<QString> held = review->target(QStringLiteral("2"));
        QVERIFY(held && !held->startsWith(QStringLiteral("[de] ")));
        const QString saved = unchanged ? *held : QStringLiteral("Von Hand gespeichert.");
        QVERIFY(m_harness->control(QJsonObject{{QStringLiteral("hold"), true}}));
        model.retranslateAll();
        QVERIFY(waitForFakeCount("in_flight", [](int count) { return count > 0; }, serviceTimeoutMs));
        const UnifiedReviewViewModel::Save save = model.saveTranslation(unit, saved);
        QCOMPARE(savedOutcome(save), UnifiedReviewViewModel::SaveFailure());
        QVERIFY(m_harness->control(QJsonObject{{QStringLiteral("hold"), false}}));
        QTRY_VERIFY_WITH_TIMEOUT(!model.isRetranslatingAll(), serviceTimeoutMs);
        QVERIFY(!model.retranslationError());

        // The text saved unchanged gives way to the run's answer and its score of 9. The text
        // written by hand stays, and so does the 5 the unit had before; a 9 there would be a
        // verdict on a text that is not in the file.
        if (unchanged) {
            QCOMPARE(review->target(QStringLiteral("2")), QStringLiteral("[de] Save your work."));
            QCOMPARE(review->score(QStringLiteral("2")).score, 9);
        } else {
            QCOMPARE(review->target(QStringLiteral("2")), saved);
            QCOMPARE(review->score(QStringLiteral("2")).score, 5);
        }
        for (const XLIFFTranslationUnit &each : review->units()) {
            if (each.id != u"2")
                QCOMPARE(each.target, QStringLiteral("[de] ") + each.source);
        }
        QCOMPARE(review->score(QStringLiteral("1")).score, 9);
    }

    // A unit retranslated right after its source was saved is read once the save is in the file:
    // the new source is the one sent, and the only one.
    void aUnitRetranslationSendsTheSourceSavedBeforeIt_data()
    {
        QTest::addColumn<bool>("list");
        QTest::newRow("review step") << false;
        QTest::newRow("review list") << true;
    }
    void aUnitRetranslationSendsTheSourceSavedBeforeIt()
    {
        QFETCH(bool, list);
        const auto review = openReview();
        QVERIFY(review);
        UnifiedReviewViewModel &model = *review->model;
        ReviewTranslationsViewModel listModel(review->state, nullptr);
        const UnifiedReviewViewModel::EditorUnit unit{QStringLiteral("2"), review->file, Language::de,
                                                      QUrl::fromLocalFile(review->workingFile)};

        // Holds the save back so that the retranslation is asked for while the old source is still
        // in the file, the moment at which reading too early would send the wrong text.
        HeldWrites held;
        const UnifiedReviewViewModel::Save save = model.saveSource(unit, QStringLiteral("Keep your work."));
        if (list)
            listModel.handleRetranslateUnit(review->fileId(), Language::de, review->contextId(QStringLiteral("2")));
        else
            model.handleRetranslateUnit(review->key(QStringLiteral("2")));
        QCoreApplication::processEvents();
        held.release();
        QCOMPARE(savedOutcome(save), UnifiedReviewViewModel::SaveFailure());
        QTRY_VERIFY_WITH_TIMEOUT(list ? listModel.retranslatedUnits().contains(review->contextId(QStringLiteral("2")))
                                      : model.retranslatedUnits().contains(review->key(QStringLiteral("2"))),
                                 serviceTimeoutMs);
        QCOMPARE(review->target(QStringLiteral("2")), QStringLiteral("[de] Keep your work."));
        const auto completed = [] {
            return std::count_if(reportLines.cbegin(), reportLines.cend(), [](const QString &line) {
                return line.contains(QLatin1String("[xpc] retranslation.completed")) &&
                       line.contains(QLatin1String("\"unitId\":\"2\""));
            });
        };
        // The report line can arrive later than the answer, so the test waits for the first one.
        // Only then does a count of exactly 1 say that the old source was not sent in a job of its
        // own.
        QTRY_VERIFY_WITH_TIMEOUT(completed() > 0, serviceTimeoutMs);
        QCOMPARE(completed(), 1);
    }

    void unsuccessfulWholeFileRetranslationKeepsTheTranslations_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("the model service fails") << false;
        QTest::newRow("cancelled") << true;
    }

    void unsuccessfulWholeFileRetranslationKeepsTheTranslations()
    {
        QFETCH(bool, cancel);
        // The delay leaves time to cancel while a request is open; the other row makes the model
        // service answer with status 500.
        if (cancel)
            QVERIFY(m_harness->control({{QStringLiteral("delay"), 0.6}}));
        else
            QVERIFY(m_harness->control(
                {{QStringLiteral("failures"), QJsonArray{QJsonObject{{QStringLiteral("status"), 500}}}}}));
        // Payloads from earlier tests would make jobFailureReported() true, so the list is emptied
        // before the run.
        ReportingClient::shared().discardPending();
        const auto review = openReview();
        QVERIFY(review);
        UnifiedReviewViewModel &model = *review->model;
        const QByteArray before = FileAccess::readAll(review->workingFile);
        // A copy taken before the run, to compare the verdicts with afterwards.
        const File::UnitScores scores = review->file->qualityScores().value(Language::de);

        model.retranslateAll(QStringLiteral("Keep it short"));
        if (cancel) {
            // The cancel must meet a job that is really under way, not one that has yet to send
            // its first request.
            QVERIFY(waitForFakeCount(
                "in_flight", [](int count) { return count >= 1; }, serviceTimeoutMs));
            model.cancelRetranslateAll();
        }
        QTRY_VERIFY_WITH_TIMEOUT(!model.isRetranslatingAll(), serviceTimeoutMs);
        // The two rows differ in this and in the report; all the checks after them are the same
        // for a failure and a cancel.
        QCOMPARE(model.retranslationError().has_value(), !cancel);
        // Only a failure is reported; a cancel is none.
        QCOMPARE(jobFailureReported(), !cancel);
        QVERIFY(model.retranslateAllTask() == nullptr);
        QCOMPARE(model.retranslationProgress(), 0.0);
        // The note was put into the configuration for the run and has to be taken out on these
        // endings too, not only after a success.
        QVERIFY(review->file->configuration()->translationParameters().isEmpty());
        if (!cancel)
            QVERIFY(waitForFakeCount(
                "in_flight", [](int count) { return count == 0; }, serviceTimeoutMs));
        QCoreApplication::processEvents();
        QCOMPARE(FileAccess::readAll(review->workingFile), before);
        QCOMPARE(review->file->qualityScores().value(Language::de).value(QStringLiteral("2")).score,
                 scores.value(QStringLiteral("2")).score);
        // The job's copy goes in turn with the other working-file writes.
        QTRY_VERIFY(leftovers(review->dir->path()).isEmpty());
    }

    void cancellingAllUnitsLeavesAWholeFileRunGoing()
    {
        QVERIFY(m_harness->control({{QStringLiteral("delay"), 0.4}}));
        ReportingClient::shared().discardPending();
        const auto review = openReview();
        QVERIFY(review);
        UnifiedReviewViewModel &model = *review->model;
        model.retranslateAll();
        model.handleRetranslateUnit(review->key(QStringLiteral("5")));
        QVERIFY(waitForFakeCount(
            "in_flight", [](int count) { return count >= 2; }, serviceTimeoutMs));

        // A cancel is no failure: no alert, no report, and the document's run goes on.
        model.cancelAllRetranslations();
        QVERIFY(model.retranslatingUnits().isEmpty());
        QVERIFY(model.isRetranslatingAll());
        QTRY_VERIFY_WITH_TIMEOUT(!model.isRetranslatingAll(), serviceTimeoutMs);
        QVERIFY(!model.retranslationError());
        QVERIFY(!jobFailureReported());
        // Unit 5 has the new text as well: its own retranslation was cancelled, but the document's
        // run covers every unit.
        for (const XLIFFTranslationUnit &unit : review->units())
            QCOMPARE(unit.target, QStringLiteral("[de] ") + unit.source);
    }

    void aWholeFileRunEndsWithoutFailingUnitsInFlight_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("the run ends") << false;
        QTest::newRow("the run is cancelled") << true;
    }
    void aWholeFileRunEndsWithoutFailingUnitsInFlight()
    {
        QFETCH(bool, cancel);
        // The unit's first request is held back by a rate limit, so it is still in flight when
        // the run ends.
        QVERIFY(m_harness->control(
            {{QStringLiteral("delay"), 0.5},
             {QStringLiteral("failures"),
              QJsonArray{QJsonObject{{QStringLiteral("status"), 429},
                                     {QStringLiteral("count"), 1},
                                     {QStringLiteral("marker"), QStringLiteral("Take your time")},
                                     {QStringLiteral("retry_after"), QStringLiteral("2")}}}}}));
        const auto review = openReview();
        QVERIFY(review);
        UnifiedReviewViewModel &model = *review->model;
        model.retranslateAll();
        const UnitKey unit = review->key(QStringLiteral("5"));
        // The note is the marker that the 429 above looks for. It meets this unit's first request
        // and none of the document's, so the unit is held up while the document's run is not.
        model.handleRetranslateUnit(unit, QStringLiteral("Take your time"));
        QVERIFY(model.retranslatingUnits().contains(unit));
        if (cancel) {
            // Cancelling the run is only of interest once the unit's request has gone out, and the
            // run must still be going at that point, which the next check makes sure of.
            QTRY_VERIFY_WITH_TIMEOUT(anyRequestContains(*m_harness, QStringLiteral("Take your time")),
                                     serviceTimeoutMs);
            QVERIFY(model.isRetranslatingAll());
            model.cancelRetranslateAll();
        }
        QTRY_VERIFY_WITH_TIMEOUT(!model.isRetranslatingAll(), serviceTimeoutMs);
        // The end of the run, by itself or by a cancel, must not take the unit out of work or
        // close the connection it waits on.
        QVERIFY(model.retranslatingUnits().contains(unit));

        // The unit's answer still comes in on the open connection.
        QTRY_VERIFY_WITH_TIMEOUT(model.retranslatedUnits().contains(unit), serviceTimeoutMs);
        // Puts the error's text into the test output if there is one; the condition keeps an empty
        // optional from being dereferenced.
        QVERIFY2(!model.retranslationError(),
                 model.retranslationError() ? qPrintable(model.retranslationError()->message()) : "");
        QCOMPARE(review->target(QStringLiteral("5")), QStringLiteral("[de] Undo the change."));
        // And its back-translation follows.
        QTRY_COMPARE_WITH_TIMEOUT(review->score(QStringLiteral("5")).backTranslation,
                                  QStringLiteral("Undo the change."), serviceTimeoutMs);
    }

    void aDocumentWithNothingToTranslateIsNotRetranslated()
    {
        const auto review = openReview();
        QVERIFY(review);
        UnifiedReviewViewModel &model = *review->model;
        // The working file lost its units since the review read it.
        XLIFFDocument empty(FileAccess::readAll(review->workingFile));
        empty.files[0].body.translationUnits.clear();
        // The file stays a valid XLIFF document, so the run does not fail on reading it but on
        // finding no units.
        FileAccess::writeAtomically(review->workingFile, empty.xmlData());
        const QByteArray before = FileAccess::readAll(review->workingFile);

        model.retranslateAll();
        QTRY_VERIFY_WITH_TIMEOUT(!model.isRetranslatingAll(), serviceTimeoutMs);
        QVERIFY(model.retranslationError());
        // The run ends with an error that names the document and not with a silent success, and
        // the check below shows that nothing was sent to the model service.
        QCOMPARE(model.retranslationError()->kind(), TranslationErrorType::Kind::unknown);
        QVERIFY(model.retranslationError()->message().contains(QStringLiteral("notes.txt")));
        QCOMPARE(m_harness->recordedRequests(), QJsonArray());
        QCOMPARE(FileAccess::readAll(review->workingFile), before);
        QTRY_VERIFY(leftovers(review->dir->path()).isEmpty());
    }
};

// The .moc file included after this holds the meta-object code of the class above. It is needed
// because a class with Q_OBJECT is declared in a .cpp file here and not in a header.
QTEST_MAIN(TestRetranslation)
#include "tst_Retranslation.moc"
