/*
 * Wraps a lambda holding the radius in PathFunction, which supplies path().
 */
#include "AnyShape.h"

AnyShape AnyShape::roundedRectangle(qreal radius)
{
    return AnyShape(PathFunction{[radius](const QRectF &rect) {
        QPainterPath path;
        path.addRoundedRect(rect, radius, radius);
        return path;
    }});
}
