#include "Drellin/Utilities/BackgroundWork.h"

#include "Drellin/Utilities/ApplicationEnd.h"

#include <QDir>
#include <QHash>

#include <algorithm>
#include <cstdlib>
#include <mutex>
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

namespace {

// The export folders' threads by folder, each made once and kept: a folder stays one thread
// however often it is used, and that thread goes once it has been idle a while.
struct ExportFolderThreads
{
    std::mutex mutex;
    QHash<QString, QThreadPool *> byFolder;
};

ExportFolderThreads &exportFolderThreads()
{
    // Never destroyed, as the threads are not: a post routine of the application's end asks it.
    static auto *const threads = new ExportFolderThreads;
    return *threads;
}

} // namespace

QThreadPool *exportFolderThread(const QString &folder)
{
    ExportFolderThreads &threads = exportFolderThreads();
    const std::lock_guard lock(threads.mutex);
    QThreadPool *&thread = threads.byFolder[QDir::cleanPath(folder)];
    if (!thread)
        thread = threadLeftRunning();
    return thread;
}

bool threadLeftRunningIsBusy()
{
    if (keyringThread()->activeThreadCount() > 0)
        return true;
    ExportFolderThreads &threads = exportFolderThreads();
    const std::lock_guard lock(threads.mutex);
    return std::any_of(threads.byFolder.cbegin(), threads.byFolder.cend(),
                       [](const QThreadPool *thread) { return thread->activeThreadCount() > 0; });
}

QThreadPool *workPool()
{
    // As Qt's shared pool, it is waited for at the application's end, while what its work may
    // still use is there.
    static const bool waitedForAtEnd =
        (ApplicationEnd::add(ApplicationEnd::Step::workPool, waitForWorkPool), true);
    Q_UNUSED(waitedForAtEnd);
    return applicationWorkPool();
}
