#pragma once

#include <QObject>
#include <QString>

#include <functional>

// In-process notifications by name: one part of the application posts a name, and every
// observer of that name runs before post() returns. Used from the GUI thread only.
class NotificationCenter : public QObject
{
    Q_OBJECT

public:
    static NotificationCenter &defaultCenter();

    void post(const QString &name);
    // Runs `handler` on every later post of `name` for as long as `context` lives.
    QMetaObject::Connection addObserver(const QString &name, const QObject *context,
                                        std::function<void()> handler);

Q_SIGNALS:
    void posted(const QString &name);
};
