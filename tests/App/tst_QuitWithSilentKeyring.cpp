// Quitting while the keyring says nothing, as one whose unlock prompt nobody answers does: a
// process of the test's own asks for the API key as a run does, and quits while the keyring
// has not answered. It must end normally, and without waiting for the keyring: a call to the
// stopped keyring comes back only after its D-Bus timeout, which the test does not wait for.
#include "Drellin/Models/Settings.h"
#include "Drellin/Services/SettingsWithKey.h"

#include "Platform/PrivateKeyringSession.h"

#include <QApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QtTest>

#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

constexpr char quittingWithSilentKeyring[] = "LIRN_QUIT_WITH_SILENT_KEYRING";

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
        settings.apiKey = u"sk-stored-before-quit-0123456789"_s;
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
};

QTEST_MAIN(TestQuitWithSilentKeyring)
#include "tst_QuitWithSilentKeyring.moc"
