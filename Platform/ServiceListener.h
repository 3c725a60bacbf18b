#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QLocalServer;
class ServiceConnection;

// The service's end of the link: one listening socket per service name, guarded by a lock file
// so that only one instance of the service listens. Only peers running under the service's own
// user are passed on; every other connection is closed at once.
class ServiceListener : public QObject
{
    Q_OBJECT

public:
    enum class Outcome { listening, alreadyRunning, failed };

    // Decides on a new connection. To accept, keep a reference to it (its invalidation handler
    // may hold one), set its handlers, resume it and answer true; false closes it.
    using AcceptHandler = std::function<bool(const std::shared_ptr<ServiceConnection> &connection)>;

    explicit ServiceListener(QString serviceName, QObject *parent = nullptr);
    ~ServiceListener() override;

    void setAcceptHandler(AcceptHandler handler) { m_acceptHandler = std::move(handler); }

    // Takes the service's lock, replaces a stale socket and starts listening.
    Outcome listen(QString *error = nullptr);
    QString socketPath() const;

private:
    void acceptPending();

    QString m_serviceName;
    QLocalServer *m_server{nullptr};
    int m_lockFd{-1};
    AcceptHandler m_acceptHandler;
};
