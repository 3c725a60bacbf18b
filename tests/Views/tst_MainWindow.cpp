#include "Drellin/Views/MainWindow.h"

#include "Drellin/Views/Wizard/FilePicker.h"
#include "support/ScriptedSetupClient.h"

#include <QtTest>

class TestMainWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void titleIsTheProductName()
    {
        MainWindow window(std::make_unique<ScriptedSetupClient>(false, QStringList{}), FilePicker::dialog());
        window.show();
        QCOMPARE(window.windowTitle(), QStringLiteral("Lirn Translate"));
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_MainWindow.moc"
