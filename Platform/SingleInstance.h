#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

// Keeps the application to one running instance per user. The first launch holds a lock for
// as long as it runs and answers on a local socket; a later launch hands its URLs (an
// application URL opened by the browser) to it, or without URLs asks it to the front, and
// leaves. A socket left by an instance that crashed is taken over. Only peers of the same user
// are heard.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    enum class Launch {
        // No other instance runs: this one goes on, and answers later launches after listen().
        first,
        // The running instance took this launch's URLs, or came to the front.
        handedOver,
        // Another instance runs but did not answer.
        unanswered
    };

    explicit SingleInstance(QString name, QObject *parent = nullptr);
    ~SingleInstance() override;

    // $XDG_RUNTIME_DIR/lirn/<name>, or ~/.lirn/run/<name> without a runtime folder.
    QString socketPath() const;

    // Decides what this launch is, handing over to the running instance when there is one.
    Launch start(const QStringList &urls);
    // Starts answering later launches; false when the socket cannot be set up.
    bool listen();

Q_SIGNALS:
    void urlReceived(const QString &url);
    // A later launch without URLs: the user started the application again.
    void activationRequested();

private:
    bool sendToRunningInstance(const QStringList &urls) const;
    void acceptConnection();
    void readFrom(QLocalSocket *socket);

    QString m_name;
    int m_lock{-1};
    QLocalServer *m_server{nullptr};
    QHash<QLocalSocket *, QByteArray> m_buffers;
};
