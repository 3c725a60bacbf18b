#include "Drellin/Views/MainWindow.h"

#include "Drellin/Views/Wizard/FilePicker.h"
#include "support/ScriptedSetupClient.h"

#include <QCloseEvent>
#include <QDialog>
#include <QtTest>

namespace {

// A card over the window that nothing closes: not Escape, not its close button, not the quit.
class CardThatStays : public QDialog
{
public:
    using QDialog::QDialog;

protected:
    void closeEvent(QCloseEvent *event) override { event->ignore(); }
    void reject() override {}
};

} // namespace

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

    // The quit the system asks for is held by nothing over the window: what does not go when
    // closed is waited for a short while only, then left as it is, and the window closes.
    void aQuitWithoutAskingIsHeldByNothingOverTheWindow()
    {
        MainWindow window(std::make_unique<ScriptedSetupClient>(false, QStringList{}), FilePicker::dialog());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *card = new CardThatStays(&window);
        card->open();
        QVERIFY(card->isVisible());
        window.quitWithoutAsking();
        QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 30000);
        QVERIFY(card->isVisible());
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_MainWindow.moc"
