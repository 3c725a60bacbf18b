// The first start on a fresh machine: an empty home and the real translation service. The setup
// cover follows the service while it builds the workers' environment, then leaves the window on
// the intake step. Without uv the system's Python builds it; with a uv the user installed the
// usual way (~/.local/bin/uv) uv builds it, and as the shipped requirements list names no package
// nothing is installed (uv itself refuses a list that names nothing).
#include "Drellin/App/AppTheme.h"
#include "Drellin/ViewModels/ParlvaneSetupClient.h"
#include "Drellin/ViewModels/PythonSetupViewModel.h"
#include "Drellin/ViewModels/Wizard/TranslateWizardViewModel.h"
#include "Drellin/Views/MainWindow.h"
#include "Drellin/Views/Wizard/FilePicker.h"
#include "Drellin/Views/Wizard/FileSelectionAndConfigurationView.h"
#include "Drellin/Views/Wizard/TranslationWizard.h"

#include "support/TestEnvironment.h"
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
        if (TestEnvironment::uvInstalledSystemWide())
            QSKIP("uv is installed on this machine: the service would build with it");
        // What a desktop session offers: the system's folders, no uv among them.
        qputenv("PATH", "/usr/bin:/bin");
        qputenv("FAKE_UV_LOG", QFile::encodeName(QDir::home().filePath(u"uv.log"_s)));
        AppTheme::apply(*qApp);
    }

    // Each row starts from an empty home.
    void init()
    {
        for (const QString &folder : {u".lirn"_s, u".local"_s})
            QDir(QDir::home().filePath(folder)).removeRecursively();
        QFile::remove(QDir::home().filePath(u"uv.log"_s));
    }

    void setupCoverGivesWayToTheIntakeStep_data()
    {
        QTest::addColumn<bool>("withUV");
        QTest::newRow("system python") << false;
        QTest::newRow("uv in ~/.local/bin") << true;
    }

    void setupCoverGivesWayToTheIntakeStep()
    {
        QFETCH(bool, withUV);
        if (withUV)
            QVERIFY(TestEnvironment::installFakeUV(QDir::home().filePath(u".local/bin/uv"_s)));
        // The stand-in uv would otherwise build the environment before the window first asks how
        // the set-up goes, on a busy machine: the cover is up only while the set-up is seen going.
        qputenv("FAKE_UV_SLEEP", "2");
        const auto restore = qScopeGuard([] { qunsetenv("FAKE_UV_SLEEP"); });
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
        QVERIFY(QFileInfo(QDir::home().filePath(u".lirn/venv/.deps-hash"_s)).isFile());
        QFile log(QDir::home().filePath(u"uv.log"_s));
        const QByteArray uvCalls = log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
        if (withUV)
            QVERIFY2(uvCalls.startsWith("venv --python 3.12 ") && !uvCalls.contains("pip install"),
                     uvCalls.constData());
        else
            QCOMPARE(uvCalls, QByteArray());

        TranslationWizard *wizard = window.wizard();
        QCOMPARE(wizard->wizardViewModel()->currentStep(), Constants::WizardStep::upload);
        QVERIFY(qobject_cast<FileSelectionAndConfigurationView *>(wizard->currentPage()));
        QVERIFY(wizard->currentPage()->isVisible());
        QVERIFY(wizard->isEnabled());
        if (!withUV)
            WizardTestSupport::grab(&window, u"first-start-intake"_s);
    }
};

QTEST_MAIN(TestFirstStart)
#include "tst_FirstStart.moc"
