/*
 * Gives the screens one set of inline calls for colours, fonts and labels, passed straight on to
 * BrandColors or Theme. Nothing is stored here, so a changed palette or font there shows through.
 */
#pragma once

#include "Drellin/Utilities/BrandColors.h"
#include "Drellin/Views/Components/Theme.h"

#include <QColor>
#include <QFont>
#include <QString>

// Only pointers to these two cross this header, so forward declarations are enough.
class QLabel;
class QWidget;

// The names the review, export and settings screens were first written against; they are the
// application's colours and fonts under other names.
namespace ReviewLook {

inline QColor brand()
{
    return BrandColors::brandPrimary();
}
// Tints the same primary colour that brand() returns, so the two cannot drift apart.
inline QColor brand(double opacity)
{
    return BrandColors::withAlpha(BrandColors::brandPrimary(), opacity);
}
inline QColor white(double opacity)
{
    return BrandColors::white(opacity);
}
inline QColor grey(double whiteLevel, double opacity = 1.0)
{
    return BrandColors::grey(whiteLevel, opacity);
}
inline QColor blue()
{
    return BrandColors::blue();
}
inline QColor indigo()
{
    return BrandColors::indigo();
}
inline QColor green()
{
    return BrandColors::green();
}
inline QColor orange()
{
    return BrandColors::orange();
}

inline QFont font(int pixelSize, QFont::Weight weight = QFont::Normal)
{
    return Theme::font(pixelSize, weight);
}
inline QFont monospacedFont(int pixelSize)
{
    // The last argument is what sets this apart from font() at normal weight.
    return Theme::font(pixelSize, QFont::Normal, true);
}

inline QString css(const QColor &colour)
{
    return BrandColors::css(colour);
}

inline QLabel *label(const QString &text, int pixelSize, QFont::Weight weight, const QColor &colour,
                     QWidget *parent = nullptr)
{
    return Theme::label(text, pixelSize, weight, colour, parent);
}
inline void setLabelColour(QLabel *label, const QColor &colour)
{
    Theme::setLabelColour(label, colour);
}

} // namespace ReviewLook
