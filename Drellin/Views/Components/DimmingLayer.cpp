#include "DimmingLayer.h"

#include <QPainter>

DimmingLayer::DimmingLayer(QWidget *centred, const QColor &dimming, QWidget *parent)
    : ClickShield(parent)
    , m_centred(centred)
    , m_dimming(dimming)
{
    if (m_centred)
        m_centred->setParent(this);
    placeCentred();
}

void DimmingLayer::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), m_dimming);
}

void DimmingLayer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeCentred();
}

void DimmingLayer::placeCentred()
{
    if (!m_centred)
        return;
    const QSize size = m_centred->size().isEmpty() ? m_centred->sizeHint() : m_centred->size();
    m_centred->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
}
