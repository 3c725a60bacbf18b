#include "Drellin/Models/Settings.h"
#include "Drellin/Models/XLIFFDocument.h"
#include "Drellin/Services/GlossaryManager.h"
#include "Drellin/Services/ParlvaneClient.h"
#include "Drellin/Services/TranslationJob.h"
#include "Drellin/Services/TranslationMemoryManager.h"
#include "Drellin/Utilities/BackgroundWork.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Drellin/ViewModels/UnitRetranslation.h"
#include "Platform/BundleIdentifiers.h"
#include "Platform/ReportingClient.h"
#include "Platform/ServiceConnection.h"
#include "Platform/ServiceListener.h"
#include "support/HeldWrites.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

using Constants::Language;

using namespace Qt::StringLiterals;

namespace {

// The job's input as the service finds it when the call comes: the file the call names (nothing
// for other calls).
QByteArray sentInput(const QJsonObject &args)
{
    // A missing key reads as an empty string, so a call without "xliffFile" yields empty bytes and
    // touches no file.
    const QString path = args.value(u"xliffFile"_s).toString();
    return path.isEmpty() ? QByteArray() : FileAccess::readAll(path);
}

// A translation service inside the test process, on the socket the client looks for.
class FakeService
{
public:
    using Handler =
        std::function<void(const QString &, const QJsonObject &, const ServiceConnection::Reply &)>;

    // Wires the callbacks but does not open the socket; that happens in listen(), so a failure to
    // listen can be reported by a test check instead of being lost in a constructor.
    FakeService()
        : m_listener(BundleIdentifiers::service())
    {
        // The handler keeps a shared pointer to each accepted connection, which keeps it alive
        // after the callback returns and lets a test send messages back through it.
        m_listener.setAcceptHandler([this](const std::shared_ptr<ServiceConnection> &connection) {
            connections << connection;
            // The handler for incoming calls is installed before resume(), so it is already in
            // place when the connection starts to deliver calls.
            connection->setExportedHandler([this](const QString &method, const QJsonObject &args,
                                                  const ServiceConnection::Reply &reply) {
                // The call is recorded before it is answered, so a test sees it in `calls` even
                // when the handler keeps the reply or gives none.
                calls << qMakePair(method, args);
                // The input is read now because a successful job later overwrites the same working
                // file with its output; reading it after the job would show the translation and
                // not what was sent.
                if (method == QLatin1String("processXLIFF"))
                    jobInput = sentInput(args);
                // With no handler set the call is still recorded, but nothing here answers it.
                if (handler)
                    handler(method, args, reply);
            });
            connection->resume();
            return true;
        });
    }
    bool listen() { return m_listener.listen() == ServiceListener::Outcome::listening; }
    // Names in order of arrival, with repeats: a method called three times appears three times.
    QStringList methods() const
    {
        QStringList names;
        for (const auto &call : calls)
            names << call.first;
        return names;
    }
    // Gives the arguments of the first call with this name. Later calls of the same method are not
    // looked at, and an absent call gives an empty object, so a check on one of its values then
    // fails by comparison.
    QJsonObject argsOf(const QString &method) const
    {
        for (const auto &call : calls) {
            if (call.first == method)
                return call.second;
        }
        return {};
    }

    // Decides the answers for the running test. Several tests install lambdas that refer to their
    // own local variables, which is why init() clears it before the next test.
    Handler handler;
    // The input of the last job, as it was when the job was asked for.
    QByteArray jobInput;
    // Grows over the whole run, as init() does not clear it. Tests that count connections
    // therefore compare against the size they found at their start.
    QList<std::shared_ptr<ServiceConnection>> connections;
    QList<QPair<QString, QJsonObject>> calls;

private:
    // Declared last so that it is destroyed first: its callbacks write to the members above, which
    // must outlive it.
    ServiceListener m_listener;
};

// A translation parameter whose prompt text is set once and cannot be changed. The setters do
// nothing and the descriptive members are empty, because the tests need just the segment that ends
// up in the job's "parameters" string.
class FixedParameter : public TranslationParameter
{
public:
    explicit FixedParameter(QString segment)
        : m_segment(std::move(segment))
    {}
    QString title() const override { return {}; }
    QString description() const override { return {}; }
    TranslationParameterType parameterType() const override { return TranslationParameterType::textInput; }
    QList<TranslationParameterChoice> choices() const override { return {}; }
    int selectedIndex() const override { return 0; }
    void setSelectedIndex(int) override {}
    QString textValue() const override { return m_segment; }
    void setTextValue(const QString &) override {}
    QString promptSegment() const override { return m_segment; }

private:
    QString m_segment;
};

// Without a target argument the unit has no target at all, which the checks keep apart from a
// target that is present but empty or blank.
XLIFFTranslationUnit unit(const QString &id, const QString &source,
                          std::optional<QString> target = std::nullopt)
{
    return XLIFFTranslationUnit{id, source, target, std::nullopt};
}

// Builds a document of one file from en-US to de. These codes matter to the tests: memory entries
// are stored for the same pair, and scores are filed under Language::de.
XLIFFDocument document(const QList<XLIFFTranslationUnit> &units,
                       std::optional<QString> skeleton = std::nullopt)
{
    XLIFFFile file;
    file.original = QStringLiteral("doc.txt");
    file.sourceLanguage = QStringLiteral("en-US");
    file.targetLanguage = QStringLiteral("de");
    file.body.translationUnits = units;
    // Stays unset unless the caller passes a reference, which lets a test give the working file a
    // skeleton and leave it out of the service's output.
    file.externalSkeletonHref = skeleton;
    return XLIFFDocument({file});
}

// Turns the outcome of a future into a value a test can check: the error it failed with, or
// nothing when it succeeded. A future that was cancelled without an error also gives nothing,
// because waiting for it does not throw.
template <typename T> std::optional<LirnError> failureOf(QFuture<T> future)
{
    // Waits with the event loop running, because the replies arrive as events on this thread and a
    // blocking wait would stop them. After 10 seconds it returns an error of its own, so a call
    // that hangs fails a `!failureOf(...)` check.
    if (!QTest::qWaitFor([&] { return future.isFinished(); }, 10000))
        return LirnError(QStringLiteral("test"), 0, QStringLiteral("still waiting"));
    try {
        // The future has finished, so this does not block; it is called because it rethrows the
        // exception stored in the future. Errors of other types than LirnError pass through to the
        // caller.
        future.waitForFinished();
    } catch (const LirnError &error) {
        return error;
    }
    return std::nullopt;
}

// Finds reports by their exact message and leaves them pending. Counts therefore add up within a
// test, for example 1 and then 2 for "xpc.started", until init() discards them.
QList<QJsonObject> payloadsNamed(const QString &message)
{
    QList<QJsonObject> found;
    for (const QJsonObject &payload : ReportingClient::shared().pendingPayloads()) {
        if (payload.value(QStringLiteral("message")).toString() == message)
            found << payload;
    }
    return found;
}

// One progress event as compact JSON without a trailing line break. Compact form keeps the event
// on a single line, which the line-by-line format needs; callers add the '\n' between events
// themselves.
QString progressLine(const QString &type, const QString &unitId, const QStringList &current = {})
{
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{QStringLiteral("event_type"), type},
                                  {QStringLiteral("unit_id"), unitId},
                                  {QStringLiteral("current_unit_ids"), QJsonArray::fromStringList(current)}})
            .toJson(QJsonDocument::Compact));
}

// A job's result that judged one unit.
QJsonObject oneUnitScored(const QString &unitId, int score)
{
    // Totals and scores agree with each other: one unit, completed, none failed, one score entry.
    // Feedback and reasoning are empty and no back-translation is given, so a test using it checks
    // the score alone.
    return QJsonObject{{u"outputPath"_s, u"/tmp/x_output.xliff"_s},
                       {u"totalUnits"_s, 1},
                       {u"completedUnits"_s, 1},
                       {u"failedUnits"_s, 0},
                       {u"failedUnitIds"_s, QJsonArray()},
                       {u"unitScores"_s, QJsonArray{QJsonObject{{u"unitId"_s, unitId},
                                                                {u"score"_s, score},
                                                                {u"feedback"_s, QString()},
                                                                {u"reasoning"_s, QString()},
                                                                {u"attemptCount"_s, 1}}}}};
}

} // namespace

// The tests share one instance, and with it one service, one folder and one file counter.
// initTestCase() opens the socket and sets the shared settings once; init() resets calls, handler
// and reports before each test or data row. The connections, the files and the translation memory
// carry over, so tests that rely on the memory's content clear it first.
class TestParlvaneClient : public QObject
{
    Q_OBJECT

private:
    // Holds the working files and job files for the whole run and is removed with the test object.
    QTemporaryDir m_dir;
    FakeService m_service;
    // Counts job files and working files together and is raised before each use, so no two names
    // made from it are the same.
    int m_fileNumber{0};

    // A finished job as the service leaves it: its output and result in files, the reply naming
    // them.
    QString jobReply(const QByteArray &output, const QJsonObject &result)
    {
        // The number is taken once and kept in `job`, so the output, the result and the job id
        // belong together, for example job3, job3_output.xliff and job3_result.json.
        const QString job = QStringLiteral("job%1").arg(++m_fileNumber);
        // Both files are on disk before the reply that names them is built, so the client can read
        // them as soon as it has the reply.
        FileAccess::writeAtomically(m_dir.filePath(job + QStringLiteral("_output.xliff")), output);
        FileAccess::writeAtomically(m_dir.filePath(job + QStringLiteral("_result.json")),
                                    QJsonDocument(result).toJson(QJsonDocument::Compact));
        // The reply carries an id and two paths and none of the content. The id is what the client
        // passes on when it releases the job.
        return QString::fromUtf8(
            QJsonDocument(QJsonObject{{u"jobId"_s, job},
                                      {u"outputFile"_s, m_dir.filePath(job + QStringLiteral("_output.xliff"))},
                                      {u"resultFile"_s, m_dir.filePath(job + QStringLiteral("_result.json"))}})
                .toJson(QJsonDocument::Compact));
    }

    // Writes the document under a fresh name such as F4_de.xliff and returns its path, so a job
    // that rewrites its working file cannot disturb the file of another test.
    QString writeWorkingFile(const XLIFFDocument &doc)
    {
        const QString path = m_dir.filePath(QStringLiteral("F%1_de.xliff").arg(++m_fileNumber));
        FileAccess::writeAtomically(path, doc.xmlData());
        return path;
    }

    // Keeps the service's answer to the next jobs for the test to give.
    std::shared_ptr<std::optional<ServiceConnection::Reply>> holdJobs()
    {
        // The slot is shared between the handler and the test, so it stays valid for the handler
        // even after the test function that asked for it has returned.
        auto pending = std::make_shared<std::optional<ServiceConnection::Reply>>();
        // Only the job's reply is kept back. Other calls, such as progress reads and the release
        // of a job, get an empty answer at once so that they do not stay open while the job is
        // held.
        m_service.handler = [pending](const QString &method, const QJsonObject &,
                                      const ServiceConnection::Reply &reply) {
            if (method == QLatin1String("processXLIFF"))
                *pending = reply;
            else
                reply(QString());
        };
        return pending;
    }

    // A job of the working file at `path` (one unit, "Hello", with an empty memory) that the
    // service answers ("Hallo", judged 9) once `held` holds the working files' writes; the window's
    // thread has turned since.
    QFuture<void> answeredWhileTheWritesAreHeld(ParlvaneClient &client, const QString &path, const FilePtr &file,
                                                std::optional<HeldWrites> &held)
    {
        // Cleared so that "Hello" is not filled in from an earlier test, and so that finding it in
        // the memory later proves that this job stored it.
        TranslationMemoryManager::shared().clearAll();
        const auto pending = holdJobs();
        QFuture<void> job = client.translate(QUrl::fromLocalFile(path), 1, file, nullptr);
        // If the job never reaches the service, `held` stays empty and no reply is given. The
        // caller's reset of `held` is then harmless, and its later checks report the failure.
        if (!QTest::qWaitFor([&] { return pending->has_value(); }, 10000))
            return job;
        // The hold starts after the service has the job, not before: the client prepares the
        // working file in its turn among the same writes, so an earlier hold would keep the job
        // from being sent.
        held.emplace();
        (**pending)(jobReply(document({unit(u"u1"_s, u"Hello"_s, u"Hallo"_s)}).xmlData(), oneUnitScored(u"u1"_s, 9)));
        // Many turns give the reply time to arrive and the client time to act on it. If the result
        // were taken in without waiting for the writes, it would show by the end of this loop.
        for (int turn = 0; turn < 1000; ++turn)
            QCoreApplication::processEvents();
        return job;
    }

private Q_SLOTS:
    // Runs once before the tests. If the socket cannot be opened the check fails here, and QtTest
    // then skips the test functions instead of letting each of them wait for a service that is not
    // there.
    void initTestCase()
    {
        QVERIFY(m_service.listen());
        // Changes a copy and puts it back as a whole. The values are distinct enough to be
        // recognised in the job's configuration, where batchSize 4 and concurrencyLimit 2 are
        // compared again one by one.
        Settings settings = Settings::shared();
        settings.apiKey = QStringLiteral("sk-test-key");
        settings.model = QStringLiteral("gpt-5.4-nano");
        settings.batchSize = 4;
        settings.concurrencyLimit = 2;
        settings.scoreThreshold = 7;
        settings.maxAttempts = 5;
        settings.windowSize = 50;
        settings.translationMemoryEnabled = true;
        // The job configuration carries the opposite flag, so this false is expected there as
        // skipBacktranslation true.
        settings.backtranslationEnabled = false;
        Settings::setShared(settings);
    }

    // Drops reports, recorded calls and the handler left by the previous test. argsOf() and
    // payloadsNamed() depend on this, as both would otherwise find matches from earlier tests.
    void init()
    {
        ReportingClient::shared().discardPending();
        m_service.calls.clear();
        m_service.handler = nullptr;
    }

    // A dropped connection finishes its clean-up as a posted event; let it run before the
    // application goes away.
    void cleanup() { QCoreApplication::sendPostedEvents(); }

    // Follows one client through its connections: none at first, one shared by two calls, and a
    // second one after the first was invalidated.
    void oneConnectionUntilInvalidated()
    {
        m_service.handler = [](const QString &, const QJsonObject &, const ServiceConnection::Reply &reply) {
            reply(QStringLiteral("{\"phase\":\"done\"}"));
        };
        // Earlier tests may have left connections in the list, so the checks below count from this
        // number.
        const int acceptedBefore = int(m_service.connections.size());
        ParlvaneClient client;
        // Invalidating before anything was connected is allowed and still leaves one
        // "xpc.disconnected" report.
        client.invalidateConnection();
        QCOMPARE(payloadsNamed(QStringLiteral("xpc.disconnected")).size(), 1);
        QVERIFY(!client.isConnected());

        // Both calls start before the first is answered. They must share the connection the first
        // one opens, so the service sees one new connection and one "xpc.started" report.
        QFuture<QString> first = client.getPythonSetupStatus();
        QFuture<QString> second = client.getPythonSetupStatus();
        QVERIFY(!failureOf(first));
        QVERIFY(!failureOf(second));
        QCOMPARE(first.result(), QStringLiteral("{\"phase\":\"done\"}"));
        QCOMPARE(m_service.connections.size(), acceptedBefore + 1);
        QCOMPARE(payloadsNamed(QStringLiteral("xpc.started")).size(), 1);

        client.invalidateConnection();
        QVERIFY(!client.isConnected());
        // The report on the invalidated connection arrives through the event loop and not within
        // the call, so it is waited for.
        QTRY_COMPARE(payloadsNamed(QStringLiteral("xpc.connection.invalidated")).size(), 1);
        // A call after invalidation opens a new connection by itself; the caller does not have to
        // reconnect. The counts of 2 that follow include the first connection.
        QVERIFY(!failureOf(client.getPythonSetupStatus()));
        QCOMPARE(payloadsNamed(QStringLiteral("xpc.started")).size(), 2);
        QCOMPARE(m_service.connections.size(), acceptedBefore + 2);
    }

    // The service can also send to the client. A receiveLog message with level 4 must become a
    // report of level "error", with "[xpc] " put before its message and its attributes kept
    // unchanged.
    void serviceLogEventsReachTheReportLog()
    {
        m_service.handler = [](const QString &, const QJsonObject &, const ServiceConnection::Reply &reply) {
            reply(QString());
        };
        ParlvaneClient client;
        // The call is made for its side effect: it opens the connection, which makes the last
        // entry in `connections` the one that leads to this client.
        QVERIFY(!failureOf(client.startPythonSetup()));
        m_service.connections.last()->send(
            QStringLiteral("receiveLog"),
            {{QStringLiteral("level"), 4},
             {QStringLiteral("message"), QStringLiteral("python.stderr")},
             {QStringLiteral("attributes"), QJsonObject{{QStringLiteral("worker"), QStringLiteral("2")},
                                                        {QStringLiteral("line"), QStringLiteral("oops")}}}});
        QTRY_COMPARE(payloadsNamed(QStringLiteral("[xpc] python.stderr")).size(), 1);
        const QJsonObject logged = payloadsNamed(QStringLiteral("[xpc] python.stderr")).first();
        QCOMPARE(logged.value(QStringLiteral("level")).toString(), QStringLiteral("error"));
        QCOMPARE(logged.value(QStringLiteral("attributes")).toObject(),
                 (QJsonObject{{QStringLiteral("worker"), QStringLiteral("2")},
                              {QStringLiteral("line"), QStringLiteral("oops")}}));
    }

    void aDroppedConnectionEndsTheWaitingCall()
    {
        // Leaves each call unanswered, so only the loss of the connection can end the job.
        m_service.handler = [](const QString &, const QJsonObject &, const ServiceConnection::Reply &) {};
        ParlvaneClient client;
        auto file = std::make_shared<File>(QStringLiteral("doc.txt"),
                                           QUrl::fromLocalFile(QStringLiteral("/tmp/doc.txt")));
        const QString path =
            writeWorkingFile(document({unit(QStringLiteral("u1"), QStringLiteral("Plain"))}));
        QFuture<void> job = client.translate(QUrl::fromLocalFile(path), 1, file, nullptr, true);
        // Waits until the service has the call. Invalidating earlier could end the job before the
        // call was under way, which is another case than the one tested here.
        QTRY_VERIFY(m_service.methods().contains(QStringLiteral("processXLIFF")));
        client.invalidateConnection();
        const auto error = failureOf(job);
        QVERIFY(error);
        QCOMPARE(error->domain(), QStringLiteral("ServiceLink"));
        // The report is looked up by the description of the error the caller received, so the two
        // must carry the same text.
        const auto captured = payloadsNamed(error->description());
        QVERIFY(!captured.isEmpty());
        // The stage and the layer may be tagged on different reports of the same error, so each is
        // collected over all the reports found, and one match for each is enough.
        bool stageTagged = false;
        bool layerTagged = false;
        for (const QJsonObject &event : captured) {
            const QJsonObject tags = event.value(QStringLiteral("tags")).toObject();
            stageTagged |=
                tags.value(QStringLiteral("stage")).toString() == QLatin1String("xpc.processXLIFF");
            // Layer, direction and service name must stand together on one report; finding them
            // spread over several does not count.
            layerTagged |=
                tags.value(QStringLiteral("layer")).toString() == QLatin1String("xpc") &&
                tags.value(QStringLiteral("direction")).toString() == QLatin1String("client") &&
                event.value(QStringLiteral("extra")).toObject().value(QStringLiteral("service")).toString() ==
                    BundleIdentifiers::service();
        }
        QVERIFY(stageTagged);
        QVERIFY(layerTagged);
    }

    // Takes a job from memory fill to stored result. The four units cover one case each: u1 is new
    // and judged by the service, u2 is filled from the memory with its score, u3 came translated,
    // and u4 is filled from a memory entry that has no judgement.
    void wholeFileJob()
    {
        TranslationMemoryManager::shared().clearAll();
        // Stored with score 7 and feedback "memory", which are expected on u2 at the end because
        // the service's result does not mention that unit.
        TranslationMemoryManager::shared().store(QStringLiteral("World"), QStringLiteral("Welt"),
                                                 QStringLiteral("en-US"), QStringLiteral("de"), 7,
                                                 QStringLiteral("memory"), {}, {}, 1);
        // A score of -1 marks an entry without a judgement. It still supplies a translation for u4
        // but must not produce a quality score for it.
        TranslationMemoryManager::shared().store(QStringLiteral("Again"), QStringLiteral("Nochmal"),
                                                 QStringLiteral("en-US"), QStringLiteral("de"), -1, {}, {},
                                                 {}, 0);
        Glossary glossary;
        GlossaryEntry term;
        term.sourceTerm = QStringLiteral("World");
        term.translations = {{Language::de, QStringLiteral("Welt")}};
        glossary.entries = {term};
        GlossaryManager::shared().saveGlossary(glossary);

        auto configuration = std::make_shared<Configuration>();
        // The middle parameter has an empty segment and must leave no trace: the result is "Tone:
        // formal; Domain: legal" and not a string with an empty part between two separators.
        configuration->setTranslationParameters(
            {std::make_shared<FixedParameter>(QStringLiteral("Tone: formal")),
             std::make_shared<FixedParameter>(QString()),
             std::make_shared<FixedParameter>(QStringLiteral("Domain: legal"))});
        auto file = std::make_shared<File>(
            QStringLiteral("doc.txt"), QUrl::fromLocalFile(QStringLiteral("/tmp/doc.txt")), configuration);
        // A score for a unit the document does not have. It must disappear, which shows that the
        // German scores are replaced as a whole and not merged with the new ones.
        file->qualityScores().insert(
            Language::de,
            {{QStringLiteral("stale"), UnitQualityScore{QStringLiteral("stale"), 1, {}, {}, 1, {}}}});
        // Scores of another language for the same file, which a German job must leave alone, even
        // though the unit id u1 occurs in both.
        file->qualityScores().insert(
            Language::fr, {{QStringLiteral("u1"), UnitQualityScore{QStringLiteral("u1"), 5, {}, {}, 1, {}}}});
        // Sources differ from the memory's in case and outer whitespace on purpose: " world\n" has
        // to find "World" and "again" has to find "Again". The blank target of u2 counts as
        // untranslated and is filled as well.
        const QString path = writeWorkingFile(
            document({unit(QStringLiteral("u1"), QStringLiteral("Hello")),
                      unit(QStringLiteral("u2"), QStringLiteral(" world\n"), QStringLiteral("   ")),
                      unit(QStringLiteral("u3"), QStringLiteral("Done"), QStringLiteral("Fertig")),
                      unit(QStringLiteral("u4"), QStringLiteral("again"))},
                     QStringLiteral("F1.skl")));

        // The translated file comes back without its skeleton reference, scores in another order.
        const QByteArray output =
            document({unit(QStringLiteral("u1"), QStringLiteral("Hello"), QStringLiteral("Hallo")),
                      unit(QStringLiteral("u2"), QStringLiteral(" world\n"), QStringLiteral("Welt")),
                      unit(QStringLiteral("u3"), QStringLiteral("Done"), QStringLiteral("Fertig")),
                      unit(QStringLiteral("u4"), QStringLiteral("again"), QStringLiteral("Nochmal"))})
                .xmlData();
        // Scores come for u3 and u1, in that order, so matching them by position would give u1 the
        // score 10. Just u1 has a back-translation, and u2 and u4 have no entry.
        const QJsonObject result{
            {QStringLiteral("outputPath"), QStringLiteral("/tmp/x_output.xliff")},
            {QStringLiteral("totalUnits"), 4},
            {QStringLiteral("completedUnits"), 4},
            {QStringLiteral("failedUnits"), 0},
            {QStringLiteral("failedUnitIds"), QJsonArray()},
            {QStringLiteral("unitScores"),
             QJsonArray{QJsonObject{{QStringLiteral("unitId"), QStringLiteral("u3")},
                                    {QStringLiteral("score"), 10},
                                    {QStringLiteral("feedback"), QStringLiteral("f3")},
                                    {QStringLiteral("reasoning"), QStringLiteral("r3")},
                                    {QStringLiteral("attemptCount"), 1}},
                        QJsonObject{{QStringLiteral("unitId"), QStringLiteral("u1")},
                                    {QStringLiteral("score"), 8},
                                    {QStringLiteral("feedback"), QStringLiteral("f1")},
                                    {QStringLiteral("reasoning"), QStringLiteral("r1")},
                                    {QStringLiteral("attemptCount"), 2},
                                    {QStringLiteral("backTranslation"), QStringLiteral("Hello")}}}}};

        int reads = 0;
        // The reply is kept until the second progress read. This keeps the job running long enough
        // for progress to be polled at all.
        std::optional<ServiceConnection::Reply> pendingJob;
        m_service.handler = [&](const QString &method, const QJsonObject &,
                                const ServiceConnection::Reply &reply) {
            if (method == QLatin1String("processXLIFF")) {
                pendingJob = reply;
            } else if (method == QLatin1String("readProgressLines")) {
                ++reads;
                // The first read repeats u1 and ends with a line that is not JSON. The repeat must
                // not count twice and the bad line must not stop the reading, so the report is 1
                // of 4.
                if (reads == 1) {
                    reply(QString(progressLine(QStringLiteral("unit_completed"), QStringLiteral("u1")) +
                                  QLatin1Char('\n') +
                                  progressLine(QStringLiteral("unit_completed"), QStringLiteral("u1")) +
                                  QStringLiteral("\nnot json\n")));
                } else if (reads == 2) {
                    // The failed event has no unit id of its own, so the first of its current ids,
                    // u2, is counted and u3 is not. The start of a batch finishes nothing, so u4
                    // is ignored and the report is 2 of 4.
                    reply(QString(progressLine(QStringLiteral("unit_failed"), QString(),
                                               {QStringLiteral("u2"), QStringLiteral("u3")}) +
                                  QLatin1Char('\n') +
                                  progressLine(QStringLiteral("batch_started"), QStringLiteral("u4")) +
                                  QLatin1Char('\n')));
                    (*pendingJob)(jobReply(output, result));
                } else {
                    // Reads after the job was answered find nothing new, and an empty answer must
                    // not cause another progress report.
                    reply(QString());
                }
            }
        };

        ParlvaneClient client;
        QList<QPair<int, int>> progress;
        QFuture<void> job =
            client.translate(QUrl::fromLocalFile(path), 4, file,
                             [&](int finished, int total) { progress << qMakePair(finished, total); });
        QVERIFY(!failureOf(job));
        // One report for each read that brought a new unit, with the count so far and the total
        // that was passed to translate().
        QCOMPARE(progress, (QList<QPair<int, int>>{{1, 4}, {2, 4}}));
        // The service is told once the job's files have been read.
        QTRY_VERIFY(m_service.methods().contains(QStringLiteral("releaseJob")));
        // The id comes from the reply made by jobReply(), so its prefix shows that the client
        // passes on the id it was given.
        QVERIFY(m_service.argsOf(QStringLiteral("releaseJob")).value(u"jobId"_s).toString().startsWith(u"job"_s));

        // What went to the service.
        const QJsonObject args = m_service.argsOf(QStringLiteral("processXLIFF"));
        // The configuration travels as JSON text inside the JSON arguments, so it has to be parsed
        // a second time.
        const QJsonObject config =
            QJsonDocument::fromJson(args.value(QStringLiteral("configJSON")).toString().toUtf8()).object();
        // The sixteen keys are each checked below. The count makes the test fail when a key is
        // added without a check for it.
        QCOMPARE(config.keys().size(), 16);
        // Compared as a JSON value and not through toBool(), because a missing key would also read
        // as false there. This way the key has to be present.
        QCOMPARE(config.value(QStringLiteral("keepEmptied")), QJsonValue(false));
        QCOMPARE(config.value(QStringLiteral("sourceLanguage")).toString(), QStringLiteral("en-US"));
        QCOMPARE(config.value(QStringLiteral("targetLanguage")).toString(), QStringLiteral("de"));
        QCOMPARE(config.value(QStringLiteral("parameters")).toString(),
                 QStringLiteral("Tone: formal; Domain: legal"));
        QCOMPARE(config.value(QStringLiteral("model")).toString(), QStringLiteral("gpt-5.4-nano"));
        QCOMPARE(config.value(QStringLiteral("apiKey")).toString(), QStringLiteral("sk-test-key"));
        QCOMPARE(config.value(QStringLiteral("batchSize")).toInt(), 4);
        QCOMPARE(config.value(QStringLiteral("concurrencyLimit")).toInt(), 2);
        QCOMPARE(config.value(QStringLiteral("scoreThreshold")).toInt(), 7);
        QCOMPARE(config.value(QStringLiteral("maxAttempts")).toInt(), 5);
        QCOMPARE(config.value(QStringLiteral("windowSize")).toInt(), 50);
        QCOMPARE(config.value(QStringLiteral("skipJudging")), QJsonValue(false));
        QCOMPARE(config.value(QStringLiteral("skipBacktranslation")), QJsonValue(true));
        // A first run's job judges the translations the file came with.
        QCOMPARE(config.value(QStringLiteral("keepTranslated")), QJsonValue(false));
        QCOMPARE(config.value(QStringLiteral("glossary")).toString(),
                 QStringLiteral(
                     "GLOSSARY (use these exact translations for the following terms):\nWorld -> Welt"));
        // The session id has to be a UUID in upper case without braces, in groups of 8, 4, 4, 4
        // and 12 digits.
        QVERIFY(QRegularExpression(
                    QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                    .match(config.value(QStringLiteral("sessionId")).toString())
                    .hasMatch());
        // Progress is read under the session id sent with the job; a different id here would mean
        // the client was asking about another job.
        QCOMPARE(m_service.argsOf(QStringLiteral("readProgressLines")).value(QStringLiteral("sessionId")),
                 config.value(QStringLiteral("sessionId")));
        // Uses the bytes saved when the call came in, since the file at `path` holds the service's
        // output by now.
        const XLIFFDocument sent(m_service.jobInput);
        const auto &sentUnits = sent.files.first().body.translationUnits;
        // No memory entry fits "Hello", so u1 goes out with no target. The next three show u2 and
        // u4 filled from the memory and u3 left as it came.
        QCOMPARE(sentUnits.at(0).target, std::nullopt);
        QCOMPARE(sentUnits.at(1).target, std::optional<QString>(QStringLiteral("Welt")));
        QCOMPARE(sentUnits.at(2).target, std::optional<QString>(QStringLiteral("Fertig")));
        QCOMPARE(sentUnits.at(3).target, std::optional<QString>(QStringLiteral("Nochmal")));

        // The working file holds the output with its skeleton reference restored.
        const XLIFFDocument written(FileAccess::readAll(path));
        QCOMPARE(written.files.first().externalSkeletonHref,
                 std::optional<QString>(QStringLiteral("F1.skl")));
        QCOMPARE(written.files.first().body.translationUnits.at(0).target,
                 std::optional<QString>(QStringLiteral("Hallo")));

        // Scores: the service's by unit id over the memory's; the old map of the language is gone.
        const File::UnitScores scores = file->qualityScores().value(Language::de);
        // u4 is missing from the scores because neither side judged it: the service sent no entry
        // and the memory's entry has -1. The stale id is gone too.
        QCOMPARE(QSet<QString>(scores.keyBegin(), scores.keyEnd()),
                 (QSet<QString>{QStringLiteral("u1"), QStringLiteral("u2"), QStringLiteral("u3")}));
        QCOMPARE(scores.value(QStringLiteral("u1")).score, 8);
        QCOMPARE(scores.value(QStringLiteral("u1")).backTranslation, QStringLiteral("Hello"));
        QCOMPARE(scores.value(QStringLiteral("u3")).score, 10);
        // A result entry without a back-translation gives an empty string, not the text of another
        // unit.
        QCOMPARE(scores.value(QStringLiteral("u3")).backTranslation, QString());
        QCOMPARE(scores.value(QStringLiteral("u2")).score, 7);
        QCOMPARE(scores.value(QStringLiteral("u2")).feedback, QStringLiteral("memory"));
        QCOMPARE(file->qualityScores().value(Language::fr).value(QStringLiteral("u1")).score, 5);

        // The memory now holds the job's units with their judgement.
        const auto hello = TranslationMemoryManager::shared().lookup(
            QStringLiteral("hello"), QStringLiteral("en-US"), QStringLiteral("de"));
        // Looked up in lower case although the source was "Hello", which again relies on the
        // memory ignoring case.
        QVERIFY(hello);
        QCOMPARE(hello->targetText, QStringLiteral("Hallo"));
        QCOMPARE(hello->score, 8);
        QCOMPARE(hello->attemptCount, 2);
        // Storing the finished job must not invent a judgement: u4 came back without a score, so
        // its entry keeps -1.
        QCOMPARE(TranslationMemoryManager::shared()
                     .lookup(QStringLiteral("Again"), QStringLiteral("en-US"), QStringLiteral("de"))
                     ->score,
                 -1);
    }

    // A job's working file is read and filled from the memory in its turn among the file's writes:
    // while an earlier write runs the window's thread keeps turning, the file is untouched and
    // nothing is sent; then the job goes on with the memory's fill.
    void workingFileIsPreparedOffTheWindowsThread()
    {
        TranslationMemoryManager::shared().clearAll();
        // Only "Hello" is known, so the sent file shows both outcomes side by side: u1 filled and
        // u2 without a target.
        TranslationMemoryManager::shared().store(QStringLiteral("Hello"), QStringLiteral("Hallo"),
                                                 QStringLiteral("en-US"), QStringLiteral("de"), -1, {}, {}, {},
                                                 0);
        const QString path = writeWorkingFile(
            document({unit(QStringLiteral("u1"), QStringLiteral("Hello")),
                      unit(QStringLiteral("u2"), QStringLiteral("Unknown"))}));
        const QByteArray before = FileAccess::readAll(path);
        const auto pending = holdJobs();

        // Taken before translate(), so the preparation of the working file has to queue behind the
        // held write.
        HeldWrites held;
        ParlvaneClient client;
        const auto file = std::make_shared<File>(QStringLiteral("doc.txt"),
                                                 QUrl::fromLocalFile(QStringLiteral("/tmp/doc.txt")));
        QFuture<void> job = client.translate(QUrl::fromLocalFile(path), 2, file, nullptr);
        for (int turn = 0; turn < 20; ++turn)
            QCoreApplication::processEvents();
        // The state is recorded first and compared after release(), because a failing QCOMPARE
        // leaves the test at once and the checks should not run with the writes held.
        const QByteArray during = FileAccess::readAll(path);
        const bool sentEarly = pending->has_value();
        held.release();
        QCOMPARE(during, before);
        QVERIFY(!sentEarly);

        // Once the writes are released the job continues by itself; nothing else has to be called
        // for it to reach the service.
        QTRY_VERIFY(pending->has_value());
        const XLIFFDocument sent(m_service.jobInput);
        QCOMPARE(sent.files.first().body.translationUnits.at(0).target, std::optional(QStringLiteral("Hallo")));
        QCOMPARE(sent.files.first().body.translationUnits.at(1).target, std::nullopt);
        (**pending)(jobReply(before, {}));
        QVERIFY(!failureOf(job));
    }

    // The job's input goes by file, never in the message, however large the working file: the
    // call names the working file by its absolute path and carries nothing else of it.
    void workingFileIsSentByItsPath()
    {
        // Enough text that a message containing the document would be far larger than one naming
        // it, which the size check below depends on.
        QList<XLIFFTranslationUnit> units;
        for (int index = 0; index < 2000; ++index)
            units << unit(u"u%1"_s.arg(index), u"Sentence %1 of a long document."_s.arg(index));
        const QByteArray before = document(units).xmlData();
        // The file is written from a document parsed out of `before`, and the input is later
        // compared with `before` byte for byte. This needs parsing and writing to give the same
        // bytes again.
        const QString path = writeWorkingFile(XLIFFDocument(before));
        const auto pending = holdJobs();
        ParlvaneClient client;
        const auto file = std::make_shared<File>(u"doc.txt"_s, QUrl::fromLocalFile(u"/tmp/doc.txt"_s));
        QFuture<void> job = client.translate(QUrl::fromLocalFile(path), 2000, file, nullptr, true);
        QTRY_VERIFY(pending->has_value());
        const QJsonObject args = m_service.argsOf(u"processXLIFF"_s);
        // The keys of a QJsonObject come sorted, so the expected list is in alphabetical order. An
        // additional argument would fail here.
        QCOMPARE(args.keys(), (QStringList{u"configJSON"_s, u"xliffFile"_s}));
        QCOMPARE(args.value(u"xliffFile"_s).toString(), QFileInfo(path).absoluteFilePath());
        QCOMPARE(m_service.jobInput, before);
        // With 2000 units, the message with its whole configuration must stay below a tenth of the
        // document's size.
        QVERIFY(QJsonDocument(args).toJson(QJsonDocument::Compact).size() < before.size() / 10);
        (**pending)(jobReply(before, {}));
        QVERIFY(!failureOf(job));
    }

    // The job's result is read and written in its turn among the file's writes: while an earlier
    // write runs the window's thread keeps turning and nothing of the result is taken in yet.
    void resultIsTakenInOffTheWindowsThread()
    {
        // The working file has a skeleton reference and the output made by the helper has none, so
        // finding "F1.skl" at the end shows that it was put back.
        const QString path = writeWorkingFile(document({unit(u"u1"_s, u"Hello"_s)}, u"F1.skl"_s));
        const QByteArray before = FileAccess::readAll(path);
        ParlvaneClient client;
        const auto file = std::make_shared<File>(u"doc.txt"_s, QUrl::fromLocalFile(u"/tmp/doc.txt"_s));
        // Optional so that the helper can start the hold at the right moment, after the job was
        // sent, and the test can end it with reset().
        std::optional<HeldWrites> held;
        QFuture<void> job = answeredWhileTheWritesAreHeld(client, path, file, held);
        // The file, the scores, the memory and the future are each recorded while the writes are
        // held. None of them may have moved, even though the service has already answered.
        const QByteArray during = FileAccess::readAll(path);
        const bool scoredEarly = file->qualityScores().contains(Language::de);
        const bool learntEarly = TranslationMemoryManager::shared().lookup(u"Hello"_s, u"en-US"_s, u"de"_s).has_value();
        const bool endedEarly = job.isFinished();
        held.reset();
        QCOMPARE(during, before);
        QVERIFY(!scoredEarly);
        QVERIFY(!learntEarly);
        QVERIFY(!endedEarly);

        // Waiting here lets the released writes run and the result be taken in; the checks that
        // follow would otherwise race with it.
        QVERIFY(!failureOf(job));
        const XLIFFDocument written(FileAccess::readAll(path));
        QCOMPARE(written.files.first().body.translationUnits.first().target, std::optional(u"Hallo"_s));
        QCOMPARE(written.files.first().externalSkeletonHref, std::optional(u"F1.skl"_s));
        QCOMPARE(file->qualityScores().value(Language::de).value(u"u1"_s).score, 9);
        QCOMPARE(TranslationMemoryManager::shared().lookup(u"Hello"_s, u"en-US"_s, u"de"_s)->targetText, u"Hallo"_s);
        QTRY_VERIFY(m_service.methods().contains(u"releaseJob"_s));
    }

    void aJobGivenUpWhileItsResultIsReadTakesNothingIn_data()
    {
        // Chooses between the two ways of giving up: cancelling the future, or destroying the
        // client that started the job.
        QTest::addColumn<bool>("clientGone");
        QTest::newRow("cancelled") << false;
        QTest::newRow("client gone, as at quit") << true;
    }

    // The run is cancelled, or the client goes, while the result waits to be read: the
    // working file, the scores and the memory stay as they were, and no written copy is left.
    void aJobGivenUpWhileItsResultIsReadTakesNothingIn()
    {
        QFETCH(bool, clientGone);
        // A folder of its own, because the last check lists the whole folder and the shared one
        // holds files of other jobs.
        QTemporaryDir folder;
        const QString path = folder.filePath(u"F1_de.xliff"_s);
        FileAccess::writeAtomically(path, document({unit(u"u1"_s, u"Hello"_s)}).xmlData());
        const QByteArray before = FileAccess::readAll(path);
        // Held by pointer so that the client can be destroyed while its job is still open.
        auto client = std::make_unique<ParlvaneClient>();
        const auto file = std::make_shared<File>(u"doc.txt"_s, QUrl::fromLocalFile(u"/tmp/doc.txt"_s));
        std::optional<HeldWrites> held;
        QFuture<void> job = answeredWhileTheWritesAreHeld(*client, path, file, held);
        if (clientGone)
            client.reset();
        else
            job.cancel();
        // The writes are released after the job was given up, so the waiting work runs in the
        // situation the test is about and has to notice it.
        held.reset();
        QTRY_VERIFY(job.isFinished());
        // Work in the pool may go on after the future has finished. Waiting for it, and then
        // handling the events it posted, gives a late change the chance to show before the checks.
        workPool()->waitForDone();
        QCoreApplication::processEvents();

        QCOMPARE(FileAccess::readAll(path), before);
        QVERIFY(file->qualityScores().isEmpty());
        QVERIFY(!TranslationMemoryManager::shared().lookup(u"Hello"_s, u"en-US"_s, u"de"_s));
        // Hidden files are listed too, so that a temporary copy with a hidden name would also be
        // found.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"F1_de.xliff"_s});
    }

    // `expected` is the error text or a part of it, `serviceError` makes the service refuse the
    // call instead of replying, and `captured` says whether a report with that text must be
    // pending. Only the refusal by the service is expected to be reported.
    void jobFailures_data()
    {
        QTest::addColumn<QString>("result");
        QTest::addColumn<bool>("serviceError");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("captured");
        // Valid JSON that names no output file and text that is no JSON at all lead to the same
        // error.
        QTest::newRow("no output") << QStringLiteral("{}") << false
                                   << QStringLiteral("XPC service did not return output XLIFF") << false;
        QTest::newRow("not JSON") << QStringLiteral("oops") << false
                                  << QStringLiteral("XPC service did not return output XLIFF") << false;
        // Files are read by the reading rule: a folder in place of the output is refused.
        QTest::newRow("output not a file")
            << QStringLiteral(R"({"jobId":"j","outputFile":"/tmp","resultFile":"/tmp"})") << false
            << QStringLiteral("it is a folder, not a file") << false;
        QTest::newRow("service error") << QString() << true << QStringLiteral("Invalid config JSON") << true;
        // A broken or missing file of the job fails it and leaves the working file as it was.
        QTest::newRow("output not a working file")
            << jobReply("<xliff><file", oneUnitScored(u"u1"_s, 9)) << false << u"XML"_s << false;
        // Starts from a complete reply and redirects only the result path to a name that was never
        // written, so the reply itself is well formed and the failure comes from reading the file.
        QJsonObject missingResult = QJsonDocument::fromJson(jobReply("", {}).toUtf8()).object();
        missingResult.insert(u"resultFile"_s, m_dir.filePath(u"gone_result.json"_s));
        QTest::newRow("result missing") << QString::fromUtf8(QJsonDocument(missingResult).toJson()) << false
                                        << u"Could not read"_s << false;
    }

    // Runs a job that fails in the way the row describes, then checks that neither the working
    // file nor the scores were touched.
    void jobFailures()
    {
        QFETCH(QString, result);
        QFETCH(bool, serviceError);
        QFETCH(QString, expected);
        QFETCH(bool, captured);
        m_service.handler = [&](const QString &method, const QJsonObject &,
                                const ServiceConnection::Reply &reply) {
            // Calls besides the job get an empty answer and leave the handler here, so the failure
            // applies to the job alone.
            if (method != QLatin1String("processXLIFF"))
                return reply(QString());
            if (serviceError)
                reply.fail(LirnError(QStringLiteral("Parlvane"), -1, expected));
            else
                reply(result);
        };
        const XLIFFDocument original = document({unit(QStringLiteral("u1"), QStringLiteral("Untouched"))});
        const QString path = writeWorkingFile(original);
        auto file = std::make_shared<File>(QStringLiteral("doc.txt"),
                                           QUrl::fromLocalFile(QStringLiteral("/tmp/doc.txt")));
        ParlvaneClient client;
        const auto error = failureOf(client.translate(QUrl::fromLocalFile(path), 1, file, nullptr));
        QVERIFY(error);
        // Rows such as "XML" and "Could not read" give only a part of the message, so containing
        // the text is enough.
        QVERIFY2(error->description() == expected || error->description().contains(expected),
                 qPrintable(error->description()));
        // Compares parsed documents, so the content has to be the same: one unit, "Untouched",
        // still without a target.
        QCOMPARE(XLIFFDocument(FileAccess::readAll(path)), original);
        QVERIFY(file->qualityScores().isEmpty());
        QCOMPARE(!payloadsNamed(expected).isEmpty(), captured);
        // The service answers the job at once, so it ends before any progress is asked for.
        QVERIFY(!m_service.methods().contains(QStringLiteral("readProgressLines")));
        // The service is told to let a failed job's files go as well.
        if (QJsonDocument::fromJson(result.toUtf8()).object().contains(u"jobId"_s))
            QTRY_VERIFY(m_service.methods().contains(u"releaseJob"_s));
    }

    // Three working files that no job can be made from: one without a file element, and two with a
    // language code that is not known, on the target and on the source side.
    void anUnusableWorkingFileFailsItsJob_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("reason");
        // An empty source is the sign for the test to write a document with no file in it. The
        // plain literals fit the QString columns because QtTest converts them when the row is
        // filled.
        QTest::newRow("no file element") << QString() << QString() << "its working file holds no document";
        QTest::newRow("unknown target language")
            << "en-US" << "xx-QQ" << "its working file names an unknown language \"xx-QQ\"";
        QTest::newRow("unknown source language")
            << "klingon" << "de" << "its working file names an unknown language \"klingon\"";
    }
    void anUnusableWorkingFileFailsItsJob()
    {
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(QString, reason);
        XLIFFDocument unusable;
        // Builds a normal document and then replaces both codes, so the unknown language is the
        // one thing that differs from a usable file.
        if (!source.isEmpty()) {
            unusable = document({unit(QStringLiteral("u1"), QStringLiteral("Plain"))});
            unusable.files[0].sourceLanguage = source;
            unusable.files[0].targetLanguage = target;
        }
        const QString path = writeWorkingFile(unusable);
        auto file = std::make_shared<File>(QStringLiteral("doc.txt"),
                                           QUrl::fromLocalFile(QStringLiteral("/tmp/doc.txt")));
        ParlvaneClient client;
        // Set by the progress handler. It must stay false, since a job that is refused beforehand
        // has no progress to report.
        bool called = false;
        // Nothing was translated: the job fails, naming the document, and nothing is sent.
        const auto error =
            failureOf(client.translate(QUrl::fromLocalFile(path), 1, file, [&](int, int) { called = true; }));
        QVERIFY(error);
        QCOMPARE(error->description(), u"\"doc.txt\" cannot be translated: "_s + reason);
        QVERIFY(m_service.calls.isEmpty());
        QVERIFY(!called);
        // The file is examined before a connection is opened, so the client is still unconnected
        // after the failure.
        QVERIFY(!client.isConnected());
    }

    void storedThresholdAndAttemptsAreKeptToTheirRange_data()
    {
        QTest::addColumn<int>("threshold");
        QTest::addColumn<int>("attempts");
        QTest::addColumn<int>("sentThreshold");
        QTest::addColumn<int>("sentAttempts");
        // The threshold is limited to 0 to 10 and the attempts to 1 to 10. So 11 and 40 both
        // become 10, while -3 becomes 0 and 0 attempts become 1.
        QTest::newRow("above") << 11 << 40 << 10 << 10;
        QTest::newRow("below") << -3 << 0 << 0 << 1;
        QTest::newRow("within") << 10 << 1 << 10 << 1;
    }
    // The limits apply to what is sent: out-of-range values are put into the shared settings
    // directly, and the job's configuration must carry the corrected ones.
    void storedThresholdAndAttemptsAreKeptToTheirRange()
    {
        QFETCH(int, threshold);
        QFETCH(int, attempts);
        QFETCH(int, sentThreshold);
        QFETCH(int, sentAttempts);
        const Settings before = Settings::shared();
        Settings stored = before;
        stored.scoreThreshold = threshold;
        stored.maxAttempts = attempts;
        Settings::setShared(stored);
        // The service hands the file back as it came.
        m_service.handler = [this](const QString &, const QJsonObject &args, const ServiceConnection::Reply &reply) {
            // This answers every call in the same way. For calls that name no file the input is
            // empty, so the reply points to an empty output.
            reply(jobReply(sentInput(args), {}));
        };
        const QString path =
            writeWorkingFile(document({unit(QStringLiteral("u1"), QStringLiteral("Plain"))}));
        auto file = std::make_shared<File>(QStringLiteral("doc.txt"),
                                           QUrl::fromLocalFile(QStringLiteral("/tmp/doc.txt")));
        ParlvaneClient client;
        const auto failure = failureOf(client.translate(QUrl::fromLocalFile(path), 1, file, nullptr, true));
        // The settings are restored before the first check, because a failing check leaves the
        // test and the odd values would otherwise stay for the tests that follow.
        Settings::setShared(before);
        QVERIFY(!failure);
        const QJsonObject config =
            QJsonDocument::fromJson(
                m_service.argsOf(QStringLiteral("processXLIFF")).value(QStringLiteral("configJSON")).toString().toUtf8())
                .object();
        QCOMPARE(config.value(QStringLiteral("scoreThreshold")).toInt(), sentThreshold);
        QCOMPARE(config.value(QStringLiteral("maxAttempts")).toInt(), sentAttempts);
    }

    // Tests the counting without a client or service. The set of finished ids belongs to the
    // caller and is passed to each call, which is how repeats are recognised across several reads.
    void progressCountsDistinctFinishedUnits()
    {
        QSet<QString> finished{QStringLiteral("u1")};
        QList<int> counts;
        const TranslationProgressHandler handler = [&](int done, int) { counts << done; };
        // u1 is already in the set, so this line adds nothing, and without a new unit the handler
        // is not called.
        TranslationJob::parseAndReportProgress(
            progressLine(QStringLiteral("unit_completed"), QStringLiteral("u1")), 9, finished, handler);
        TranslationJob::parseAndReportProgress(QString(), 9, finished, handler);
        QVERIFY(counts.isEmpty());
        // Of the three lines, the first adds u5, the first of its current ids. The second is valid
        // JSON but no object, and the third names no unit at all, so the set grows from 1 to 2.
        TranslationJob::parseAndReportProgress(progressLine(QStringLiteral("unit_failed"), QString(),
                                                            {QStringLiteral("u5"), QStringLiteral("u6")}) +
                                                   QStringLiteral("\n[1,2]\n") +
                                                   progressLine(QStringLiteral("unit_completed"), QString()),
                                               9, finished, handler);
        // One call of the handler for the whole text, not one for each line.
        QCOMPARE(counts, QList<int>{2});
        QVERIFY(finished.contains(QStringLiteral("u5")));
    }

    // `targets` lists the three targets expected in the file afterwards, and a score of -1 stands
    // for no score. An error text may contain %1, which the test replaces with the name of the
    // working file.
    void retranslation_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("unitId");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("targets");
        QTest::addColumn<int>("score");
        const QStringList unchanged{QStringLiteral("Alt"), QStringLiteral("Zwei"), QStringLiteral("Alt2")};
        QTest::newRow("not a result") << QStringLiteral("{}") << QStringLiteral("a") << QStringLiteral("Old")
                                      << QStringLiteral("Invalid retranslation result") << unchanged << -1;
        // A score of 7.5 is not a whole number and is dropped, but the translation beside it is
        // still used.
        QTest::newRow("fractional score")
            << QStringLiteral("{\"translation\":\"Neu\",\"score\":7.5}") << QStringLiteral("a")
            << QStringLiteral("Old") << QString()
            << QStringList{QStringLiteral("Neu"), QStringLiteral("Zwei"), QStringLiteral("Alt2")} << -1;
        // An empty translation is a valid answer and is written as an empty target. The feedback
        // is a number and not text, so it is left out without failing the request.
        QTest::newRow("integral score")
            << QStringLiteral("{\"translation\":\"\",\"score\":7,\"feedback\":3}") << QStringLiteral("b")
            << QStringLiteral("Two") << QString()
            << QStringList{QStringLiteral("Alt"), QString(), QStringLiteral("Alt2")} << 7;
        // The service's answer is fine here; the error comes from writing it, when the unit is not
        // found in the file.
        QTest::newRow("unknown unit") << QStringLiteral("{\"translation\":\"Neu\"}") << QStringLiteral("zz")
                                      << QStringLiteral("Old")
                                      << QStringLiteral("Unit \"zz\" is not in the working file \"%1\"")
                                      << unchanged << -1;
        // The unit's source was edited while the request ran: the answer is for another text.
        QTest::newRow("source edited meanwhile")
            << QStringLiteral("{\"translation\":\"Neu\"}") << QStringLiteral("a") << QStringLiteral("Older")
            << QString() << unchanged << -1;
    }

    // Asks for a new translation and writes the answer in a second step, as the request alone does
    // not change the file. An error from either step ends up in `refused`, so a row can expect it
    // without saying which step raised it.
    void retranslation()
    {
        QFETCH(QString, reply);
        QFETCH(QString, unitId);
        QFETCH(QString, source);
        QFETCH(QString, error);
        QFETCH(QStringList, targets);
        QFETCH(int, score);
        m_service.handler = [&](const QString &, const QJsonObject &,
                                const ServiceConnection::Reply &answer) { answer(reply); };
        // The id "a" twice: only the first in document order may change.
        const QString path = writeWorkingFile(
            document({unit(QStringLiteral("a"), QStringLiteral("Old"), QStringLiteral("Alt")),
                      unit(QStringLiteral("b"), QStringLiteral("Two"), QStringLiteral("Zwei")),
                      unit(QStringLiteral("a"), QStringLiteral("Old"), QStringLiteral("Alt2"))}));
        ParlvaneClient client;
        QFuture<ParlvaneClient::RetranslationResult> future = client.retranslateUnit(
            source, QStringLiteral("Alt"), Language::enUS, Language::de,
            QStringLiteral("Tone: formal"), QStringLiteral("shorter"), QUrl::fromLocalFile(path), unitId);
        const auto failure = failureOf(future);
        // The answer is written as the review writes it, where the request said.
        QString refused = failure ? failure->description() : QString();
        if (!failure) {
            // value_or(-1) turns a missing score into the -1 used in the rows.
            QCOMPARE(future.result().score.value_or(-1), score);
            QVERIFY(!future.result().feedback);
            try {
                // The source is passed along so that it can be compared with the file. In the
                // "Older" row the unit still reads "Old", so nothing is written and no error is
                // raised.
                UnitRetranslation::writeAnswer(path, unitId, source, future.result().translation);
            } catch (const LirnError &writeError) {
                refused = writeError.description();
            }
        }
        // An error about the file names it by its file name.
        QCOMPARE(refused, error.contains(u"%1") ? error.arg(QFileInfo(path).fileName()) : error);
        QStringList written;
        const XLIFFDocument after(FileAccess::readAll(path));
        for (const auto &u : after.files.first().body.translationUnits)
            written << u.target.value_or(QStringLiteral("<none>"));
        QCOMPARE(written, targets);

        const QJsonObject config = QJsonDocument::fromJson(m_service.argsOf(QStringLiteral("retranslateUnit"))
                                                               .value(QStringLiteral("configJSON"))
                                                               .toString()
                                                               .toUtf8())
                                       .object();
        // A retranslation has its own set of keys, thirteen against the sixteen of a whole job.
        // The count guards against extra ones, as only some of them are compared here.
        QCOMPARE(config.keys().size(), 13);
        QCOMPARE(config.value(QStringLiteral("skipBacktranslation")),
                 QJsonValue(!Settings::stored().backtranslationEnabled));
        QCOMPARE(config.value(QStringLiteral("feedback")).toString(), QStringLiteral("shorter"));
        // The file and the unit are named in the request even for a unit that does not exist; the
        // client does not check the id before it asks.
        QCOMPARE(config.value(QStringLiteral("xliffPath")).toString(), path);
        QCOMPARE(config.value(QStringLiteral("unitId")).toString(), unitId);
        QCOMPARE(config.value(QStringLiteral("skipJudging")), QJsonValue(false));
    }

    // A written answer rewrites only its unit's element: another unit in a layout of its own stays as
    // it was written.
    void retranslationRewritesOnlyItsUnit()
    {
        m_service.handler = [](const QString &, const QJsonObject &, const ServiceConnection::Reply &answer) {
            answer(QStringLiteral("{\"translation\":\"Neu & mehr\"}"));
        };
        // Gives unit b an indentation that the document writer would not produce. If the whole
        // file were written anew, the tab would turn back into spaces and the last comparison
        // would fail.
        const QByteArray written =
            document({unit(QStringLiteral("a"), QStringLiteral("Old"), QStringLiteral("Alt")),
                      unit(QStringLiteral("b"), QStringLiteral("Two"), QStringLiteral("Zwei"))})
                .xmlData()
                .replace("        <source>Two</source>", "\t<source>Two</source>");
        const QString path = m_dir.filePath(QStringLiteral("byhand_de.xliff"));
        FileAccess::writeAtomically(path, written);
        ParlvaneClient client;
        QFuture<ParlvaneClient::RetranslationResult> future =
            client.retranslateUnit(QStringLiteral("Old"), QStringLiteral("Alt"), Language::enUS, Language::de,
                                   QString(), QString(), QUrl::fromLocalFile(path), QStringLiteral("a"));
        QVERIFY(!failureOf(future));
        // The result has to be true, which tells a real write from the case where the source no
        // longer matches and the file is left alone.
        QVERIFY(UnitRetranslation::writeAnswer(path, QStringLiteral("a"), QStringLiteral("Old"),
                                               future.result().translation));
        // Compared byte by byte: the one difference is the target of unit a, with its "&" escaped
        // for XML. The copy is needed because replace() changes the array it is called on and
        // `written` is const.
        QCOMPARE(FileAccess::readAll(path),
                 QByteArray(written).replace("<target>Alt</target>", "<target>Neu &amp; mehr</target>"));
    }

    void backtranslation_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("error");
        // An empty list counts as a valid answer although two texts are sent, so the number of
        // answers is not held against the number of texts.
        QTest::newRow("empty list") << QStringLiteral("{\"backtranslations\":[]}") << QStringList()
                                    << QString();
        // The additional key "x" is ignored.
        QTest::newRow("texts") << QStringLiteral("{\"backtranslations\":[\"a\",\"b\"],\"x\":1}")
                               << QStringList{QStringLiteral("a"), QStringLiteral("b")} << QString();
        // One entry that is not text makes the whole answer invalid; the valid "a" before it is
        // not returned on its own.
        QTest::newRow("a number") << QStringLiteral("{\"backtranslations\":[\"a\",2]}") << QStringList()
                                  << QStringLiteral("Invalid backtranslation result");
        // The answer is a JSON array where an object is needed, so the list cannot be found and
        // the error is the same as for a bad entry.
        QTest::newRow("missing") << QStringLiteral("[]") << QStringList()
                                 << QStringLiteral("Invalid backtranslation result");
    }

    void backtranslation()
    {
        QFETCH(QString, reply);
        QFETCH(QStringList, expected);
        QFETCH(QString, error);
        m_service.handler = [&](const QString &, const QJsonObject &,
                                const ServiceConnection::Reply &answer) { answer(reply); };
        ParlvaneClient client;
        QFuture<QStringList> future = client.backtranslateTexts(
            {QStringLiteral("Hallo"), QStringLiteral("Welt")}, Language::enUS, Language::de);
        const auto failure = failureOf(future);
        // Success is compared as an empty error text, so one check covers the rows with and
        // without an expected error.
        QCOMPARE(failure ? failure->description() : QString(), error);
        if (!failure)
            QCOMPARE(future.result(), expected);
        const QJsonObject config =
            QJsonDocument::fromJson(m_service.argsOf(QStringLiteral("backtranslateTexts"))
                                        .value(QStringLiteral("configJSON"))
                                        .toString()
                                        .toUtf8())
                .object();
        // The whole object is compared, so these five keys are all that may be sent: no session
        // id, batch size or judging options as in a job.
        QCOMPARE(config, (QJsonObject{{QStringLiteral("texts"),
                                       QJsonArray{QStringLiteral("Hallo"), QStringLiteral("Welt")}},
                                      {QStringLiteral("sourceLanguage"), QStringLiteral("en-US")},
                                      {QStringLiteral("targetLanguage"), QStringLiteral("de")},
                                      {QStringLiteral("model"), QStringLiteral("gpt-5.4-nano")},
                                      {QStringLiteral("apiKey"), QStringLiteral("sk-test-key")}}));
    }
};

// Starts the tests with a QCoreApplication, which gives the sockets and futures their event loop
// without needing a display. The moc file included after it is needed because a class with
// Q_OBJECT is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestParlvaneClient)
#include "tst_ParlvaneClient.moc"
