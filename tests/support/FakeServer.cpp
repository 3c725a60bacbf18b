#include "FakeServer.h"

#include "TestEnvironment.h"

#include <QDir>

FakeServer::~FakeServer()
{
    stop();
}

bool FakeServer::start(const QString &script, const QStringList &arguments)
{
    m_process.setProgram(QStringLiteral("python3"));
    m_process.setArguments(QStringList{QDir(TestEnvironment::supportDir()).filePath(script)} + arguments);
    m_process.start();
    if (!m_process.waitForStarted(10000))
        return false;
    while (!m_process.canReadLine()) {
        if (!m_process.waitForReadyRead(10000))
            return false;
    }
    bool ok = false;
    // The servers print either the bare port or "PORT <number>".
    m_port = m_process.readLine().trimmed().split(' ').last().toInt(&ok);
    return ok && m_port > 0;
}

void FakeServer::stop()
{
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
