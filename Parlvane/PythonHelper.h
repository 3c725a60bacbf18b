#pragma once

#include "Parlvane/PythonHelperError.h"

#include <QByteArray>
#include <QJsonArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <functional>
#include <optional>

class QProcess;

namespace parlvane {

// One worker: a child process running the worker script under the virtual environment's
// interpreter, one JSON request line in, one JSON reply line out, one request at a time.
// Everything touching the child runs on the worker's own thread; the public operations may be
// called from any thread and complete on that thread.
class PythonHelper
{
public:
    using Completion = std::function<void(const WorkerReply &reply)>;
    using ProgressHandler = std::function<void(const QString &line)>;

    explicit PythonHelper(int workerId);
    ~PythonHelper();
    PythonHelper(const PythonHelper &) = delete;
    PythonHelper &operator=(const PythonHelper &) = delete;

    int workerId() const { return m_workerId; }

    // The reply's "result" must be a string.
    void requestAsync(const QString &method, const QJsonArray &args, Completion completion);
    // The reply's "result" must be an array of strings.
    void requestAsyncArray(const QString &method, const QJsonArray &args, Completion completion);
    // As requestAsync; standard-error lines starting "@@PROGRESS@@" go to onProgress meanwhile.
    void requestAsyncWithProgress(const QString &method, const QJsonArray &args, ProgressHandler onProgress,
                                  Completion completion);

    // Stops the child: closes its input, then SIGTERM after 2 s (at once when it is busy with a
    // request), then SIGKILL after 1 s more. Synchronous and idempotent; every later request fails.
    void terminate();

    static QString scriptPath();
    static QString venvDir();
    static QString pythonBinary();

private:
    enum class ResultKind { string, stringArray };
    struct Request
    {
        QString method;
        QJsonArray args;
        ResultKind kind;
        ProgressHandler onProgress;
        Completion completion;
    };

    void submit(Request request);
    void startNext();
    std::optional<LirnError> ensureLaunched();
    void readReply();
    void readStandardError();
    void keepStandardErrorTail(const QString &text);
    void processEnded();
    void complete(const WorkerReply &reply);
    void terminateOnThread();
    void print(const QString &text) const;
    static WorkerReply judge(const QByteArray &line, ResultKind kind);

    int m_workerId;
    QThread *m_thread{nullptr};
    QObject *m_context{nullptr}; // lives in m_thread; target of every queued task
    std::atomic_bool m_isTerminated{false};

    // Touched only on m_thread.
    QProcess *m_process{nullptr};
    QByteArray m_replyBuffer;
    // The last lines the child wrote to standard error during the current request (keys masked):
    // they explain its death.
    QStringList m_stderrTail;
    QString m_stderrPartialLine;
    QList<Request> m_queue;
    std::optional<Request> m_current;
};

// Logs one line of a worker's standard error: "python." and the bracketed tag as the event
// name (else "python.stderr"), at error level when forced or when the line reads like a failure.
void forwardPythonLine(const QString &line, int worker, bool forceError);

} // namespace parlvane
