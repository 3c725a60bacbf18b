// Wall time of one 1,000-unit whole-file job through the real service, against the OpenAI
// stand-in answering every request after a fixed delay, beside the ideal time: the requests the
// job needed, spread over the job's concurrency, each taking the delay.
//
// Usage: bench_parlvane [units=1000] [delay-seconds=0.5] [concurrency=10] [batch=10]

#include "ServiceBench.h"

#include "Platform/ServiceConnection.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

// Turns the asynchronous request into a blocking one: a local event loop runs until the reply has
// finished, then the whole body is returned.
QByteArray fetch(const QString &url)
{
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(QNetworkRequest{QUrl(url)});
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    // `deleteLater` only schedules the deletion, and no event loop runs before the return, so the
    // reply can still be read on the next line.
    reply->deleteLater();
    return reply->readAll();
}

// Writes units `u1` to `uN` with a source and no target, so the whole file is left to translate.
// The single `arg(index)` fills both the id and the sentence, which keeps each source text
// different.
QString workingFile(int units)
{
    QString body;
    for (int index = 1; index <= units; ++index)
        body += QStringLiteral(
                    "      <trans-unit id=\"u%1\">\n        <source>Line number %1 of the manual.</source>\n"
                    "      </trans-unit>\n")
                    .arg(index);
    // The languages declared here are the same en-US and de that the job's configuration names.
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xliff version=\"1.2\" "
               "xmlns=\"urn:oasis:names:tc:xliff:document:1.2\">\n  <file original=\"manual.txt\" "
               "source-language=\"en-US\" target-language=\"de\" datatype=\"plaintext\">\n    <body>\n") +
           body + QStringLiteral("    </body>\n  </file>\n</xliff>\n");
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Line buffering makes each result line appear as it is printed, even when the output goes to
    // a pipe or a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const QStringList args = app.arguments();
    // The arguments go by position, with index 0 being the program's own name: to set the
    // concurrency, the units and the delay have to be given too.
    const int units = args.value(1, QStringLiteral("1000")).toInt();
    const double delay = args.value(2, QStringLiteral("0.5")).toDouble();
    const int concurrency = args.value(3, QStringLiteral("10")).toInt();
    const int batch = args.value(4, QStringLiteral("10")).toInt();

    QTemporaryDir scratch;
    if (!ServiceBench::prepareHome(scratch)) {
        std::fprintf(stderr, "cannot make the worker environment\n");
        return 1;
    }
    QProcess fake;
    const int port = ServiceBench::startFakeOpenAI(fake, {QStringLiteral("--delay"), QString::number(delay)});
    if (port <= 0) {
        std::fprintf(stderr, "the OpenAI stand-in did not start\n");
        return 1;
    }

    auto connection =
        ServiceConnection::toService(QStringLiteral("com.quelvorn.app.Parlvane"),
                                     QDir(QStringLiteral(LIRN_BIN_DIR)).filePath(u"parlvane"_qs));
    connection->resume();
    // Batch size and concurrency go to the job as given on the command line; the concurrency is
    // also the divisor of the ideal time below.
    const QJsonObject config{{QStringLiteral("sourceLanguage"), u"en-US"_qs},
                             {QStringLiteral("targetLanguage"), u"de"_qs},
                             {QStringLiteral("model"), u"gpt-5.4-mini"_qs},
                             {QStringLiteral("apiKey"), u"sk-bench-0000000000"_qs},
                             {QStringLiteral("batchSize"), batch},
                             {QStringLiteral("concurrencyLimit"), concurrency},
                             {QStringLiteral("sessionId"), u"bench"_qs}};

    // Warm up: the service starts on demand and its first worker process launches.
    QEventLoop loop;
    // The answer itself is ignored: a result and an error both end the wait, as the call is there
    // only to keep the start-up costs out of the measured time.
    connection->call(QStringLiteral("getPythonSetupStatus"), {},
                     [&](const QJsonValue &, const auto &) { loop.quit(); });
    loop.exec();

    // The job's input goes by file.
    const QString input = scratch.filePath(u"bench.xliff"_qs);
    QFile inputFile(input);
    if (!inputFile.open(QIODevice::WriteOnly) || inputFile.write(workingFile(units).toUtf8()) < 0) {
        std::fprintf(stderr, "cannot write the working file\n");
        return 1;
    }
    // The service gets only the path, so the content has to be flushed to disk before the call.
    inputFile.close();

    QElapsedTimer clock;
    clock.start();
    std::optional<LirnError> failure;
    QJsonObject result;
    // The configuration travels as JSON text inside the call's arguments. The callback writes to
    // locals by reference, which works because `main` stays in `loop.exec()` until the callback
    // has quit the loop.
    connection->call(QStringLiteral("processXLIFF"),
                     {{QStringLiteral("xliffFile"), input},
                      {QStringLiteral("configJSON"),
                       QString::fromUtf8(QJsonDocument(config).toJson(QJsonDocument::Compact))}},
                     [&](const QJsonValue &value, const std::optional<LirnError> &error) {
                         failure = error;
                         // The reply is a string that holds JSON, hence the second parse; text
                         // that is not a JSON object leaves `result` empty, and its unit count
                         // then reads as 0.
                         result = QJsonDocument::fromJson(value.toString().toUtf8()).object();
                         loop.quit();
                     });
    loop.exec();
    // Taken straight after the loop ends, so that fetching the statistics does not count as part
    // of the job.
    const double wall = clock.elapsed() / 1000.0;

    const QJsonObject stats =
        QJsonDocument::fromJson(fetch(QStringLiteral("http://127.0.0.1:%1/_stats").arg(port))).object();
    connection->invalidate();
    fake.terminate();
    fake.waitForFinished();
    if (failure) {
        std::fprintf(stderr, "job failed: %s\n", qPrintable(failure->description()));
        return 1;
    }
    const int requests = stats.value(QStringLiteral("requests")).toInt();
    // For 100 requests, concurrency 10 and a delay of 0.5 s this is 100 / 10 * 0.5 = 5 s. The
    // division is not rounded up to whole rounds: 105 requests give 5.25 s, although an eleventh
    // round would bring the real minimum to 5.5 s.
    const double ideal = double(requests) / concurrency * delay;
    std::printf("units %d translated %d | requests %d, concurrency %d (most at once %d), delay %.3f s\n",
                units, result.value(QStringLiteral("completedUnits")).toInt(), requests, concurrency,
                stats.value(QStringLiteral("max_in_flight")).toInt(), delay);
    // With an ideal of 5 s, a wall time of 6.25 s prints as 80%.
    std::printf("wall %.2f s | ideal %.2f s | efficiency %.0f%% of ideal\n", wall, ideal,
                100.0 * ideal / wall);
    return 0;
}
