#pragma once

#include "Drellin/Utilities/AppAnimation.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>

class QVariantAnimation;

// Plays a widget's appearance or disappearance on a picture of it: while the transition runs
// the live widget is hidden and its picture fades (and grows or shrinks about its centre) where
// it lies. Buttons inside carry press effects of their own, which cannot be drawn through a
// second effect around them; a picture has none.
class PictureFade : public QWidget
{
    Q_OBJECT

public:
    // Shows (`appearing`) or hides `target` with `spec`, scaling between `hiddenScale` and 1;
    // `step` gets the progress of the appearance (1 = shown) on every frame. Under reduce
    // motion, when `honourReduceMotion`, it ends at once. Stopping the returned animation
    // removes the picture; the caller's next transition takes over from there.
    static QPointer<QVariantAnimation> run(QWidget *target, bool appearing, const AppAnimationSpec &spec,
                                           qreal hiddenScale = 1.0, bool honourReduceMotion = true,
                                           const std::function<void(qreal)> &step = {});

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    explicit PictureFade(QWidget *parent);

    QPixmap m_picture;
    qreal m_opacity{0};
    qreal m_scale{1};
};
