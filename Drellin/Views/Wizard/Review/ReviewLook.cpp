/*
 * Supplies fixed colours, fonts sized in pixels, and labels whose colour is written into a style
 * sheet through css.
 */
#include "ReviewLook.h"

#include <QFontDatabase>
#include <QLabel>

namespace ReviewLook {

QColor brand()
{
    return QColor(0x6E, 0x6B, 0xF5);
}

QColor brand(double opacity)
{
    QColor colour = brand();
    colour.setAlphaF(float(opacity));
    return colour;
}

// Level and opacity both run from 0 to 1, and white is simply level 1.
QColor grey(double whiteLevel, double opacity)
{
    return QColor::fromRgbF(float(whiteLevel), float(whiteLevel), float(whiteLevel), float(opacity));
}

QColor white(double opacity)
{
    return grey(1.0, opacity);
}

QColor blue()
{
    return QColor(0x0A, 0x84, 0xFF);
}

QColor indigo()
{
    return QColor(0x5E, 0x5C, 0xE6);
}

QColor green()
{
    return QColor(0x34, 0xC7, 0x59);
}

QColor orange()
{
    return QColor(0xFF, 0x95, 0x00);
}

QFont font(int pixelSize, QFont::Weight weight)
{
    QFont result;
    result.setPixelSize(pixelSize);
    result.setWeight(weight);
    return result;
}

QFont monospacedFont(int pixelSize)
{
    QFont result = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    result.setPixelSize(pixelSize);
    return result;
}

// Each channel, alpha included, is written as an integer from 0 to 255: orange() gives
// "rgba(255,149,0,255)".
QString css(const QColor &colour)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(colour.alpha());
}

// Plain text is forced, so markup characters in the text show as typed instead of being rendered.
QLabel *label(const QString &text, int pixelSize, QFont::Weight weight, const QColor &colour, QWidget *parent)
{
    auto *result = new QLabel(text, parent);
    result->setTextFormat(Qt::PlainText);
    result->setFont(font(pixelSize, weight));
    setLabelColour(result, colour);
    return result;
}

// Replaces the label's whole style sheet, so anything another caller had set in it is lost.
void setLabelColour(QLabel *label, const QColor &colour)
{
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent; }").arg(css(colour)));
}

} // namespace ReviewLook
