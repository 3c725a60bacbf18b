#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <QWaitCondition>

#include <deque>
#include <memory>
#include <optional>

class QThread;
class ReportingSender;

// Options of one start of the reporting client.
struct ReportingOptions
{
    QString dsn;
    bool enableLogs{true};
    bool enableCrashHandler{true};
    bool enableAutoSessionTracking{true};
    bool enableAppHangTracking{true};
    double appHangTimeoutInterval{5.0};
    bool debug{false};
};

// Where reports go, worked out from a DSN of the form scheme://publicKey@host[:port]/project.
struct ReportingEndpoint
{
    QUrl url;
    QString publicKey;

    // Only HTTPS leaves the machine; plain HTTP is accepted for a loopback host, where a local
    // collector may listen. Anything else gives none, and reports then stay local.
    static std::optional<ReportingEndpoint> fromDsn(const QString &dsn);
};

struct ReportingAttachment
{
    QByteArray data;
    QString filename;
    QString contentType;
};

struct ReportingFeedback
{
    QString message;
    std::optional<QString> name;
    std::optional<QString> email;
    QString source;
    std::optional<QString> associatedEventId;
    // None means the feedback carries no attachments at all, not an empty list.
    std::optional<QList<ReportingAttachment>> attachments;
};

struct ReportingEvent
{
    QString level; // "debug", "info", "warning", "error", "fatal"
    QString message;
    std::optional<QJsonObject> exception; // domain, code, description
    QHash<QString, QString> tags;         // this event only, on top of the global tags
    QVariantMap extras;
};

// Our crash and usage reporting client. Every report becomes one JSON payload that is written
// to the local log and kept in a bounded local queue; when a DSN is configured, a sender thread
// posts the payloads to the endpoint over HTTPS. Without a DSN nothing leaves the machine.
// Safe to call from any thread.
class ReportingClient
{
public:
    enum class LogLevel { Debug, Info, Warning, Error, Fatal };

    static ReportingClient &shared();
    ~ReportingClient();

    void start(const ReportingOptions &options);
    bool isStarted() const;
    std::optional<ReportingEndpoint> endpoint() const;

    void setTag(const QString &key, const QString &value);
    QHash<QString, QString> tags() const;

    void log(LogLevel level, const QString &message, const QVariantMap &attributes);
    // Returns the new event's id.
    QString capture(const ReportingEvent &event);
    void captureFeedback(const ReportingFeedback &feedback);

    // Sends what is queued and waits at most the time-out; true when nothing is left unsent.
    // Without an endpoint there is nothing to send and it returns at once.
    bool flush(double timeoutSeconds);

    // Payloads not yet sent, oldest first (all of them when no DSN is set).
    QList<QJsonObject> pendingPayloads() const;
    void discardPending();

    static constexpr int maxQueuedPayloads = 1000;

private:
    friend class ReportingSender;
    ReportingClient() = default;
    void enqueue(QJsonObject payload);
    void installCrashHandler();
    void reportPreviousCrash();
    void startHangWatch(double threshold);
    // Sender side, under m_mutex.
    std::optional<QJsonObject> takeNextLocked();
    void sendFinished();

    mutable QMutex m_mutex;
    QWaitCondition m_drained;
    ReportingOptions m_options;
    bool m_started{false};
    QString m_sessionId;
    std::optional<ReportingEndpoint> m_endpoint;
    QHash<QString, QString> m_tags;
    std::deque<QJsonObject> m_queue;
    int m_inFlight{0};
    QThread *m_thread{nullptr};
    ReportingSender *m_sender{nullptr};
    QThread *m_hangThread{nullptr};
};
