#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

// Fonts and text labels as the screens describe them: sizes are in the window's logical
// pixels, weights as named, and colours usually white at an opacity.
namespace Theme {

QFont font(int size, QFont::Weight weight = QFont::Normal, bool monospaced = false);
// A transparent label in the given font and colour; `wrap` lets it take several lines.
QLabel *label(const QString &text, int size, QFont::Weight weight, const QColor &colour,
              QWidget *parent = nullptr, bool wrap = false);
void setLabelColour(QLabel *label, const QColor &colour);

} // namespace Theme
