/*
 * Draws a faint ring with a brighter arc circling on it, where an endless animation updates the
 * angle and asks for a repaint, and the show and hide events start and stop it.
 */
#include "ActivityIndicator.h"

#include <QPainter>
#include <QVariantAnimation>

ActivityIndicator::ActivityIndicator(const QColor &colour, int size, QWidget *parent)
    : QWidget(parent)
    , m_colour(colour)
    , m_spin(new QVariantAnimation(this))
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_spin->setStartValue(0.0);
    m_spin->setEndValue(360.0);
    m_spin->setDuration(900);
    m_spin->setLoopCount(-1);
    connect(m_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_angle = value.toReal();
        update();
    });
}

void ActivityIndicator::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_spin->start();
}

void ActivityIndicator::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_spin->stop();
}

void ActivityIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // An eighth of the width, but at least 1.5: a size of 16 gives 2, a size of 8 gives 1.5.
    const qreal pen = qMax(1.5, width() / 8.0);
    const QRectF area = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    QColor track = m_colour;
    track.setAlphaF(m_colour.alphaF() * 0.25f);
    painter.setPen(QPen(track, pen));
    painter.drawEllipse(area);
    painter.setPen(QPen(m_colour, pen, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arcs in sixteenths of a degree and anticlockwise, so the minus makes the arc turn
    // clockwise; an angle of 90 starts it at -1440, the bottom of the ring.
    painter.drawArc(area, int(-m_angle * 16), 100 * 16);
}
