#pragma once

#include <QColor>
#include <QWidget>

class QVariantAnimation;

// The indeterminate progress indicator of every screen: an arc turning on a faint ring in a
// colour. It turns only while shown; all indicators turn together, one turn a second.
class ActivityIndicator : public QWidget
{
    Q_OBJECT

public:
    ActivityIndicator(const QColor &colour, int size, QWidget *parent = nullptr);

    const QColor &colour() const { return m_colour; }
    void setColour(const QColor &colour);

    // Draws the indicator at `angle` degrees into `rect`; lists paint their rows with it.
    static void paint(QPainter &painter, const QRectF &rect, const QColor &colour, qreal angle);
    // The angle of every indicator now.
    static qreal currentAngle();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QColor m_colour;
    QVariantAnimation *m_turn;
};
