#include "FocusReturn.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace {

bool takesFocus(const QWidget *control, const QWidget *window, const QWidget *leaving)
{
    return control && control->window() == window && control->isVisible() && control->isEnabled() &&
           control->focusPolicy() != Qt::NoFocus &&
           !(leaving && (control == leaving || leaving->isAncestorOf(control)));
}

QWidget *firstControl(QWidget *scope, const QWidget *leaving)
{
    for (QWidget *widget = scope->nextInFocusChain(); widget && widget != scope;
         widget = widget->nextInFocusChain()) {
        if (scope->isAncestorOf(widget) && (widget->focusPolicy() & Qt::TabFocus) &&
            takesFocus(widget, scope->window(), leaving))
            return widget;
    }
    return nullptr;
}

// Waits for its cover to go, gives the focus back once, and goes too.
class CoverWatch : public QObject
{
public:
    CoverWatch(QWidget *cover, QWidget *scope)
        : QObject(scope)
        , m_cover(cover)
        , m_scope(scope)
        , m_control(FocusReturn::holder(scope))
    {
        cover->installEventFilter(this);
        connect(cover, &QObject::destroyed, this, &CoverWatch::coverGone);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_cover && event->type() == QEvent::Hide)
            coverGone();
        return false;
    }

private:
    void coverGone()
    {
        if (m_gone)
            return;
        m_gone = true;
        if (m_cover)
            m_cover->removeEventFilter(this);
        // Once the cover's own going is over: hiding a window, or a widget with the focus, moves
        // the focus by itself first.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_scope)
                    FocusReturn::giveBack(m_control, m_scope, m_cover);
                deleteLater();
            },
            Qt::QueuedConnection);
    }

    QPointer<QWidget> m_cover;
    QPointer<QWidget> m_scope;
    QPointer<QWidget> m_control;
    bool m_gone{false};
};

} // namespace

namespace FocusReturn {

QWidget *holder(const QWidget *scope)
{
    return scope ? scope->window()->focusWidget() : nullptr;
}

void giveBack(QWidget *control, QWidget *scope, const QWidget *leaving)
{
    if (!scope)
        return;
    QWidget *window = scope->window();
    if (!window->isVisible())
        return;
    if (const QWidget *modal = QApplication::activeModalWidget();
        modal && modal != window && modal != leaving && modal->isVisible())
        return;
    // A control gone may have handed the focus on to one that took its place.
    QWidget *target = takesFocus(control, window, leaving)                 ? control
                      : takesFocus(window->focusWidget(), window, leaving) ? window->focusWidget()
                                                                           : firstControl(scope, leaving);
    if (!target)
        return;
    if (!window->isActiveWindow())
        window->activateWindow();
    // As focus that comes back with its window: ringed when the keyboard had left it ringed.
    if (!target->hasFocus())
        target->setFocus(Qt::ActiveWindowFocusReason);
}

void afterCover(QWidget *cover, QWidget *scope)
{
    if (cover && scope)
        new CoverWatch(cover, scope);
}

} // namespace FocusReturn
