#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

// Keeps the application to one running instance per user for what it is handed: the running
// instance answers on a local socket, and a later launch that carries URLs (an application URL
// opened by the browser) gives them to it and leaves. Only peers of the same user are heard.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    explicit SingleInstance(QString name, QObject *parent = nullptr);
    ~SingleInstance() override;

    // $XDG_RUNTIME_DIR/lirn/<name>, or ~/.lirn/run/<name> without a runtime folder.
    QString socketPath() const;

    // True when a running instance took every URL.
    bool sendToRunningInstance(const QStringList &urls) const;
    // Starts answering later launches; false when the socket cannot be set up.
    bool listen();

Q_SIGNALS:
    void urlReceived(const QString &url);

private:
    void acceptConnection();
    void readFrom(QLocalSocket *socket);

    QString m_name;
    QLocalServer *m_server{nullptr};
    QHash<QLocalSocket *, QByteArray> m_buffers;
};
