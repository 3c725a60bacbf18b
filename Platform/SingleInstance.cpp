#include "Platform/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTextStream>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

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
// How often a launch that waits for the running instance looks whether it let the lock go.
constexpr int lockPollMs = 50;
// A running instance answers a hand-over at once when its window is up: one that has not answered
// by then is shown as a wait.
constexpr int showWaitAfterMs = 500;
constexpr char acknowledgement = '\x06';
// The line an instance's end adds to the lock file, after the recorded socket's, before the socket
// goes: only that tells a later launch that the instance quits, as a socket removed from outside
// (by a cleaner of the runtime folder) is gone just the same.
constexpr char quitMark[] = "quits\n";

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

// A socket another launch may speak to: the user's own, in a folder no one else can enter.
bool isPrivateSocket(const QString &path)
{
    struct stat folder
    {
    };
    struct stat socket
    {
    };
    const uid_t user = ::getuid();
    return ::lstat(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &folder) == 0 &&
           S_ISDIR(folder.st_mode) && folder.st_uid == user && (folder.st_mode & 077) == 0 &&
           ::lstat(QFile::encodeName(path).constData(), &socket) == 0 && S_ISSOCK(socket.st_mode) &&
           socket.st_uid == user;
}

// What the lock's holder wrote into the lock file: the socket path where it answers, ended by a
// line break (nothing while it does not answer yet), then quitMark once its end has begun.
QByteArray lockFileLines(int lock)
{
    QByteArray lines(4096, '\0');
    lines.truncate(std::max<qsizetype>(::pread(lock, lines.data(), size_t(lines.size()), 0), 0));
    return lines;
}

QString recordedSocketPath(int lock)
{
    const QByteArray lines = lockFileLines(lock);
    const qsizetype end = lines.indexOf('\n');
    return end > 0 ? QFile::decodeName(lines.left(end)) : QString();
}

} // namespace

SingleInstance::SingleInstance(QString name, QString dataFolder, QObject *parent)
    : QObject(parent)
    , m_name(std::move(name))
    , m_dataFolder(std::move(dataFolder))
{}

// The lock stays held (see m_lock).
SingleInstance::~SingleInstance() = default;

QString SingleInstance::lockPath() const
{
    return QDir(m_dataFolder).filePath(m_name + u".lock"_s);
}

QString SingleInstance::socketPath() const
{
    const QByteArray mark = QCryptographicHash::hash(QFile::encodeName(QDir(m_dataFolder).absolutePath()),
                                                     QCryptographicHash::Sha256)
                                .toHex()
                                .left(16);
    return QDir(runtimeFolder()).filePath(m_name + u'.' + QString::fromLatin1(mark));
}

SingleInstance::Launch SingleInstance::start(const QStringList &urls, const std::function<void()> &whileWaiting)
{
    // The lock decides, so that two launches at once never both go on; the kernel lets it go
    // when its holder ends, however it ends. It lies with the data it guards, so that launches
    // whose environments name other runtime folders find it too.
    m_lock = ::open(QFile::encodeName(lockPath()).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    const int openError = errno;
    // Only a file of this user's own is a lock every launch agrees on: whatever else stands there
    // (a link, a folder, a lock left by a start under another user) is refused, and no launch
    // goes on without the lock, so that two instances never run side by side.
    struct stat info
    {
    };
    if (m_lock < 0 || ::fstat(m_lock, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::getuid()) {
        if (m_lock >= 0)
            ::close(m_lock);
        m_lock = -1;
        const bool found = ::lstat(QFile::encodeName(lockPath()).constData(), &info) == 0;
        const QString reason = !found                      ? QString::fromLocal8Bit(::strerror(openError))
                               : S_ISLNK(info.st_mode)     ? u"it is a link"_s
                               : S_ISDIR(info.st_mode)     ? u"it is a folder"_s
                               : info.st_uid != ::getuid() ? u"it belongs to another user"_s
                               : !S_ISREG(info.st_mode)    ? u"it is not a plain file"_s
                                                           : QString::fromLocal8Bit(::strerror(openError));
        m_reason = u"Cannot hold the instance lock "_s + lockPath() + u": "_s + reason +
                   u". Remove it, then start Lirn Translate again."_s;
        consoleLine(m_reason);
        return Launch::refused;
    }
    if (::flock(m_lock, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        const auto tooLong = std::find_if(urls.cbegin(), urls.cend(), [](const QString &url) {
            return quint32(url.toUtf8().size()) > maximumURLBytes;
        });
        // The running instance refuses such a frame: rather than have it drop the connection, this
        // launch says why it ends.
        if (tooLong != urls.cend()) {
            m_reason = u"Lirn Translate is already running, and this start cannot hand its link over to it: "
                       u"the link is "_s +
                       QString::number(tooLong->toUtf8().size()) + u" bytes long, and at most "_s +
                       QString::number(maximumURLBytes) +
                       u" are handed over. Open the link while Lirn Translate is not running."_s;
            consoleLine(m_reason);
            ::close(m_lock);
            m_lock = -1;
            return Launch::unanswered;
        }
        const Launch launch = waitForRunningInstance(urls, whileWaiting);
        if (launch != Launch::first) {
            ::close(m_lock);
            m_lock = -1;
            return launch;
        }
    }
    // Asked again after a wait, which ends once the lock is this launch's or cannot be had at all.
    if (::flock(m_lock, LOCK_EX | LOCK_NB) == 0) {
        // What an instance before this one left in the file (its socket, the mark of its end) is
        // not this one's.
        (void)::ftruncate(m_lock, 0);
        return Launch::first;
    }
    // A file system that keeps no locks: nothing tells whether another instance runs, and
    // refusing would leave the application unusable there.
    consoleLine(u"Cannot lock the instance lock "_s + lockPath() + u": "_s + QString::fromLocal8Bit(::strerror(errno)));
    ::close(m_lock);
    m_lock = -1;
    return Launch::first;
}

SingleInstance::Launch SingleInstance::waitForRunningInstance(const QStringList &urls,
                                                              const std::function<void()> &whileWaiting)
{
    const QStringList frames = urls.isEmpty() ? QStringList{QString()} : urls;
    QEventLoop loop;
    m_wait = &loop;
    m_decided.reset();
    bool told = false;
    const auto tell = [&] {
        if (m_decided || std::exchange(told, true))
            return;
        consoleLine(u"Lirn Translate is already running but does not answer yet; this start waits for it"_s);
        if (whileWaiting)
            whileWaiting();
    };
    // One hand-over at a time, made without blocking: a running instance that took the connection
    // but does not read it (it is stopped, or stuck) must not keep this launch from seeing the lock
    // go, nor from showing that it waits.
    QObject handOvers;
    QLocalSocket *handOver = nullptr;
    qsizetype acknowledged = 0;
    const auto handOverOnce = [&] {
        // The running instance does not answer yet (its window is still being made) or no more (it
        // quits): the next look at the lock tries again.
        const QString path = recordedSocketPath(m_lock);
        if (path.isEmpty() || !isPrivateSocket(path)) {
            tell();
            return;
        }
        auto *socket = new QLocalSocket(&handOvers);
        handOver = socket;
        acknowledged = 0;
        connect(socket, &QLocalSocket::connected, socket, [socket, &frames] {
            for (const QString &url : frames)
                socket->write(frame(url));
        });
        connect(socket, &QLocalSocket::readyRead, socket, [&, socket] {
            acknowledged += socket->readAll().count(acknowledgement);
            if (acknowledged >= frames.size())
                decide(Launch::handedOver);
        });
        // Refused by an instance not listening yet, or dropped by one that ends before it answers.
        connect(socket, &QLocalSocket::stateChanged, socket,
                [&, socket](QLocalSocket::LocalSocketState state) {
                    if (state != QLocalSocket::UnconnectedState)
                        return;
                    if (handOver == socket)
                        handOver = nullptr;
                    socket->deleteLater();
                    tell();
                });
        // A listener whose queue is full leaves the connection pending.
        QTimer::singleShot(connectTimeoutMs, socket, [socket] {
            if (socket->state() == QLocalSocket::ConnectingState)
                socket->abort();
        });
        socket->connectToServer(path);
    };
    QTimer lookAtTheLock;
    lookAtTheLock.setInterval(lockPollMs);
    connect(&lookAtTheLock, &QTimer::timeout, &loop, [&] {
        // Free, or refused by a file system that keeps no locks: start() tells which.
        if (::flock(m_lock, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK)
            decide(Launch::first);
        else if (!handOver)
            handOverOnce();
    });
    // A hand-over answered at once shows nothing.
    QTimer showTheWait;
    showTheWait.setSingleShot(true);
    connect(&showTheWait, &QTimer::timeout, &loop, tell);
    showTheWait.start(showWaitAfterMs);
    lookAtTheLock.start();
    handOverOnce();
    if (!m_decided)
        loop.exec();
    // A connection still open goes quietly.
    for (QLocalSocket *socket : handOvers.findChildren<QLocalSocket *>())
        socket->disconnect();
    m_wait = nullptr;
    return *std::exchange(m_decided, std::nullopt);
}

bool SingleInstance::runningInstanceQuits() const
{
    if (m_lock < 0)
        return false;
    const QByteArray lines = lockFileLines(m_lock);
    const qsizetype end = lines.indexOf('\n');
    return end >= 0 && lines.mid(end + 1) == quitMark;
}

void SingleInstance::stopWaiting()
{
    decide(Launch::stopped);
}

// The first of an answer, the lock let go and the user's stop ends the wait.
void SingleInstance::decide(Launch launch)
{
    if (!m_wait || m_decided)
        return;
    m_decided = launch;
    m_wait->quit();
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
    // Later launches find the socket through the lock file.
    if (m_lock >= 0) {
        const QByteArray recorded = QFile::encodeName(socketPath()) + '\n';
        if (::ftruncate(m_lock, 0) != 0 || ::pwrite(m_lock, recorded.constData(), size_t(recorded.size()), 0) !=
                                                ssize_t(recorded.size()))
            consoleLine(u"Cannot record the instance's socket in "_s + lockPath());
    }
    return true;
}

void SingleInstance::stopListening()
{
    // Marked before the socket goes, as the line after the recorded socket's (its line break
    // written again, or the first line left empty where none was recorded), so that the file is
    // never read empty meanwhile.
    if (m_lock >= 0) {
        const QByteArray mark = '\n' + QByteArray(quitMark);
        const qsizetype recorded = std::max<qsizetype>(lockFileLines(m_lock).indexOf('\n'), 0);
        if (::pwrite(m_lock, mark.constData(), size_t(mark.size()), recorded) != ssize_t(mark.size()))
            consoleLine(u"Cannot record that the instance quits in "_s + lockPath());
    }
    // The connections go with the server, and the socket file with it.
    delete m_server;
    m_server = nullptr;
    m_buffers.clear();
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
