#include "ClickShield.h"

#include "Drellin/Views/Components/FocusReturn.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

ClickShield::ClickShield(QWidget *parent)
    : QWidget(parent)
{}

void ClickShield::holdKeyboard(QAbstractButton *mainButton, std::function<void()> onEscape)
{
    const bool first = !m_mainButton;
    m_mainButton = mainButton;
    m_onEscape = std::move(onEscape);
    if (first)
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { keepFocus(now); });
    if (isVisible()) {
        m_holding = true;
        takeFocus();
    }
}

void ClickShield::letGoOfKeyboard()
{
    if (!m_holding)
        return;
    m_holding = false;
    QWidget *focus = QApplication::focusWidget();
    if (!focus || !isAncestorOf(focus))
        return;
    FocusReturn::giveBack(m_focusBefore, m_focusFallback ? m_focusFallback.data() : parentWidget(), this);
    // Nothing below could take it: the layer keeps it no longer.
    if (focus->hasFocus())
        focus->clearFocus();
}

QKeySequence ClickShield::quitKey()
{
    return QKeySequence(Qt::CTRL | Qt::Key_Q);
}

bool ClickShield::holdsKeyboard() const
{
    return m_holding && m_mainButton && isVisible();
}

void ClickShield::takeFocus()
{
    QWidget *focus = QApplication::focusWidget();
    if (!focus || !isAncestorOf(focus))
        m_focusBefore = focus ? focus : FocusReturn::holder(this);
    if (m_mainButton)
        m_mainButton->setFocus(Qt::OtherFocusReason);
}

// The focus may not wander below the layer (a control that hides, or a screen below that
// focuses one of its own): it comes back to the main button, unless a layer above has it.
void ClickShield::keepFocus(QWidget *now)
{
    if (!holdsKeyboard() || !now || now->window() != window() || isAncestorOf(now))
        return;
    for (QWidget *widget = now; widget; widget = widget->parentWidget()) {
        if (auto *layer = qobject_cast<ClickShield *>(widget); layer && layer->holdsKeyboard())
            return;
    }
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (holdsKeyboard() && m_mainButton)
                m_mainButton->setFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);
}

bool ClickShield::event(QEvent *event)
{
    // The shortcuts of what lies below wait until the layer has gone; quitting never waits.
    if (event->type() == QEvent::ShortcutOverride && holdsKeyboard() &&
        QKeySequence(static_cast<QKeyEvent *>(event)->keyCombination()) != quitKey()) {
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void ClickShield::keyPressEvent(QKeyEvent *event)
{
    if (!holdsKeyboard()) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers != Qt::NoModifier)
        return;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        // The button that shows the ring answers, as in a dialog.
        QAbstractButton *button = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
        if (!button || !isAncestorOf(button))
            button = m_mainButton;
        if (button && button->isVisible() && button->isEnabled())
            button->click();
        break;
    }
    case Qt::Key_Escape:
        if (m_onEscape)
            m_onEscape();
        break;
    default:
        break;
    }
}

bool ClickShield::focusNextPrevChild(bool next)
{
    if (!holdsKeyboard())
        return QWidget::focusNextPrevChild(next);
    // The layer's own controls in the window's focus order, round and round.
    QList<QWidget *> controls;
    for (QWidget *widget = nextInFocusChain(); widget && widget != this;
         widget = widget->nextInFocusChain()) {
        if (isAncestorOf(widget) && widget->isVisible() && widget->isEnabled() &&
            (widget->focusPolicy() & Qt::TabFocus))
            controls.append(widget);
    }
    if (controls.isEmpty())
        return true;
    const qsizetype at = controls.indexOf(QApplication::focusWidget());
    const qsizetype count = controls.size();
    const qsizetype target = at < 0 ? (next ? 0 : count - 1) : (at + (next ? 1 : count - 1)) % count;
    controls.at(target)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void ClickShield::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_mainButton) {
        m_holding = true;
        takeFocus();
    }
}

void ClickShield::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    letGoOfKeyboard();
}

void ClickShield::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A layer shown while the window was disabled (the set-up screen over it) takes the focus
    // once it can.
    if (event->type() == QEvent::EnabledChange && isEnabled() && holdsKeyboard())
        takeFocus();
}

void ClickShield::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void ClickShield::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}

void ClickShield::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
}

void ClickShield::wheelEvent(QWheelEvent *event)
{
    event->accept();
}
