#pragma once

#include <QObject>
#include <QString>

// The application's software-update hook: a can-check flag that the menu item follows and the
// check action. Updates of this application come with the system's package manager, so the
// check downloads and installs nothing: it tells the user where updates come from.
class SoftwareUpdater : public QObject
{
    Q_OBJECT

public:
    explicit SoftwareUpdater(QObject *parent = nullptr);

    // Starts the updater; from here on a check may start.
    void startUpdater();
    bool canCheckForUpdates() const { return m_canCheckForUpdates; }
    // Runs a check; the answer comes through checkFinished.
    void checkForUpdates();

Q_SIGNALS:
    void canCheckForUpdatesChanged(bool canCheck);
    void checkFinished(const QString &message);

private:
    void setCanCheckForUpdates(bool canCheck);

    bool m_canCheckForUpdates{false};
};
