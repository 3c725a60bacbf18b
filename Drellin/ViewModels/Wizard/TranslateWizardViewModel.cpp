/*
 * Keeps the wizard's position and moves it on request. Going forward walks the ordered step list
 * one entry at a time, while going back, finishing a translation and returning to one have fixed
 * targets. Each of these moves sets the direction before the step, so a directly connected handler
 * of the step change already reads the new direction.
 */
#include "TranslateWizardViewModel.h"

using Constants::WizardStep;

TranslateWizardViewModel::TranslateWizardViewModel(WizardState *state, QObject *parent)
    : QObject(parent)
    , m_state(state)
{
    // canProceed is computed on demand with no stored value to compare, so a change of its inputs
    // is passed on even when the answer stays the same.
    connect(m_state, &WizardState::filesChanged, this, &TranslateWizardViewModel::canProceedChanged);
    connect(m_state, &WizardState::selectedLanguagesChanged, this,
            &TranslateWizardViewModel::canProceedChanged);
    connect(this, &TranslateWizardViewModel::currentStepChanged, this,
            &TranslateWizardViewModel::canProceedChanged);
}

void TranslateWizardViewModel::setCurrentStep(WizardStep step)
{
    if (m_currentStep == step)
        return;
    m_currentStep = step;
    Q_EMIT currentStepChanged();
}

void TranslateWizardViewModel::setNavigationDirection(NavigationDirection direction)
{
    if (m_navigationDirection == direction)
        return;
    m_navigationDirection = direction;
    Q_EMIT navigationDirectionChanged();
}

void TranslateWizardViewModel::setConfiguration(std::shared_ptr<Configuration> configuration)
{
    // Compares pointers, not contents: another object with equal settings counts as a change, and
    // editing the current one in place announces nothing here.
    if (m_configuration == configuration)
        return;
    m_configuration = std::move(configuration);
    Q_EMIT configurationChanged();
}

void TranslateWizardViewModel::setIsTranslating(bool translating)
{
    if (m_isTranslating == translating)
        return;
    m_isTranslating = translating;
    Q_EMIT isTranslatingChanged();
}

int TranslateWizardViewModel::currentStepIndex() const
{
    // Gives -1 when the step is not in the list.
    return int(Constants::allWizardSteps().indexOf(m_currentStep));
}

bool TranslateWizardViewModel::canProceed() const
{
    switch (m_currentStep) {
    case WizardStep::upload:
        return !m_state->files().isEmpty();
    case WizardStep::languages:
        return !m_state->selectedLanguages().isEmpty();
    case WizardStep::translating:
    case WizardStep::review:
    case WizardStep::exportStep:
        return false;
    }
    return false;
}

void TranslateWizardViewModel::nextStep()
{
    const int index = currentStepIndex();
    const auto &steps = Constants::allWizardSteps();
    // With five steps, index 3 still moves to entry 4, and index 4 stops here. canProceed is not
    // consulted, so the caller has to ask it first.
    if (index > 3 || index + 1 >= steps.size())
        return;
    const WizardStep next = steps.at(index + 1);
    if (next == WizardStep::translating)
        setIsTranslating(true);
    setNavigationDirection(NavigationDirection::forward);
    setCurrentStep(next);
}

void TranslateWizardViewModel::previousStep()
{
    // Stops at the first step (0) and for a step that is not in the list (-1).
    if (currentStepIndex() < 1)
        return;
    setNavigationDirection(NavigationDirection::backward);
    switch (m_currentStep) {
    case WizardStep::translating:
        setIsTranslating(false);
        setCurrentStep(WizardStep::languages);
        break;
    case WizardStep::review:
        setCurrentStep(WizardStep::languages);
        break;
    case WizardStep::exportStep:
        setCurrentStep(WizardStep::review);
        break;
    case WizardStep::languages:
    case WizardStep::upload:
        setCurrentStep(WizardStep::upload);
        break;
    }
}

void TranslateWizardViewModel::returnToTranslating()
{
    // The flag goes up before the step changes, as in nextStep, so handlers of the step change
    // already see a running translation.
    setIsTranslating(true);
    setNavigationDirection(NavigationDirection::backward);
    setCurrentStep(WizardStep::translating);
}

void TranslateWizardViewModel::translationComplete()
{
    setNavigationDirection(NavigationDirection::forward);
    setCurrentStep(WizardStep::review);
}
