#include "Platform/SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTextStream>
#include <QThread>
#include <QtEndian>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// One frame = 4-byte big-endian length + the UTF-8 URL; a URL longer than this is refused. An
// empty frame asks the running instance to the front.
constexpr quint32 maximumURLBytes = 64 * 1024;
constexpr int connectTimeoutMs = 1000;
// The running instance answers once its window is up, which a busy machine can take a while for.
constexpr int handOverTimeoutMs = 30000;
constexpr char acknowledgement = '\x06';

QString runtimeFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return runtime.isEmpty() ? QDir::home().filePath(u".lirn/run"_s) : QDir(runtime).filePath(u"lirn"_s);
}

// The folder must be ours alone: created 0700, and refused when another user owns it.
bool preparePrivateFolder(const QString &path)
{
    if (!QDir().mkpath(path))
        return false;
    struct stat info
    {
    };
    const QByteArray native = QFile::encodeName(path);
    if (::stat(native.constData(), &info) != 0 || info.st_uid != ::getuid())
        return false;
    return ::chmod(native.constData(), 0700) == 0;
}

bool peerIsSameUser(QLocalSocket *socket)
{
    struct ucred credentials
    {
    };
    socklen_t length = sizeof credentials;
    if (::getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == ::getuid();
}

QByteArray frame(const QString &url)
{
    const QByteArray bytes = url.toUtf8();
    QByteArray framed(4, '\0');
    qToBigEndian(quint32(bytes.size()), framed.data());
    return framed + bytes;
}

void consoleLine(const QString &line)
{
    QTextStream(stdout) << line << Qt::endl;
}

} // namespace

SingleInstance::SingleInstance(QString name, QObject *parent)
    : QObject(parent)
    , m_name(std::move(name))
{}

SingleInstance::~SingleInstance()
{
    if (m_lock >= 0)
        ::close(m_lock);
}

QString SingleInstance::socketPath() const
{
    return QDir(runtimeFolder()).filePath(m_name);
}

SingleInstance::Launch SingleInstance::start(const QStringList &urls)
{
    // The lock decides, so that two launches at once never both go on; the kernel lets it go
    // when its holder ends, however it ends.
    if (preparePrivateFolder(runtimeFolder())) {
        const QByteArray lockPath = QFile::encodeName(socketPath() + u".lock"_s);
        m_lock = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_lock >= 0 && ::flock(m_lock, LOCK_EX | LOCK_NB) == 0)
            return Launch::first;
        const bool held = m_lock >= 0 && errno == EWOULDBLOCK;
        if (m_lock >= 0)
            ::close(m_lock);
        m_lock = -1;
        if (held)
            return sendToRunningInstance(urls) ? Launch::handedOver : Launch::unanswered;
    }
    // Without a lock nothing tells whether another instance runs; one that answers gets the URLs.
    consoleLine(u"Cannot hold the instance lock in "_s + runtimeFolder());
    return !urls.isEmpty() && sendToRunningInstance(urls) ? Launch::handedOver : Launch::first;
}

bool SingleInstance::sendToRunningInstance(const QStringList &urls) const
{
    const QStringList frames = urls.isEmpty() ? QStringList{QString()} : urls;
    for (const QString &url : frames) {
        if (quint32(url.toUtf8().size()) > maximumURLBytes)
            return false;
    }
    // The running instance may hold the lock but not yet listen: its window is still being made.
    const QDeadlineTimer deadline(handOverTimeoutMs);
    QLocalSocket socket;
    for (;;) {
        socket.connectToServer(socketPath());
        if (socket.waitForConnected(connectTimeoutMs))
            break;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    for (const QString &url : frames)
        socket.write(frame(url));
    if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
        return false;
    qsizetype acknowledged = 0;
    while (acknowledged < frames.size()) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(int(deadline.remainingTime())))
            return false;
        acknowledged += socket.readAll().count(acknowledgement);
    }
    socket.disconnectFromServer();
    return true;
}

bool SingleInstance::listen()
{
    if (m_server)
        return true;
    if (!preparePrivateFolder(runtimeFolder())) {
        consoleLine(u"Cannot use the runtime folder "_s + runtimeFolder());
        return false;
    }
    auto *server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // The holder of the lock is the only instance: a socket file there was left by one that crashed.
    if (m_lock >= 0)
        QLocalServer::removeServer(socketPath());
    if (!server->listen(socketPath())) {
        // A socket file left by an instance that did not end cleanly: nobody answers on it.
        QLocalSocket probe;
        probe.connectToServer(socketPath());
        if (probe.waitForConnected(connectTimeoutMs) || !QLocalServer::removeServer(socketPath()) ||
            !server->listen(socketPath())) {
            delete server;
            return false;
        }
    }
    m_server = server;
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnection);
    return true;
}

void SingleInstance::acceptConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        if (!peerIsSameUser(socket)) {
            consoleLine(u"Refused a connection from another user"_s);
            socket->abort();
            socket->deleteLater();
            continue;
        }
        m_buffers.insert(socket, {});
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
        readFrom(socket);
    }
}

void SingleInstance::readFrom(QLocalSocket *socket)
{
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    while (buffer.size() >= 4) {
        const quint32 length = qFromBigEndian<quint32>(buffer.constData());
        if (length > maximumURLBytes) {
            consoleLine(u"Refused an oversized message from a later launch"_s);
            m_buffers.remove(socket);
            socket->abort();
            return;
        }
        if (quint32(buffer.size() - 4) < length)
            return;
        const QString url = QString::fromUtf8(buffer.mid(4, length));
        buffer.remove(0, 4 + length);
        socket->write(QByteArray(1, acknowledgement));
        if (url.isEmpty())
            Q_EMIT activationRequested();
        else
            Q_EMIT urlReceived(url);
    }
}
