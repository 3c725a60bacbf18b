/*
 * Talks to a Python server in a child process, one line of JSON each way. start() reads the port
 * from the first line of output; after that, command() writes one object to standard input and
 * waits for one line in reply. The public calls for routes, state, holding and requests wrap
 * command(), so the process must be running before they are used. The waits block the calling
 * thread.
 */
#include "FakeHttpServer.h"

#include "TestEnvironment.h"

#include <QDir>
#include <QJsonDocument>

FakeHttpServer::FakeHttpServer(const QString &scriptName)
    : m_script(QDir(TestEnvironment::supportDir()).filePath(scriptName))
{
    // Errors of the script show up in the test's own output, while standard output stays separate
    // for the port and the replies.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

FakeHttpServer::~FakeHttpServer()
{
    if (m_process.state() != QProcess::NotRunning) {
        // Closing standard input gives the script an end of input to stop on; it is killed if it
        // is still running after three seconds.
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(1000);
        }
    }
}

bool FakeHttpServer::start()
{
    // With -u Python does not buffer its output, so the port line comes through the pipe at once.
    m_process.start(QStringLiteral("python3"), {QStringLiteral("-u"), m_script});
    if (!m_process.waitForStarted(60000)) {
        m_error = m_process.errorString();
        return false;
    }
    // Data may arrive in pieces, so the loop goes on until a whole line is there.
    while (!m_process.canReadLine()) {
        if (!m_process.waitForReadyRead(60000)) {
            m_error = QStringLiteral("no port from ") + m_script;
            return false;
        }
    }
    // Text that is not a number turns into 0, which the check below rejects along with a printed
    // 0.
    m_port = m_process.readLine().trimmed().toInt();
    if (m_port <= 0)
        m_error = QStringLiteral("bad port line from ") + m_script;
    return m_port > 0;
}

QString FakeHttpServer::baseURL() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

QJsonObject FakeHttpServer::command(const QJsonObject &command)
{
    // Compact JSON holds no line breaks, so the added newline marks the end of the command.
    m_process.write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
    m_process.waitForBytesWritten(5000);
    while (!m_process.canReadLine()) {
        if (!m_process.waitForReadyRead(10000))
            return {};
    }
    return QJsonDocument::fromJson(m_process.readLine()).object();
}

void FakeHttpServer::setRoute(const QString &method, const QString &path, int status, const QJsonValue &body,
                              const QString &contentType)
{
    QJsonObject route{{QStringLiteral("op"), QStringLiteral("route")},
                      {QStringLiteral("method"), method},
                      {QStringLiteral("path"), path},
                      {QStringLiteral("status"), status},
                      {QStringLiteral("body"), body}};
    if (!contentType.isEmpty())
        route.insert(QStringLiteral("contentType"), contentType);
    command(route);
}

void FakeHttpServer::setState(const QString &key, const QJsonValue &value)
{
    command({{QStringLiteral("op"), QStringLiteral("set")},
             {QStringLiteral("key"), key},
             {QStringLiteral("value"), value}});
}

void FakeHttpServer::hold(const QString &method, const QString &path)
{
    command({{QStringLiteral("op"), QStringLiteral("hold")},
             {QStringLiteral("method"), method},
             {QStringLiteral("path"), path}});
}

void FakeHttpServer::release()
{
    command({{QStringLiteral("op"), QStringLiteral("release")}});
}

void FakeHttpServer::reset()
{
    command({{QStringLiteral("op"), QStringLiteral("reset")}});
}

QJsonArray FakeHttpServer::requests()
{
    return command({{QStringLiteral("op"), QStringLiteral("requests")}})
        .value(QStringLiteral("requests"))
        .toArray();
}

QJsonArray FakeHttpServer::requests(const QString &method, const QString &pathPrefix)
{
    QJsonArray matching;
    // The whole log is fetched and filtered here. An empty prefix matches every path, and
    // "/v1/apps" matches "/v1/apps/1" but not "/v1/appStoreVersions".
    for (const QJsonValue &request : requests()) {
        const QJsonObject object = request.toObject();
        if (object.value(QStringLiteral("method")).toString() == method &&
            object.value(QStringLiteral("path")).toString().startsWith(pathPrefix))
            matching.append(object);
    }
    return matching;
}
