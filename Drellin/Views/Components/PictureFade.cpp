/*
 * Fades and scales a picture of a widget in its place while the widget itself is hidden. A run
 * takes the picture, lays it over the parent and drives it through Motion::play; at the end the
 * widget gets its final visibility and the picture is deleted.
 */
#include "PictureFade.h"

#include "Drellin/Views/Components/Motion.h"

#include <QPainter>
#include <QVariantAnimation>

PictureFade::PictureFade(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QPointer<QVariantAnimation> PictureFade::run(QWidget *target, bool appearing, const AppAnimationSpec &spec,
                                             qreal hiddenScale, bool honourReduceMotion,
                                             const std::function<void(qreal)> &step)
{
    QSizePolicy policy = target->sizePolicy();
    // A hidden target keeps its place in the layout, so its neighbours do not move while the
    // picture plays.
    policy.setRetainSizeWhenHidden(true);
    target->setSizePolicy(policy);
    const auto finish = [target, appearing, step] {
        target->setVisible(appearing);
        if (step)
            step(appearing ? 1.0 : 0.0);
    };
    QWidget *parent = target->parentWidget();
    if (!parent || (honourReduceMotion && AppAnimation::reduceMotion())) {
        finish();
        return {};
    }
    // The picture is taken from the widget as it is laid out now.
    target->show();
    auto *cover = new PictureFade(parent);
    cover->setGeometry(target->geometry());
    cover->m_picture = target->grab();
    cover->show();
    cover->raise();
    target->hide();
    const QPointer<PictureFade> guard(cover);
    const auto frame = [guard, appearing, hiddenScale, step](qreal t) {
        const qreal shown = appearing ? t : 1.0 - t;
        if (guard) {
            guard->m_opacity = shown;
            // Disappearing with a hidden scale of 0.8, a progress of 0.25 gives shown 0.75 and a
            // scale of 0.8 + 0.2 * 0.75 = 0.95.
            guard->m_scale = hiddenScale + (1.0 - hiddenScale) * shown;
            guard->update();
        }
        if (step)
            step(shown);
    };
    frame(0.0);
    // Reduce motion was dealt with above, so play is told to ignore it and returns an animation,
    // which the connection below needs.
    QVariantAnimation *animation = Motion::play(
        cover, spec, frame,
        [guard, finish] {
            finish();
            if (guard)
                guard->deleteLater();
        },
        false);
    // A transition that is stopped takes its picture with it.
    QObject::connect(animation, &QObject::destroyed, cover, [guard] {
        if (guard)
            guard->deleteLater();
    });
    return animation;
}

void PictureFade::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(m_opacity);
    const QPointF centre = QRectF(rect()).center();
    // Moving the origin to the centre and back keeps the centre fixed while the picture scales.
    painter.translate(centre);
    painter.scale(m_scale, m_scale);
    painter.translate(-centre);
    painter.drawPixmap(0, 0, m_picture);
}
