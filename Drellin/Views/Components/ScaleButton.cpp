/*
 * Turns pointer, key and focus events into a background look and a drawn scale. Presses, releases,
 * entering and leaving end in animateScale(), which drives a BlurFadeEffect on the whole button,
 * while m_hovered chooses both the look to paint and the scale to rest at. Painting runs through
 * event(), which adds the focus mark after paintEvent() is done.
 */
#include "ScaleButton.h"

#include "Drellin/Views/Components/Motion.h"
#include "Drellin/Views/Components/Theme.h"

#include <QChildEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <utility>

ScaleButton::ScaleButton(QWidget *parent, qreal scaleAmount)
    : QAbstractButton(parent)
    , m_scaleAmount(scaleAmount)
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // Bound to the signals and not to mouse events, so a press with Space shrinks the button too.
    connect(this, &QAbstractButton::pressed, this,
            [this] { animateScale(AppAnimation::micro(), m_scaleAmount); });
    connect(this, &QAbstractButton::released, this,
            [this] { animateScale(AppAnimation::micro(), restingScale()); });
}

void ScaleButton::setLook(const Look &normal)
{
    m_look = normal;
    update();
}

void ScaleButton::setHoverLook(const Look &hovered)
{
    m_hoverLook = hovered;
    update();
}

qreal ScaleButton::currentScale() const
{
    // No effect exists until the first animation needs one, and without it the button is drawn at
    // 1.
    return m_effect ? m_effect->scale() : 1.0;
}

QSize ScaleButton::sizeHint() const
{
    return layout() ? layout()->sizeHint() : QSize(32, 32);
}

QSize ScaleButton::minimumSizeHint() const
{
    return layout() ? layout()->minimumSize() : QSize(16, 16);
}

void ScaleButton::animateScale(const AppAnimationSpec &spec, qreal target)
{
    // A press and its release can come faster than the press animation: the newest target wins.
    if (m_scaleAnimation)
        m_scaleAnimation->stop();
    // Reduce motion ignores the target and puts back 1, in case an earlier animation left another
    // scale.
    if (AppAnimation::reduceMotion()) {
        if (m_effect)
            m_effect->setScale(1.0);
        return;
    }
    // Tested after the stop above, or an old animation just starting from this very scale would
    // run on.
    if (target == currentScale())
        return;
    if (!m_effect) {
        m_effect = new BlurFadeEffect(this);
        setGraphicsEffect(m_effect);
    }
    // Starting from the drawn scale avoids a jump: released at 0.98 with target 1, the halfway
    // point is 0.99.
    const qreal from = m_effect->scale();
    m_scaleAnimation = Motion::play(
        this, spec, [this, from, target](qreal t) { m_effect->setScale(from + (target - from) * t); });
}

qreal ScaleButton::restingScale() const
{
    return m_hovered ? m_hoverScale : 1.0;
}

QPainterPath ScaleButton::outline(const Look &look) const
{
    // Half the pen lies outside its path, so a border 2 wide is moved in by 1 to stay in the
    // frame.
    const qreal inset = look.border.alpha() ? look.borderWidth / 2.0 : 0.0;
    const QRectF area = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    QPainterPath shape;
    if (look.circle)
        shape.addEllipse(area);
    else
        shape.addRoundedRect(area, look.cornerRadius, look.cornerRadius);
    return shape;
}

bool ScaleButton::event(QEvent *event)
{
    const bool handled = QAbstractButton::event(event);
    // After the paint of the button's kind, so that no kind of button can leave the mark out.
    if (event->type() == QEvent::Paint && showsFocusMark()) {
        QPainter painter(this);
        Theme::paintFocusMark(painter, outline(m_look));
    }
    return handled;
}

void ScaleButton::focusInEvent(QFocusEvent *event)
{
    m_marksFocus = Theme::marksFocus(*event, m_marksFocus);
    QAbstractButton::focusInEvent(event);
}

void ScaleButton::keyPressEvent(QKeyEvent *event)
{
    const bool returnKey = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The keypad's Enter carries KeypadModifier, so that one is masked out; Return with Ctrl or
    // Shift goes to the base class.
    if (!returnKey || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        QAbstractButton::keyPressEvent(event);
        return;
    }
    // Accepted before the repeat test, so repeats of a held key do not travel on to the parent.
    event->accept();
    // A held key presses once.
    if (!event->isAutoRepeat())
        click();
}

void ScaleButton::mousePressEvent(QMouseEvent *event)
{
    // A click shows where the pointer is; the mark is for the keyboard.
    if (std::exchange(m_marksFocus, false))
        update();
    QAbstractButton::mousePressEvent(event);
}

void ScaleButton::paintEvent(QPaintEvent *)
{
    const Look &look = (m_hovered && m_hoverLook) ? *m_hoverLook : m_look;
    if (look.fill.alpha() == 0 && look.border.alpha() == 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = outline(look);
    painter.fillPath(shape, look.fill);
    if (look.border.alpha()) {
        painter.setPen(QPen(look.border, look.borderWidth));
        painter.drawPath(shape);
    }
}

void ScaleButton::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    if (!m_hovered) {
        m_hovered = true;
        update();
        // While held down the button keeps its pressed scale; the release then picks the resting
        // one from m_hovered.
        animateScale(AppAnimation::interactive(), isDown() ? m_scaleAmount : restingScale());
        Q_EMIT hoveredChanged(true);
    }
}

void ScaleButton::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    if (m_hovered) {
        m_hovered = false;
        update();
        animateScale(AppAnimation::interactive(), isDown() ? m_scaleAmount : restingScale());
        Q_EMIT hoveredChanged(false);
    }
}

void ScaleButton::childEvent(QChildEvent *event)
{
    QAbstractButton::childEvent(event);
    // The content only shows: clicks and hovers anywhere in the frame belong to the button.
    if (event->type() == QEvent::ChildPolished) {
        // By the polish event the child is fully constructed, so the cast sees a widget;
        // ChildAdded can come too early for that.
        if (auto *child = qobject_cast<QWidget *>(event->child())) {
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
            for (auto *inner : child->findChildren<QWidget *>())
                inner->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
    }
}

bool ScaleButton::hitButton(const QPoint &pos) const
{
    return rect().contains(pos);
}
