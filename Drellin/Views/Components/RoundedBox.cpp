/*
 * Paints one outline, either a set AnyShape or the rounded rectangle, first filled and then
 * stroked; the setters only store values and ask for a repaint.
 */
#include "RoundedBox.h"

#include <QPainter>
#include <QPainterPath>

RoundedBox::RoundedBox(const QColor &fill, const QColor &border, qreal radius, QWidget *parent)
    : QWidget(parent)
    , m_fill(fill)
    , m_border(border)
    , m_radius(radius)
{}

void RoundedBox::setColours(const QColor &fill, const QColor &border)
{
    if (m_fill == fill && m_border == border)
        return;
    m_fill = fill;
    m_border = border;
    update();
}

void RoundedBox::setShape(const AnyShape &shape)
{
    m_shape = shape;
    update();
}

void RoundedBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A one-pixel pen straddles its path: in a box 100 wide the path runs from 0.5 to 99.5, so the
    // stroke fills 0 to 100 uncut.
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    if (m_shape)
        shape = m_shape->path(area);
    else
        shape.addRoundedRect(area, m_radius, m_radius);
    painter.fillPath(shape, m_fill);
    if (m_border.alpha()) {
        painter.setPen(QPen(m_border, 1));
        painter.drawPath(shape);
    }
}
