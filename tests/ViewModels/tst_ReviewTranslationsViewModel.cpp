/*
 * Drives the view model behind the review list and the export step. Tests that need units write
 * small XLIFF files to a temporary directory, enter their paths by language in a File, hand the
 * files to a WizardState and build the model on it. Loading goes on in the background, so a test
 * has to wait for isLoadingUnits to turn false before it reads units, figures or export rows.
 * After that it changes filters, pages and search, or rewrites a file and refreshes, and checks
 * that nothing from the earlier state remains.
 */
#include "Drellin/Models/Settings.h"
#include "Drellin/ViewModels/ReviewTranslationsViewModel.h"
#include "ViewModels/ReviewFixtures.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace ReviewFixtures;
using Language = Constants::Language;

namespace {

// Gives the document a path inside the test's directory but writes nothing there; the working
// files with the units are written separately and entered in xliffPaths.
FilePtr makeFile(const QTemporaryDir &dir, const QString &name, const QString &id)
{
    return std::make_shared<File>(name, QUrl::fromLocalFile(dir.filePath(name)), nullptr, id);
}

// The macro keeps processing events while it waits, which lets the background load report back to
// the model. It returns from this helper alone when the time runs out, so the calling test carries
// on, already marked as failed.
void load(ReviewTranslationsViewModel &model)
{
    model.loadUnits();
    QTRY_VERIFY(!model.isLoadingUnits());
}

// Keeps the order of the rows, which the tests rely on to check where the App Store rows stand.
QStringList exportIds(const QList<ReviewTranslationExportItem> &rows)
{
    QStringList ids;
    for (const ReviewTranslationExportItem &row : rows)
        ids.append(row.id());
    return ids;
}

} // namespace

class TestReviewTranslationsViewModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pagesFiltersAndSearch()
    {
        QTemporaryDir dir;
        auto state = std::make_shared<WizardState>();
        const FilePtr big = makeFile(dir, u"big.txt"_s, u"BIG"_s);
        const FilePtr small = makeFile(dir, u"small.txt"_s, u"SMALL"_s);
        QList<Unit> units;
        for (int i = 0; i < 120; ++i)
            units.append({QString::number(i), u"Source %1"_s.arg(i), u"Ziel %1"_s.arg(i)});
        big->xliffPaths().insert(Language::de, writeWorkingFile(dir.filePath(u"big_de.xliff"_s), {units}));
        small->xliffPaths().insert(
            Language::fr,
            writeWorkingFile(dir.filePath(u"small_fr.xliff"_s), {{{u"a"_s, u"Plain ABC text"_s, u"Texte"_s},
                                                                  {u"b"_s, u"Untranslated"_s, std::nullopt},
                                                                  {u"c"_s, u"Scored seven"_s, u"Sept"_s},
                                                                  {u"d"_s, u"Scored eight"_s, u"Huit"_s}}}));
        // Only c and d are judged. Their 7 and 8 give the average of 7.5 below, and they lie on
        // either side of the threshold this test expects, 8.
        small->qualityScores()[Language::fr].insert(u"c"_s, verdict(u"c"_s, 7, {}, 2));
        small->qualityScores()[Language::fr].insert(u"d"_s, verdict(u"d"_s, 8));
        state->setFiles({big, small});
        state->setSelectedLanguages({Language::de, Language::fr});

        ReviewTranslationsViewModel model(state, {});
        // Before loading, an empty list still has one page, so page 1 is a valid current page from
        // the start.
        QCOMPARE(model.totalPages(), 1);
        QVERIFY(model.paginatedUnits().isEmpty());
        QVERIFY(!model.hasActiveFilters());
        QVERIFY(!model.averageScore());
        load(model);

        // 124 units: three pages, the third holding units 101 to 124.
        QCOMPARE(model.totalPages(), 3);
        model.setCurrentPage(3);
        QCOMPARE(model.paginatedUnits().size(), 24);
        // Two full pages of 50 come before, and the sources are numbered from 0, so the 101st unit
        // reads "Source 100".
        QCOMPARE(model.paginatedUnits().first().originalText, u"Source 100"_s);
        // A page past the end is accepted and shows nothing; it is not pulled back to the last
        // page.
        model.setCurrentPage(4);
        QVERIFY(model.paginatedUnits().isEmpty());

        // The current page is still 4 from the step above. Once the filter has changed it has to
        // be 1 again, or the 120 remaining units, three pages, would open on an empty one.
        model.setSelectedFileId(XLIFFUnitContext::fileIdOf(*big));
        model.changeFilter();
        QCOMPARE(model.currentPage(), 1);
        QCOMPARE(model.filteredUnits().size(), 120);
        QVERIFY(model.hasActiveFilters());

        // Filters combine, so the file filter has to be lifted first; with big.txt still chosen no
        // French unit would be left.
        model.setSelectedFileId(ReviewTranslationsViewModel::allFilter());
        model.setSelectedLanguage(u"fr"_s);
        QCOMPARE(model.filteredUnits().size(), 4);
        QCOMPARE(model.filteredCount(), 4);

        // Failed-only keeps judged units below the threshold, and nothing unjudged.
        model.setShowOnlyFailed(true);
        // Unit b has no translation but is left out as well, since it has no score. This is
        // narrower than ReviewStatistics::isFailed, for which a missing translation is a failure.
        QCOMPARE(model.filteredUnits().size(), 1);
        QCOMPARE(model.filteredUnits().first().xliffUnitId(), u"c"_s);
        model.setShowOnlyFailed(false);

        // Search ignores case: "abc" finds the source "Plain ABC text".
        model.setSearchQuery(u"abc"_s);
        QCOMPARE(model.filteredUnits().size(), 1);
        QCOMPARE(model.filteredCount(), 1);
        QCOMPARE(model.paginatedUnits().first().xliffUnitId(), u"a"_s);

        // Clearing keeps the failed-only switch.
        model.setShowOnlyFailed(true);
        model.clearFilters();
        QVERIFY(model.showOnlyFailed());
        // The failed-only switch is still on here, so it does not count as an active filter.
        QVERIFY(!model.hasActiveFilters());
        QCOMPARE(model.selectedLanguage(), u"all"_s);

        // (7 + 8) / 2. The failed-only switch would leave just the 7, so the average is taken over
        // the whole list and not over the filtered one.
        QCOMPARE(model.averageScore(), std::optional(7.5));
        QCOMPARE(model.retranslatedCount(), 1);
        QCOMPARE(model.uniqueFiles().size(), 2);
        QCOMPARE(model.uniqueFiles().at(1).name, u"small.txt"_s);

        // Refresh empties the list at once and loads it again.
        const QUuid trigger = model.refreshTrigger();
        model.refresh();
        QVERIFY(model.allUnits().isEmpty());
        QVERIFY(model.refreshTrigger() != trigger);
        QTRY_COMPARE(model.allUnits().size(), 124);
    }

    // Each keystroke filters again; typing on narrows the last result, deleting or changing
    // another filter or the list must not keep a stale one.
    void searchFollowsEveryKeystroke()
    {
        QTemporaryDir dir;
        auto state = std::make_shared<WizardState>();
        const FilePtr file = makeFile(dir, u"a.txt"_s, u"A"_s);
        const QList<Unit> units = {{u"1"_s, u"Apple pie"_s, u"Apfelkuchen"_s},
                                   {u"2"_s, u"apple"_s, u"Apfel"_s},
                                   {u"3"_s, u"Pineapple"_s, u"Ananas"_s},
                                   {u"4"_s, u"Pie"_s, u"Kuchen"_s}};
        // Kept in a variable because the same file is written again below, to change the list
        // behind an unchanged path.
        const QString dePath = dir.filePath(u"a_de.xliff"_s);
        file->xliffPaths().insert(Language::de, writeWorkingFile(dePath, {units}));
        file->xliffPaths().insert(Language::fr,
                                  writeWorkingFile(dir.filePath(u"a_fr.xliff"_s), {{{u"1"_s, u"Pie"_s, u"Tarte"_s}}}));
        state->setFiles({file});
        ReviewTranslationsViewModel model(state, {});
        load(model);
        model.setSelectedLanguage(u"de"_s);

        // Asks the model anew on each call, so it shows the result for the filters set at that
        // moment.
        const auto ids = [&] {
            QStringList found;
            for (const XLIFFUnitContext &unit : model.filteredUnits())
                found.append(unit.xliffUnitId());
            return found;
        };
        // Search looks at source and translation. "pi" drops unit 2, and "PIE" drops 3, since
        // "Pineapple" has no "pie". Going back to "pi" must bring 3 back, which narrowing the last
        // result could not do. "ap" is as long as "pi" but no continuation of it, so 2 has to
        // return too. "apf" occurs only in the translations "Apfelkuchen" and "Apfel".
        const QList<std::pair<QString, QStringList>> steps = {
            {u"p"_s, {u"1"_s, u"2"_s, u"3"_s, u"4"_s}},
            {u"pi"_s, {u"1"_s, u"3"_s, u"4"_s}},
            {u"PIE"_s, {u"1"_s, u"4"_s}},
            {u"pi"_s, {u"1"_s, u"3"_s, u"4"_s}},
            {u"ap"_s, {u"1"_s, u"2"_s, u"3"_s}},
            {u"apf"_s, {u"1"_s, u"2"_s}},
        };
        for (const auto &[query, expected] : steps) {
            model.setSearchQuery(query);
            QCOMPARE(model.filteredCount(), expected.size());
            QCOMPARE(ids(), expected);
        }

        model.setSelectedLanguage(u"all"_s);
        model.setSearchQuery(u"pie"_s);
        // German units 1 and 4 and the one French unit contain "pie".
        QCOMPARE(model.filteredCount(), 3);
        // The query stays while the language changes, so the result must be narrowed anew. The
        // French unit shares the id "1" with a German one; ids are distinct only within a file and
        // language here.
        model.setSelectedLanguage(u"fr"_s);
        QCOMPARE(ids(), QStringList{u"1"_s});

        // A list loaded again after its files changed is searched afresh.
        model.setSelectedLanguage(u"de"_s);
        // The new unit still contains "pie", the query in force, so it has to show up after the
        // refresh without the query being set again.
        writeWorkingFile(dePath, {{{u"1"_s, u"Cherry pie"_s, u"Kirschkuchen"_s}}});
        model.refresh();
        // The refresh empties the list at once, so the wait asks for both an ended load and a list
        // with units in it.
        QTRY_VERIFY(!model.isLoadingUnits() && !model.allUnits().isEmpty());
        QCOMPARE(ids(), QStringList{u"1"_s});
        model.setSearchQuery(u"cherry pie"_s);
        QCOMPARE(ids(), QStringList{u"1"_s});
        // "apple" matched three units of the old list and matches none of the new one; a hit here
        // would come from units kept from before the refresh.
        model.setSearchQuery(u"apple"_s);
        QVERIFY(ids().isEmpty());
    }

    void expandedRowsToggle()
    {
        // Expanded rows and pages are the model's own state, so an empty wizard state is enough
        // and nothing is loaded.
        ReviewTranslationsViewModel model(std::make_shared<WizardState>(), {});
        QSignalSpy changes(&model, &ReviewTranslationsViewModel::expandedUnitsChanged);
        model.toggleUnitExpanded(u"x"_s);
        // The second call with the same id collapses the row again, and both calls announce a
        // change.
        model.toggleUnitExpanded(u"x"_s);
        QVERIFY(model.expandedUnits().isEmpty());
        QCOMPARE(changes.size(), 2);
        QSignalSpy pages(&model, &ReviewTranslationsViewModel::currentPageChanged);
        // Page 1 is already current, so neither setting it nor changing a filter may emit the
        // signal.
        model.setCurrentPage(1);
        model.changeFilter();
        QCOMPARE(pages.size(), 0);
    }

    void exportRowsGroupAppStoreFields()
    {
        QTemporaryDir dir;
        auto state = std::make_shared<WizardState>();
        const FilePtr markdown = makeFile(dir, u"notes.md"_s, u"MD"_s);
        const FilePtr description = makeFile(dir, u"description.json"_s, u"DESC"_s);
        const FilePtr keywords = makeFile(dir, u"keywords.json"_s, u"KEY"_s);
        const FilePtr google = makeFile(dir, u"Doc.json"_s, u"GDOC"_s);
        description->setType(Constants::TextMimeType::appStoreConnect);
        keywords->setType(Constants::TextMimeType::appStoreConnect);
        // This document is a .json file too, yet it gets a row of its own: grouping goes by type,
        // not by extension.
        google->setType(Constants::TextMimeType::googleDoc);

        // The working file is named after the document's id and the language, so no two calls
        // below write to the same path.
        const auto translated = [&](const FilePtr &file, Language language, const QList<Unit> &units) {
            file->xliffPaths().insert(
                language,
                writeWorkingFile(dir.filePath(file->id() + Constants::rawValue(language)), {units}));
        };
        translated(markdown, Language::de,
                   {{u"1"_s, u"# Title"_s, u"# Titel"_s}, {u"2"_s, u"Blank"_s, u"   "_s}});
        translated(description, Language::de,
                   {{u"1"_s, u"Great"_s, u"Toll"_s}, {u"2"_s, u"App"_s, u"App"_s}});
        translated(description, Language::fr, {{u"1"_s, u"Great"_s, u"Super"_s}});
        translated(keywords, Language::de, {{u"1"_s, u"fast"_s, u"schnell"_s}});
        // nullopt leaves the unit without a translation, which makes the French App Store row
        // incomplete.
        translated(keywords, Language::fr, {{u"1"_s, u"fast"_s, std::nullopt}});
        translated(google, Language::de, {{u"1"_s, u"Text"_s, u"Text"_s}});
        state->setFiles({description, markdown, keywords, google});

        ReviewTranslationsViewModel model(state, {});
        load(model);
        const QList<ReviewTranslationExportItem> rows = model.exportItems();
        // The App Store rows come after all others, one per language.
        const QStringList ids = exportIds(rows);
        QCOMPARE(ids.mid(0, 2), QStringList({u"MD-de"_s, u"GDOC-de"_s}));
        // Only the set is compared, so the order of the two App Store rows among themselves is
        // left open; the lookups below find them by id.
        QCOMPARE(QSet<QString>(ids.cbegin() + 2, ids.cend()), QSet<QString>({u"asc-de"_s, u"asc-fr"_s}));
        QCOMPARE(rows.at(0).unitCount(), 1); // a blank translation is not exported
        QCOMPARE(rows.at(0).displayName(), u"notes_German.md"_s);
        QVERIFY(!rows.at(1).isASCGroup());

        // The check of the ids above has ended the test if one is missing, so indexOf cannot give
        // -1 here. The references stay valid because rows is a constant local list.
        const ReviewTranslationExportItem &german = rows.at(ids.indexOf(u"asc-de"_s));
        const ReviewTranslationExportItem &french = rows.at(ids.indexOf(u"asc-fr"_s));
        QVERIFY(german.isASCGroup());
        QCOMPARE(german.displayName(), u"App Store Metadata"_s);
        QCOMPARE(german.unitCount(), 3);
        QCOMPARE(german.ascFiles->size(), 2);
        QCOMPARE(german.languageLabel(), u"DE"_s);
        // The French keywords have no translated unit: they belong to the French row, which is
        // incomplete, and only the description's unit counts as translated.
        QCOMPARE(french.ascFiles->size(), 2);
        QCOMPARE(french.ascFiles->first(), description);
        QCOMPARE(french.unitCount(), 1);
        QVERIFY(!french.isComplete());

        // The export step's list counts the same rows as it reads the files, and holds no unit.
        const auto summary = [](const QList<ReviewTranslationExportItem> &items) {
            QStringList lines;
            for (const ReviewTranslationExportItem &item : items)
                lines.append(item.id() % u' ' % QString::number(item.unitCount()) % u' ' %
                             QString::number(item.untranslatedCount) % u' ' %
                             QString::number(item.ascFiles.value_or(QList<FilePtr>()).size()));
            return lines;
        };
        // With rows off the model keeps no units, yet its export rows must agree with those of the
        // full list.
        ReviewTranslationsViewModel counted(state, {}, nullptr, {.exportItems = true, .rows = false});
        load(counted);
        QCOMPARE(summary(counted.exportItems()), summary(rows));
        QVERIFY(counted.allUnits().isEmpty());

        // An empty group is still a group; a name without extension exports as text.
        const ReviewTranslationExportItem group(u"asc-fr"_s, description, Language::zhHans, 0,
                                                QList<FilePtr>());
        QVERIFY(group.isASCGroup());
        // The label follows the language passed in, zhHans, and not the "fr" in the id.
        QCOMPARE(group.languageLabel(), u"ZH-HANS"_s);
        const auto bare = makeFile(dir, u"README"_s, u"R"_s);
        QVERIFY(
            ReviewTranslationExportItem(u"R-de"_s, bare, Language::de, 1).displayName().endsWith(u".txt"_s));
    }

    // The export step reads its rows on every change of its state: they are made with the list,
    // on the pool, once per load, and follow the list when it is emptied or loaded again.
    void exportRowsAreMadeWithTheList()
    {
        QTemporaryDir dir;
        auto state = std::make_shared<WizardState>();
        const FilePtr file = makeFile(dir, u"t.txt"_s, u"T"_s);
        const QString path = dir.filePath(u"t_de.xliff"_s);
        file->xliffPaths().insert(
            Language::de, writeWorkingFile(path, {{{u"a"_s, u"A"_s, u"Ah"_s}, {u"b"_s, u"B"_s, u"Be"_s}}}));
        state->setFiles({file});
        ReviewTranslationsViewModel model(state, {});
        // Reading the rows before a load gives an empty list and starts nothing.
        QVERIFY(model.exportItems().isEmpty());
        load(model);
        const QList<ReviewTranslationExportItem> rows = model.exportItems();
        QCOMPARE(exportIds(rows), QStringList{u"T-de"_s});
        QCOMPARE(rows.first().unitCount(), 2);
        QVERIFY(rows.first().isComplete());
        QCOMPARE(rows.first().displayName(), u"t_German.txt"_s);
        // Every read hands out the rows made with the list, without going over its units again.
        QCOMPARE(model.exportItems().constData(), rows.constData());

        // The file has to be rewritten before the refresh reads it. Unit b loses its translation,
        // which turns the row from 2 translated units into 1 translated and 1 untranslated.
        writeWorkingFile(path, {{{u"a"_s, u"A"_s, u"Ah"_s}, {u"b"_s, u"B"_s, std::nullopt}}});
        model.refresh();
        // The rows go together with the list as the refresh begins, so old rows do not stand
        // beside an emptied list.
        QVERIFY(model.exportItems().isEmpty());
        QTRY_VERIFY(!model.isLoadingUnits());
        QCOMPARE(model.exportItems().size(), 1);
        QCOMPARE(model.exportItems().first().unitCount(), 1);
        QCOMPARE(model.exportItems().first().untranslatedCount, 1);
    }

    // The export step goes when the wizard goes back or starts anew: its rows go on the pool.
    void aClosedListLetsGoOfItsRowsOnThePool()
    {
        // The helper builds the model through this factory, so it decides itself when the model is
        // made.
        QThread *const goneOn =
            threadLettingGoOfClosedRows<ReviewTranslationsViewModel>([](std::shared_ptr<WizardState> state) {
                return std::make_unique<ReviewTranslationsViewModel>(state, nullptr);
            });
        // Checked first because a null pointer also differs from the current thread and would let
        // the next check pass.
        QVERIFY(goneOn);
        QVERIFY(goneOn != QThread::currentThread());
    }

    void failedOnlyUsesTheStoredThreshold()
    {
        QTemporaryDir dir;
        auto state = std::make_shared<WizardState>();
        const FilePtr file = makeFile(dir, u"t.txt"_s, u"T"_s);
        file->xliffPaths().insert(Language::de,
                                  writeWorkingFile(dir.filePath(u"t_de.xliff"_s),
                                                   {{{u"a"_s, u"A"_s, u"A"_s}, {u"b"_s, u"B"_s, u"B"_s}}}));
        file->qualityScores()[Language::de].insert(u"a"_s, verdict(u"a"_s, 5));
        file->qualityScores()[Language::de].insert(u"b"_s, verdict(u"b"_s, 3));
        state->setFiles({file});
        // The scores 5 and 3 are chosen around this value: 5 meets the threshold and passes, so
        // only b is left. The setting is shared and stays at 5 afterwards, while
        // pagesFiltersAndSearch needs a 7 to fail, so this test has to run after that one. Qt Test
        // runs slots in the order they are declared.
        Settings::updateShared([](Settings &settings) { settings.scoreThreshold = 5; });

        ReviewTranslationsViewModel model(state, {});
        load(model);
        model.setShowOnlyFailed(true);
        QCOMPARE(model.filteredUnits().size(), 1);
        QCOMPARE(model.filteredUnits().first().xliffUnitId(), u"b"_s);
    }
};

// A core application is enough here: it supplies the event loop that loading and the waiting
// macros need, without a window system.
QTEST_GUILESS_MAIN(TestReviewTranslationsViewModel)
#include "tst_ReviewTranslationsViewModel.moc"
