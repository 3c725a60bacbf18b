#include "LirnApplication.h"

#include "Drellin/Services/Integrations/DeepLinkReceiver.h"
#include "Drellin/Views/MainWindow.h"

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

    MainWindow window;
    window.show();
    deepLinks.start();
    return app.exec();
}
