#pragma once

#include <QColor>
#include <QWidget>

class QVariantAnimation;

// A small spinning arc that says "working" where a button's symbol would be; it turns only
// while it is shown.
class ActivityIndicator : public QWidget
{
    Q_OBJECT

public:
    ActivityIndicator(const QColor &colour, int size, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QColor m_colour;
    qreal m_angle{0};
    QVariantAnimation *m_spin;
};
