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

namespace {

// One thread, running what it is given in the order given, never destroyed: its destruction would
// wait for a call that may never be answered, and the process ends with the thread still in it.
QThreadPool *threadLeftRunning()
{
    auto *pool = new QThreadPool;
    pool->setMaxThreadCount(1);
    return pool;
}

} // namespace

QThreadPool *keyringThread()
{
    static QThreadPool *const thread = threadLeftRunning();
    return thread;
}

QThreadPool *exportFolderThread()
{
    // In the order asked, the questions of two presses come in the order of the presses.
    static QThreadPool *const thread = threadLeftRunning();
    return thread;
}

bool threadLeftRunningIsBusy()
{
    return keyringThread()->activeThreadCount() > 0 || exportFolderThread()->activeThreadCount() > 0;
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
