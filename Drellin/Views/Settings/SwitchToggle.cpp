/*
 * Draws a two-state switch on top of QAbstractButton, which keeps the checked state and does the
 * flipping, while the painting only reads that state and the focus handlers decide whether the
 * focus mark is due.
 */
#include "SwitchToggle.h"

#include "Drellin/Utilities/BrandColors.h"
#include "Drellin/Views/Components/Theme.h"

#include <QFocusEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

using namespace BrandColors;

SwitchToggle::SwitchToggle(QWidget *parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

QSize SwitchToggle::sizeHint() const
{
    return {40, 24};
}

void SwitchToggle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = track.height() / 2;
    QPainterPath pill;
    pill.addRoundedRect(track, radius, radius);
    QColor fill = isChecked() ? brandPrimary() : grey(0.3);
    if (!isEnabled())
        fill = withAlpha(fill, 0.4);
    painter.fillPath(pill, fill);
    // In the 40 by 24 widget the track is 39 by 23, so the knob is 19 across; its left edge is at
    // 2.5 when off and at 18.5 when on.
    const qreal knob = track.height() - 4;
    const qreal x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
    if (hasFocus() && m_marksFocus)
        Theme::paintFocusMark(painter, pill);
}

void SwitchToggle::focusInEvent(QFocusEvent *event)
{
    m_marksFocus = Theme::marksFocus(*event, m_marksFocus);
    QAbstractButton::focusInEvent(event);
}

void SwitchToggle::mousePressEvent(QMouseEvent *event)
{
    // A click on a switch that already has the focus brings no focusInEvent, so the mark is
    // cleared here.
    m_marksFocus = false;
    QAbstractButton::mousePressEvent(event);
}
