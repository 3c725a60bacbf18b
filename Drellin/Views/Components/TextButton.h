#pragma once

#include <QColor>
#include <QMargins>
#include <QString>

class QWidget;
class ScaleButton;

// A pressable button that is a line of text padded on a rounded fill, as wide as its label:
// the shape of most of the buttons on cards, sheets and tours.
namespace TextButton {

struct Style
{
    int fontSize{14};
    int weight{600}; // QFont::Weight
    QColor text{Qt::white};
    QColor fill{Qt::transparent};
    qreal cornerRadius{12};
    QMargins padding{16, 12, 16, 12};
};

// The button is named after its text, so tests and tours find it.
ScaleButton *make(const QString &text, const Style &style, QWidget *parent);

} // namespace TextButton
