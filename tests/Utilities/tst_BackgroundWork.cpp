#include "Drellin/Utilities/BackgroundWork.h"

#include <QHash>
#include <QList>
#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Notes the thread it is freed on.
struct FreedProbe
{
    explicit FreedProbe(std::shared_ptr<std::atomic<QThread *>> freedOn)
        : freedOn(std::move(freedOn))
    {
    }
    ~FreedProbe() { *freedOn = QThread::currentThread(); }
    std::shared_ptr<std::atomic<QThread *>> freedOn;
};

int releasesUnderWay()
{
    std::lock_guard lock(PoolReleases::mutex);
    return PoolReleases::underWay;
}

} // namespace

class TestBackgroundWork : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A release that frees nothing starts nothing: the memory given back after each release is
    // looked for over the whole heap, which holds up the window thread's allocations meanwhile.
    void aReleaseOfNothingStartsNothing()
    {
        QTRY_COMPARE(releasesUnderWay(), 0);
        releaseOnPool(QList<QString>(), QHash<int, QString>(), std::optional<QList<int>>(),
                      std::optional<QList<int>>(QList<int>()), std::shared_ptr<const QString>());
        QCOMPARE(releasesUnderWay(), 0);
    }

    // What holds something is freed on the pool, not on the thread that let go of it, also
    // beside empty values and inside an optional.
    void whatHoldsSomethingIsFreedOnThePool_data()
    {
        QTest::addColumn<int>("shape");
        QTest::newRow("a pointer") << 0;
        QTest::newRow("beside empty values") << 1;
        QTest::newRow("inside an optional") << 2;
    }

    void whatHoldsSomethingIsFreedOnThePool()
    {
        QFETCH(int, shape);
        auto freedOn = std::make_shared<std::atomic<QThread *>>(nullptr);
        auto probe = std::make_shared<FreedProbe>(freedOn);
        if (shape == 0)
            releaseOnPool(std::move(probe));
        else if (shape == 1)
            releaseOnPool(QList<QString>(), std::move(probe), std::shared_ptr<const QString>());
        else
            releaseOnPool(std::optional<std::shared_ptr<FreedProbe>>(std::move(probe)));
        QTRY_VERIFY(freedOn->load() != nullptr);
        QVERIFY(freedOn->load() != QThread::currentThread());
    }

    // Each export folder has a thread of its own, whatever way its path is written, and a call
    // still out in any of them is seen: the application's end does not go on with its objects
    // destroyed while one may come back.
    void aCallOutInAnyExportFolderIsSeen()
    {
        QThreadPool *one = exportFolderThread(u"/srv/one"_s);
        QThreadPool *two = exportFolderThread(u"/srv/two"_s);
        QVERIFY(one != two);
        QCOMPARE(exportFolderThread(u"/srv/two/"_s), two);
        QCOMPARE(exportFolderThread(u"/srv/one/../two"_s), two);
        QTRY_VERIFY(!threadLeftRunningIsBusy());
        QSemaphore answers;
        two->start([&answers] { answers.acquire(); });
        QTRY_VERIFY(threadLeftRunningIsBusy());
        // The other folder answers at once meanwhile.
        std::atomic<bool> done{false};
        one->start([&done] { done = true; });
        QTRY_VERIFY(done);
        QVERIFY(threadLeftRunningIsBusy());
        answers.release();
        QVERIFY(two->waitForDone(30000));
        QVERIFY(!threadLeftRunningIsBusy());
    }
};

QTEST_GUILESS_MAIN(TestBackgroundWork)
#include "tst_BackgroundWork.moc"
