#pragma once

#include <QWidget>

class QLabel;
class ScaleButton;

// One number of the advanced settings: its title and description, and a stepper of minus,
// the value and plus. A step never leaves the range, also from a stored value off the step
// grid or outside the range; the button at a bound is disabled there.
class AdvancedSettingRow : public QWidget
{
    Q_OBJECT

public:
    AdvancedSettingRow(const QString &title, const QString &description, int value, int lowerBound,
                       int upperBound, int step, QWidget *parent = nullptr);

    int value() const { return m_value; }
    // Shows a value set from outside (a reset); announces nothing.
    void setValue(int value);
    ScaleButton *minusButton() const { return m_minus; }
    ScaleButton *plusButton() const { return m_plus; }

    void stepDown();
    void stepUp();

Q_SIGNALS:
    void valueStepped(int value);

private:
    void stepTo(int value);
    void refresh();

    int m_value;
    int m_lowerBound;
    int m_upperBound;
    int m_step;
    QLabel *m_valueLabel{nullptr};
    ScaleButton *m_minus{nullptr};
    ScaleButton *m_plus{nullptr};
};
