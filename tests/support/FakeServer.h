#pragma once

#include <QJsonValue>
#include <QProcess>
#include <QString>
#include <QStringList>

// Runs one of the Python fake servers of tests/support and learns the port it printed.
class FakeServer
{
public:
    FakeServer() = default;
    ~FakeServer();
    FakeServer(const FakeServer &) = delete;
    FakeServer &operator=(const FakeServer &) = delete;

    // Starts tests/support/<script> with the arguments; false when it did not print a port.
    bool start(const QString &script, const QStringList &arguments = {});
    void stop();

    int port() const { return m_port; }
    QString baseUrl() const;
    // GETs a path of the server and parses its JSON answer; null when none came in time.
    QJsonValue getJson(const QString &path) const;
    QString errorOutput();

private:
    QProcess m_process;
    int m_port{0};
};
