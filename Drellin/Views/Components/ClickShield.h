#pragma once

#include <QWidget>

// A layer that keeps every click and scroll from reaching what lies below it: the clicks end
// here and do nothing. Layers that ask for an answer first (a dimmed card, a tour) build on it.
class ClickShield : public QWidget
{
    Q_OBJECT

public:
    explicit ClickShield(QWidget *parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
};
