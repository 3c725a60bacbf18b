#pragma once

// The wizard in its window at a run of three translated documents in two languages (the review
// screen fixture's run), on its first step; a test moves it to the step it looks at.
#include "Drellin/Views/MainWindow.h"
#include "Drellin/Views/Wizard/TranslationWizard.h"

#include "Views/Wizard/Review/ReviewScreenFixture.h"
#include "support/ScriptedSetupClient.h"
#include "support/WizardTestSupport.h"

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
    std::unique_ptr<ReviewScreenFixture::Run> run = ReviewScreenFixture::open();
    std::unique_ptr<MainWindow> window;
};
