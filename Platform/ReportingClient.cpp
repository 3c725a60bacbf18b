/*
 * Turns logs, events, feedback and session starts into JSON payloads, holds them in a bounded
 * queue and, once a usable DSN is set, posts them from a sender thread. Payloads go through
 * enqueue, which stamps and queues them under m_mutex and then wakes the sender. The sender's pump
 * pulls them back with takeNextLocked and answers each finished post with sendFinished, whose
 * wake-up flush waits for. start also sets up two watchers that report through capture: a signal
 * handler that leaves a marker file for the next start to read, and a thread that notices when the
 * main thread's beats stop.
 */
#include "ReportingClient.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include <atomic>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcReporting, "com.quelvorn.app.Reporting")

namespace {

QString newId()
{
    return QUuid::createUuid().toString(QUuid::Id128);
}

// Dividing by 1000.0 keeps the milliseconds as a fraction: 1500 ms gives 1.5.
double nowSeconds()
{
    return QDateTime::currentMSecsSinceEpoch() / 1000.0;
}

QJsonObject tagsObject(const QHash<QString, QString> &tags)
{
    QJsonObject object;
    for (auto it = tags.cbegin(); it != tags.cend(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

QString levelName(ReportingClient::LogLevel level)
{
    switch (level) {
    case ReportingClient::LogLevel::Debug:
        return QStringLiteral("debug");
    case ReportingClient::LogLevel::Info:
        return QStringLiteral("info");
    case ReportingClient::LogLevel::Warning:
        return QStringLiteral("warning");
    case ReportingClient::LogLevel::Error:
        return QStringLiteral("error");
    case ReportingClient::LogLevel::Fatal:
        return QStringLiteral("fatal");
    }
    // Reached only by a value outside the enumerators. The switch has no default label, so the
    // compiler can warn when a new level lacks a case.
    return QStringLiteral("info");
}

// Makes the folder as well, because the signal handler can create the file but not the folders
// above it. The handler's path and the reader's path both come from here, so they agree.
QString crashMarkerPath()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                           QStringLiteral("/com.quelvorn.app/reporting");
    QDir().mkpath(folder);
    return folder + QStringLiteral("/crash.marker");
}

// Filled before any handler is installed, read only inside the signal handler.
char g_crashMarker[4096] = {0};

// Runs in a signal handler, where only async-signal-safe calls are allowed. Hence the plain open,
// write and close, and a number formatted by hand: QString or printf may allocate or take a lock
// that the interrupted code already holds.
void onFatalSignal(int signalNumber)
{
    const int fd = ::open(g_crashMarker, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) {
        char text[16];
        int length = 0;
        int value = signalNumber;
        char digits[8];
        int count = 0;
        // Digits come out lowest first and are then copied back in reverse: 15 is stored as 5, 1
        // and written as 15 with a newline. At most 8 digits fit the buffer, and with the newline
        // they stay within the 16 bytes of text.
        do {
            digits[count++] = char('0' + value % 10);
            value /= 10;
        } while (value > 0 && count < 8);
        while (count > 0)
            text[length++] = digits[--count];
        text[length++] = '\n';
        [[maybe_unused]] const auto written = ::write(fd, text, size_t(length));
        ::close(fd);
    }
    // With the default action back in place, the raised signal ends the process as it would have
    // without this handler, instead of entering it again.
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

// Time of the main thread's last beat in milliseconds since the epoch; atomic because the main
// thread writes it while the watcher reads it.
std::atomic<qint64> g_mainBeat{0};
std::atomic<bool> g_stopHangWatch{false};

} // namespace

// Lives on the sender thread and posts queued payloads one after another.
class ReportingSender : public QObject
{
public:
    ReportingSender(ReportingClient *client, ReportingEndpoint endpoint)
        : m_client(client)
        , m_endpoint(std::move(endpoint))
    {}

    // Starts posts until four are under way or the queue is empty. Each finished reply calls it
    // again, so one wake drains the queue: of six payloads, four start at once and the fifth waits
    // for the first reply. It runs on the sender thread alone, so m_active needs no lock.
    void pump()
    {
        // Made here and not in the constructor, which runs on the thread that called start; the
        // manager has to belong to the sender thread.
        if (!m_network)
            m_network = new QNetworkAccessManager(this);
        while (m_active < maxParallel) {
            std::optional<QJsonObject> payload;
            {
                // The lock covers only the take, so building and posting a request does not hold
                // up threads that are queueing.
                QMutexLocker locker(&m_client->m_mutex);
                payload = m_client->takeNextLocked();
            }
            if (!payload)
                return;
            ++m_active;
            QNetworkRequest request(m_endpoint.url);
            request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
            request.setRawHeader("X-Reporting-Key", m_endpoint.publicKey.toUtf8());
            // A transfer stalled for 30 seconds is aborted and still ends in finished, so a silent
            // server cannot keep one of the four places for good.
            request.setTransferTimeout(30000);
            QNetworkReply *reply =
                m_network->post(request, QJsonDocument(*payload).toJson(QJsonDocument::Compact));
            QObject::connect(reply, &QNetworkReply::finished, this, [this, reply] {
                // A failed post is logged and its payload is not queued again; it counts as
                // finished all the same.
                if (reply->error() != QNetworkReply::NoError)
                    qCWarning(lcReporting).noquote() << "report not delivered:" << reply->errorString();
                // Deleted later, because the reply is still emitting the signal that runs this
                // code.
                reply->deleteLater();
                --m_active;
                m_client->sendFinished();
                pump();
            });
        }
    }

private:
    static constexpr int maxParallel = 4;
    ReportingClient *m_client;
    ReportingEndpoint m_endpoint;
    QNetworkAccessManager *m_network{nullptr};
    int m_active{0};
};

std::optional<ReportingEndpoint> ReportingEndpoint::fromDsn(const QString &dsn)
{
    const QUrl url(dsn.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.userName().isEmpty() || url.host().isEmpty())
        return std::nullopt;
    // The last part of the path is the project: /a/42 gives 42 and leads to /api/42/events. A path
    // ending in a slash has an empty last part and is refused.
    const QString project = url.path().section(QLatin1Char('/'), -1);
    if (project.isEmpty())
        return std::nullopt;
    // QHostAddress reads numeric addresses only, so the name localhost is compared separately.
    const bool loopback = QHostAddress(url.host()).isLoopback() || url.host() == QLatin1String("localhost");
    if (url.scheme() != QLatin1String("https") && !(url.scheme() == QLatin1String("http") && loopback))
        return std::nullopt;
    // Built up from single parts, so the DSN's user name stays out of the request address; the key
    // travels in a header instead. Without a port in the DSN, port() is -1, which setPort takes as
    // none.
    ReportingEndpoint endpoint;
    endpoint.publicKey = url.userName();
    endpoint.url.setScheme(url.scheme());
    endpoint.url.setHost(url.host());
    endpoint.url.setPort(url.port());
    endpoint.url.setPath(QStringLiteral("/api/") + project + QStringLiteral("/events"));
    return endpoint;
}

ReportingClient &ReportingClient::shared()
{
    static ReportingClient client;
    return client;
}

// The watcher ends first, since it may still call capture, which uses the sender. Nothing here
// waits for queued payloads: a caller who wants them sent calls flush beforehand.
ReportingClient::~ReportingClient()
{
    if (m_hangThread) {
        g_stopHangWatch = true;
        m_hangThread->wait();
        delete m_hangThread;
    }
    if (m_thread) {
        m_thread->quit();
        m_thread->wait();
        delete m_thread;
    }
}

// Each call replaces the options, session id and endpoint, but the sender thread is made only
// once. The lock is let go before the later steps, because they reach enqueue, which takes the
// same non-recursive mutex.
void ReportingClient::start(const ReportingOptions &options)
{
    bool startSender = false;
    {
        QMutexLocker locker(&m_mutex);
        m_options = options;
        m_started = true;
        m_sessionId = newId();
        m_endpoint = ReportingEndpoint::fromDsn(options.dsn);
        // An empty DSN is the ordinary local-only set-up and gives no warning; only one that
        // cannot be used does.
        if (!options.dsn.isEmpty() && !m_endpoint)
            qCWarning(lcReporting) << "reporting DSN not usable; reports stay on this machine";
        startSender = m_endpoint && !m_thread;
    }
    if (startSender) {
        m_thread = new QThread;
        m_thread->setObjectName(QStringLiteral("reporting.sender"));
        m_sender = new ReportingSender(this, *m_endpoint);
        m_sender->moveToThread(m_thread);
        // The direct connection deletes the sender on its own thread as that ends, together with
        // the network manager, its child. The destructor's wait returns after this.
        QObject::connect(
            m_thread, &QThread::finished, m_sender,
            [this] {
                delete m_sender;
                m_sender = nullptr;
            },
            Qt::DirectConnection);
        m_thread->start();
    }
    // The old marker is read and removed before the handlers go in; the other way round, a new
    // crash could overwrite it unreported.
    if (options.enableCrashHandler) {
        reportPreviousCrash();
        installCrashHandler();
    }
    if (options.enableAutoSessionTracking) {
        QJsonObject session{{QStringLiteral("type"), QStringLiteral("session")},
                            {QStringLiteral("status"), QStringLiteral("started")}};
        enqueue(session);
    }
    if (options.enableAppHangTracking)
        startHangWatch(options.appHangTimeoutInterval);
}

bool ReportingClient::isStarted() const
{
    QMutexLocker locker(&m_mutex);
    return m_started;
}

std::optional<ReportingEndpoint> ReportingClient::endpoint() const
{
    QMutexLocker locker(&m_mutex);
    return m_endpoint;
}

void ReportingClient::setTag(const QString &key, const QString &value)
{
    QMutexLocker locker(&m_mutex);
    m_tags.insert(key, value);
}

QHash<QString, QString> ReportingClient::tags() const
{
    QMutexLocker locker(&m_mutex);
    return m_tags;
}

void ReportingClient::log(LogLevel level, const QString &message, const QVariantMap &attributes)
{
    {
        QMutexLocker locker(&m_mutex);
        // Before start the options are not known yet, so logs are queued regardless of enableLogs.
        if (m_started && !m_options.enableLogs)
            return;
    }
    QJsonObject payload{{QStringLiteral("type"), QStringLiteral("log")},
                        {QStringLiteral("level"), levelName(level)},
                        {QStringLiteral("message"), message},
                        {QStringLiteral("attributes"), QJsonObject::fromVariantMap(attributes)}};
    enqueue(payload);
}

QString ReportingClient::capture(const ReportingEvent &event)
{
    const QString eventId = newId();
    QHash<QString, QString> tags = this->tags();
    // Inserted over the copied global tags, so the event's own value wins: a global screen=home
    // and an event's screen=edit give edit.
    for (auto it = event.tags.cbegin(); it != event.tags.cend(); ++it)
        tags.insert(it.key(), it.value());
    QJsonObject payload{{QStringLiteral("type"), QStringLiteral("event")},
                        {QStringLiteral("event_id"), eventId},
                        {QStringLiteral("level"), event.level},
                        {QStringLiteral("message"), event.message},
                        {QStringLiteral("tags"), tagsObject(tags)},
                        {QStringLiteral("extra"), QJsonObject::fromVariantMap(event.extras)}};
    if (event.exception)
        payload.insert(QStringLiteral("exception"), *event.exception);
    enqueue(payload);
    return eventId;
}

void ReportingClient::captureFeedback(const ReportingFeedback &feedback)
{
    QJsonObject payload{{QStringLiteral("type"), QStringLiteral("feedback")},
                        {QStringLiteral("message"), feedback.message},
                        {QStringLiteral("source"), feedback.source}};
    if (feedback.name)
        payload.insert(QStringLiteral("name"), *feedback.name);
    if (feedback.email)
        payload.insert(QStringLiteral("email"), *feedback.email);
    if (feedback.associatedEventId)
        payload.insert(QStringLiteral("associated_event_id"), *feedback.associatedEventId);
    // An empty list still writes an empty array, while none leaves the key out.
    if (feedback.attachments) {
        QJsonArray attachments;
        for (const ReportingAttachment &attachment : *feedback.attachments) {
            // JSON cannot hold raw bytes; base64 turns every 3 bytes into 4 characters, so the
            // payload grows by about a third.
            attachments.append(
                QJsonObject{{QStringLiteral("filename"), attachment.filename},
                            {QStringLiteral("content_type"), attachment.contentType},
                            {QStringLiteral("data"), QString::fromLatin1(attachment.data.toBase64())}});
        }
        payload.insert(QStringLiteral("attachments"), attachments);
    }
    enqueue(payload);
}

void ReportingClient::enqueue(QJsonObject payload)
{
    bool wake = false;
    {
        QMutexLocker locker(&m_mutex);
        payload.insert(QStringLiteral("timestamp"), nowSeconds());
        // Tags already merged by capture are kept; other payloads get the global tags as they
        // stand now.
        payload.insert(QStringLiteral("tags"), payload.contains(QStringLiteral("tags"))
                                                   ? payload.value(QStringLiteral("tags"))
                                                   : QJsonValue(tagsObject(m_tags)));
        if (!m_sessionId.isEmpty())
            payload.insert(QStringLiteral("session"), m_sessionId);
        // A full queue gives up its oldest payload for the new one, so it stays at 1000. Payloads
        // being posted have left the queue and do not count.
        if (m_queue.size() >= size_t(maxQueuedPayloads))
            m_queue.pop_front();
        m_queue.push_back(payload);
        wake = m_sender != nullptr;
    }
    // Feedback is logged by its kind only: what people write, their names and addresses, and
    // what was captured stay out of the log. Other items are logged without their attachments.
    if (payload.value(QStringLiteral("type")).toString() == QLatin1String("feedback")) {
        qCDebug(lcReporting).noquote() << "queued" << payload.value(QStringLiteral("type")).toString()
                                       << payload.value(QStringLiteral("event_id")).toString();
    } else {
        QJsonObject line = payload;
        line.remove(QStringLiteral("attachments"));
        qCDebug(lcReporting).noquote() << QJsonDocument(line).toJson(QJsonDocument::Compact);
    }
    // Queued, so that pump runs on the sender thread whichever thread called enqueue.
    if (wake)
        QMetaObject::invokeMethod(
            m_sender, [sender = m_sender] { sender->pump(); }, Qt::QueuedConnection);
}

// The caller holds m_mutex. Leaving the queue and joining the in-flight count happen under one
// lock, so flush cannot see a payload in neither place. Every payload taken needs one
// sendFinished, or flush waits until its time-out.
std::optional<QJsonObject> ReportingClient::takeNextLocked()
{
    if (m_queue.empty())
        return std::nullopt;
    QJsonObject payload = m_queue.front();
    m_queue.pop_front();
    ++m_inFlight;
    return payload;
}

void ReportingClient::sendFinished()
{
    QMutexLocker locker(&m_mutex);
    --m_inFlight;
    if (m_inFlight == 0 && m_queue.empty())
        m_drained.wakeAll();
}

bool ReportingClient::flush(double timeoutSeconds)
{
    QMutexLocker locker(&m_mutex);
    // Without a sender nothing will empty the queue, so waiting is pointless; the answer is true
    // only if nothing is queued.
    if (!m_sender)
        return m_inFlight == 0 && m_queue.empty();
    QMetaObject::invokeMethod(
        m_sender, [sender = m_sender] { sender->pump(); }, Qt::QueuedConnection);
    // 2.5 seconds becomes 2500 ms. A negative time-out becomes zero, since a QDeadlineTimer of -1
    // would never expire.
    QDeadlineTimer deadline(qint64(std::max(0.0, timeoutSeconds) * 1000));
    // Waiting releases the mutex, which lets the sender take payloads. The condition is tested
    // again after each wake, so payloads queued meanwhile by other threads are waited for too.
    while (m_inFlight > 0 || !m_queue.empty()) {
        if (!m_drained.wait(&m_mutex, deadline))
            return m_inFlight == 0 && m_queue.empty();
    }
    return true;
}

// A copy of the queue alone: payloads already being posted are not in it.
QList<QJsonObject> ReportingClient::pendingPayloads() const
{
    QMutexLocker locker(&m_mutex);
    return QList<QJsonObject>(m_queue.begin(), m_queue.end());
}

// Posts under way carry on. With none, a waiting flush is woken here; otherwise the last
// sendFinished wakes it.
void ReportingClient::discardPending()
{
    QMutexLocker locker(&m_mutex);
    m_queue.clear();
    if (m_inFlight == 0)
        m_drained.wakeAll();
}

void ReportingClient::installCrashHandler()
{
    const QByteArray path = QFile::encodeName(crashMarkerPath());
    // The path and its closing zero must fit the buffer; if they do not, no handler is installed.
    if (size_t(path.size()) >= sizeof(g_crashMarker))
        return;
    std::memcpy(g_crashMarker, path.constData(), size_t(path.size()) + 1);
    for (int signalNumber : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL})
        std::signal(signalNumber, onFatalSignal);
}

void ReportingClient::reportPreviousCrash()
{
    QFile marker(crashMarkerPath());
    if (!marker.open(QIODevice::ReadOnly))
        return;
    const QString signalNumber = QString::fromLatin1(marker.readAll()).trimmed();
    marker.close();
    // Removed before the event is queued, so one crash is not reported again at the next start.
    // The event carries this run's session id, as start has already made a new one.
    marker.remove();
    ReportingEvent event;
    event.level = QStringLiteral("fatal");
    event.message = QStringLiteral("app.crashed");
    event.tags.insert(QStringLiteral("signal"), signalNumber);
    capture(event);
}

void ReportingClient::startHangWatch(double threshold)
{
    auto *app = QCoreApplication::instance();
    // A later start keeps the first watcher and its threshold.
    if (!app || m_hangThread || threshold <= 0)
        return;
    // The main thread beats from its event loop; a watcher notices when the beats stop.
    g_mainBeat = QDateTime::currentMSecsSinceEpoch();
    // The timer is a child of the application object and beats in its thread, so start has to be
    // called on that thread when hang tracking is on.
    auto *beat = new QTimer(app);
    QObject::connect(beat, &QTimer::timeout, app, [] { g_mainBeat = QDateTime::currentMSecsSinceEpoch(); });
    beat->start(250);
    const qint64 limit = qint64(threshold * 1000);
    g_stopHangWatch = false;
    // Checks every 250 ms and reports a stall once. With a threshold of 5 seconds the report comes
    // at the first check that finds the last beat 5000 ms old or more, so durationMs is the length
    // so far, not the whole hang.
    m_hangThread = QThread::create([this, limit] {
        bool reported = false;
        while (!g_stopHangWatch) {
            QThread::msleep(250);
            const qint64 stalled = QDateTime::currentMSecsSinceEpoch() - g_mainBeat;
            if (stalled >= limit && !reported) {
                reported = true;
                ReportingEvent event;
                event.level = QStringLiteral("warning");
                event.message = QStringLiteral("app.hang");
                event.extras.insert(QStringLiteral("durationMs"), stalled);
                capture(event);
            } else if (stalled < limit) {
                // The beats are back, so the next stall is reported anew.
                reported = false;
            }
        }
    });
    m_hangThread->setObjectName(QStringLiteral("reporting.hangwatch"));
    m_hangThread->start();
}
