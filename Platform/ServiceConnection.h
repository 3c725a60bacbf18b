#pragma once

#include "Platform/LirnError.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QLocalSocket;
class QSocketNotifier;
class QTimer;

// One connection of the link between the application and a service. Either end may call the
// other ("call", answered by one reply) or send one-way messages ("send"); what a side offers
// to its peer is its exported handler.
//
// Threads: the connection lives in the thread that made it (the application's main thread, or
// the service's listener thread). Handlers and reply callbacks run there. call(), send(),
// invalidate() and Reply may be used from any thread. Set the handlers before resume().
//
// A client connection is cheap: nothing is opened until resume() and the first message. When
// no service listens, it starts the service's executable from the application's own folder and
// keeps trying for a few seconds. The service greets every connection it takes in before it
// reads from it; when a connection ends before its greeting (a service ending with the
// connection still waiting to be taken in), nothing on it was read and the client sends it all
// again on a new connection, starting the service anew if need be. When the service goes away
// after greeting, pending calls fail with connectionInterrupted, the interruption handler runs,
// and the next message connects again.
// invalidate() ends the connection for good: pending calls fail with connectionInvalidated and
// the invalidation handler runs once. On the service side, losing the peer invalidates.
class ServiceConnection : public QObject, public std::enable_shared_from_this<ServiceConnection>
{
    Q_OBJECT

public:
    // The answer to one incoming call; copyable, safe to use from any thread, and only the first
    // use counts. For a one-way message it does nothing.
    class Reply
    {
    public:
        void operator()(const QJsonValue &result = QJsonValue(QJsonValue::Undefined)) const;
        void fail(const LirnError &error) const;
        bool isOneWay() const { return m_id < 0; }

    private:
        friend class ServiceConnection;
        std::weak_ptr<ServiceConnection> m_connection;
        qint64 m_id{-1};
        std::shared_ptr<std::atomic_bool> m_done;
    };

    // Receives the result (undefined when the peer sent none) or the error of one call.
    using ReplyHandler = std::function<void(const QJsonValue &result, const std::optional<LirnError> &error)>;
    using CallHandler =
        std::function<void(const QString &method, const QJsonObject &args, const Reply &reply)>;
    using ErrorHandler = std::function<void(const LirnError &error)>;

    // A client connection to the service `serviceName`; `executable` is started on demand from
    // the folder of the running program (or taken as is when absolute).
    static std::shared_ptr<ServiceConnection>
    toService(const QString &serviceName, const QString &executable = QStringLiteral("parlvane"));

    ~ServiceConnection() override;

    QString serviceName() const { return m_serviceName; }
    bool isClient() const { return m_isClient; }
    // The peer's process id on the service side; 0 on the client side.
    qint64 peerProcessId() const { return m_peerPid; }

    // Calls and one-way messages from the peer.
    void setExportedHandler(CallHandler handler);
    void setInvalidationHandler(std::function<void()> handler);
    void setInterruptionHandler(std::function<void()> handler);
    // Called with the link's error for each call the link fails, before that call's ReplyHandler.
    void setErrorHandler(ErrorHandler handler);

    void resume();
    void invalidate();
    void call(const QString &method, const QJsonObject &args, ReplyHandler reply);
    void send(const QString &method, const QJsonObject &args);

private:
    friend class ServiceListener;
    enum class State { idle, connecting, connected, invalidated };

    ServiceConnection(QString serviceName, bool isClient);
    static std::shared_ptr<ServiceConnection> create(QString serviceName, bool isClient);
    void adoptSocket(QLocalSocket *socket);

    void runInOwnThread(std::function<void()> task);
    void enqueue(const QByteArray &frame);
    // Hands the frames waiting to go out to the socket a slice at a time, the next slices once
    // the socket has passed most of what it holds to the kernel.
    void writeQueued();
    void onBytesWritten();
    // The peer has read nothing for the link's write patience while frames wait: the connection
    // is lost, and its pending calls fail saying so.
    void onWriteStalled();
    void startConnecting();
    void attemptConnect();
    void onConnected();
    void onSocketError();
    void giveUpConnecting(const QString &reason);
    void launchService();
    void readStartReport();
    void closeStartReport();
    void onDisconnected();
    void readMessages();
    void dispatch(const QJsonObject &message);
    void closeForProtocolError(const QString &reason);
    void handleLoss(bool maySendAgain = true, const QString &reason = {});
    void dropSocket();
    void failPending(const LirnError &error);
    void releaseHandlers();

    QString m_serviceName;
    QString m_executable;
    bool m_isClient{false};
    bool m_resumed{false};
    State m_state{State::idle};
    QPointer<QLocalSocket> m_socket;
    qint64 m_expectedLength{-1};
    qint64 m_peerPid{0};
    qint64 m_nextId{0};
    QMap<qint64, ReplyHandler> m_pending;
    QList<QByteArray> m_outbox;
    // Frames on their way into the socket, and how much of the first it has been handed.
    QList<QByteArray> m_writeQueue;
    qsizetype m_firstFrameWritten{0};
    bool m_writingQueued{false};
    QTimer *m_writeStall{nullptr};
    bool m_launched{false};
    QElapsedTimer m_connectClock;
    // Client side: the read end of the pipe on which the started service reports its start,
    // what it said so far, and why it could not start once that is known.
    int m_startReportDescriptor{-1};
    QSocketNotifier *m_startReportNotifier{nullptr};
    QByteArray m_startReport;
    std::optional<QString> m_startFailure;
    // Client side: whether the service has greeted the current socket, what was written on it
    // before that (sent again when it ends ungreeted), and how often that happened in a row.
    bool m_greeted{false};
    QList<QByteArray> m_unconfirmed;
    int m_ungreetedResends{0};

    CallHandler m_exportedHandler;
    std::function<void()> m_invalidationHandler;
    std::function<void()> m_interruptionHandler;
    ErrorHandler m_errorHandler;
};
