/*
 * Shows a short text as a fixed-size tag whose text, fill and border share one colour. The
 * constructor and setColour() both end in applyStyle(), which rebuilds the whole style sheet from
 * the stored colour and shape.
 */
#include "OutlinedTag.h"

#include "Drellin/Utilities/BrandColors.h"
#include "Drellin/Views/Wizard/Theme.h"

using namespace BrandColors;

OutlinedTag::OutlinedTag(const QString &text, const QColor &colour, const Shape &shape, QWidget *parent)
    : QLabel(text, parent)
    , m_colour(colour)
    , m_shape(shape)
{
    setTextFormat(Qt::PlainText);
    setFont(Theme::font(shape.fontSize, shape.weight));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    applyStyle();
}

void OutlinedTag::setColour(const QColor &colour)
{
    if (colour == m_colour)
        return;
    m_colour = colour;
    applyStyle();
}

void OutlinedTag::applyStyle()
{
    // The three-string arg() fills %1 to %3 in one pass; each later arg() takes the lowest number
    // left, so their order must match %4 to %6.
    setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border: 1px solid %3;"
                                 " border-radius: %4px; padding: %5px %6px; }")
                      .arg(css(m_colour), css(withAlpha(m_colour, 0.2)), css(withAlpha(m_colour, 0.4)))
                      .arg(m_shape.radius)
                      .arg(m_shape.verticalPadding)
                      .arg(m_shape.horizontalPadding));
}
