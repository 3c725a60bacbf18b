/*
 * Keeps the target apart from the number on screen: a new target is stored at once, and each
 * animation step rounds its value and shows it through display.
 */
#include "CountLabel.h"

#include "Drellin/Views/Components/Motion.h"
#include "Drellin/Views/Components/Theme.h"

#include <cmath>

CountLabel::CountLabel(const QFont &font, const QColor &colour, const QString &suffix, QWidget *parent)
    : QLabel(parent)
    , m_suffix(suffix)
{
    setFont(font);
    setTextFormat(Qt::PlainText);
    Theme::setLabelColour(this, colour);
    display(0);
}

void CountLabel::setValue(qint64 value)
{
    // Compared with the target, so repeating a value mid-glide does not start the glide again.
    if (value == m_target)
        return;
    m_target = value;
    Motion::glide(this, m_animation, qreal(m_shown), qreal(value),
                  [this](qreal shown) { display(qint64(std::llround(shown))); });
}

void CountLabel::display(qint64 value)
{
    m_shown = value;
    setText(QString::number(value) + m_suffix);
}
