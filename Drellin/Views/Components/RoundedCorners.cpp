/*
 * Walks the rectangle's outline clockwise, one edge and then one corner at a time, with a radius
 * of zero for the corners left square.
 */
#include "RoundedCorners.h"

QPainterPath RoundedCorners::path(const QRectF &rect) const
{
    // A zero radius also moves the edge ends onto the corner itself, so there two edges meet and
    // no arc is needed.
    const auto radius = [this](Corner corner) { return m_corners.testFlag(corner) ? m_radius : 0.0; };
    const qreal topLeft = radius(Corner::topLeft);
    const qreal topRight = radius(Corner::topRight);
    const qreal bottomLeft = radius(Corner::bottomLeft);
    const qreal bottomRight = radius(Corner::bottomRight);
    const qreal minX = rect.left(), maxX = rect.right(), minY = rect.top(), maxY = rect.bottom();

    // Qt's arc angles turn anticlockwise on screen from three o'clock, so each quarter that runs
    // clockwise along the outline has a sweep of -90 degrees.
    QPainterPath path;
    path.moveTo(minX + topLeft, minY);
    path.lineTo(maxX - topRight, minY);
    // With a width of 100 and a radius of 10 the top edge ends at x 90, and the arc lies in the
    // square from 80 to 100.
    if (topRight > 0)
        path.arcTo(QRectF(maxX - 2 * topRight, minY, 2 * topRight, 2 * topRight), 90, -90);
    path.lineTo(maxX, maxY - bottomRight);
    if (bottomRight > 0)
        path.arcTo(QRectF(maxX - 2 * bottomRight, maxY - 2 * bottomRight, 2 * bottomRight, 2 * bottomRight),
                   0, -90);
    path.lineTo(minX + bottomLeft, maxY);
    if (bottomLeft > 0)
        path.arcTo(QRectF(minX, maxY - 2 * bottomLeft, 2 * bottomLeft, 2 * bottomLeft), 270, -90);
    path.lineTo(minX, minY + topLeft);
    if (topLeft > 0)
        path.arcTo(QRectF(minX, minY, 2 * topLeft, 2 * topLeft), 180, -90);
    path.closeSubpath();
    return path;
}
