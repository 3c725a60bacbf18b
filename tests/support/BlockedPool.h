#pragma once

#include "Drellin/Utilities/BackgroundWork.h"

#include <QSemaphore>

#include <utility>

// Holds every thread of the pool (the work pool unless told) until release() is called, as a
// busy machine, or storage that does not answer, might.
struct BlockedPool
{
    QThreadPool *pool;
    QSemaphore gate;
    int threads;

    explicit BlockedPool(QThreadPool *held = workPool())
        : pool(held)
        , threads(held->maxThreadCount())
    {
        for (int n = 0; n < threads; ++n)
            pool->start([this] { gate.acquire(); });
    }
    void release() { gate.release(std::exchange(threads, 0)); }
    ~BlockedPool()
    {
        release();
        pool->waitForDone();
    }
    BlockedPool(const BlockedPool &) = delete;
    BlockedPool &operator=(const BlockedPool &) = delete;
};
