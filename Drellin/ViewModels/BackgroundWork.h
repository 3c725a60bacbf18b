#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>
#include <tuple>
#include <type_traits>

// The pool the application's own background work runs on. Qt's painting splits big fills and
// image conversions over the shared pool (QThreadPool::globalInstance()) and the window's thread
// waits for them: work of the application kept there, such as reading every working file of a
// run, would hold each frame until a thread came free. None after the application's end.
QThreadPool *workPool();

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

// Lets go of `values` on the work pool: freeing the hundreds of thousands of rows of a big
// document would hold up the window's thread.
template <typename... Values> void releaseOnPool(Values... values)
{
    // Shared, so that the task is copyable; its last holder is the task, which the pool deletes.
    auto kept = std::make_shared<std::tuple<Values...>>(std::move(values)...);
    // After the application's end there is no pool, and they go here.
    if (QThreadPool *pool = workPool())
        pool->start([kept = std::move(kept)] {});
}
