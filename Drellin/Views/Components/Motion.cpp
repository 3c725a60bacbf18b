#include "Motion.h"

#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWidget>

BlurFadeEffect::BlurFadeEffect(QObject *parent)
    : QGraphicsEffect(parent)
{
    setEnabled(false);
}

void BlurFadeEffect::setScale(qreal scale)
{
    if (m_scale == scale)
        return;
    m_scale = scale;
    changed();
}

void BlurFadeEffect::setBlurRadius(qreal radius)
{
    if (m_blurRadius == radius)
        return;
    m_blurRadius = radius;
    changed();
}

void BlurFadeEffect::setOpacity(qreal opacity)
{
    if (m_opacity == opacity)
        return;
    m_opacity = opacity;
    changed();
}

void BlurFadeEffect::changed()
{
    // At rest the effect is off and its widget paints as if it had none. An effect that is on but
    // changes nothing would draw its widget straight onto the screen with a painter of its own,
    // and a child with an effect of its own (a hovered button) could then not begin its painter:
    // Qt warns and leaves the child out of the frame.
    setEnabled(m_scale != 1.0 || m_blurRadius > 0.0 || m_opacity < 1.0);
    update();
}

void BlurFadeEffect::draw(QPainter *painter)
{
    QPoint offset;
    QPixmap pixmap =
        sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::PadToEffectiveBoundingRect);
    if (pixmap.isNull())
        return;
    const qreal dpr = pixmap.devicePixelRatio();
    if (m_blurRadius > 0.5) {
        // A down- and up-scaled copy reads as a Gaussian blur of about the same radius.
        const qreal factor = 1.0 / (1.0 + m_blurRadius / 2.0);
        const QSize small = (QSizeF(pixmap.size()) * factor).toSize().expandedTo(QSize(1, 1));
        QPixmap reduced = pixmap.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        pixmap = reduced.scaled(pixmap.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        pixmap.setDevicePixelRatio(dpr);
    }
    painter->save();
    painter->setOpacity(painter->opacity() * m_opacity);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF bounds(offset, QSizeF(pixmap.size()) / dpr);
    const QPointF centre = bounds.center();
    painter->translate(centre);
    painter->scale(m_scale, m_scale);
    painter->translate(-centre);
    painter->drawPixmap(offset, pixmap);
    painter->restore();
}

SnapshotCover::SnapshotCover(const QColor &background, QWidget *parent)
    : QWidget(parent)
    , m_background(background)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // On a background of its own it hides what lies below, which then is not painted in vain at
    // every frame of the transition.
    setAttribute(Qt::WA_OpaquePaintEvent, background.alpha() == 255);
}

void SnapshotCover::setPicture(const QPixmap &picture)
{
    m_picture = picture;
    update();
}

void SnapshotCover::setState(qreal opacity, qreal blurRadius)
{
    m_opacity = opacity;
    m_blurRadius = blurRadius;
    update();
}

void SnapshotCover::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_background.alpha())
        painter.fillRect(rect(), m_background);
    if (m_picture.isNull())
        return;
    painter.setOpacity(m_opacity);
    if (m_blurRadius <= 0.5) {
        painter.drawPixmap(0, 0, m_picture);
        return;
    }
    // A reduced copy drawn at full size reads as a Gaussian blur of about the same radius; it is
    // drawn up straight from the small copy, without a full-size one made at every frame.
    const qreal factor = 1.0 / (1.0 + m_blurRadius / 2.0);
    const QSize small = (QSizeF(m_picture.size()) * factor).toSize().expandedTo(QSize(1, 1));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(QRectF(QPointF(0, 0), QSizeF(m_picture.size()) / m_picture.devicePixelRatio()),
                       m_picture.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
                       QRectF(QPointF(0, 0), QSizeF(small)));
}

namespace Motion {

QVariantAnimation *play(QObject *owner, const AppAnimationSpec &spec, const std::function<void(qreal)> &step,
                        const std::function<void()> &done, bool honourReduceMotion)
{
    if (honourReduceMotion && AppAnimation::reduceMotion()) {
        step(1.0);
        if (done)
            done();
        return nullptr;
    }
    auto *animation = new QVariantAnimation(owner);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(spec.durationMs);
    animation->setEasingCurve(spec.curve);
    QObject::connect(animation, &QVariantAnimation::valueChanged, owner,
                     [step](const QVariant &value) { step(value.toReal()); });
    QObject::connect(animation, &QVariantAnimation::finished, owner, [step, done] {
        step(1.0);
        if (done)
            done();
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    return animation;
}

void glide(QObject *owner, QPointer<QVariantAnimation> &running, qreal from, qreal to,
           const std::function<void(qreal)> &show)
{
    if (running)
        running->stop();
    running = play(
        owner, AppAnimation::progress(),
        [from, to, show](qreal t) { show(t >= 1.0 ? to : from + (to - from) * t); }, {}, false);
}

void blurIn(QWidget *widget, qreal radius, const AppAnimationSpec &spec, const QColor &background)
{
    // Live widgets with scroll areas do not draw well through a graphics effect, so the
    // transition plays on a picture of the widget laid over it, and the widget takes over
    // once the picture is sharp and opaque.
    QWidget *parent = widget->parentWidget();
    if (!parent)
        return;
    auto *cover = new SnapshotCover(background, parent);
    cover->setGeometry(widget->geometry());
    cover->show();
    cover->raise();
    QPointer<QWidget> target(widget);
    QPointer<SnapshotCover> guard(cover);
    QTimer::singleShot(0, cover, [target, guard, radius, spec] {
        if (!target || !guard)
            return;
        guard->setGeometry(target->geometry());
        guard->setPicture(target->grab());
        const bool reduced = AppAnimation::reduceMotion();
        play(
            guard, reduced ? AppAnimation::enter() : spec,
            [guard, radius, reduced](qreal t) {
                if (guard)
                    guard->setState(t, reduced ? 0.0 : radius * (1.0 - t));
            },
            [guard] {
                if (guard)
                    guard->deleteLater();
            },
            false);
    });
}

void transitionalBlur(QWidget *widget, bool active, qreal radius, const QColor &background)
{
    auto *cover = widget->parentWidget() ? widget->parentWidget()->findChild<SnapshotCover *>(
                                               QStringLiteral("blurCover"), Qt::FindDirectChildrenOnly)
                                         : nullptr;
    if (!active || AppAnimation::reduceMotion()) {
        if (cover)
            cover->deleteLater();
        return;
    }
    if (cover || !widget->parentWidget())
        return;
    cover = new SnapshotCover(background, widget->parentWidget());
    cover->setObjectName(QStringLiteral("blurCover"));
    cover->setGeometry(widget->geometry());
    cover->setPicture(widget->grab());
    cover->setState(1.0, 0.0);
    cover->show();
    cover->stackUnder(widget);
    cover->raise();
    QPointer<SnapshotCover> guard(cover);
    play(
        cover, AppAnimation::enter(),
        [guard, radius](qreal t) {
            if (guard)
                guard->setState(1.0, radius * t);
        },
        {}, false);
}

} // namespace Motion
