/*
 * Answers a check with a fixed message from the event loop; startUpdater must come first, since a
 * check returns silently while the flag is down.
 */
#include "SoftwareUpdater.h"

#include <QTimer>

SoftwareUpdater::SoftwareUpdater(QObject *parent)
    : QObject(parent)
{}

void SoftwareUpdater::startUpdater()
{
    setCanCheckForUpdates(true);
}

void SoftwareUpdater::checkForUpdates()
{
    if (!m_canCheckForUpdates)
        return;
    // One check at a time: the flag is down until the answer is out.
    setCanCheckForUpdates(false);
    QTimer::singleShot(0, this, [this] {
        // Raised before the answer goes out, so that a slot on checkFinished can start the next
        // check.
        setCanCheckForUpdates(true);
        Q_EMIT checkFinished(
            QStringLiteral("Lirn Translate is updated by your system's package manager. Use it to "
                           "install the newest version."));
    });
}

void SoftwareUpdater::setCanCheckForUpdates(bool canCheck)
{
    if (m_canCheckForUpdates == canCheck)
        return;
    m_canCheckForUpdates = canCheck;
    Q_EMIT canCheckForUpdatesChanged(canCheck);
}
