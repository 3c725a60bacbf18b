#pragma once

#include "Drellin/Views/Components/AnyShape.h"

#include <QColor>
#include <QWidget>

#include <optional>

// A plain panel: a rounded rectangle filled and optionally stroked, holding whatever layout
// is put in it. Cards, rows, tiles and badges of the screens are drawn with it.
class RoundedBox : public QWidget
{
    Q_OBJECT

public:
    RoundedBox(const QColor &fill, const QColor &border, qreal radius, QWidget *parent = nullptr);

    void setColours(const QColor &fill, const QColor &border);
    const QColor &fill() const { return m_fill; }
    // Draws this outline in place of the rounded rectangle.
    void setShape(const AnyShape &shape);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_fill;
    QColor m_border;
    qreal m_radius;
    std::optional<AnyShape> m_shape;
};
