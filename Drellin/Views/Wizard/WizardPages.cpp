#include "WizardPages.h"

#include "Drellin/Views/Settings/SettingsView.h"
#include "Drellin/Views/Wizard/ExportSummaryView.h"
#include "Drellin/Views/Wizard/FileSelectionAndConfigurationView.h"
#include "Drellin/Views/Wizard/LanguageSelectionView.h"
#include "Drellin/Views/Wizard/Review/ReviewContainerView.h"
#include "Drellin/Views/Wizard/TranslationView.h"
#include "Drellin/Views/Wizard/TranslationWizard.h"

using Constants::WizardStep;

namespace WizardPages {

QWidget *create(WizardStep step, TranslationWizard &wizard)
{
    switch (step) {
    case WizardStep::upload:
        return new FileSelectionAndConfigurationView(wizard.fileUploadViewModel(), wizard.filePicker());
    case WizardStep::languages:
        return new LanguageSelectionView(wizard.languageSelectionViewModel());
    case WizardStep::translating:
        return new TranslationView(wizard.translationRun());
    case WizardStep::review:
        return new ReviewContainerView(wizard.sharedState(), {}, {}, [&wizard] { wizard.goForward(); });
    case WizardStep::exportStep: {
        auto *view = new ExportSummaryView(wizard.sharedState(), wizard.appSettings());
        QObject::connect(view, &ExportSummaryView::openSettingsRequested, &wizard,
                         [&wizard] { wizard.setShowSettings(true); });
        QObject::connect(view, &ExportSummaryView::restartRequested, &wizard,
                         &TranslationWizard::restartWizard);
        return view;
    }
    }
    return new QWidget;
}

QWidget *createSettingsPage(TranslationWizard &wizard)
{
    auto *page =
        new SettingsView(wizard.appSettings(), wizard.exportFolderChooser(),
                         [&wizard](const Settings &settings) { return wizard.setAppSettings(settings); });
    QObject::connect(page, &SettingsView::closeRequested, &wizard,
                     [&wizard] { wizard.setShowSettings(false); });
    return page;
}

} // namespace WizardPages
