#include "ProgressRing.h"

#include "Drellin/Utilities/BrandColors.h"
#include "Drellin/Views/Components/Motion.h"

#include <QPainter>

#include <cmath>

namespace {

constexpr int ringSize = 180;
constexpr qreal lineWidth = 10;

} // namespace

ProgressRing::ProgressRing(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("progressRing"));
    setFixedSize(ringSize, ringSize);
}

void ProgressRing::setProgress(qreal progress)
{
    progress = qBound(0.0, progress, 1.0);
    if (progress == m_target)
        return;
    m_target = progress;
    Motion::glide(this, m_animation, m_shown, progress, [this](qreal value) {
        m_shown = value;
        update();
    });
}

void ProgressRing::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The stroke lies inside the frame so that no part of it is cut off.
    const QRectF circle =
        QRectF(rect()).adjusted(lineWidth / 2, lineWidth / 2, -lineWidth / 2, -lineWidth / 2);
    painter.setPen(QPen(BrandColors::white(0.1), lineWidth));
    painter.drawEllipse(circle);
    if (m_shown <= 0)
        return;
    painter.setPen(QPen(BrandColors::brandPrimary(), lineWidth, Qt::SolidLine, Qt::RoundCap));
    // Qt's angles run counter-clockwise from three o'clock in sixteenths of a degree.
    painter.drawArc(circle, 90 * 16, -int(std::lround(m_shown * 360 * 16)));
}
