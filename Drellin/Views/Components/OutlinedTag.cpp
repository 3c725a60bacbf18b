/*
 * Paints a tinted, outlined box and lets QLabel draw the text over it. The stored colour serves
 * the box and the palette serves the text, so the constructor and setColour set both. The padding
 * is given as contents margins, from which QLabel works out the fixed size.
 */
#include "OutlinedTag.h"

#include "Drellin/Utilities/BrandColors.h"
#include "Drellin/Views/Components/Theme.h"

#include <QPainter>
#include <QPainterPath>

using namespace BrandColors;

OutlinedTag::OutlinedTag(const QString &text, const QColor &colour, const Shape &shape, QWidget *parent)
    : QLabel(text, parent)
    , m_colour(colour)
    , m_shape(shape)
{
    setTextFormat(Qt::PlainText);
    setFont(Theme::font(shape.fontSize, shape.weight));
    setAlignment(Qt::AlignCenter);
    // The outline lies on the edge, inside the padding.
    setContentsMargins(shape.horizontalPadding + 1, shape.verticalPadding + 1, shape.horizontalPadding + 1,
                       shape.verticalPadding + 1);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Drawn by hand rather than by a style sheet: a page of rows carries many of them.
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, colour);
    setPalette(palette);
}

void OutlinedTag::setColour(const QColor &colour)
{
    if (colour == m_colour)
        return;
    m_colour = colour;
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, colour);
    // The palette change also brings the repaint, so the box picks up the new colour without a
    // call to update.
    setPalette(palette);
}

void OutlinedTag::paintEvent(QPaintEvent *event)
{
    {
        // This painter must end with its block, before QLabel opens its own on the same widget.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // A pen 1 wide is centred on the path, so half a pixel inwards keeps it whole: in a tag 60
        // wide the path runs from 0.5 to 59.5 and the stroke covers 0 to 60.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_shape.radius, m_shape.radius);
        painter.fillPath(shape, withAlpha(m_colour, 0.2));
        painter.setPen(QPen(withAlpha(m_colour, 0.4), 1));
        painter.drawPath(shape);
    }
    QLabel::paintEvent(event);
}
