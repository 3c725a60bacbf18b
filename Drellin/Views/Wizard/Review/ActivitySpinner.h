#pragma once

#include <QColor>
#include <QWidget>

class QVariantAnimation;

// An indeterminate progress indicator: an arc turning in a colour. It turns only while shown.
class ActivitySpinner : public QWidget
{
    Q_OBJECT

public:
    ActivitySpinner(const QColor &colour, int size, QWidget *parent = nullptr);

    // Draws the spinner at `angle` degrees into `rect`; the sidebar paints its rows with it.
    static void paint(QPainter &painter, const QRectF &rect, const QColor &colour, qreal angle);
    // The angle of every spinner now: they all turn together, one turn a second.
    static qreal currentAngle();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QColor m_colour;
    QVariantAnimation *m_turn;
};
