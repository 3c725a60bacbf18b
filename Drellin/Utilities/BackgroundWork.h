#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <tuple>
#include <type_traits>

// The pool the application's own background work runs on. Qt's painting splits big fills and
// image conversions over the shared pool (QThreadPool::globalInstance()) and the window's thread
// waits for them: work of the application kept there, such as reading every working file of a
// run, would hold each frame until a thread came free. None after the application's end.
QThreadPool *workPool();

// The one thread that asks the keyring, which answers in milliseconds, or only once its user
// unlocks it, or never. Its calls are made in the order asked for, so a key read after a write
// finds what was written. Nothing waits for it: not the window, not the work pool; the quit only
// a short while for the writes the user asked for (KeyringWrites), then asks.
QThreadPool *keyringThread();

// The thread of one folder the exports write into or look at, which may be on a network share
// that answers slowly or never: the folder's work runs on it alone, in the order asked, so two
// writes of one file land in the order pressed, and a folder that does not answer holds up only
// its own work, never that of another folder. `folder` is named as the work names it, never looked
// up: finding where a path leads would itself wait on the share. Nothing waits for it: not the
// window, not the work pool, not a step that is left; the quit waits a short while for a write
// under way, then asks. What it finds for a screen that has gone is dropped, unless it keeps an
// export the user asked for from being done, which is said; what it wrote is recorded in its run.
QThreadPool *exportFolderThread(const QString &folder);

// Whether the keyring's thread or any export folder's is inside a call: it may come back at any
// moment, also while the process's own objects are destroyed at its end.
bool threadLeftRunningIsBusy();

// Runs `work` on `pool` and hands its result to `deliver` on the thread of `context` (the GUI
// thread for view models). The work is not cancelled by anything; when the context is gone by the
// time the result arrives, the result is dropped.
template <typename Work, typename Deliver>
void runInBackground(QThreadPool *pool, QObject *context, Work work, Deliver deliver)
{
    using Result = std::invoke_result_t<Work>;
    auto *watcher = new QFutureWatcher<Result>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context,
                     [watcher, deliver = std::move(deliver)]() mutable {
                         watcher->deleteLater();
                         if constexpr (std::is_void_v<Result>)
                             deliver();
                         else
                             deliver(watcher->future().result());
                     });
    watcher->setFuture(QtConcurrent::run(pool, std::move(work)));
}

// The same on the application's work pool.
template <typename Work, typename Deliver> void runInBackground(QObject *context, Work work, Deliver deliver)
{
    runInBackground(workPool(), context, std::move(work), std::move(deliver));
}

// Hands the memory the allocator keeps free back to the system. Half a million small texts let
// go of stay in the process otherwise, scattered between the ones still held, and a document's
// next read takes as much again beside them. For the work pool, after a big read or release:
// it takes a while and holds up allocations meanwhile.
void giveBackFreedMemory();

// What is being let go of on the pool: how many releases are under way.
struct PoolReleases
{
    static inline std::mutex mutex;
    static inline std::condition_variable ended;
    static inline int underWay{0};
};

// Whether letting go of `value` may free anything: an empty list or hash, a null pointer and an
// empty optional free nothing; anything else may.
template <typename Value> bool holdsAnything(const Value &value)
{
    if constexpr (requires { value.isEmpty(); })
        return !value.isEmpty();
    else if constexpr (requires { value.has_value(); })
        return value.has_value() && holdsAnything(*value);
    else if constexpr (requires { value.get(); })
        return value.get() != nullptr;
    else
        return true;
}

// Lets go of `values` on the work pool: freeing the hundreds of thousands of rows of a big
// document would hold up the window's thread. When they hold nothing, nothing is started: the
// memory given back after a release is looked for over the whole heap, which holds up every
// allocation of the window's thread meanwhile, and a step that is opening makes many.
template <typename... Values> void releaseOnPool(Values... values)
{
    if (!(holdsAnything(values) || ...))
        return;
    // Shared, so that the task is copyable; the task lets go of it and counts the release ended.
    auto kept = std::make_shared<std::tuple<Values...>>(std::move(values)...);
    // After the application's end there is no pool, and they go here.
    QThreadPool *pool = workPool();
    if (!pool)
        return;
    {
        std::lock_guard lock(PoolReleases::mutex);
        ++PoolReleases::underWay;
    }
    pool->start([kept = std::move(kept)]() mutable {
        kept.reset();
        std::unique_lock lock(PoolReleases::mutex);
        // The last of releases that come together gives the memory back once for all of them.
        if (PoolReleases::underWay == 1) {
            lock.unlock();
            giveBackFreedMemory();
            lock.lock();
        }
        --PoolReleases::underWay;
        PoolReleases::ended.notify_all();
    });
}

// Waits, on a task of the work pool, until the releases under way have ended: a read as large
// as a document then reuses what a closed step gave back rather than taking as much again
// beside it. The task's thread is lent back to the pool meanwhile, so the releases can run.
inline void waitForReleasesOnPool()
{
    std::unique_lock lock(PoolReleases::mutex);
    if (PoolReleases::underWay == 0)
        return;
    QThreadPool *const pool = workPool();
    pool->releaseThread();
    PoolReleases::ended.wait(lock, [] { return PoolReleases::underWay == 0; });
    lock.unlock();
    pool->reserveThread();
}
