#pragma once

#include "Drellin/Utilities/BackgroundWork.h"

#include <QSemaphore>

#include <utility>

// Holds every thread of the work pool until release() is called, as a busy machine, or storage
// that does not answer, might.
struct BlockedPool
{
    QSemaphore gate;
    int threads{workPool()->maxThreadCount()};

    BlockedPool()
    {
        for (int n = 0; n < threads; ++n)
            workPool()->start([this] { gate.acquire(); });
    }
    void release() { gate.release(std::exchange(threads, 0)); }
    ~BlockedPool()
    {
        release();
        workPool()->waitForDone();
    }
    BlockedPool(const BlockedPool &) = delete;
    BlockedPool &operator=(const BlockedPool &) = delete;
};
