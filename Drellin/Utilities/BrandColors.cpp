/*
 * Builds the palette as QColor values, along with helpers that derive greys, opacities, blends and
 * style sheet text from them. Nothing here changes after it is made, and callers get copies.
 */
#include "BrandColors.h"

namespace BrandColors {

QColor brandPrimary()
{
    static const QColor colour(0x6E, 0x6B, 0xF5);
    return colour;
}

QColor brandScondaryText()
{
    static const QColor colour(0x9A, 0x9A, 0xA3);
    return colour;
}

QColor grey(double whiteLevel, double opacity)
{
    QColor colour = QColor::fromRgbF(float(whiteLevel), float(whiteLevel), float(whiteLevel));
    colour.setAlphaF(float(opacity));
    return colour;
}

QColor white(double opacity)
{
    return grey(1.0, opacity);
}

// Replaces the opacity the colour had rather than multiplying it; the caller's colour is
// untouched, as this works on a copy.
QColor withAlpha(QColor colour, double opacity)
{
    colour.setAlphaF(float(opacity));
    return colour;
}

QColor mix(const QColor &from, const QColor &to, double t)
{
    // Linear in each channel and not clamped: from opacity 1.0 to 0.5 at t = 0.25 gives 0.875.
    const auto between = [t](float a, float b) { return float(a + (b - a) * t); };
    return QColor::fromRgbF(between(from.redF(), to.redF()), between(from.greenF(), to.greenF()),
                            between(from.blueF(), to.blueF()), between(from.alphaF(), to.alphaF()));
}

QString css(const QColor &colour)
{
    // Alpha goes out as 0 to 255, not as a fraction: white(0.5) gives "rgba(255,255,255,128)".
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(colour.alpha());
}

QColor green()
{
    return QColor(0x34, 0xC7, 0x59);
}

QColor yellow()
{
    return QColor(0xFF, 0xCC, 0x00);
}

QColor orange()
{
    return QColor(0xFF, 0x95, 0x00);
}

QColor red()
{
    return QColor(0xFF, 0x3B, 0x30);
}

QColor blue()
{
    return QColor(0x0A, 0x84, 0xFF);
}

QColor indigo()
{
    return QColor(0x5E, 0x5C, 0xE6);
}

QColor validGreen()
{
    return QColor::fromRgbF(0.20f, 0.78f, 0.35f);
}

QColor warningOrange()
{
    return QColor::fromRgbF(1.0f, 0.58f, 0.0f);
}

QColor glossaryGreen()
{
    return QColor::fromRgbF(0.40f, 0.65f, 0.45f);
}

} // namespace BrandColors
