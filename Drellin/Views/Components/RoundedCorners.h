#pragma once

#include <QFlags>
#include <QPainterPath>
#include <QRectF>

// A rectangle whose chosen corners are rounded with one radius and whose other corners stay
// square, so that a header and the panel under it can make one card rounded at its outer
// corners. The radius is used as given, also when it exceeds half of a side.
class RoundedCorners
{
public:
    enum class Corner : int { topLeft = 1, topRight = 2, bottomLeft = 4, bottomRight = 8 };
    Q_DECLARE_FLAGS(Corners, Corner)

    RoundedCorners(qreal radius, Corners corners)
        : m_radius(radius)
        , m_corners(corners)
    {}

    qreal radius() const { return m_radius; }
    Corners corners() const { return m_corners; }

    // The outline clockwise from the top edge's left end; y grows downwards.
    QPainterPath path(const QRectF &rect) const;

private:
    qreal m_radius;
    Corners m_corners;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(RoundedCorners::Corners)
