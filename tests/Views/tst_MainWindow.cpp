#include "Drellin/Views/MainWindow.h"

#include <QtTest>

class TestMainWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void titleIsTheProductName()
    {
        MainWindow window;
        window.show();
        QCOMPARE(window.windowTitle(), QStringLiteral("Lirn Translate"));
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_MainWindow.moc"
