#pragma once

#include "Drellin/Utilities/Constants.h"

#include <QWidget>

// The numbered step markers of the wizard header: upload, languages, review and export (the
// translating step is shown as review), done steps ticked, the current one ringed in the accent.
class StepIndicators : public QWidget
{
    Q_OBJECT

public:
    explicit StepIndicators(QWidget *parent = nullptr);

    void setCurrentStep(Constants::WizardStep step);
    // The effective current step, and the state of a shown step.
    Constants::WizardStep effectiveStep() const;
    bool isCompleted(Constants::WizardStep step) const;
    bool isCurrent(Constants::WizardStep step) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int indexOf(Constants::WizardStep step) const;
    Constants::WizardStep m_step{Constants::WizardStep::upload};
};
