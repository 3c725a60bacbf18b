/*
 * Works out translucent fill and border colours for a surface, packs them into a button look, and
 * picks a colour for a score, keeping no state between calls.
 */
#include "Drellin/Views/Components/Glass.h"

#include "Drellin/Utilities/BrandColors.h"

#include <cmath>

namespace Glass {

Surface surface(Kind kind, std::optional<QColor> tint)
{
    // A tint decides alone: with one given, the kind makes no difference.
    if (tint)
        return {BrandColors::withAlpha(*tint, 0.32), BrandColors::withAlpha(*tint, 0.45)};
    if (kind == Kind::clear)
        return {BrandColors::white(0.04), BrandColors::white(0.08)};
    return {BrandColors::white(0.09), BrandColors::white(0.14)};
}

ScaleButton::Look buttonLook(Kind kind, qreal cornerRadius, std::optional<QColor> tint)
{
    const Surface glass = surface(kind, tint);
    ScaleButton::Look look;
    look.fill = glass.fill;
    look.border = glass.border;
    look.cornerRadius = cornerRadius;
    return look;
}

} // namespace Glass

QColor alternativeScoreColour(double score)
{
    // Cut towards zero, not rounded: 8.9 becomes 8 and is blue, 4.99 becomes 4 and is red.
    const auto whole = static_cast<long long>(std::trunc(score));
    if (whole == 9 || whole == 10)
        return BrandColors::green();
    if (whole == 7 || whole == 8)
        return BrandColors::blue();
    if (whole == 5 || whole == 6)
        return BrandColors::orange();
    return BrandColors::red();
}
