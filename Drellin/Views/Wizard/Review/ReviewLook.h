#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

// The look the review, export and settings screens share: fonts at the screens' sizes, white
// at an opacity, the dark greys and the accent colour.
namespace ReviewLook {

QColor brand();
QColor brand(double opacity);
QColor white(double opacity);
// An opaque sRGB grey of a white level, optionally at an opacity.
QColor grey(double whiteLevel, double opacity = 1.0);
QColor blue();
QColor indigo();
QColor green();
QColor orange();

QFont font(int pixelSize, QFont::Weight weight = QFont::Normal);
QFont monospacedFont(int pixelSize);

// "rgba(...)" for style sheets.
QString css(const QColor &colour);

// A plain-text label in a font and colour, on no background of its own.
QLabel *label(const QString &text, int pixelSize, QFont::Weight weight, const QColor &colour,
              QWidget *parent = nullptr);
void setLabelColour(QLabel *label, const QColor &colour);

} // namespace ReviewLook
