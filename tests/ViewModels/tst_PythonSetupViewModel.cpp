#include "Drellin/ViewModels/PythonSetupViewModel.h"

#include "support/ScriptedSetupClient.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

struct Harness
{
    Harness(bool startFails, QStringList statuses)
    {
        auto owned = std::make_unique<ScriptedSetupClient>(startFails, std::move(statuses));
        client = owned.get();
        model = std::make_unique<PythonSetupViewModel>(std::move(owned));
    }
    ScriptedSetupClient *client;
    std::unique_ptr<PythonSetupViewModel> model;
};

const QString done = ScriptedSetupClient::readyStatus();

} // namespace

class TestPythonSetupViewModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void currentEnvironmentNeverShowsTheOverlay()
    {
        Harness h(false, {done});
        QSignalSpy needs(h.model.get(), &PythonSetupViewModel::needsSetupChanged);
        h.model->start();
        QCOMPARE(h.model->phase(), PythonSetupViewModel::Phase::checking);
        QTRY_VERIFY(h.model->isComplete());
        QCOMPARE(h.model->progress(), 1.0);
        QCOMPARE(h.model->phase(), PythonSetupViewModel::Phase::checking);
        QCOMPARE(needs.count(), 0);
        QTRY_COMPARE(h.client->invalidations, 1);
        QCOMPARE(h.client->polls, 2); // the completion lands after one more poll
    }

    void firstRunFollowsThePhases()
    {
        Harness h(false, {R"({"phase":"findingPython","progress":0.2,"statusText":"Finding Python..."})",
                          R"({"phase":"installingPackages","progress":0.7})", "", R"([1,2])", R"({})", done});
        h.model->start();
        QTRY_COMPARE(h.client->polls, 1);
        QCOMPARE(h.model->phase(), PythonSetupViewModel::Phase::findingPython);
        QCOMPARE(h.model->statusText(), QStringLiteral("Finding Python..."));
        QCOMPARE(h.model->progress(), 0.2);
        QVERIFY(h.model->needsSetup());
        QVERIFY(h.model->isRunning());
        QTRY_COMPARE(h.client->polls, 2);
        QCOMPARE(h.model->phase(), PythonSetupViewModel::Phase::installingPackages);
        QCOMPARE(h.model->statusText(), QStringLiteral("Finding Python...")); // absent key keeps the line
        // a failed call and an array change nothing; "{}" is phase idle with the rest kept
        QTRY_COMPARE(h.client->polls, 5);
        QCOMPARE(h.model->phase(), PythonSetupViewModel::Phase::idle);
        QCOMPARE(h.model->progress(), 0.7);
        QTRY_VERIFY(h.model->isComplete());
        QCOMPARE(h.model->progress(), 1.0);
    }

    void errorStatusFailsAndStopsPolling()
    {
        Harness h(false,
                  {R"({"phase":"failed","statusText":"x","isDone":false,"error":"uv exited with 2"})"});
        h.model->start();
        QTRY_COMPARE(h.model->phase(), PythonSetupViewModel::Phase::failed);
        QCOMPARE(h.model->failureMessage(), std::optional<QString>("uv exited with 2"));
        QCOMPARE(h.model->statusText(), QStringLiteral("Setup failed"));
        QVERIFY(h.model->needsSetup());
        QVERIFY(!h.model->isComplete());
        QTRY_COMPARE(h.client->invalidations, 1);
        QCOMPARE(h.client->polls, 1);

        // The way out of a failure: the setup starts over and the service is asked again.
        h.model->retry();
        QCOMPARE(h.client->starts, 2);
        QTRY_COMPARE(h.client->polls, 2);
        QCOMPARE(h.model->phase(), PythonSetupViewModel::Phase::failed);
    }

    void statusesWithAnErrorOrAFailedPhase_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("phase");
        QTest::addColumn<QString>("failure"); // empty: no failure message
        // Done with an error is no ready environment.
        QTest::newRow("done with error") << R"({"isDone":true,"error":"venv broken"})"
                                         << "failed"
                                         << "venv broken";
        QTest::newRow("numeric error") << R"({"phase":"checking","error":5})"
                                       << "checking"
                                       << "";
        QTest::newRow("failed phase without error") << R"({"phase":"failed","statusText":"Broken"})"
                                                    << "failed"
                                                    << "";
    }

    void statusesWithAnErrorOrAFailedPhase()
    {
        QFETCH(QString, status);
        QFETCH(QString, phase);
        QFETCH(QString, failure);
        Harness h(false, {status});
        h.model->start();
        QTRY_VERIFY(h.client->polls >= 1);
        QCOMPARE(PythonSetupViewModel::rawValue(h.model->phase()), phase);
        QCOMPARE(h.model->failureMessage(),
                 failure.isEmpty() ? std::nullopt : std::optional<QString>(failure));
        QVERIFY(h.model->needsSetup());
        QVERIFY(!h.model->isComplete());
    }

    // A service that keeps failing the status call is asked less often, then the setup fails
    // with the reason and Try Again asks anew; a single failed call changes nothing.
    void statusCallsThatKeepFailingEndInAFailure()
    {
        Harness h(false, {"", "", "", "", "", done});
        QElapsedTimer clock;
        clock.start();
        h.model->start();
        QTRY_COMPARE_WITH_TIMEOUT(h.model->phase(), PythonSetupViewModel::Phase::failed, 30000);
        // Five calls with growing pauses between them: 0.5 + 1 + 2 + 4 seconds, less the few
        // percent a coarse timer may fire early.
        QVERIFY(clock.elapsed() >= 7000);
        QCOMPARE(h.client->polls, 5);
        QVERIFY(h.model->needsSetup());
        QVERIFY(h.model->failureMessage().value_or(QString()).startsWith(
            u"The translation service does not report how its setup is going: "_s));
        QCOMPARE(h.client->invalidations, 1);

        h.model->retry();
        QCOMPARE(h.client->starts, 2);
        QTRY_VERIFY(h.model->isComplete());
        QCOMPARE(h.model->failureMessage(), std::nullopt);
    }

    // A service that cannot be started is a failed setup, not a finished one: the set-up
    // screen stays with the reason, and trying again asks the service again.
    void aStartThatFailsIsAFailedSetup()
    {
        Harness h(true, {done});
        h.model->start();
        QTRY_COMPARE(h.model->phase(), PythonSetupViewModel::Phase::failed);
        QVERIFY(!h.model->isComplete());
        QVERIFY(h.model->needsSetup());
        QCOMPARE(h.model->failureMessage(), u"no connection"_s);
        QCOMPARE(h.model->statusText(), u"Setup failed"_s);
        QCOMPARE(h.client->polls, 0);
        QCOMPARE(h.client->invalidations, 1);
        h.model->start(); // not idle any more
        QCOMPARE(h.client->starts, 1);

        h.client->startFails = false;
        h.model->retry();
        QCOMPARE(h.client->starts, 2);
        QTRY_VERIFY(h.model->isComplete());
        QCOMPARE(h.model->failureMessage(), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestPythonSetupViewModel)
#include "tst_PythonSetupViewModel.moc"
