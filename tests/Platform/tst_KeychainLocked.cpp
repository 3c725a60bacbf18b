#include "Platform/Keychain.h"
#include "Platform/PrivateKeyringSession.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <unistd.h>

namespace {

const char stoppedKeyringStarter[] = "LIRN_TEST_STOPPED_KEYRING_STARTER";

// The state letter of a process, 'T' while it is stopped; nothing once it has gone.
char processState(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    const qsizetype end = line.lastIndexOf(')');
    return end >= 0 && end + 2 < line.size() ? line.at(end + 2) : 0;
}

// Starts a private keyring, stops it, says its daemon's and bus's pids, and leaves them running.
int startAndLeaveAStoppedKeyring()
{
    int argc = 1;
    char name[] = "stopped-keyring-starter";
    char *argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    // Ended with the process where it fails; left running by the _Exit below where it works.
    const auto session = std::make_unique<PrivateKeyringSession>();
    if (!session->start() || !session->suspend())
        return 1;
    const QDeadlineTimer deadline(10000);
    while (processState(session->keyringPid()) != 'T') {
        if (deadline.hasExpired())
            return 1;
        QThread::msleep(10);
    }
    std::printf("%lld %lld\n", session->keyringPid(), session->busPid());
    std::fflush(stdout);
    std::_Exit(0);
}

} // namespace

// A locked keyring is a failure on every operation, never "no item": nothing may be taken as
// absent, deleted or replaced while the keyring cannot be opened.
class TestKeychainLocked : public QObject
{
    Q_OBJECT

public:
    static void initMain()
    {
        if (qEnvironmentVariableIsSet(stoppedKeyringStarter))
            std::exit(startAndLeaveAStoppedKeyring());
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_session.start()); }

    // A keyring stopped by a test stays stopped until the test continues it, whatever happens to
    // the processes that started the test run: here the process that started it is the last of
    // its process group with a parent outside the group, as the shell that starts a test run is,
    // and it ends while the keyring is stopped.
    void aStoppedKeyringStaysStoppedWhenItsStarterEnds()
    {
        QProcess starter;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(stoppedKeyringStarter), QStringLiteral("1"));
        starter.setProcessEnvironment(environment);
        starter.setProgram(QCoreApplication::applicationFilePath());
        starter.setArguments({QStringLiteral("KeychainLocked")});
        starter.setChildProcessModifier([] { ::setpgid(0, 0); });
        starter.start();
        QVERIFY(starter.waitForFinished(60000));
        QCOMPARE(starter.exitCode(), 0);
        const QList<QByteArray> pids = starter.readAllStandardOutput().trimmed().split(' ');
        QCOMPARE(pids.size(), 2);
        const qint64 keyring = pids.first().toLongLong();
        const qint64 bus = pids.last().toLongLong();
        const auto stop = qScopeGuard([keyring, bus] {
            ::kill(pid_t(keyring), SIGCONT);
            ::kill(pid_t(keyring), SIGTERM);
            ::kill(pid_t(bus), SIGTERM);
        });
        QTest::qWait(200);
        QCOMPARE(processState(keyring), 'T');
    }

    void lockedItemsAreFailuresNotAbsences()
    {
        const Keychain keychain(QStringLiteral("com.quelvorn.app"));
        keychain.store(QStringLiteral("apiKey"), QStringLiteral("sk-locked-away"));
        QVERIFY(m_session.lockAll());

        try {
            keychain.read(QStringLiteral("apiKey"));
            QFAIL("a locked item was read");
        } catch (const KeychainError &error) {
            QVERIFY(!error.description().contains(u"sk-locked-away"));
        }
        QVERIFY_THROWS_EXCEPTION(KeychainError, keychain.remove(QStringLiteral("apiKey")));
        QVERIFY_THROWS_EXCEPTION(KeychainError,
                                 keychain.store(QStringLiteral("apiKey"), QStringLiteral("sk-new")));
        QCOMPARE(PrivateKeyringSession::itemCount("com.quelvorn.app", "apiKey"), 1);
        // Attributes stay searchable in a locked keyring: an account that has no item is absent.
        QCOMPARE(keychain.read(QStringLiteral("ascPrivateKey")), std::nullopt);
    }

private:
    PrivateKeyringSession m_session;
};

QTEST_GUILESS_MAIN(TestKeychainLocked)
#include "tst_KeychainLocked.moc"
