// The review list screen's header over working files made by the real converter: the file and
// language menus, the search field, "Failed Only", the filter chips and "Clear all", the view
// mode switch and the retry button.
#include "ReviewListFixture.h"

#include "Drellin/App/AppTheme.h"
#include "Drellin/Models/Settings.h"
#include "Drellin/Utilities/FileAccess.h"
#include "support/WizardTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QtTest>

using namespace ReviewListFixture;

namespace {

// Joins each entry's label with its data, so one comparison covers both what the user reads and
// the value the filter gets, as in "All Files = all".
QStringList menuEntries(const QComboBox *menu)
{
    QStringList entries;
    for (int i = 0; i < menu->count(); ++i)
        entries.append(menu->itemText(i) + QStringLiteral(" = ") + menu->itemData(i).toString());
    return entries;
}

// Setting the index from code doesn't emit activated(), which QComboBox keeps for a choice by the
// user, so the signal is emitted by hand. An index of -1, as findData() gives for a value it can't
// find, would clear the selection instead.
void chooseAnswer(QComboBox *menu, int index)
{
    menu->setCurrentIndex(index);
    Q_EMIT menu->activated(index);
}

} // namespace

class TestReviewTranslationsView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        AppTheme::apply(*qApp);
        // Fixes the default locale, so that texts depending on it come out the same on any
        // machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    // The shared settings outlive a test, and retryButtonShowsWhileAUnitFailed() leaves a
    // threshold of 10 behind. Starting from defaults keeps the tests independent of their order.
    // setShared() must return something false here, which the tests take as success.
    void init() { QVERIFY(!Settings::setShared(Settings())); }

    void menusShowForTwoOrMoreChoices_data()
    {
        QTest::addColumn<int>("files");
        QTest::addColumn<QList<Language>>("languages");
        QTest::addColumn<bool>("fileMenu");
        QTest::addColumn<bool>("languageMenu");
        // The two menus are decided separately: one file in two languages shows the language menu
        // alone, two files in one language the file menu alone.
        QTest::newRow("one file, several languages")
            << 1 << QList{Language::de, Language::zhHans} << false << true;
        QTest::newRow("several files, one language") << 2 << QList{Language::de} << true << false;
        QTest::newRow("one file, one language") << 1 << QList{Language::de} << false << false;
    }
    void menusShowForTwoOrMoreChoices()
    {
        QFETCH(int, files);
        QFETCH(QList<Language>, languages);
        QFETCH(bool, fileMenu);
        QFETCH(bool, languageMenu);
        Run run;
        for (int i = 0; i < files; ++i)
            run.add(QStringLiteral("doc%1.txt").arg(i + 1), 3, languages);
        Screen screen(run);
        QVERIFY(screen.loaded());
        QCOMPARE(screen.shown(QStringLiteral("reviewListFileMenu")), fileMenu);
        QCOMPARE(screen.shown(QStringLiteral("reviewListLanguageMenu")), languageMenu);
        // These controls don't depend on how many files or languages there are, so they are
        // expected for all data rows.
        QVERIFY(screen.shown(QStringLiteral("failedOnlyCheckbox")));
        QVERIFY(screen.shown(QStringLiteral("compactButton")));
        QVERIFY(screen.shown(QStringLiteral("detailedButton")));
        // Each file has three units per language, and each pair of unit and language is a row of
        // its own: one file in two languages gives 3 * 1 * 2 = 6 rows.
        QCOMPARE(screen.view.rows().size(), 3 * files * languages.size());
    }

    void anUnreadableWorkingFileIsNamedAboveTheList()
    {
        Run run;
        run.add(QStringLiteral("readable.txt"), 2, {Language::de});
        const FilePtr broken = run.add(QStringLiteral("broken.txt"), 2, {Language::de});
        // The working file is damaged after the run has made it and before the screen is built, so
        // that loading meets XML that breaks off inside a tag.
        FileAccess::writeAtomically(broken->xliffPaths().value(Language::de).toLocalFile(), "<xliff><file");
        Screen screen(run);
        QVERIFY(screen.loaded());
        // Its units are missing, and the screen says why.
        QCOMPARE(screen.view.rows().size(), 2);
        // Just the start of the text is compared, up to the colon. The reason that follows it is
        // left open.
        QVERIFY(screen.shown(QStringLiteral("unreadableFilesNotice")));
        QVERIFY(screen.text(QStringLiteral("unreadableFilesText"))
                    .startsWith(QStringLiteral("\u201Cbroken.txt\u201D (German) could not be read: ")));
    }

    void menusChooseByTagAndShowTheChips()
    {
        // Two and three units in two languages make ten rows. Chinese alone leaves 2 + 3 = 5, and
        // guide.txt on top of that leaves 2, so the counts below show that the two filters work
        // together.
        Run run;
        const FilePtr guide = run.add(QStringLiteral("guide.txt"), 2, {Language::de, Language::zhHans});
        run.add(QStringLiteral("notes.txt"), 3, {Language::de, Language::zhHans});
        Screen screen(run);
        QVERIFY(screen.loaded());
        auto *files = screen.find<QComboBox>(QStringLiteral("reviewListFileMenu"));
        auto *languages = screen.find<QComboBox>(QStringLiteral("reviewListLanguageMenu"));
        // The menu filters by this id and not by the file name, so the entry is looked up by its
        // data later on.
        const QString guideId = XLIFFUnitContext::fileIdOf(*guide);
        QCOMPARE(menuEntries(files).first(), QStringLiteral("All Files = all"));
        QVERIFY(menuEntries(files).contains(QStringLiteral("guide.txt = ") + guideId));
        QVERIFY(menuEntries(languages).contains(QStringLiteral("ZH-HANS = zh-Hans")));
        QVERIFY(!screen.shown(QStringLiteral("activeFilters")));

        // Found by the tag "zh-Hans" that the entry carries as data; its label is the upper-case
        // "ZH-HANS".
        chooseAnswer(languages, languages->findData(QStringLiteral("zh-Hans")));
        QCOMPARE(screen.model().selectedLanguage(), QStringLiteral("zh-Hans"));
        // The model has the choice at once, while the chip and the rows follow later and are
        // waited for.
        QTRY_VERIFY(screen.shown(QStringLiteral("languageChip")));
        QCOMPARE(screen.text(QStringLiteral("languageChip")), QStringLiteral("Language: ZH-HANS"));
        QTRY_COMPARE(screen.view.rows().size(), 5);

        chooseAnswer(files, files->findData(guideId));
        QTRY_COMPARE(screen.view.rows().size(), 2);
        QCOMPARE(screen.text(QStringLiteral("fileChip")), QStringLiteral("File: guide.txt"));
        for (TranslationUnitRow *row : screen.view.rows())
            QCOMPARE(row->unit().fileName(), QStringLiteral("guide.txt"));

        // A file id that names no file of the run: the row stays, without a file chip.
        screen.model().setSelectedFileId(QStringLiteral("file:///nowhere.txt"));
        QTRY_VERIFY(!screen.shown(QStringLiteral("fileChip")));
        QVERIFY(screen.shown(QStringLiteral("activeFilters")));
        // No entry carries that id, so the menu must show no choice instead of staying on
        // guide.txt.
        QCOMPARE(files->currentIndex(), -1);
        QTRY_VERIFY(screen.shown(QStringLiteral("emptyState")));
        QCOMPARE(screen.text(QStringLiteral("emptyStateMessage")),
                 QStringLiteral("Try adjusting your filters or search query"));
        WizardTestSupport::grab(&screen.view, QStringLiteral("review-list-filtered-empty"));
    }

    void filterEditsGoBackToTheFirstPage()
    {
        Run run;
        // With a score of 6 all 120 units are below the default threshold of 8, so "Failed Only"
        // hides none of them. The return to page 1 is then due to the filter change itself and not
        // to a shorter list.
        run.add(QStringLiteral("long.txt"), 120, {Language::de}, scoredAll(6));
        Screen screen(run);
        QVERIFY(screen.loaded());
        ReviewTranslationsViewModel &model = screen.model();
        auto *search = screen.find<QLineEdit>(QStringLiteral("reviewListSearchField"));
        QCOMPARE(search->placeholderText(), QStringLiteral("Search in original or translated text..."));

        // Every keystroke is a new filter.
        model.setCurrentPage(3);
        // The query and the page are checked right after the key, without waiting: the field must
        // hand its text on at once.
        QTest::keyClick(search, Qt::Key_S);
        QCOMPARE(model.searchQuery(), QStringLiteral("s"));
        QCOMPARE(model.currentPage(), 1);
        model.setCurrentPage(2);
        QTest::keyClick(search, Qt::Key_E);
        QCOMPARE(model.currentPage(), 1);
        QTRY_COMPARE(screen.text(QStringLiteral("searchChip")), QStringLiteral("Search: \"se\""));

        // The view mode keeps the page.
        model.setCurrentPage(2);
        WizardTestSupport::click(screen.button(QStringLiteral("detailedButton")));
        QCOMPARE(model.viewMode(), Constants::ViewMode::detailed);
        QCOMPARE(model.currentPage(), 2);
        WizardTestSupport::click(screen.button(QStringLiteral("compactButton")));
        QCOMPARE(model.viewMode(), Constants::ViewMode::compact);
        QCOMPARE(model.currentPage(), 2);

        // "Failed Only" filters and resets the page, but names no chip.
        auto *failedOnly = screen.find<QCheckBox>(QStringLiteral("failedOnlyCheckbox"));
        QCOMPARE(failedOnly->text(), QStringLiteral("Failed Only"));
        // The search is emptied before the page is set, because a changed query goes back to page
        // 1 itself and would hide what the checkbox does. It also leaves no other filter that
        // could keep the chips' row in sight.
        search->clear();
        model.setSearchQuery(QString());
        model.setCurrentPage(3);
        failedOnly->click();
        QVERIFY(model.showOnlyFailed());
        QCOMPARE(model.currentPage(), 1);
        QTRY_VERIFY(!screen.shown(QStringLiteral("activeFilters")));

        // "Clear all" leaves "Failed Only" on.
        model.setSearchQuery(QStringLiteral("Sentence 1"));
        model.setSelectedLanguage(QStringLiteral("de"));
        // Set after the two filters, so that "Clear all" still has a page to reset.
        model.setCurrentPage(2);
        QTRY_VERIFY(screen.shown(QStringLiteral("activeFilters")));
        // The query was set on the model here, not typed, so this checks the way back from the
        // model to the field.
        QCOMPARE(search->text(), QStringLiteral("Sentence 1"));
        WizardTestSupport::click(screen.button(QStringLiteral("clearAllButton")));
        QCOMPARE(model.searchQuery(), QString());
        QCOMPARE(model.selectedFileId(), QStringLiteral("all"));
        QCOMPARE(model.selectedLanguage(), QStringLiteral("all"));
        QCOMPARE(model.currentPage(), 1);
        QVERIFY(model.showOnlyFailed());
        QTRY_VERIFY(!screen.shown(QStringLiteral("activeFilters")));
        QCOMPARE(search->text(), QString());
        QVERIFY(failedOnly->isChecked());
    }

    // The query must reach the chip unchanged. Quotes are not escaped, so the first row reads
    // Search: "say "hi"", and spaces are not trimmed, so even a query of three spaces counts as a
    // filter and gets a chip.
    void searchChipShowsTheQueryAsTyped_data()
    {
        QTest::addColumn<QString>("query");
        QTest::newRow("quotes") << QStringLiteral("say \"hi\"");
        QTest::newRow("spaces only") << QStringLiteral("   ");
        QTest::newRow("untrimmed") << QStringLiteral(" of ");
    }
    void searchChipShowsTheQueryAsTyped()
    {
        QFETCH(QString, query);
        Run run;
        run.add(QStringLiteral("notes.txt"), 2, {Language::de});
        Screen screen(run);
        QVERIFY(screen.loaded());
        QTest::keyClicks(screen.find<QLineEdit>(QStringLiteral("reviewListSearchField")), query);
        QCOMPARE(screen.model().searchQuery(), query);
        QTRY_VERIFY(screen.shown(QStringLiteral("searchChip")));
        QCOMPARE(screen.text(QStringLiteral("searchChip")), QStringLiteral("Search: \"") + query + u'"');
    }

    // A missing translation counts as failed without any verdict. A translated unit fails when its
    // score is below the threshold, which is 8 by default: 7 fails, 8 does not. A score of -1
    // stands for "never judged" and must not be read as a low score.
    void retryButtonShowsWhileAUnitFailed_data()
    {
        QTest::addColumn<QString>("translation");
        QTest::addColumn<qint64>("score");
        QTest::addColumn<bool>("shown");
        // The scores are cast because the values streamed into a row must have exactly the type of
        // their column.
        QTest::newRow("all judged well") << QStringLiteral("[de] ok") << qint64(9) << false;
        QTest::newRow("untranslated, never judged") << QString() << qint64(-1) << true;
        QTest::newRow("judged at the threshold") << QStringLiteral("[de] ok") << qint64(8) << false;
        QTest::newRow("judged below the threshold") << QStringLiteral("[de] ok") << qint64(7) << true;
        QTest::newRow("translated, never judged") << QStringLiteral("[de] ok") << qint64(-1) << false;
    }
    void retryButtonShowsWhileAUnitFailed()
    {
        QFETCH(QString, translation);
        QFETCH(qint64, score);
        QFETCH(bool, shown);
        Run run;
        // These units never fail at the default threshold, so whether the button shows depends on
        // the one unit in the second document.
        run.add(QStringLiteral("good.txt"), 3, {Language::de}, scoredAll(9));
        // The third unit of the second document is the one in question.
        run.add(
            QStringLiteral("odd.txt"), 3, {Language::de},
            [score](int position, const QString &id) {
                // The neighbours get a 10 and a translation, which leaves position 2, "Sentence
                // 3", as the only unit that can fail.
                return std::optional(UnitQualityScore(id, position == 2 ? score : 10, {}, {}, 1));
            },
            [translation](const QString &source) {
                return source.startsWith(QStringLiteral("Sentence 3")) ? translation
                                                                       : QStringLiteral("[de] ok");
            });
        Screen screen(run);
        QVERIFY(screen.loaded());
        QCOMPARE(screen.shown(QStringLiteral("retryAllFailedButton")), shown);
        if (shown)
            QCOMPARE(screen.button(QStringLiteral("retryAllFailedButton"))->text(),
                     QStringLiteral("Retry All Failed"));

        // The threshold is the user's, read anew.
        Settings settings = Settings::shared();
        // At 10 the 9s of good.txt are below the threshold too, so the button must now show for
        // all data rows, also for those that began without it.
        settings.scoreThreshold = 10;
        QVERIFY(!Settings::setShared(settings));
        // All the sources begin with "Sentence", so this query drops no unit. Its purpose is to
        // make the model filter again and pick up the new threshold.
        screen.model().setSearchQuery(QStringLiteral("Sentence"));
        QTRY_VERIFY(screen.shown(QStringLiteral("retryAllFailedButton")));
    }
};

// The moc file is included after the class because a class with Q_OBJECT defined in a .cpp file
// needs its generated code in the same translation unit.
QTEST_MAIN(TestReviewTranslationsView)
#include "tst_ReviewTranslationsView.moc"
