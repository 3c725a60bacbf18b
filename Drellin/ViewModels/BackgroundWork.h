#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <type_traits>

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

// The same on the shared thread pool.
template <typename Work, typename Deliver> void runInBackground(QObject *context, Work work, Deliver deliver)
{
    runInBackground(QThreadPool::globalInstance(), context, std::move(work), std::move(deliver));
}
