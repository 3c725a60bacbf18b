#pragma once

#include <QFuture>
#include <QMutex>
#include <QPromise>

#include <deque>
#include <memory>

// Bounds how many asynchronous tasks are inside a section at once. wait() never blocks a
// thread: it answers a future that finishes when the caller holds a permit, and waiters are
// served strictly in arrival order. Whoever got a permit gives it back with signal() once.
class AsyncSemaphore
{
public:
    explicit AsyncSemaphore(int limit);

    QFuture<void> wait();
    void signal();

    int count() const;
    int limit() const { return m_limit; }
    int waiterCount() const;

private:
    int m_count;
    const int m_limit;
    std::deque<std::shared_ptr<QPromise<void>>> m_waiters;
    mutable QMutex m_lock;
};
