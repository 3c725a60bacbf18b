#pragma once

#include "Drellin/Views/Components/ClickShield.h"

#include <QColor>
#include <QPointer>

// A layer over the whole window that darkens what lies below and keeps every click (and, once
// told which button answers, every key) from reaching it, with one widget centred on it (a card
// that asks for an answer first), kept centred as its size changes.
class DimmingLayer : public ClickShield
{
    Q_OBJECT

public:
    DimmingLayer(QWidget *centred, const QColor &dimming, QWidget *parent);

    QWidget *centred() const { return m_centred; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeCentred();

    QPointer<QWidget> m_centred;
    QColor m_dimming;
};
