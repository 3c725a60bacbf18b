// Opens the glossary editor over a glossary of 5,000 terms translated into two languages and
// prints how long it takes until the sheet is painted: opening it (the file read included), one
// keystroke in the search field, clearing the search and adding a term; and for saving it, the
// longest time the window does not answer until the sheet shows it saved.
//
// Everything it writes goes to a temporary home of its own.

#include "ReviewBenchRun.h"

#include "Drellin/App/AppTheme.h"
#include "Drellin/Services/GlossaryManager.h"
#include "Drellin/Views/Components/ScaleButton.h"
#include "Drellin/Views/Settings/GlossaryEditorView.h"
#include "Drellin/Views/Settings/GlossaryEntryRow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>

#include <cstdio>
#include <functional>
#include <memory>

using Constants::Language;

namespace {

constexpr int termCount = 5000;
constexpr int rounds = 5;

Glossary catalogueGlossary()
{
    Glossary glossary;
    for (int i = 0; i < termCount; ++i) {
        GlossaryEntry entry;
        entry.sourceTerm = QStringLiteral("Catalogue term %1").arg(i);
        entry.translations = {{Language::de, QStringLiteral("Katalogbegriff %1").arg(i)},
                              {Language::fr, QStringLiteral("Terme du catalogue %1").arg(i)}};
        if (i % 3 == 0)
            entry.note = QStringLiteral("Used on the product page, screen %1").arg(i % 40);
        glossary.entries.append(entry);
    }
    return glossary;
}

using BenchTiming::paint;

double timed(QWidget &window, const std::function<void(int)> &step, const std::function<void()> &prepare = {})
{
    return BenchTiming::timed(window, rounds, step, prepare);
}

void type(QLineEdit *field, const QString &character)
{
    QKeyEvent press(QEvent::KeyPress, character.at(0).unicode(), Qt::NoModifier, character);
    QApplication::sendEvent(field, &press);
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    ReviewBenchRun::useTemporaryHome(home);
    QApplication app(argc, argv);
    AppTheme::apply(app);

    const QString path = home.filePath(QStringLiteral("glossary/glossary.json"));
    GlossaryManager(path).saveGlossary(catalogueGlossary());
    const QList<Language> languages = Constants::allLanguages();

    // A new store each time, as after a start of the application: the file is read again.
    std::unique_ptr<GlossaryManager> manager;
    std::unique_ptr<GlossaryEditorView> editor;
    QList<double> openTimes;
    for (int round = 0; round < rounds; ++round) {
        editor.reset();
        manager = std::make_unique<GlossaryManager>(path);
        QElapsedTimer timer;
        timer.start();
        editor = std::make_unique<GlossaryEditorView>(languages, nullptr, manager.get());
        editor->show();
        paint(*editor);
        openTimes.append(double(timer.nsecsElapsed()) / 1e6);
    }

    auto *search = editor->findChild<QLineEdit *>(QStringLiteral("glossarySearchField"));
    // "7" keeps about a third of the terms, each a row further narrowing can reuse.
    const double keystroke = timed(
        *editor, [&](int) { type(search, QStringLiteral("7")); }, [&] { search->clear(); });
    const double clearing = timed(
        *editor, [&](int) { search->clear(); }, [&] { search->setText(QStringLiteral("term 49")); });
    search->clear();
    paint(*editor);

    // Each Add starts from a sheet where no term is being written.
    const auto cancelAdding = [&] {
        if (const std::optional<QUuid> id = editor->editingEntryId())
            editor->rowFor(*id)->findChild<ScaleButton *>(QStringLiteral("Cancel"))->click();
    };
    const auto clickAdd = [&] { editor->findChild<ScaleButton *>(QStringLiteral("addTermButton"))->click(); };
    const double adding = timed(
        *editor, [&](int) { clickAdd(); }, cancelAdding);
    // The file is written on the store's thread: a save is timed by the longest time the window
    // does not answer from the click until the sheet shows the term saved, and that whole time.
    QList<double> saveStalls;
    QList<double> saveTimes;
    for (int round = 0; round < rounds; ++round) {
        cancelAdding();
        clickAdd();
        type(editor->rowFor(*editor->editingEntryId())->sourceTermField(), QStringLiteral("B"));
        paint(*editor);
        QElapsedTimer timer;
        timer.start();
        saveStalls.append(BenchTiming::longestStall(
            [&] {
                const QUuid id = *editor->editingEntryId();
                editor->rowFor(id)->findChild<ScaleButton *>(QStringLiteral("Save"))->click();
            },
            [&] { return !editor->editingEntryId(); }));
        paint(*editor);
        saveTimes.append(double(timer.nsecsElapsed()) / 1e6);
    }

    std::printf("glossary editor: %d terms in German and French, medians of %d (goals: open 300 ms, "
                "the rest 100 ms)\n",
                termCount, rounds);
    std::printf("open: %.1f ms\n", ReviewBenchRun::median(openTimes));
    std::printf("search keystroke: %.1f ms\n", keystroke);
    std::printf("clearing the search: %.1f ms\n", clearing);
    std::printf("add: %.1f ms\n", adding);
    std::printf("save stall: %.1f ms (until the sheet shows it saved: %.1f ms)\n",
                ReviewBenchRun::median(saveStalls), ReviewBenchRun::median(saveTimes));
    return 0;
}
