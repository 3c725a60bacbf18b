// Ending the application while it starts for the first time, the Python environment not yet
// built: by SIGTERM (the session ending right after an autostart, `timeout`, `kill`), SIGHUP or
// SIGINT (the terminal it was started from closed, or Ctrl+C), Ctrl+Q or the window's close
// button. Whenever it comes, the application ends with status 0 (or by the signal itself, when it
// comes before the application takes it), never by a crash and never hanging: the window goes
// while the setup's call to the service is still under way, which then fails, and nothing of that
// reaches the window.
#include "Drellin/App/LirnApplication.h"
#include "Drellin/ViewModels/PythonSetupViewModel.h"
#include "Drellin/Views/MainWindow.h"

#include "support/TestEnvironment.h"

#include <QAction>
#include <QApplication>
#include <QScopeGuard>
#include <QtTest>

#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// How the application of the test is ended once its window shows.
constexpr char quitOnceShown[] = "LIRN_QUIT_ONCE_SHOWN";

// Once the window shows, and its setup has asked the service to start, ends the application the
// way `how` names, on the event loop's next turn: the setup's start is then still under way.
class QuittingOnceShown : public QObject
{
public:
    QuittingOnceShown(QString how, QObject *parent)
        : QObject(parent)
        , m_how(std::move(how))
    {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *window = qobject_cast<MainWindow *>(watched);
        if (event->type() == QEvent::Show && window && !std::exchange(m_quit, true))
            QMetaObject::invokeMethod(
                this, [this, window] { quit(window); }, Qt::QueuedConnection);
        return false;
    }

private:
    void quit(MainWindow *window)
    {
        const bool starting = window->pythonSetup()->phase() == PythonSetupViewModel::Phase::checking;
        MainWindow::printLine(starting ? "Quitting while the setup starts"
                                       : "Quitting once the setup started");
        if (m_how == u"Ctrl+Q"_s) {
            // What the menu's quit key does.
            for (QAction *action : window->findChildren<QAction *>()) {
                if (action->text() == u"Quit Lirn Translate"_s)
                    action->trigger();
            }
        } else if (m_how == u"close button"_s) {
            window->close();
        } else {
            ::raise(m_how == u"SIGHUP"_s ? SIGHUP : m_how == u"SIGINT"_s ? SIGINT : SIGTERM);
        }
    }

    QString m_how;
    bool m_quit{false};
};

// The application itself, as `lirn` runs it, ended as `how` says once its window shows.
int runTheApplicationEndedOnceShown(const QString &how)
{
    static QString ending;
    ending = how;
    qAddPreRoutine([] { qApp->installEventFilter(new QuittingOnceShown(ending, qApp)); });
    int argc = 1;
    char name[] = "lirn";
    char *argv[] = {name, nullptr};
    return LirnApplication::run(argc, argv);
}

// Each row starts as the first start does: nothing of the application in the home yet.
void forgetEarlierStarts()
{
    for (const QString &folder : {u".lirn"_s, u".local"_s})
        QDir(QDir::home().filePath(folder)).removeRecursively();
}

QByteArray readAllOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The application of the test, ended as `how` says once its window shows: it ends normally.
void endTheApplicationOnceShown(const QString &how)
{
    QProcess application;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(quitOnceShown), how);
    application.setProcessEnvironment(environment);
    application.setProcessChannelMode(QProcess::MergedChannels);
    // Started as from a terminal, whatever this test's own starter chose to ignore.
    application.setChildProcessModifier([] {
        ::signal(SIGHUP, SIG_DFL);
        ::signal(SIGINT, SIG_DFL);
    });
    application.start(QCoreApplication::applicationFilePath(), {u"QuitWhileStarting"_s});
    QVERIFY(application.waitForFinished(60000));
    const QByteArray output = application.readAll();
    QVERIFY2(application.exitStatus() == QProcess::NormalExit, output.constData());
    QVERIFY2(application.exitCode() == 0, output.constData());
    QVERIFY2(output.contains("Application terminating"), output.constData());
}

} // namespace

class TestQuitWhileStarting : public QObject
{
    Q_OBJECT

public:
    // Runs before the test's own application exists: in the application's process, nothing else
    // runs.
    static void initMain()
    {
        if (qEnvironmentVariableIsSet(quitOnceShown))
            std::exit(runTheApplicationEndedOnceShown(qEnvironmentVariable(quitOnceShown)));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // What a desktop session offers: the system's folders, no uv among them.
        qputenv("PATH", "/usr/bin:/bin");
    }

    void init() { forgetEarlierStarts(); }

    void quitWhileTheSetupStartsEndsCleanly_data()
    {
        QTest::addColumn<QString>("how");
        for (const QString &how : {u"SIGTERM"_s, u"SIGHUP"_s, u"SIGINT"_s, u"Ctrl+Q"_s, u"close button"_s})
            QTest::newRow(qPrintable(how)) << how;
    }

    // The window goes while the setup's start is still under way; a few times, as what a fault
    // there does is not the same each time.
    void quitWhileTheSetupStartsEndsCleanly()
    {
        QFETCH(QString, how);
        for (int start = 0; start < 3; ++start) {
            forgetEarlierStarts();
            endTheApplicationOnceShown(how);
            if (QTest::currentTestFailed())
                return;
        }
    }

    void sigtermAtAnyMomentOfTheFirstStartEndsCleanly_data()
    {
        QTest::addColumn<int>("delayMs");
        for (int delayMs : {0, 50, 100, 150, 200, 300, 400, 550, 700, 900, 1200, 1600})
            QTest::newRow(qPrintable(u"%1 ms"_s.arg(delayMs))) << delayMs;
    }

    // `lirn` itself, sent SIGTERM a while after it was started.
    void sigtermAtAnyMomentOfTheFirstStartEndsCleanly()
    {
        QFETCH(int, delayMs);
        const QString log = QDir::home().filePath(u"lirn.log"_s);
        const QByteArray program = QFile::encodeName(QDir(TestEnvironment::binDir()).filePath(u"lirn"_s));
        const QByteArray logPath = QFile::encodeName(log);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 1, logPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&files, 1, 2);
        // Started as from a terminal, whatever this test's own process blocks or ignores.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t signals;
        sigemptyset(&signals);
        posix_spawnattr_setsigmask(&attributes, &signals);
        for (int taken : {SIGTERM, SIGHUP, SIGINT})
            sigaddset(&signals, taken);
        posix_spawnattr_setsigdefault(&attributes, &signals);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        char *argv[] = {const_cast<char *>(program.constData()), nullptr};
        pid_t pid = 0;
        const int spawned = ::posix_spawn(&pid, program.constData(), &files, &attributes, argv, environ);
        posix_spawn_file_actions_destroy(&files);
        posix_spawnattr_destroy(&attributes);
        QCOMPARE(spawned, 0);
        bool reaped = false;
        const auto reap = qScopeGuard([pid, &reaped] {
            if (!reaped) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
        });
        bool sent = false;
        QTimer::singleShot(delayMs, this, [pid, &sent] { sent = ::kill(pid, SIGTERM) == 0; });
        int status = 0;
        const auto ended = [&] {
            if (sent && !reaped)
                reaped = ::waitpid(pid, &status, WNOHANG) == pid;
            return reaped;
        };
        QTRY_VERIFY_WITH_TIMEOUT(ended(), 60000);
        const QByteArray output = readAllOf(log);
        // Before the application takes the signal, the signal ends it as it ends any program.
        const bool endedBySigterm = WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM;
        const bool endedNormally = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        QVERIFY2(endedBySigterm || endedNormally,
                 qPrintable(u"status %1 (signal %2):\n"_s.arg(WIFEXITED(status) ? WEXITSTATUS(status) : -1)
                                .arg(WIFSIGNALED(status) ? WTERMSIG(status) : 0) +
                            QString::fromUtf8(output)));
    }
};

QTEST_MAIN(TestQuitWhileStarting)
#include "tst_QuitWhileStarting.moc"
