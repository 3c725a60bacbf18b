#include "Drellin/ViewModels/PythonSetupViewModel.h"

#include "support/ScriptedSetupClient.h"

#include <QSignalSpy>
#include <QtTest>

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

    void doneWinsOverErrorAndNonTextErrorsAreIgnored_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("completes");
        QTest::newRow("done with error") << R"({"isDone":true,"error":"ignored"})" << true;
        QTest::newRow("numeric error") << R"({"phase":"checking","error":5})" << false;
        QTest::newRow("failed phase without error") << R"({"phase":"failed","statusText":"Broken"})" << false;
    }

    void doneWinsOverErrorAndNonTextErrorsAreIgnored()
    {
        QFETCH(QString, status);
        QFETCH(bool, completes);
        Harness h(false, {status});
        h.model->start();
        if (completes) {
            QTRY_VERIFY(h.model->isComplete());
            QCOMPARE(h.model->failureMessage(), std::nullopt);
        } else {
            QTRY_VERIFY(h.client->polls >= 1);
            QCOMPARE(h.model->failureMessage(), std::nullopt);
            QVERIFY(!h.model->isComplete());
        }
    }

    void failedStartCompletesAtOnceWithoutPolling()
    {
        Harness h(true, {done});
        h.model->start();
        QTRY_VERIFY(h.model->isComplete());
        QVERIFY(!h.model->needsSetup());
        QCOMPARE(h.client->polls, 0);
        QCOMPARE(h.client->invalidations, 0);
        h.model->start(); // not idle any more
        QCOMPARE(h.client->starts, 1);
    }
};

QTEST_GUILESS_MAIN(TestPythonSetupViewModel)
#include "tst_PythonSetupViewModel.moc"
