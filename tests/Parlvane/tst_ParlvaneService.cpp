#include "support/ParlvaneHarness.h"
#include "support/TestEnvironment.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <csignal>
#include <optional>
#include <unistd.h>

namespace {

const QString apiKey = QStringLiteral("sk-test-7c1d2e3f4a5b6c7d8e9f");

QString fixtureText(const QString &name)
{
    QFile file(TestEnvironment::fixture(QStringLiteral("parlvane/") + name));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QJsonObject jobConfig(const QString &sessionId)
{
    return QJsonObject{{QStringLiteral("sourceLanguage"), QStringLiteral("en-US")},
                       {QStringLiteral("targetLanguage"), QStringLiteral("de")},
                       {QStringLiteral("model"), QStringLiteral("gpt-5.4-mini")},
                       {QStringLiteral("apiKey"), apiKey},
                       {QStringLiteral("batchSize"), 2},
                       {QStringLiteral("concurrencyLimit"), 2},
                       {QStringLiteral("scoreThreshold"), 8},
                       {QStringLiteral("maxAttempts"), 3},
                       {QStringLiteral("sessionId"), sessionId}};
}

QJsonObject translationArgs(const QString &text)
{
    return QJsonObject{{QStringLiteral("sourceLanguage"), QStringLiteral("en-US")},
                       {QStringLiteral("targetLanguage"), QStringLiteral("de")},
                       {QStringLiteral("sourceText"), text},
                       {QStringLiteral("parameters"), QString()},
                       {QStringLiteral("model"), QStringLiteral("gpt-5.4-mini")},
                       {QStringLiteral("apiKey"), apiKey}};
}

// The result a finished job left in its folder, with the translated file as "outputXliff".
QJsonObject finishedJob(const QJsonValue &reply)
{
    const QJsonObject files = QJsonDocument::fromJson(reply.toString().toUtf8()).object();
    QFile result(files.value(QStringLiteral("resultFile")).toString());
    QFile output(files.value(QStringLiteral("outputFile")).toString());
    if (!result.open(QIODevice::ReadOnly) || !output.open(QIODevice::ReadOnly))
        return {};
    QJsonObject object = QJsonDocument::fromJson(result.readAll()).object();
    object.insert(QStringLiteral("outputXliff"), QString::fromUtf8(output.readAll()));
    return object;
}

// Puts the stand-in for uv where the setup looks first, ~/.lirn/bin/uv.
bool installFakeUV(const QString &home)
{
    return TestEnvironment::installFakeUV(QDir(home).filePath(QStringLiteral(".lirn/bin/uv")));
}

// The process ids the stand-in for uv wrote, one per run.
QList<qint64> uvProcesses(const QString &file)
{
    QFile list(file);
    QList<qint64> ids;
    if (list.open(QIODevice::ReadOnly))
        for (const QByteArray &line : list.readAll().split('\n'))
            if (!line.trimmed().isEmpty())
                ids.append(line.trimmed().toLongLong());
    return ids;
}

// Whether a process still runs (a zombie waiting to be reaped does not).
bool stillRuns(qint64 id)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(id));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && line.size() > close + 2 && line.at(close + 2) != 'Z';
}

// Whether a process blocks SIGTERM, as its status in /proc says; nothing when it is gone.
std::optional<bool> blocksSigterm(qint64 id)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(id));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("SigBlk:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1)) & 1;
    }
    return std::nullopt;
}

// Polls the setup status until the run has ended, and gives the last status.
QJsonObject setupOutcome(ParlvaneHarness &harness, const std::shared_ptr<ServiceConnection> &connection)
{
    QJsonObject status;
    harness.waitFor(
        [&] {
            status =
                QJsonDocument::fromJson(harness.call(connection, QStringLiteral("getPythonSetupStatus"), {})
                                            .result.toString()
                                            .toUtf8())
                    .object();
            const QString phase = status.value(QStringLiteral("phase")).toString();
            return phase == QLatin1String("done") || phase == QLatin1String("failed");
        },
        120000);
    return status;
}

// Sets PATH for the services a test starts, and puts it back afterwards.
class ScopedPath
{
public:
    explicit ScopedPath(const QByteArray &path)
        : m_saved(qgetenv("PATH"))
    {
        qputenv("PATH", path);
    }
    ~ScopedPath() { qputenv("PATH", m_saved); }
    ScopedPath(const ScopedPath &) = delete;
    ScopedPath &operator=(const ScopedPath &) = delete;

private:
    QByteArray m_saved;
};

QByteArray framed(const QByteArray &body)
{
    char header[4];
    qToBigEndian<quint32>(quint32(body.size()), header);
    return QByteArray(header, 4) + body;
}

} // namespace

class tst_ParlvaneService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every operation of the service answers over a connection that started the service on demand.
    void operationsAnswer()
    {
        ParlvaneHarness harness;
        QVERIFY(harness.startFakeOpenAI());
        QVERIFY(harness.prepareWorkerEnvironment());
        QVERIFY(harness.control({{QStringLiteral("scores"),
                                  QJsonArray{QJsonObject{{QStringLiteral("pattern"), QStringLiteral("Low")},
                                                         {QStringLiteral("values"), QJsonArray{3, 9}}}}}}));
        auto connection = harness.connect();

        const auto single =
            harness.call(connection, QStringLiteral("performTranslation"), translationArgs(u"Hello"_qs));
        QVERIFY2(!single.error, qPrintable(single.error ? single.error->description() : QString()));
        QCOMPARE(single.result.toString(), QStringLiteral("[de] Hello"));

        QJsonObject batchArgs = translationArgs({});
        batchArgs.remove(QStringLiteral("sourceText"));
        batchArgs.insert(QStringLiteral("sourceTexts"), QJsonArray{u"One"_qs, u"Two"_qs});
        const auto batch = harness.call(connection, QStringLiteral("performBatchTranslation"), batchArgs);
        QVERIFY(!batch.error);
        QCOMPARE(batch.result.toArray(), (QJsonArray{u"[de] One"_qs, u"[de] Two"_qs}));

        const QJsonObject retranslation{{QStringLiteral("sourceText"), u"Low quality line"_qs},
                                        {QStringLiteral("currentTarget"), u"x"_qs},
                                        {QStringLiteral("sourceLanguage"), u"en-US"_qs},
                                        {QStringLiteral("targetLanguage"), u"de"_qs},
                                        {QStringLiteral("model"), u"gpt-5.4-mini"_qs},
                                        {QStringLiteral("apiKey"), apiKey},
                                        {QStringLiteral("unitId"), u"u9"_qs},
                                        {QStringLiteral("feedback"), u"shorter"_qs}};
        const auto retranslated = harness.call(connection, QStringLiteral("retranslateUnit"),
                                               {{QStringLiteral("configJSON"), compact(retranslation)}});
        QVERIFY(!retranslated.error);
        const QJsonObject unit = QJsonDocument::fromJson(retranslated.result.toString().toUtf8()).object();
        QCOMPARE(unit.value(QStringLiteral("translation")).toString(),
                 QStringLiteral("[de] Low quality line"));
        QCOMPARE(unit.value(QStringLiteral("score")).toInt(), 9);

        const QJsonObject back{{QStringLiteral("sourceLanguage"), u"en-US"_qs},
                               {QStringLiteral("targetLanguage"), u"de"_qs},
                               {QStringLiteral("texts"), QJsonArray{u"[en-US] Hallo"_qs}}};
        const auto backtranslated = harness.call(connection, QStringLiteral("backtranslateTexts"),
                                                 {{QStringLiteral("configJSON"), compact(back)}});
        QVERIFY(!backtranslated.error);
        QCOMPARE(QJsonDocument::fromJson(backtranslated.result.toString().toUtf8())
                     .object()
                     .value(QStringLiteral("backtranslations"))
                     .toArray()
                     .size(),
                 1);

        const auto progress = harness.call(connection, QStringLiteral("readProgressLines"),
                                           {{QStringLiteral("sessionId"), u"no-such-job"_qs}});
        QCOMPARE(progress.result.toString(), QString());

        const auto started = harness.call(connection, QStringLiteral("startPythonSetup"), {});
        QVERIFY(!started.error);
        const auto status = harness.call(connection, QStringLiteral("getPythonSetupStatus"), {});
        QVERIFY(QJsonDocument::fromJson(status.result.toString().toUtf8())
                    .object()
                    .contains(QStringLiteral("phase")));

        // The service's events came back over the same connection (one-way, so perhaps after the
        // last answer).
        const auto hasEvent = [&](const QString &name) {
            return std::any_of(harness.events.begin(), harness.events.end(),
                               [&](const ParlvaneHarness::Event &event) { return event.message == name; });
        };
        QTRY_VERIFY_WITH_TIMEOUT(hasEvent(u"xpc.connection.accepted"_qs), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(hasEvent(u"retranslation.completed"_qs), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(hasEvent(u"worker.execute.done"_qs), 30000);
    }

    void badConfigurationIsRefused_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("config");
        QTest::newRow("retranslate array") << "retranslateUnit"
                                           << "[]";
        QTest::newRow("backtranslate text") << "backtranslateTexts"
                                            << "not json";
        QTest::newRow("job cut off") << "processXLIFF"
                                     << "{\"model\":";
    }

    void badConfigurationIsRefused()
    {
        QFETCH(QString, method);
        QFETCH(QString, config);
        ParlvaneHarness harness;
        auto connection = harness.connect();
        const auto answer =
            harness.call(connection, method,
                         {{QStringLiteral("configJSON"), config}, {QStringLiteral("xliffFile"), u""_qs}});
        QVERIFY(answer.error);
        QCOMPARE(answer.error->domain(), QStringLiteral("Parlvane"));
        QCOMPARE(answer.error->code(), -1);
        QCOMPARE(answer.error->description(), QStringLiteral("Invalid config JSON"));
    }

    // A whole file: every unit translated, progress served line by line while the job runs, a
    // unit judged low retranslated, and the job's files gone afterwards.
    void wholeFileJob()
    {
        ParlvaneHarness harness;
        QVERIFY(harness.startFakeOpenAI());
        QVERIFY(harness.prepareWorkerEnvironment());
        // Answers slow enough that the units finish over a second or more, so that progress is
        // read while the job runs even when a loaded machine answers the reads slowly.
        QVERIFY(
            harness.control({{QStringLiteral("delay"), 0.3},
                             {QStringLiteral("scores"),
                              QJsonArray{QJsonObject{{QStringLiteral("pattern"), QStringLiteral("Retry me")},
                                                     {QStringLiteral("values"), QJsonArray{3, 9}}}}}}));
        auto connection = harness.connect();
        const QString session = QStringLiteral("session-1");
        const auto job = harness.callAsync(connection, QStringLiteral("processXLIFF"),
                                           {{QStringLiteral("xliffFile"), TestEnvironment::fixture(u"parlvane/job.xliff"_qs)},
                                            {QStringLiteral("configJSON"), compact(jobConfig(session))}});
        QString progress;
        int reads = 0;
        while (!job->done) {
            const auto lines = harness.call(connection, QStringLiteral("readProgressLines"),
                                            {{QStringLiteral("sessionId"), session}});
            QVERIFY(!lines.error);
            const QString text = lines.result.toString();
            QVERIFY2(text.isEmpty() || text.endsWith(QLatin1Char('\n')), qPrintable(text));
            progress += text;
            reads += text.isEmpty() ? 0 : 1;
            QTest::qWait(30);
        }
        QVERIFY2(!job->error, qPrintable(job->error ? job->error->description() : QString()));

        // Lines come in several reads, each line once.
        QVERIFY(reads > 1);
        QSet<QString> completed;
        for (const QString &line : progress.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QJsonObject event = QJsonDocument::fromJson(line.toUtf8()).object();
            QVERIFY2(!event.isEmpty(), qPrintable(line));
            if (event.value(QStringLiteral("event_type")).toString() == QLatin1String("unit_completed")) {
                QVERIFY(!completed.contains(event.value(QStringLiteral("unit_id")).toString()));
                completed.insert(event.value(QStringLiteral("unit_id")).toString());
            }
        }
        // Lines written after the last read before the job's end go with its files.
        QVERIFY(completed.size() >= 4);
        QVERIFY(completed.size() <= 8);

        // The reply names the job's output and result, which wait in its folder until released.
        const QJsonObject reply = QJsonDocument::fromJson(job->result.toString().toUtf8()).object();
        QFile resultFile(reply.value(QStringLiteral("resultFile")).toString());
        QVERIFY(resultFile.open(QIODevice::ReadOnly));
        const QJsonObject result = QJsonDocument::fromJson(resultFile.readAll()).object();
        QCOMPARE(result.value(QStringLiteral("totalUnits")).toInt(), 8);
        QCOMPARE(result.value(QStringLiteral("completedUnits")).toInt(), 8);
        QCOMPARE(result.value(QStringLiteral("failedUnits")).toInt(), 0);
        QFile outputFile(reply.value(QStringLiteral("outputFile")).toString());
        QVERIFY(outputFile.open(QIODevice::ReadOnly));
        const QString output = QString::fromUtf8(outputFile.readAll());
        const QDir folder = QFileInfo(outputFile).dir();
        QCOMPARE(QFileInfo(folder.path()).permissions() & 0x0077, QFileDevice::Permissions());
        QCOMPARE(folder.entryList(QDir::Files).size(), 2);
        QCOMPARE(output.count(QStringLiteral("<target")), 8);
        QVERIFY(output.contains(QStringLiteral("[de] Retry me please.")));
        for (const QJsonValue &value : result.value(QStringLiteral("unitScores")).toArray()) {
            const QJsonObject score = value.toObject();
            const bool retried = score.value(QStringLiteral("unitId")).toString() == QLatin1String("u3");
            QCOMPARE(score.value(QStringLiteral("attemptCount")).toInt(), retried ? 2 : 1);
            QCOMPARE(score.value(QStringLiteral("score")).toInt(), 9);
        }

        // The job is over: nothing more to read, and once the result is released no job file is
        // left behind.
        const auto after = harness.call(connection, QStringLiteral("readProgressLines"),
                                        {{QStringLiteral("sessionId"), session}});
        QCOMPARE(after.result.toString(), QString());
        QVERIFY(folder.exists());
        connection->send(QStringLiteral("releaseJob"), {{QStringLiteral("jobId"), reply.value(QStringLiteral("jobId"))}});
        QTRY_COMPARE(QDir(QDir::tempPath()).entryList({QStringLiteral("parlvane-job-*")}, QDir::AllEntries),
                     QStringList());

        // A client that goes away without releasing its result leaves nothing behind either.
        const auto unreleased = harness.call(connection, QStringLiteral("processXLIFF"),
                                             {{QStringLiteral("xliffFile"), TestEnvironment::fixture(u"parlvane/job.xliff"_qs)},
                                              {QStringLiteral("configJSON"), compact(jobConfig(u"s2"_qs))}});
        QVERIFY(!unreleased.error);
        QCOMPARE(QDir(QDir::tempPath()).entryList({QStringLiteral("parlvane-job-*")}, QDir::AllEntries).size(), 1);
        connection->invalidate();
        QTRY_COMPARE_WITH_TIMEOUT(
            QDir(QDir::tempPath()).entryList({QStringLiteral("parlvane-job-*")}, QDir::AllEntries), QStringList(),
            30000);
    }

    // Answers the worker must not take as they come, through the real service: an empty answer
    // for a sentence is no translation (asked again, then the unit fails and gets no target);
    // half an emoji is replaced, and fails nothing.
    void unusableAnswers_data()
    {
        QTest::addColumn<QJsonObject>("control");
        QTest::addColumn<QStringList>("failedIds");
        QTest::addColumn<int>("attempts");
        QTest::addColumn<QString>("unitText");
        QTest::addColumn<QString>("failure");
        const auto rule = [](const QString &name, QJsonObject member) {
            member.insert(QStringLiteral("pattern"), QStringLiteral("Share"));
            member.insert(QStringLiteral("times"), QJsonValue::Null);
            return QJsonObject{{name, QJsonArray{member}}};
        };
        QTest::newRow("empty answer") << rule(u"replace"_qs, {{QStringLiteral("text"), QString()}})
                                      << QStringList{u"u6"_qs} << 3
                                      << u"<source>Share the link.</source>\n      </trans-unit>"_qs
                                      << u"The model answered with an empty translation"_qs;
        QTest::newRow("lone surrogate")
            << rule(u"lone_surrogate"_qs, {}) << QStringList() << 1
            << u"<target>[de] Share the link.\uFFFD</target>"_qs << QString();
    }

    void unusableAnswers()
    {
        QFETCH(QJsonObject, control);
        QFETCH(QStringList, failedIds);
        ParlvaneHarness harness;
        QVERIFY(harness.startFakeOpenAI());
        QVERIFY(harness.prepareWorkerEnvironment());
        QVERIFY(harness.control(control));
        auto connection = harness.connect();
        const auto job = harness.call(connection, QStringLiteral("processXLIFF"),
                                      {{QStringLiteral("xliffFile"), TestEnvironment::fixture(u"parlvane/job.xliff"_qs)},
                                       {QStringLiteral("configJSON"), compact(jobConfig(u"answers"_qs))}});
        QVERIFY2(!job.error, qPrintable(job.error ? job.error->description() : QString()));
        const QJsonObject result = finishedJob(job.result);
        QCOMPARE(result.value(QStringLiteral("completedUnits")).toInt(), 8 - failedIds.size());
        QCOMPARE(result.value(QStringLiteral("failedUnitIds")).toArray(), QJsonArray::fromStringList(failedIds));
        const QString output = result.value(QStringLiteral("outputXliff")).toString();
        QCOMPARE(output.count(QStringLiteral("<target")), 8 - failedIds.size());
        QFETCH(QString, unitText);
        QVERIFY2(output.contains(unitText), qPrintable(output));
        const QJsonObject score = result.value(QStringLiteral("unitScores")).toArray().at(5).toObject();
        QCOMPARE(score.value(QStringLiteral("unitId")).toString(), QStringLiteral("u6"));
        QTEST(score.value(QStringLiteral("attemptCount")).toInt(), "attempts");
        QTEST(score.value(QStringLiteral("failure")).toString(), "failure");
    }

    // A TMPDIR naming a folder that does not exist sends the job's files to the system's
    // temporary folder, never to the service's working folder.
    void missingTemporaryFolder()
    {
        ParlvaneHarness harness;
        QVERIFY(harness.startFakeOpenAI());
        QVERIFY(harness.prepareWorkerEnvironment());
        // Slow answers: the job's files stay long enough to be seen.
        QVERIFY(harness.control({{QStringLiteral("delay"), 0.5}}));
        const QDir working(QDir(harness.home()).filePath(QStringLiteral("working")));
        QVERIFY(working.mkpath(QStringLiteral(".")));
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(working.path()));
        const auto restore = qScopeGuard([&] { QDir::setCurrent(before); });
        qputenv("TMPDIR", QFile::encodeName(QDir(harness.home()).filePath(QStringLiteral("no-such-folder"))));

        auto connection = harness.connect();
        const auto job = harness.callAsync(connection, QStringLiteral("processXLIFF"),
                                           {{QStringLiteral("xliffFile"), TestEnvironment::fixture(u"parlvane/job.xliff"_qs)},
                                            {QStringLiteral("configJSON"), compact(jobConfig(u"tmp"_qs))}});
        const QStringList pattern{QStringLiteral("parlvane-job-*")};
        bool seenInTmp = false;
        while (!job->done) {
            QVERIFY2(working.entryList(pattern, QDir::AllEntries).isEmpty(),
                     "a job folder in the working folder");
            seenInTmp =
                seenInTmp || !QDir(QStringLiteral("/tmp")).entryList(pattern, QDir::AllEntries).isEmpty();
            QTest::qWait(10);
        }
        QVERIFY2(!job->error, qPrintable(job->error ? job->error->description() : QString()));
        QVERIFY(seenInTmp);
        QVERIFY(!QFileInfo::exists(QDir(harness.home()).filePath(QStringLiteral("no-such-folder"))));
    }

    // A rejected key fails the job with a readable error, and the key shows up in no log.
    void rejectedKeyFailsTheJob()
    {
        ParlvaneHarness harness;
        QVERIFY(harness.startFakeOpenAI());
        QVERIFY(harness.prepareWorkerEnvironment());
        QVERIFY(harness.control(
            {{QStringLiteral("failures"),
              QJsonArray{QJsonObject{{QStringLiteral("status"), 401},
                                     {QStringLiteral("count"), QJsonValue::Null},
                                     {QStringLiteral("code"), QStringLiteral("invalid_api_key")}}}}}));
        // Started here rather than on demand, to read everything the service prints.
        QProcess service;
        service.setProcessChannelMode(QProcess::MergedChannels);
        QVERIFY(harness.startService(service));
        auto connection = harness.connect();
        const auto job = harness.call(connection, QStringLiteral("processXLIFF"),
                                      {{QStringLiteral("xliffFile"), TestEnvironment::fixture(u"parlvane/job.xliff"_qs)},
                                       {QStringLiteral("configJSON"), compact(jobConfig(u"s"_qs))}});
        QVERIFY(job.error);
        QCOMPARE(job.error->domain(), QStringLiteral("Parlvane.PythonHelperError"));
        QCOMPARE(job.error->code(), 4); // OpenAI rejected the key
        QVERIFY2(job.error->description().contains(QStringLiteral("key"), Qt::CaseInsensitive),
                 qPrintable(job.error->description()));

        connection->invalidate();
        QVERIFY(service.waitForFinished(30000));
        const QString printed = QString::fromUtf8(service.readAll());
        QVERIFY(printed.contains(QStringLiteral("[Python stderr:")));
        QVERIFY(!printed.contains(apiKey));
        QVERIFY(!job.error->description().contains(apiKey));
        for (const auto &event : std::as_const(harness.events))
            QVERIFY2(!QJsonDocument(event.attributes).toJson().contains(apiKey.toUtf8()),
                     qPrintable(event.message));
    }

    // A unit the working file does not hold is refused, naming the unit and the file, before
    // anything is asked of OpenAI: its translation would have nowhere to go.
    void unknownUnitIsRefused()
    {
        ParlvaneHarness harness;
        QVERIFY(harness.startFakeOpenAI());
        QVERIFY(harness.prepareWorkerEnvironment());
        const QString workingFile = QDir(harness.home()).filePath(QStringLiteral("menu.de.xliff"));
        QFile file(workingFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(fixtureText(u"job.xliff"_qs).toUtf8());
        file.close();
        auto connection = harness.connect();
        const QJsonObject config{{QStringLiteral("sourceText"), u"Open the file."_qs},
                                 {QStringLiteral("sourceLanguage"), u"en-US"_qs},
                                 {QStringLiteral("targetLanguage"), u"de"_qs},
                                 {QStringLiteral("model"), u"gpt-5.4-mini"_qs},
                                 {QStringLiteral("apiKey"), apiKey},
                                 {QStringLiteral("xliffPath"), workingFile},
                                 {QStringLiteral("unitId"), u"u99"_qs}};
        const auto answer = harness.call(connection, QStringLiteral("retranslateUnit"),
                                         {{QStringLiteral("configJSON"), compact(config)}});
        QVERIFY(answer.error);
        QCOMPARE(
            answer.error->description(),
            QStringLiteral("Python helper error: Unit \"u99\" is not in the working file \"menu.de.xliff\""));
        QCOMPARE(harness.recordedRequests(), QJsonArray());
    }

    // An OpenAI address that takes requests and never answers holds each batch for two request
    // time-outs, no more, and the job fails saying that the model did not answer.
    void silentAddressEndsTheJob()
    {
        ParlvaneHarness harness;
        QVERIFY(harness.startFakeOpenAI());
        QVERIFY(harness.prepareWorkerEnvironment());
        QVERIFY(harness.control(
            {{QStringLiteral("failures"), QJsonArray{QJsonObject{{QStringLiteral("hang"), true}}}}}));
        qputenv("LIRN_OPENAI_TIMEOUT", "1");
        auto connection = harness.connect();
        const auto job = harness.call(connection, QStringLiteral("processXLIFF"),
                                      {{QStringLiteral("xliffFile"), TestEnvironment::fixture(u"parlvane/job.xliff"_qs)},
                                       {QStringLiteral("configJSON"), compact(jobConfig(u"silent"_qs))}});
        QVERIFY(job.done && job.error);
        QVERIFY2(
            job.error->description().contains(QStringLiteral("The model did not answer within 1 second")),
            qPrintable(job.error->description()));
        // Two batches at a time, each asked twice; the batches after them are not sent at all.
        const qsizetype requests = harness.recordedRequests().size();
        QVERIFY2(requests >= 2 && requests <= 4, qPrintable(QString::number(requests)));
    }

    // A worker killed in the middle of a request fails that request only, saying how it ended and
    // nothing of what it wrote before; the next one works, and a peer that sends garbage loses
    // its own connection without harming the service.
    void serviceSurvivesFaults()
    {
        ParlvaneHarness harness;
        QVERIFY(harness.startFakeOpenAI());
        QVERIFY(harness.prepareWorkerEnvironment());
        QVERIFY(harness.control(
            {{QStringLiteral("failures"),
              QJsonArray{QJsonObject{{QStringLiteral("status"), 401}, {QStringLiteral("count"), 1}}}}}));
        auto connection = harness.connect();
        const auto refused =
            harness.call(connection, QStringLiteral("performTranslation"), translationArgs(u"First"_qs));
        QVERIFY(refused.error);
        QVERIFY(harness.control({{QStringLiteral("delay"), 3.0}}));
        const auto slow =
            harness.callAsync(connection, QStringLiteral("performTranslation"), translationArgs(u"Slow"_qs));
        QString pid;
        QVERIFY(harness.waitFor(
            [&] {
                for (const auto &event : std::as_const(harness.events))
                    if (event.message == QLatin1String("python.process.started"))
                        pid = event.attributes.value(QStringLiteral("pid")).toString();
                return !pid.isEmpty();
            },
            30000));
        // Killed while it waits for the answer, not before the request reached it.
        QVERIFY(harness.waitFor(
            [&] { return harness.stats().value(QStringLiteral("in_flight")).toInt() > 0; }, 30000));
        QVERIFY(::kill(pid.toInt(), SIGKILL) == 0);
        QVERIFY(harness.waitFor([&] { return slow->done; }, 30000));
        QVERIFY(slow->error);
        QCOMPARE(slow->error->domain(), QStringLiteral("Parlvane.PythonHelperError"));
        QCOMPARE(slow->error->code(), 1);
        QVERIFY2(slow->error->description().endsWith(QStringLiteral("killed by signal 9)")),
                 qPrintable(slow->error->description()));
        QVERIFY2(!slow->error->description().contains(QStringLiteral("rejected")),
                 qPrintable(slow->error->description()));

        QVERIFY(harness.control({{QStringLiteral("delay"), 0}}));
        const auto next =
            harness.call(connection, QStringLiteral("performTranslation"), translationArgs(u"Again"_qs));
        QVERIFY2(!next.error, qPrintable(next.error ? next.error->description() : QString()));
        QCOMPARE(next.result.toString(), QStringLiteral("[de] Again"));

        for (const QByteArray &garbage :
             {framed("{\"id\": 1, \"method\""), framed("[]"), QByteArray("\x7f\xff\xff\xff", 4)}) {
            QLocalSocket raw;
            raw.connectToServer(
                QDir(qEnvironmentVariable("XDG_RUNTIME_DIR")).filePath(u"lirn/com.quelvorn.app.Parlvane"_qs));
            QVERIFY(raw.waitForConnected());
            QSignalSpy closed(&raw, &QLocalSocket::disconnected);
            raw.write(garbage);
            QVERIFY(closed.wait(10000));
        }
        const auto still =
            harness.call(connection, QStringLiteral("performTranslation"), translationArgs(u"Still"_qs));
        QCOMPARE(still.result.toString(), QStringLiteral("[de] Still"));
    }

    void serviceEndsWithStatusZero_data()
    {
        QTest::addColumn<bool>("bySignal");
        QTest::addColumn<QString>("line");
        QTest::newRow("last connection closed")
            << false << "[XPC] No active connections remaining, exiting...";
        QTest::newRow("SIGTERM") << true << "[XPC] SIGTERM received, initiating graceful shutdown...";
        QTest::newRow("after a running setup")
            << false << "[XPC] Setup in progress — waiting for it to finish before exit";
        // Its client went away before it connected.
        QTest::newRow("no connection came") << false << "[XPC] No active connections remaining, exiting...";
    }

    void serviceEndsWithStatusZero()
    {
        QFETCH(bool, bySignal);
        QFETCH(QString, line);
        ParlvaneHarness harness;
        if (line.contains(QStringLiteral("Setup in progress")))
            qputenv("FAKE_UV_SLEEP", "2");
        const auto restore = qScopeGuard([] { qunsetenv("FAKE_UV_SLEEP"); });
        const bool unused = QByteArray(QTest::currentDataTag()) == "no connection came";
        if (unused)
            qputenv("LIRN_TEST_SERVICE_FIRST_CONNECTION_MS", "3000");
        QProcess service;
        const bool started = harness.startService(service);
        qunsetenv("LIRN_TEST_SERVICE_FIRST_CONNECTION_MS");
        QVERIFY(started);
        if (!unused) {
            // The harness keeps the connection until the end.
            auto connection = harness.connect();
            QVERIFY(!harness.call(connection, QStringLiteral("getPythonSetupStatus"), {}).error);
            if (line.contains(QStringLiteral("Setup in progress"))) {
                // A slow uv keeps the setup running when the connection goes.
                QVERIFY(installFakeUV(harness.home()));
                QVERIFY(!harness.call(connection, QStringLiteral("startPythonSetup"), {}).error);
            }
            if (bySignal)
                service.terminate();
            else
                connection->invalidate();
        }
        QVERIFY(service.waitForFinished(90000));
        QCOMPARE(service.exitStatus(), QProcess::NormalExit);
        QCOMPARE(service.exitCode(), 0);
        QVERIFY(QString::fromUtf8(service.readAllStandardOutput()).contains(line));
    }

    // A client that connects while the service is on its way out (its connection still waiting
    // to be taken in) gets its call answered once, by the service instance it starts next.
    void callArrivingAtExitIsAnsweredOnce()
    {
        ParlvaneHarness harness;
        QVERIFY(harness.startFakeOpenAI());
        QVERIFY(harness.prepareWorkerEnvironment());
        // Slow enough that a call taken in by the leaving instance would still be running when it
        // ends.
        QVERIFY(harness.control({{QStringLiteral("delay"), 2.0}}));
        // The service holds still between deciding to exit and exiting until this file exists.
        const QString gate = QDir(harness.home()).filePath(QStringLiteral("exit-gate"));
        qputenv("LIRN_TEST_EXIT_GATE", QFile::encodeName(gate));
        QProcess service;
        const bool started = harness.startService(service);
        // Only this instance: the one started on demand later must end freely.
        qunsetenv("LIRN_TEST_EXIT_GATE");
        QVERIFY(started);
        auto first = harness.connect();
        QVERIFY(!harness.call(first, QStringLiteral("getPythonSetupStatus"), {}).error);
        first->invalidate();
        QByteArray printed;
        QVERIFY(harness.waitFor(
            [&] {
                printed += service.readAllStandardOutput();
                return printed.contains("[XPC] No active connections remaining, exiting...");
            },
            30000));

        auto second = harness.connect();
        const auto answer =
            harness.callAsync(second, QStringLiteral("performTranslation"), translationArgs(u"Late"_qs));
        // The call has left the client: its bytes wait in the leaving instance's socket.
        QVERIFY(harness.waitFor(
            [&] {
                const auto *socket = second->findChild<QLocalSocket *>();
                return socket && socket->state() == QLocalSocket::ConnectedState &&
                       socket->bytesToWrite() == 0;
            },
            30000));
        QFile(gate).open(QIODevice::WriteOnly);
        QVERIFY(harness.waitFor([&] { return service.state() == QProcess::NotRunning; }, 30000));
        QCOMPARE(service.exitCode(), 0);

        QVERIFY(harness.waitFor([&] { return answer->done; }, 60000));
        QVERIFY2(!answer->error, qPrintable(answer->error ? answer->error->description() : QString()));
        QCOMPARE(answer->result.toString(), QStringLiteral("[de] Late"));
        const QJsonArray requests = harness.recordedRequests();
        const auto late = std::count_if(requests.begin(), requests.end(), [](const QJsonValue &request) {
            return QJsonDocument(request.toObject().value(QStringLiteral("body")).toObject())
                .toJson()
                .contains("Late");
        });
        QCOMPARE(late, 1);
    }

    // A setup tool that never ends is stopped at the step's time limit, with what it was doing
    // as the failure (no system Python can take over here), and nothing of it keeps running;
    // trying again runs the step again.
    void aSetupStepThatHangsIsStopped()
    {
        ParlvaneHarness harness;
        QVERIFY(installFakeUV(harness.home()));
        const QString pids = QDir(harness.home()).filePath(QStringLiteral("uv.pids"));
        qputenv("FAKE_UV_SLEEP", "3600");
        qputenv("FAKE_UV_PIDS", QFile::encodeName(pids));
        qputenv("LIRN_SETUP_STEP_SECONDS", "2");
        const auto restore = qScopeGuard([] {
            qunsetenv("FAKE_UV_SLEEP");
            qunsetenv("FAKE_UV_PIDS");
            qunsetenv("LIRN_SETUP_STEP_SECONDS");
        });
        const QString noTools = QDir(harness.home()).filePath(QStringLiteral("no-tools"));
        QVERIFY(QDir().mkpath(noTools));
        const ScopedPath path(QFile::encodeName(noTools));

        auto connection = harness.connect();
        QVERIFY(!harness.call(connection, QStringLiteral("startPythonSetup"), {}).error);
        const QJsonObject status = setupOutcome(harness, connection);
        QCOMPARE(status.value(QStringLiteral("phase")).toString(), QStringLiteral("failed"));
        const QString error = status.value(QStringLiteral("error")).toString();
        QVERIFY2(error.contains(QStringLiteral("\u201Cuv venv --python 3.12 ")) &&
                     error.contains(QStringLiteral("did not finish within 2 seconds and was stopped.")),
                 qPrintable(error));
        QCOMPARE(uvProcesses(pids).size(), 1);
        QTRY_VERIFY(!stillRuns(uvProcesses(pids).first()));

        QVERIFY(!harness.call(connection, QStringLiteral("startPythonSetup"), {}).error);
        QTRY_COMPARE_WITH_TIMEOUT(uvProcesses(pids).size(), 2, 60000);
        QCOMPARE(setupOutcome(harness, connection).value(QStringLiteral("phase")).toString(),
                 QStringLiteral("failed"));
        QTRY_VERIFY(!stillRuns(uvProcesses(pids).last()));
    }

    void setupToolEndsWithTheService_data()
    {
        QTest::addColumn<bool>("killed");
        QTest::newRow("SIGTERM") << false;
        QTest::newRow("SIGKILL") << true;
    }

    // A tool the setup runs does not outlive the service, however the service ends.
    void setupToolEndsWithTheService()
    {
        QFETCH(bool, killed);
        ParlvaneHarness harness;
        QVERIFY(installFakeUV(harness.home()));
        const QString pids = QDir(harness.home()).filePath(QStringLiteral("uv.pids"));
        qputenv("FAKE_UV_SLEEP", "3600");
        qputenv("FAKE_UV_PIDS", QFile::encodeName(pids));
        const auto restore = qScopeGuard([] {
            qunsetenv("FAKE_UV_SLEEP");
            qunsetenv("FAKE_UV_PIDS");
        });
        QProcess service;
        QVERIFY(harness.startService(service));
        auto connection = harness.connect();
        QVERIFY(!harness.call(connection, QStringLiteral("startPythonSetup"), {}).error);
        QTRY_COMPARE_WITH_TIMEOUT(uvProcesses(pids).size(), 1, 60000);
        const qint64 uv = uvProcesses(pids).first();
        QVERIFY(stillRuns(uv));
        if (killed)
            service.kill();
        else
            service.terminate();
        QVERIFY(service.waitForFinished(60000));
        QTRY_VERIFY_WITH_TIMEOUT(!stillRuns(uv), 30000);
    }

    // Workers stop with their service however busy they are: SIGTERM is theirs to act on, and
    // all of them get it at once, so none outlives the service (which waits 10 s for them).
    void busyWorkersEndWithTheService()
    {
        ParlvaneHarness harness;
        QVERIFY(harness.startFakeOpenAI());
        QVERIFY(harness.prepareWorkerEnvironment());
        QVERIFY(harness.control({{QStringLiteral("hold"), true}}));
        const auto release = qScopeGuard([&] { harness.control({{QStringLiteral("hold"), false}}); });
        QProcess service;
        QVERIFY(harness.startService(service));
        auto connection = harness.connect();
        constexpr int poolSize = 8;
        for (int n = 0; n < poolSize; ++n)
            harness.callAsync(connection, QStringLiteral("performTranslation"),
                              translationArgs(QStringLiteral("Busy %1").arg(n)));
        QVERIFY(harness.waitFor(
            [&] { return harness.stats().value(QStringLiteral("in_flight")).toInt() == poolSize; }, 60000));
        QList<qint64> workers;
        for (const auto &event : std::as_const(harness.events))
            if (event.message == QLatin1String("python.process.started"))
                workers.append(event.attributes.value(QStringLiteral("pid")).toString().toLongLong());
        QCOMPARE(workers.size(), poolSize);
        for (const qint64 worker : std::as_const(workers))
            QCOMPARE(blocksSigterm(worker), std::optional(false));

        service.terminate();
        QVERIFY(service.waitForFinished(60000));
        for (const qint64 worker : std::as_const(workers))
            QVERIFY2(!stillRuns(worker), qPrintable(QString::number(worker)));
        const QByteArray printed = service.readAllStandardOutput();
        QVERIFY(printed.contains("sending SIGTERM"));
        QVERIFY2(!printed.contains("Force killing"), printed.constData());
    }

    void aJobWhoseClientIsGoneAsksNothingMore_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::newRow("the job cancelled") << "cancel";
        QTest::newRow("the client crashed") << "client crash";
        QTest::newRow("the service killed") << "service kill";
        QTest::newRow("the service terminated") << "service term";
    }

    // A job whose client has gone is stopped at once, and a worker never outlives its service:
    // after a cancel (the client closes its connection), a crash of the client (its socket just
    // goes), a SIGTERM or a SIGKILL of the service, no worker is left, and the model gets no
    // request beyond those under way.
    void aJobWhoseClientIsGoneAsksNothingMore()
    {
        QFETCH(QString, ending);
        ParlvaneHarness harness;
        QVERIFY(harness.startFakeOpenAI());
        QVERIFY(harness.prepareWorkerEnvironment());
        QVERIFY(harness.control({{QStringLiteral("hold"), true}}));
        const auto release = qScopeGuard([&] {
            harness.control({{QStringLiteral("hold"), false}});
            harness.killWorkers();
        });
        QProcess service;
        QVERIFY(harness.startService(service));
        const QJsonObject job{
            {QStringLiteral("xliffFile"), TestEnvironment::fixture(u"parlvane/job.xliff"_qs)},
            {QStringLiteral("configJSON"), compact(jobConfig(u"gone"_qs))}};
        std::shared_ptr<ServiceConnection> connection;
        QLocalSocket raw;
        if (ending == QLatin1String("client crash")) {
            raw.connectToServer(
                QDir(qEnvironmentVariable("XDG_RUNTIME_DIR")).filePath(u"lirn/com.quelvorn.app.Parlvane"_qs));
            QVERIFY(raw.waitForConnected());
            raw.write(framed(QJsonDocument(QJsonObject{{QStringLiteral("id"), 1},
                                                       {QStringLiteral("method"), QStringLiteral("processXLIFF")},
                                                       {QStringLiteral("args"), job}})
                                 .toJson(QJsonDocument::Compact)));
            QVERIFY(raw.waitForBytesWritten());
        } else {
            connection = harness.connect();
            harness.callAsync(connection, QStringLiteral("processXLIFF"), job);
        }
        // Two batches at a time, each waiting for its translation.
        QVERIFY(harness.waitFor(
            [&] { return harness.stats().value(QStringLiteral("in_flight")).toInt() == 2; }, 60000));
        QCOMPARE(harness.workerProcesses().size(), 1);

        if (ending.startsWith(QLatin1String("service"))) {
            if (ending == QLatin1String("service kill"))
                service.kill();
            else
                service.terminate();
            QVERIFY(service.waitForFinished(60000));
            QTRY_VERIFY_WITH_TIMEOUT(harness.workerProcesses().isEmpty(), 30000);
        } else {
            if (ending == QLatin1String("client crash"))
                raw.abort();
            else
                connection->invalidate();
            // Once the service is stopping the worker, the answers it waits for come: a worker
            // that went on would start its judging and its next batches with them.
            QByteArray printed;
            QVERIFY(harness.waitFor(
                [&] {
                    printed += service.readAllStandardOutput();
                    return printed.contains("] Terminating Python process");
                },
                30000));
        }
        QVERIFY(harness.control({{QStringLiteral("hold"), false}}));
        QVERIFY(harness.waitFor(
            [&] {
                return harness.workerProcesses().isEmpty() &&
                       harness.stats().value(QStringLiteral("in_flight")).toInt() == 0;
            },
            30000));
        QCOMPARE(harness.stats().value(QStringLiteral("requests")).toInt(), 2);
        // The service ends with its last connection.
        QVERIFY(harness.waitFor([&] { return service.state() == QProcess::NotRunning; }, 60000));

        // The job's folder, with its copy of the document and its finished translations, goes
        // with the job; a killed service leaves it, and the next start of the service removes it.
        const QDir temporary(QDir::tempPath());
        const QStringList pattern{QStringLiteral("parlvane-job-*")};
        if (ending == QLatin1String("service kill")) {
            QCOMPARE(temporary.entryList(pattern, QDir::AllEntries).size(), 1);
            // Gone before the next start listens: its socket's file, which the killed one left, is
            // no sign of that.
            QProcess next;
            QVERIFY(harness.startService(next));
            QCOMPARE(temporary.entryList(pattern, QDir::AllEntries), QStringList());
            next.terminate();
            QVERIFY(next.waitForFinished(60000));
        } else {
            QCOMPARE(temporary.entryList(pattern, QDir::AllEntries), QStringList());
        }
    }

    // A start removes only what a killed service left: not the folder of a job that another
    // service (of a runtime folder of its own, sharing the temporary folder) runs at that moment,
    // not a link of that name nor what it leads to, not another user's folder, and no folder of
    // the user's own of a like name, whether or not its name is one a job folder could have.
    void aStartRemovesOnlyAbandonedJobFolders()
    {
        ParlvaneHarness harness;
        QVERIFY(harness.startFakeOpenAI());
        QVERIFY(harness.prepareWorkerEnvironment());
        QVERIFY(harness.control({{QStringLiteral("hold"), true}}));
        const QDir temporary(QDir::tempPath());
        const QString link = temporary.filePath(QStringLiteral("parlvane-job-link"));
        const QString foreign = temporary.filePath(QStringLiteral("parlvane-job-foreign"));
        const QStringList usersOwn{temporary.filePath(QStringLiteral("parlvane-job-notes")),
                                   temporary.filePath(QStringLiteral("parlvane-job-Ab12Cd"))};
        const auto release = qScopeGuard([&] {
            harness.control({{QStringLiteral("hold"), false}});
            harness.killWorkers();
            QFile::remove(link);
            QDir(foreign).removeRecursively();
            for (const QString &folder : usersOwn)
                QDir(folder).removeRecursively();
        });
        const auto jobFolders = [&temporary] {
            return temporary.entryList({QStringLiteral("parlvane-job-*")}, QDir::Dirs | QDir::NoSymLinks);
        };
        const auto jobArgs = [](const QString &session) {
            return QJsonObject{
                {QStringLiteral("xliffFile"), TestEnvironment::fixture(u"parlvane/job.xliff"_qs)},
                {QStringLiteral("configJSON"), compact(jobConfig(session))}};
        };

        QProcess running;
        QVERIFY(harness.startService(running));
        const auto connection = harness.connect();
        const auto job =
            harness.callAsync(connection, QStringLiteral("processXLIFF"), jobArgs(u"running"_qs));
        QVERIFY(harness.waitFor([&] { return jobFolders().size() == 1; }, 60000));
        const QString held = jobFolders().first();

        const QString otherRuntime = QDir(harness.home()).filePath(QStringLiteral("runtime-2"));
        QVERIFY(QDir().mkpath(otherRuntime));
        QVERIFY(QFile::setPermissions(otherRuntime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(otherRuntime));
        QProcess killed;
        QVERIFY(harness.startService(killed));
        harness.callAsync(harness.connect(), QStringLiteral("processXLIFF"), jobArgs(u"killed"_qs));
        QVERIFY(harness.waitFor([&] { return jobFolders().size() == 2; }, 60000));
        QStringList left = jobFolders();
        left.removeOne(held);
        killed.kill();
        QVERIFY(killed.waitForFinished(60000));
        QVERIFY(temporary.exists(left.first()));

        QTemporaryDir elsewhere;
        QFile kept(elsewhere.filePath(QStringLiteral("kept.txt")));
        QVERIFY(kept.open(QIODevice::WriteOnly) && kept.write("kept") == 4);
        kept.close();
        QVERIFY(QFile::link(elsewhere.path(), link));
        const bool asRoot = ::geteuid() == 0;
        if (asRoot) {
            QVERIFY(QDir().mkpath(foreign));
            QVERIFY(::chown(QFile::encodeName(foreign).constData(), 65534, 65534) == 0);
        }

        for (const QString &folder : usersOwn) {
            QVERIFY(QDir().mkpath(folder));
            QFile note(QDir(folder).filePath(QStringLiteral("note.txt")));
            QVERIFY(note.open(QIODevice::WriteOnly) && note.write("mine") == 4);
        }

        // Removed before the next start listens, with the killed one's socket file still there.
        QProcess next;
        QVERIFY(harness.startService(next));
        QVERIFY(!temporary.exists(left.first()));
        QVERIFY(temporary.exists(held));
        QVERIFY(QFileInfo(link).isSymLink());
        QVERIFY(QFileInfo::exists(kept.fileName()));
        QCOMPARE(QFileInfo::exists(foreign), asRoot);
        for (const QString &folder : usersOwn)
            QVERIFY2(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("note.txt"))),
                     qPrintable(folder));

        // The job that runs on is unharmed, and its folder goes once its result is read.
        QVERIFY(harness.control({{QStringLiteral("hold"), false}}));
        QVERIFY(harness.waitFor([&] { return job->done; }, 120000));
        QVERIFY2(!job->error, qPrintable(job->error ? job->error->description() : QString()));
        QCOMPARE(finishedJob(job->result).value(QStringLiteral("completedUnits")).toInt(), 8);
        connection->send(
            QStringLiteral("releaseJob"),
            {{QStringLiteral("jobId"),
              QJsonDocument::fromJson(job->result.toString().toUtf8())[QStringLiteral("jobId")]}});
        QTRY_VERIFY(!temporary.exists(held));
        next.terminate();
        QVERIFY(next.waitForFinished(60000));
    }

    // A job folder that goes the moment it is made, before the service holds it (as a sweep of
    // the temporary folder at that moment removes it), is made again, and the job runs.
    void aJobFolderThatGoesAsItIsMadeIsMadeAgain()
    {
        ParlvaneHarness harness;
        QVERIFY(harness.startFakeOpenAI());
        QVERIFY(harness.prepareWorkerEnvironment());
        QProcess service;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LD_PRELOAD"),
                           QDir(TestEnvironment::binDir()).filePath(QStringLiteral("libsweep_as_made.so")));
        service.setProcessEnvironment(environment);
        QVERIFY(harness.startService(service));
        auto connection = harness.connect();
        const auto job =
            harness.call(connection, QStringLiteral("processXLIFF"),
                         {{QStringLiteral("xliffFile"), TestEnvironment::fixture(u"parlvane/job.xliff"_qs)},
                          {QStringLiteral("configJSON"), compact(jobConfig(u"swept"_qs))}});
        QVERIFY2(!job.error, qPrintable(job.error ? job.error->description() : QString()));
        QCOMPARE(finishedJob(job.result).value(QStringLiteral("completedUnits")).toInt(), 8);
        service.terminate();
        QVERIFY(service.waitForFinished(60000));
    }

    // A first setup that outlasts the service's patience for a first connection holds up
    // nothing while a client is connected: every status call is answered at once, and the
    // service never thinks of ending.
    void statusIsAnsweredWhileALongFirstSetupRuns()
    {
        ParlvaneHarness harness;
        QVERIFY(installFakeUV(harness.home()));
        qputenv("FAKE_UV_SLEEP", "5");
        qputenv("LIRN_TEST_SERVICE_FIRST_CONNECTION_MS", "1000");
        const auto restore = qScopeGuard([] {
            qunsetenv("FAKE_UV_SLEEP");
            qunsetenv("LIRN_TEST_SERVICE_FIRST_CONNECTION_MS");
        });
        QProcess service;
        QVERIFY(harness.startService(service));
        auto connection = harness.connect();
        QVERIFY(!harness.call(connection, QStringLiteral("startPythonSetup"), {}).error);
        QString phase;
        qint64 slowest = 0;
        while (phase != QLatin1String("done") && phase != QLatin1String("failed")) {
            QElapsedTimer clock;
            clock.start();
            const auto status = harness.call(connection, QStringLiteral("getPythonSetupStatus"), {}, 30000);
            slowest = std::max(slowest, clock.elapsed());
            QVERIFY(status.done && !status.error);
            phase = QJsonDocument::fromJson(status.result.toString().toUtf8())
                        .object()
                        .value(QStringLiteral("phase"))
                        .toString();
        }
        QCOMPARE(phase, QStringLiteral("done"));
        QVERIFY2(slowest < 1000, qPrintable(QStringLiteral("a status call took %1 ms").arg(slowest)));
        connection->invalidate();
        QVERIFY(harness.waitFor([&] { return service.state() == QProcess::NotRunning; }, 60000));
        const QByteArray printed = service.readAllStandardOutput();
        QVERIFY2(!printed.contains("Setup in progress"), printed.constData());
    }

    // A server that quotes the key it was sent in its error never shows it, even when the key
    // came with a space after it (kept so by an earlier version).
    void echoedKeyIsMasked()
    {
        ParlvaneHarness harness;
        QVERIFY(harness.startFakeOpenAI());
        QVERIFY(harness.prepareWorkerEnvironment());
        QVERIFY(harness.control({{QStringLiteral("failures"),
                                  QJsonArray{QJsonObject{{QStringLiteral("status"), 401},
                                                         {QStringLiteral("count"), QJsonValue::Null},
                                                         {QStringLiteral("echo_key"), true}}}}}));
        const QString key = QStringLiteral("local-key-5e6f7a8b9c0d");
        QJsonObject args = translationArgs(u"Hello"_qs);
        args.insert(QStringLiteral("apiKey"), QString(key + u' '));
        auto connection = harness.connect();
        const auto answer = harness.call(connection, QStringLiteral("performTranslation"), args);
        QVERIFY(answer.error);
        const QString description = answer.error->description();
        QVERIFY2(description.contains(QStringLiteral("Incorrect API key provided: ***")), qPrintable(description));
        QVERIFY2(!description.contains(key), qPrintable(description));
        for (const auto &event : std::as_const(harness.events))
            QVERIFY2(!QJsonDocument(event.attributes).toJson().contains(key.toUtf8()), qPrintable(event.message));
    }

    // A service that cannot make the folder of its socket (here ~/.lirn is a file, and there is
    // no runtime folder) tells its client why, which the client reports as the service's own.
    void serviceThatCannotStartSaysWhy()
    {
        ParlvaneHarness harness;
        QFile blocker(QDir(harness.home()).filePath(QStringLiteral(".lirn")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        qunsetenv("XDG_RUNTIME_DIR");
        auto connection = harness.connect();
        const auto answer = harness.call(connection, QStringLiteral("getPythonSetupStatus"), {}, 90000);
        QVERIFY(answer.error);
        const QString description = answer.error->description();
        QVERIFY2(description.startsWith(QStringLiteral("The translation service could not start: Cannot create ")) &&
                     description.contains(QStringLiteral(".lirn/run")),
                 qPrintable(description));
    }

    void pythonSetup_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QByteArray>("toolError"); // what a failing uv writes; null: its own line
        QTest::addColumn<QString>("phase");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("listed"); // a requirements list that names a package, or the shipped one
        QTest::newRow("environment current") << "current" << QByteArray() << "done"
                                             << "" << false;
        // The shipped list names nothing: nothing is installed, so uv's refusal of an empty list
        // never comes.
        QTest::newRow("built with uv") << "build" << QByteArray() << "done"
                                       << "" << false;
        QTest::newRow("built with uv, a package listed") << "build" << QByteArray() << "done"
                                                         << "" << true;
        // uv without its Python (and no network to fetch it): the system's python3 builds instead.
        QTest::newRow("uv venv fails, system python builds") << "venv" << QByteArray() << "done"
                                                             << "" << false;
        // The progress line before the error stays out of the message.
        QTest::newRow("uv pip fails") << "pip" << QByteArray() << "failed"
                                      << "error: Failed to resolve dependencies" << true;
        QTest::newRow("error report over several lines, key masked")
            << "pip"
            << QByteArray("Resolved 3 packages in 5ms\n"
                          "error: Failed to fetch: `https://me:sk-proj4Xk29dLq0Zr@pypi.example/simple/a/`\n"
                          "  Caused by: Request failed after 3 retries\n"
                          "\n"
                          "  Caused by: client error (Connect)\n")
            << "failed"
            << "error: Failed to fetch: `https://me:sk-***@pypi.example/simple/a/`\n"
               "Caused by: Request failed after 3 retries\n"
               "Caused by: client error (Connect)"
            << true;
        QTest::newRow("uv's resolver report")
            << "pip"
            << QByteArray("  \u00d7 No solution found when resolving dependencies:\n"
                          "  \u2570\u2500\u25b6 Because lirn-missing was not found in the package registry "
                          "and you require lirn-missing, we can conclude that your requirements are "
                          "unsatisfiable.\n")
            << "failed"
            << QStringLiteral("\u00d7 No solution found when resolving dependencies:\n"
                              "\u2570\u2500\u25b6 Because lirn-missing was not found in the package "
                              "registry and you require lirn-missing, we can conclude that your "
                              "requirements are unsatisfiable.")
            << true;
        QTest::newRow("no error line: the last line")
            << "pip" << QByteArray("Resolved 1 package in 4ms\npackage download interrupted\n") << "failed"
            << "package download interrupted" << true;
        // Only the end of a very long report is kept; its last line still explains the failure.
        QTest::newRow("overlong report: its end")
            << "pip" << (QByteArray("error: ") + QByteArray(70000, 'x') + '\n') << "failed"
            << QString(64 * 1024 - 1, QLatin1Char('x')) << true;
        QTest::newRow("nothing written: the exit status") << "pip" << QByteArray("") << "failed"
                                                          << "exit 3" << true;
    }

    // Setup goes from "checking" to "done" without running anything when the environment is
    // current, builds it with uv otherwise, and reports a failing tool by its error report, or
    // by its exit status when it wrote none.
    void pythonSetup()
    {
        QFETCH(QString, situation);
        QFETCH(QByteArray, toolError);
        QFETCH(QString, phase);
        QFETCH(QString, error);
        QFETCH(bool, listed);
        ParlvaneHarness harness;
        if (listed)
            QVERIFY(harness.installServiceCopy("# pinned\nrequests==2.31\n"));
        const QDir lirn(QDir(harness.home()).filePath(QStringLiteral(".lirn")));
        const QString uvLog = QDir(harness.home()).filePath(QStringLiteral("uv.log"));
        QVERIFY(installFakeUV(harness.home()));
        qputenv("FAKE_UV_LOG", QFile::encodeName(uvLog));
        qputenv("FAKE_UV_FAIL", situation.toUtf8());
        if (!toolError.isNull())
            qputenv("FAKE_UV_ERROR", toolError);
        const auto restore = qScopeGuard([] {
            qunsetenv("FAKE_UV_LOG");
            qunsetenv("FAKE_UV_FAIL");
            qunsetenv("FAKE_UV_ERROR");
        });
        QFile requirements(QDir(TestEnvironment::binDir()).filePath(QStringLiteral("requirements.txt")));
        QVERIFY(requirements.open(QIODevice::ReadOnly));
        const QByteArray digest = QCryptographicHash::hash(listed ? QByteArray("# pinned\nrequests==2.31\n")
                                                                  : requirements.readAll(),
                                                           QCryptographicHash::Sha256)
                                      .toHex();
        if (situation == QLatin1String("current")) {
            QVERIFY(harness.prepareWorkerEnvironment());
            QFile stored(lirn.filePath(QStringLiteral("venv/.deps-hash")));
            QVERIFY(stored.open(QIODevice::WriteOnly));
            stored.write(digest + "\n");
        }

        auto connection = harness.connect();
        QVERIFY(!harness.call(connection, QStringLiteral("startPythonSetup"), {}).error);
        const QJsonObject status = setupOutcome(harness, connection);
        QCOMPARE(status.value(QStringLiteral("phase")).toString(), phase);
        QCOMPARE(status.value(QStringLiteral("isDone")).toBool(), phase == QLatin1String("done"));
        QCOMPARE(status.value(QStringLiteral("error")).toString(), error);
        QCOMPARE(status.contains(QStringLiteral("error")), !error.isEmpty());

        QFile calls(uvLog);
        const QString uvCalls =
            calls.open(QIODevice::ReadOnly) ? QString::fromUtf8(calls.readAll()) : QString();
        if (situation == QLatin1String("current")) {
            QCOMPARE(uvCalls, QString());
        } else if (situation == QLatin1String("build")) {
            QVERIFY(uvCalls.contains(QStringLiteral("venv --python 3.12 ") +
                                     lirn.filePath(QStringLiteral("venv"))));
            QCOMPARE(uvCalls.contains(QStringLiteral("pip install --python")), listed);
            QFile stored(lirn.filePath(QStringLiteral("venv/.deps-hash")));
            QVERIFY(stored.open(QIODevice::ReadOnly));
            QCOMPARE(stored.readAll(), digest);
        } else if (situation == QLatin1String("venv") && phase == QLatin1String("done")) {
            // uv was asked once; the environment that stands is the system Python's, and the
            // setup said why it changed course.
            QCOMPARE(uvCalls.count(QLatin1Char('\n')), 1);
            QVERIFY(QFileInfo(lirn.filePath(QStringLiteral("venv/bin/python3"))).isExecutable());
            QVERIFY(QFileInfo(lirn.filePath(QStringLiteral("venv/.deps-hash"))).isFile());
            QTRY_VERIFY(std::any_of(harness.events.cbegin(), harness.events.cend(), [](const auto &event) {
                return event.message == QLatin1String("setup.uv_fallback") &&
                       event.attributes.value(QStringLiteral("error"))
                           .toString()
                           .contains(QStringLiteral("No interpreter found for Python 3.12"));
            }));
        }
    }

    // A fresh machine: an empty home and no uv anywhere. The system's python3 builds the
    // environment through the usual phases without touching the network, a text is translated
    // through it, and the next service finds it current without building it again.
    void firstStartBuildsWithTheSystemPython()
    {
        ParlvaneHarness harness;
        const ScopedPath path("/usr/bin:/bin");
        for (const QString &uv :
             {QStringLiteral("/usr/local/bin/uv"), QStringLiteral("/opt/homebrew/bin/uv")})
            if (QFileInfo(uv).isExecutable())
                QSKIP("uv is installed on this machine: the service would build with it");
        QVERIFY(harness.startFakeOpenAI());
        const QDir venv(QDir(harness.home()).filePath(QStringLiteral(".lirn/venv")));

        QProcess service;
        QVERIFY(harness.startService(service));
        auto connection = harness.connect();
        QVERIFY(!harness.call(connection, QStringLiteral("startPythonSetup"), {}).error);
        const QJsonObject status = setupOutcome(harness, connection);
        QVERIFY2(status.value(QStringLiteral("phase")) == QLatin1String("done"),
                 QJsonDocument(status).toJson().constData());
        const auto translated =
            harness.call(connection, QStringLiteral("performTranslation"), translationArgs(u"Hello"_qs));
        QVERIFY2(!translated.error,
                 qPrintable(translated.error ? translated.error->description() : QString()));
        QCOMPARE(translated.result.toString(), QStringLiteral("[de] Hello"));
        connection->invalidate();
        QVERIFY(service.waitForFinished(90000));

        const QString log = QString::fromUtf8(service.readAllStandardError());
        qsizetype at = 0;
        for (const QString &step : {QStringLiteral("phase → checking: Checking environment..."),
                                    QStringLiteral("phase → findingPython: Initializing..."),
                                    QStringLiteral("phase → creatingVenv: Setting up environment..."),
                                    QStringLiteral("phase → installingPackages: Installing dependencies..."),
                                    QStringLiteral("setDone()")}) {
            at = log.indexOf(step, at);
            QVERIFY2(at >= 0, qPrintable(step + QStringLiteral(" missing from:\n") + log));
        }
        // The shipped list names no package: no pip, so nothing is fetched.
        QVERIFY2(!log.contains(QStringLiteral("-m pip")), qPrintable(log));
        QVERIFY(!log.contains(QStringLiteral("Installing uv")));
        QFile config(venv.filePath(QStringLiteral("pyvenv.cfg")));
        QVERIFY(config.open(QIODevice::ReadOnly));
        const QByteArray made = config.readAll();
        QVERIFY2(made.contains("home = /usr/bin") && !made.contains("uv ="), made.constData());
        QVERIFY(QFileInfo(venv.filePath(QStringLiteral(".deps-hash"))).isFile());

        // The next service, started on demand, finds the environment current.
        harness.events.clear();
        auto second = harness.connect();
        QVERIFY(!harness.call(second, QStringLiteral("startPythonSetup"), {}).error);
        QCOMPARE(setupOutcome(harness, second).value(QStringLiteral("phase")).toString(),
                 QStringLiteral("done"));
        QTRY_VERIFY(std::any_of(harness.events.cbegin(), harness.events.cend(), [](const auto &event) {
            return event.message == QLatin1String("setup.skipped") &&
                   event.attributes.value(QStringLiteral("reason")) == QLatin1String("venv current");
        }));
        QVERIFY(std::none_of(harness.events.cbegin(), harness.events.cend(), [](const auto &event) {
            return event.message == QLatin1String("setup.find_uv");
        }));
    }

    void systemPythonThatCannotServeFailsClearly_data()
    {
        QTest::addColumn<QByteArray>("python3"); // the script found as python3; empty: none
        QTest::addColumn<QString>("reason");
        QTest::newRow("no python3") << QByteArray() << "no python3 was found";
        QTest::newRow("too old") << QByteArray("#!/bin/sh\necho 3.6\n") << "is Python 3.6, but";
        QTest::newRow("version unreadable")
            << QByteArray("#!/bin/sh\necho garbage\n") << "is Python (version unknown), but";
        QTest::newRow("no venv module")
            << QByteArray("#!/bin/sh\ncase \"$2\" in venv) echo 'No module named venv' >&2; exit 1;; "
                          "*) echo 3.11;; esac\n")
            << "No module named venv\n";
    }

    // Without uv, a python3 that is missing, too old or lacks the venv module ends the setup
    // with a text that names what to install.
    void systemPythonThatCannotServeFailsClearly()
    {
        QFETCH(QByteArray, python3);
        QFETCH(QString, reason);
        ParlvaneHarness harness;
        const QString tools = QDir(harness.home()).filePath(QStringLiteral("tools"));
        QVERIFY(QDir().mkpath(tools));
        if (!python3.isEmpty()) {
            QFile script(QDir(tools).filePath(QStringLiteral("python3")));
            QVERIFY(script.open(QIODevice::WriteOnly));
            script.write(python3);
            script.close();
            QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        const ScopedPath path(QFile::encodeName(tools));
        auto connection = harness.connect();
        QVERIFY(!harness.call(connection, QStringLiteral("startPythonSetup"), {}).error);
        const QJsonObject status = setupOutcome(harness, connection);
        QCOMPARE(status.value(QStringLiteral("phase")).toString(), QStringLiteral("failed"));
        const QString error = status.value(QStringLiteral("error")).toString();
        QVERIFY2(error.contains(reason), qPrintable(error));
        QVERIFY2(error.contains(QStringLiteral("sudo apt install python3 python3-venv")), qPrintable(error));
    }

    void somethingInTheEnvironmentsPlaceIsNamed_data()
    {
        QTest::addColumn<QString>("inTheWay");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a file") << QStringLiteral("file") << QStringLiteral("a file is in its place");
        QTest::newRow("a link that leads nowhere")
            << QStringLiteral("link") << QStringLiteral("a link that leads nowhere");
    }

    // The packages are installed: what keeps the environment from being made is what stands at
    // its path, and the failure says so instead of sending the user to install them.
    void somethingInTheEnvironmentsPlaceIsNamed()
    {
        QFETCH(QString, inTheWay);
        QFETCH(QString, reason);
        ParlvaneHarness harness;
        const ScopedPath path("/usr/bin:/bin");
        const QString venv = QDir(harness.home()).filePath(QStringLiteral(".lirn/venv"));
        QVERIFY(QDir().mkpath(QFileInfo(venv).path()));
        if (inTheWay == u"file") {
            QFile file(venv);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("notes\n");
        } else {
            QVERIFY(QFile::link(QDir(harness.home()).filePath(QStringLiteral("gone")), venv));
        }
        auto connection = harness.connect();
        QVERIFY(!harness.call(connection, QStringLiteral("startPythonSetup"), {}).error);
        const QJsonObject status = setupOutcome(harness, connection);
        QCOMPARE(status.value(QStringLiteral("phase")).toString(), QStringLiteral("failed"));
        const QString error = status.value(QStringLiteral("error")).toString();
        QVERIFY2(error.contains(venv) && error.contains(reason), qPrintable(error));
        QVERIFY2(!error.contains(QStringLiteral("apt install")), qPrintable(error));
        QCOMPARE(QFileInfo(venv).isSymLink(), inTheWay == u"link");
    }
};

QTEST_GUILESS_MAIN(tst_ParlvaneService)
#include "tst_ParlvaneService.moc"
