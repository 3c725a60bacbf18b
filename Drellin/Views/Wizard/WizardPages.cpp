/*
 * Builds the widget for a wizard step, or the settings page, and ties it to the wizard. Data flows
 * from the wizard into a view through its constructor; control comes back through callbacks and
 * signals that call the wizard's methods. Those lambdas hold the wizard by plain reference, so it
 * must outlive every call they make. The review step also gets an anchor that lets the tour find a
 * row in its sidebar.
 */
#include "WizardPages.h"

#include "Drellin/ViewModels/SidebarItem.h"
#include "Drellin/Views/CoachMark/CoachMarkAnchorKey.h"
#include "Drellin/Views/Settings/SettingsView.h"
#include "Drellin/Views/Wizard/ExportSummaryView.h"
#include "Drellin/Views/Wizard/FileSelectionAndConfigurationView.h"
#include "Drellin/Views/Wizard/LanguageSelectionView.h"
#include "Drellin/Views/Wizard/Review/ReviewContainerView.h"
#include "Drellin/Views/Wizard/Review/ReviewSidebar.h"
#include "Drellin/Views/Wizard/Review/SidebarListModel.h"
#include "Drellin/Views/Wizard/TranslationView.h"
#include "Drellin/Views/Wizard/TranslationWizard.h"

#include <QListView>

#include <algorithm>

using Constants::WizardStep;

namespace {

// The review tour points at the first unit row of the sidebar, a row the list draws; while the
// list holds no unit row, or that row is scrolled out of view, there is nothing to point at.
void markFirstUnitRow(ReviewSidebar *sidebar)
{
    QWidget *viewport = sidebar->list()->viewport();
    coachMarkAnchor(viewport, QStringLiteral("reviewFirstUnit"),
                    [sidebar, viewport]() -> std::optional<QRect> {
                        // The rows are looked up when this function is called, not when it is
                        // registered, so the answer follows later changes to the list.
                        for (const SidebarItem &item : sidebar->listModel()->items()) {
                            if (!item.unit())
                                continue;
                            // Clipped to the visible part: a row 40 high starting at y 180 in a
                            // viewport 200 high leaves 20. The search ends at the first unit row
                            // even when that one is hidden and a later one shows.
                            const QRect row = sidebar->rowRect(item.id()) & viewport->rect();
                            return row.isEmpty() ? std::nullopt : std::optional<QRect>(row);
                        }
                        return std::nullopt;
                    });
}

} // namespace

namespace WizardPages {

QWidget *create(WizardStep step, TranslationWizard &wizard)
{
    switch (step) {
    case WizardStep::upload:
        return new FileSelectionAndConfigurationView(wizard.fileUploadViewModel(), wizard.filePicker(),
                                                     &wizard);
    case WizardStep::languages:
        return new LanguageSelectionView(wizard.languageSelectionViewModel());
    case WizardStep::translating:
        return new TranslationView(wizard.translationRun());
    case WizardStep::review: {
        auto *view = new ReviewContainerView(wizard.sharedState(), {}, {}, [&wizard] { wizard.goForward(); });
        view->setRetryFailedUnits([&wizard] { wizard.retryFailedUnits(); });
        markFirstUnitRow(view->sidebar());
        return view;
    }
    case WizardStep::exportStep: {
        auto *view = new ExportSummaryView(wizard.sharedState(), wizard.appSettings());
        // The settings page opened over the step may change the folder the step names.
        QObject::connect(&wizard, &TranslationWizard::appSettingsChanged, view,
                         [&wizard, view] { view->showExportFolder(wizard.appSettings()); });
        QObject::connect(view, &ExportSummaryView::openSettingsRequested, &wizard,
                         [&wizard](SettingsSection section) { wizard.setShowSettings(true, section); });
        // Asked once, while the view is built: without failed units to retry at that moment, the
        // view gets no retry callback.
        if (wizard.canRetryFailedUnits())
            view->setRetryFailedUnits([&wizard] { wizard.retryFailedUnits(); });
        QObject::connect(view, &ExportSummaryView::restartRequested, &wizard,
                         &TranslationWizard::restartWizard);
        QObject::connect(view, &ExportSummaryView::exportAsksTheUser, &wizard, &TranslationWizard::exportAsksTheUser);
        // The signal is taken only as a hint that something changed; the view is then asked, and
        // the wizard hears of it only once everything is exported.
        QObject::connect(view, &ExportSummaryView::exportStateChanged, &wizard, [&wizard, view] {
            if (view->hasExportedEverything())
                wizard.exportedEverything();
        });
        return view;
    }
    }
    // Reached only by a value outside the cases above; the caller still gets a widget, not null.
    return new QWidget;
}

QWidget *createSettingsPage(TranslationWizard &wizard, SettingsSection section)
{
    // The page hands edited settings to the wizard and receives whatever setAppSettings returns.
    auto *page =
        new SettingsView(wizard.appSettings(), wizard.exportFolderChooser(),
                         [&wizard](const Settings &settings) { return wizard.setAppSettings(settings); });
    // The page does not hide itself here: its request goes to the wizard, which holds the shown
    // state.
    QObject::connect(page, &SettingsView::closeRequested, &wizard,
                     [&wizard] { wizard.setShowSettings(false); });
    page->openAt(section);
    return page;
}

} // namespace WizardPages
