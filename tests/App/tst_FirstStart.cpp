// The first start on a fresh machine: an empty home, no uv, the real translation service. The
// setup cover follows the service while it builds the workers' environment with the system's
// Python, then leaves the window on the intake step.
#include "Drellin/App/AppTheme.h"
#include "Drellin/ViewModels/ParlvaneSetupClient.h"
#include "Drellin/ViewModels/PythonSetupViewModel.h"
#include "Drellin/ViewModels/Wizard/TranslateWizardViewModel.h"
#include "Drellin/Views/MainWindow.h"
#include "Drellin/Views/Wizard/FilePicker.h"
#include "Drellin/Views/Wizard/FileSelectionAndConfigurationView.h"
#include "Drellin/Views/Wizard/TranslationWizard.h"

#include "support/WizardTestSupport.h"

#include <QApplication>
#include <QtTest>

using namespace Qt::StringLiterals;

class TestFirstStart : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        for (const char *uv : {"/usr/local/bin/uv", "/opt/homebrew/bin/uv"}) {
            if (QFileInfo(QString::fromUtf8(uv)).isExecutable())
                QSKIP("uv is installed on this machine: the service would build with it");
        }
        QVERIFY(!QFileInfo::exists(QDir::home().filePath(u".lirn"_s)));
        // What a desktop session offers: the system's folders, no uv among them.
        qputenv("PATH", "/usr/bin:/bin");
        AppTheme::apply(*qApp);
    }

    void setupCoverGivesWayToTheIntakeStep()
    {
        MainWindow window(makeParlvaneSetupClient(), FilePicker::dialog());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        PythonSetupViewModel *setup = window.pythonSetup();

        QTRY_VERIFY_WITH_TIMEOUT(setup->isComplete() || setup->failureMessage(), 180000);
        QVERIFY2(!setup->failureMessage(), qPrintable(setup->failureMessage().value_or(QString())));
        // The environment was missing, so the cover was up while it was built.
        QVERIFY(setup->needsSetup());
        QTRY_COMPARE(window.setupOverlay(), nullptr);
        QVERIFY(QFileInfo(QDir::home().filePath(u".lirn/venv/bin/python3"_s)).isExecutable());

        TranslationWizard *wizard = window.wizard();
        QCOMPARE(wizard->wizardViewModel()->currentStep(), Constants::WizardStep::upload);
        QVERIFY(qobject_cast<FileSelectionAndConfigurationView *>(wizard->currentPage()));
        QVERIFY(wizard->currentPage()->isVisible());
        QVERIFY(wizard->isEnabled());
        WizardTestSupport::grab(&window, u"first-start-intake"_s);
    }
};

QTEST_MAIN(TestFirstStart)
#include "tst_FirstStart.moc"
