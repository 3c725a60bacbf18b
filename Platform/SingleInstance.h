#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QEventLoop;
class QLocalServer;
class QLocalSocket;

// Keeps the application to one running instance per data folder, whatever the environment of
// each start. The first launch holds a lock in the data folder until its process is gone,
// answers on a local socket and writes where that socket is into the lock file, and then that it
// quits as it does; a later launch hands its URLs (an application URL opened by the browser) to
// it, or without URLs asks it to the front, and leaves. A launch made while the running instance
// quits, or while it does not answer, waits for as long as that instance holds the lock, whatever
// its end still writes after the window has gone, and then goes on itself, unless its user stops
// waiting. A socket left by an instance that crashed is taken over. Only sockets in a private
// folder of the same user are spoken to, and only peers of the same user are heard.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    enum class Launch {
        // No other instance runs: this one goes on, and answers later launches after listen().
        first,
        // The running instance took this launch's URLs, or came to the front.
        handedOver,
        // Another instance runs, and what this launch was given cannot be handed over to it (see
        // reason()).
        unanswered,
        // The user stopped waiting for a running instance that did not answer.
        stopped,
        // The lock cannot be held (something other than a file of this user's stands at its
        // path): whether another instance runs cannot be told, so this one does not go on.
        refused
    };

    // `dataFolder` is the folder whose data the instance guards; it must exist.
    SingleInstance(QString name, QString dataFolder, QObject *parent = nullptr);
    ~SingleInstance() override;

    // <dataFolder>/<name>.lock
    QString lockPath() const;
    // Where this instance answers: $XDG_RUNTIME_DIR/lirn/<name>.<data folder's mark>, or
    // ~/.lirn/run/... without a runtime folder. The mark keeps instances of other data folders
    // apart.
    QString socketPath() const;

    // Decides what this launch is, handing over to the running instance when there is one, and
    // waiting for one that does not answer (it is still making its window, or quits, or is stuck)
    // until it answers or lets the lock go, with no deadline: `whileWaiting` is called once as the
    // wait begins, at once where the instance cannot be reached and within a second where it took
    // the hand-over without answering, and events are handled while it lasts, so that the launch
    // can show that it waits and stopWaiting() can end it.
    Launch start(const QStringList &urls, const std::function<void()> &whileWaiting = {});
    // While start() waits: whether the running instance quits, as its end marks in the lock file
    // (see stopListening()). Otherwise it does not answer: it is stopped or stuck, still making its
    // window, could not open its socket, or its socket was removed from outside.
    bool runningInstanceQuits() const;
    // Why the launch was refused, naming the lock's path, or left unanswered.
    const QString &reason() const { return m_reason; }
    // Whether this launch holds the lock: after start() said `first`, false only on a file system
    // that keeps no locks, where nothing tells whether another instance runs.
    bool holdsLock() const { return m_lock >= 0; }
    // Starts answering later launches; false when the socket cannot be set up.
    bool listen();
    // Stops answering, for an instance that quits, and marks in the lock file that it quits: a
    // later launch then waits for it to end instead of handing over to it, and says why. The lock
    // is held until the process is gone.
    void stopListening();

public Q_SLOTS:
    // Ends start()'s wait for the running instance: it then says `stopped`, holding nothing.
    void stopWaiting();

Q_SIGNALS:
    void urlReceived(const QString &url);
    // A later launch without URLs: the user started the application again.
    void activationRequested();

private:
    Launch waitForRunningInstance(const QStringList &urls, const std::function<void()> &whileWaiting);
    void decide(Launch launch);
    void acceptConnection();
    void readFrom(QLocalSocket *socket);

    QString m_name;
    QString m_dataFolder;
    // The lock file, held from a `first` start on and never closed: the kernel lets the lock go as
    // the process ends, so that nothing the application's end writes after this object has gone
    // meets a later instance. Opened close-on-exec, so that no program started keeps it.
    int m_lock{-1};
    QString m_reason;
    // While start() waits: its event loop, and what ended the wait.
    QEventLoop *m_wait{nullptr};
    std::optional<Launch> m_decided;
    QLocalServer *m_server{nullptr};
    QHash<QLocalSocket *, QByteArray> m_buffers;
};
