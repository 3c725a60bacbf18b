/*
 * Paints a rounded track and over it a fill whose width and colour both come from the fixed score.
 */
#include "ScoreBar.h"

#include "Drellin/Utilities/BrandColors.h"
#include "Drellin/Views/Components/ScoreBand.h"

#include <QPainter>
#include <QPainterPath>

ScoreBar::ScoreBar(qint64 score, QWidget *parent)
    : QWidget(parent)
    , m_score(score)
{
    setFixedSize(100, 6);
}

qreal ScoreBar::fillWidth() const
{
    // A score of 7 in a bar 100 wide gives 70.
    return width() * qreal(m_score) / 10.0;
}

void ScoreBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath track;
    track.addRoundedRect(QRectF(rect()), 3, 3);
    painter.fillPath(track, BrandColors::white(0.08));
    // A score of zero or below leaves the bare track.
    if (fillWidth() <= 0)
        return;
    QPainterPath fill;
    fill.addRoundedRect(QRectF(0, 0, fillWidth(), height()), 3, 3);
    painter.fillPath(fill, ScoreBands::colour(m_score));
}
