/*
 * Checks how AsyncSemaphore hands out permits and when RetryPolicy allows another attempt. wait()
 * returns a future that is finished at once while a permit is free; otherwise a later signal()
 * finishes it, oldest waiter first. The futures can thus be checked directly after each call, in a
 * fixed order.
 */
#include "Drellin/Utilities/AsyncSemaphore.h"
#include "Drellin/Utilities/RetryPolicy.h"
#include "Platform/LirnError.h"

#include <QtTest>

class TestAsyncSemaphore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void permitsPassToWaitersInArrivalOrder()
    {
        AsyncSemaphore semaphore(2);
        QFuture<void> a = semaphore.wait();
        QFuture<void> b = semaphore.wait();
        QFuture<void> c = semaphore.wait();
        QFuture<void> d = semaphore.wait();
        QVERIFY(a.isFinished());
        QVERIFY(b.isFinished());
        QVERIFY(!c.isFinished());
        QVERIFY(!d.isFinished());
        // The count stops at 0 even with two waiters queued; it does not go negative.
        QCOMPARE(semaphore.count(), 0);

        semaphore.signal();
        QVERIFY(c.isFinished());
        QVERIFY(!d.isFinished());
        // The permit went straight to c, so the count never rose.
        QCOMPARE(semaphore.count(), 0);

        // A newcomer does not overtake the waiter already queued.
        QFuture<void> e = semaphore.wait();
        semaphore.signal();
        QVERIFY(d.isFinished());
        QVERIFY(!e.isFinished());
        semaphore.signal();
        QVERIFY(e.isFinished());
        QCOMPARE(semaphore.waiterCount(), 0);
    }

    void continuationsRunWhenThePermitArrives()
    {
        AsyncSemaphore semaphore(1);
        semaphore.wait();
        bool entered = false;
        semaphore.wait().then(this, [&entered] { entered = true; });
        QVERIFY(!entered);
        semaphore.signal();
        // Processes events until the flag is set, so the continuation may run inside signal() or
        // later.
        QTRY_VERIFY(entered);
    }

    void extraSignalsNeverRaiseTheCountAboveTheLimit()
    {
        AsyncSemaphore semaphore(2);
        semaphore.signal();
        semaphore.signal();
        QCOMPARE(semaphore.count(), 2);
        // Leaves one permit. Two signals would make three, but the count must stop at the limit of
        // 2.
        semaphore.wait();
        semaphore.signal();
        semaphore.signal();
        QCOMPARE(semaphore.count(), 2);
    }

    void retryIsRefusedForPermanentFailures_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<bool>("retry");
        QTest::newRow("unauthorized in any case") << QStringLiteral("HTTP 401 UnAuthorized") << false;
        QTest::newRow("bad key") << QStringLiteral("Incorrect API key provided") << false;
        QTest::newRow("model not found") << QStringLiteral("The model gpt-x was not found") << false;
        QTest::newRow("forbidden") << QStringLiteral("403 Forbidden") << false;
        QTest::newRow("rate limit") << QStringLiteral("Rate limit reached, retry later") << true;
        QTest::newRow("network") << QStringLiteral("Connection reset by peer") << true;
    }

    void retryIsRefusedForPermanentFailures()
    {
        QFETCH(QString, description);
        QFETCH(bool, retry);
        const RetryPolicy policy = RetryPolicy::defaultPolicy();
        // Domain and code are the same in each row, so the description alone decides.
        QCOMPARE(policy.shouldRetry(LirnError(QStringLiteral("Parlvane.PythonHelperError"), 2, description)),
                 retry);
    }

    void delaysDoubleFromTheBase()
    {
        const RetryPolicy policy = RetryPolicy::defaultPolicy();
        QCOMPARE(policy.maxAttempts, 3);
        // No delay for 0; from 1 on it doubles, giving 1, 2 and 4.
        QCOMPARE(policy.delay(0), 0.0);
        QCOMPARE(policy.delay(1), 1.0);
        QCOMPARE(policy.delay(2), 2.0);
        QCOMPARE(policy.delay(3), 4.0);
    }
};

QTEST_GUILESS_MAIN(TestAsyncSemaphore)
#include "tst_AsyncSemaphore.moc"
