/*
 * Shares a fixed set of Python workers among callers, lending each worker to one request at a
 * time. A request borrows a worker index through acquire(), either at once or after queueing. It
 * then sends its call to that PythonHelper and, when the reply comes, hands the index back through
 * release(), which passes it to the oldest waiter or to the free list. m_mutex guards the lists
 * and flags but is dropped before a callback is invoked, so callbacks can re-enter the pool. After
 * shutdown() has begun, new requests fail immediately through their completion.
 */
#include "PythonWorkerPool.h"

#include "Parlvane/Console.h"
#include "Parlvane/MainThreadDisposal.h"
#include "Parlvane/XPCLog.h"

#include <thread>
#include <vector>

namespace parlvane {

namespace {

PythonHelperError poolShutDown()
{
    return PythonHelperError::launchFailed(QStringLiteral("Worker pool has been shut down"));
}

} // namespace

// Creates no workers; the first acquire() does that through ensureInitialized().
PythonWorkerPool::PythonWorkerPool(int count)
    : m_workerCount(count)
{}

PythonWorkerPool::~PythonWorkerPool() = default; // each worker stops its child as it goes

void PythonWorkerPool::ensureInitialized()
{
    // Called with m_mutex held.
    if (m_isInitialized)
        return;
    // Stays true after shutdown() empties the lists, so a late acquire() does not build a second
    // set of workers.
    m_isInitialized = true;
    for (int index = 0; index < m_workerCount; ++index) {
        m_workers.append(std::make_shared<PythonHelper>(index));
        // With a count of 3 the free list becomes 0, 1, 2, and the first request takes 2 from its
        // end.
        m_available.append(index);
    }
    Console::print(QStringLiteral("[PythonWorkerPool] Initialized with %1 workers").arg(m_workerCount));
    XPCLog::info(QStringLiteral("pool.initialized"),
                 {{QStringLiteral("workers"), QString::number(m_workerCount)}});
}

// Exactly one of the two callbacks is used for a request. onWorker may run before this returns, on
// the caller's thread, or later on the thread that calls release().
void PythonWorkerPool::acquire(Acquired onWorker, Completion onFailure)
{
    QMutexLocker locker(&m_mutex);
    ensureInitialized();
    if (m_isShutdown) {
        locker.unlock();
        onFailure(WorkerReply::failure(poolShutDown()));
        return;
    }
    if (!m_available.isEmpty()) {
        // Taking from the end reuses the most recently released worker first.
        const int index = m_available.takeLast();
        const auto worker = m_workers.value(index);
        locker.unlock();
        onWorker(index, worker);
        return;
    }
    // Queued under the same lock that found the free list empty, so a release() cannot slip in
    // between and leave this waiter unnoticed.
    m_waiters.append({std::move(onWorker), std::move(onFailure)});
    locker.unlock();
    XPCLog::info(QStringLiteral("pool.worker.waiting"),
                 {{QStringLiteral("available"), QStringLiteral("0")},
                  {QStringLiteral("total"), QString::number(m_workerCount)}});
}

void PythonWorkerPool::release(int index)
{
    QMutexLocker locker(&m_mutex);
    if (m_waiters.isEmpty()) {
        m_available.append(index);
        return;
    }
    // The index goes straight to the oldest waiter and never enters the free list.
    Waiter waiter = m_waiters.takeFirst();
    // The shared pointer is copied under the lock, which keeps the worker alive for the call below
    // even if shutdown() clears the list meanwhile.
    const auto worker = m_workers.value(index);
    locker.unlock();
    if (worker)
        waiter.onWorker(index, worker);
    else
        waiter.onFailure(WorkerReply::failure(poolShutDown()));
    disposeOnMainThread(std::move(waiter));
}

void PythonWorkerPool::run(const QString &method, const QJsonArray &args, Form form, Completion completion)
{
    // The callbacks hold this reference, so the pool outlives its pending requests. The pool must
    // itself be owned by a shared_ptr for this to work.
    auto self = shared_from_this();
    acquire(
        [self, method, args, form, completion](int index, const std::shared_ptr<PythonHelper> &worker) {
            const QString workerText = QString::number(index);
            XPCLog::info(QStringLiteral("worker.execute.start"),
                         {{QStringLiteral("method"), method}, {QStringLiteral("worker"), workerText}});
            auto finished = [self, index, method, workerText, form, completion](const WorkerReply &reply) {
                // The worker goes back before the completion runs, so a completion that issues
                // another request can get it even in a pool of one. A queued request may therefore
                // start before this completion is called.
                self->release(index);
                if (reply.error) {
                    XPCLog::error(QStringLiteral("worker.execute.error"),
                                  {{QStringLiteral("method"), method},
                                   {QStringLiteral("worker"), workerText},
                                   {QStringLiteral("error"), reply.error->description()}});
                } else {
                    XPCLog::Attributes attributes{{QStringLiteral("method"), method},
                                                  {QStringLiteral("worker"), workerText}};
                    if (form == Form::array)
                        attributes.insert(QStringLiteral("count"),
                                          QString::number(reply.result.toArray().size()));
                    XPCLog::info(QStringLiteral("worker.execute.done"), attributes);
                }
                completion(reply);
            };
            if (form == Form::array)
                worker->requestAsyncArray(method, args, finished);
            else
                worker->requestAsync(method, args, finished);
        },
        completion);
}

void PythonWorkerPool::execute(const QString &method, const QJsonArray &args, Completion completion)
{
    run(method, args, Form::string, std::move(completion));
}

void PythonWorkerPool::executeWithArrayResult(const QString &method, const QJsonArray &args,
                                              Completion completion)
{
    run(method, args, Form::array, std::move(completion));
}

// Does its own acquire and release instead of using run(), since the worker call also takes a
// progress handler; it writes no worker.execute log entries.
void PythonWorkerPool::executeWithProgress(const QString &method, const QJsonArray &args,
                                           PythonHelper::ProgressHandler onProgress, Completion completion)
{
    auto self = shared_from_this();
    acquire(
        [self, method, args, onProgress, completion](int index, const std::shared_ptr<PythonHelper> &worker) {
            worker->requestAsyncWithProgress(method, args, onProgress,
                                             [self, index, completion](const WorkerReply &reply) {
                                                 self->release(index);
                                                 completion(reply);
                                             });
        },
        completion);
}

void PythonWorkerPool::shutdown()
{
    // Held until the end, so a second caller blocks until the first has stopped the workers, then
    // returns at the flag check. It is taken before m_mutex.
    QMutexLocker shutdownLocker(&m_shutdownMutex);
    QMutexLocker locker(&m_mutex);
    if (m_isShutdown)
        return;
    m_isShutdown = true;
    // Emptied in the same locked section that sets the flag: no waiter can join afterwards, and
    // release() finds none to serve, so each one taken here gets its failure below.
    const QList<Waiter> waiters = std::exchange(m_waiters, {});
    const QList<std::shared_ptr<PythonHelper>> workers = m_workers;
    locker.unlock();

    Console::print(QStringLiteral("[PythonWorkerPool] Shutting down %1 workers...").arg(workers.size()));
    XPCLog::info(QStringLiteral("pool.shutdown.started"),
                 {{QStringLiteral("workers"), QString::number(workers.size())},
                  {QStringLiteral("waiters"), QString::number(waiters.size())}});
    for (const Waiter &waiter : waiters)
        waiter.onFailure(WorkerReply::failure(poolShutDown()));
    // Stopping a worker never takes m_mutex, so requests ending meanwhile can still release. The
    // workers stop together: a busy one is given its grace and then SIGTERM at the same time as
    // every other, not after the one before it has gone.
    std::vector<std::thread> stopping;
    stopping.reserve(size_t(workers.size()));
    for (const auto &worker : workers) {
        Console::print(QStringLiteral("[PythonWorkerPool] Terminating worker %1...").arg(worker->workerId()));
        stopping.emplace_back([worker] { worker->terminate(); });
    }
    for (std::thread &thread : stopping)
        thread.join();
    // The lists are cleared only after the joins, and under the lock again, because requests
    // ending during the stop still call release(), which uses both.
    locker.relock();
    m_workers.clear();
    m_available.clear();
    locker.unlock();
    Console::print(QStringLiteral("[PythonWorkerPool] Shutdown complete"));
    XPCLog::info(QStringLiteral("pool.shutdown.complete"));
}

} // namespace parlvane
