/*
 * Draws a turning arc whose angle comes from the system clock rather than from the animation. The
 * animation's value is never read: it runs while the widget is shown and only asks for repaints.
 * Widgets and lists that paint with currentAngle() therefore stay in phase, whenever each was
 * shown.
 */
#include "ActivityIndicator.h"

#include <QDateTime>
#include <QPainter>
#include <QVariantAnimation>

namespace {
constexpr int turnMs = 1000;
}

ActivityIndicator::ActivityIndicator(const QColor &colour, int size, QWidget *parent)
    : QWidget(parent)
    , m_colour(colour)
    , m_turn(new QVariantAnimation(this))
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_turn->setStartValue(0.0);
    m_turn->setEndValue(1.0);
    m_turn->setDuration(turnMs);
    m_turn->setLoopCount(-1);
    connect(m_turn, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

void ActivityIndicator::setColour(const QColor &colour)
{
    if (colour == m_colour)
        return;
    m_colour = colour;
    update();
}

qreal ActivityIndicator::currentAngle()
{
    // 250 ms into a second gives 90 degrees.
    return 360.0 * qreal(QDateTime::currentMSecsSinceEpoch() % turnMs) / turnMs;
}

void ActivityIndicator::paint(QPainter &painter, const QRectF &rect, const QColor &colour, qreal angle)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen is centred on its line, so the ring is drawn half a width inside: a size of 16 gives
    // width 2 and an inset of 1.
    const qreal width = qMax<qreal>(1.5, rect.width() / 8);
    const QRectF ring = rect.adjusted(width / 2, width / 2, -width / 2, -width / 2);
    QColor track = colour;
    track.setAlphaF(colour.alphaF() * 0.2f);
    painter.setPen(QPen(track, width));
    painter.drawEllipse(ring);
    // The negated angle makes the arc turn clockwise.
    painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
    // Qt counts angles anticlockwise in sixteenths of a degree.
    painter.drawArc(ring, int(-angle * 16), 100 * 16);
    painter.restore();
}

void ActivityIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, rect(), m_colour, currentAngle());
}

void ActivityIndicator::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_turn->start();
}

void ActivityIndicator::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_turn->stop();
}
