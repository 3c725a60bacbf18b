/*
 * Starts a Python server as a child process, takes its port from the first line it prints and ends
 * it again on stop() or destruction. baseUrl() and getJson() build on that port, so they make
 * sense only after start() has returned true.
 */
#include "FakeServer.h"

#include "TestEnvironment.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>

FakeServer::~FakeServer()
{
    stop();
}

bool FakeServer::start(const QString &script, const QStringList &arguments)
{
    m_process.setProgram(QStringLiteral("python3"));
    m_process.setArguments(QStringList{QDir(TestEnvironment::supportDir()).filePath(script)} + arguments);
    TestEnvironment::endsWithTest(m_process);
    m_process.start();
    if (!m_process.waitForStarted(60000))
        return false;
    while (!m_process.canReadLine()) {
        if (!m_process.waitForReadyRead(60000))
            return false;
    }
    // Taking the last word handles both forms: "PORT 8123" and "8123" each give 8123.
    bool ok = false;
    // The servers print either the bare port or "PORT <number>".
    m_port = m_process.readLine().trimmed().split(' ').last().toInt(&ok);
    return ok && m_port > 0;
}

void FakeServer::stop()
{
    // Makes a second call harmless, as when the destructor follows an explicit stop().
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

QString FakeServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

QString FakeServer::errorOutput()
{
    return QString::fromUtf8(m_process.readAllStandardError());
}

QJsonValue FakeServer::getJson(const QString &path) const
{
    QNetworkAccessManager network;
    QNetworkReply *reply = network.get(QNetworkRequest(QUrl(baseUrl() + path)));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    // The wait runs an event loop, which the reply needs to make progress.
    if (!finished.wait(5000))
        return {};
    reply->deleteLater();
    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll());
    // An answer that is not JSON comes back as an empty object, so it differs from the null of a
    // timeout.
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}
