#pragma once

#include <QWidget>

// One 8 by 8 dot in the colour of a score's band, with the score as its tooltip.
class ScoreDot : public QWidget
{
    Q_OBJECT

public:
    explicit ScoreDot(qint64 score, QWidget *parent = nullptr);

    qint64 score() const { return m_score; }
    void setScore(qint64 score);

    QSize sizeHint() const override { return {8, 8}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qint64 m_score;
};
