// Opens the review list over 20 plain-text documents of 1,000 translated and judged units in two
// languages (working files made by the real format strategy) and prints the time to the first
// paint of the first page, and how long a page change, a keystroke in the search field, a switch
// to the detailed rows and the opening of one row take until the screen is painted again.
//
// Everything it writes goes to a temporary home of its own.

#include "ReviewBenchRun.h"

#include "Drellin/App/AppTheme.h"
#include "Drellin/ViewModels/ReviewTranslationsViewModel.h"
#include "Drellin/Views/Wizard/ReviewTranslationsView.h"
#include "Drellin/Views/Wizard/TranslationUnitRow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>
#include <cstdio>
#include <functional>

using Constants::Language;

namespace {

constexpr int fileCount = 20;
constexpr int unitsPerFile = 1000;
constexpr int rounds = 6;
const QList<Language> languages = {Language::de, Language::fr};

QByteArray sourceText(int document)
{
    QByteArray text;
    for (int sentence = 0; sentence < unitsPerFile; ++sentence)
        text += "Sentence " + QByteArray::number(sentence) + " of document " + QByteArray::number(document) +
                " is long enough to wrap now and then in a narrow row of the list. ";
    return text;
}

using BenchTiming::paint;
using BenchTiming::timed;

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    ReviewBenchRun::useTemporaryHome(home);
    QApplication app(argc, argv);
    AppTheme::apply(app);

    QTemporaryDir folder;
    const std::shared_ptr<WizardState> state = ReviewBenchRun::run(folder, fileCount, languages, sourceText);

    QElapsedTimer timer;
    timer.start();
    ReviewTranslationsView view(state, {}, {}, {});
    view.resize(1280, 800);
    view.show();
    ReviewTranslationsViewModel &model = view.viewModel();
    // The moment the loaded units reach the model; what follows is the screen's own work.
    double unitsLoaded = 0;
    QObject::connect(&model, &ReviewTranslationsViewModel::isLoadingUnitsChanged, &model, [&] {
        if (!model.isLoadingUnits() && unitsLoaded == 0)
            unitsLoaded = double(timer.nsecsElapsed()) / 1e6;
    });
    while (model.isLoadingUnits() || view.rows().isEmpty())
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    paint(view);
    const double firstPaint = double(timer.nsecsElapsed()) / 1e6;

    const double pageChange = timed(view, rounds, [&](int round) { model.setCurrentPage(2 + round * 7); });
    auto *search = view.findChild<QLineEdit *>(QStringLiteral("reviewListSearchField"));
    const double keystroke = timed(
        view, rounds,
        [&](int round) {
            // One typed digit, as the keyboard sends it.
            const QString digit = QString::number(3 + round);
            QKeyEvent press(QEvent::KeyPress, Qt::Key_3 + round, Qt::NoModifier, digit);
            QApplication::sendEvent(search, &press);
        },
        [&] {
            search->clear();
            model.setSearchQuery(QString());
        });
    model.clearFilters();
    paint(view);
    const double modeSwitch = timed(view, rounds, [&](int round) {
        model.setViewMode(round % 2 == 0 ? Constants::ViewMode::detailed : Constants::ViewMode::compact);
    });
    const double rowOpen = timed(
        view, rounds, [&](int round) { model.toggleUnitExpanded(view.rows().value(round)->unit().id()); });

    std::printf("review list: %d files x %d units, %lld languages (%lld units)\n", fileCount, unitsPerFile,
                static_cast<long long>(languages.size()), static_cast<long long>(model.allUnits().size()));
    std::printf("first paint of the first page: %8.1f ms  (goal 300 ms; units loaded at %.1f ms)\n",
                firstPaint, unitsLoaded);
    std::printf("  of which after the units came: %8.1f ms  (goal 120 ms)\n", firstPaint - unitsLoaded);
    std::printf("page change, median of %d:        %8.1f ms  (goal 50 ms)\n", rounds, pageChange);
    std::printf("search keystroke, median of %d:   %8.1f ms  (goal 50 ms)\n", rounds, keystroke);
    std::printf("compact/detailed switch, median: %8.1f ms  (goal 50 ms)\n", modeSwitch);
    std::printf("opening one row, median:         %8.1f ms  (no goal of its own)\n", rowOpen);
    return 0;
}
