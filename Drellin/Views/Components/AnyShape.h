#pragma once

#include <QPainterPath>
#include <QRectF>

#include <concepts>
#include <functional>
#include <type_traits>

// Any shape behind one type, so that one outline or clip can take a different shape by state.
class AnyShape
{
public:
    // Anything with a `QPainterPath path(const QRectF &) const`.
    template <typename Shape>
    requires(!std::same_as<std::decay_t<Shape>, AnyShape>) explicit AnyShape(Shape shape)
        : m_path([shape = std::move(shape)](const QRectF &rect) { return shape.path(rect); })
    {}

    // A rounded rectangle with the same radius at every corner.
    static AnyShape roundedRectangle(qreal radius);

    QPainterPath path(const QRectF &rect) const { return m_path(rect); }

private:
    struct PathFunction
    {
        std::function<QPainterPath(const QRectF &)> function;
        QPainterPath path(const QRectF &rect) const { return function(rect); }
    };

    std::function<QPainterPath(const QRectF &)> m_path;
};
