#include "Drellin/Utilities/BackgroundWork.h"

#include <QCoreApplication>

#include <cstdlib>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

Q_GLOBAL_STATIC(QThreadPool, applicationWorkPool)

void waitForWorkPool()
{
    if (QThreadPool *pool = applicationWorkPool())
        pool->waitForDone();
}

} // namespace

void giveBackFreedMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

QThreadPool *keyringThread()
{
    // Never destroyed: its destruction would wait for a call the keyring may never answer, and
    // the process ends with the thread still in it.
    static QThreadPool *const thread = [] {
        auto *pool = new QThreadPool;
        pool->setMaxThreadCount(1);
        return pool;
    }();
    return thread;
}

QThreadPool *exportFolderThreads()
{
    // Never destroyed, as the keyring's thread: its destruction would wait for a folder that may
    // never answer. One thread, so that what is asked of the folder is done in the order asked
    // (the questions of two presses come in the order of the presses).
    static QThreadPool *const threads = [] {
        auto *pool = new QThreadPool;
        pool->setMaxThreadCount(1);
        return pool;
    }();
    return threads;
}

QThreadPool *workPool()
{
    // As Qt's shared pool, it is waited for at the application's end, while what its work may
    // still use is there.
    static const bool waitedForAtEnd = [] {
        qAddPostRoutine(waitForWorkPool);
        return true;
    }();
    Q_UNUSED(waitedForAtEnd);
    return applicationWorkPool();
}
