#pragma once

// A wizard run as it reaches the review step: the plain-text, Markdown and string-catalogue
// documents of tests/fixtures/review/screen, each turned into working files for German and
// French by the real format strategies (with their skeletons), every translated unit's target
// being the language's tag in brackets before the source ("[DE] Hello world."), and the
// judge's verdicts of the run; and the review screen over that run.

#include "Drellin/Models/WizardState.h"
#include "Drellin/Models/XLIFFDocument.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Drellin/Utilities/XLIFFStrategies/XLIFFStrategyFactory.h"
#include "Drellin/ViewModels/UnifiedReviewViewModel.h"
#include "Drellin/Views/Wizard/Review/FilePreviewRenderer.h"
#include "Drellin/Views/Wizard/Review/RetranslateDialog.h"
#include "Drellin/Views/Wizard/Review/ReviewContainerView.h"
#include "Drellin/Views/Wizard/Review/ReviewDetailPane.h"
#include "Drellin/Views/Wizard/Review/ReviewSidebar.h"
#include "Drellin/Views/Wizard/Review/SidebarListModel.h"
#include "Drellin/Views/Wizard/Review/TranslationTextView.h"
#include "Drellin/Views/Wizard/Review/TranslationUnitSheetView.h"
#include "support/TestEnvironment.h"
#include "support/WizardTestSupport.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>

namespace ReviewScreenFixture {

using Constants::Language;

inline const QList<Language> languages = {Language::de, Language::fr};

inline QString marker(Language language)
{
    return QLatin1Char('[') + Constants::rawValue(language).toUpper() + QStringLiteral("] ");
}

// What the judge said of one unit, by its position in the document; none = no verdict.
struct Verdict
{
    std::optional<qint64> score;
    bool translated{true};
};

struct Run
{
    std::unique_ptr<QTemporaryDir> dir{std::make_unique<QTemporaryDir>()};
    std::shared_ptr<WizardState> state{std::make_shared<WizardState>()};
    FilePtr notes;
    FilePtr guide;
    FilePtr strings;

    QList<XLIFFTranslationUnit> units(const FilePtr &file, Language language) const
    {
        return XLIFFDocument::read(file->xliffPaths().value(language)).files.value(0).body.translationUnits;
    }
};

inline FilePtr addDocument(Run &run, const QString &name, const QList<Verdict> &verdicts)
{
    const QString source = run.dir->filePath(name);
    FileAccess::writeAtomically(
        source, FileAccess::readAll(TestEnvironment::fixture(QStringLiteral("review/screen/") + name)));
    auto file = std::make_shared<File>(name, QUrl::fromLocalFile(source));
    for (Language language : languages) {
        const QUrl working = QUrl::fromLocalFile(run.dir->filePath(
            file->id() + QLatin1Char('_') + Constants::rawValue(language) + QStringLiteral(".xliff")));
        const int count = XLIFFStrategyFactory::strategy(file->type(), file->configuration())
                              ->writeXLIFF(QUrl::fromLocalFile(source), working, Language::enUS, language,
                                           Constants::TokenUnit::sentence);
        XLIFFDocument document = XLIFFDocument::read(working);
        File::UnitScores scores;
        QList<XLIFFTranslationUnit> &units = document.files[0].body.translationUnits;
        for (qsizetype index = 0; index < units.size(); ++index) {
            XLIFFTranslationUnit &unit = units[index];
            const Verdict verdict = verdicts.value(index);
            unit.target =
                verdict.translated ? std::optional<QString>(marker(language) + unit.source) : std::nullopt;
            if (verdict.score) {
                scores.insert(unit.id,
                              UnitQualityScore(unit.id, *verdict.score, QStringLiteral("Keep the tone."),
                                               QStringLiteral("Reads naturally."), 1,
                                               QStringLiteral("Back: ") + unit.source));
            }
        }
        FileAccess::writeAtomically(working.toLocalFile(), document.xmlData());
        file->xliffPaths().insert(language, working);
        file->xliffUnitCounts().insert(language, count);
        file->qualityScores().insert(language, scores);
    }
    return file;
}

// notes.txt: three sentences scored 10, 7 and 4 (average 7). guide.md: three blocks scored 9 and
// 8, the last one not judged (average 8.5, drawn as 8). strings.xcstrings: the two
// plural forms of "Files" scored 9 and 6, "Greeting" translated but not judged, "Save" not
// translated and scored 2 (average 7.5: a verdict of a unit without a translation counts for nothing).
// French counts have a "many" form as well, so the catalogue has one unit more in French (its
// verdicts then fall one unit later): 21 units in all.
inline constexpr qsizetype unitCount = 21;

inline std::unique_ptr<Run> open()
{
    auto run = std::make_unique<Run>();
    run->notes = addDocument(*run, QStringLiteral("notes.txt"), {{10}, {7}, {4}});
    run->guide = addDocument(*run, QStringLiteral("guide.md"), {{9}, {8}, {}});
    run->strings =
        addDocument(*run, QStringLiteral("strings.xcstrings"), {{9}, {6}, {std::nullopt}, {2, false}});
    run->state->setFiles({run->notes, run->guide, run->strings});
    run->state->setSelectedLanguages({languages.begin(), languages.end()});
    return run;
}

inline QString headerId(const FilePtr &file)
{
    return QStringLiteral("header-") + XLIFFUnitContext::fileIdOf(*file);
}

// The review step's screen over the run, counting its exports.
struct Screen
{
    std::unique_ptr<Run> run{ReviewScreenFixture::open()};
    std::unique_ptr<ReviewContainerView> view;
    int exports{0};

    UnifiedReviewViewModel &model() const { return view->viewModel(); }
    ReviewSidebar &sidebar() const { return *view->sidebar(); }
    ReviewDetailPane &pane() const { return *view->detailPane(); }
    TranslationTextView &text() const { return *pane().renderer()->textView(); }

    bool clickRow(const QString &itemId) const
    {
        return WizardTestSupport::clickSidebarRow(sidebar(), itemId);
    }

    const SidebarItem *item(const QString &itemId) const
    {
        const int row = sidebar().listModel()->rowOf(itemId);
        return row < 0 ? nullptr : &sidebar().listModel()->item(row);
    }

    // The sidebar row id of the unit with this source text in the selected language.
    QString contextId(const QString &source) const
    {
        const std::optional<XLIFFUnitContext> unit = unitWithSource(source);
        return unit ? unit->id() : QString();
    }

    // The name the review model knows that unit by.
    UnitKey keyOf(const QString &source) const
    {
        const std::optional<XLIFFUnitContext> unit = unitWithSource(source);
        return unit ? unit->key() : UnitKey();
    }

    std::optional<XLIFFUnitContext> unitWithSource(const QString &source) const
    {
        for (const XLIFFUnitContext &unit : model().unitsForLanguage()) {
            if (unit.originalText == source)
                return unit;
        }
        return std::nullopt;
    }
};

// Shows the screen at 1280 x 800 and waits until every unit is in and the first document, which
// is selected by then, is on screen.
template <typename S = Screen> std::unique_ptr<S> openScreen()
{
    auto screen = std::make_unique<S>();
    S *raw = screen.get();
    screen->view = std::make_unique<ReviewContainerView>(
        screen->run->state, ReviewContainerView::RetranslateAction(),
        ReviewContainerView::RetranslateUnitAction(), [raw] { ++raw->exports; });
    screen->view->resize(1280, 800);
    screen->view->show();
    if (!QTest::qWaitForWindowExposed(screen->view.get()))
        return nullptr;
    if (!QTest::qWaitFor([raw] {
            return !raw->model().isLoadingUnits() && raw->model().allUnits().size() == unitCount &&
                   raw->text().text().contains(QStringLiteral("[DE] Hello world.")) &&
                   raw->sidebar().listModel()->rowCount() == 6;
        })) {
        qWarning() << "opened:" << raw->model().isLoadingUnits() << raw->model().allUnits().size()
                   << raw->text().text() << raw->sidebar().listModel()->rowCount();
        return nullptr;
    }
    return screen;
}

// Presses Tab where the focus is until `reached` holds for the focused widget, a round at most.
inline bool tabUntil(const std::function<bool(QWidget *)> &reached)
{
    for (int step = 0; step < 40; ++step) {
        QWidget *focus = QApplication::focusWidget();
        if (!focus)
            return false;
        if (reached(focus))
            return true;
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    return false;
}

// Types `text` into the editor from the keyboard: after all it holds, or in place of it.
inline void typeFromKeyboard(QPlainTextEdit *editor, const QString &text, bool replace)
{
    if (replace) {
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(editor, Qt::Key_Delete);
    } else {
        QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
    }
    QTest::keyClicks(editor, text);
}

// "Retranslate" in the unit's sheet, then the dialog's "Retranslate" without a note.
inline void retranslateWithoutNote(TranslationUnitSheetView *sheet)
{
    WizardTestSupport::click(sheet->retranslateButton());
    WizardTestSupport::click(sheet->retranslateDialog()->retranslateButton());
}

} // namespace ReviewScreenFixture
