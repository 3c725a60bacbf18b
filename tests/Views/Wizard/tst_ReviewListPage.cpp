// The review list screen's page over working files made by the real converter: paging with its
// five-page window, rows kept and reused across pages and reloads, the quality summary, the
// empty state, compact and detailed rows, and the export footer.
#include "ReviewListFixture.h"

#include "Drellin/App/AppTheme.h"
#include "Drellin/Models/Settings.h"
#include "Drellin/Views/Components/ReviewButton.h"
#include "Drellin/Views/Components/SymbolIcon.h"
#include "Drellin/Views/Components/TextBox.h"
#include "support/WizardTestSupport.h"

#include <QApplication>
#include <QLayout>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

using namespace ReviewListFixture;

namespace {

// The colour a label's style sheet gives its text.
QColor textColour(const QLabel *label)
{
    // Matches only whole-number channels with no space after the commas, so "color:
    // rgba(12,34,56,255)" gives a colour while an alpha written as 0.5 does not match. A label
    // without such a colour yields an invalid QColor.
    static const QRegularExpression rgba(QStringLiteral("color: rgba\\((\\d+),(\\d+),(\\d+),(\\d+)\\)"));
    const QRegularExpressionMatch match = rgba.match(label->styleSheet());
    return match.hasMatch() ? QColor(match.captured(1).toInt(), match.captured(2).toInt(),
                                     match.captured(3).toInt(), match.captured(4).toInt())
                            : QColor();
}

// Counts the times a widget is shown.
class ShowCounter : public QObject
{
public:
    // The counter does not own the widget, and Qt drops the filter when the counter is destroyed,
    // so it can live on a test's stack.
    explicit ShowCounter(QWidget *widget) { widget->installEventFilter(this); }
    int count{0};

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Counting events catches a widget that is shown and hidden again between two checks,
        // which a look at its final visibility would miss.
        if (event->type() == QEvent::Show)
            ++count;
        // False passes the event on, so the watched widget still behaves as usual.
        return false;
    }
};

} // namespace

// Each test builds a Run of files first and a Screen over it second, so the screen is destroyed
// before the run. The model's own values are mostly compared at once after an action, while
// widgets are polled with the QTRY macros because they catch up through the event loop.
class TestReviewListPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this once, before the first test.
    void initTestCase()
    {
        AppTheme::apply(*qApp);
        // Number formatting that follows the default locale would otherwise vary with the machine,
        // and expectations such as "1,234" and "9.0" would fail on some of them.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    // Runs before each test and each data row, so shared settings changed by one case cannot reach
    // the next. A true result from setShared stops the case here.
    void init() { QVERIFY(!Settings::setShared(Settings())); }

    // The expected window is the current page with two pages either side, moved inward at the ends
    // so that it still has five pages when there are that many. "..." and the last page follow
    // only when the window stops short of the last page; nothing is added in front when it starts
    // after page 1.
    void pagesShowAFiveButtonWindow_data()
    {
        QTest::addColumn<int>("units");
        QTest::addColumn<qint64>("page");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QString>("range");

        // A braced list cannot be an operand of <<, so this turns one into a QStringList inside
        // the chain.
        const auto pages = [](QStringList labels) { return labels; };
        // Exactly one full page: no bar is expected, and the empty range is never compared.
        QTest::newRow("50 units") << 50 << qint64(1) << QStringList() << QString();
        // One unit over the limit makes a second page with a single row, so both ends of the range
        // are 51.
        QTest::newRow("51 units, page 2") << 51 << qint64(2) << pages({"1", "2"}) << "Showing 51 - 51 of 51";
        // Pages 1 to 3 share one window, because page 3 is the first that sits in its middle. For
        // page 3 the range runs from (3 - 1) * 50 + 1 = 101 to 3 * 50 = 150.
        for (qint64 page : {1, 2, 3})
            QTest::addRow("6 pages, page %lld", page)
                << 300 << page << pages({"1", "2", "3", "4", "5", "...", "6"})
                << QStringLiteral("Showing %1 - %2 of 300").arg((page - 1) * 50 + 1).arg(page * 50);
        // Centring on 4 gives 2 to 6, which reaches the last page, so neither dots nor an extra
        // button follow.
        QTest::newRow("6 pages, page 4")
            << 300 << qint64(4) << pages({"2", "3", "4", "5", "6"}) << "Showing 151 - 200 of 300";
        QTest::newRow("10 pages, page 5") << 500 << qint64(5) << pages({"3", "4", "5", "6", "7", "...", "10"})
                                          << "Showing 201 - 250 of 500";
        // The window ends at 9, right before the last page. The dots still appear although no page
        // is skipped between 9 and 10.
        QTest::newRow("10 pages, page 7") << 500 << qint64(7) << pages({"5", "6", "7", "8", "9", "...", "10"})
                                          << "Showing 301 - 350 of 500";
        // The first page of ten whose window touches the end: 8 + 2 = 10.
        QTest::newRow("10 pages, page 8")
            << 500 << qint64(8) << pages({"6", "7", "8", "9", "10"}) << "Showing 351 - 400 of 500";
        // With fewer than five pages the window holds them all, and the range ends at the total of
        // 120 rather than at 150.
        QTest::newRow("3 pages, page 3")
            << 120 << qint64(3) << pages({"1", "2", "3"}) << "Showing 101 - 120 of 120";
        // 1234 units need 25 pages, and the last starts at 24 * 50 + 1 = 1201. Grouping applies to
        // the total but not to the two ends of the range.
        QTest::newRow("grouped total")
            << 1234 << qint64(25) << pages({"21", "22", "23", "24", "25"}) << "Showing 1201 - 1234 of 1,234";
    }
    void pagesShowAFiveButtonWindow()
    {
        QFETCH(int, units);
        QFETCH(qint64, page);
        QFETCH(QStringList, buttons);
        QFETCH(QString, range);
        Run run;
        // A single target language gives one unit per sentence, so unit counts and sentence
        // numbers line up.
        run.add(QStringLiteral("long.txt"), units, {Language::de});
        Screen screen(run);
        QVERIFY(screen.loaded());
        screen.model().setCurrentPage(page);
        QTRY_COMPARE(screen.pageBar(), buttons);
        // The bar is shown exactly when there is more than one page.
        QCOMPARE(screen.shown(QStringLiteral("pagination")), !buttons.isEmpty());
        // Only the rows of the page exist.
        const int onPage = std::min<int>(50, units - int(page - 1) * 50);
        // Searching the widget tree also finds rows the view holds without listing them, so this
        // and the next check together show that none linger. On page 25 of 1234 units the count is
        // 1234 - 1200 = 34.
        QTRY_COMPARE(screen.view.findChildren<TranslationUnitRow *>().size(), onPage);
        QCOMPARE(screen.view.rows().size(), onPage);
        QCOMPARE(screen.view.rows().first()->unit().originalText.trimmed(),
                 QStringLiteral("Sentence %1 of long.txt.").arg((page - 1) * 50 + 1));
        // Without a bar there is no range or button state to compare.
        if (buttons.isEmpty())
            return;
        QCOMPARE(screen.text(QStringLiteral("paginationRange")), range);
        const qint64 total = screen.model().totalPages();
        QCOMPARE(screen.button(QStringLiteral("previousPageButton"))->isEnabled(), page != 1);
        QCOMPARE(screen.button(QStringLiteral("nextPageButton"))->isEnabled(), page != total);
        if (units == 500 && page == 5)
            WizardTestSupport::grab(&screen.view, QStringLiteral("review-list-page-5-of-10"));
    }

    // Walks by clicks alone from page 1 to 2, 10, 9 and 7. Buttons are looked up by name at each
    // step, so no pointer is kept across a change of the bar.
    void pageControlsMoveThroughThePages()
    {
        Run run;
        run.add(QStringLiteral("long.txt"), 500, {Language::de});
        Screen screen(run);
        QVERIFY(screen.loaded());
        ReviewTranslationsViewModel &model = screen.model();
        QVERIFY(!screen.button(QStringLiteral("previousPageButton"))->isEnabled());
        WizardTestSupport::click(screen.button(QStringLiteral("nextPageButton")));
        // The model moves within the click itself, so it is compared directly; the rows follow
        // later and are polled.
        QCOMPARE(model.currentPage(), 2);
        QTRY_COMPARE(screen.view.rows().first()->unit().originalText.trimmed(),
                     QStringLiteral("Sentence 51 of long.txt."));
        QTRY_VERIFY(screen.button(QStringLiteral("lastPageButton")));
        WizardTestSupport::click(screen.button(QStringLiteral("lastPageButton")));
        QCOMPARE(model.currentPage(), 10);
        QTRY_VERIFY(!screen.button(QStringLiteral("nextPageButton"))->isEnabled());
        WizardTestSupport::click(screen.button(QStringLiteral("previousPageButton")));
        QCOMPARE(model.currentPage(), 9);
        QTRY_COMPARE(screen.pageBar(), (QStringList{"6", "7", "8", "9", "10"}));
        const auto buttons = screen.view.findChildren<QAbstractButton *>(QStringLiteral("pageButton"));
        // Page 7 lies inside the window 6 to 10 shown for page 9. Choosing it moves the window to
        // 5 to 9, which brings back the dots and the last page.
        const auto seven = std::find_if(buttons.begin(), buttons.end(),
                                        [](QAbstractButton *button) { return button->text() == u"7"; });
        QVERIFY(seven != buttons.end());
        WizardTestSupport::click(*seven);
        QCOMPARE(model.currentPage(), 7);
        QTRY_COMPARE(screen.pageBar(), (QStringList{"5", "6", "7", "8", "9", "...", "10"}));
    }

    void rowsFollowThePage()
    {
        Run run;
        // With 120 units the first two pages are both full, so page 2 has a unit for every row of
        // page 1.
        run.add(QStringLiteral("long.txt"), 120, {Language::de}, scoredAll(9));
        Screen screen(run);
        QVERIFY(screen.loaded());
        ReviewTranslationsViewModel &model = screen.model();
        TranslationUnitRow *first = screen.row(QStringLiteral("Sentence 1 of long.txt."));
        const QString firstId = first->unit().id();
        // Expansion is recorded in the model by unit id and the row follows it, so the id must be
        // taken before the row can be given another unit.
        model.toggleUnitExpanded(firstId);
        QTRY_VERIFY(first->isExpanded());
        // A dialog left open on a row whose unit leaves the page goes with it.
        TranslationUnitRow *asking = screen.row(QStringLiteral("Sentence 2 of long.txt."));
        WizardTestSupport::click(asking->retranslateButton());
        // QPointer turns null when the dialog is destroyed, so the later wait proves that it is
        // gone and not merely hidden.
        QPointer<RetranslateDialog> dialog = asking->retranslateDialog();
        QVERIFY(dialog);

        model.setCurrentPage(2);
        QTRY_COMPARE(screen.view.rows().first()->unit().originalText.trimmed(),
                     QStringLiteral("Sentence 51 of long.txt."));
        QTRY_VERIFY(!dialog);
        // A reused row must not carry over the expansion, dialog or note of the unit it showed
        // before.
        for (TranslationUnitRow *row : screen.view.rows()) {
            QVERIFY(!row->isExpanded());
            QVERIFY(!row->showRetranslateDialog());
            QVERIFY(row->retranslateNote().isEmpty());
        }
        // The rows on the page act for their own units.
        TranslationUnitRow *shown = screen.view.rows().first();
        WizardTestSupport::click(shown->headerButton());
        // The first unit is still in the set although its page is not shown, so changing page does
        // not forget which units are open.
        QCOMPARE(model.expandedUnits(), (QSet<QString>{firstId, shown->unit().id()}));
        QTRY_VERIFY(shown->isExpanded());
        QCOMPARE(shown->findChild<SymbolView *>(QStringLiteral("rowChevron"))->isVisibleTo(shown), true);

        // Going back restores the expansion, which the model kept, but not the dialog, which ended
        // when its unit left the page. Row 1 in the list is Sentence 2, the one that had asked.
        model.setCurrentPage(1);
        QTRY_COMPARE(screen.view.rows().first()->unit().id(), firstId);
        QVERIFY(screen.view.rows().first()->isExpanded());
        QVERIFY(!screen.view.rows().value(1)->showRetranslateDialog());
    }

    void rowsOutOfViewHideButKeepTheirPlace()
    {
        Run run;
        run.add(QStringLiteral("long.txt"), 50, {Language::de}, scoredAll(6));
        Screen screen(run);
        QVERIFY(screen.loaded());
        ReviewTranslationsViewModel &model = screen.model();
        auto *scroll = screen.find<QScrollArea>(QStringLiteral("reviewListScroll"));
        QWidget *list = screen.find(QStringLiteral("unitsList"));
        // The same row pointers are used to the end of the test, so opening a row, switching the
        // view mode and scrolling must not replace any row.
        const QList<TranslationUnitRow *> rows = screen.view.rows();
        QCOMPARE(rows.size(), 50);

        // Every row one under another, as high as it measures when every layout in it is made to
        // measure afresh, and shown exactly when it is in view; the scroll range covers them all.
        const auto placedAsMeasured = [&] {
            // Pending layout and scroll work has to finish before any geometry is read.
            QCoreApplication::processEvents();
            // Converts the viewport's rectangle to the list's coordinates. If scrolling has put
            // the list's origin at y = -300 in the viewport, negating that makes the visible part
            // start at y = 300.
            const QRect inView =
                scroll->viewport()->rect().translated(-list->mapTo(scroll->viewport(), QPoint()));
            // Leaves 24 pixels on each side, matching the x position expected of every row.
            const int width = list->width() - 48;
            // What the view did is recorded before the loop below invalidates the layouts, so
            // fresh measuring cannot alter the values being judged.
            QList<std::pair<QRect, bool>> placed;
            for (TranslationUnitRow *row : rows)
                placed.append({row->geometry(), row->isVisibleTo(list)});
            int y = 16;
            for (qsizetype i = 0; i < rows.size(); ++i) {
                TranslationUnitRow *row = rows.at(i);
                // Layouts cache their size hints. Without dropping them, a stale height would be
                // compared with itself and pass.
                for (QLayout *layout : row->findChildren<QLayout *>())
                    layout->invalidate();
                for (QWidget *widget : row->findChildren<QWidget *>())
                    widget->updateGeometry();
                const QRect place(24, y, width, row->heightForWidth(width));
                // A row that is partly in view counts as in view and has to be shown.
                if (placed.at(i) != std::pair(place, place.intersects(inView))) {
                    qWarning() << "row" << i << "placed at" << placed.at(i).first << "shown"
                               << placed.at(i).second << "rather than at" << place << "in view" << inView;
                    return false;
                }
                y += place.height() + 8;
            }
            // After the last row y includes a gap with nothing below it, so 8 comes off and the
            // bottom margin of 16 goes on. Two rows 60 high leave y at 16 + 68 + 68 = 152, and the
            // list must be 152 - 8 + 16 = 160 high.
            return list->height() == y - 8 + 16 &&
                   scroll->verticalScrollBar()->maximum() ==
                       scroll->widget()->height() - scroll->viewport()->height();
        };
        QVERIFY(placedAsMeasured());
        QVERIFY(rows.first()->isVisibleTo(list));
        QVERIFY(!rows.last()->isVisibleTo(list));

        // Rows out of view change with the others: opened, detailed, compact again.
        model.toggleUnitExpanded(rows.at(40)->unit().id());
        QTRY_VERIFY(rows.at(40)->isExpanded());
        QVERIFY(placedAsMeasured());
        model.setViewMode(Constants::ViewMode::detailed);
        // The last row is out of view at this point, so waiting on it shows that hidden rows take
        // the new mode too.
        QTRY_COMPARE(rows.last()->viewMode(), Constants::ViewMode::detailed);
        QVERIFY(placedAsMeasured());
        // The maximum is read after the detailed heights were checked, so this lands on the true
        // end of the list.
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        QVERIFY(placedAsMeasured());
        QVERIFY(!rows.first()->isVisibleTo(list));
        QVERIFY(rows.last()->isVisibleTo(list));
        WizardTestSupport::grab(&screen.view, QStringLiteral("review-list-detailed-end"));
        model.setViewMode(Constants::ViewMode::compact);
        // The first row is the hidden one now, as the list is still scrolled towards its end.
        QTRY_COMPARE(rows.first()->viewMode(), Constants::ViewMode::compact);
        QVERIFY(placedAsMeasured());
        scroll->verticalScrollBar()->setValue(0);
        QVERIFY(placedAsMeasured());
        QVERIFY(rows.first()->isVisibleTo(list));
    }

    void aPageLeftBehindByTheFilterMovesBack()
    {
        // 60 failed units on two pages; on page 2 the failed ones become good.
        Run run;
        // The file is kept so that its scores can be changed later without going through the
        // model.
        const FilePtr file = run.add(QStringLiteral("long.txt"), 60, {Language::de}, scoredAll(5));
        Screen screen(run);
        QVERIFY(screen.loaded());
        ReviewTranslationsViewModel &model = screen.model();
        // A score of 5 counts as failed, so the filter keeps all 60 units and page 2 holds the
        // last 10.
        model.setShowOnlyFailed(true);
        model.setCurrentPage(2);
        QTRY_COMPARE(screen.view.rows().size(), 10);
        int position = 0;
        // Bound by reference so that the file's own scores change. Positions 0, 2, 4 and so on
        // become 9, which leaves 30 of the 60 failing.
        for (UnitQualityScore &score : file->qualityScores()[Language::de]) {
            if (position++ % 2 == 0)
                score.score = 9;
        }
        // The scores changed behind the model's back, so it has to read them again. The 30 left
        // fit on one page, and the model itself must step back from page 2.
        model.refresh();
        QTRY_COMPARE(model.currentPage(), 1);
        QTRY_COMPARE(screen.view.rows().size(), 30);
        QVERIFY(!screen.shown(QStringLiteral("pagination")));
    }

    // The figure is rounded to one decimal but its colour follows the exact average, so the middle
    // rows show a round number in the colour of the band below it.
    void qualitySummaryColoursTheAverage_data()
    {
        QTest::addColumn<QList<qint64>>("scores");
        QTest::addColumn<QString>("average");
        QTest::addColumn<QString>("colour");
        // Builds count scores, the last one different. many(9, 25, 8) averages (24 * 9 + 8) / 25 =
        // 8.96, and many(7, 100, 6) averages (99 * 7 + 6) / 100 = 6.99. Round brackets on the list
        // matter: braces would make a list of two numbers.
        const auto many = [](qint64 score, int count, qint64 last) {
            QList<qint64> scores(count - 1, score);
            scores.append(last);
            return scores;
        };
        QTest::newRow("9.0") << QList<qint64>{9, 9} << "9.0"
                             << "green";
        QTest::newRow("10.0") << QList<qint64>{10} << "10.0"
                              << "green";
        QTest::newRow("8.96 shows 9.0 in blue") << many(9, 25, 8) << "9.0"
                                                << "blue";
        QTest::newRow("6.99 shows 7.0 in orange") << many(7, 100, 6) << "7.0"
                                                  << "orange";
        QTest::newRow("4.99 shows 5.0 in red") << many(5, 100, 4) << "5.0"
                                               << "red";
        // Zero is a real score and not a missing one, so the banner still shows a figure.
        QTest::newRow("0.0") << QList<qint64>{0, 0} << "0.0"
                             << "red";
    }
    void qualitySummaryColoursTheAverage()
    {
        QFETCH(QList<qint64>, scores);
        QFETCH(QString, average);
        QFETCH(QString, colour);
        Run run;
        // One more unit that nobody judged does not count.
        run.add(QStringLiteral("notes.txt"), int(scores.size()) + 1, {Language::de},
                [scores](int position, const QString &id) {
                    // Nullopt leaves the unit without a score. For the scores 9 and 9 there are
                    // three units, and counting the third as zero would give 6.0 instead of 9.0.
                    return position < scores.size()
                               ? std::optional(UnitQualityScore(id, scores.at(position), {}, {}, 1))
                               : std::nullopt;
                });
        Screen screen(run);
        QVERIFY(screen.loaded());
        QVERIFY(screen.shown(QStringLiteral("qualityBanner")));
        auto *figure = screen.find<QLabel>(QStringLiteral("bannerAverage"));
        QCOMPARE(figure->text(), average);
        QCOMPARE(namedColour(textColour(figure)), colour);
        // Every judged unit here has an attempt count of 1, so nothing counts as retranslated, and
        // a single language gets no breakdown of its own.
        QVERIFY(!screen.shown(QStringLiteral("bannerRetranslated")));
        QVERIFY(screen.view.findChildren<QWidget *>(QStringLiteral("bannerLanguage")).isEmpty());
    }

    // The breakdown appears from two languages up, sorted by tag whatever order the run has them
    // in, and stops after five. Of the seven, ja and zh-Hans come last and are left out.
    void qualitySummaryListsUpToFiveLanguages_data()
    {
        QTest::addColumn<QList<Language>>("languages");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("one") << QList{Language::de} << QStringList();
        QTest::newRow("two") << QList{Language::fr, Language::de} << QStringList{"de", "fr"};
        QTest::newRow("seven: the first five tags")
            << QList{Language::zhHans, Language::ja, Language::fr,  Language::esES,
                     Language::de,     Language::it, Language::enUS}
            << QStringList{"de", "en-US", "es-ES", "fr", "it"};
    }
    void qualitySummaryListsUpToFiveLanguages()
    {
        QFETCH(QList<Language>, languages);
        QFETCH(QStringList, shown);
        Run run;
        run.add(QStringLiteral("notes.txt"), 2, languages, scoredAll(7));
        Screen screen(run);
        QVERIFY(screen.loaded());
        const auto items = screen.view.findChildren<QWidget *>(QStringLiteral("bannerLanguage"));
        QStringList flags;
        for (QWidget *item : items) {
            const QList<QLabel *> labels = item->findChildren<QLabel *>();
            // Relies on the flag being the first label inside the item; another label placed
            // before it would break this comparison.
            flags.append(labels.first()->text());
            QCOMPARE(item->findChild<QLabel *>(QStringLiteral("bannerLanguageScore"))->text(),
                     QStringLiteral("7.0"));
        }
        QStringList expected;
        // The optional is dereferenced unchecked, so the tags in the data must be ones that
        // languageFromRawValue knows.
        for (const QString &tag : shown)
            expected.append(Constants::flagEmoji(*Constants::languageFromRawValue(tag)));
        QCOMPARE(flags, expected);
        if (shown.size() == 5)
            WizardTestSupport::grab(&screen.view, QStringLiteral("review-list-seven-languages"));
    }

    void qualitySummaryCountsRetranslatedUnits()
    {
        Run run;
        // Only the unit at position 0 has an attempt count above 1, so one of the three is
        // counted.
        run.add(QStringLiteral("notes.txt"), 3, {Language::de}, [](int position, const QString &id) {
            return std::optional(UnitQualityScore(id, 8, {}, {}, position == 0 ? 2 : 1));
        });
        Screen screen(run);
        QVERIFY(screen.loaded());
        QVERIFY(screen.shown(QStringLiteral("bannerRetranslated")));
        QCOMPARE(screen.text(QStringLiteral("bannerRetranslated")), QStringLiteral("1 retranslated"));
    }

    void emptyStates()
    {
        Run run;
        Screen empty(run);
        // Waits on the loading flag because this screen has no units to wait for.
        QTRY_VERIFY(!empty.model().isLoadingUnits());
        QVERIFY(empty.shown(QStringLiteral("emptyState")));
        QCOMPARE(empty.text(QStringLiteral("emptyStateMessage")),
                 QStringLiteral("No translation units available to review"));
        QVERIFY(!empty.shown(QStringLiteral("qualityBanner")));
        QVERIFY(!empty.shown(QStringLiteral("pagination")));
        QVERIFY(!empty.shown(QStringLiteral("retryAllFailedButton")));
        // No row is left over from the load.
        QTRY_VERIFY(empty.view.findChildren<TranslationUnitRow *>().isEmpty());
        WizardTestSupport::grab(&empty.view, QStringLiteral("review-list-no-units"));

        // The same run gains a file only after the first screen has been checked; the second
        // screen is built afterwards and reads it.
        run.add(QStringLiteral("notes.txt"), 3, {Language::de}, scoredAll(9));
        Screen filtered(run);
        QVERIFY(filtered.loaded());
        filtered.model().setSearchQuery(QStringLiteral("no such text"));
        QTRY_VERIFY(filtered.shown(QStringLiteral("emptyState")));
        QCOMPARE(filtered.text(QStringLiteral("emptyStateMessage")),
                 QStringLiteral("Try adjusting your filters or search query"));
        // The summary stays up when a search hides every unit, unlike on a screen that has no
        // units at all.
        QVERIFY(filtered.shown(QStringLiteral("qualityBanner")));
        QVERIFY(filtered.view.rows().isEmpty());
    }

    void compactRowsOpenByAClickAndDetailedRowsShowEverything()
    {
        Run run;
        run.add(QStringLiteral("notes.txt"), 4, {Language::de}, scoredAll(6));
        Screen screen(run);
        QVERIFY(screen.loaded());
        ReviewTranslationsViewModel &model = screen.model();
        TranslationUnitRow *row = screen.row(QStringLiteral("Sentence 2 of notes.txt."));
        QVERIFY(row);
        QVERIFY(!row->isExpanded());
        WizardTestSupport::grab(&screen.view, QStringLiteral("review-list-compact"));

        // Clicked where the pointer goes, through the window.
        const QPoint middle = row->headerButton()->mapTo(screen.view.window(), QPoint(200, 20));
        // Sent to the window rather than to the button, so Qt picks the widget under the point and
        // anything covering the header would take the click.
        QTest::mouseClick(screen.view.window()->windowHandle(), Qt::LeftButton, {}, middle);
        QVERIFY(model.expandedUnits().contains(row->unit().id()));
        QTRY_VERIFY(row->isExpanded());
        QVERIFY(row->findChild<QWidget *>(QStringLiteral("expandedSection"))->isVisibleTo(row));
        WizardTestSupport::grab(&screen.view, QStringLiteral("review-list-compact-open"));
        // The header stays where it was when the row opens, so the same point closes it again.
        QTest::mouseClick(screen.view.window()->windowHandle(), Qt::LeftButton, {}, middle);
        QTRY_VERIFY(!row->isExpanded());

        // The retranslate button inside the header keeps its click to itself.
        QAbstractButton *retranslate = row->retranslateButton();
        QTest::mouseClick(screen.view.window()->windowHandle(), Qt::LeftButton, {},
                          retranslate->mapTo(screen.view.window(), retranslate->rect().center()));
        // Had the header received the click as well, the unit would now be open.
        QVERIFY(!model.expandedUnits().contains(row->unit().id()));
        QTRY_VERIFY(row->showRetranslateDialog());
        // Closing the dialog must also clear the row's own record of it, and leaves the window
        // free for the clicks that follow.
        row->retranslateDialog()->reject();
        QTRY_VERIFY(!row->showRetranslateDialog());

        // Opened before the switch, so that the detailed mode can be shown to hide the compact
        // section even for a unit that is still marked as open.
        model.toggleUnitExpanded(row->unit().id());
        WizardTestSupport::click(screen.button(QStringLiteral("detailedButton")));
        QTRY_COMPARE(row->viewMode(), Constants::ViewMode::detailed);
        // The same row object stays in second place, so switching modes restyles rows instead of
        // rebuilding them.
        QCOMPARE(screen.view.rows().value(1), row);
        QCoreApplication::processEvents();
        QStringList titles;
        // Boxes in the hidden compact section are found too, so only those visible within the row
        // are listed.
        for (TextBox *box : row->findChildren<TextBox *>())
            if (box->isVisibleTo(row))
                titles.append(box->title());
        QCOMPARE(titles,
                 (QStringList{"Original", "Translation", "Quality Assessment", "Improvement Feedback"}));
        QVERIFY(!row->findChild<QWidget *>(QStringLiteral("expandedSection"))->isVisibleTo(row));
        QTest::mouseClick(screen.view.window()->windowHandle(), Qt::LeftButton, {}, middle);
        // A click on the header does nothing in detailed mode; a toggle would have removed the
        // unit from the set.
        QVERIFY(model.expandedUnits().contains(row->unit().id()));
        WizardTestSupport::grab(&screen.view, QStringLiteral("review-list-detailed"));
    }

    // Export has to work with an empty list as well.
    void exportCallsTheCallerOncePerClick_data()
    {
        QTest::addColumn<bool>("withUnits");
        QTest::newRow("with units") << true;
        QTest::newRow("without units") << false;
    }
    void exportCallsTheCallerOncePerClick()
    {
        QFETCH(bool, withUnits);
        Run run;
        if (withUnits)
            run.add(QStringLiteral("notes.txt"), 2, {Language::de});
        // Declared before the screen, so the counter outlives the callback that refers to it.
        int exports = 0;
        Screen screen(run, [&exports] { ++exports; });
        // Works for both rows, since an empty run also finishes loading.
        QTRY_VERIFY(!screen.model().isLoadingUnits());
        // The cast is not checked at run time, so the button with this name has to be a
        // ReviewButton.
        auto *button = static_cast<ReviewButton *>(screen.button(QStringLiteral("exportButton")));
        QCOMPARE(button->text(), QStringLiteral("Export Translations"));
        QVERIFY(button->isEnabled());
        WizardTestSupport::click(button);
        QCOMPARE(exports, 1);
        WizardTestSupport::click(button);
        QCOMPARE(exports, 2);
    }

    void aReloadKeepsTheRowsAndTheirDialogs()
    {
        Run run;
        // 80 units make two pages, so the first stays full at 50 rows across the reload.
        run.add(QStringLiteral("long.txt"), 80, {Language::de}, scoredAll(9));
        Screen screen(run);
        QVERIFY(screen.loaded());
        TranslationUnitRow *row = screen.row(QStringLiteral("Sentence 7 of long.txt."));
        QVERIFY(row);
        WizardTestSupport::click(row->retranslateButton());
        QVERIFY(row->showRetranslateDialog());
        // Becomes null if the reload deletes the row, so the test fails cleanly instead of using a
        // dangling pointer.
        QPointer<TranslationUnitRow> kept(row);

        // The empty state never shows while the list is read again.
        ShowCounter emptyStateShown(screen.find(QStringLiteral("emptyState")));
        screen.model().refresh();
        // The reload must still be under way when refresh returns; otherwise the wait below would
        // pass without having watched anything.
        QVERIFY(screen.model().isLoadingUnits());
        QTRY_VERIFY(!screen.model().isLoadingUnits());
        // Lets late show events arrive before they are counted.
        QCoreApplication::processEvents();
        QCOMPARE(emptyStateShown.count, 0);
        QVERIFY(kept);
        QCOMPARE(screen.view.rows().size(), 50);
        // The row's record and the dialog on screen are checked separately, as one could survive
        // without the other.
        QVERIFY(kept->showRetranslateDialog());
        QVERIFY(kept->retranslateDialog()->isVisible());
    }
};

// Supplies main with a QApplication, which the widgets and the theme set-up through qApp need.
QTEST_MAIN(TestReviewListPage)
#include "tst_ReviewListPage.moc"
