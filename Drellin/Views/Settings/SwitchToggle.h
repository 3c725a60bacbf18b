#pragma once

#include <QAbstractButton>

// An on/off switch: a pill that fills with the accent colour and moves its knob to the right
// when on. Clicking anywhere on it flips it; focused from the keyboard it shows the focus mark.
class SwitchToggle : public QAbstractButton
{
    Q_OBJECT

public:
    explicit SwitchToggle(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    bool m_marksFocus{true};
};
