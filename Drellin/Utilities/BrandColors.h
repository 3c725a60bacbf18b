#pragma once

#include <QColor>
#include <QString>

// The application's named colours and the greys every screen is drawn with.
namespace BrandColors {

// "Brand": the accent of actions, highlights and selections.
QColor brandPrimary();
// "SecondaryText".
QColor brandScondaryText();

// An opaque sRGB grey of the given white level (0 to 1), optionally at an opacity.
QColor grey(double whiteLevel, double opacity = 1.0);
// Pure white at an opacity.
QColor white(double opacity);
QColor withAlpha(QColor colour, double opacity);
// The colour a fraction t (0 to 1) of the way from `from` to `to`, opacity included.
QColor mix(const QColor &from, const QColor &to, double t);
// "rgba(r,g,b,a)" for style sheets.
QString css(const QColor &colour);

// The platform's standard colours as the screens use them.
QColor green();
QColor yellow();
QColor orange();
QColor red();
QColor blue();
QColor indigo();

// The settings screens' own marks: a valid or imported item, a warning under a field, the glossary's tile.
QColor validGreen();
QColor warningOrange();
QColor glossaryGreen();

} // namespace BrandColors
