#pragma once

#include "Drellin/Utilities/AppAnimation.h"

#include <QGraphicsEffect>
#include <QPixmap>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

class QWidget;

// Draws a widget scaled about its centre, blurred and faded: the one effect behind the pressed
// buttons, the blur transitions and the blur behind covering layers.
class BlurFadeEffect : public QGraphicsEffect
{
    Q_OBJECT

public:
    explicit BlurFadeEffect(QObject *parent = nullptr);

    qreal scale() const { return m_scale; }
    void setScale(qreal scale);
    qreal blurRadius() const { return m_blurRadius; }
    void setBlurRadius(qreal radius);
    qreal opacity() const { return m_opacity; }
    void setOpacity(qreal opacity);

protected:
    void draw(QPainter *painter) override;

private:
    void changed();

    qreal m_scale{1.0};
    qreal m_blurRadius{0.0};
    qreal m_opacity{1.0};
};

// A picture of a widget drawn over it on a background, faded and blurred: how the screens
// play their blur transitions without sending live widgets through a graphics effect.
class SnapshotCover : public QWidget
{
    Q_OBJECT

public:
    SnapshotCover(const QColor &background, QWidget *parent);
    void setPicture(const QPixmap &picture);
    void setState(qreal opacity, qreal blurRadius);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_background;
    QPixmap m_picture;
    qreal m_opacity{0.0};
    qreal m_blurRadius{0.0};
};

namespace Motion {

// Plays `spec` from 0 to 1 calling `step` with each value; `done` runs at the end. Under reduce
// motion (when `honourReduceMotion`) it jumps to the end at once.
QVariantAnimation *play(QObject *owner, const AppAnimationSpec &spec, const std::function<void(qreal)> &step,
                        const std::function<void()> &done = {}, bool honourReduceMotion = true);

// Moves a shown value from `from` to `to` with the progress curve, whatever the reduce-motion
// setting, replacing the glide in `running`; `show` gets each value, `to` itself at the end.
void glide(QObject *owner, QPointer<QVariantAnimation> &running, qreal from, qreal to,
           const std::function<void(qreal)> &show);

// The blur transition of an appearing widget (radius in points, from transparent to opaque); a
// plain fade of the platform's default length under reduce motion.
void blurIn(QWidget *widget, qreal radius, const AppAnimationSpec &spec,
            const QColor &background = QColor::fromRgbF(0.11f, 0.11f, 0.11f));

// Blurs or sharpens a covered widget (a TransitionalBlur): radius while active, animated with
// the enter curve; never blurred under reduce motion.
void transitionalBlur(QWidget *widget, bool active, qreal radius,
                      const QColor &background = QColor::fromRgbF(0.11f, 0.11f, 0.11f));

} // namespace Motion
