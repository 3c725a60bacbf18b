#pragma once

#include <QDateTime>
#include <QObject>

#include <functional>
#include <optional>

// Remembers when the last tooltip was hidden: a tooltip reached within 0.4 s of that shows at
// once instead of after the usual 0.5 s. GUI thread only.
class TooltipSessionManager : public QObject
{
    Q_OBJECT

public:
    static TooltipSessionManager &shared();
    explicit TooltipSessionManager(std::function<QDateTime()> clock = {}, QObject *parent = nullptr);

    bool isInSession() const;
    // Seconds a tooltip waits after the pointer arrives.
    double showDelay() const;
    void tooltipDidHide();

Q_SIGNALS:
    void lastHideTimeChanged();

private:
    QDateTime now() const;

    std::function<QDateTime()> m_clock;
    std::optional<QDateTime> m_lastHideTime;
    static constexpr qint64 sessionWindowMs = 400;
};
