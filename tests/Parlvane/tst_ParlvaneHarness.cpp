#include "support/FakeServer.h"
#include "support/ParlvaneHarness.h"

#include <QProcess>
#include <QTcpSocket>
#include <QtTest>

#include <cstdio>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

// Set in the second process of this program, which starts the stand-ins and aborts.
constexpr char abortingProcessVariable[] = "LIRN_TEST_ABORTING_PROCESS";

// Whether something still answers on the loopback port.
bool answersOn(int port)
{
    QTcpSocket socket;
    socket.connectToHost(u"127.0.0.1"_s, quint16(port));
    return socket.waitForConnected(2000);
}

} // namespace

class TestParlvaneHarness : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A test that ends by an abort (a QFATAL, the watchdog) runs no destructor: its stand-ins
    // end with it, rather than answering no one and keeping the run's output open until the
    // run's own time limit ends the test as a stall.
    void aTestThatAbortsTakesItsStandInsWithIt()
    {
        if (qEnvironmentVariableIsSet(abortingProcessVariable)) {
            ParlvaneHarness harness;
            FakeServer reporting;
            if (!harness.startFakeOpenAI() || !reporting.start(u"fake_reporting.py"_s))
                std::abort();
            std::printf("STAND-INS %d %d\n", QUrl(qEnvironmentVariable("OPENAI_BASE_URL")).port(),
                        reporting.port());
            std::fflush(stdout);
            std::abort();
        }

        QProcess aborting;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(abortingProcessVariable), u"1"_s);
        aborting.setProcessEnvironment(environment);
        aborting.start(QCoreApplication::applicationFilePath(),
                       {u"ParlvaneHarness"_s, u"aTestThatAbortsTakesItsStandInsWithIt"_s});
        QVERIFY2(aborting.waitForFinished(120000), "the aborting test did not end");
        QCOMPARE(aborting.exitStatus(), QProcess::CrashExit);
        const QString said = QString::fromUtf8(aborting.readAllStandardOutput());
        const QStringList ports = said.section(u"STAND-INS "_s, 1).section(u'\n', 0, 0).split(u' ');
        QVERIFY2(ports.size() == 2, qPrintable(u"the aborting test named no stand-ins: "_s + said));
        for (const QString &port : ports) {
            QVERIFY2(port.toInt() > 0, qPrintable(said));
            QVERIFY2(QTest::qWaitFor([&] { return !answersOn(port.toInt()); }, 10000),
                     qPrintable(u"a stand-in still answers on port "_s + port));
        }
    }
};

QTEST_GUILESS_MAIN(TestParlvaneHarness)
#include "tst_ParlvaneHarness.moc"
