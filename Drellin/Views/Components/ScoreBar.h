#pragma once

#include <QWidget>

// A 100 by 6 track filled to score / 10 of its width in the colour of the score's band.
class ScoreBar : public QWidget
{
    Q_OBJECT

public:
    explicit ScoreBar(qint64 score, QWidget *parent = nullptr);

    qint64 score() const { return m_score; }
    // The width of the fill in the bar's current width.
    qreal fillWidth() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qint64 m_score;
};
