// A first start on which the translation service cannot be started (here its socket's folder
// cannot be made: ~/.lirn is a file and there is no runtime folder): the set-up screen says
// why, with Try Again and Continue Without Translation, instead of going on to the intake as if
// all were well; once the cause is gone, Try Again starts the service and the set-up finishes.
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
using WizardTestSupport::click;

namespace {

constexpr int unstartableServiceTimeoutMs = 90000;
constexpr int environmentBuildTimeoutMs = 180000;

QString blockingFile()
{
    return QDir::home().filePath(u".lirn"_s);
}

} // namespace

class TestServiceThatCannotStart : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (TestEnvironment::uvInstalledSystemWide())
            QSKIP("uv is installed on this machine: the service would build with it");
        qputenv("PATH", "/usr/bin:/bin");
        qunsetenv("XDG_RUNTIME_DIR");
        QFile blocker(blockingFile());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        AppTheme::apply(*qApp);
    }

    void theSetUpScreenSaysSoAndTryAgainStartsIt()
    {
        MainWindow window(makeParlvaneSetupClient(), FilePicker::dialog());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        PythonSetupViewModel *setup = window.pythonSetup();

        QTRY_VERIFY_WITH_TIMEOUT(setup->failureMessage() || setup->isComplete(), unstartableServiceTimeoutMs);
        QVERIFY(!setup->isComplete());
        PythonSetupView *cover = window.setupOverlay();
        QVERIFY(cover);
        QVERIFY(!window.wizard()->isEnabled());
        auto *error = cover->findChild<QLabel *>(u"setupError"_s);
        QTRY_VERIFY(error->isVisible());
        QVERIFY2(error->text().contains(u"The translation service could not start: "_s),
                 qPrintable(error->text()));
        QCOMPARE(cover->findChild<QLabel *>(u"setupStatus"_s)->text(), u"Setup failed"_s);
        QVERIFY(cover->findChild<QWidget *>(u"Continue Without Translation"_s)->isVisible());
        auto *tryAgain = cover->findChild<QAbstractButton *>(u"Try Again"_s);
        QVERIFY(tryAgain->isVisible());
        WizardTestSupport::grab(&window, u"service-cannot-start"_s);

        // The cause goes; trying again starts the service, which builds the environment.
        QVERIFY(QFile::remove(blockingFile()));
        click(tryAgain);
        QTRY_VERIFY_WITH_TIMEOUT(setup->isComplete() || setup->failureMessage(), environmentBuildTimeoutMs);
        QVERIFY2(!setup->failureMessage(), qPrintable(setup->failureMessage().value_or(QString())));
        QTRY_COMPARE(window.setupOverlay(), nullptr);
        QVERIFY(window.wizard()->isEnabled());
    }
};

QTEST_MAIN(TestServiceThatCannotStart)
#include "tst_ServiceThatCannotStart.moc"
