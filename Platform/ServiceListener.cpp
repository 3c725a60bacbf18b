/*
 * Sets up a service's listening socket and turns each connection from the same user into a
 * ServiceConnection for the accept handler. The listen step prepares the folder, takes the lock
 * and only then touches the socket file, so a launch that loses the lock leaves the running
 * instance's socket alone. From then on the event loop drives acceptPending, which checks the
 * peer's credentials before any connection object exists. Without an accept handler, connections
 * are invalidated, so the handler has to be set before the event loop delivers the first one.
 */
#include "ServiceListener.h"

#include "Platform/ServiceConnection.h"
#include "Platform/ServiceLink.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

struct PeerCredentials
{
    // Keeps a failed lookup apart from a real answer: uid 0 alone would read as root.
    bool known{false};
    uid_t uid{0};
    pid_t pid{0};
};

PeerCredentials peerCredentials(qintptr descriptor)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return {};
    return {true, credentials.uid, credentials.pid};
}

} // namespace

ServiceListener::ServiceListener(QString serviceName, QObject *parent)
    : QObject(parent)
    , m_serviceName(std::move(serviceName))
{}

ServiceListener::~ServiceListener()
{
    // The server closes while the lock is still held: closing removes the socket file, which after
    // the lock's release could already be a successor's.
    if (m_server)
        m_server->close();
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

QString ServiceListener::socketPath() const
{
    return ServiceLink::socketPath(m_serviceName);
}

ServiceListener::Outcome ServiceListener::listen(QString *error)
{
    if (!ServiceLink::prepareSocketDirectory(error))
        return Outcome::failed;
    const QString path = socketPath();
    const QByteArray lockPath = QFile::encodeName(path + QStringLiteral(".lock"));
    // Close-on-exec matters for the lock too: a child inheriting the descriptor would keep the
    // lock held after this process ended.
    m_lockFd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_lockFd < 0) {
        if (error)
            *error = QStringLiteral("Cannot open the service lock: %1")
                         .arg(QString::fromLocal8Bit(strerror(errno)));
        return Outcome::failed;
    }
    // The lock lives as long as this process: the kernel drops it however the process ends.
    if (::flock(m_lockFd, LOCK_EX | LOCK_NB) != 0) {
        ::close(m_lockFd);
        // Keeps the destructor from closing the same descriptor number twice.
        m_lockFd = -1;
        if (error)
            *error = QStringLiteral("Another instance of %1 is listening").arg(m_serviceName);
        return Outcome::alreadyRunning;
    }
    // Holding the lock, any socket file left behind belongs to an instance that has ended.
    QLocalServer::removeServer(path);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(path)) {
        if (error)
            *error = m_server->errorString();
        return Outcome::failed;
    }
    connect(m_server, &QLocalServer::newConnection, this, &ServiceListener::acceptPending);
    return Outcome::listening;
}

void ServiceListener::acceptPending()
{
    while (m_server->hasPendingConnections()) {
        QLocalSocket *socket = m_server->nextPendingConnection();
        const PeerCredentials peer = peerCredentials(socket->socketDescriptor());
        if (!peer.known || peer.uid != ::geteuid()) {
            qCWarning(lcServiceLink).noquote() << "Refusing a connection to" << m_serviceName
                                               << "from another user" << (peer.known ? int(peer.uid) : -1);
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto connection = ServiceConnection::create(m_serviceName, false);
        // Set before the handler runs, so the pid is already in place when it decides.
        connection->m_peerPid = peer.pid;
        connection->adoptSocket(socket);
        if (!m_acceptHandler || !m_acceptHandler(connection))
            connection->invalidate();
    }
}
