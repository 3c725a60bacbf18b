#pragma once

#include <QPointer>
#include <QWidget>

class QVariantAnimation;

// The ring of the progress screen: a faint circular track and an accent arc that starts at the
// top and grows clockwise to the run's progress, gliding to each new value with the progress
// curve whatever the reduce-motion setting. Whatever is laid out inside sits in its middle.
class ProgressRing : public QWidget
{
    Q_OBJECT

public:
    explicit ProgressRing(QWidget *parent = nullptr);

    // The fraction (0 to 1) the arc is moving to; the arc drawn now may still be on its way.
    qreal progress() const { return m_target; }
    qreal shownProgress() const { return m_shown; }
    void setProgress(qreal progress);
    bool isGliding() const { return !m_animation.isNull(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_target{0};
    qreal m_shown{0};
    QPointer<QVariantAnimation> m_animation;
};
