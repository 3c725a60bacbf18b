/*
 * Runs PythonHelper and PythonWorkerPool against real processes of a small stub script, which is
 * written where the interpreter is looked for before any worker starts. A test sends a method name
 * with arguments; the stub answers with a line on standard output or dies, and the completion
 * stores the resulting WorkerReply in an Outcomes. The test waits for the expected count there and
 * only then looks at the replies. The reply table shares one helper across its rows, while each
 * pool test makes a pool of its own and shuts it down.
 */
#include "Parlvane/PythonHelper.h"
#include "Parlvane/PythonWorkerPool.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QMutex>
#include <QSet>
#include <QTest>

using namespace parlvane;

namespace {

// Stands in for the environment's interpreter: ignores the worker script it is given and serves
// a few methods of its own, so the tests decide what a worker replies.
const char stubInterpreter[] = R"(#!/usr/bin/env python3
import json, os, signal, sys, time
for raw in sys.stdin:
    request = json.loads(raw)
    method, args = request["method"], request["args"]
    if method == "raw":
        sys.stdout.write(args[0] + "\n")
    elif method == "die":
        sys.exit(0)
    elif method == "traceback":
        sys.stderr.write("[Helper] calling the model\n")
        raise ValueError("the key sk-live0123456789abcdef was refused")
    elif method == "killed":
        os.kill(os.getpid(), signal.SIGKILL)
    elif method == "flood":
        for n in range(500):
            sys.stderr.write(f"[OpenAI] line {n} " + "x" * 100 + "\n")
        sys.stderr.write("last words")
        sys.exit(1)
    elif method == "note":
        sys.stderr.write(args[0] + "\n")
        sys.stderr.flush()
        sys.stdout.write(json.dumps({"result": "noted"}) + "\n")
    else:
        if method == "sleep":
            time.sleep(args[0])
        value = args if method == "array" else (args[0] if method == "echo" else str(os.getpid()))
        sys.stdout.write(json.dumps({"result": value}) + "\n")
    sys.stdout.flush()
)";

// Gathers the replies of one or more requests. Appending and counting take the lock, so a
// completion may run on another thread than the test's.
struct Outcomes
{
    QMutex lock;
    // The tests read this list without the lock, which holds only because they first wait until
    // count() shows that each expected reply has arrived.
    QList<WorkerReply> replies;

    // The completion keeps a pointer to this object, so the Outcomes must outlive every request it
    // was handed to. One object may serve several requests; their replies are stored in the order
    // they complete, not the order they were sent.
    PythonHelper::Completion record()
    {
        return [this](const WorkerReply &reply) {
            QMutexLocker locker(&lock);
            replies.append(reply);
        };
    }
    qsizetype count()
    {
        QMutexLocker locker(&lock);
        return replies.size();
    }
};

} // namespace

class tst_PythonWorkerPool : public QObject
{
    Q_OBJECT

    std::unique_ptr<PythonHelper> m_worker; // one worker serves every row of the reply table

private Q_SLOTS:
    void initTestCase()
    {
        const QString python = PythonHelper::pythonBinary();
        QVERIFY(QDir().mkpath(QFileInfo(python).absolutePath()));
        QFile file(python);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(stubInterpreter);
        // Closed before the first launch: this writes out what is buffered, and Linux refuses to
        // execute a file that is still open for writing.
        file.close();
        // The stub is started through its "#!" line, which needs the execute permission.
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        m_worker = std::make_unique<PythonHelper>(0);
    }

    void cleanupTestCase() { m_worker.reset(); }

    void repliesAreJudged_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("array");
        QTest::addColumn<QString>("domain");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("shown"); // the end of the error's text
        const QString helper = QStringLiteral("Parlvane.PythonHelperError");
        QTest::newRow("result with null error")
            << R"({"error": null, "result": "x"})" << false << "" << 0 << "";
        // Code 2 marks an error the worker itself reported, as opposed to code 3 in the rows
        // below, where the line is not an acceptable reply.
        QTest::newRow("error wins over result")
            << R"({"error": "bad", "result": "x"})" << false << helper << 2 << ": bad";
        QTest::newRow("number result") << R"({"result": 5})" << false << helper << 3 << R"(: {"result": 5})";
        QTest::newRow("array reply") << R"([1])" << false << helper << 3 << ": [1]";
        // A line that is no reply is the worker's fault, told by its text; the parser's code
        // never stands for one of the service's.
        QTest::newRow("bare string") << R"("text")" << false << helper << 3 << R"(: "text")";
        QTest::newRow("empty line") << "" << false << helper << 3 << ": (an empty line)";
        QTest::newRow("a library's chatter") << "Loading plugins..." << false << helper << 3
                                             << ": Loading plugins...";
        QTest::newRow("cut-off array") << "[1, 2" << false << helper << 3 << ": [1, 2";
        QTest::newRow("a key in the line is masked")
            << "auth sk-live0123456789abcdef" << false << helper << 3 << ": auth sk-***";
        QTest::newRow("array of strings") << R"({"result": ["a", "b"]})" << true << "" << 0 << "";
        // One element that is not a string spoils the whole array; the "a" before it is not
        // delivered on its own.
        QTest::newRow("array holding a number")
            << R"({"result": ["a", 1]})" << true << helper << 3 << R"(: {"result": ["a", 1]})";
        QTest::newRow("string for an array") << R"({"result": "a"})" << true << helper << 3
                                             << R"(: {"result": "a"})";
    }

    // The stub's "raw" method writes the row's line back unchanged, so the line reaches the
    // helper's parser exactly as given in the table.
    void repliesAreJudged()
    {
        QFETCH(QString, line);
        QFETCH(bool, array);
        QFETCH(QString, domain);
        QFETCH(int, code);
        QFETCH(QString, shown);
        Outcomes outcomes;
        if (array)
            m_worker->requestAsyncArray(QStringLiteral("raw"), {line}, outcomes.record());
        else
            m_worker->requestAsync(QStringLiteral("raw"), {line}, outcomes.record());
        QTRY_COMPARE_WITH_TIMEOUT(outcomes.count(), 1, 60000);
        const WorkerReply reply = outcomes.replies.first();
        // A reply without error is compared as an empty domain, so an unexpected error or a
        // missing one fails here, before the code and text are looked at.
        QCOMPARE(reply.error ? reply.error->domain() : QString(), domain);
        if (reply.error) {
            QCOMPARE(reply.error->code(), code);
            // Only the end is compared; what the description says before the quoted line is left
            // open.
            QVERIFY2(reply.error->description().endsWith(shown), qPrintable(reply.error->description()));
        }
        if (!reply.error)
            QVERIFY(array ? reply.result.isArray() : reply.result.isString());

        // The worker answers the next request normally, whatever the last reply was.
        m_worker->requestAsync(QStringLiteral("echo"), {QStringLiteral("two\nlines")}, outcomes.record());
        QTRY_COMPARE_WITH_TIMEOUT(outcomes.count(), 2, 60000);
        // The value holds a line break on purpose: requests and replies are one line each, so it
        // must travel escaped inside the JSON and come back as a real line break.
        QCOMPARE(outcomes.replies.last().result.toString(), QStringLiteral("two\nlines"));
    }

    void sequentialRequestsShareOneProcess()
    {
        auto pool = std::make_shared<PythonWorkerPool>(8);
        Outcomes outcomes;
        // Each round waits for its reply before the next request is sent, so a worker is idle
        // every time. Ten replies with a single process id show that it is reused, though the pool
        // could start eight.
        for (int round = 1; round <= 10; ++round) {
            pool->execute(QStringLiteral("pid"), {}, outcomes.record());
            QTRY_COMPARE_WITH_TIMEOUT(outcomes.count(), round, 60000);
        }
        QSet<QString> pids;
        for (const auto &reply : std::as_const(outcomes.replies))
            pids.insert(reply.result.toString());
        QCOMPARE(pids.size(), 1);
        pool->shutdown();
    }

    void ninthRequestWaitsForAFreeWorker()
    {
        auto pool = std::make_shared<PythonWorkerPool>(8);
        Outcomes outcomes;
        // Each request sleeps half a second, long enough for all nine to be submitted while the
        // first eight still hold their workers.
        for (int index = 0; index < 9; ++index)
            pool->execute(QStringLiteral("sleep"), {0.5}, outcomes.record());
        QTRY_COMPARE_WITH_TIMEOUT(outcomes.count(), 9, 60000);
        QSet<QString> pids;
        for (const auto &reply : std::as_const(outcomes.replies)) {
            QVERIFY(!reply.error);
            pids.insert(reply.result.toString());
        }
        // The stub answers "sleep" with its process id. Nine replies from eight processes mean
        // that the ninth request started no process of its own but went to a worker that had
        // become free.
        QCOMPARE(pids.size(), 8);
        pool->shutdown();
    }

    // The opening tells the two cases apart: a worker that wrote nothing to standard error is
    // reported as an unexpected end of output with its exit status or signal, one that did write
    // is reported as crashed, with that text after the status.
    void deadWorkerFailsOnlyItsRequest_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("opening");
        QTest::addColumn<QString>("ending");
        QTest::newRow("silent exit")
            << "die"
            << "Python I/O error: EOF from Python worker (process ended unexpectedly: exit status 0)"
            << "";
        QTest::newRow("killed") << "killed"
                                << "Python I/O error: EOF from Python worker (process ended unexpectedly: "
                                   "killed by signal 9)"
                                << "";
        // Its standard error says why, with the key masked.
        QTest::newRow("traceback")
            << "traceback"
            << "Python I/O error: Python worker crashed (exit status 1): [Helper] calling "
               "the model\nTraceback (most recent call last):"
            << "ValueError: the key sk-*** was refused";
        // Only the end of a long report: its last lines.
        QTest::newRow("long report") << "flood"
                                     << "Python I/O error: Python worker crashed (exit status 1): "
                                     << "[OpenAI] line 499 " + QString(100, QLatin1Char('x')) +
                                            "\nlast words";
    }

    void deadWorkerFailsOnlyItsRequest()
    {
        QFETCH(QString, method);
        QFETCH(QString, opening);
        QFETCH(QString, ending);
        auto pool = std::make_shared<PythonWorkerPool>(8);
        Outcomes earlier;
        // What the worker wrote while it served an earlier request explains nothing now.
        pool->execute(QStringLiteral("note"), {QStringLiteral("[Job] done: 12 completed")}, earlier.record());
        // The reply must be in before the next request, so that the same idle worker takes it. The
        // stub flushes its note to standard error before replying, so the note is already written
        // by then.
        QTRY_COMPARE_WITH_TIMEOUT(earlier.count(), 1, 60000);
        Outcomes outcomes;
        pool->execute(method, {}, outcomes.record());
        QTRY_COMPARE_WITH_TIMEOUT(outcomes.count(), 1, 60000);
        QVERIFY(outcomes.replies.first().error);
        QCOMPARE(outcomes.replies.first().error->code(), int(PythonHelperError::Case::ioError));
        const QString description = outcomes.replies.first().error->description();
        QVERIFY2(description.startsWith(opening) && description.endsWith(ending), qPrintable(description));
        QVERIFY2(!description.contains(QStringLiteral("done: 12")), qPrintable(description));
        // The "flood" method writes about 59,400 characters: 500 lines of 117 to 119 each, then
        // "last words" with no line end. The description has to stay under 2,200, so nearly all of
        // it is dropped from the front.
        QVERIFY2(description.size() < 2200, qPrintable(description));

        // The same worker comes back first and starts a fresh process.
        pool->execute(QStringLiteral("echo"), {QStringLiteral("again")}, outcomes.record());
        QTRY_COMPARE_WITH_TIMEOUT(outcomes.count(), 2, 60000);
        QVERIFY(!outcomes.replies.last().error);
        QCOMPARE(outcomes.replies.last().result.toString(), QStringLiteral("again"));
        pool->shutdown();
    }

    void shutdownFailsWaitingAndLaterCallers()
    {
        // Two workers and two sleeping requests leave none free, so the three "echo" requests that
        // follow have to wait in the pool.
        auto pool = std::make_shared<PythonWorkerPool>(2);
        Outcomes running;
        Outcomes waiting;
        pool->execute(QStringLiteral("sleep"), {0.3}, running.record());
        pool->execute(QStringLiteral("sleep"), {0.3}, running.record());
        for (int index = 0; index < 3; ++index)
            pool->execute(QStringLiteral("echo"), {QStringLiteral("late")}, waiting.record());
        pool->shutdown();
        // A repeated shutdown must be harmless to the callers already failed by the first.
        pool->shutdown();
        pool->execute(QStringLiteral("echo"), {QStringLiteral("after")}, waiting.record());
        // Four replies: the three requests that were waiting and the one sent after the shutdown,
        // all failed with the same message.
        QTRY_COMPARE_WITH_TIMEOUT(waiting.count(), 4, 60000);
        // The two requests already running are answered as well, whether with a result or an
        // error. Waiting for them also keeps their Outcomes alive until its last use.
        QTRY_COMPARE_WITH_TIMEOUT(running.count(), 2, 60000);
        for (const auto &reply : std::as_const(waiting.replies))
            QCOMPARE(reply.error->description(),
                     QStringLiteral("Python launch failed: Worker pool has been shut down"));
    }

    void missingInterpreterFailsTheLaunch()
    {
        const QString python = PythonHelper::pythonBinary();
        const QString aside = python + QStringLiteral(".aside");
        QVERIFY(QFile::rename(python, aside));
        // A failed check returns from the function at once; the guard puts the stub back even
        // then, for whatever launches a worker later.
        const auto restore = qScopeGuard([&] { QFile::rename(aside, python); });
        // A helper of its own, because the shared one may already have a running process and would
        // then need no launch.
        PythonHelper worker(3);
        Outcomes outcomes;
        worker.requestAsync(QStringLiteral("echo"), {QStringLiteral("x")}, outcomes.record());
        QTRY_COMPARE_WITH_TIMEOUT(outcomes.count(), 1, 60000);
        QCOMPARE(outcomes.replies.first().error->description(),
                 QStringLiteral("Python launch failed: Python not found"));
        // A failed launch carries code 0, so the presence of an error has to be judged by the
        // error itself and not by a nonzero code.
        QCOMPARE(outcomes.replies.first().error->code(), 0);

        worker.terminate();
        worker.requestAsync(QStringLiteral("echo"), {QStringLiteral("x")}, outcomes.record());
        QTRY_COMPARE_WITH_TIMEOUT(outcomes.count(), 2, 60000);
        // The interpreter is still missing here, yet the message differs from the first: that the
        // worker was terminated is noticed before any interpreter is looked for.
        QCOMPARE(outcomes.replies.last().error->description(),
                 QStringLiteral("Python launch failed: Worker has been terminated"));
    }
};

// Runs the tests with an event loop but without a display. The class is declared in a source file,
// so the code moc generates for it has to be included below.
QTEST_GUILESS_MAIN(tst_PythonWorkerPool)
#include "tst_PythonWorkerPool.moc"
