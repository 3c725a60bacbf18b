#include "ClickShield.h"

#include <QMouseEvent>
#include <QWheelEvent>

ClickShield::ClickShield(QWidget *parent)
    : QWidget(parent)
{}

void ClickShield::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void ClickShield::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}

void ClickShield::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
}

void ClickShield::wheelEvent(QWheelEvent *event)
{
    event->accept();
}
