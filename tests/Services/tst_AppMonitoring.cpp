#include "Drellin/Services/AppMonitoring.h"
#include "Platform/LirnError.h"
#include "Platform/ReportingClient.h"
#include "support/FakeServer.h"

#include <QJsonArray>
#include <QRasterWindow>
#include <QtTest>

namespace {

QJsonObject lastPayload()
{
    const QList<QJsonObject> pending = ReportingClient::shared().pendingPayloads();
    return pending.isEmpty() ? QJsonObject() : pending.last();
}

QJsonArray fetchReceived(const FakeServer &server)
{
    return server.getJson(QStringLiteral("/received")).toArray();
}

} // namespace

class TestAppMonitoring : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { ReportingClient::shared().discardPending(); }

    void logLevelsChooseTheLoggerOperation_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("expected");
        QTest::newRow("0 is info") << 0 << QStringLiteral("info");
        QTest::newRow("1 debug") << 1 << QStringLiteral("debug");
        QTest::newRow("2 info") << 2 << QStringLiteral("info");
        QTest::newRow("3 warning") << 3 << QStringLiteral("warning");
        QTest::newRow("4 error") << 4 << QStringLiteral("error");
        QTest::newRow("5 fatal") << 5 << QStringLiteral("fatal");
        QTest::newRow("7 is info") << 7 << QStringLiteral("info");
    }

    void logLevelsChooseTheLoggerOperation()
    {
        QFETCH(int, level);
        QFETCH(QString, expected);
        AppMonitoring::log(
            QStringLiteral("python.stderr"), level,
            {{QStringLiteral("worker"), QStringLiteral("3")}, {QStringLiteral("line"), QStringLiteral("x")}});
        const QJsonObject payload = lastPayload();
        QCOMPARE(payload.value(QStringLiteral("type")).toString(), QStringLiteral("log"));
        QCOMPARE(payload.value(QStringLiteral("level")).toString(), expected);
        QCOMPARE(payload.value(QStringLiteral("message")).toString(), QStringLiteral("python.stderr"));
        QCOMPARE(payload.value(QStringLiteral("attributes")).toObject(),
                 (QJsonObject{{QStringLiteral("worker"), QStringLiteral("3")},
                              {QStringLiteral("line"), QStringLiteral("x")}}));
    }

    void captureTagsHoldForTheirEventOnly()
    {
        AppMonitoring::capture(
            LirnError(QStringLiteral("Parlvane"), -1, QStringLiteral("Translation did not return a result")),
            {{QStringLiteral("stage"), QStringLiteral("xpc.processXLIFF")}},
            {{QStringLiteral("unitCount"), 12}});
        const QJsonObject first = lastPayload();
        QCOMPARE(first.value(QStringLiteral("level")).toString(), QStringLiteral("error"));
        QCOMPARE(first.value(QStringLiteral("tags")).toObject().value(QStringLiteral("stage")).toString(),
                 QStringLiteral("xpc.processXLIFF"));
        QCOMPARE(first.value(QStringLiteral("extra")).toObject().value(QStringLiteral("unitCount")).toInt(),
                 12);
        QCOMPARE(
            first.value(QStringLiteral("exception")).toObject().value(QStringLiteral("domain")).toString(),
            QStringLiteral("Parlvane"));

        AppMonitoring::capture(QStringLiteral("later"), 3, {{QStringLiteral("layer"), QStringLiteral("xpc")}},
                               {});
        const QJsonObject second = lastPayload();
        QCOMPARE(second.value(QStringLiteral("level")).toString(), QStringLiteral("warning"));
        QVERIFY(!second.value(QStringLiteral("tags")).toObject().contains(QStringLiteral("stage")));
        QVERIFY(!ReportingClient::shared().tags().contains(QStringLiteral("stage")));
    }

    void feedbackWithoutPicturesCarriesNoAttachments()
    {
        AppMonitoring::submitFeedback(QStringLiteral("Nice"), std::nullopt, QStringLiteral("a@b.c"),
                                      std::nullopt, {});
        const QJsonObject payload = lastPayload();
        QCOMPARE(payload.value(QStringLiteral("type")).toString(), QStringLiteral("feedback"));
        QVERIFY(!payload.contains(QStringLiteral("attachments")));
        QVERIFY(!payload.contains(QStringLiteral("name")));
        QCOMPARE(payload.value(QStringLiteral("email")).toString(), QStringLiteral("a@b.c"));
    }

    void unconvertibleImagesLeaveAGapInTheNumbers()
    {
        QImage picture(4, 4, QImage::Format_RGB32);
        picture.fill(Qt::red);
        AppMonitoring::submitFeedback(QStringLiteral("See"), QStringLiteral("Ann"), std::nullopt,
                                      QByteArray("PNGDATA"), {picture, QImage(), picture});
        const QJsonArray attachments = lastPayload().value(QStringLiteral("attachments")).toArray();
        QStringList names;
        for (const QJsonValue &attachment : attachments) {
            names << attachment.toObject().value(QStringLiteral("filename")).toString();
            QCOMPARE(attachment.toObject().value(QStringLiteral("content_type")).toString(),
                     QStringLiteral("image/png"));
        }
        QCOMPARE(names, (QStringList{QStringLiteral("screenshot.png"), QStringLiteral("attachment-1.png"),
                                     QStringLiteral("attachment-3.png")}));
        QCOMPARE(QByteArray::fromBase64(
                     attachments.first().toObject().value(QStringLiteral("data")).toString().toLatin1()),
                 QByteArray("PNGDATA"));
    }

    void globalTagsLeaveOutWhatIsUnknown()
    {
        const auto tags = AppMonitoring::globalTags(QStringLiteral("1.2"), std::nullopt);
        QCOMPARE(tags.value(QStringLiteral("process")), QStringLiteral("main-app"));
        QCOMPARE(tags.value(QStringLiteral("app.version")), QStringLiteral("1.2"));
        QVERIFY(!tags.contains(QStringLiteral("app.build")));
        QVERIFY(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+$"))
                    .match(tags.value(QStringLiteral("os.version")))
                    .hasMatch());
    }

    void screenshotNeedsAWindow()
    {
        QVERIFY(!AppMonitoring::captureScreenshot());
        QRasterWindow window;
        window.resize(40, 30);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const auto png = AppMonitoring::captureScreenshot();
        QVERIFY(png);
        QVERIFY(png->startsWith("\x89PNG"));
    }

    void onlySecureOrLoopbackEndpointsAreUsed_data()
    {
        QTest::addColumn<QString>("dsn");
        QTest::addColumn<QString>("endpoint");
        QTest::newRow("https") << QStringLiteral(
                                      "https://0123456789abcdef0123456789abcdef@reports.example.org/42")
                               << QStringLiteral("https://reports.example.org/api/42/events");
        QTest::newRow("loopback http") << QStringLiteral("http://k@127.0.0.1:8123/7")
                                       << QStringLiteral("http://127.0.0.1:8123/api/7/events");
        QTest::newRow("plain http elsewhere")
            << QStringLiteral("http://k@reports.example.org/42") << QString();
        QTest::newRow("no key") << QStringLiteral("https://reports.example.org/42") << QString();
        QTest::newRow("empty") << QString() << QString();
    }

    void onlySecureOrLoopbackEndpointsAreUsed()
    {
        QFETCH(QString, dsn);
        QFETCH(QString, endpoint);
        const auto parsed = ReportingEndpoint::fromDsn(dsn);
        QCOMPARE(parsed ? parsed->url.toString() : QString(), endpoint);
    }

    // Last: starting the client is process-wide.
    void startedWithADsnEverythingReachesTheEndpoint()
    {
        FakeServer server;
        QVERIFY2(server.start(QStringLiteral("fake_reporting.py")), qPrintable(server.errorOutput()));
        qputenv("LIRN_REPORTING_DSN",
                QStringLiteral("http://feedc0de@127.0.0.1:%1/9").arg(server.port()).toUtf8());
        AppMonitoring::log(QStringLiteral("before.start"));
        AppMonitoring::start();
        AppMonitoring::log(QStringLiteral("app.started"));
        AppMonitoring::capture(QStringLiteral("captured"), 4, {{QStringLiteral("k"), QStringLiteral("v")}},
                               {});
        QVERIFY(ReportingClient::shared().flush(10.0));
        QVERIFY(ReportingClient::shared().pendingPayloads().isEmpty());

        const QJsonArray received = fetchReceived(server);
        QStringList messages;
        for (const QJsonValue &value : received) {
            const QJsonObject item = value.toObject();
            QCOMPARE(item.value(QStringLiteral("path")).toString(), QStringLiteral("/api/9/events"));
            QCOMPARE(item.value(QStringLiteral("key")).toString(), QStringLiteral("feedc0de"));
            const QJsonObject body = item.value(QStringLiteral("body")).toObject();
            messages << body.value(QStringLiteral("message")).toString();
            if (body.value(QStringLiteral("message")).toString() == QLatin1String("captured")) {
                const QJsonObject tags = body.value(QStringLiteral("tags")).toObject();
                QCOMPARE(tags.value(QStringLiteral("process")).toString(), QStringLiteral("main-app"));
                QCOMPARE(tags.value(QStringLiteral("k")).toString(), QStringLiteral("v"));
            }
        }
        QVERIFY2(messages.contains(QStringLiteral("before.start")), qPrintable(messages.join(u',')));
        QVERIFY(messages.contains(QStringLiteral("app.started")));
        QVERIFY(messages.contains(QStringLiteral("captured")));

        // A flush with an unreachable endpoint still ends by its time-out.
        server.stop();
        AppMonitoring::log(QStringLiteral("lost"));
        QElapsedTimer timer;
        timer.start();
        ReportingClient::shared().flush(0.5);
        QVERIFY(timer.elapsed() < 5000);
    }
};

QTEST_MAIN(TestAppMonitoring)
#include "tst_AppMonitoring.moc"
