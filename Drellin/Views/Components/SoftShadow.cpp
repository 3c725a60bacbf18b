/*
 * Stacks eight translucent rounded rectangles, the largest first, so that fewer overlap the
 * farther out one looks.
 */
#include "SoftShadow.h"

#include <QPainter>

#include <cmath>

namespace SoftShadow {

void paint(QPainter &painter, const QRectF &shape, qreal cornerRadius, qreal radius, qreal down,
           qreal opacity)
{
    constexpr int rings = 8;
    // Every ring covers the middle, so together they reach `opacity` there.
    const qreal ringOpacity = 1.0 - std::pow(1.0 - opacity, 1.0 / rings);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(0, 0, 0, float(ringOpacity)));
    const QRectF base = shape.translated(0, down);
    for (int ring = rings; ring >= 1; --ring) {
        // With a radius of 16 the spreads run 16, 14 and so on to 2; at opacity 0.3 each ring has
        // about 0.044.
        const qreal spread = radius * ring / rings;
        painter.drawRoundedRect(base.adjusted(-spread, -spread, spread, spread), cornerRadius + spread,
                                cornerRadius + spread);
    }
    painter.restore();
}

} // namespace SoftShadow
