/*
 * Fills its whole rectangle with one stored colour, and makes rules from the same widget by fixing
 * one side to a single point and leaving the other to the layout.
 */
#include "ColourFill.h"

#include <QPainter>

ColourFill::ColourFill(const QColor &colour, QWidget *parent)
    : QWidget(parent)
    , m_colour(colour)
{}

void ColourFill::setColour(const QColor &colour)
{
    if (colour == m_colour)
        return;
    m_colour = colour;
    update();
}

ColourFill *ColourFill::rule(const QColor &colour, Qt::Orientation orientation, QWidget *parent)
{
    auto *rule = new ColourFill(colour, parent);
    if (orientation == Qt::Horizontal)
        rule->setFixedHeight(1);
    else
        rule->setFixedWidth(1);
    return rule;
}

void ColourFill::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), m_colour);
}
