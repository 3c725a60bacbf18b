#include "ParlvaneHarness.h"

#include "TestEnvironment.h"

#include "Platform/ServiceLink.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QTest>

#include <algorithm>

#include <cerrno>
#include <signal.h>
#include <unistd.h>

namespace {

// Put back when the harness ends, so that a test may change them for the services it starts.
const QByteArray environmentNames[] = {
    "HOME", "XDG_RUNTIME_DIR", "OPENAI_BASE_URL", "LIRN_OPENAI_RETRY_DELAY", "TMPDIR", "LIRN_OPENAI_TIMEOUT"};

// The stand-in answers its own questions at once, even on a loaded machine: one left unanswered
// fails the exchange within a test's budget and says so, rather than holding the test's thread
// until the watchdog ends the process.
constexpr int exchangeTimeoutMs = 30000;

// A null body makes this a GET, any other a POST. Failure gives a null array, which control()
// tests for and which the JSON readers turn into an empty array or object.
QByteArray httpExchange(const QString &url, const QByteArray *body)
{
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // When the time is up the reply is aborted, which also emits finished and so ends the loop
    // below.
    request.setTransferTimeout(exchangeTimeoutMs);
    QNetworkReply *reply = body ? manager.post(request, *body) : manager.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const bool answered = reply->error() == QNetworkReply::NoError;
    if (!answered)
        qWarning().noquote() << "The OpenAI stand-in gave no answer to" << url << "-" << reply->errorString();
    const QByteArray answer = answered ? reply->readAll() : QByteArray();
    reply->deleteLater();
    return answer;
}

} // namespace

ParlvaneHarness::ParlvaneHarness()
{
    // A variable that is not set is saved as an empty value, which the destructor takes as the
    // sign to unset it again.
    for (const QByteArray &name : environmentNames)
        m_savedEnvironment.insert(name, qgetenv(name.constData()));
    QDir(m_scratch.path()).mkpath(QStringLiteral("home"));
    QDir(m_scratch.path()).mkpath(QStringLiteral("runtime"));
    // The XDG base directory specification wants the runtime folder to be accessible to its owner
    // alone.
    QFile::setPermissions(m_scratch.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("HOME", QFile::encodeName(m_scratch.filePath(QStringLiteral("home"))));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_scratch.filePath(QStringLiteral("runtime"))));
    qputenv("LIRN_OPENAI_RETRY_DELAY", "0");
    m_serviceProgram = QDir(TestEnvironment::binDir()).filePath(QStringLiteral("parlvane"));
}

ParlvaneHarness::~ParlvaneHarness()
{
    // The connections' handlers capture this harness. They are invalidated and dropped first, and
    // events still queued are then delivered while its members exist.
    for (const auto &connection : std::as_const(m_connections))
        connection->invalidate();
    m_connections.clear();
    QCoreApplication::processEvents();
    if (m_fake.state() != QProcess::NotRunning) {
        m_fake.terminate();
        if (!m_fake.waitForFinished(3000))
            m_fake.kill();
        m_fake.waitForFinished(3000);
    }
    for (auto it = m_savedEnvironment.begin(); it != m_savedEnvironment.end(); ++it) {
        if (it.value().isEmpty())
            qunsetenv(it.key().constData());
        else
            qputenv(it.key().constData(), it.value());
    }
}

QString ParlvaneHarness::home() const
{
    return m_scratch.filePath(QStringLiteral("home"));
}

bool ParlvaneHarness::startFakeOpenAI(const QStringList &arguments)
{
    m_fake.setProgram(QStringLiteral("python3"));
    m_fake.setArguments(
        QStringList{QDir(TestEnvironment::supportDir()).filePath(QStringLiteral("fake_openai.py"))} +
        arguments);
    m_fake.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    TestEnvironment::endsWithTest(m_fake);
    m_fake.start();
    // Generous: on a loaded machine an interpreter can take many seconds to start.
    if (!m_fake.waitForStarted(60000))
        return false;
    while (!m_fake.canReadLine())
        if (!m_fake.waitForReadyRead(60000))
            return false;
    const QByteArray line = m_fake.readLine().trimmed();
    if (!line.startsWith("PORT "))
        return false;
    // Skips the five characters of "PORT ", so "PORT 8123" gives 8123.
    m_fakePort = line.mid(5).toInt();
    // Only a service started after this gets the address, because startService() takes its
    // environment from this process.
    qputenv("OPENAI_BASE_URL", QStringLiteral("http://127.0.0.1:%1/v1").arg(m_fakePort).toUtf8());
    return m_fakePort > 0;
}

bool ParlvaneHarness::control(const QJsonObject &settings)
{
    const QByteArray body = QJsonDocument(settings).toJson(QJsonDocument::Compact);
    return !httpExchange(QStringLiteral("http://127.0.0.1:%1/_control").arg(m_fakePort), &body).isNull();
}

QJsonArray ParlvaneHarness::recordedRequests()
{
    return QJsonDocument::fromJson(
               httpExchange(QStringLiteral("http://127.0.0.1:%1/_requests").arg(m_fakePort), nullptr))
        .array();
}

QStringList ParlvaneHarness::translatedSources()
{
    QStringList sources;
    for (const QJsonValue &request : recordedRequests()) {
        if (request[QStringLiteral("task")].toString() != QLatin1String("translations"))
            continue;
        const QJsonArray messages = request[QStringLiteral("body")][QStringLiteral("messages")].toArray();
        // The content of the last message is itself JSON in a string, so it is parsed a second
        // time to reach the items.
        const QJsonObject payload =
            QJsonDocument::fromJson(messages.last()[QStringLiteral("content")].toString().toUtf8()).object();
        for (const QJsonValue &item : payload[QStringLiteral("items")].toArray())
            sources.append(item[QStringLiteral("source")].toString().trimmed());
    }
    return sources;
}

QJsonObject ParlvaneHarness::stats()
{
    return QJsonDocument::fromJson(
               httpExchange(QStringLiteral("http://127.0.0.1:%1/_stats").arg(m_fakePort), nullptr))
        .object();
}

int ParlvaneHarness::killWorkers()
{
    const QList<qint64> workers = workerProcesses();
    // SIGKILL cannot be caught, so a worker gets no chance to clean up or report. The result
    // counts the workers found.
    for (const qint64 pid : workers)
        ::kill(pid_t(pid), SIGKILL);
    return int(workers.size());
}

bool ParlvaneHarness::waitUntilQuiet(int timeoutMs)
{
    return waitFor([&] { return workerProcesses().isEmpty() && stats().value(QStringLiteral("in_flight")) == 0; },
                   timeoutMs);
}

QList<qint64> ParlvaneHarness::workerProcesses() const
{
    // The workers run the Python of the home's own environment.
    const QByteArray workerPython = QFile::encodeName(QDir(home()).filePath(QStringLiteral(".lirn/venv/")));
    QList<qint64> workers;
    const QStringList processes = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : processes) {
        QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(pid));
        // Entries of /proc that are not processes have no such file, and a process may end between
        // the listing and the open; both are passed over.
        if (commandLine.open(QIODevice::ReadOnly) && commandLine.readAll().contains(workerPython))
            workers.append(pid.toLongLong());
    }
    return workers;
}

bool ParlvaneHarness::prepareWorkerEnvironment()
{
    const QString venv = QDir(home()).filePath(QStringLiteral(".lirn/venv"));
    QProcess python;
    python.setProcessChannelMode(QProcess::ForwardedChannels);
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-m"), QStringLiteral("venv"), QStringLiteral("--without-pip"), venv});
    // Bounded as the stand-in's start is: a set-up that never ends fails its test rather than holding
    // the test's thread until the watchdog ends the process.
    if (!python.waitForFinished(60000)) {
        python.kill();
        python.waitForFinished();
        return false;
    }
    // Both are checked because the exit code means nothing after a crash.
    return python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0;
}

bool ParlvaneHarness::installServiceCopy(const QByteArray &requirements)
{
    const QDir folder(m_scratch.filePath(QStringLiteral("service")));
    if (!folder.mkpath(QStringLiteral(".")))
        return false;
    for (const QString &name : {QStringLiteral("parlvane"), QStringLiteral("helper.py")}) {
        // QFile::copy does not overwrite, so a second call on the same harness returns false.
        if (!QFile::copy(QDir(TestEnvironment::binDir()).filePath(name), folder.filePath(name)))
            return false;
    }
    QFile list(folder.filePath(QStringLiteral("requirements.txt")));
    if (!list.open(QIODevice::WriteOnly) || list.write(requirements) != requirements.size())
        return false;
    // Changed only after every file is in place, so a failed copy leaves the former program in
    // use. Later calls of startService() and connect() use the copy.
    m_serviceProgram = folder.filePath(QStringLiteral("parlvane"));
    return true;
}

bool ParlvaneHarness::startService(QProcess &service)
{
    // The service says on a pipe how its start went, as it does to the application that starts
    // it: "ready" once it listens, its start-up clean-up done. Its socket's file is no sign of
    // that: one a killed service left stays there until the new one listens.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The environment goes through this call before the service receives it, so that the child
    // learns of the pipe.
    const ServiceLink::StartReportPipe pipe = ServiceLink::openStartReport(environment);
    if (pipe.readEnd < 0)
        return false;
    const auto closeReadEnd = qScopeGuard([&pipe] { ::close(pipe.readEnd); });
    service.setProcessEnvironment(environment);
    // This process closes its own copy of the handed end right after the start. While any writing
    // end stays open, read() cannot report the end of the data, and the wait below would run its
    // full minute.
    service.start(m_serviceProgram, {});
    ::close(pipe.handed);
    // Generous: a loaded machine can take many seconds to start the service and let it listen.
    if (!service.waitForStarted(60000))
        return false;
    QByteArray report;
    bool ended = false;
    // The report may arrive in several pieces, so it is collected until read() returns 0. EAGAIN
    // and EINTR only mean to try again; another error ends the wait with ended still false, which
    // counts as a failed start.
    const bool told = waitFor(
        [&] {
            char buffer[256];
            const ssize_t count = ::read(pipe.readEnd, buffer, sizeof buffer);
            if (count > 0)
                report.append(buffer, count);
            ended = count == 0;
            return ended || (count < 0 && errno != EAGAIN && errno != EINTR);
        },
        60000);
    // Needs the end of the pipe as well as the right text, so a matching text on a pipe that is
    // still open after the timeout does not pass.
    if (told && ended && report.trimmed() == ServiceLink::startReady)
        return true;
    qWarning().noquote() << "The service did not say it listens:"
                         << (report.isEmpty() ? QByteArray("no answer") : report.trimmed());
    return false;
}

std::shared_ptr<ServiceConnection> ParlvaneHarness::connect()
{
    auto connection = ServiceConnection::toService(QStringLiteral("com.quelvorn.app.Parlvane"), m_serviceProgram);
    // Installed before resume(), so that it is there when messages begin to come in. Methods other
    // than receiveLog are ignored.
    connection->setExportedHandler(
        [this](const QString &method, const QJsonObject &args, const ServiceConnection::Reply &) {
            if (method == QLatin1String("receiveLog"))
                events.append({args.value(QStringLiteral("level")).toInt(),
                               args.value(QStringLiteral("message")).toString(),
                               args.value(QStringLiteral("attributes")).toObject()});
        });
    connection->resume();
    // Kept so that the destructor can invalidate the connection even if the test still holds it.
    m_connections.append(connection);
    return connection;
}

std::shared_ptr<ParlvaneHarness::Answer>
ParlvaneHarness::callAsync(const std::shared_ptr<ServiceConnection> &connection, const QString &method,
                           const QJsonObject &args)
{
    // Shared between the caller and the callback, so a reply that comes after the caller has given
    // up still has somewhere to be written.
    auto answer = std::make_shared<Answer>();
    connection->call(method, args, [answer](const QJsonValue &result, const std::optional<LirnError> &error) {
        answer->done = true;
        answer->result = result;
        answer->error = error;
    });
    return answer;
}

ParlvaneHarness::Answer ParlvaneHarness::call(const std::shared_ptr<ServiceConnection> &connection,
                                              const QString &method, const QJsonObject &args, int timeoutMs)
{
    const auto answer = callAsync(connection, method, args);
    // The outcome of the wait is not returned: after a timeout the caller sees an answer whose
    // done is false.
    waitFor([&] { return answer->done; }, timeoutMs);
    return *answer;
}

bool ParlvaneHarness::waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before the clock, so it is checked at least once even with a timeout
    // of 0.
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        // Unlike a plain sleep, qWait() processes events, and replies and log messages depend on
        // that to arrive.
        QTest::qWait(10);
    }
    return true;
}
