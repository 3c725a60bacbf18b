#pragma once

#include "Parlvane/PythonHelperError.h"
#include "Parlvane/SessionState.h"
#include "Platform/ServiceConnection.h"

#include <QHash>
#include <QMutex>
#include <QStringList>

#include <functional>
#include <memory>

namespace parlvane {

class PythonWorkerPool;

// The service object of one accepted connection: turns each call into one request to its own
// pool of Python workers, and keeps the progress files of the whole-file jobs in flight.
class Parlvane : public std::enable_shared_from_this<Parlvane>
{
public:
    using Result = std::function<void(const WorkerReply &reply)>;

    static std::shared_ptr<Parlvane> create();
    ~Parlvane();
    Parlvane(const Parlvane &) = delete;
    Parlvane &operator=(const Parlvane &) = delete;

    // Returns once the worker pool has shut down, or after at most 10 s. Safe to call again.
    void shutdown();

    // One call from the link: runs as a task of its own and answers exactly once.
    void handle(const QString &method, const QJsonObject &args, const ServiceConnection::Reply &reply);

    void performTranslation(const QString &sourceLanguage, const QString &targetLanguage,
                            const QString &sourceText, const QString &parameters, const QString &model,
                            const QString &apiKey, Result done);
    void performBatchTranslation(const QString &sourceLanguage, const QString &targetLanguage,
                                 const QStringList &sourceTexts, const QString &parameters,
                                 const QString &model, const QString &apiKey, Result done);
    void retranslateUnit(const QString &configJSON, Result done);
    void backtranslateTexts(const QString &configJSON, Result done);
    void processXLIFF(const QString &xliffFile, const QString &configJSON, Result done);
    QString readProgressLines(const QString &sessionId);
    // The client has read the files of a finished job: they go.
    void releaseJob(const QString &jobId);
    void startPythonSetup();
    QString getPythonSetupStatus();

    static QString venvDir();
    static QString pythonBinary();

private:
    struct JobFiles;

    Parlvane();

    std::shared_ptr<PythonWorkerPool> m_workerPool;
    QHash<QString, SessionState> m_activeSessions;
    // Finished jobs whose output and result wait in their folder for the client, by job id.
    QHash<QString, std::shared_ptr<JobFiles>> m_keptJobs;
    QMutex m_sessionsLock; // guards m_activeSessions and m_keptJobs
};

} // namespace parlvane
