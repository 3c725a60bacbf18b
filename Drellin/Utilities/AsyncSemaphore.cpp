/*
 * Hands out permits as futures: wait() takes a free permit or queues a promise, and signal()
 * finishes the oldest queued promise or raises the count. One mutex guards both count and queue.
 */
#include "AsyncSemaphore.h"

#include <algorithm>

AsyncSemaphore::AsyncSemaphore(int limit)
    : m_count(limit)
    , m_limit(limit)
{}

QFuture<void> AsyncSemaphore::wait()
{
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    {
        QMutexLocker locker(&m_lock);
        if (m_count < 1) {
            m_waiters.push_back(std::move(promise));
            return future;
        }
        --m_count;
    }
    promise->finish();
    return future;
}

void AsyncSemaphore::signal()
{
    std::shared_ptr<QPromise<void>> next;
    {
        QMutexLocker locker(&m_lock);
        if (m_waiters.empty()) {
            // Capped at the limit: with 3 of 3 free, another signal() leaves 3.
            m_count = std::min(m_count + 1, m_limit);
            return;
        }
        // The permit passes straight to the oldest waiter; the count stays as it is.
        next = std::move(m_waiters.front());
        m_waiters.pop_front();
    }
    // Finished outside the lock, since a continuation may run in here and call signal() again.
    next->finish();
}

int AsyncSemaphore::count() const
{
    QMutexLocker locker(&m_lock);
    return m_count;
}

int AsyncSemaphore::waiterCount() const
{
    QMutexLocker locker(&m_lock);
    return int(m_waiters.size());
}
