/*
 * Sends log events to one target connection, shared by the whole process. Registering replaces the
 * target and unregistering clears it. The level functions pass their events to send on the single
 * instance, which reads the target under the same lock.
 */
#include "XPCLog.h"

#include "Platform/ServiceConnection.h"

#include <QJsonObject>

namespace parlvane {

XPCLog &XPCLog::shared()
{
    static XPCLog *instance = new XPCLog; // kept for the life of the process
    return *instance;
}

void XPCLog::registerConnection(const std::shared_ptr<ServiceConnection> &connection)
{
    XPCLog &log = shared();
    QMutexLocker locker(&log.m_lock);
    log.m_connection = connection;
}

void XPCLog::unregisterConnection(const std::shared_ptr<ServiceConnection> &connection)
{
    XPCLog &log = shared();
    QMutexLocker locker(&log.m_lock);
    // With A registered and then B, the end of A leaves B as the target. If B ends first, the
    // target is empty and A doesn't come back.
    if (log.m_connection == connection)
        log.m_connection.reset();
}

void XPCLog::info(const QString &message, const Attributes &attributes)
{
    shared().send(information, message, attributes);
}

void XPCLog::warning(const QString &message, const Attributes &attributes)
{
    shared().send(warningLevel, message, attributes);
}

void XPCLog::error(const QString &message, const Attributes &attributes)
{
    shared().send(errorLevel, message, attributes);
}

void XPCLog::send(int level, const QString &message, const Attributes &attributes)
{
    // This copy keeps the connection alive once the lock is released, so an unregister meanwhile
    // can't destroy it, and sending doesn't hold up other users of the lock.
    std::shared_ptr<ServiceConnection> target;
    {
        QMutexLocker locker(&m_lock);
        target = m_connection;
    }
    if (!target)
        return;
    QJsonObject attributeObject;
    for (auto it = attributes.begin(); it != attributes.end(); ++it)
        attributeObject.insert(it.key(), it.value());
    target->send(QStringLiteral("receiveLog"), QJsonObject{{QStringLiteral("level"), level},
                                                           {QStringLiteral("message"), message},
                                                           {QStringLiteral("attributes"), attributeObject}});
}

} // namespace parlvane
