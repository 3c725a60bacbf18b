#pragma once

#include "Drellin/Views/Components/ScaleButton.h"

#include <QColor>
#include <optional>

// The frosted surfaces of the single-file preview, review list, upload and file list screens,
// drawn on our dark window as flat translucent fills with a faint rim: regular glass is the
// brighter, clear glass the fainter, and a tint lays the given colour over the regular glass.
namespace Glass {

enum class Kind { regular, clear };

struct Surface
{
    QColor fill;
    QColor border;
};

Surface surface(Kind kind, std::optional<QColor> tint = std::nullopt);

// A ScaleButton look with that surface inside a rounded rectangle of the given radius.
ScaleButton::Look buttonLook(Kind kind, qreal cornerRadius, std::optional<QColor> tint = std::nullopt);

} // namespace Glass

// The colour ladder these four screens give a score, or an average by its whole-number part:
// 9 or 10 green, 7 or 8 blue, 5 or 6 orange, anything else red.
QColor alternativeScoreColour(double score);
