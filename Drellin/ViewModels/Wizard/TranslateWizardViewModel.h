#pragma once

#include "Drellin/Models/Configuration.h"
#include "Drellin/Models/WizardState.h"
#include "Drellin/Utilities/AppAnimation.h"
#include "Drellin/Utilities/Constants.h"

#include <QObject>

#include <memory>

// Navigation of the five-step wizard: the step shown, the direction of the last move and the
// rules for going on and back. Translating is never a target of "back".
class TranslateWizardViewModel : public QObject
{
    Q_OBJECT

public:
    explicit TranslateWizardViewModel(WizardState *state, QObject *parent = nullptr);

    WizardState *state() const { return m_state; }

    Constants::WizardStep currentStep() const { return m_currentStep; }
    // A direct write (continuing a stored session, starting over) changes nothing else.
    void setCurrentStep(Constants::WizardStep step);

    NavigationDirection navigationDirection() const { return m_navigationDirection; }
    void setNavigationDirection(NavigationDirection direction);

    const std::shared_ptr<Configuration> &configuration() const { return m_configuration; }
    void setConfiguration(std::shared_ptr<Configuration> configuration);

    bool isTranslating() const { return m_isTranslating; }
    void setIsTranslating(bool translating);

    int currentStepIndex() const;
    bool canProceed() const;

    void nextStep();
    void previousStep();
    void translationComplete();
    // Back from the review to the translating step, for a run that goes on.
    void returnToTranslating();

Q_SIGNALS:
    void currentStepChanged();
    void navigationDirectionChanged();
    void configurationChanged();
    void isTranslatingChanged();
    // The inputs of canProceed changed (step, files or languages).
    void canProceedChanged();

private:
    WizardState *m_state;
    Constants::WizardStep m_currentStep{Constants::WizardStep::upload};
    std::shared_ptr<Configuration> m_configuration{std::make_shared<Configuration>()};
    bool m_isTranslating{false};
    NavigationDirection m_navigationDirection{NavigationDirection::forward};
};
