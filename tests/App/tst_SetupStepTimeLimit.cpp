// A setup step that never ends: a uv that hangs while it builds the workers' environment, and no
// system Python to build it instead. The service stops the step at its time limit (lowered here
// to two seconds), and the window shows the failure with its two ways on.
#include "Drellin/App/AppTheme.h"
#include "Drellin/ViewModels/ParlvaneSetupClient.h"
#include "Drellin/ViewModels/PythonSetupViewModel.h"
#include "Drellin/Views/MainWindow.h"
#include "Drellin/Views/Wizard/FilePicker.h"
#include "Drellin/Views/Wizard/PythonSetupView.h"
#include "Drellin/Views/Wizard/TranslationWizard.h"

#include "support/TestEnvironment.h"
#include "support/WizardTestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

constexpr int hangingStepTimeoutMs = 120000;

} // namespace

class TestSetupStepTimeLimit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(TestEnvironment::installFakeUV(QDir::home().filePath(u".lirn/bin/uv"_s)));
        qputenv("FAKE_UV_SLEEP", "3600");
        qputenv("FAKE_UV_PIDS", QFile::encodeName(QDir::home().filePath(u"uv.pids"_s)));
        qputenv("LIRN_SETUP_STEP_SECONDS", "2");
        // Nothing on the PATH: no system python3 takes over from the stopped uv.
        const QString noTools = QDir::home().filePath(u"no-tools"_s);
        QVERIFY(QDir().mkpath(noTools));
        qputenv("PATH", QFile::encodeName(noTools));
        AppTheme::apply(*qApp);
    }

    void windowShowsTheStoppedStepWithItsWaysOn()
    {
        MainWindow window(makeParlvaneSetupClient(), FilePicker::dialog());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        PythonSetupViewModel *setup = window.pythonSetup();

        QTRY_VERIFY_WITH_TIMEOUT(setup->failureMessage().has_value(), hangingStepTimeoutMs);
        QVERIFY2(setup->failureMessage()->contains(u"did not finish within 2 seconds and was stopped"_s),
                 qPrintable(*setup->failureMessage()));
        PythonSetupView *cover = window.setupOverlay();
        QVERIFY(cover);
        auto *error = cover->findChild<QLabel *>(u"setupError"_s);
        QTRY_VERIFY(error->isVisible());
        QVERIFY(error->text().contains(u"did not finish within 2 seconds"_s));
        auto *retry = cover->findChild<QAbstractButton *>(u"Try Again"_s);
        auto *skip = cover->findChild<QAbstractButton *>(u"Continue Without Translation"_s);
        QVERIFY(retry && retry->isVisible());
        QVERIFY(skip && skip->isVisible());
        WizardTestSupport::grab(&window, u"setup-step-time-limit"_s);

        // Trying again runs the step again, and it is stopped again.
        WizardTestSupport::click(retry);
        QTRY_VERIFY(!setup->failureMessage().has_value());
        QTRY_VERIFY_WITH_TIMEOUT(setup->failureMessage().has_value(), hangingStepTimeoutMs);
        QFile pids(QDir::home().filePath(u"uv.pids"_s));
        QVERIFY(pids.open(QIODevice::ReadOnly));
        QCOMPARE(pids.readAll().count('\n'), 2);

        WizardTestSupport::click(skip);
        QCOMPARE(window.setupOverlay(), nullptr);
        QVERIFY(window.wizard()->isEnabled());
    }
};

QTEST_MAIN(TestSetupStepTimeLimit)
#include "tst_SetupStepTimeLimit.moc"
