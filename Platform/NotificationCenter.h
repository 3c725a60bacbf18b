#pragma once

#include <QObject>
#include <QString>

// The in-process notifications of the application: a part posts a named notification without
// knowing who listens, and every observer of the default centre hears it at once, on the
// thread that posted it. GUI thread only.
class NotificationCenter : public QObject
{
    Q_OBJECT

public:
    static NotificationCenter &defaultCenter();

    void post(const QString &name);

Q_SIGNALS:
    void posted(const QString &name);

private:
    NotificationCenter() = default;
};
