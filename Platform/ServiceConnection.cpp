#include "ServiceConnection.h"

#include "Platform/ServiceLink.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <QSocketNotifier>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

using ServiceLink::ServiceLinkError;

namespace {

// How long a client keeps knocking after it started the service, and how often. A loaded
// machine can take many seconds to start the service; the wait ends as soon as it listens.
constexpr qint64 connectPatienceMs = 30000;
constexpr int connectRetryMs = 25;
// How much of the frames waiting to go out is handed to the socket at a time: the socket copies
// what it is handed, and a large message copied whole would hold up the connection's thread.
constexpr qsizetype writeSliceBytes = qsizetype(1) << 20;

// Starts `program` as a daemon is started: in a session of its own, with default signal
// handling. posix_spawn does not copy this process's memory map as fork() does, which takes the
// longer the more of the user's documents the application holds. The service is then a child of
// this process: a thread of its own waits for its end, so that it leaves no zombie behind.
// Returns why it could not start, or none.
std::optional<QString> startInSessionOfItsOwn(const QString &program, const QProcessEnvironment &environment)
{
    const QByteArray path = QFile::encodeName(program);
    QList<QByteArray> variables;
    for (const QString &variable : environment.toStringList())
        variables.append(variable.toLocal8Bit());
    std::vector<char *> variablePointers;
    for (QByteArray &variable : variables)
        variablePointers.push_back(variable.data());
    variablePointers.push_back(nullptr);
    char *arguments[] = {const_cast<char *>(path.constData()), nullptr};

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigset_t defaults;
    sigemptyset(&none);
    sigfillset(&defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int error = ::posix_spawn(&pid, path.constData(), nullptr, &attributes, arguments, variablePointers.data());
    posix_spawnattr_destroy(&attributes);
    if (error != 0)
        return QString::fromLocal8Bit(std::strerror(error));
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
    return std::nullopt;
}

QJsonObject errorObject(const LirnError &error)
{
    return QJsonObject{{QStringLiteral("domain"), error.domain()},
                       {QStringLiteral("code"), error.code()},
                       {QStringLiteral("description"), error.description()}};
}

} // namespace

// --- Reply ---------------------------------------------------------------------------------

void ServiceConnection::Reply::operator()(const QJsonValue &result) const
{
    if (m_id < 0 || !m_done || m_done->exchange(true))
        return;
    const auto connection = m_connection.lock();
    if (!connection)
        return;
    QJsonObject message{{QStringLiteral("id"), m_id}};
    if (!result.isUndefined())
        message.insert(QStringLiteral("result"), result);
    connection->enqueue(ServiceLink::frame(message));
}

void ServiceConnection::Reply::fail(const LirnError &error) const
{
    if (m_id < 0 || !m_done || m_done->exchange(true))
        return;
    const auto connection = m_connection.lock();
    if (!connection)
        return;
    const QJsonObject message{{QStringLiteral("id"), m_id}, {QStringLiteral("error"), errorObject(error)}};
    connection->enqueue(ServiceLink::frame(message));
}

// --- Connection ----------------------------------------------------------------------------

ServiceConnection::ServiceConnection(QString serviceName, bool isClient)
    : m_serviceName(std::move(serviceName))
    , m_isClient(isClient)
    , m_writeStall(new QTimer(this))
{
    m_writeStall->setSingleShot(true);
    m_writeStall->setInterval(ServiceLink::writePatienceMs());
    connect(m_writeStall, &QTimer::timeout, this, &ServiceConnection::onWriteStalled);
}

std::shared_ptr<ServiceConnection> ServiceConnection::create(QString serviceName, bool isClient)
{
    // Deleted by its own thread's event loop, so that the last reference may go anywhere,
    // including inside one of the connection's own signal handlers.
    // While the application itself is torn down its event queues are locked and going away; a
    // connection still referenced from them then simply goes with the process.
    return std::shared_ptr<ServiceConnection>(
        new ServiceConnection(std::move(serviceName), isClient), [](ServiceConnection *connection) {
            if (QCoreApplication::instance() && !QCoreApplication::closingDown())
                connection->deleteLater();
        });
}

std::shared_ptr<ServiceConnection> ServiceConnection::toService(const QString &serviceName,
                                                                const QString &executable)
{
    auto connection = create(serviceName, true);
    connection->m_executable = QDir::isAbsolutePath(executable)
                                   ? executable
                                   : QDir(QCoreApplication::applicationDirPath()).filePath(executable);
    return connection;
}

ServiceConnection::~ServiceConnection()
{
    closeStartReport();
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

void ServiceConnection::setExportedHandler(CallHandler handler)
{
    m_exportedHandler = std::move(handler);
}

void ServiceConnection::setInvalidationHandler(std::function<void()> handler)
{
    m_invalidationHandler = std::move(handler);
}

void ServiceConnection::setInterruptionHandler(std::function<void()> handler)
{
    m_interruptionHandler = std::move(handler);
}

void ServiceConnection::setErrorHandler(ErrorHandler handler)
{
    m_errorHandler = std::move(handler);
}

void ServiceConnection::runInOwnThread(std::function<void()> task)
{
    if (QThread::currentThread() == thread()) {
        task();
        return;
    }
    // The captured reference keeps the connection alive until the task has run.
    QMetaObject::invokeMethod(
        this, [self = shared_from_this(), task = std::move(task)] { task(); }, Qt::QueuedConnection);
}

void ServiceConnection::resume()
{
    runInOwnThread([this] {
        if (m_resumed || m_state == State::invalidated)
            return;
        m_resumed = true;
        if (m_isClient) {
            if (!m_outbox.isEmpty())
                startConnecting();
        } else {
            enqueue(ServiceLink::frame(ServiceLink::greeting()));
            readMessages();
        }
    });
}

void ServiceConnection::invalidate()
{
    runInOwnThread([this] {
        if (m_state == State::invalidated)
            return;
        m_state = State::invalidated;
        m_outbox.clear();
        m_unconfirmed.clear();
        dropSocket();
        failPending(ServiceLinkError(ServiceLinkError::Case::connectionInvalidated, m_serviceName));
        // The handler runs after the caller's own clean-up, as a separate event of this thread.
        QMetaObject::invokeMethod(
            this,
            [self = shared_from_this()] {
                if (auto handler = std::exchange(self->m_invalidationHandler, nullptr))
                    handler();
                self->releaseHandlers();
            },
            Qt::QueuedConnection);
    });
}

void ServiceConnection::call(const QString &method, const QJsonObject &args, ReplyHandler reply)
{
    // Encoded on the caller's thread: a caller on a worker thread sends a large message without
    // holding up the connection's thread for its size.
    QByteArray message = ServiceLink::frameWithoutId(
        QJsonObject{{QStringLiteral("method"), method}, {QStringLiteral("args"), args}});
    runInOwnThread([this, message = std::move(message), reply = std::move(reply)]() mutable {
        if (m_state == State::invalidated) {
            const ServiceLinkError error(ServiceLinkError::Case::connectionInvalidated, m_serviceName);
            QMetaObject::invokeMethod(
                this,
                [self = shared_from_this(), reply = std::move(reply), error] {
                    if (self->m_errorHandler)
                        self->m_errorHandler(error);
                    if (reply)
                        reply(QJsonValue(QJsonValue::Undefined), error);
                },
                Qt::QueuedConnection);
            return;
        }
        const qint64 id = ++m_nextId;
        m_pending.insert(id, std::move(reply));
        ServiceLink::addId(message, id);
        enqueue(message);
    });
}

void ServiceConnection::send(const QString &method, const QJsonObject &args)
{
    enqueue(
        ServiceLink::frame(QJsonObject{{QStringLiteral("method"), method}, {QStringLiteral("args"), args}}));
}

void ServiceConnection::enqueue(const QByteArray &frame)
{
    runInOwnThread([this, frame] {
        if (m_state == State::invalidated)
            return;
        if (m_state == State::connected && m_socket) {
            // Kept first: writing may already find the connection gone.
            if (m_isClient && !m_greeted)
                m_unconfirmed.append(frame);
            m_writeQueue.append(frame);
            writeQueued();
            return;
        }
        if (!m_isClient)
            return;
        m_outbox.append(frame);
        if (m_resumed)
            startConnecting();
    });
}

// --- Client: connecting, starting the service on demand ------------------------------------

void ServiceConnection::startConnecting()
{
    if (m_state != State::idle)
        return;
    m_state = State::connecting;
    m_launched = false;
    m_connectClock.start();
    attemptConnect();
}

void ServiceConnection::attemptConnect()
{
    if (m_state != State::connecting)
        return;
    auto *socket = new QLocalSocket(this);
    m_socket = socket;
    m_expectedLength = -1;
    m_greeted = false;
    connect(socket, &QLocalSocket::connected, this, &ServiceConnection::onConnected);
    connect(socket, &QLocalSocket::errorOccurred, this, &ServiceConnection::onSocketError);
    connect(socket, &QLocalSocket::disconnected, this, &ServiceConnection::onDisconnected);
    connect(socket, &QLocalSocket::readyRead, this, &ServiceConnection::readMessages);
    connect(socket, &QLocalSocket::bytesWritten, this, &ServiceConnection::onBytesWritten);
    socket->connectToServer(ServiceLink::socketPath(m_serviceName));
}

void ServiceConnection::onConnected()
{
    if (m_state != State::connecting || !m_socket)
        return;
    m_state = State::connected;
    m_unconfirmed = std::exchange(m_outbox, {});
    m_writeQueue = m_unconfirmed;
    writeQueued();
}

void ServiceConnection::writeQueued()
{
    if (!m_socket || m_writingQueued)
        return;
    m_writingQueued = true;
    // The socket reports its progress (bytesWritten) once for the flush that starts it and not
    // for a flush made while it reports, so no slice may wait for that signal alone: the loop
    // goes on for as long as the socket passes what it holds to the kernel, and stops only with
    // the queue empty or, after its last flush, with a slice still in the socket, whose progress
    // comes back.
    while (m_socket) {
        while (m_socket && !m_writeQueue.isEmpty() && m_socket->bytesToWrite() < writeSliceBytes) {
            const QByteArray &frame = m_writeQueue.constFirst();
            const qsizetype length = std::min(writeSliceBytes, frame.size() - m_firstFrameWritten);
            m_socket->write(frame.constData() + m_firstFrameWritten, length);
            m_firstFrameWritten += length;
            if (m_firstFrameWritten == frame.size()) {
                m_writeQueue.removeFirst();
                m_firstFrameWritten = 0;
            }
        }
        // Hand the bytes to the kernel now, so a message goes out even if the process ends.
        if (m_socket)
            m_socket->flush();
        if (!m_socket || m_writeQueue.isEmpty() || m_socket->bytesToWrite() >= writeSliceBytes)
            break;
    }
    m_writingQueued = false;
    if (m_socket && (!m_writeQueue.isEmpty() || m_socket->bytesToWrite() > 0)) {
        if (!m_writeStall->isActive())
            m_writeStall->start();
    } else {
        m_writeStall->stop();
    }
}

void ServiceConnection::onBytesWritten()
{
    // The peer reads: the wait for it starts again.
    m_writeStall->start();
    writeQueued();
}

void ServiceConnection::onWriteStalled()
{
    if (!m_socket || (m_writeQueue.isEmpty() && m_socket->bytesToWrite() == 0))
        return;
    const QString reason = QStringLiteral("it read nothing of a message for %1 seconds, so its connection was closed")
                               .arg(m_writeStall->interval() / 1000);
    qCWarning(lcServiceLink).noquote() << "Closing a connection of" << m_serviceName << "-" << reason;
    // Whether the peer read the beginning is not known: nothing goes out again.
    handleLoss(false, reason);
}

void ServiceConnection::onSocketError()
{
    if (m_state != State::connecting)
        return; // a connected socket reports its end through disconnected()
    dropSocket();
    if (!m_launched) {
        m_launched = true;
        launchService();
    }
    if (!m_startFailure && m_connectClock.elapsed() < connectPatienceMs) {
        QTimer::singleShot(connectRetryMs, this, [this] { attemptConnect(); });
        return;
    }
    giveUpConnecting(m_startFailure.value_or(
        QStringLiteral("it took no connection within %1 seconds").arg(connectPatienceMs / 1000)));
}

void ServiceConnection::giveUpConnecting(const QString &reason)
{
    qCWarning(lcServiceLink).noquote() << "No answer from" << m_serviceName << "-" << reason;
    dropSocket();
    m_state = State::idle;
    m_outbox.clear();
    m_ungreetedResends = 0;
    failPending(ServiceLinkError(ServiceLinkError::Case::serviceUnavailable, m_serviceName, reason));
}

void ServiceConnection::launchService()
{
    m_startFailure.reset();
    closeStartReport();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const ServiceLink::StartReportPipe report = ServiceLink::openStartReport(environment);
    const std::optional<QString> failure = startInSessionOfItsOwn(m_executable, environment);
    if (report.handed >= 0)
        ::close(report.handed);
    if (failure) {
        // Nothing is coming up to listen: waiting would only delay the failure.
        if (report.readEnd >= 0)
            ::close(report.readEnd);
        m_startFailure = failure;
        qCWarning(lcServiceLink).noquote() << "Cannot start" << m_executable << "-" << *m_startFailure;
        return;
    }
    if (report.readEnd < 0)
        return; // no report to wait for: the patience alone ends the wait
    m_startReportDescriptor = report.readEnd;
    m_startReportNotifier = new QSocketNotifier(m_startReportDescriptor, QSocketNotifier::Read, this);
    connect(m_startReportNotifier, &QSocketNotifier::activated, this, &ServiceConnection::readStartReport);
}

void ServiceConnection::readStartReport()
{
    char buffer[1024];
    const ssize_t count = ::read(m_startReportDescriptor, buffer, sizeof buffer);
    if (count < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    if (count > 0 && m_startReport.size() < 4096) {
        m_startReport.append(buffer, count);
        return;
    }
    // The service has closed its end: it listens, or it has ended.
    const QString report = QString::fromUtf8(m_startReport).trimmed();
    closeStartReport();
    if (report == QLatin1String(ServiceLink::startReady))
        return;
    m_startFailure = report.isEmpty() ? QStringLiteral("it ended before it took any connection") : report;
    if (m_state == State::connecting)
        giveUpConnecting(*m_startFailure);
}

void ServiceConnection::closeStartReport()
{
    delete std::exchange(m_startReportNotifier, nullptr);
    if (m_startReportDescriptor >= 0)
        ::close(std::exchange(m_startReportDescriptor, -1));
    m_startReport.clear();
}

// --- Both sides: reading, losing the peer --------------------------------------------------

void ServiceConnection::adoptSocket(QLocalSocket *socket)
{
    socket->setParent(this);
    m_socket = socket;
    m_state = State::connected;
    connect(socket, &QLocalSocket::disconnected, this, &ServiceConnection::onDisconnected);
    connect(socket, &QLocalSocket::readyRead, this, &ServiceConnection::readMessages);
    connect(socket, &QLocalSocket::bytesWritten, this, &ServiceConnection::onBytesWritten);
}

void ServiceConnection::onDisconnected()
{
    if (m_state != State::connected)
        return;
    // What the peer wrote before it went away is read first: its greeting may be among it.
    readMessages();
    if (m_state == State::connected)
        handleLoss();
}

void ServiceConnection::readMessages()
{
    // On the service side nothing is dispatched before the owner has resumed the connection;
    // bytes wait in the socket meanwhile.
    while (m_socket && m_state == State::connected && (m_resumed || m_isClient)) {
        QLocalSocket *socket = m_socket;
        if (m_expectedLength < 0) {
            if (socket->bytesAvailable() < 4)
                return;
            QByteArray header = socket->read(4);
            const quint32 length = qFromBigEndian<quint32>(header.constData());
            if (length > quint64(ServiceLink::messageSizeLimit())) {
                closeForProtocolError(QStringLiteral("message of %1 bytes exceeds the limit").arg(length));
                return;
            }
            m_expectedLength = length;
        }
        if (socket->bytesAvailable() < m_expectedLength)
            return;
        const QByteArray body = socket->read(m_expectedLength);
        m_expectedLength = -1;
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
        if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
            closeForProtocolError(QStringLiteral("message is not a JSON object"));
            return;
        }
        dispatch(document.object());
    }
}

void ServiceConnection::dispatch(const QJsonObject &message)
{
    if (m_isClient) {
        // Whatever the service sends, it has taken the connection in (a service that does not
        // greet answers first).
        m_greeted = true;
        m_unconfirmed.clear();
        m_ungreetedResends = 0;
        if (ServiceLink::isGreeting(message))
            return;
    }
    const QJsonValue id = message.value(QStringLiteral("id"));
    const QJsonValue method = message.value(QStringLiteral("method"));
    if (!id.isUndefined() && !id.isDouble()) {
        closeForProtocolError(QStringLiteral("message id is not a number"));
        return;
    }
    if (method.isString()) {
        const QJsonValue args = message.value(QStringLiteral("args"));
        if (!args.isUndefined() && !args.isObject()) {
            closeForProtocolError(QStringLiteral("arguments are not an object"));
            return;
        }
        Reply reply;
        if (id.isDouble()) {
            reply.m_connection = weak_from_this();
            reply.m_id = id.toInteger();
            reply.m_done = std::make_shared<std::atomic_bool>(false);
        }
        if (m_exportedHandler)
            m_exportedHandler(method.toString(), args.toObject(), reply);
        else
            reply.fail(
                ServiceLinkError(ServiceLinkError::Case::unhandledMethod, m_serviceName, method.toString()));
        return;
    }
    if (!method.isUndefined() || !id.isDouble()) {
        closeForProtocolError(QStringLiteral("message is neither a call nor a reply"));
        return;
    }
    const ReplyHandler handler = m_pending.take(id.toInteger());
    if (!handler)
        return; // an answer to a call this side no longer waits for
    const QJsonValue error = message.value(QStringLiteral("error"));
    if (error.isObject()) {
        const QJsonObject object = error.toObject();
        handler(QJsonValue(QJsonValue::Undefined),
                LirnError(object.value(QStringLiteral("domain")).toString(),
                          object.value(QStringLiteral("code")).toInt(),
                          object.value(QStringLiteral("description")).toString()));
    } else {
        handler(message.value(QStringLiteral("result")), std::nullopt);
    }
}

void ServiceConnection::closeForProtocolError(const QString &reason)
{
    qCWarning(lcServiceLink).noquote() << "Closing a connection of" << m_serviceName << "-" << reason;
    handleLoss(false);
}

void ServiceConnection::handleLoss(bool maySendAgain, const QString &reason)
{
    dropSocket();
    const ServiceLinkError error(ServiceLinkError::Case::connectionInterrupted, m_serviceName, reason);
    if (m_isClient) {
        m_state = State::idle;
        if (maySendAgain && !m_greeted && !m_unconfirmed.isEmpty() &&
            m_ungreetedResends < ServiceLink::maxUngreetedResends) {
            // The service ended before it took this connection in, so nothing sent on it was
            // read: it all goes out again, the service being started anew if need be.
            ++m_ungreetedResends;
            m_outbox = std::exchange(m_unconfirmed, {}) + m_outbox;
            startConnecting();
            return;
        }
        m_unconfirmed.clear();
        m_ungreetedResends = 0;
        // The service may come back: the next message starts it again.
        failPending(error);
        if (m_interruptionHandler)
            m_interruptionHandler();
        return;
    }
    m_state = State::invalidated;
    m_outbox.clear();
    failPending(error);
    if (auto handler = std::exchange(m_invalidationHandler, nullptr))
        handler();
    releaseHandlers();
}

// Handlers may hold the connection itself; letting them go ends such cycles.
void ServiceConnection::releaseHandlers()
{
    m_invalidationHandler = nullptr;
    m_interruptionHandler = nullptr;
    m_exportedHandler = nullptr;
    m_errorHandler = nullptr;
}

void ServiceConnection::dropSocket()
{
    if (!m_socket)
        return;
    QLocalSocket *socket = m_socket;
    m_socket = nullptr;
    m_expectedLength = -1;
    m_writeQueue.clear();
    m_firstFrameWritten = 0;
    m_writeStall->stop();
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void ServiceConnection::failPending(const LirnError &error)
{
    const auto pending = std::exchange(m_pending, {});
    for (auto it = pending.begin(); it != pending.end(); ++it) {
        if (m_errorHandler)
            m_errorHandler(error);
        if (it.value())
            it.value()(QJsonValue(QJsonValue::Undefined), error);
    }
}
