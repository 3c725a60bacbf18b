/*
 * Checks the period after a tooltip hides in which the next one shows without delay. The clock is
 * a lambda over a local variable, so the test moves time without waiting.
 */
#include "Drellin/Utilities/TooltipSessionManager.h"

#include <QtTest>

class TestTooltipSessionManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sessionLastsStrictlyLessThanFourTenths()
    {
        QDateTime now = QDateTime::fromMSecsSinceEpoch(1'000'000, Qt::UTC);
        TooltipSessionManager manager([&now] { return now; });
        QVERIFY(!manager.isInSession());
        QCOMPARE(manager.showDelay(), 0.5);

        manager.tooltipDidHide();
        QVERIFY(manager.isInSession());
        QCOMPARE(manager.showDelay(), 0.0);
        // At 399 ms the session still runs; at exactly 400 ms it is over.
        now = now.addMSecs(399);
        QVERIFY(manager.isInSession());
        now = now.addMSecs(1);
        QVERIFY(!manager.isInSession());

        manager.tooltipDidHide();  // restarts from the latest hide
        now = now.addMSecs(-5000); // the clock was set back
        QVERIFY(manager.isInSession());
    }
};

QTEST_GUILESS_MAIN(TestTooltipSessionManager)
#include "tst_TooltipSessionManager.moc"
