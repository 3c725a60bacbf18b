// A plain-text document translated through the real service, its Python workers and the local
// OpenAI stand-in, with the translation memory, retranslation, back-translation and the
// service's log events on the way.
#include "Drellin/Models/Settings.h"
#include "Drellin/Models/XLIFFDocument.h"
#include "Drellin/Services/ParlvaneClient.h"
#include "Drellin/Services/TranslationMemoryManager.h"
#include "Drellin/Services/TranslationSessionManager.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Drellin/Utilities/XLIFFStrategies/PlainTextXLIFFStrategy.h"
#include "Drellin/ViewModels/UnitRetranslation.h"
#include "Platform/ReportingClient.h"
#include "support/FakeServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QtTest>

using Constants::Language;

namespace {

// Two minutes, counted afresh for each future handed to futureFailure, not shared by the whole
// test.
constexpr int jobTimeoutMs = 120000;

// What went wrong with `future`: empty when it ended in time without an error. The test checks
// it, so that a failed job ends the test function there rather than running on into its result.
template <typename T> QString futureFailure(QFuture<T> future)
{
    // qWaitFor keeps the event loop turning between looks at the future. Calling waitForFinished()
    // straight away would block this thread, with no time limit and no events delivered.
    if (!QTest::qWaitFor([&] { return future.isFinished(); }, jobTimeoutMs))
        return QStringLiteral("the service did not answer");
    try {
        // The future is already finished here, so this doesn't wait. It is called because it
        // rethrows an exception stored in the future, which isFinished() alone would not reveal.
        future.waitForFinished();
    } catch (const LirnError &error) {
        return error.domain() + QLatin1Char(' ') + error.description();
    }
    return QString();
}

// Reads the file from disk at each call, so a check sees what was really written. value(0) gives a
// default-made entry when the document holds no file, where first() would be invalid.
QList<XLIFFTranslationUnit> unitsOf(const QString &path)
{
    return XLIFFDocument(FileAccess::readAll(path)).files.value(0).body.translationUnits;
}

} // namespace

class TestParlvaneClientEndToEnd : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    FakeServer m_openAI;
    QString m_source;

    QJsonArray chatRequests()
    {
        QNetworkAccessManager network;
        QNetworkReply *reply =
            network.get(QNetworkRequest(QUrl(m_openAI.baseUrl() + QStringLiteral("/_requests"))));
        // The spy is connected before the event loop runs again, so the reply's finished signal
        // can't be missed.
        QSignalSpy finished(reply, &QNetworkReply::finished);
        if (!finished.wait(10000))
            return {};
        // Deletion waits for the event loop, so the reply can still be read on the next line.
        reply->deleteLater();
        return QJsonDocument::fromJson(reply->readAll()).array();
    }

    // Writes a new working file for the target language from the source text and returns its path.
    // The path is empty unless exactly three units came out: the first line of the source holds
    // two sentences and the second line one, and the text is split by sentence.
    QString convert(Language target)
    {
        const QString path =
            *TranslationSessionManager::shared().workingFilePath(QStringLiteral("DOC1"), target);
        PlainTextXLIFFStrategy strategy;
        const int units = strategy.writeXLIFF(QUrl::fromLocalFile(m_source), QUrl::fromLocalFile(path),
                                              Language::enUS, target, Constants::TokenUnit::sentence);
        return units == 3 ? path : QString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QString venv = QDir::home().filePath(QStringLiteral(".lirn/venv"));
        // execute() waits for the command and returns its exit code, or a negative number if
        // python3 can't be started or crashes, so comparing with 0 covers those cases too.
        QCOMPARE(QProcess::execute(QStringLiteral("python3"), {QStringLiteral("-m"), QStringLiteral("venv"),
                                                               QStringLiteral("--without-pip"), venv}),
                 0);
        QVERIFY2(m_openAI.start(QStringLiteral("fake_openai.py"),
                                {QStringLiteral("--delay"), QStringLiteral("0.4")}),
                 qPrintable(m_openAI.errorOutput()));
        // The service starts from this process and hands its environment to its workers.
        qputenv("OPENAI_BASE_URL", (m_openAI.baseUrl() + QStringLiteral("/v1")).toUtf8());

        // This is a copy; the changes below take effect only through setShared().
        Settings settings = Settings::shared();
        // The log check at the end of the test searches for this same text, so the two must be
        // changed together.
        settings.apiKey = QStringLiteral("sk-end-to-end");
        settings.translationMemoryEnabled = true;
        settings.backtranslationEnabled = true;
        settings.batchSize = 1;
        settings.concurrencyLimit = 1;
        Settings::setShared(settings);

        m_source = m_dir.filePath(QStringLiteral("notes.txt"));
        QFile source(m_source);
        QVERIFY(source.open(QIODevice::WriteOnly));
        source.write("Your cart is empty. Add a product to continue.\nThank you for shopping with us.\n");
    }

    // A dropped connection finishes its clean-up as a posted event; let it run before the
    // application goes away.
    void cleanup() { QCoreApplication::sendPostedEvents(); }

    void translateReviewAndReuse()
    {
        // Empties the log first, so that the checks at the end see only what is reported from here
        // on.
        ReportingClient::shared().discardPending();
        auto file = std::make_shared<File>(QStringLiteral("notes.txt"), QUrl::fromLocalFile(m_source),
                                           nullptr, QStringLiteral("DOC1"));
        ParlvaneClient client;

        for (Language target : {Language::de, Language::fr}) {
            const QString path = convert(target);
            QVERIFY(!path.isEmpty());
            QList<int> progress;
            const QString failure =
                futureFailure(client.translate(QUrl::fromLocalFile(path), 3, file, [&](int finished, int total) {
                    QCOMPARE(total, 3);
                    progress << finished;
                }));
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            QVERIFY2(!progress.isEmpty(), "no progress arrived while the job ran");
            // Repeated counts are allowed, a step back is not: 1, 1, 2 passes and 2, 1 fails.
            QVERIFY(std::is_sorted(progress.begin(), progress.end()));

            const QString tag = QLatin1Char('[') + Constants::rawValue(target) + QStringLiteral("] ");
            const auto units = unitsOf(path);
            QCOMPARE(units.size(), 3);
            const File::UnitScores scores = file->qualityScores().value(target);
            for (const auto &unit : units) {
                QVERIFY2(unit.target && unit.target->contains(tag),
                         qPrintable(unit.target.value_or(QString())));
                QVERIFY(scores.contains(unit.id));
                QCOMPARE(scores.value(unit.id).score, 9);
                // The memory is asked with the source text and both language codes, and must
                // return exactly the target written to the file.
                const auto stored = TranslationMemoryManager::shared().lookup(
                    unit.source, QStringLiteral("en-US"), Constants::rawValue(target));
                QVERIFY(stored);
                QCOMPARE(stored->targetText, *unit.target);
            }
        }

        // The same document again: every unit comes from the memory, none is translated anew.
        const qsizetype requestsBefore = chatRequests().size();
        const QString again = convert(Language::de);
        QString failure = futureFailure(client.translate(QUrl::fromLocalFile(again), 3, file, nullptr));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const QJsonArray requests = chatRequests();
        // Starts at the first request added by the second pass: with 6 recorded before, it begins
        // at index 6. Requests for other tasks are allowed.
        for (qsizetype i = requestsBefore; i < requests.size(); ++i) {
            const QJsonObject request = requests.at(i).toObject();
            QVERIFY2(request.value(QStringLiteral("task")).toString() != QLatin1String("translations"),
                     "a unit known to the memory was sent for translation");
        }
        for (const auto &unit : unitsOf(again))
            QVERIFY(unit.target && unit.target->startsWith(QStringLiteral("[de] ")));

        // One unit retranslated with the user's note.
        const XLIFFTranslationUnit first = unitsOf(again).first();
        QFuture<ParlvaneClient::RetranslationResult> retranslation = client.retranslateUnit(
            first.source, *first.target, Language::enUS, Language::de, QString(),
            QStringLiteral("Use a friendlier tone"), QUrl::fromLocalFile(again), first.id);
        failure = futureFailure(retranslation);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(!retranslation.result().translation.isEmpty());
        // The test itself writes the answer into the file, then reads the file again to see that
        // the unit now holds it.
        QVERIFY(UnitRetranslation::writeAnswer(again, first.id, first.source, retranslation.result().translation));
        QCOMPARE(unitsOf(again).first().target, std::optional<QString>(retranslation.result().translation));

        QFuture<QStringList> back = client.backtranslateTexts(
            {QStringLiteral("[de] Hallo"), QStringLiteral("[de] Welt"), QStringLiteral("[de] Danke")},
            Language::enUS, Language::de);
        failure = futureFailure(back);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QCOMPARE(back.result().size(), 3);

        // The service's log events arrive in the application's log.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                // This lambda is evaluated again and again while events are processed, until a
                // matching message turns up or ten seconds pass.
                for (const QJsonObject &payload : ReportingClient::shared().pendingPayloads()) {
                    if (payload.value(QStringLiteral("message"))
                            .toString()
                            .startsWith(QStringLiteral("[xpc] translation.")))
                        return true;
                }
                return false;
            }(),
            10000);
        // Each payload is searched as whole JSON text, so the key would be found in any field,
        // however deeply nested.
        for (const QJsonObject &payload : ReportingClient::shared().pendingPayloads())
            QVERIFY(!QJsonDocument(payload).toJson().contains("sk-end-to-end"));
        client.invalidateConnection();
    }
};

QTEST_GUILESS_MAIN(TestParlvaneClientEndToEnd)
#include "tst_ParlvaneClientEndToEnd.moc"
