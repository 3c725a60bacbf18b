#include "LirnApplication.h"

#include "Drellin/App/AppTheme.h"
#include "Drellin/Services/AppMonitoring.h"
#include "Drellin/Services/Integrations/DeepLinkReceiver.h"
#include "Drellin/ViewModels/ParlvaneSetupClient.h"
#include "Drellin/ViewModels/PythonSetupClient.h"
#include "Drellin/Views/MainWindow.h"
#include "Drellin/Views/Wizard/FilePicker.h"
#include "Drellin/Views/Wizard/PythonSetupView.h"

#include <QApplication>

int LirnApplication::run(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lirn Translate"));
    QApplication::setOrganizationDomain(QStringLiteral("quelvorn.com"));
    QApplication::setDesktopFileName(QStringLiteral("lirn"));

    // An application URL opened while Lirn runs arrives through a second launch.
    DeepLinkReceiver deepLinks(QApplication::arguments());
    if (deepLinks.handOverToRunningInstance())
        return 0;

    AppTheme::apply(app);
    AppMonitoring::start();
    AppMonitoring::log(QStringLiteral("app.started"), 2);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [] {
        MainWindow::printLine("🛑 Application terminating...");
        AppMonitoring::flush(3.0);
    });
    MainWindow::printLine("✅ AppDelegate initialized and termination observer registered");

    auto previousState = QGuiApplication::applicationState();
    QObject::connect(&app, &QGuiApplication::applicationStateChanged,
                     [&previousState](Qt::ApplicationState state) {
                         if (previousState == Qt::ApplicationActive &&
                             (state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended))
                             MainWindow::printLine("App moved to background");
                         previousState = state;
                     });

    MainWindow window(makeParlvaneSetupClient(), FilePicker::dialog());
    window.show();
    deepLinks.start();
    return app.exec();
}
