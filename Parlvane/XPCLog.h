#pragma once

#include <QHash>
#include <QMutex>
#include <QString>

#include <memory>

class ServiceConnection;

namespace parlvane {

// The log channel back to the application: every event goes to the "receiveLog" handler that
// the most recently accepted connection exports; with no such connection it is dropped.
class XPCLog
{
public:
    using Attributes = QHash<QString, QString>;
    enum Level { information = 2, warningLevel = 3, errorLevel = 4 };

    static XPCLog &shared();

    static void registerConnection(const std::shared_ptr<ServiceConnection> &connection);
    // Clears the target only when it is this very connection.
    static void unregisterConnection(const std::shared_ptr<ServiceConnection> &connection);

    static void info(const QString &message, const Attributes &attributes = {});
    static void warning(const QString &message, const Attributes &attributes = {});
    static void error(const QString &message, const Attributes &attributes = {});

    void send(int level, const QString &message, const Attributes &attributes = {});

private:
    XPCLog() = default;

    std::shared_ptr<ServiceConnection> m_connection;
    QMutex m_lock;
};

} // namespace parlvane
