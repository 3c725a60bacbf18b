// Starting on a machine that has neither a Secret Service nor a Python to build the workers'
// environment with: the window says what is missing and offers a way on, and the program keeps
// running.
#include "Drellin/App/AppTheme.h"
#include "Drellin/ViewModels/ParlvaneSetupClient.h"
#include "Drellin/ViewModels/PythonSetupViewModel.h"
#include "Drellin/Views/MainWindow.h"
#include "Drellin/Views/Wizard/FilePicker.h"
#include "Drellin/Views/Wizard/TranslationWizard.h"

#include "support/TestEnvironment.h"
#include "support/WizardTestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QtTest>

using namespace Qt::StringLiterals;
using WizardTestSupport::click;
using WizardTestSupport::grab;

namespace {

constexpr int serviceTimeoutMs = 90000;

} // namespace

class TestStartUpWithoutServices : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // No session bus, so no Secret Service; the test's own empty home has no ~/.lirn.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/lirn-no-bus");
        if (TestEnvironment::uvInstalledSystemWide())
            QSKIP("uv is installed on this machine: the service would build a real environment");
        QVERIFY(!QFileInfo::exists(QDir::home().filePath(u".lirn"_s)));
        // No python3 on the PATH the service inherits, so the environment cannot be built.
        const QString noTools = QDir::home().filePath(u"no-tools"_s);
        QVERIFY(QDir().mkpath(noTools));
        qputenv("PATH", QFile::encodeName(noTools));
        AppTheme::apply(*qApp);
    }

    void windowSaysWhatIsMissingAndGoesOn()
    {
        MainWindow window(makeParlvaneSetupClient(), FilePicker::dialog());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QMessageBox *keyring = nullptr;
        QTRY_VERIFY((keyring = window.findChild<QMessageBox *>(u"keyringWarning"_s)) && keyring->isVisible());
        QVERIFY(keyring->text().contains(u"cannot reach the system keyring"_s));
        QVERIFY(window.wizard()->findChild<QWidget *>(u"apiKeyWarning"_s)->isVisible());

        // The real service tries to prepare the workers' environment and fails with a reason.
        QTRY_VERIFY_WITH_TIMEOUT(window.pythonSetup()->failureMessage().has_value(), serviceTimeoutMs);
        PythonSetupView *cover = window.setupOverlay();
        QVERIFY(cover);
        auto *error = cover->findChild<QLabel *>(u"setupError"_s);
        QTRY_VERIFY(error->isVisible());
        QVERIFY(!error->text().trimmed().isEmpty());
        QCOMPARE(cover->findChild<QLabel *>(u"setupStatus"_s)->text(), u"Setup failed"_s);
        QVERIFY(cover->findChild<QWidget *>(u"Try Again"_s)->isVisible());
        grab(&window, u"13-start-without-services"_s);

        click(keyring->buttons().first());
        QTRY_VERIFY(!window.findChild<QMessageBox *>(u"keyringWarning"_s));
        click(cover->findChild<QAbstractButton *>(u"Continue Without Translation"_s));
        QCOMPARE(window.setupOverlay(), nullptr);
        QVERIFY(window.wizard()->isEnabled());
    }

    void programKeepsRunning()
    {
        QProcess lirn;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        lirn.setProcessEnvironment(environment);
        lirn.setProcessChannelMode(QProcess::MergedChannels);
        lirn.start(QDir(TestEnvironment::binDir()).filePath(u"lirn"_s), {});
        QVERIFY(lirn.waitForStarted(30000));
        QByteArray output;
        const auto read = [&] {
            output += lirn.readAll();
            return output;
        };
        QTRY_VERIFY_WITH_TIMEOUT(read().contains("App initialized"), serviceTimeoutMs);

        // The program's own service reports the failed setup and exits once the program lets go
        // of it; the program sees its connection end and stays. (A client of the test's own
        // would start a service of its own once that one has gone, never asked to set up.)
        QTRY_VERIFY_WITH_TIMEOUT(lirn.state() != QProcess::Running ||
                                     (read().contains("No active connections remaining, exiting") &&
                                      read().contains("\"message\":\"xpc.connection.invalidated\"")),
                                 serviceTimeoutMs);
        QVERIFY2(read().contains("PythonSetup: Setup failed: "), read().constData());
        QVERIFY2(lirn.state() == QProcess::Running, read().constData());
        lirn.terminate();
        QVERIFY(lirn.waitForFinished(30000));
    }
};

QTEST_MAIN(TestStartUpWithoutServices)
#include "tst_StartUpWithoutServices.moc"
