/*
 * Paints ten circles and lets dotColour() decide for each whether the score reaches it.
 */
#include "ScoreDots.h"

#include "Drellin/Utilities/BrandColors.h"
#include "Drellin/Views/Components/ScoreBand.h"

#include <QPainter>

namespace {
constexpr int dotSize = 8;
constexpr int spacing = 4;
} // namespace

ScoreDots::ScoreDots(qint64 score, QWidget *parent)
    : QWidget(parent)
    , m_score(score)
{
    // Ten dots and the nine gaps between them: 80 + 36 = 116, the width sizeHint() repeats.
    setFixedSize(10 * dotSize + 9 * spacing, dotSize);
}

void ScoreDots::setScore(qint64 score)
{
    if (score == m_score)
        return;
    m_score = score;
    update();
}

QColor ScoreDots::dotColour(int index) const
{
    // Dots count from 1, so a score of 0 or less lights none.
    if (index <= m_score)
        return ScoreBands::colour(m_score);
    return BrandColors::white(0.15);
}

void ScoreDots::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int index = 1; index <= 10; ++index) {
        painter.setBrush(dotColour(index));
        painter.drawEllipse(QRectF((index - 1) * (dotSize + spacing), 0, dotSize, dotSize));
    }
}
