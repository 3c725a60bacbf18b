/*
 * Runs a tip's life from the pointer's movements over a control. An event filter on the control
 * feeds hoverChanged and clicked, which start or stop two single-shot timers, one to open and one
 * to close, and setShowPopover creates or discards the popover. While a popover is open, an
 * application-wide filter reports mouse presses elsewhere. The state is not stored but worked out
 * from the flags and the running timers, so a timer must be stopped or started before stateChanged
 * is sent.
 */
#include "HoverTip.h"

#include "Drellin/Views/Tips/FeatureTipPopover.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

namespace {

// Hears every mouse press of the application while a tip is open.
class PressWatcher : public QObject
{
public:
    PressWatcher(std::function<void(QWidget *)> onPress, QObject *parent)
        : QObject(parent)
        , m_onPress(std::move(onPress))
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The application's filter also sees the press on its way to a QWindow; the cast lets only
        // widgets through. Returning false leaves the press to its receiver.
        if (event->type() == QEvent::MouseButtonPress)
            if (auto *target = qobject_cast<QWidget *>(watched))
                m_onPress(target);
        return false;
    }

private:
    std::function<void(QWidget *)> m_onPress;
};

} // namespace

HoverTip::HoverTip(FeatureTip tip, Qt::Edge arrowEdge, QWidget *control)
    : QObject(control)
    , m_control(control)
    , m_tip(std::move(tip))
    , m_arrowEdge(arrowEdge)
{
    setObjectName(QStringLiteral("hoverTip"));
    m_hoverTask.setSingleShot(true);
    m_hoverTask.setInterval(openDelayMs);
    m_dismissTask.setSingleShot(true);
    m_dismissTask.setInterval(closeGraceMs);
    connect(&m_hoverTask, &QTimer::timeout, this, [this] {
        if (m_isHovering)
            setShowPopover(true);
        Q_EMIT stateChanged();
    });
    connect(&m_dismissTask, &QTimer::timeout, this, [this] {
        setShowPopover(false);
        Q_EMIT stateChanged();
    });
    control->installEventFilter(this);
}

// The popover belongs to the control's window and not to this object, so it has to be deleted
// here. If the window has already destroyed it, the QPointer is null.
HoverTip::~HoverTip()
{
    if (m_popover)
        delete m_popover.data();
}

HoverTip *HoverTip::of(const QWidget *control)
{
    return control ? control->findChild<HoverTip *>(QStringLiteral("hoverTip"), Qt::FindDirectChildrenOnly)
                   : nullptr;
}

// Hovering with no popover and no opening timer means the tip is being held shut, hence
// suppressed.
HoverTip::State HoverTip::state() const
{
    if (m_showPopover)
        return m_dismissTask.isActive() ? State::leaving : State::shown;
    if (!m_isHovering)
        return State::hidden;
    return m_hoverTask.isActive() ? State::waiting : State::suppressed;
}

bool HoverTip::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_control) {
        switch (event->type()) {
        case QEvent::Enter:
            hoverChanged(true);
            break;
        case QEvent::Leave:
            hoverChanged(false);
            break;
        case QEvent::MouseButtonPress:
            clicked();
            break;
        // m_isHovering is cleared before the closing, because setShowPopover(false) would
        // otherwise suppress the next opening.
        case QEvent::Hide:
            // A control that goes away takes its tip with it.
            m_isHovering = false;
            m_hoverTask.stop();
            m_dismissTask.stop();
            setShowPopover(false);
            Q_EMIT stateChanged();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

// Both timers are stopped first, so at most one runs afterwards and a quick return to the control
// cancels a pending close.
void HoverTip::hoverChanged(bool hovering)
{
    m_isHovering = hovering;
    m_hoverTask.stop();
    m_dismissTask.stop();
    if (hovering) {
        if (!m_suppressUntilExit)
            m_hoverTask.start();
    } else {
        m_suppressUntilExit = false;
        if (m_tip.learnMoreURL)
            m_dismissTask.start();
        else
            setShowPopover(false);
    }
    Q_EMIT stateChanged();
}

void HoverTip::clicked()
{
    m_hoverTask.stop();
    setShowPopover(false);
    // Set here as well, since setShowPopover returns early when no tip was open, as with a click
    // during the opening delay.
    m_suppressUntilExit = true;
    Q_EMIT stateChanged();
}

void HoverTip::setShowPopover(bool show)
{
    if (m_showPopover == show)
        return;
    // Set before anything else, so a nested call with the same value ends at the check above.
    m_showPopover = show;
    if (show) {
        m_popover = new FeatureTipPopover(m_tip, m_arrowEdge, m_control->window());
        connect(m_popover, &FeatureTipPopover::pointerEntered, this, [this] {
            m_dismissTask.stop();
            Q_EMIT stateChanged();
        });
        connect(m_popover, &FeatureTipPopover::pointerLeft, this, [this] {
            setShowPopover(false);
            Q_EMIT stateChanged();
        });
        m_popover->showFor(m_control);
        // The platform's dismissal: a click anywhere but on the tip or its control closes it.
        m_pressWatcher = new PressWatcher(
            [this](QWidget *target) {
                if (!m_popover || target == m_popover || m_popover->isAncestorOf(target) ||
                    target == m_control || m_control->isAncestorOf(target))
                    return;
                setShowPopover(false);
                Q_EMIT stateChanged();
            },
            this);
        return;
    }
    // Deleted later because the closing may have been started by this watcher's own callback,
    // which is still running; the same holds for the popover and its pointerLeft signal.
    if (m_pressWatcher)
        m_pressWatcher->deleteLater();
    m_pressWatcher = nullptr;
    if (m_popover) {
        m_popover->hide();
        m_popover->deleteLater();
    }
    m_popover = nullptr;
    // Closed while the pointer still rests on the control: it stays closed until it leaves.
    if (m_isHovering) {
        m_suppressUntilExit = true;
        m_hoverTask.stop();
    }
}

void hoverTip(QWidget *control, const FeatureTip &tip, Qt::Edge arrowEdge)
{
    // The control owns the tip as its QObject parent, so nothing needs to keep the pointer.
    new HoverTip(tip, arrowEdge, control);
}
