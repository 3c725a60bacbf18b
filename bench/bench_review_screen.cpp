// Opens the review step over 20 plain-text documents of 1,000 translated and judged units in two
// languages (working files and skeletons made by the real format strategy) and prints the time to
// the first paint with the sidebar filled and the first document shown, the time a switch of
// the language under review takes until the document is painted in the other language, and the
// time a keystroke in the sidebar's search field takes until the sidebar is painted again.
// Each figure is printed beside its goal.
//
// Everything it writes goes to a temporary home of its own.

#include "ReviewBenchRun.h"

#include "Drellin/App/AppTheme.h"
#include "Drellin/ViewModels/UnifiedReviewViewModel.h"
#include "Drellin/Views/Wizard/Review/FilePreviewRenderer.h"
#include "Drellin/Views/Wizard/Review/ReviewContainerView.h"
#include "Drellin/Views/Wizard/Review/ReviewDetailPane.h"
#include "Drellin/Views/Wizard/Review/ReviewSidebar.h"
#include "Drellin/Views/Wizard/Review/SidebarListModel.h"
#include "Drellin/Views/Wizard/Review/TranslationTextView.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>
#include <cstdio>

using Constants::Language;

namespace {

constexpr int fileCount = 20;
constexpr int unitsPerFile = 1000;
constexpr int sentencesPerParagraph = 10;
constexpr int languageSwitches = 6;
constexpr int keystrokes = 6;
const QList<Language> languages = {Language::de, Language::fr};

QByteArray sourceText(int document)
{
    QByteArray text;
    for (int sentence = 0; sentence < unitsPerFile; ++sentence) {
        text += "Sentence " + QByteArray::number(sentence) + " of document " + QByteArray::number(document) +
                " is long enough to wrap now and then in the preview.";
        text += (sentence + 1) % sentencesPerParagraph == 0 ? "\n\n" : " ";
    }
    return text;
}

void waitFor(const std::function<bool()> &done)
{
    while (!done())
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

// Lays out and paints the whole window, as the screen would on its next frame.
void paint(QWidget &window)
{
    QApplication::processEvents();
    window.grab();
}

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
    ReviewContainerView view(state, {}, {}, {});
    view.resize(1280, 800);
    view.show();
    UnifiedReviewViewModel &model = view.viewModel();
    TranslationTextView &text = *view.detailPane()->renderer()->textView();
    SidebarListModel &rows = *view.sidebar()->listModel();
    const QString firstMarker = Constants::name(model.selectedLanguage()) + QStringLiteral(": ");
    // Where the time goes: the model reading every working file, then the preview's own read.
    waitFor([&] { return !model.isLoadingUnits() && !model.allUnits().isEmpty(); });
    const double unitsLoaded = double(timer.nsecsElapsed()) / 1e6;
    waitFor([&] { return model.previewDocument() != nullptr; });
    const double previewRead = double(timer.nsecsElapsed()) / 1e6;
    waitFor([&] {
        return !model.isLoadingUnits() &&
               model.allUnits().size() == fileCount * unitsPerFile * languages.size() &&
               text.text().startsWith(firstMarker) && rows.rowCount() == fileCount * 2;
    });
    paint(view);
    const double firstPaint = double(timer.nsecsElapsed()) / 1e6;

    QComboBox &picker = *view.sidebar()->languagePicker();
    QList<double> switches;
    for (int round = 0; round < languageSwitches; ++round) {
        const int next = (picker.currentIndex() + 1) % picker.count();
        const QString marker = Constants::name(languages.at(next)) + QStringLiteral(": ");
        timer.restart();
        picker.setCurrentIndex(next);
        Q_EMIT picker.activated(next);
        waitFor([&] { return !model.isLoadingPreview() && text.text().startsWith(marker); });
        paint(view);
        switches.append(double(timer.nsecsElapsed()) / 1e6);
    }

    // Typing a digit into the emptied search field, as the keyboard sends it.
    QLineEdit &search = *view.sidebar()->searchField();
    QList<double> typed;
    for (int round = 0; round < keystrokes; ++round) {
        search.clear();
        model.setSearchQuery(QString());
        paint(view);
        timer.restart();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_3 + round, Qt::NoModifier, QString::number(3 + round));
        QApplication::sendEvent(&search, &press);
        paint(view);
        typed.append(double(timer.nsecsElapsed()) / 1e6);
    }
    if (model.searchQuery() != QString::number(3 + keystrokes - 1))
        std::fprintf(stderr, "the search field did not take the keystrokes\n");

    std::printf("review step: %d files x %d units, %lld languages\n", fileCount, unitsPerFile,
                static_cast<long long>(languages.size()));
    std::printf("first paint (units loaded, sidebar filled, first document shown): %8.1f ms  (goal 300 ms)\n",
                firstPaint);
    std::printf("  of which: units loaded at %.1f ms, preview read at %.1f ms\n", unitsLoaded, previewRead);
    std::printf("language switch (document painted in the other language), median of %d: %8.1f ms  (goal 50 "
                "ms; min %.1f, max %.1f)\n",
                languageSwitches, ReviewBenchRun::median(switches),
                *std::min_element(switches.begin(), switches.end()),
                *std::max_element(switches.begin(), switches.end()));
    std::printf("search keystroke (sidebar painted), median of %d: %8.1f ms  (goal 50 ms; min %.1f, max %.1f)\n",
                keystrokes, ReviewBenchRun::median(typed), *std::min_element(typed.begin(), typed.end()),
                *std::max_element(typed.begin(), typed.end()));
    return 0;
}
