#pragma once

#include "Platform/LirnError.h"
#include "Platform/ServiceConnection.h"

#include <QDir>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>
#include <optional>

// Runs the real translation service for one test: a home and a runtime folder of the test's own
// (so its own socket and service instance), the OpenAI stand-in, the workers' environment, and
// client connections that record the service's log events.
class ParlvaneHarness
{
public:
    struct Event
    {
        int level{0};
        QString message;
        QJsonObject attributes;
    };
    struct Answer
    {
        bool done{false};
        QJsonValue result;
        std::optional<LirnError> error;
    };

    ParlvaneHarness();
    ~ParlvaneHarness();
    ParlvaneHarness(const ParlvaneHarness &) = delete;
    ParlvaneHarness &operator=(const ParlvaneHarness &) = delete;

    QString home() const;
    // Starts tests/support/fake_openai.py and points the service's workers at it.
    bool startFakeOpenAI(const QStringList &arguments = {});
    bool control(const QJsonObject &settings);
    QJsonArray recordedRequests();
    // The trimmed sources of the units in the translation requests answered so far, in order.
    QStringList translatedSources();
    // The stand-in's counts: "requests", "in_flight", "max_in_flight".
    QJsonObject stats();
    // Waits until no worker of this harness's services runs any more and the stand-in has no
    // request open: a service an earlier test left behind lets its busy workers finish before
    // they stop, and what they send must not count for the next test.
    bool waitUntilQuiet(int timeoutMs);
    // Kills every worker of this harness's services at once, as a crash would; gives how many.
    int killWorkers();
    // The process ids of the workers of this harness's services that run now.
    QList<qint64> workerProcesses() const;
    // A bare virtual environment at ~/.lirn/venv: enough for the standard-library worker.
    bool prepareWorkerEnvironment();

    // Installs a copy of the service, with its worker script, beside a requirements list of its
    // own, and makes it the service that connect() and startService() start.
    bool installServiceCopy(const QByteArray &requirements);

    // Starts the service directly (to read what it prints) and waits until it listens.
    bool startService(QProcess &service);
    // A client connection; the service starts on demand with its first message.
    std::shared_ptr<ServiceConnection> connect();
    std::shared_ptr<Answer> callAsync(const std::shared_ptr<ServiceConnection> &connection,
                                      const QString &method, const QJsonObject &args);
    Answer call(const std::shared_ptr<ServiceConnection> &connection, const QString &method,
                const QJsonObject &args, int timeoutMs = 120000);
    static bool waitFor(const std::function<bool()> &condition, int timeoutMs);

    QList<Event> events;

private:
    // A short name: the service's socket lies below it, and a socket path may not pass 107
    // bytes whatever the test program is called.
    QTemporaryDir m_scratch{QDir::tempPath() + QStringLiteral("/ph-XXXXXX")};
    QHash<QByteArray, QByteArray> m_savedEnvironment;
    QString m_serviceProgram;
    QProcess m_fake;
    int m_fakePort{0};
    QList<std::shared_ptr<ServiceConnection>> m_connections;
};
