#include "Drellin/Services/TranslationEngine.h"

#include <QtTest>

#include <deque>

using Constants::Language;
using Kind = TranslationEvent::Kind;

namespace {

// Answers each request on the next turn of the event loop: texts listed in `failures` fail with
// their queued error descriptions first, then everything succeeds.
class ScriptedService : public XPCParlvaneProtocol
{
public:
    // Keyed by source text. Each request for a text uses up one description, so two queued entries
    // mean two failures and then a success on the third request.
    QHash<QString, std::deque<QString>> failures;
    QStringList requests;
    bool silent{false};
    int inFlight{0};
    int maxInFlight{0};

    void performTranslation(const QString &, const QString &targetLanguage, const QString &sourceText,
                            const QString &, const QString &, const QString &, StringReply reply) override
    {
        // Recorded per attempt, not per unit, so the length of this list is the number of attempts
        // made.
        requests << sourceText;
        maxInFlight = std::max(maxInFlight, ++inFlight);
        std::optional<LirnError> error;
        // A text without scripted failures gets an empty queue here and so succeeds at once.
        auto &queue = failures[sourceText];
        if (!queue.empty()) {
            error = LirnError(QStringLiteral("Parlvane.PythonHelperError"), 2, queue.front());
            queue.pop_front();
        }
        const QString answer =
            silent ? QString() : QLatin1Char('[') + targetLanguage + QStringLiteral("] ") + sourceText;
        QTimer::singleShot(0, [this, reply, error, answer] {
            // Lowered before the reply, so that a request the engine starts from within the reply
            // is not counted on top of the one that just ended.
            --inFlight;
            reply(error ? QString() : answer, error);
        });
    }
    // The remaining calls drop their reply; an engine waiting on one of them would run into the
    // time limit in await.
    void performBatchTranslation(const QString &, const QString &, const QStringList &, const QString &,
                                 const QString &, const QString &, StringListReply) override
    {}
    void processXLIFF(const QString &, const QString &, StringReply) override {}
    void releaseJob(const QString &) override {}
    void retranslateUnit(const QString &, StringReply) override {}
    void backtranslateTexts(const QString &, StringReply) override {}
    void readProgressLines(const QString &, StringReply) override {}
    void startPythonSetup(ErrorReply) override {}
    void getPythonSetupStatus(StringReply) override {}
};

TranslationUnit engineUnit(const QString &text)
{
    TranslationUnit made;
    made.fileId = QStringLiteral("F");
    made.sourceLanguage = Language::enUS;
    made.targetLanguage = Language::de;
    made.sourceText = text;
    return made;
}

struct Recorder
{
    QList<TranslationEvent> events;
    TranslationEngine::EventHandler handler()
    {
        // The handler points back at this recorder, which must therefore outlive the engine's
        // work.
        return [this](const TranslationEvent &event) { events.append(event); };
    }
    QList<Kind> kinds() const
    {
        QList<Kind> result;
        for (const auto &event : events)
            result << event.kind;
        return result;
    }
};

// Waits up to ten seconds while still handling events; blocking in result() straight away would
// keep the service's timers on this thread from firing. On a timeout the failure is recorded and
// the caller goes on with a default-constructed value.
template <typename T> T await(QFuture<T> future)
{
    if (!QTest::qWaitFor([&] { return future.isFinished(); }, 10000)) {
        QTest::qFail("the engine did not finish", __FILE__, __LINE__);
        return T();
    }
    return future.result();
}

const RetryPolicy fastPolicy{3, 0.05};

} // namespace

class TestTranslationEngine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void unitsRunInBatchesOfTen()
    {
        auto service = std::make_shared<ScriptedService>();
        TranslationEngine engine(service, fastPolicy);
        QList<TranslationUnit> units;
        for (int i = 0; i < 25; ++i)
            units << engineUnit(QStringLiteral("u%1").arg(i));
        Recorder recorder;
        int startedWhenFirstBatchDone = -1;
        auto handler = [&](const TranslationEvent &event) {
            recorder.events.append(event);
            int completed = 0, started = 0;
            for (const auto &e : recorder.events) {
                completed += e.kind == Kind::completed;
                started += e.kind == Kind::started;
            }
            // The count of completed units can still be 10 when later events arrive, so only the
            // first such moment is kept. Had an eleventh unit started before the first ten were
            // done, the value would be above 10.
            if (completed == 10 && startedWhenFirstBatchDone < 0)
                startedWhenFirstBatchDone = started;
        };
        const QList<TranslationUnit> done =
            await(engine.translateUnits(units, QStringLiteral("tone"), handler));
        QCOMPARE(done.size(), 25);
        QCOMPARE(startedWhenFirstBatchDone, 10);
        QVERIFY(service->maxInFlight <= 10);
        // Gathered in a set because the order within a batch is left open: the first ten results
        // must be ten different units, u0 and u9 among them.
        QSet<QString> firstBatch;
        for (int i = 0; i < 10; ++i)
            firstBatch.insert(done.at(i).sourceText);
        QCOMPARE(firstBatch.size(), 10);
        QVERIFY(firstBatch.contains(QStringLiteral("u0")) && firstBatch.contains(QStringLiteral("u9")));
        QCOMPARE(done.last().sourceText, QStringLiteral("u24"));
        QCOMPARE(done.first().state, UnitTranslationState::completed);
        QVERIFY(await(engine.translateUnits({}, {}, handler)).isEmpty());
    }

    void retryFollowsThePolicy_data()
    {
        QTest::addColumn<QStringList>("failures");
        QTest::addColumn<QList<Kind>>("kinds");
        QTest::addColumn<int>("attempts");
        QTest::addColumn<bool>("completed");
        QTest::newRow("unauthorized fails at once") << QStringList{QStringLiteral("HTTP 401 Unauthorized")}
                                                    << QList<Kind>{Kind::started, Kind::failed} << 1 << false;
        QTest::newRow("two network failures, then success")
            << QStringList{QStringLiteral("Connection reset"), QStringLiteral("Timed out")}
            << QList<Kind>{Kind::started, Kind::retrying, Kind::retrying, Kind::completed} << 3 << true;
        // The fourth description must stay in the queue: with a limit of three attempts, the last
        // error is still "Connection reset".
        QTest::newRow("three network failures")
            << QStringList{QStringLiteral("Connection reset"), QStringLiteral("Connection reset"),
                           QStringLiteral("Connection reset"), QStringLiteral("never asked")}
            << QList<Kind>{Kind::started, Kind::retrying, Kind::retrying, Kind::failed} << 3 << false;
    }

    void retryFollowsThePolicy()
    {
        QFETCH(QStringList, failures);
        QFETCH(QList<Kind>, kinds);
        QFETCH(int, attempts);
        QFETCH(bool, completed);
        auto service = std::make_shared<ScriptedService>();
        for (const QString &failure : failures)
            service->failures[QStringLiteral("Hello")].push_back(failure);
        TranslationEngine engine(service, fastPolicy);
        Recorder recorder;
        const TranslationUnit done =
            await(engine.performTranslationWithRetry(engineUnit(QStringLiteral("Hello")), {}, recorder.handler()));
        QCOMPARE(recorder.kinds(), kinds);
        QCOMPARE(service->requests.size(), attempts);
        QCOMPARE(done.attemptCount, attempts);
        QCOMPARE(done.state, completed ? UnitTranslationState::completed : UnitTranslationState::failed);
        // A unit that succeeds after failures must no longer carry the error of an earlier
        // attempt.
        QCOMPARE(done.lastError.has_value(), !completed);
        QVERIFY(done.lastAttemptAt);
        // The unauthorized row has only two events, so positions 1 and 2 are read as retries only
        // where the row expects some. The event names the attempt about to start (2), while its
        // unit counts those already made (1).
        if (kinds.contains(Kind::retrying)) {
            const TranslationEvent &retry = recorder.events.at(1);
            QCOMPARE(retry.attempt, 2);
            QCOMPARE(retry.maxAttempts, 3);
            QCOMPARE(retry.unit.attemptCount, 1);
            QCOMPARE(retry.unit.state, UnitTranslationState::inProgress);
            QVERIFY(retry.unit.lastError);
            QCOMPARE(recorder.events.at(2).attempt, 3);
        }
        // The last event carries the description of the last attempt: index 0 after one attempt,
        // index 2 after three.
        if (!completed)
            QCOMPARE(recorder.events.last().error, failures.at(attempts - 1));
        // Every permit came back.
        QCOMPARE(engine.semaphore().count(), engine.semaphore().limit());
    }

    void retryUnitSendsNoEventsAndEmptyRepliesComplete()
    {
        auto service = std::make_shared<ScriptedService>();
        service->silent = true;
        TranslationEngine engine(service, fastPolicy);
        const TranslationUnit done = await(engine.retryUnit(engineUnit(QStringLiteral("Hi")), {}));
        QCOMPARE(done.state, UnitTranslationState::completed);
        // The target must be present though empty; a missing value would not compare equal.
        QCOMPARE(done.targetText, std::optional<QString>(QString()));
    }
};

// Provides the core application whose event loop the timers need, without a display.
QTEST_GUILESS_MAIN(TestTranslationEngine)
#include "tst_TranslationEngine.moc"
