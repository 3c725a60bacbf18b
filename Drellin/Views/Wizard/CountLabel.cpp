/*
 * A label showing a whole number and a suffix, which runs from the number on screen to each new
 * value instead of jumping.
 */
#include "CountLabel.h"

#include "Drellin/Views/Wizard/Motion.h"
#include "Drellin/Views/Wizard/Theme.h"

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
    if (value == m_target)
        return;
    m_target = value;
    // Two running animations would both write the text.
    if (m_animation)
        m_animation->stop();
    // Starts from the number on screen, not the old target: stopped at 15 on the way to 20, a new
    // value of 5 passes 10 at t = 0.5.
    const qint64 from = m_shown;
    m_animation = Motion::play(
        this, AppAnimation::progress(),
        [this, from, value](qreal t) { display(from + qint64(std::llround(double(value - from) * t))); }, {},
        false);
}

void CountLabel::display(qint64 value)
{
    m_shown = value;
    setText(QString::number(value) + m_suffix);
}
