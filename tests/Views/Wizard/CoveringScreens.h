#pragma once

// What the tests of questions and covers stand a screen on, and the translating screen they ask
// the cancel question of.
#include "Drellin/Models/WizardState.h"
#include "Drellin/ViewModels/TranslationViewModel.h"
#include "Drellin/ViewModels/WorkingFileBuilds.h"
#include "Drellin/Views/Wizard/TranslationView.h"

#include "ViewModels/ScriptedParlvane.h"
#include "support/WorkingFileFixtures.h"

#include <QtTest>

#include <memory>
#include <vector>

// The objects a screen stands on, let go of in the reverse of the order they came in.
struct ScreenHosts
{
    ScreenHosts() = default;
    ScreenHosts(ScreenHosts &&) = default;
    ~ScreenHosts()
    {
        while (!hosts.empty())
            hosts.pop_back();
    }

    template <typename T> std::shared_ptr<T> kept(std::shared_ptr<T> host)
    {
        hosts.push_back(host);
        return host;
    }

    std::vector<std::shared_ptr<void>> hosts;
};

// The translating screen of a run of one document into German, shown once its first job is asked
// of the scripted service; `cancels` counts the cancels it confirmed.
struct TranslatingScreen
{
    static std::shared_ptr<TranslatingScreen> started(ScreenHosts &hosts)
    {
        auto s = hosts.kept(std::make_shared<TranslatingScreen>());
        s->state->setFiles({WorkingFileFixtures::fileWithWorkingFile(QStringLiteral("C"), 3)});
        s->state->setSelectedLanguages({Constants::Language::de});
        s->model = std::make_unique<TranslationViewModel>(
            s->state, &s->builds, s->client, [] {}, [s = s.get()] { ++s->cancels; }, [] {});
        s->view = std::make_unique<TranslationView>(s->model.get());
        s->view->resize(1280, 790);
        s->view->show();
        s->running = QTest::qWaitFor([s = s.get()] { return s->client->calls.size() == 1; });
        return s;
    }

    std::shared_ptr<WizardState> state{std::make_shared<WizardState>()};
    WorkingFileBuilds builds{state.get()};
    std::shared_ptr<ScriptedParlvane> client{std::make_shared<ScriptedParlvane>()};
    int cancels{0};
    bool running{false};
    std::unique_ptr<TranslationViewModel> model;
    std::unique_ptr<TranslationView> view;
};
