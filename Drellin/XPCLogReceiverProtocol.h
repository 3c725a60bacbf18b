#pragma once

#include <QHash>
#include <QString>

// What the application offers the service on the same connection: the service's log events.
// One-way: the sender does not wait.
class XPCLogReceiverProtocol
{
public:
    virtual ~XPCLogReceiverProtocol() = default;
    virtual void receiveLog(qint64 level, const QString &message,
                            const QHash<QString, QString> &attributes) = 0;
};
