#pragma once

#include "Parlvane/PythonHelper.h"

#include <QList>
#include <QMutex>

#include <functional>
#include <memory>

namespace parlvane {

// A connection's workers: hands a free worker to each request (the one released last first),
// makes callers wait in arrival order while all are busy, and stops them all at shutdown.
// Workers are made on the first request and each child process on its worker's first request.
class PythonWorkerPool : public std::enable_shared_from_this<PythonWorkerPool>
{
public:
    using Completion = PythonHelper::Completion;

    explicit PythonWorkerPool(int count = 8);
    ~PythonWorkerPool();

    void execute(const QString &method, const QJsonArray &args, Completion completion);
    void executeWithArrayResult(const QString &method, const QJsonArray &args, Completion completion);
    void executeWithProgress(const QString &method, const QJsonArray &args,
                             PythonHelper::ProgressHandler onProgress, Completion completion);

    // Stops every worker; waiting callers fail. Blocks until done; a later call returns at once.
    void shutdown();

private:
    using Acquired = std::function<void(int index, std::shared_ptr<PythonHelper> worker)>;
    enum class Form { string, array };

    void run(const QString &method, const QJsonArray &args, Form form, Completion completion);
    void ensureInitialized();
    void acquire(Acquired onWorker, Completion onFailure);
    void release(int index);

    QMutex m_mutex;
    QList<std::shared_ptr<PythonHelper>> m_workers;
    QList<int> m_available; // a stack: the last index pushed is handed out first
    struct Waiter
    {
        Acquired onWorker;
        Completion onFailure;
    };
    QList<Waiter> m_waiters; // a queue: the oldest is served first
    int m_workerCount;
    bool m_isInitialized{false};
    bool m_isShutdown{false};
    QMutex m_shutdownMutex; // one shutdown at a time; a second caller waits for the first
};

} // namespace parlvane
