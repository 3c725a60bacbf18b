#pragma once

#include "Drellin/Utilities/Constants.h"
#include "Drellin/Views/Settings/SettingsSection.h"

class QWidget;
class TranslationWizard;

// The screen of each wizard step, made afresh whenever the wizard enters the step. The review
// and export screens plug in here.
namespace WizardPages {

QWidget *create(Constants::WizardStep step, TranslationWizard &wizard);
// The full-window settings page shown over the wizard, opening at `section`; `onClose` hides it.
QWidget *createSettingsPage(TranslationWizard &wizard, SettingsSection section);

} // namespace WizardPages
