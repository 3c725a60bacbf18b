#include "LirnApplication.h"

#include "Drellin/Views/MainWindow.h"

#include <QApplication>

int LirnApplication::run(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lirn Translate"));
    QApplication::setOrganizationDomain(QStringLiteral("quelvorn.com"));
    QApplication::setDesktopFileName(QStringLiteral("lirn"));

    MainWindow window;
    window.show();
    return app.exec();
}
