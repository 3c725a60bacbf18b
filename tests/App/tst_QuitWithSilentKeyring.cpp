// Quitting while the keyring says nothing, as one whose unlock prompt nobody answers does: a
// process of the test's own asks for the API key as a run does, and quits while the keyring
// has not answered. It must end normally, and without waiting for the keyring: a call to the
// stopped keyring comes back only after its D-Bus timeout, which the test does not wait for.
// And the application ended by SIGTERM, as the session, systemd or `kill` end it (or SIGHUP and
// SIGINT, from the terminal it was started in), in a run with
// a key just typed: it quits as its window does, asking nothing, the run's session saved, and
// the key is kept whenever the keyring takes it within the quit's wait; when it does not, the
// console says so.
#include "Drellin/App/LirnApplication.h"
#include "Drellin/Models/Settings.h"
#include "Drellin/Services/SettingsWithKey.h"
#include "Drellin/Services/TranslationSessionManager.h"
#include "Drellin/ViewModels/Wizard/TranslateWizardViewModel.h"
#include "Drellin/Views/MainWindow.h"
#include "Drellin/Views/Settings/SettingsView.h"
#include "Drellin/Views/Wizard/TranslationWizard.h"

#include "Platform/BundleIdentifiers.h"
#include "Platform/Keychain.h"
#include "Platform/PrivateKeyringSession.h"
#include "Views/Wizard/Review/ReviewScreenFixture.h"

#include <QApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QtTest>

#include <csignal>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

constexpr char quittingWithSilentKeyring[] = "LIRN_QUIT_WITH_SILENT_KEYRING";
// The key the terminated application's user types.
constexpr char keyTypedBeforeTermination[] = "LIRN_KEY_TYPED_BEFORE_TERMINATION";
// Set when the user then leaves the key field, as Tab does, which stores the key.
constexpr char keyFieldLeft[] = "LIRN_KEY_FIELD_LEFT";
const QString keyStoredBeforeTermination = u"sk-stored-before-quit-0123456789"_s;

// The quitting process: the key is asked for, and the application quits before any answer.
int quitWhileTheKeyIsAskedFor()
{
    int argc = 1;
    char name[] = "quitting";
    char *argv[] = {name, nullptr};
    QApplication app(argc, argv);
    bool answered = false;
    SettingsWithKey::read(&app, [&answered](const SettingsWithKey &) { answered = true; });
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    const int quit = app.exec();
    // Quit before the keyring could answer: the test stopped it.
    return answered ? 3 : quit;
}

// Once the window shows, begins a run's session and types the key on the settings page, as its
// user would, and says so.
class TypingOnceShown : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *window = qobject_cast<MainWindow *>(watched);
        if (event->type() == QEvent::Show && window && !std::exchange(m_typed, true)) {
            QMetaObject::invokeMethod(
                this,
                [this, window] {
                    TranslationWizard *wizard = window->wizard();
                    // The translating step begins the session of a run of translated documents.
                    m_run = ReviewScreenFixture::open();
                    wizard->state()->setFiles({m_run->notes, m_run->guide, m_run->strings});
                    wizard->state()->setSelectedLanguages(m_run->state->selectedLanguages());
                    wizard->wizardViewModel()->setCurrentStep(Constants::WizardStep::translating);
                    wizard->setShowSettings(true);
                    // What typing into the key field does, set-up cover or not; the field
                    // still has the keyboard, so the key is not stored yet, unless it is left.
                    wizard->findChild<SettingsView *>()->editApiKey(
                        qEnvironmentVariable(keyTypedBeforeTermination));
                    if (qEnvironmentVariableIsSet(keyFieldLeft))
                        wizard->storeTypedKey();
                    MainWindow::printLine("Typed the key");
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    bool m_typed{false};
    std::unique_ptr<ReviewScreenFixture::Run> m_run;
};

// The application itself, as `lirn` runs it, with a run begun and a key typed once its window
// shows.
int runTheApplicationWithAKeyTyped()
{
    qAddPreRoutine([] { qApp->installEventFilter(new TypingOnceShown(qApp)); });
    int argc = 1;
    char name[] = "lirn";
    char *argv[] = {name, nullptr};
    return LirnApplication::run(argc, argv);
}

std::optional<QString> apiKeyInTheKeyring()
{
    return Keychain(BundleIdentifiers::application()).read(u"apiKey"_s);
}

// The running application of the test, and what it printed so far.
struct TerminatedApplication
{
    explicit TerminatedApplication(const QString &typedKey, bool fieldLeft = false)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(keyTypedBeforeTermination), typedKey);
        if (fieldLeft)
            environment.insert(QString::fromLatin1(keyFieldLeft), u"1"_s);
        // Whatever the run asks of the model, the typed key never leaves this machine.
        environment.insert(u"OPENAI_BASE_URL"_s, u"http://127.0.0.1:9/v1"_s);
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        // Started as from a terminal, whatever this test's own starter chose to ignore.
        process.setChildProcessModifier([] {
            ::signal(SIGHUP, SIG_DFL);
            ::signal(SIGINT, SIG_DFL);
        });
        process.start(QCoreApplication::applicationFilePath(), {u"QuitWithSilentKeyring"_s});
    }
    ~TerminatedApplication()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
    const QByteArray &output()
    {
        printed += process.readAll();
        return printed;
    }
    QProcess process;
    QByteArray printed;
};

} // namespace

class TestQuitWithSilentKeyring : public QObject
{
    Q_OBJECT

public:
    // Runs before the test's own application exists: in the quitting process, nothing else runs.
    static void initMain()
    {
        if (qEnvironmentVariableIsSet(quittingWithSilentKeyring))
            std::exit(quitWhileTheKeyIsAskedFor());
        if (qEnvironmentVariableIsSet(keyTypedBeforeTermination))
            std::exit(runTheApplicationWithAKeyTyped());
    }

private:
    // Started before anything of the process talks to the Secret Service; the quitting process
    // inherits its bus.
    PrivateKeyringSession m_keyring;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_keyring.start());
        Settings settings = Settings::defaultSettings();
        settings.apiKey = keyStoredBeforeTermination;
        QVERIFY(!Settings::setShared(settings));
    }

    void theQuitDoesNotWaitForTheKeyring()
    {
        QVERIFY(m_keyring.suspend());
        const auto resume = qScopeGuard([this] { m_keyring.resume(); });
        const QDeadlineTimer silence = PrivateKeyringSession::beforeAnyAnswer();
        QProcess quitting;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(quittingWithSilentKeyring), u"1"_s);
        quitting.setProcessEnvironment(environment);
        quitting.setProcessChannelMode(QProcess::MergedChannels);
        quitting.start(QCoreApplication::applicationFilePath(), {u"QuitWithSilentKeyring"_s});
        QVERIFY(quitting.waitForFinished(int(silence.remainingTime())));
        QVERIFY(!silence.hasExpired());
        const QByteArray output = quitting.readAll();
        QVERIFY2(quitting.exitStatus() == QProcess::NormalExit, output.constData());
        QVERIFY2(quitting.exitCode() == 0, output.constData());
    }

    void sigtermQuitsAsTheWindowDoesAskingNothing_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::addColumn<bool>("answersWhileTheQuitWaits");
        QTest::addColumn<int>("signal");
        QTest::newRow("keyring answering") << false << true << SIGTERM;
        QTest::newRow("keyring answers while the quit waits") << true << true << SIGTERM;
        QTest::newRow("keyring silent") << true << false << SIGTERM;
        // The terminal it was started from closed, or Ctrl+C pressed there.
        QTest::newRow("SIGHUP, keyring silent") << true << false << SIGHUP;
        QTest::newRow("SIGINT, keyring answering") << false << true << SIGINT;
    }

    // A key typed in a run, and SIGTERM at once: the application stores the key and waits for
    // the keyring a short while, as its window's quit does, and then ends normally on its own
    // road, the run's session saved; what the keyring did not take is said on the console, never
    // the key itself.
    void sigtermQuitsAsTheWindowDoesAskingNothing()
    {
        QFETCH(bool, silent);
        QFETCH(bool, answersWhileTheQuitWaits);
        QFETCH(int, signal);
        const QString typedKey = u"sk-typed-before-sigterm-0123456789"_s;
        if (silent)
            QVERIFY(m_keyring.suspend());
        const auto resume = qScopeGuard([this] { m_keyring.resume(); });
        TranslationSessionManager &sessions = TranslationSessionManager::shared();
        for (const TranslationSession &session : sessions.loadAllSessions())
            sessions.deleteSession(session.id);
        const QDeadlineTimer silence = PrivateKeyringSession::beforeAnyAnswer();

        TerminatedApplication application(typedKey);
        QTRY_VERIFY_WITH_TIMEOUT(application.output().contains("Typed the key"),
                                 int(silence.remainingTime()));
        ::kill(pid_t(application.process.processId()), signal);
        if (silent) {
            QTRY_VERIFY_WITH_TIMEOUT(application.output().contains(
                                         "Waiting for the keyring to take what it was given before quitting"),
                                     int(silence.remainingTime()));
            if (answersWhileTheQuitWaits)
                QVERIFY(m_keyring.resume());
        }
        QVERIFY(application.process.waitForFinished(int(silence.remainingTime())));
        QVERIFY(!silence.hasExpired());
        const QByteArray output = application.output();
        QVERIFY2(application.process.exitStatus() == QProcess::NormalExit, output.constData());
        QVERIFY2(application.process.exitCode() == 0, output.constData());
        QVERIFY2(output.contains("Application terminating"), output.constData());
        QVERIFY(!output.contains(typedKey.toUtf8()));
        const QByteArray unsaved = "Quitting without an answer to \"Quit Before the Keyring Saves?\": "
                                   "The OpenAI key you typed is not saved yet: the keyring does not answer.";
        QCOMPARE(output.contains(unsaved), !answersWhileTheQuitWaits);
        // The run's session was saved whole before the process ended.
        const QList<TranslationSession> saved = sessions.loadAllSessions();
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved.first().files.size(), 3);

        QVERIFY(m_keyring.resume());
        QCOMPARE(apiKeyInTheKeyring(),
                 std::optional<QString>(answersWhileTheQuitWaits ? typedKey : keyStoredBeforeTermination));
        // The next row starts from the key stored before.
        Keychain(BundleIdentifiers::application()).store(u"apiKey"_s, keyStoredBeforeTermination);
    }

    void sigtermEndsTheApplicationUnderTheKeyringAlert_data()
    {
        QTest::addColumn<bool>("fieldLeft");
        QTest::addColumn<bool>("unlockedSince");
        QTest::newRow("refused, keyring still locked") << true << false;
        // As another program makes its user unlock it.
        QTest::newRow("refused, keyring unlocked since") << true << true;
        QTest::newRow("typed, field not left") << false << false;
    }

    // The keyring locked and a key typed. Left, the field hands the key to the keyring, which
    // refuses it, and the window says so in an alert, whose OK only the user would press. SIGTERM
    // closes the alert and ends the application as it does otherwise: no box over the window
    // holds the quit the system asks for. The quit offers the key to the keyring once more, and a
    // keyring unlocked since takes it; one still locked is said to be on the console. Nor does the
    // quit raise an unlock prompt of its own: the user dismissed the one that came, as a prompter
    // with no display does at once, and nobody is there to answer another.
    void sigtermEndsTheApplicationUnderTheKeyringAlert()
    {
        QFETCH(bool, fieldLeft);
        QFETCH(bool, unlockedSince);
        QVERIFY(m_keyring.watchPrompts());
        QVERIFY(m_keyring.lockAll());
        const auto unlock = qScopeGuard([this] {
            m_keyring.unlock();
            Keychain(BundleIdentifiers::application()).store(u"apiKey"_s, keyStoredBeforeTermination);
        });
        const QString typedKey = u"sk-refused-before-sigterm-0123456789"_s;
        TerminatedApplication application(typedKey, fieldLeft);
        QTRY_VERIFY_WITH_TIMEOUT(application.output().contains(
                                     fieldLeft ? "Said that the keyring refused a write" : "Typed the key"),
                                 120000);
        // The key read at the start raised a prompt, which was dismissed.
        QTRY_VERIFY(m_keyring.promptsShown() > 0);
        if (unlockedSince)
            QVERIFY(m_keyring.unlock());
        const int prompts = m_keyring.promptsShown();
        ::kill(pid_t(application.process.processId()), SIGTERM);
        const bool ended = application.process.waitForFinished(60000);
        const QByteArray output = application.output();
        QVERIFY2(ended, output.constData());
        QVERIFY2(application.process.exitStatus() == QProcess::NormalExit, output.constData());
        QVERIFY2(application.process.exitCode() == 0, output.constData());
        QVERIFY2(output.contains("Application terminating"), output.constData());
        const QByteArray locked = "Quitting without an answer to \"Quit Before the Keyring Saves?\": "
                                  "The OpenAI key you typed is not saved yet: the keyring is locked.";
        QVERIFY2(output.contains(locked) != unlockedSince, output.constData());
        QVERIFY(!output.contains(typedKey.toUtf8()));
        QVERIFY2(!QTest::qWaitFor([&] { return m_keyring.promptsShown() != prompts; }, 3000),
                 qPrintable(u"%1 prompts raised by the quit"_s.arg(m_keyring.promptsShown() - prompts)));
        QVERIFY(m_keyring.unlock());
        QCOMPARE(apiKeyInTheKeyring(),
                 std::optional<QString>(unlockedSince ? typedKey : keyStoredBeforeTermination));
    }
};

QTEST_MAIN(TestQuitWithSilentKeyring)
#include "tst_QuitWithSilentKeyring.moc"
