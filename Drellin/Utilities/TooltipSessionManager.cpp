/*
 * Decides how long a tooltip waits from the time the previous one was hidden. tooltipDidHide()
 * stores that time, and showDelay() compares it with the clock when asked, so no timer runs.
 */
#include "TooltipSessionManager.h"

TooltipSessionManager &TooltipSessionManager::shared()
{
    static TooltipSessionManager instance;
    return instance;
}

TooltipSessionManager::TooltipSessionManager(std::function<QDateTime()> clock, QObject *parent)
    : QObject(parent)
    , m_clock(std::move(clock))
{}

QDateTime TooltipSessionManager::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
}

bool TooltipSessionManager::isInSession() const
{
    if (!m_lastHideTime)
        return false;
    // A hide time after now (the clock was set back) gives a negative span: still a session.
    return m_lastHideTime->msecsTo(now()) < sessionWindowMs;
}

double TooltipSessionManager::showDelay() const
{
    return isInSession() ? 0.0 : 0.5;
}

void TooltipSessionManager::tooltipDidHide()
{
    const QDateTime time = now();
    if (m_lastHideTime && *m_lastHideTime == time)
        return;
    m_lastHideTime = time;
    Q_EMIT lastHideTimeChanged();
}
