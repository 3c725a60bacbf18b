#pragma once

#include "Drellin/Utilities/FeatureTip.h"
#include "Drellin/Views/Tips/FeatureTipPopover.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

class QWidget;

// Opens a feature tip beside a control when the pointer has rested on it for 0.6 s. Leaving the
// control closes the tip at once, or after 0.3 s for a tip with a link, long enough to reach the
// link in it. A click on the control, or a tip closed by a click elsewhere while the pointer is
// still on the control, keeps the tip shut until the pointer has left the control. The control's
// own clicks are left alone.
class HoverTip : public QObject
{
    Q_OBJECT

public:
    enum class State { hidden, waiting, shown, leaving, suppressed };

    static constexpr int openDelayMs = 600;
    static constexpr int closeGraceMs = 300;

    HoverTip(FeatureTip tip, Qt::Edge arrowEdge, QWidget *control);
    ~HoverTip() override;

    const FeatureTip &tip() const { return m_tip; }
    Qt::Edge arrowEdge() const { return m_arrowEdge; }
    State state() const;
    // The open popover, or null.
    FeatureTipPopover *popover() const { return m_popover; }

    // The tip attached to a control, or null.
    static HoverTip *of(const QWidget *control);

Q_SIGNALS:
    void stateChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void hoverChanged(bool hovering);
    void clicked();
    void setShowPopover(bool show);

    QWidget *m_control;
    FeatureTip m_tip;
    Qt::Edge m_arrowEdge;
    bool m_isHovering{false};
    bool m_showPopover{false};
    bool m_suppressUntilExit{false};
    QTimer m_hoverTask;
    QTimer m_dismissTask;
    QPointer<FeatureTipPopover> m_popover;
    QPointer<QObject> m_pressWatcher;
};

void hoverTip(QWidget *control, const FeatureTip &tip, Qt::Edge arrowEdge);
