#pragma once

#include "Platform/LirnError.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>

#include <exception>
#include <optional>

// Waiting for a reply of the service client from a view model.
namespace FutureReply {

// Runs `done` with the finished future on the thread of `context`; never once `context` is gone.
template <typename T, typename Done> void whenFinished(QObject *context, const QFuture<T> &future, Done done)
{
    auto *watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, done] {
        watcher->deleteLater();
        done(watcher->future());
    });
    watcher->setFuture(future);
}

// The result of a finished future; none when it ended with an error, which goes to `error`. A
// future that was cancelled or ended without a result counts as cancelled.
template <typename T> std::optional<T> takeResult(QFuture<T> future, std::exception_ptr &error)
{
    try {
        future.waitForFinished();
    } catch (...) {
        error = std::current_exception();
        return std::nullopt;
    }
    if (future.isCanceled() || future.resultCount() < 1) {
        error = std::make_exception_ptr(LirnError(QStringLiteral("Cancellation"), 1,
                                                  QStringLiteral("The request ended without a reply")));
        return std::nullopt;
    }
    return future.result();
}

} // namespace FutureReply
