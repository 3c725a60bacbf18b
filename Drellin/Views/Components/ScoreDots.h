#pragma once

#include <QColor>
#include <QWidget>

// Ten dots in a row, the first `score` of them lit in the colour of the score's band and the
// rest dim: 116 by 8.
class ScoreDots : public QWidget
{
    Q_OBJECT

public:
    explicit ScoreDots(qint64 score, QWidget *parent = nullptr);

    qint64 score() const { return m_score; }
    void setScore(qint64 score);

    // The fill of dot `index` (1 to 10).
    QColor dotColour(int index) const;

    QSize sizeHint() const override { return {116, 8}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qint64 m_score;
};
