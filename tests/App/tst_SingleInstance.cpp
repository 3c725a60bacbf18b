// One running instance per user, against real processes of the application: a later start
// hands over to the running window and leaves without touching its files, whatever runtime
// folder its environment names; two starts at once leave one window; a start beside a running
// instance that does not answer (it quits, until its process is gone, or it is stopped, or its
// socket was removed) shows that it waits for it, with no deadline, and whether it quits, and then
// starts, unless its user stops waiting, which ends it with nothing touched; a link too long to
// hand over ends the start saying why; the start removes what writes left staged in the data
// folder, unless it cannot hold the lock; what cannot be a lock is refused by every start; and a
// start after a crash starts normally.
#include "Drellin/App/LirnApplication.h"
#include "Drellin/Services/ApplicationSupport.h"
#include "Drellin/Services/TranslationSessionManager.h"
#include "Drellin/Utilities/ApplicationEnd.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Drellin/Views/MainWindow.h"
#include "Platform/SingleInstance.h"

#include "Views/Wizard/HeldFolder.h"
#include "support/OwnFileFixtures.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#include <QtTest>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int startTimeoutMs = 60000;
// Set in this test's own application (see initMain), whose end then holds, after its window has
// gone and before its working-file writes finish, until the test closes its input (a minute at most).
constexpr char endHeld[] = "LIRN_TEST_END_HELD";
// Set in this test's own application, whose data folder then keeps no locks.
constexpr char noLocks[] = "LIRN_TEST_NO_LOCKS";
// Set in this test's own application, which then takes lines on its input for the window that
// shows that the start waits (see WaitWindowUser).
constexpr char waitWindowUsed[] = "LIRN_TEST_WAIT_WINDOW";

// The user of the window that shows that the start waits, once it shows: "look" prints what it
// says; "watch" prints how often it was painted in the second after; "Stop Waiting", "Escape" and
// "close" stop the wait with its button, the key or by closing the window.
class WaitWindowUser : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->objectName() == u"instanceWaitWindow"_s && !m_input) {
            m_input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
            connect(m_input, &QSocketNotifier::activated, this, &WaitWindowUser::read);
        }
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget *>(watched)->window()->objectName() == u"instanceWaitWindow"_s)
            ++m_paints;
        return false;
    }

private:
    void read()
    {
        char buffer[256];
        const ssize_t length = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (length <= 0) {
            m_input->setEnabled(false);
            return;
        }
        m_typed += QByteArray(buffer, length);
        for (qsizetype end = m_typed.indexOf('\n'); end >= 0; end = m_typed.indexOf('\n')) {
            const QByteArray line = m_typed.left(end);
            m_typed.remove(0, end + 1);
            use(line);
        }
    }

    void use(const QByteArray &line)
    {
        QWidget *window = nullptr;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == u"instanceWaitWindow"_s)
                window = widget;
        }
        if (!window) {
            MainWindow::printLine("There is no wait window");
        } else if (line == "look") {
            QStringList words;
            for (QLabel *label : window->findChildren<QLabel *>()) {
                if (label->isVisible() && !label->text().isEmpty())
                    words.append(label->text());
            }
            const QString seen =
                window->isVisible() ? u"The wait window is up: "_s : u"The wait window is hidden: "_s;
            MainWindow::printLine(qPrintable(seen + words.join(u' ')));
        } else if (line == "watch") {
            m_paints = 0;
            QTimer::singleShot(1000, this, [this] {
                MainWindow::printLine(
                    qPrintable(u"The wait window was painted %1 times in a second"_s.arg(m_paints)));
            });
        } else if (line == "Escape") {
            QTest::keyClick(window, Qt::Key_Escape);
        } else if (line == "close") {
            window->close();
        } else {
            for (QPushButton *button : window->findChildren<QPushButton *>()) {
                if (button->text() == QString::fromUtf8(line))
                    button->click();
            }
        }
    }

    QSocketNotifier *m_input{nullptr};
    QByteArray m_typed;
    int m_paints{0};
};

// The application itself, as `lirn` runs it, in a test's own process.
int runAsTheApplication()
{
    if (qEnvironmentVariableIsSet(waitWindowUsed))
        qAddPreRoutine([] { qApp->installEventFilter(new WaitWindowUser(qApp)); });
    if (qEnvironmentVariableIsSet(noLocks))
        HeldFolder::fail(ApplicationSupport::directory(), HeldFolder::refusesLocks);
    if (qEnvironmentVariableIsSet(endHeld)) {
        ApplicationEnd::add(ApplicationEnd::Step::workingFileWrites, [] {
            MainWindow::printLine("The application's end is held");
            pollfd input{STDIN_FILENO, POLLIN, 0};
            ::poll(&input, 1, 60000);
        });
    }
    int argc = 1;
    char name[] = "lirn";
    char *argv[] = {name, nullptr};
    return LirnApplication::run(argc, argv);
}

// The instance as the application makes it.
std::unique_ptr<SingleInstance> applicationInstance()
{
    FileAccess::makePrivateFolder(ApplicationSupport::directory());
    return std::make_unique<SingleInstance>(u"com.quelvorn.app.instance"_s, ApplicationSupport::directory());
}

QString socketPath()
{
    return applicationInstance()->socketPath();
}

// Which program a window of the application is: `lirn`, or this test's own, run as the
// application (see initMain).
enum class Program { lirn, thisTest };

// A window of the application, as the desktop starts it in `environment`, `lirn` with `urls`.
struct Instance
{
    explicit Instance(QProcessEnvironment environment = QProcessEnvironment::systemEnvironment(),
                      Program program = Program::lirn, const QStringList &urls = {})
    {
        environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        process.setProcessEnvironment(environment);
        if (program == Program::lirn)
            process.start(QDir(TestEnvironment::binDir()).filePath(u"lirn"_s), urls);
        else
            process.start(QCoreApplication::applicationFilePath(), {u"SingleInstance"_s});
    }
    ~Instance()
    {
        if (process.state() != QProcess::NotRunning) {
            // An end that is held goes on.
            process.closeWriteChannel();
            process.terminate();
            if (!process.waitForFinished(10000))
                process.kill();
            process.waitForFinished(10000);
        }
    }
    // Everything it printed so far.
    const QByteArray &output()
    {
        printed += process.readAllStandardOutput();
        return printed;
    }
    QProcess process;
    QByteArray printed;
};

bool exitedAtOnce(Instance &instance)
{
    return instance.process.waitForFinished(startTimeoutMs) &&
           instance.process.exitStatus() == QProcess::NormalExit && instance.process.exitCode() == 0;
}

// How a running instance holds the lock and does not answer later starts: it quits, and its end
// is held once its window has gone (as a share that does not answer holds the writes that end
// finishes), or its process is stopped while it listens, where the kernel still takes a later
// start's connection and nobody reads it, or it runs on after its socket was removed from outside
// (as a cleaner of the runtime folder does), where nothing takes the connection.
enum class Unanswering { endHeld, stopped, socketRemoved };

// This test's own application is started with `variable` set.
QProcessEnvironment environmentWith(const char *variable)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(variable), u"1"_s);
    return environment;
}

// What the instance lock says: where the running instance answers.
QByteArray recordedInTheLock()
{
    QFile lock(applicationInstance()->lockPath());
    return lock.open(QIODevice::ReadOnly) ? lock.readAll() : QByteArray();
}

// Whether `running` listens, and later starts find it: what an instance before it recorded in the
// lock is gone as it starts.
bool listens(Instance &running)
{
    return running.output().contains("AppDelegate initialized") &&
           recordedInTheLock() == QFile::encodeName(socketPath()) + '\n';
}

// Once `running` listens, leaves it not answering as `how` says.
void stopAnswering(Instance &running, Unanswering how)
{
    QTRY_VERIFY2_WITH_TIMEOUT(listens(running), running.output().constData(), startTimeoutMs);
    if (how == Unanswering::stopped) {
        QCOMPARE(::kill(pid_t(running.process.processId()), SIGSTOP), 0);
        return;
    }
    if (how == Unanswering::socketRemoved) {
        QVERIFY(QFile::remove(socketPath()));
        return;
    }
    QCOMPARE(::kill(pid_t(running.process.processId()), SIGTERM), 0);
    QTRY_VERIFY2_WITH_TIMEOUT(running.output().contains("The application's end is held"),
                              running.output().constData(), startTimeoutMs);
}

// Lets the lock go: the held end goes on, any other process is killed.
bool endUnanswering(Instance &running, Unanswering how)
{
    if (how != Unanswering::endHeld) {
        running.process.kill();
        return running.process.waitForFinished(startTimeoutMs);
    }
    running.process.closeWriteChannel();
    return exitedAtOnce(running);
}

} // namespace

Q_DECLARE_METATYPE(Unanswering)

class TestSingleInstance : public QObject
{
    Q_OBJECT

public:
    // Runs before the test's own application exists: in the application's process, nothing else
    // runs.
    static void initMain()
    {
        if (qEnvironmentVariableIsSet(endHeld) || qEnvironmentVariableIsSet(noLocks) ||
            qEnvironmentVariableIsSet(waitWindowUsed))
            std::exit(runAsTheApplication());
    }

private Q_SLOTS:
    // Shells of `su`, ssh or `env -i` and service wrappers name another runtime folder or none.
    void laterStartHandsOverAndLeavesTheFilesAlone()
    {
        Instance first;
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socketPath()), startTimeoutMs);
        // The first window's run: a working file that no recorded session names yet, which a
        // second window's start-up clean-up would take for a leftover.
        const QString working = *TranslationSessionManager::shared().workingFilePath(
            QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), Constants::Language::de);
        FileAccess::writeAtomically(working, "<xliff/>");

        const QTemporaryDir otherRuntime;
        QVERIFY(otherRuntime.isValid());
        const QProcessEnvironment same = QProcessEnvironment::systemEnvironment();
        QProcessEnvironment other = same;
        other.insert(u"XDG_RUNTIME_DIR"_s, otherRuntime.path());
        QProcessEnvironment none = same;
        none.remove(u"XDG_RUNTIME_DIR"_s);
        // Each later start is handed over.
        qsizetype handedOver = 0;
        for (const QProcessEnvironment &environment : {same, other, none, same}) {
            Instance later(environment);
            QVERIFY(exitedAtOnce(later));
            ++handedOver;
            QTRY_COMPARE_WITH_TIMEOUT(first.output().count("Brought the window to the front for a later start"),
                                      handedOver, 10000);
            QVERIFY(!later.output().contains("AppDelegate initialized"));
            QCOMPARE(first.process.state(), QProcess::Running);
            QVERIFY(QFile::exists(working));
        }
    }

    void twoStartsAtOnceLeaveOneWindow()
    {
        auto one = std::make_unique<Instance>();
        auto other = std::make_unique<Instance>();
        QTRY_VERIFY_WITH_TIMEOUT(one->process.state() == QProcess::NotRunning ||
                                     other->process.state() == QProcess::NotRunning,
                                 startTimeoutMs);
        Instance &left = one->process.state() == QProcess::NotRunning ? *one : *other;
        Instance &running = &left == one.get() ? *other : *one;
        QCOMPARE(left.process.exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(running.output().contains("Brought the window to the front"), startTimeoutMs);
        QCOMPARE(running.process.state(), QProcess::Running);
    }

    void aStartWaitsForAnInstanceThatDoesNotAnswerAndThenStarts_data()
    {
        QTest::addColumn<Unanswering>("how");
        QTest::addColumn<QByteArray>("said");
        const QByteArray afterwards =
            " This start goes on once it has ended; Stop Waiting ends this start instead.";
        QTest::newRow("its end held")
            << Unanswering::endHeld << "is finishing its work as it quits." + afterwards;
        QTest::newRow("its process stopped") << Unanswering::stopped << "does not answer." + afterwards;
        // Its socket is gone, as once an instance's end begins, but this one never ends by itself.
        QTest::newRow("its socket removed from outside")
            << Unanswering::socketRemoved << "does not answer." + afterwards;
    }

    // A start meanwhile shows at once that it waits, and says after a while what holds it: the
    // running instance quits, or does not answer. Its window holds nothing that moves, so that the
    // wait costs nothing however long it lasts. It waits for as long as that instance holds the
    // lock, and starts once its process has ended or been killed.
    void aStartWaitsForAnInstanceThatDoesNotAnswerAndThenStarts()
    {
        QFETCH(Unanswering, how);
        QFETCH(QByteArray, said);
        Instance running(environmentWith(endHeld), Program::thisTest);
        stopAnswering(running, how);
        if (QTest::currentTestFailed())
            return;

        Instance later(environmentWith(waitWindowUsed), Program::thisTest);
        QTRY_VERIFY2_WITH_TIMEOUT(later.output().contains("this start waits for it"),
                                  later.output().constData(), startTimeoutMs);
        // A start from the desktop has no console: it shows that it waits.
        QTRY_VERIFY_WITH_TIMEOUT(
            later.output().contains("Showed that this start waits for the running instance"), startTimeoutMs);
        // Well past the 30 seconds after which a start once gave up.
        QVERIFY(!QTest::qWaitFor([&later] { return later.process.state() == QProcess::NotRunning; }, 35000));
        QVERIFY(!later.output().contains("AppDelegate initialized"));
        later.process.write("look\n");
        const QByteArray looked = "The wait window is up: The Lirn Translate that is already running " + said;
        QTRY_VERIFY_WITH_TIMEOUT(later.output().contains(looked), 10000);
        later.process.write("watch\n");
        QTRY_VERIFY_WITH_TIMEOUT(later.output().contains("The wait window was painted"), 10000);
        QVERIFY2(later.output().contains("The wait window was painted 0 times in a second"),
                 later.output().constData());

        QVERIFY(endUnanswering(running, how));
        QTRY_VERIFY_WITH_TIMEOUT(later.output().contains("AppDelegate initialized"), startTimeoutMs);
        QCOMPARE(later.process.state(), QProcess::Running);
        // It is the running instance now.
        Instance next;
        QVERIFY(exitedAtOnce(next));
        QTRY_VERIFY_WITH_TIMEOUT(later.output().contains("Brought the window to the front"), 10000);
    }

    void stoppingTheWaitEndsTheStartWithNothingTouched_data()
    {
        QTest::addColumn<Unanswering>("how");
        QTest::addColumn<QByteArray>("stop");
        QTest::newRow("Stop Waiting, the end held") << Unanswering::endHeld << QByteArray("Stop Waiting");
        QTest::newRow("Stop Waiting, the process stopped")
            << Unanswering::stopped << QByteArray("Stop Waiting");
        QTest::newRow("Escape") << Unanswering::endHeld << QByteArray("Escape");
        QTest::newRow("the window closed") << Unanswering::endHeld << QByteArray("close");
    }

    // The user who stops waiting ends the start: it takes no lock and sweeps nothing from the data
    // folder, and the running instance goes on as it was.
    void stoppingTheWaitEndsTheStartWithNothingTouched()
    {
        QFETCH(Unanswering, how);
        QFETCH(QByteArray, stop);
        Instance running(environmentWith(endHeld), Program::thisTest);
        stopAnswering(running, how);
        if (QTest::currentTestFailed())
            return;
        // What a start that went on would remove.
        const QString staged = QDir(ApplicationSupport::directory()).filePath(u".lirn-a1B2c3D4e5"_s);
        FileAccess::writeAtomically(staged, "staged");
        const auto cleanUp = qScopeGuard([&staged] { QFile::remove(staged); });
        const QByteArray recorded = recordedInTheLock();

        Instance later(environmentWith(waitWindowUsed), Program::thisTest);
        QTRY_VERIFY_WITH_TIMEOUT(
            later.output().contains("Showed that this start waits for the running instance"), startTimeoutMs);
        later.process.write(stop + '\n');
        QVERIFY(later.process.waitForFinished(startTimeoutMs));
        QCOMPARE(later.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(later.process.exitCode(), 1);
        QVERIFY2(later.output().contains(
                     "Stopped waiting for the Lirn Translate that is already running; this start ends."),
                 later.output().constData());
        QVERIFY(!later.output().contains("AppDelegate initialized"));
        QCOMPARE(FileAccess::readAll(staged), QByteArray("staged"));
        QCOMPARE(recordedInTheLock(), recorded);
        QCOMPARE(running.process.state(), QProcess::Running);
        QVERIFY(endUnanswering(running, how));
    }

    void onlyTheMarkOfAnEndInTheLockSaysThatTheInstanceQuits_data()
    {
        QTest::addColumn<QByteArray>("recorded");
        QTest::addColumn<bool>("quits");
        // <socket> stands for where an instance of the data folder answers: nothing is there.
        QTest::newRow("nothing yet, as the instance starts") << QByteArray() << false;
        QTest::newRow("its socket") << QByteArray("<socket>\n") << false;
        QTest::newRow("a relative path") << QByteArray("run/instance\n") << false;
        QTest::newRow("its socket, its end marked") << QByteArray("<socket>\nquits\n") << true;
        QTest::newRow("no socket, its end marked") << QByteArray("\nquits\n") << true;
        QTest::newRow("its end being marked") << QByteArray("<socket>\nqui") << false;
    }

    // While a start waits for the instance that holds the lock, only the mark its end leaves in
    // the lock file says that it quits: a socket missing or never there does not.
    void onlyTheMarkOfAnEndInTheLockSaysThatTheInstanceQuits()
    {
        QFETCH(QByteArray, recorded);
        QFETCH(bool, quits);
        const QTemporaryDir data;
        QVERIFY(data.isValid());
        SingleInstance later(u"com.quelvorn.app.instance"_s, data.path());
        recorded.replace("<socket>", QFile::encodeName(later.socketPath()));
        QFile running(later.lockPath());
        QVERIFY(running.open(QIODevice::WriteOnly));
        QCOMPARE(::flock(running.handle(), LOCK_EX | LOCK_NB), 0);
        QCOMPARE(running.write(recorded), recorded.size());
        QVERIFY(running.flush());

        std::optional<bool> said;
        const SingleInstance::Launch launch = later.start({}, [&] {
            said = later.runningInstanceQuits();
            later.stopWaiting();
        });
        QVERIFY(launch == SingleInstance::Launch::stopped);
        QVERIFY(said.has_value());
        QCOMPARE(*said, quits);
    }

    // The running instance takes links of 64 KiB at most: a longer one cannot be handed over, and
    // the start says why rather than end without a word.
    void aLinkTooLongToHandOverEndsTheStartSayingWhy()
    {
        Instance first;
        QTRY_VERIFY_WITH_TIMEOUT(listens(first), startTimeoutMs);
        Instance later(QProcessEnvironment::systemEnvironment(), Program::lirn,
                       {u"lirn://oauth/callback?state="_s + QString(70000, u'a')});
        QTRY_VERIFY_WITH_TIMEOUT(
            later.output().contains("this start cannot hand its link over to it: the link is "
                                    "70028 bytes long, and at most 65536 are handed over."),
            startTimeoutMs);
        // The box that says so holds the start.
        QVERIFY(!QTest::qWaitFor([&later] { return later.process.state() == QProcess::NotRunning; }, 2000));
        QVERIFY(!later.output().contains("AppDelegate initialized"));
        QCOMPARE(first.process.state(), QProcess::Running);
    }

    void theStartRemovesWhatWritesLeftStaged_data()
    {
        QTest::addColumn<bool>("locks");
        QTest::newRow("the instance lock held") << true;
        QTest::newRow("a data folder that keeps no locks") << false;
    }

    // The copies writes of the application's data staged under a name of their own and left as
    // their process ended go as the application starts, from the data folder and the folders in
    // it. A start that cannot hold the lock goes on, but cannot tell that no other instance is
    // writing them: they stay. A name of another shape stays either way.
    void theStartRemovesWhatWritesLeftStaged()
    {
        QFETCH(bool, locks);
        if (!locks && !HeldFolder::isLoaded())
            QSKIP("needs the slow-folder stand-in preloaded (ctest runs it so)");
        const QDir data(ApplicationSupport::directory());
        const QStringList staged{data.filePath(u".lirn-a1B2c3D4e5"_s),
                                 QDir(TranslationSessionManager::shared().xliffDirectory())
                                     .filePath(u".lirn-ZZ09aabbCC"_s)};
        const QStringList kept{data.filePath(u".lirn-short"_s)};
        for (const QString &path : staged + kept)
            FileAccess::writeAtomically(path, "staged");
        const auto cleanUp = qScopeGuard([&] {
            for (const QString &path : staged + kept)
                QFile::remove(path);
        });

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (!locks) {
            environment.insert(QString::fromLatin1(noLocks), u"1"_s);
            environment.insert(u"LD_PRELOAD"_s, HeldFolder::library());
        }
        Instance started(environment, locks ? Program::lirn : Program::thisTest);
        QTRY_VERIFY_WITH_TIMEOUT(started.output().contains("AppDelegate initialized"), startTimeoutMs);
        if (!locks) {
            const QByteArray unlocked = "Cannot lock the instance lock " +
                                        QFile::encodeName(applicationInstance()->lockPath()) + ": " +
                                        std::strerror(ENOLCK);
            QVERIFY2(started.output().contains(unlocked), started.output().constData());
        }
        QCOMPARE(OwnFileFixtures::existing(staged), locks ? QStringList() : staged);
        QCOMPARE(OwnFileFixtures::existing(kept), kept);
    }

    void whatCannotBeALockIsRefusedByEveryStart_data()
    {
        QTest::addColumn<QString>("standing");
        QTest::addColumn<QByteArray>("reason");
        QTest::newRow("a link") << u"link"_s << QByteArray("it is a link");
        QTest::newRow("a folder") << u"folder"_s << QByteArray("it is a folder");
        QTest::newRow("a lock of another user") << u"foreign"_s << QByteArray("it belongs to another user");
        QTest::newRow("a pipe") << u"pipe"_s << QByteArray("it is not a plain file");
    }

    // Whatever stands at the lock's path and cannot be opened safely is never taken for "no
    // instance runs": each start says what is in the way, and none goes on as a full instance.
    void whatCannotBeALockIsRefusedByEveryStart()
    {
        QFETCH(QString, standing);
        QFETCH(QByteArray, reason);
        const QString path = applicationInstance()->lockPath();
        QFile::remove(path);
        const QTemporaryDir elsewhere;
        const QString target = elsewhere.filePath(u"target"_s);
        FileAccess::writeAtomically(target, "kept");
        if (standing == u"link"_s) {
            QVERIFY(QFile::link(target, path));
        } else if (standing == u"folder"_s) {
            QVERIFY(QDir().mkdir(path));
        } else if (standing == u"pipe"_s) {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else {
            FileAccess::writeAtomically(path, "");
            if (::chown(QFile::encodeName(path).constData(), 65534, 65534) != 0) {
                QFile::remove(path);
                QSKIP("Only an administrator can give a file to another user");
            }
        }
        const auto cleanUp = qScopeGuard([&path] {
            if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink())
                QDir().rmdir(path);
            else
                QFile::remove(path);
        });

        Instance one;
        Instance other;
        const QByteArray refusal = "Cannot hold the instance lock " + QFile::encodeName(path) + ": " + reason;
        QTRY_VERIFY_WITH_TIMEOUT(one.output().contains(refusal), startTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(other.output().contains(refusal), startTimeoutMs);
        QVERIFY(!one.output().contains("AppDelegate initialized"));
        QVERIFY(!other.output().contains("AppDelegate initialized"));
        QCOMPARE(FileAccess::readAll(target), QByteArray("kept"));
    }

    void startAfterACrashStartsNormally()
    {
        {
            Instance crashed;
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socketPath()), startTimeoutMs);
            crashed.process.kill();
            QVERIFY(crashed.process.waitForFinished(10000));
        }
        // Its socket is still there, and nobody answers on it.
        QVERIFY(QFile::exists(socketPath()));

        Instance next;
        QTRY_VERIFY_WITH_TIMEOUT(next.output().contains("AppDelegate initialized"), startTimeoutMs);
        Instance later;
        QVERIFY(exitedAtOnce(later));
        QTRY_VERIFY_WITH_TIMEOUT(next.output().contains("Brought the window to the front"), 10000);
        QCOMPARE(next.process.state(), QProcess::Running);
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_SingleInstance.moc"
