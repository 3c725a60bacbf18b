#pragma once

#include <QRectF>

class QPainter;

// A shadow under a rounded shape, painted by the widget beneath it: rings that fade outward
// stand in for the blur. Drop-shadow effects are not used for cards with buttons in them: a
// button's press effect inside another effect is drawn out of place.
namespace SoftShadow {

// Black at `opacity` under the middle of `shape` (corner radius `cornerRadius`), moved `down`
// points and fading out over `radius` points around it.
void paint(QPainter &painter, const QRectF &shape, qreal cornerRadius, qreal radius, qreal down,
           qreal opacity);

} // namespace SoftShadow
