#pragma once

// The wizard in its window at a run of three translated documents in two languages (the review
// screen fixture's run), on its first step; a test moves it to the step it looks at.
#include "Drellin/ViewModels/Wizard/TranslateWizardViewModel.h"
#include "Drellin/Views/MainWindow.h"
#include "Drellin/Views/Wizard/ExportSummaryView.h"
#include "Drellin/Views/Wizard/Review/ReviewContainerView.h"
#include "Drellin/Views/Wizard/TranslationWizard.h"

#include "Views/Wizard/Review/ReviewScreenFixture.h"
#include "support/ScriptedSetupClient.h"
#include "support/WizardTestSupport.h"

#include <QTest>

#include <memory>

struct WizardAtRun
{
    WizardAtRun()
    {
        window = std::make_unique<MainWindow>(std::make_unique<ScriptedSetupClient>(false, QStringList{}),
                                              std::make_shared<FixedFilePicker>(QList<QUrl>{}));
        window->show();
        wizard()->state()->setFiles({run->notes, run->guide, run->strings});
        wizard()->state()->setSelectedLanguages(run->state->selectedLanguages());
    }
    TranslationWizard *wizard() const { return window->wizard(); }
    // The wizard moved to its review, once that has loaded the run's units; none when it does not.
    ReviewContainerView *review() const
    {
        wizard()->wizardViewModel()->setCurrentStep(Constants::WizardStep::review);
        auto *page = qobject_cast<ReviewContainerView *>(wizard()->currentPage());
        if (!page || !QTest::qWaitFor([page] {
                return !page->viewModel().isLoadingUnits() && !page->viewModel().allUnits().isEmpty();
            }))
            return nullptr;
        return page;
    }
    // The wizard moved to its export step, once that shows the run's rows; none when it does not.
    ExportSummaryView *exportStep() const
    {
        wizard()->wizardViewModel()->setCurrentStep(Constants::WizardStep::exportStep);
        auto *page = qobject_cast<ExportSummaryView *>(wizard()->currentPage());
        if (!page || !QTest::qWaitFor([page] { return !page->exportItems().isEmpty(); }))
            return nullptr;
        return page;
    }
    std::unique_ptr<ReviewScreenFixture::Run> run = ReviewScreenFixture::open();
    std::unique_ptr<MainWindow> window;
};
