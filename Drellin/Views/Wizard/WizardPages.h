#pragma once

#include "Drellin/Utilities/Constants.h"

class QWidget;
class TranslationWizard;

// The screen of each wizard step, made afresh whenever the wizard enters the step. The review
// and export screens plug in here.
namespace WizardPages {

QWidget *create(Constants::WizardStep step, TranslationWizard &wizard);
// The full-window settings page shown over the wizard; `onClose` hides it.
QWidget *createSettingsPage(TranslationWizard &wizard);

} // namespace WizardPages
