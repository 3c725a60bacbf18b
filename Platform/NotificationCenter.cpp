/*
 * Delivers named notifications through one shared signal; each connection compares the posted name
 * with its own.
 */
#include "NotificationCenter.h"

NotificationCenter &NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

void NotificationCenter::post(const QString &name)
{
    Q_EMIT posted(name);
}

QMetaObject::Connection NotificationCenter::addObserver(const QString &name, const QObject *context,
                                                        std::function<void()> handler)
{
    // With the default connection type, a context living in the posting thread has its handler run
    // directly, inside post().
    return connect(this, &NotificationCenter::posted, context,
                   [name, handler = std::move(handler)](const QString &postedName) {
                       if (postedName == name)
                           handler();
                   });
}
