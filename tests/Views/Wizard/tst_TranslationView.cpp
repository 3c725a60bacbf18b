// The progress screen over a run whose jobs the test ends by hand: live counts, the ring, the
// source-text list, the error banner, retrying, cancelling, and the rule that showing the
// screen again never starts a second run.
#include "Drellin/App/AppTheme.h"
#include "Drellin/Models/XLIFFDocument.h"
#include "Drellin/Utilities/AppAnimation.h"
#include "Drellin/Utilities/BrandColors.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Drellin/ViewModels/TranslationViewModel.h"
#include "Drellin/ViewModels/WorkingFileBuilds.h"
#include "Drellin/Views/Components/ProgressRing.h"
#include "Drellin/Views/Wizard/MarqueeCard.h"
#include "Drellin/Views/Wizard/StatTile.h"
#include "Drellin/Views/Wizard/TranslationView.h"

#include "ViewModels/ScriptedParlvane.h"
#include "support/WizardTestSupport.h"
#include "support/WorkingFileFixtures.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

using namespace Qt::StringLiterals;
using Constants::Language;
using Layout = MarqueeCard::Layout;
using WizardTestSupport::click;
using WizardTestSupport::grab;
using WorkingFileFixtures::fileWithWorkingFile;

// Lets the mode be a column type in marqueeLayout_data(), since test data is stored by meta type.
// It has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(MarqueeCard::Layout::Mode)

namespace {

// Everything one run needs. The order of the members matters: the builds and the model use what is
// declared above them, and the view holds a plain pointer to the model, so destruction in reverse
// takes the view down first. The callbacks capture this, so a screen must not be copied or moved.
// Building one starts nothing; showing the view does.
struct TranslationScreen
{
    std::shared_ptr<WizardState> state{std::make_shared<WizardState>()};
    WorkingFileBuilds builds{state.get()};
    // Stands in for the translation service: it records each job in calls, and a job goes on or
    // ends only when the test calls onProgress(), succeed() or fail() with its place in that list.
    std::shared_ptr<ScriptedParlvane> client{std::make_shared<ScriptedParlvane>()};
    // Goes up once for each run that comes to its end, also when jobs in it failed.
    int completions{0};
    int cancels{0};
    std::unique_ptr<TranslationViewModel> model;
    std::unique_ptr<TranslationView> view;

    // German is the only language chosen here. A test that needs others sets them before it shows
    // the view, because showing it starts the run.
    explicit TranslationScreen(const QList<FilePtr> &files = {})
    {
        state->setFiles(files);
        state->setSelectedLanguages({Language::de});
        model = std::make_unique<TranslationViewModel>(
            state, &builds, client, [this] { ++completions; }, [this] { ++cancels; }, [] {});
        view = std::make_unique<TranslationView>(model.get());
        // The content area of the window at its default size.
        view->resize(1280, 790);
    }

    // The places are fixed: 0 completed, 1 in progress, 2 pending, 3 failed.
    StatTile *tile(int place) const { return view->statTiles().at(place); }
    // Works on a view not shown yet as well, but the label must exist: the result of the search is
    // used unchecked.
    QString text(const QString &name) const { return view->findChild<QLabel *>(name)->text(); }
    // isVisible() needs every parent to be visible too, so this is false for everything until the
    // view itself is shown.
    bool shown(const QString &name) const { return view->findChild<QWidget *>(name)->isVisible(); }
    // Null while no question is open. The tests wait for it to become null again after an answer,
    // before they ask a second time.
    QMessageBox *alert() const { return view->findChild<QMessageBox *>(u"cancelTranslationAlert"_s); }
};

// Gives the units at `places` of the file's working file of `language` a translation.
bool translateUnits(const FilePtr &file, Language language, const QList<qsizetype> &places)
{
    // The file must have been made with a working file for this language; otherwise the map gives
    // an empty URL and there is no path to read.
    const QString path = file->xliffPaths().value(language).toLocalFile();
    XLIFFDocument document = XLIFFDocument::read(QUrl::fromLocalFile(path));
    QList<XLIFFTranslationUnit> &units = document.files[0].body.translationUnits;
    // The places count from 0 within the first file of the document and must lie within its units.
    // The target only has to be there and differ from the source.
    for (const qsizetype place : places)
        units[place].target = u"[done] "_s + units[place].source;
    FileAccess::writeAtomically(path, document.xmlData());
    return true;
}

// Found by its exact text, as the order of the buttons in a message box depends on the platform.
// Null if no button carries that text.
QPushButton *alertButton(QMessageBox *box, const QString &text)
{
    for (QAbstractButton *button : box->buttons())
        if (button->text() == text)
            return qobject_cast<QPushButton *>(button);
    return nullptr;
}

} // namespace

// Nearly everything here passes through the event loop, so the tests wait with QTRY where a job, a
// text or a number arrives later and compare at once where the state must already hold. Jobs come
// one at a time: the next call appears only after the one before has ended.
class TestTranslationView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { AppTheme::apply(*qApp); }
    // Runs before every test and every data row. The setting belongs to the whole application, so
    // without this a test that turns it on would also still the ones that follow.
    void init() { AppAnimation::setReduceMotion(false); }

    // The numbers follow from rows 40 high. Ten texts fill 400 exactly; at 500 the spare 100 is
    // halved into a top of 50. One text more and the list scrolls: 11 rows are 440 high, centred
    // in 400 by a top of -20.
    void marqueeLayout_data()
    {
        QTest::addColumn<qreal>("height");
        QTest::addColumn<int>("texts");
        QTest::addColumn<qreal>("elapsed");
        QTest::addColumn<Layout::Mode>("mode");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("firstRow");
        QTest::addColumn<qreal>("fraction");
        QTest::addColumn<qreal>("top");
        QTest::newRow("no texts") << 300.0 << 0 << 5.0 << Layout::Mode::empty << 0 << 0 << 0.0 << 0.0;
        QTest::newRow("exactly fits")
            << 400.0 << 10 << 5.0 << Layout::Mode::staticList << 10 << 0 << 0.0 << 0.0;
        QTest::newRow("fits, centred")
            << 500.0 << 10 << 5.0 << Layout::Mode::staticList << 10 << 0 << 0.0 << 50.0;
        QTest::newRow("one more scrolls")
            << 400.0 << 11 << 0.0 << Layout::Mode::scrolling << 11 << 0 << 0.0 << -20.0;
        // A height of 170 touches five rows, and two more are kept ready, which makes seven. They
        // are 280 high, so centring gives (170 - 280) / 2 = -55. With only six texts there are six
        // rows, and (170 - 240) / 2 = -35.
        QTest::newRow("170 high, 10 texts")
            << 170.0 << 10 << 0.0 << Layout::Mode::scrolling << 7 << 0 << 0.0 << -55.0;
        QTest::newRow("170 high, 6 texts")
            << 170.0 << 6 << 0.0 << Layout::Mode::scrolling << 6 << 0 << 0.0 << -35.0;
        // The list moves 20 a second, so 3 s are 60: one whole row of 40, which makes row 1 the
        // first, and 20 left over. The top moves up by that rest, from -55 to -75.
        QTest::newRow("3 s in") << 170.0 << 10 << 3.0 << Layout::Mode::scrolling << 7 << 1 << 20.0 << -75.0;
        // 21 s are 420, which is all ten rows and 20 more, so the first row is 0 again with the
        // same rest as after 3 s.
        QTest::newRow("21 s in wraps")
            << 170.0 << 10 << 21.0 << Layout::Mode::scrolling << 7 << 0 << 20.0 << -75.0;
        // Negative time counts as none, so the list stands at its start instead of showing a row
        // before the first.
        QTest::newRow("start in the future")
            << 170.0 << 10 << -4.0 << Layout::Mode::scrolling << 7 << 0 << 0.0 << -55.0;
    }

    // The layout is worked out from the three values passed in, without a card or a clock, so
    // scrolling can be checked at any moment without waiting for it.
    void marqueeLayout()
    {
        QFETCH(qreal, height);
        QFETCH(int, texts);
        QFETCH(qreal, elapsed);
        const Layout layout = MarqueeCard::layout(height, texts, elapsed);
        QTEST(layout.mode, "mode");
        // QTEST needs a value of exactly the column's type, hence the casts to int.
        QTEST(int(layout.rows), "rows");
        QTEST(int(layout.firstRow), "firstRow");
        QTEST(layout.fraction, "fraction");
        QTEST(layout.top, "top");
    }

    void shownText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        const QString sixty(60, u'a');
        QTest::newRow("60 whole") << sixty << sixty;
        // The limit of 60 includes the dots: 61 characters become 57 and three dots.
        QTest::newRow("61 cut") << sixty + u'b' << QString(57, u'a') + u"..."_s;
        QTest::newRow("empty") << QString() << QString();
        // Flags are two code points each but one character to a reader.
        QString flags;
        for (int i = 0; i < 61; ++i)
            flags += u"🇩🇪"_s;
        // Each flag takes four UTF-16 units, so the expected 57 flags are 228 units. Cutting by
        // units would keep far fewer flags and could split one in half.
        QTest::newRow("61 flags") << flags << flags.left(57 * 4) + u"..."_s;
        // 61 code points but 60 characters to a reader, so nothing is cut. Counting code points
        // would shorten this text.
        const QString accents = QString(60, u'e') + u"\u0301"_s;
        QTest::newRow("combining mark stays on its letter") << accents << accents;
        // Every run of line breaks, tabs and spaces becomes one space, U+2028 among them, and what
        // stands at the end is dropped.
        QTest::newRow("several lines on one")
            << u"Step one.\r\nStep two.\n\n\u2028Step three.\t "_s << u"Step one. Step two. Step three."_s;
    }

    void shownText()
    {
        QFETCH(QString, text);
        QTEST(MarqueeCard::shownText(text), "shown");
    }

    // The counts are laid over the list from the top: with 3 done and 2 under way, rows 0 to 2 are
    // green, 3 and 4 orange, and the rest waits in faint white.
    void rowColoursFollowTheCounts()
    {
        QList<QColor> colours;
        for (int index = 0; index < 7; ++index)
            colours.append(MarqueeCard::statusColour(index, 3, 2));
        const QColor waiting = BrandColors::white(0.4);
        QCOMPARE(colours, (QList<QColor>{BrandColors::green(), BrandColors::green(), BrandColors::green(),
                                         BrandColors::orange(), BrandColors::orange(), waiting, waiting}));
    }

    // With two languages each row names its sentence's language; the sentences of a job that
    // failed are red, never green, and the done colour goes to the next sentences that are done.
    void rowsNameTheirLanguageAndFailedSentencesAreNotDone()
    {
        // Three sentences in two languages make two jobs of three, and so six rows.
        const FilePtr notes =
            fileWithWorkingFile(u"Notes"_s, 3, u"Sentence %1 of %2."_s, {Language::de, Language::fr});
        TranslationScreen s({notes});
        s.state->setSelectedLanguages({Language::de, Language::fr});
        s.view->show();
        QVERIFY(QTest::qWaitForWindowExposed(s.view.get()));
        QTRY_COMPARE(s.client->calls.size(), 1);
        QTRY_COMPARE(s.model->allSourceTexts().size(), 6);
        // The texts follow the jobs: the first job's language comes first.
        const bool germanFirst = s.client->calls.at(0).xliffPath == notes->xliffPaths().value(Language::de);
        // The chosen languages are a set without a fixed order, so the test takes the order from
        // the first job's working file instead of expecting German first.
        const QString first = germanFirst ? u"German"_s : u"French"_s;
        const QString second = germanFirst ? u"French"_s : u"German"_s;
        QList<MarqueeCard::Row> rows = s.view->marqueeCard()->rows();
        QCOMPARE(rows.size(), 6);
        for (const MarqueeCard::Row &row : rows)
            QCOMPARE(row.language, row.index < 3 ? first : second);

        // The first job fails: its three sentences are not translated.
        s.client->fail(0, LirnError(u"Parlvane.PythonHelperError"_s, 7, u"OpenAI returned 500"_s));
        QTRY_COMPARE(s.client->calls.size(), 2);
        // These are places in allSourceTexts(), not numbers of units within a file.
        QCOMPARE(s.model->failedSourceTexts(), (QList<qsizetype>{0, 1, 2}));
        // One sentence of the second job is done. Places 0 to 2 failed, so the done colour goes to
        // place 3, not to place 0 as the plain count of one would have it.
        s.client->calls.at(1).onProgress(1, 3);
        QTRY_COMPARE(s.model->completedCount(), 1);
        rows = s.view->marqueeCard()->rows();
        QCOMPARE(rows.size(), 6);
        const QColor waiting = BrandColors::white(0.4);
        const QList<QColor> shown = {BrandColors::red(),   BrandColors::red(),    BrandColors::red(),
                                     BrandColors::green(), BrandColors::orange(), BrandColors::orange()};
        for (const MarqueeCard::Row &row : rows) {
            QCOMPARE(row.colour, shown.at(row.index));
            QVERIFY(row.colour != waiting);
        }
        // The number drawn in the tile is waited for: its label may reach the count later than the
        // model does.
        QTRY_COMPARE(s.tile(3)->findChild<QLabel *>(u"statCount"_s)->text(), u"3"_s);
        QTRY_COMPARE(s.tile(0)->findChild<QLabel *>(u"statCount"_s)->text(), u"1"_s);
        grab(s.view.get(), u"translating-languages-and-failed-sentences"_s);
    }

    // A run that translates a language added to translated ones, or retries what failed, shows
    // only the sentences it sends, by the language it sends them into when there are several,
    // none of them done before it says so, and those of a job that failed red.
    void theMarqueeShowsWhatTheRunSends_data()
    {
        // The columns give the run under test: whether it is a retry, the texts it sends in order,
        // the language its rows name, and how many texts belong to its first job.
        QTest::addColumn<bool>("retry");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QString>("language");
        QTest::addColumn<qsizetype>("firstJob");
        QTest::newRow("a language added")
            << false
            << QStringList{u"Sentence 0 of AddedA."_s, u"Sentence 1 of AddedA."_s, u"Sentence 2 of AddedA."_s,
                           u"Sentence 0 of AddedB."_s, u"Sentence 1 of AddedB."_s, u"Sentence 2 of AddedB."_s}
            << u"French"_s << qsizetype(3);
        // Two units are left in each file once the first has its translation, so four are sent and
        // two of them are the first job's. With German alone the rows name no language.
        QTest::newRow("a retry") << true
                                 << QStringList{u"Sentence 1 of RetriedA."_s, u"Sentence 2 of RetriedA."_s,
                                                u"Sentence 1 of RetriedB."_s, u"Sentence 2 of RetriedB."_s}
                                 << QString() << qsizetype(2);
    }
    void theMarqueeShowsWhatTheRunSends()
    {
        QFETCH(bool, retry);
        QFETCH(QStringList, sent);
        QFETCH(QString, language);
        QFETCH(qsizetype, firstJob);
        const QString id = retry ? u"Retried"_s : u"Added"_s;
        const QList<Language> languages =
            retry ? QList<Language>{Language::de} : QList<Language>{Language::de, Language::fr};
        const QList<FilePtr> files{fileWithWorkingFile(id + u'A', 3, u"Sentence %1 of %2."_s, languages),
                                   fileWithWorkingFile(id + u'B', 3, u"Sentence %1 of %2."_s, languages)};
        TranslationScreen s(files);
        s.state->setSelectedLanguages({languages.cbegin(), languages.cend()});
        const LirnError serverError(u"Parlvane.PythonHelperError"_s, 7, u"OpenAI returned 500"_s);
        if (retry) {
            // Both German jobs failed; the first unit of each was translated meanwhile.
            s.view->show();
            // A first run has to fail completely before there is anything to retry. Its two calls
            // stay in the list, which moves the places of the calls that follow.
            QTRY_COMPARE(s.client->calls.size(), 1);
            s.client->fail(0, serverError);
            QTRY_COMPARE(s.client->calls.size(), 2);
            s.client->fail(1, serverError);
            QTRY_COMPARE(s.completions, 1);
            // The first unit is translated in the working file on disk, between the two runs. The
            // retry must notice this and send units 1 and 2 only.
            for (const FilePtr &file : files)
                QVERIFY(translateUnits(file, Language::de, {0}));
            s.model->retryFailedUnits();
        } else {
            // German is translated; French was added.
            for (const FilePtr &file : files) {
                // Both steps come before the view is shown, as that starts the run, which must
                // find German done and send only the French sentences.
                QVERIFY(translateUnits(file, Language::de, {0, 1, 2}));
                // The entry for German is there although it holds no score for any unit.
                file->qualityScores().insert(Language::de, {});
            }
            s.view->show();
        }
        QVERIFY(QTest::qWaitForWindowExposed(s.view.get()));
        // Place of the first call of the run under test: after a failed first run it is 2,
        // otherwise 0.
        const qsizetype first = retry ? 2 : 0;
        QTRY_COMPARE(s.client->calls.size(), first + 1);
        QTRY_COMPARE(s.model->allSourceTexts(), sent);
        QList<MarqueeCard::Row> rows = s.view->marqueeCard()->rows();
        QCOMPARE(rows.size(), sent.size());
        for (const MarqueeCard::Row &row : rows) {
            QCOMPARE(row.language, language);
            // Translations from before this run do not count as done in it, so no row may start
            // out green.
            QVERIFY(row.colour != BrandColors::green());
        }

        // The first job fails while the second is under way.
        s.client->fail(first, serverError);
        QTRY_COMPARE(s.client->calls.size(), first + 2);
        QTRY_COMPARE(s.model->failedSourceTexts().size(), firstJob);
        rows = s.view->marqueeCard()->rows();
        for (const MarqueeCard::Row &row : rows) {
            // Checks both directions: the failed job's rows are all red, and no row of the second
            // job is.
            QCOMPARE(row.colour == BrandColors::red(), row.index < firstJob);
            QVERIFY(row.colour != BrandColors::green());
        }
        // The picture's name comes from the data row, for example "translating-a-language-added",
        // so the two cases do not overwrite each other.
        grab(s.view.get(),
             u"translating-"_s + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
    }

    // Units of several lines are shown one to a row, so no row runs into the next.
    void rowsOfSeveralLinesKeepTheirHeight()
    {
        TranslationScreen s(
            {fileWithWorkingFile(u"Lines"_s, 3, u"Unit %1,\nline two\n\nline three (%2)."_s)});
        s.view->show();
        QVERIFY(QTest::qWaitForWindowExposed(s.view.get()));
        QTRY_COMPARE(s.client->calls.size(), 1);
        // The texts may arrive after the job has started, so the list is waited for before its
        // rows are read.
        QTRY_VERIFY(!s.shown(u"marqueeEmptyState"_s));
        const QList<MarqueeCard::Row> rows = s.view->marqueeCard()->rows();
        QCOMPARE(rows.size(), 3);
        for (const MarqueeCard::Row &row : rows) {
            // The source has a single break and an empty line in it; each becomes one space, so
            // every unit still makes one row.
            QCOMPARE(row.text, u"Unit %1, line two line three (Lines)."_s.arg(row.index));
            // One language: no row names it.
            QVERIFY(row.language.isEmpty());
        }
        grab(s.view.get(), u"translating-rows-of-several-lines"_s);
    }

    // Follows two runs from start to end: 10 units succeed, 20 fail, and the retry sends those 20
    // alone. The steps build on each other, so a check moved to another place meets other counts.
    void screenFollowsTheRunAndRetriesOnlyWhatFailed()
    {
        const FilePtr a = fileWithWorkingFile(u"A"_s, 10);
        const FilePtr b = fileWithWorkingFile(u"B"_s, 20);
        TranslationScreen s({a, b});

        // Before the run: nothing counted, an empty arc, the list waiting for texts.
        QCOMPARE(s.text(u"totalUnits"_s), u"0"_s);
        QCOMPARE(s.text(u"percentage"_s), u"0%"_s);
        QCOMPARE(s.view->progressRing()->progress(), 0.0);
        // Building the view must not send anything; the first call comes only after show().
        QCOMPARE(s.client->calls.size(), 0);

        s.view->show();
        QVERIFY(QTest::qWaitForWindowExposed(s.view.get()));
        QVERIFY(s.shown(u"marqueeEmptyState"_s));
        QVERIFY(!s.shown(u"remainingLine"_s));
        QVERIFY(!s.shown(u"errorBanner"_s));
        QVERIFY(!s.shown(u"retryButton"_s));
        QTRY_COMPARE(s.client->calls.size(), 1);

        QTRY_COMPARE(s.text(u"totalUnits"_s), u"30"_s);
        QVERIFY(!s.shown(u"marqueeEmptyState"_s));
        QCOMPARE(s.view->marqueeCard()->currentLayout().mode, Layout::Mode::scrolling);
        QCOMPARE(s.tile(2)->label(), u"Pending"_s);
        // The tile for failures is hidden as long as there are none.
        QVERIFY(!s.tile(3)->isVisible());

        s.client->calls.at(0).onProgress(4, 10);
        // 4 of all 30 units are done, 13.3 percent, shown as 13. The percentage is taken over the
        // whole run and not over the job's 10.
        QTRY_COMPARE(s.text(u"percentage"_s), u"13%"_s);
        QTRY_COMPARE(s.tile(0)->findChild<QLabel *>(u"statCount"_s)->text(), u"4"_s);
        // The running job's other 6 units count as under way, and the 20 of the second file are
        // still pending.
        QCOMPARE(s.tile(1)->count(), 6);
        QCOMPARE(s.tile(2)->count(), 20);
        QTRY_COMPARE(s.view->progressRing()->shownProgress(), 4.0 / 30.0);
        QVERIFY(s.shown(u"remainingLine"_s));
        QCOMPARE(s.text(u"remainingLine"_s), u"Less than a minute remaining"_s);
        // The first four texts are done, the next six under way, wherever they are on screen.
        const QList<MarqueeCard::Row> rows = s.view->marqueeCard()->rows();
        QVERIFY(!rows.isEmpty());
        for (const MarqueeCard::Row &row : rows) {
            QCOMPARE(row.text, s.model->allSourceTexts().at(row.index));
            QCOMPARE(row.colour, MarqueeCard::statusColour(row.index, 4, 6));
        }
        grab(s.view.get(), u"09-progress-running"_s);

        s.client->succeed(0);
        QTRY_COMPARE(s.client->calls.size(), 2);
        s.client->fail(1, LirnError(u"Parlvane.PythonHelperError"_s, 6, u"OpenAI returned 429 Too Many"_s));
        // The run counts as complete although its last job failed; the failure is told by the
        // banner and the retry button.
        QTRY_COMPARE(s.completions, 1);
        QVERIFY(s.shown(u"errorBanner"_s));
        QCOMPARE(s.text(u"errorTitle"_s), u"Rate Limit Reached"_s);
        // The message keeps to two lines; all of it is in the tooltip.
        auto *message = s.view->findChild<QLabel *>(u"errorMessage"_s);
        // The label may show a shortened text, so the full message is compared with the tooltip
        // and the label only by its beginning.
        QCOMPARE(message->toolTip(), s.model->translationError()->message());
        QVERIFY(message->text().startsWith(u"You've hit the OpenAI rate limit."_s));
        QVERIFY(message->height() <= 2 * message->fontMetrics().lineSpacing());
        QCOMPARE(s.tile(3)->label(), u"Failed"_s);
        QCOMPARE(s.tile(3)->accentColor(), BrandColors::red());
        QVERIFY(s.tile(3)->isVisible());
        QTRY_COMPARE(s.tile(3)->findChild<QLabel *>(u"statCount"_s)->text(), u"20"_s);
        // 10 of 30 are done. The 20 failed units do not count as progress, although nothing is
        // left to run.
        QTRY_COMPARE(s.text(u"percentage"_s), u"33%"_s);
        QVERIFY(s.shown(u"retryButton"_s));
        grab(s.view.get(), u"10-progress-failed"_s);

        // Closing the banner clears the error and starts nothing.
        click(s.view->findChild<QAbstractButton *>(u"dismissErrorButton"_s));
        QVERIFY(!s.model->translationError());
        QVERIFY(!s.shown(u"errorBanner"_s));
        // Closing the banner takes away the message, not the failed units, so retrying must still
        // be offered.
        QVERIFY(s.shown(u"retryButton"_s));

        // Showing the finished screen again does not translate the same files a second time.
        s.view->hide();
        s.view->show();
        // That nothing starts cannot be waited for, so the event loop gets a few turns in which a
        // second run would show up.
        for (int turn = 0; turn < 5; ++turn)
            QCoreApplication::processEvents();
        QCOMPARE(s.client->calls.size(), 2);
        QVERIFY(!s.model->isTranslating());

        click(s.view->findChild<QAbstractButton *>(u"retryButton"_s));
        QVERIFY(!s.shown(u"retryButton"_s));
        QTRY_COMPARE(s.client->calls.size(), 3);
        // Only the failed file is sent again; the 10 units of the first one stay done and bring
        // the total to 100 percent below.
        QCOMPARE(s.client->calls.at(2).file, b);
        s.client->succeed(2);
        // Each run reports its end once: the failed one first, the retry second.
        QTRY_COMPARE(s.completions, 2);
        QVERIFY(!s.tile(3)->isVisible());
        QTRY_COMPARE(s.text(u"percentage"_s), u"100%"_s);
        QVERIFY(!s.shown(u"retryButton"_s));
    }

    // A job that fails while others wait: the screen counts the failed units and still shows
    // how many are to come.
    void aFailureLeavesWhatIsPendingInView()
    {
        TranslationScreen s({fileWithWorkingFile(u"A"_s, 10), fileWithWorkingFile(u"B"_s, 20),
                             fileWithWorkingFile(u"C"_s, 5)});
        s.view->show();
        QVERIFY(QTest::qWaitForWindowExposed(s.view.get()));
        QTRY_COMPARE(s.client->calls.size(), 1);
        s.client->fail(0, LirnError(u"Parlvane.PythonHelperError"_s, 7, u"OpenAI server error (HTTP 503)"_s));
        QTRY_COMPARE(s.client->calls.size(), 2);

        // The second job has started by now, so its 20 units are under way and only the last
        // file's 5 are pending. With the 10 failed ones that makes all 35.
        const QList<std::pair<QString, QString>> shown = {{u"Completed"_s, u"0"_s},
                                                          {u"In Progress"_s, u"20"_s},
                                                          {u"Pending"_s, u"5"_s},
                                                          {u"Failed"_s, u"10"_s}};
        QCOMPARE(s.view->statTiles().size(), shown.size());
        for (int place = 0; place < shown.size(); ++place) {
            QCOMPARE(s.tile(place)->label(), shown.at(place).first);
            QVERIFY(s.tile(place)->isVisible());
            QTRY_COMPARE(s.tile(place)->findChild<QLabel *>(u"statCount"_s)->text(), shown.at(place).second);
        }
        grab(s.view.get(), u"10-progress-failed-while-pending"_s);
    }

    // Asks twice, first answering with Continue and then with Cancel, to show that only the second
    // answer stops the run.
    void cancellingAsksFirst()
    {
        TranslationScreen s({fileWithWorkingFile(u"C"_s, 3)});
        s.view->show();
        QTRY_COMPARE(s.client->calls.size(), 1);

        click(s.view->findChild<QAbstractButton *>(u"cancelButton"_s));
        QTRY_VERIFY(s.alert() && s.alert()->isVisible());
        QVERIFY(s.view->showCancelConfirmation());
        QCOMPARE(s.alert()->windowTitle(), u"Cancel Translation?"_s);
        QCOMPARE(s.alert()->text(),
                 u"The finished translations are kept, and the next run translates only what "
                 u"is missing. You'll return to the language selection step."_s);
        click(alertButton(s.alert(), u"Continue Translating"_s));
        // The old alert has to be gone before the next one is asked for, as alert() finds by name
        // and could return the box already answered.
        QTRY_VERIFY(!s.alert());
        QVERIFY(!s.view->showCancelConfirmation());
        QVERIFY(s.model->isTranslating());
        QCOMPARE(s.cancels, 0);

        click(s.view->findChild<QAbstractButton *>(u"cancelButton"_s));
        QTRY_VERIFY(s.alert() && s.alert()->isVisible());
        click(alertButton(s.alert(), u"Cancel"_s));
        // Compared at once: by the time the click returns, the callback has run and the run has
        // stopped.
        QCOMPARE(s.cancels, 1);
        QVERIFY(!s.model->isTranslating());
        // One in total, so the client was shut down by the Cancel answer and not already by the
        // first question.
        QCOMPARE(s.client->invalidations, 1);
    }

    void languageRowShowsEightFlagsAtMost_data()
    {
        QTest::addColumn<int>("languages");
        QTest::addColumn<int>("flags");
        QTest::addColumn<QString>("more");
        QTest::newRow("one") << 1 << 1 << QString();
        QTest::newRow("eight") << 8 << 8 << QString();
        // Eight flags are shown and the other three are summed up as "+3"; up to eight, no such
        // label is expected.
        QTest::newRow("eleven") << 11 << 8 << u"+3"_s;
    }

    void languageRowShowsEightFlagsAtMost()
    {
        QFETCH(int, languages);
        // No files and never shown: the flags must follow the chosen languages without a run and
        // without the view being on screen.
        TranslationScreen s;
        QSet<Language> chosen;
        // Starts at the second language. mid() returns fewer without complaint if the list runs
        // short, so the row with eleven needs at least twelve languages.
        for (Language language : Constants::allLanguages().mid(1, languages))
            chosen.insert(language);
        s.state->setSelectedLanguages(chosen);
        // Counted right after the change and hidden labels included, so flags of the earlier
        // choice must be gone by now and not merely out of sight.
        QTEST(int(s.view->findChildren<QLabel *>(u"languageFlag"_s).size()), "flags");
        auto *more = s.view->findChild<QLabel *>(u"moreLanguages"_s);
        // A missing label counts as an empty text, which is what the rows with up to eight
        // languages expect.
        QTEST(more ? more->text() : QString(), "more");
    }

    void reduceMotionPausesOnlyTheList()
    {
        // 40 sentences are far more than the card holds, so the list scrolls from the start.
        TranslationScreen s({fileWithWorkingFile(u"D"_s, 40)});
        s.view->show();
        QTRY_COMPARE(s.client->calls.size(), 1);
        MarqueeCard *marquee = s.view->marqueeCard();
        QCOMPARE(marquee->currentLayout().mode, Layout::Mode::scrolling);
        QVERIFY(marquee->isTimelineRunning());
        // Scrolling moves the rows on by themselves.
        const qreal firstTop = marquee->rows().first().top;
        // The list has to be seen moving first, or its rest further down would prove nothing.
        QTRY_VERIFY(marquee->rows().first().top != firstTop);

        AppAnimation::setReduceMotion(true);
        // The ring still glides to its new value: looked at as soon as the value changes.
        bool ringGlided = false;
        // The glide may be over by the time a QTRY looks, so it is read within the signal. Slots
        // run in the order they were connected, and this one is connected after the screen was
        // built.
        connect(s.model.get(), &TranslationViewModel::progressChanged, this,
                [&] { ringGlided = s.view->progressRing()->isGliding(); });
        s.client->calls.at(0).onProgress(10, 40);
        QTRY_COMPARE(s.model->completedCount(), 10);
        QVERIFY(ringGlided);
        // 10 of 40 units. The value drawn reaches this only at the end of the glide, so it is
        // waited for.
        QTRY_COMPARE(s.view->progressRing()->shownProgress(), 0.25);

        // The list rests where it is: no tick moves it on.
        QVERIFY(!marquee->isTimelineRunning());
        const QList<MarqueeCard::Row> resting = marquee->rows();
        // Gives a tick that was already due the chance to arrive before the positions are
        // compared.
        QCoreApplication::processEvents();
        QCOMPARE(marquee->rows().first().top, resting.first().top);
        QCOMPARE(marquee->rows().first().index, resting.first().index);
    }
};

QTEST_MAIN(TestTranslationView)
#include "tst_TranslationView.moc"
