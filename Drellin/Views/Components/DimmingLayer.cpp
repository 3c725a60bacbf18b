/*
 * Paints the dimming colour over its whole area and keeps one adopted widget in the middle. The
 * layer's own resize and the widget's, seen through an event filter, both lead to placeCentred.
 */
#include "DimmingLayer.h"

#include <QEvent>
#include <QPainter>

DimmingLayer::DimmingLayer(QWidget *centred, const QColor &dimming, QWidget *parent)
    : ClickShield(parent)
    , m_centred(centred)
    , m_dimming(dimming)
{
    if (m_centred) {
        m_centred->setParent(this);
        m_centred->installEventFilter(this);
    }
    placeCentred();
}

bool DimmingLayer::eventFilter(QObject *watched, QEvent *event)
{
    // A card that grows once it knows more stays in the middle.
    if (watched == m_centred && event->type() == QEvent::Resize)
        placeCentred();
    return ClickShield::eventFilter(watched, event);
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
    // An empty size falls back to the size hint. A 400 by 200 card in a 1000 by 800 layer lands at
    // 300, 300.
    const QSize size = m_centred->size().isEmpty() ? m_centred->sizeHint() : m_centred->size();
    m_centred->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
}
