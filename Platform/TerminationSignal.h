#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM, as the desktop session, systemd or `kill` send it, and SIGHUP and SIGINT, as the
// terminal the application was started from sends them when it closes or on Ctrl+C, taken on the
// thread that makes this object instead of ending the process at once, so that the application
// can quit its own way. The handler only writes a byte to a pipe, which a socket notifier reads.
// One for the process; once it is gone, they are still taken and left unanswered, so that the
// saves made on the way out are not cut short.
class TerminationSignal : public QObject
{
    Q_OBJECT

public:
    explicit TerminationSignal(QObject *parent = nullptr);

Q_SIGNALS:
    // One of them came, once or more since the last time this was emitted.
    void received();

private:
    QSocketNotifier *m_notifier{nullptr};
};
