// Retranslating single units, cancelling them, retrying the failed ones and retranslating a whole
// document, against the real service, its workers and the OpenAI stand-in.
#include "ReviewServiceSession.h"

#include "Drellin/Utilities/TranslationParameters/AdditionalContextTranslationParameter.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace ReviewServiceSession;
using Constants::Language;

namespace {

constexpr int serviceTimeoutMs = 60000;

bool anyRequestContains(ParlvaneHarness &harness, const QString &text)
{
    const QJsonArray requests = harness.recordedRequests();
    return std::any_of(requests.begin(), requests.end(), [&](const QJsonValue &request) {
        const QJsonObject body = request.toObject().value(QStringLiteral("body")).toObject();
        return QString::fromUtf8(QJsonDocument(body).toJson()).contains(text);
    });
}

QStringList leftovers(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*retranslate*")}, QDir::Files | QDir::Hidden);
}

} // namespace

class TestRetranslation : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ParlvaneHarness> m_harness;

private Q_SLOTS:
    void initTestCase()
    {
        m_harness = std::make_unique<ParlvaneHarness>();
        QVERIFY(startService(*m_harness));
    }

    void init() { QVERIFY(m_harness->control({{QStringLiteral("reset"), true}})); }

    void retranslationWithNoteMergesTheVerdict()
    {
        const auto review = openReview();
        QVERIFY(review);
        UnifiedReviewViewModel &model = *review->model;
        const QString id = review->contextId(QStringLiteral("2"));

        model.handleRetranslateUnit(review->fileId(), Language::de, id,
                                    QStringLiteral("Use the formal tone"));
        QVERIFY(model.retranslatingUnits().contains(id));
        QVERIFY(model.unitRetranslationTasks().contains(id));
        QTRY_VERIFY_WITH_TIMEOUT(model.retranslatedUnits().contains(id), serviceTimeoutMs);
        QVERIFY(model.retranslatingUnits().isEmpty());
        QVERIFY(model.unitRetranslationTasks().isEmpty());
        QVERIFY(!model.retranslationError());

        QCOMPARE(review->target(QStringLiteral("2")), QStringLiteral("[de] Save your work."));
        QCOMPARE(review->target(QStringLiteral("1")), QStringLiteral("Datei öffnen."));
        // The judge's fresh verdict, one more attempt than before, and a fresh back-translation.
        const UnitQualityScore merged = review->score(QStringLiteral("2"));
        QCOMPARE(merged.score, 9);
        QCOMPARE(merged.feedback, QStringLiteral("Fine."));
        QCOMPARE(merged.reasoning, QStringLiteral("Deterministic judge."));
        QCOMPARE(merged.attemptCount, 4);
        QCOMPARE(merged.backTranslation, QStringLiteral("Save your work."));
        const auto row = std::find_if(model.allUnits().cbegin(), model.allUnits().cend(),
                                      [&](const XLIFFUnitContext &unit) { return unit.id() == id; });
        QCOMPARE(row->translatedText, QStringLiteral("[de] Save your work."));
        QCOMPARE(row->score, 9);
        QCOMPARE(row->attemptCount, 4);
        QCOMPARE(row->backTranslation, QStringLiteral("Save your work."));

        QVERIFY(anyRequestContains(*m_harness, QStringLiteral("Use the formal tone")));
        for (const QJsonValue &request : m_harness->recordedRequests())
            QCOMPARE(request.toObject().value(QStringLiteral("authorization")).toString(),
                     QStringLiteral("Bearer ") + apiKey);
    }

    void failedChecksPrintTheirLineAndSendNothing_data()
    {
        QTest::addColumn<QString>("fileId");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("unitId");
        QTest::addColumn<QString>("line");

        // {doc} stands for the file id of the review's file, {bad} for a file whose working file
        // names an unknown source language.
        QTest::newRow("no language suffix") << "{doc}"
                                            << "de"
                                            << "unit-7"
                                            << "Error: Could not find language suffix in unitId: unit-7";
        QTest::newRow("one index") << "{doc}"
                                   << "de"
                                   << "{doc}-de-0"
                                   << "Error: Invalid index format in unitId: {doc}-de-0";
        QTest::newRow("three indices") << "{doc}"
                                       << "de"
                                       << "{doc}-de-0-1-2"
                                       << "Error: Invalid index format in unitId: {doc}-de-0-1-2";
        QTest::newRow("not a number") << "{doc}"
                                      << "de"
                                      << "{doc}-de-0-x"
                                      << "Error: Invalid index format in unitId: {doc}-de-0-x";
        QTest::newRow("unknown file") << "file:///elsewhere/notes-de-2.txt"
                                      << "de"
                                      << "file:///elsewhere/notes-de-2.txt-de-0-0"
                                      << "Error: File not found with id: file:///elsewhere/notes-de-2.txt";
        QTest::newRow("no working file for the language") << "{doc}"
                                                          << "fr"
                                                          << "{doc}-fr-0-0"
                                                          << "Error: XLIFF path not found for language: fr";
        QTest::newRow("file index too large") << "{doc}"
                                              << "de"
                                              << "{doc}-de-1-0"
                                              << "Error: Could not read XLIFF file";
        QTest::newRow("unit index too large") << "{doc}"
                                              << "de"
                                              << "{doc}-de-0-6"
                                              << "Error: Unit index out of bounds: 6";
        QTest::newRow("unknown source language") << "{bad}"
                                                 << "de"
                                                 << "{bad}-de-0-0"
                                                 << "Error: Invalid source language: xx-Nope";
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
        auto bad = std::make_shared<File>(QStringLiteral("bad.txt"), QUrl::fromLocalFile(badSource), nullptr,
                                          QStringLiteral("BAD"));
        const QString badWorking = review->dir->filePath(QStringLiteral("BAD_de.xliff"));
        QByteArray content = FileAccess::readAll(review->workingFile);
        content.replace("source-language=\"en-US\"", "source-language=\"xx-Nope\"");
        FileAccess::writeAtomically(badWorking, content);
        bad->xliffPaths().insert(Language::de, QUrl::fromLocalFile(badWorking));
        review->state->setFiles({review->file, bad});

        const auto expand = [&](QString text) {
            return text.replace(QStringLiteral("{doc}"), review->fileId())
                .replace(QStringLiteral("{bad}"), XLIFFUnitContext::fileIdOf(*bad));
        };
        const QByteArray before = FileAccess::readAll(review->workingFile);
        StdoutCapture output;
        review->model->handleRetranslateUnit(expand(fileId), *Constants::languageFromRawValue(language),
                                             expand(unitId), QStringLiteral("note"));
        QCOMPARE(output.text(), expand(line) + QLatin1Char('\n'));
        QVERIFY(review->model->retranslatingUnits().isEmpty());
        QVERIFY(review->model->unitRetranslationTasks().isEmpty());
        QCoreApplication::processEvents();
        QCOMPARE(fakeStats().value(QStringLiteral("requests")).toInt(), 0);
        QCOMPARE(FileAccess::readAll(review->workingFile), before);
    }

    void cancelledRetranslationsLeaveTheFileAlone()
    {
        QVERIFY(m_harness->control({{QStringLiteral("delay"), 0.6}}));
        const auto review = openReview();
        QVERIFY(review);
        UnifiedReviewViewModel &model = *review->model;
        const QByteArray before = FileAccess::readAll(review->workingFile);

        // One of two: the other goes on and keeps the connection open while the cancelled
        // unit's answer comes back.
        const QString cancelled = review->contextId(QStringLiteral("1"));
        const QString kept = review->contextId(QStringLiteral("4"));
        model.handleRetranslateUnit(review->fileId(), Language::de, cancelled);
        model.handleRetranslateUnit(review->fileId(), Language::de, kept);
        QTRY_VERIFY_WITH_TIMEOUT(fakeStats().value(QStringLiteral("in_flight")).toInt() >= 2,
                                 serviceTimeoutMs);
        model.cancelRetranslateUnit(cancelled);
        QCOMPARE(model.retranslatingUnits(), QSet<QString>{kept});
        QVERIFY(!model.unitRetranslationTasks().contains(cancelled));

        QTRY_VERIFY_WITH_TIMEOUT(model.retranslatedUnits().contains(kept), serviceTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(fakeStats().value(QStringLiteral("in_flight")).toInt() == 0,
                                 serviceTimeoutMs);
        QCOMPARE(review->target(QStringLiteral("1")), QStringLiteral("Datei öffnen."));
        QCOMPARE(review->target(QStringLiteral("4")), QStringLiteral("[de] Print the page."));
        QCOMPARE(review->score(QStringLiteral("1")).attemptCount, 1);
        QVERIFY(!model.retranslatedUnits().contains(cancelled));
        QVERIFY(!model.retranslationError());

        // All at once.
        const QByteArray afterKept = FileAccess::readAll(review->workingFile);
        QVERIFY(afterKept != before);
        const int answered = fakeStats().value(QStringLiteral("requests")).toInt();
        for (const QString &unit : {QStringLiteral("5"), QStringLiteral("6")})
            model.handleRetranslateUnit(review->fileId(), Language::de, review->contextId(unit));
        QTRY_VERIFY_WITH_TIMEOUT(fakeStats().value(QStringLiteral("in_flight")).toInt() >= 2,
                                 serviceTimeoutMs);
        model.cancelAllRetranslations();
        QVERIFY(model.retranslatingUnits().isEmpty());
        QVERIFY(model.unitRetranslationTasks().isEmpty());
        // Their workers still translate and judge; the answers find no connection.
        QTRY_VERIFY_WITH_TIMEOUT(fakeStats().value(QStringLiteral("requests")).toInt() >= answered + 4,
                                 serviceTimeoutMs);
        QCoreApplication::processEvents();
        QCOMPARE(FileAccess::readAll(review->workingFile), afterKept);
        QCOMPARE(model.retranslatedUnits(), QSet<QString>{kept});
        QVERIFY(!model.retranslationError());
    }

    void retryAllFailedStaysWithinTheConcurrencyLimit()
    {
        QVERIFY(m_harness->control({{QStringLiteral("delay"), 0.2}}));
        Settings settings = Settings::shared();
        settings.concurrencyLimit = 2;
        Settings::setShared(settings);
        const auto review = openReview();
        QVERIFY(review);
        UnifiedReviewViewModel &model = *review->model;
        QCOMPARE(model.filteredUnitsForSelectedFile().size(), 6);

        model.retryAllFailed();
        QCOMPARE(model.retranslatingUnits().size(), 2);
        const QSet<QString> failed{review->contextId(QStringLiteral("2")),
                                   review->contextId(QStringLiteral("3")),
                                   review->contextId(QStringLiteral("5"))};
        QTRY_COMPARE_WITH_TIMEOUT(model.retranslatedUnits(), failed, serviceTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(model.retranslatingUnits().isEmpty(), serviceTimeoutMs);

        QCOMPARE(fakeStats().value(QStringLiteral("max_in_flight")).toInt(), 2);
        QCOMPARE(review->target(QStringLiteral("2")), QStringLiteral("[de] Save your work."));
        QCOMPARE(review->target(QStringLiteral("3")), QStringLiteral("[de] Close the window."));
        QCOMPARE(review->target(QStringLiteral("5")), QStringLiteral("[de] Undo the change."));
        // Good, unjudged and at-threshold units are left alone.
        QCOMPARE(review->target(QStringLiteral("1")), QStringLiteral("Datei öffnen."));
        QCOMPARE(review->target(QStringLiteral("4")), QStringLiteral("Seite drucken."));
        QCOMPARE(review->target(QStringLiteral("6")), QStringLiteral("Wiederholen."));
    }

    void wholeFileRetranslationWithNote()
    {
        const auto review = openReview();
        QVERIFY(review);
        UnifiedReviewViewModel &model = *review->model;
        const QByteArray userSource = FileAccess::readAll(review->file->url().toLocalFile());

        model.retranslateAll(QStringLiteral("Keep it short"));
        QVERIFY(model.isRetranslatingAll());
        QVERIFY(review->file->configuration()->firstParameter<AdditionalContextTranslationParameter>());
        QTRY_VERIFY_WITH_TIMEOUT(!model.isRetranslatingAll(), serviceTimeoutMs);
        QVERIFY(!model.retranslationError());

        const QList<XLIFFTranslationUnit> units = review->units();
        QCOMPARE(units.size(), 6);
        for (const XLIFFTranslationUnit &unit : units)
            QCOMPARE(unit.target, QStringLiteral("[de] ") + unit.source);
        QCOMPARE(review->file->xliffUnitCounts().value(Language::de), 6);
        QVERIFY(review->file->configuration()->translationParameters().isEmpty());
        QVERIFY(anyRequestContains(*m_harness, QStringLiteral("additional context: Keep it short")));
        QCOMPARE(model.retranslationProgress(), 0.0);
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

    void unsuccessfulWholeFileRetranslationKeepsTheTranslations_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("the model service fails") << false;
        QTest::newRow("cancelled") << true;
    }

    void unsuccessfulWholeFileRetranslationKeepsTheTranslations()
    {
        QFETCH(bool, cancel);
        if (cancel)
            QVERIFY(m_harness->control({{QStringLiteral("delay"), 0.6}}));
        else
            QVERIFY(m_harness->control(
                {{QStringLiteral("failures"), QJsonArray{QJsonObject{{QStringLiteral("status"), 500}}}}}));
        const auto review = openReview();
        QVERIFY(review);
        UnifiedReviewViewModel &model = *review->model;
        const QByteArray before = FileAccess::readAll(review->workingFile);
        const File::UnitScores scores = review->file->qualityScores().value(Language::de);

        model.retranslateAll(QStringLiteral("Keep it short"));
        if (cancel) {
            QTRY_VERIFY_WITH_TIMEOUT(fakeStats().value(QStringLiteral("in_flight")).toInt() >= 1,
                                     serviceTimeoutMs);
            model.cancelRetranslateAll();
        }
        QTRY_VERIFY_WITH_TIMEOUT(!model.isRetranslatingAll(), serviceTimeoutMs);
        QCOMPARE(model.retranslationError().has_value(), !cancel);
        QVERIFY(model.retranslateAllTask() == nullptr);
        QCOMPARE(model.retranslationProgress(), 0.0);
        QVERIFY(review->file->configuration()->translationParameters().isEmpty());
        if (!cancel)
            QTRY_VERIFY_WITH_TIMEOUT(fakeStats().value(QStringLiteral("in_flight")).toInt() == 0,
                                     serviceTimeoutMs);
        QCoreApplication::processEvents();
        QCOMPARE(FileAccess::readAll(review->workingFile), before);
        QCOMPARE(review->file->qualityScores().value(Language::de).value(QStringLiteral("2")).score,
                 scores.value(QStringLiteral("2")).score);
        QVERIFY(leftovers(review->dir->path()).isEmpty());
    }
};

QTEST_MAIN(TestRetranslation)
#include "tst_Retranslation.moc"
