/*
 * Paints a filled circle in the band colour of its score.
 */
#include "ScoreDot.h"

#include "Drellin/Views/Components/ScoreBand.h"

#include <QPainter>

ScoreDot::ScoreDot(qint64 score, QWidget *parent)
    : QWidget(parent)
    , m_score(score)
{
    setFixedSize(8, 8);
    setToolTip(QStringLiteral("Score: %1/10").arg(m_score));
}

void ScoreDot::setScore(qint64 score)
{
    if (score == m_score)
        return;
    m_score = score;
    // The tooltip holds a copy of the score as text, so it has to be rebuilt together with the
    // colour.
    setToolTip(QStringLiteral("Score: %1/10").arg(m_score));
    update();
}

void ScoreDot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ScoreBands::colour(m_score));
    painter.drawEllipse(QRectF(rect()));
}
