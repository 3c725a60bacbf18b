#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QProcess>
#include <QString>

// Runs one of the Python stand-ins for an outside HTTP API (tests/support/fake_*.py) and
// drives it over its standard input: fixed answers, recorded requests, state for its own logic.
class FakeHttpServer
{
public:
    explicit FakeHttpServer(const QString &scriptName);
    ~FakeHttpServer();

    // Starts the server; false (with the reason in errorString()) when it did not come up.
    bool start();
    const QString &errorString() const { return m_error; }
    QString baseURL() const;

    void setRoute(const QString &method, const QString &path, int status, const QJsonValue &body,
                  const QString &contentType = {});
    void setState(const QString &key, const QJsonValue &value);
    // Requests of the method and path are recorded as they arrive and answered only once
    // released (or reset).
    void hold(const QString &method, const QString &path);
    void release();
    void reset();
    // Every request so far: objects with "method", "path", "headers" (lower-case names), "body".
    QJsonArray requests();
    // The recorded requests other than those of the given method and path prefix are left out.
    QJsonArray requests(const QString &method, const QString &pathPrefix = {});

private:
    QJsonObject command(const QJsonObject &command);

    QString m_script;
    QProcess m_process;
    int m_port{0};
    QString m_error;
};
