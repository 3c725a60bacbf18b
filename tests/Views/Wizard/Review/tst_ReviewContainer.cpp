// The review step on screen over real working files and the real review model: the sidebar,
// the document preview with its highlights, hover and clicks, the source/translation and
// language switches, the unit detail of a catalogue unit, the action bar and the error popup.
#include "ReviewScreenFixture.h"

#include "Drellin/App/AppTheme.h"
#include "Drellin/Services/SkeletonService.h"
#include "Drellin/Utilities/AppAnimation.h"
#include "Drellin/ViewModels/UnifiedReviewViewModel.h"
#include "Drellin/ViewModels/Wizard/TranslateWizardViewModel.h"
#include "Drellin/Views/Components/MessageText.h"
#include "Drellin/Views/Components/Motion.h"
#include "Drellin/Views/Components/ReviewButton.h"
#include "Drellin/Views/Components/ScoreBand.h"
#include "Drellin/Views/Components/ScoreBar.h"
#include "Drellin/Views/Components/SymbolIcon.h"
#include "Drellin/Views/Components/Theme.h"
#include "Drellin/Views/Wizard/Review/FilePreviewRenderer.h"
#include "Drellin/Views/Wizard/Review/RetranslateDialog.h"
#include "Drellin/Views/Wizard/Review/ReviewContainerView.h"
#include "Drellin/Views/Wizard/Review/ReviewDetailPane.h"
#include "Drellin/Views/Wizard/Review/ReviewErrorLayer.h"
#include "Drellin/Views/Wizard/Review/ReviewSidebar.h"
#include "Drellin/Views/Wizard/Review/SidebarListModel.h"
#include "Drellin/Views/Wizard/Review/SidebarRowDelegate.h"
#include "Drellin/Views/Wizard/Review/TranslationTextView.h"
#include "Drellin/Views/Wizard/Review/TranslationUnitSheetView.h"
#include "Drellin/Views/Wizard/Review/UnreadableFilesNotice.h"
#include "Drellin/Views/Wizard/TranslationWizard.h"
#include "Views/Review/ScreenGrab.h"
#include "support/TranslatedFiles.h"
#include "support/WizardTestSupport.h"

#include "Drellin/Utilities/BrandColors.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace ReviewScreenFixture;
using Constants::WizardStep;
using WizardTestSupport::pointAt;

// Drives the review screen with real mouse and key events and checks both ends of each action:
// what the view model holds and what the widgets show. Most tests take a screen from the fixture;
// those that need their own state, errors or callbacks build a ReviewContainerView directly. Each
// private slot is a test, and a slot ending in _data supplies the rows of the test it is named
// after. Results that arrive through the event loop are polled with the QTRY macros, while plain
// QCOMPARE and QVERIFY demand that the effect is there at once. Reduced motion is a setting shared
// by the whole process, so a test that changes it must put it back.
class TestReviewContainer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this once, before the first test. Motion is left on here, and later tests count
    // on that default, which is why those that turn it off restore it through a scope guard.
    void initTestCase()
    {
        AppTheme::apply(*qApp);
        AppAnimation::setReduceMotion(false);
        WizardTestSupport::skipTours();
    }

    void sidebarListsFilesWithUnitCountsAndAverages_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<double>("average");
        QTest::addColumn<QString>("tip");
        // An invalid QColor in this column means the pixel under the dot is not compared; the
        // catalogue row uses that and is checked through its tooltip instead.
        QTest::addColumn<QColor>("colour");
        // The dot shows the average cut toward zero: 8.5 is yellow, not green.
        QTest::newRow("plain text") << "notes.txt" << qint64(3) << 7.0 << u"Score: 7/10"_s << ScoreBands::colour(7);
        // Three units but only two scores: the judge never saw one of them, so 8.5 is 17 over 2
        // and the unscored unit does not pull the average down.
        QTest::newRow("Markdown") << "guide.md" << qint64(3) << 8.5 << u"Score: 8/10"_s << ScoreBands::colour(8);
        // A file holding a unit without a translation is marked as that unit is, whatever its average.
        QTest::newRow("catalogue") << "strings.xcstrings" << qint64(4) << 7.5 << u"1 unit not translated"_s
                                   << QColor();
    }

    void sidebarListsFilesWithUnitCountsAndAverages()
    {
        QFETCH(QString, name);
        QFETCH(qint64, count);
        QFETCH(double, average);
        QFETCH(QString, tip);
        QFETCH(QColor, colour);
        const auto screen = openScreen();
        QVERIFY(screen);
        // The data function runs before any screen exists, so a row can carry only a file name; it
        // is turned into the file here. Any name other than the first two falls through to the
        // catalogue, so a new row for another file needs its own branch.
        const FilePtr file = name == u"notes.txt"  ? screen->run->notes
                             : name == u"guide.md" ? screen->run->guide
                                                   : screen->run->strings;
        const SidebarItem *item = screen->item(headerId(file));
        // QVERIFY leaves the test when it fails, so the reference taken on the following line is
        // never bound through a missing item or a row that is not a file header.
        QVERIFY(item && item->fileHeader());
        const SidebarItem::FileHeader &header = *item->fileHeader();
        QCOMPARE(header.unitCount, count);
        QVERIFY(header.averageScore);
        // Compared with a tolerance because the average is a floating point quotient. For the
        // catalogue it is (9 + 6) / 2 = 7.5: the unjudged "Hello" and the untranslated "Save your
        // work" add neither a score nor a share of the divisor.
        QVERIFY(qAbs(*header.averageScore - average) < 1e-9);
        QCOMPARE(header.isDocumentFile, file != screen->run->strings);

        // What is drawn: the name, the count and the dot's tooltip and colour.
        const QRect row = screen->sidebar().rowRect(headerId(file));
        // The delegate's own geometry function tells the test where to probe, so moving the dot in
        // the layout does not break the test. The name comparison also requires that the row shows
        // the file name in full.
        const auto geometry = SidebarRowDelegate::headerGeometry(header, row);
        QCOMPARE(geometry.shownName, name);
        QCOMPARE(SidebarRowDelegate::toolTipAt(*item, row, geometry.averageDot.center().toPoint()), tip);
        const QImage picture = screen->sidebar().list()->viewport()->grab().toImage();
        if (colour.isValid())
            QCOMPARE(picture.pixelColor(geometry.averageDot.center().toPoint()), colour);
        // The total of the three files in German: 3 in notes.txt, 3 in guide.md and 4 in the
        // catalogue.
        QCOMPARE(screen->view->unitCountLabel()->text(), QStringLiteral("10 units"));
    }

    void theFooterCountAgreesInNumber()
    {
        // Declared first so that it is destroyed last: the folder must outlive the state and the
        // view, which work on files inside it.
        QTemporaryDir folder;
        auto state = std::make_shared<WizardState>();
        const FilePtr file = TranslatedFiles::source(folder.path(), u"done.txt"_s, "Done.", std::nullopt);
        // The translator returns its source unchanged; only the number of units matters here, not
        // their text.
        TranslatedFiles::translate(file, folder.path(), Language::de, [](const QString &source) { return source; });
        state->setFiles({file});
        state->setSelectedLanguages({Language::de});
        ReviewContainerView view(state, ReviewContainerView::RetranslateAction(),
                                 ReviewContainerView::RetranslateUnitAction(), [] {});
        view.resize(1280, 800);
        view.show();
        // Both conditions are needed. The loading flag alone could be false before any unit has
        // arrived, and the label would then be read too early.
        QTRY_VERIFY(!view.viewModel().isLoadingUnits() && view.viewModel().allUnits().size() == 1);
        QCOMPARE(view.unitCountLabel()->text(), QStringLiteral("1 unit"));
    }

    // Breaks a working file on disk, refreshes the model and expects the notice to appear; then
    // makes the file readable and expects it to go. The notice has to follow the current state of
    // the files, not remember an earlier failure.
    void anUnreadableWorkingFileIsNamedInTheSidebar()
    {
        const auto screen = openScreen();
        QVERIFY(screen);
        auto *notice = screen->sidebar().findChild<UnreadableFilesNotice *>();
        QVERIFY(notice && notice->isHidden());
        // The French file is broken while the screen opens in German, so the notice must cover the
        // working files of every selected language and not just the one on show.
        const QString working = screen->run->guide->xliffPaths().value(Language::fr).toLocalFile();
        // The markup stops inside the second tag, so no XML parser can accept it. The file still
        // exists and can be opened, which makes this a failure of content and not of access.
        FileAccess::writeAtomically(working, "<xliff version=\"1.2\"><file");
        screen->model().refresh();
        QTRY_VERIFY(notice->isVisible());
        // Only the start is compared: file name and language are fixed, while the reason after the
        // colon comes from the reader and may be worded differently.
        QVERIFY(notice->text().startsWith(QStringLiteral("\u201Cguide.md\u201D (French) could not be read: ")));
        grabScreen(*screen->view, QStringLiteral("review-unreadable-file"));

        // Once it reads again, the notice goes.
        FileAccess::writeAtomically(working, XLIFFDocument(FileAccess::readAll(
                                                               screen->run->guide->xliffPaths().value(Language::de).toLocalFile()))
                                                 .xmlData());
        // The French path now holds the German document. That is enough, since the notice depends
        // on whether the file can be read and not on which language it contains.
        screen->model().refresh();
        QTRY_VERIFY(notice->isHidden());
    }

    void aCatalogueExpandsIntoItsUnits()
    {
        const auto screen = openScreen();
        QVERIFY(screen);
        UnifiedReviewViewModel &model = screen->model();
        const QString strings = headerId(screen->run->strings);
        QVERIFY(screen->clickRow(strings));
        // Folded, the list has 6 rows; the catalogue's 4 units make it 10. The same two numbers
        // are used below to tell folded from unfolded.
        QTRY_COMPARE(screen->sidebar().listModel()->rowCount(), 10);
        QCOMPARE(model.selectedFile(), screen->run->strings);
        QCOMPARE(screen->pane().currentContent()->objectName(), QStringLiteral("unitDetail"));
        // The chevron turns with an animation, so its end angle is polled. The delegate keeps the
        // angle under the file's id from XLIFFUnitContext, which is not the header row id used for
        // clicking.
        QTRY_COMPARE(
            screen->sidebar().rowDelegate()->chevronAngle(XLIFFUnitContext::fileIdOf(*screen->run->strings)),
            90.0);

        // Each unit row's status: score dot, grey dot for an unjudged translation, the
        // missing-translation sign; plural forms carry their variation badge.
        struct Expected
        {
            QString source;
            // An empty string means that hovering the status mark gives no tooltip, as for a
            // translation without a score.
            QString tip;
            bool badge;
        };
        const QList<Expected> rows = {
            {QStringLiteral("%lld file"), QStringLiteral("Score: 9/10"), true},
            {QStringLiteral("%lld files"), QStringLiteral("Score: 6/10"), true},
            {QStringLiteral("Hello"), QString(), false},
            // Not translated: the sign says so, whatever verdict it has.
            {QStringLiteral("Save your work"), QStringLiteral("Missing translation"), false}};
        // One picture taken after the list has unfolded serves all rows; taken earlier, it would
        // not show the unit rows whose pixels are read below.
        const QImage picture = screen->sidebar().list()->viewport()->grab().toImage();
        for (const Expected &expected : rows) {
            const QString id = screen->contextId(expected.source);
            const SidebarItem *item = screen->item(id);
            QVERIFY2(item && item->unit(), qPrintable(expected.source));
            const QRect row = screen->sidebar().rowRect(id);
            const auto geometry = SidebarRowDelegate::unitGeometry(*item->unit(), row);
            QCOMPARE(geometry.shownText, expected.source);
            QCOMPARE(SidebarRowDelegate::toolTipAt(*item, row, geometry.status.center().toPoint()),
                     expected.tip);
            QCOMPARE(!geometry.variationBadge.isEmpty(), expected.badge);
            if (expected.source == u"Hello") {
                // A dim grey dot, not the orange sign of a missing translation.
                const QColor dot = picture.pixelColor(geometry.status.center().toPoint());
                QVERIFY(dot.red() == dot.green() && dot.green() == dot.blue());
                // Equal channels alone would also be true of a nearly black pixel where no dot was
                // drawn, so the dot must be brighter than this dark grey as well.
                QVERIFY(dot.red() > BrandColors::grey(0.09).red());
            }
        }
        grabScreen(*screen->view, QStringLiteral("review-catalogue"));

        // A second click on the selected catalogue folds it and keeps the selection.
        QVERIFY(screen->clickRow(strings));
        // Back to 6 rows: the 4 unit rows are gone, yet the catalogue stays the selected file.
        // Folding must therefore not be tied to clearing the selection.
        QTRY_COMPARE(screen->sidebar().listModel()->rowCount(), 6);
        QCOMPARE(model.selectedFile(), screen->run->strings);
        QVERIFY(screen->clickRow(strings));
        QTRY_COMPARE(screen->sidebar().listModel()->rowCount(), 10);
    }

    void aSearchFiltersTheUnits()
    {
        const auto screen = openScreen();
        QVERIFY(screen);
        // Typed in lower case with the "[de]" prefix that only translations carry, as "[DE]". A
        // hit therefore shows that the search ignores case and looks at the translation as well as
        // at the source.
        QTest::keyClicks(screen->sidebar().searchField(), QStringLiteral("[de] hello"));
        QCOMPARE(screen->model().searchQuery(), QStringLiteral("[de] hello"));
        QVERIFY(screen->sidebar().clearSearchButton()->isVisible());
        // The query reaches the model at once, but the filtered counts come later and are polled.
        // The item is looked up afresh on each try, because the list may be rebuilt in between.
        QTRY_COMPARE(screen->item(headerId(screen->run->notes))->fileHeader()->unitCount, 1);
        QCOMPARE(screen->item(headerId(screen->run->guide))->fileHeader()->unitCount, 0);
        // With no unit left the average is absent and not 0, which would otherwise be drawn as the
        // worst possible score.
        QVERIFY(!screen->item(headerId(screen->run->guide))->fileHeader()->averageScore);
        // The action bar counts the language's units, whatever the search keeps.
        QCOMPARE(screen->view->unitCountLabel()->text(), QStringLiteral("10 units"));
        screen->sidebar().clearSearchButton()->click();
        QCOMPARE(screen->sidebar().searchField()->text(), QString());
        // Clearing the field must bring back the full list: guide.md goes from 0 to its 3 units
        // again.
        QTRY_COMPARE(screen->item(headerId(screen->run->guide))->fileHeader()->unitCount, 3);
        QVERIFY(!screen->sidebar().clearSearchButton()->isVisible());
    }

    void thePreviewShowsTheTranslatedDocumentWithQualityHighlights()
    {
        const auto screen = openScreen();
        QVERIFY(screen);
        // The reference stays good for the whole test, because the pane keeps using this text view
        // when another file is selected and only replaces its contents.
        TranslationTextView &text = screen->text();
        // The skeleton's layout, each sentence replaced by its translation.
        QCOMPARE(text.text(),
                 QStringLiteral("[DE] Hello world. [DE] This is a note.\n\n[DE] Second paragraph here.\n"));
        QCOMPARE(screen->pane().currentPreviewBody()->objectName(), QStringLiteral("documentBody"));
        QCOMPARE(screen->pane().sourceSegment()->text(), QStringLiteral("English (U.S.)"));
        QCOMPARE(screen->pane().translationSegment()->text(), QStringLiteral("German"));

        const QList<UnitRange> ranges = text.unitRanges();
        QCOMPARE(ranges.size(), 3);
        // Highlights are off at the start, so a unit that is neither hovered nor selected has no
        // background, which highlightAt reports as an invalid colour. This is the baseline for the
        // click that follows.
        for (const UnitRange &range : ranges)
            QVERIFY(!text.highlightAt(int(range.location)).isValid());
        QTest::mouseClick(screen->pane().highlightsButton(), Qt::LeftButton);
        QVERIFY(screen->model().showQualityHighlights());
        // The sentences of notes.txt fall into one band each, so a mix-up between units or bands
        // shows up here. The ranges are in document order, and the first position of each stands
        // for the whole unit.
        QCOMPARE(text.highlightAt(int(ranges[0].location)), ScoreBands::highlight(ScoreBand::green));
        QCOMPARE(text.highlightAt(int(ranges[1].location)), ScoreBands::highlight(ScoreBand::yellow));
        QCOMPARE(text.highlightAt(int(ranges[2].location)), ScoreBands::highlight(ScoreBand::red));
        QCOMPARE(screen->pane().highlightsButton()->colour(), BrandColors::brandPrimary());
        grabScreen(*screen->view, QStringLiteral("review-highlights"));

        // A unit the judge never saw has no band.
        QVERIFY(screen->clickRow(headerId(screen->run->guide)));
        // The new document arrives after the click. Until its text is in place the old ranges
        // still apply, so unitRanges() is read only after this wait.
        QTRY_VERIFY(text.text().startsWith(QStringLiteral("[DE] # Guide")));
        const QList<UnitRange> guide = text.unitRanges();
        QCOMPARE(guide.size(), 3);
        QCOMPARE(text.highlightAt(int(guide[1].location)), ScoreBands::highlight(ScoreBand::yellow));
        QVERIFY(!text.highlightAt(int(guide[2].location)).isValid());
        QCOMPARE(screen->pane().findChild<ElidedLabel *>(QStringLiteral("previewName"))->text(),
                 QStringLiteral("guide.md"));
        grabScreen(*screen->view, QStringLiteral("review-markdown"));

        QTest::mouseClick(screen->pane().highlightsButton(), Qt::LeftButton);
        QVERIFY(!screen->model().showQualityHighlights());
        // Switching highlights off must clear the colours already painted, not just stop new ones.
        // The first unit is a fair witness, since nothing hovers over it or selects it.
        QVERIFY(!text.highlightAt(int(guide[0].location)).isValid());
    }

    void hoveringAndClickingAUnitSelectsIt()
    {
        const auto screen = openScreen();
        QVERIFY(screen);
        UnifiedReviewViewModel &model = screen->model();
        TranslationTextView &text = screen->text();
        const QList<UnitRange> ranges = text.unitRanges();

        // Three characters into the unit, so that the pointer is clearly inside the range and not
        // on its border with the previous sentence, where either unit could be hit.
        QTest::mouseMove(text.viewport(), pointAt(text, int(ranges[1].location) + 3));
        QTRY_COMPARE(model.hoveredUnitId(), std::optional<QString>(ranges[1].unitId));
        // A hovered unit gets its background even though quality highlights are off; hover and
        // selection colours do not depend on that switch.
        QCOMPARE(text.highlightAt(int(ranges[1].location)), TranslationTextView::hoverGrey());

        QTest::mouseClick(text.viewport(), Qt::LeftButton, {}, pointAt(text, int(ranges[2].location) + 3));
        QCOMPARE(model.selectedUnitId(), std::optional<QString>(ranges[2].unitId));
        QCOMPARE(text.highlightAt(int(ranges[2].location)), TranslationTextView::selectedTint());
        // The unit editor follows the selection.
        QCOMPARE(model.footerSourceText(), QStringLiteral("Second paragraph here."));
        QCOMPARE(model.footerTranslationText(), QStringLiteral("[DE] Second paragraph here."));
        grabScreen(*screen->view, QStringLiteral("review-selected"));

        // The selected unit is open in the sheet; closing the sheet lets the unit go.
        TranslationUnitSheetView *sheet = screen->view->unitSheet();
        // The container opens the sheet as a result of the selection itself, so it has to be there
        // straight after the click, without waiting.
        QVERIFY(sheet && sheet->isVisible());
        QCOMPARE(sheet->translationEditor()->toPlainText(), QStringLiteral("[DE] Second paragraph here."));
        // "Done" clears the selection and the footer text at once, while the sheet may take until
        // a later turn of the event loop to disappear. Hence the plain comparisons first and the
        // polling after them.
        QTest::mouseClick(sheet->doneButton(), Qt::LeftButton);
        QCOMPARE(model.selectedUnitId(), std::nullopt);
        QCOMPARE(model.footerTranslationText(), QString());
        QTRY_VERIFY(!screen->view->unitSheet());
        // Leaving the text clears the hover.
        QEvent leave(QEvent::Leave);
        // The test pointer still rests on the last sentence, so the leave event is sent by hand.
        // sendEvent delivers it before returning, and with neither hover nor selection left the
        // sentence must lose its background.
        QCoreApplication::sendEvent(text.viewport(), &leave);
        QCOMPARE(model.hoveredUnitId(), std::nullopt);
        QVERIFY(!text.highlightAt(int(ranges[2].location)).isValid());

        // A selection made elsewhere shows in the document too.
        model.setSelectedUnitId(ranges[0].unitId);
        // The id is set on the model without touching the text view, which shows that the view
        // listens to the model and does not paint only in answer to its own clicks.
        QCOMPARE(text.highlightAt(int(ranges[0].location)), TranslationTextView::selectedTint());
    }

    void switchingBetweenSourceTranslationAndLanguages()
    {
        const auto screen = openScreen();
        QVERIFY(screen);
        UnifiedReviewViewModel &model = screen->model();
        TranslationTextView &text = screen->text();
        ReviewDetailPane &pane = screen->pane();

        // The skeleton was read as the document came in; nothing reads it again.
        QVERIFY(model.previewExternalSkeletonHref());
        // With the skeleton file deleted, another attempt to read it would fail. That the hover
        // and the switches between source and translation below still work proves that they use
        // the copy already in memory.
        QVERIFY(QFile::remove(SkeletonService::shared()
                                  .resolveSkeletonURL(*model.previewExternalSkeletonHref())
                                  .toLocalFile()));
        QTest::mouseMove(text.viewport(), pointAt(text, 3));
        QTRY_VERIFY(model.hoveredUnitId());

        QTest::mouseClick(pane.sourceSegment(), Qt::LeftButton);
        QVERIFY(model.showSourceInPreview());
        QCOMPARE(text.text(), QStringLiteral("Hello world. This is a note.\n\nSecond paragraph here.\n"));
        // The colours tell which side is active: full white for the chosen segment, half
        // transparent white for the other one.
        QCOMPARE(pane.sourceSegment()->colour(), QColor(Qt::white));
        QCOMPARE(pane.translationSegment()->colour(), BrandColors::white(0.5));
        grabScreen(*screen->view, QStringLiteral("review-source"));
        QTest::mouseClick(pane.translationSegment(), Qt::LeftButton);
        QVERIFY(!model.showSourceInPreview());
        QVERIFY(text.text().startsWith(QStringLiteral("[DE] Hello world.")));

        // Another language: the open unit goes, the document reads in French.
        model.setSelectedUnitId(text.unitRanges().first().unitId);
        QComboBox *picker = screen->sidebar().languagePicker();
        QVERIFY(picker->isVisible());
        QCOMPARE(picker->count(), 2);
        QCOMPARE(picker->currentText(), Constants::flagEmoji(Language::de) + QStringLiteral(" German"));
        const int french = picker->findData(QStringLiteral("fr"));
        picker->setCurrentIndex(french);
        // QComboBox emits activated only when a user picks an entry, not when code calls
        // setCurrentIndex, so the test emits it to stand in for the user's choice.
        Q_EMIT picker->activated(french);
        QCOMPARE(model.selectedLanguage(), Language::fr);
        QCOMPARE(model.selectedUnitId(), std::nullopt);
        QTRY_VERIFY(text.text().startsWith(QStringLiteral("[FR] Hello world.")));
        QCOMPARE(pane.translationSegment()->text(), QStringLiteral("French"));
        // The count belongs to the chosen language: 11 units in French against 10 in German over
        // the same three files.
        QCOMPARE(screen->view->unitCountLabel()->text(), QStringLiteral("11 units"));
        grabScreen(*screen->view, QStringLiteral("review-french"));
    }

    void oneLanguageIsNamedWithoutAMenu()
    {
        auto run = ReviewScreenFixture::open();
        // Narrowed to one language before the view is built, so the sidebar starts out in its
        // single-language form instead of changing into it.
        run->state->setSelectedLanguages({Language::fr});
        ReviewContainerView view(run->state, {}, {}, {});
        view.resize(1100, 700);
        view.show();
        QVERIFY(!view.sidebar()->languagePicker()->isVisible());
        QVERIFY(view.sidebar()->singleLanguage()->isVisible());
        QVERIFY(view.sidebar()->singleLanguage()->text().contains(QStringLiteral("French")));
        QTRY_VERIFY(view.detailPane()->renderer()->textView()->text().startsWith(QStringLiteral("[FR] ")));
    }

    void theUnitDetailShowsTheSelectedCatalogueUnit_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("translation");
        // An empty score means that the score label must not exist at all; the test compares its
        // presence with this column before reading any text from it.
        QTest::addColumn<QString>("score");
        QTest::addColumn<QString>("label");
        // The fill width grows by ten for each point: a score of 9 gives 90 and a score of 6 gives
        // 60. It is read only in rows that have a score.
        QTest::addColumn<qreal>("bar");
        QTest::addColumn<bool>("variation");
        QTest::newRow("excellent plural form") << "%lld file"
                                               << "[DE] %lld file"
                                               << "9/10"
                                               << "Excellent" << 90.0 << true;
        QTest::newRow("needs work") << "%lld files"
                                    << "[DE] %lld files"
                                    << "6/10"
                                    << "Needs Work" << 60.0 << true;
        // Not judged: no quality section at all.
        QTest::newRow("not judged") << "Hello"
                                    << "[DE] Hello" << QString() << QString() << 0.0 << false;
        // Not translated: no score of a text it does not hold.
        QTest::newRow("untranslated") << "Save your work"
                                      << "[Not translated]" << QString() << QString() << 0.0 << false;
    }

    void theUnitDetailShowsTheSelectedCatalogueUnit()
    {
        QFETCH(QString, source);
        QFETCH(QString, translation);
        QFETCH(QString, score);
        QFETCH(QString, label);
        QFETCH(qreal, bar);
        QFETCH(bool, variation);
        const auto screen = openScreen();
        QVERIFY(screen);
        QVERIFY(screen->clickRow(headerId(screen->run->strings)));
        // Selecting the catalogue alone selects no unit, so the pane first asks for one. Waiting
        // for the prompt makes sure the pane has switched over before a unit row is clicked.
        QTRY_VERIFY(screen->pane().findChild<QWidget *>(QStringLiteral("unitDetailPrompt"))->isVisible());
        const QString id = screen->contextId(source);
        QVERIFY(screen->clickRow(id));
        // A unit goes by two names here: the row id that the sidebar uses for clicking, and the
        // key under which the model keeps its selection. This checks that a click on the one leads
        // to the right other.
        QCOMPARE(screen->model().selectedUnitKey(), std::optional(screen->keyOf(source)));
        ReviewDetailPane &pane = screen->pane();
        QTRY_VERIFY(pane.findChild<QLabel *>(QStringLiteral("unitSourceText")));
        QCOMPARE(pane.findChild<QLabel *>(QStringLiteral("unitSourceText"))->text(), source);
        QCOMPARE(pane.findChild<QLabel *>(QStringLiteral("unitTranslationText"))->text(), translation);
        // The pointer is turned into a bool so that both outcomes are checked: the badge has to be
        // present for plural forms and absent for the other units.
        QCOMPARE(bool(pane.findChild<QWidget *>(QStringLiteral("variationBadge"))), variation);
        auto *scoreLabel = pane.findChild<QLabel *>(QStringLiteral("unitScore"));
        QCOMPARE(bool(scoreLabel), !score.isEmpty());
        if (scoreLabel) {
            QCOMPARE(scoreLabel->text(), score);
            QCOMPARE(pane.findChild<QLabel *>(QStringLiteral("unitScoreLabel"))->text(), label);
            QCOMPARE(pane.findChild<ScoreBar *>(QStringLiteral("unitScoreBar"))->fillWidth(), bar);
            QVERIFY(pane.findChild<QWidget *>(QStringLiteral("assessmentBlock")));
            QVERIFY(pane.findChild<QWidget *>(QStringLiteral("accuracyBlock")));
        }
        // The row's name becomes part of the picture's name, with dashes for spaces, as in
        // "review-unit-not-judged". Each row thus gets a picture of its own instead of overwriting
        // the last.
        grabScreen(*screen->view,
                   QStringLiteral("review-unit-") + QString(QTest::currentDataTag()).replace(' ', '-'));
    }

    void theRetranslateDialogCanBeCancelledWithoutACall()
    {
        const auto screen = openScreen();
        QVERIFY(screen);
        QVERIFY(screen->clickRow(headerId(screen->run->strings)));
        // The unit rows come in only after the catalogue has unfolded. Until then the row has an
        // empty rectangle and there is nothing to click.
        QTRY_VERIFY(!screen->sidebar().rowRect(screen->contextId(QStringLiteral("Hello"))).isEmpty());
        QVERIFY(screen->clickRow(screen->contextId(QStringLiteral("Hello"))));
        ReviewDetailPane &pane = screen->pane();
        QTRY_VERIFY(pane.findChild<QAbstractButton *>(QStringLiteral("retranslateButton")));
        QTest::mouseClick(pane.findChild<QAbstractButton *>(QStringLiteral("retranslateButton")),
                          Qt::LeftButton);
        // Reached while the dialog is still open, so the dialog must be shown without a blocking
        // event loop; a call to exec() would keep the click from returning and stall the test.
        QVERIFY(pane.showRetranslateDialog());
        RetranslateDialog *dialog = pane.retranslateDialog();
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("retranslateTitle"))->text(),
                 QStringLiteral("Retranslate Unit"));
        QVERIFY(!dialog->showComments());
        QTest::mouseClick(dialog->disclosureButton(), Qt::LeftButton);
        QVERIFY(dialog->noteEditor()->isVisible());
        QTest::keyClicks(dialog->noteEditor(), QStringLiteral("Be formal"));
        // The note is mirrored in the pane while it is being typed, not handed over on
        // confirmation. That is why cancelling has to reset it in the pane too.
        QCOMPARE(pane.retranslateNote(), QStringLiteral("Be formal"));
        grabScreen(*dialog, QStringLiteral("review-retranslate-dialog"));

        QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        QVERIFY(!pane.showRetranslateDialog());
        QCOMPARE(pane.retranslateNote(), QString());
        QCOMPARE(pane.retranslateUnitId(), std::nullopt);
        // Nothing is marked as being retranslated, so cancelling has not started any work for the
        // unit.
        QVERIFY(screen->model().retranslatingUnits().isEmpty());

        // The next opening starts afresh, its comments closed.
        QTest::mouseClick(pane.findChild<QAbstractButton *>(QStringLiteral("retranslateButton")),
                          Qt::LeftButton);
        QVERIFY(pane.retranslateDialog());
        // The dialog is fetched from the pane again instead of through the earlier pointer, which
        // belongs to the first opening and may no longer be valid.
        QCOMPARE(pane.retranslateDialog()->note(), QString());
        QVERIFY(!pane.retranslateDialog()->showComments());
        pane.retranslateDialog()->reject();
        QTRY_VERIFY(!pane.showRetranslateDialog());
    }

    void errorsArrivingTogetherAreShownOneAfterTheOther_data()
    {
        QTest::addColumn<bool>("byBackdrop");
        QTest::addColumn<bool>("reduceMotion");
        QTest::newRow("Dismiss button") << false << false;
        QTest::newRow("backdrop, reduce motion") << true << true;
    }

    void errorsArrivingTogetherAreShownOneAfterTheOther()
    {
        QFETCH(bool, byBackdrop);
        QFETCH(bool, reduceMotion);
        AppAnimation::setReduceMotion(reduceMotion);
        // A failing check returns from the test at once, so a reset on the last line would be
        // skipped and the following tests would run without animation. The guard resets the
        // setting on every way out.
        auto restore = qScopeGuard([] { AppAnimation::setReduceMotion(false); });
        auto run = ReviewScreenFixture::open();
        run->state->setTranslationError(TranslationErrorType(TranslationErrorType::Kind::apiKey));
        ReviewContainerView view(run->state, {}, {}, {});
        view.resize(1100, 700);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // The two errors live in different places: the first in the wizard state, set before the
        // view existed, the second in the review model, set while the first is showing. The second
        // must wait and not replace the first.
        view.viewModel().setRetranslationError(TranslationErrorType(TranslationErrorType::Kind::rateLimited));
        ReviewErrorLayer *layer = view.errorLayer();
        QVERIFY(layer->isVisible());
        QCOMPARE(layer->titleLabel()->text(), QStringLiteral("API Key Required"));
        QCOMPARE(layer->symbol()->name(), QStringLiteral("key.fill"));
        // The layer has to cover the view completely, because a strip left uncovered would still
        // let clicks through to the review behind the error.
        QCOMPARE(layer->geometry(), view.rect());
        QTRY_VERIFY(layer->popup()->isVisible());
        grabScreen(view, QStringLiteral("review-error"));

        // Both ways of dismissing go through this one helper. The backdrop click lands on the
        // layer itself near its top left corner, away from the popup.
        auto dismiss = [&] {
            if (byBackdrop)
                QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(10, 10));
            else
                QTest::mouseClick(layer->dismissButton(), Qt::LeftButton);
        };
        dismiss();
        QCOMPARE(run->state->translationError(), std::nullopt);
        // One dismissal answers one error: only the state's error is cleared, and the layer stays
        // up and moves straight on to the waiting one.
        QVERIFY(view.viewModel().retranslationError());
        QVERIFY(layer->isVisible());
        QCOMPARE(layer->titleLabel()->text(), QStringLiteral("Rate Limit Reached"));

        dismiss();
        QCOMPARE(view.viewModel().retranslationError(), std::nullopt);
        // With reduced motion the layer must be gone as soon as the click returns. With motion it
        // may fade first, so that case is left to the polling check below.
        if (reduceMotion)
            QVERIFY(!layer->isVisible());
        QTRY_VERIFY(!layer->isVisible());
        QCOMPARE(view.pendingError(), std::nullopt);
    }

    // The error covers the review and holds the keyboard while it shows: the focus starts on
    // "Dismiss", Tab goes round the popup's own controls, Space presses only them (never
    // "Highlights" behind), and Escape dismisses as "Dismiss" does.
    void theErrorHoldsTheKeyboard_data()
    {
        QTest::addColumn<QList<int>>("keys");
        QTest::newRow("Escape") << QList<int>{Qt::Key_Escape};
        QTest::newRow("Tab, Tab, Tab, Space")
            << QList<int>{Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Space};
        QTest::newRow("Shift-Tab, Return") << QList<int>{Qt::Key_Backtab, Qt::Key_Return};
    }
    void theErrorHoldsTheKeyboard()
    {
        QFETCH(QList<int>, keys);
        AppAnimation::setReduceMotion(true);
        auto restore = qScopeGuard([] { AppAnimation::setReduceMotion(false); });
        auto run = ReviewScreenFixture::open();
        run->state->setTranslationError(TranslationErrorType(TranslationErrorType::Kind::apiKey));
        ReviewContainerView view(run->state, {}, {}, {});
        view.resize(1100, 700);
        view.show();
        view.activateWindow();
        // Keyboard focus exists only in an active window. Without this wait
        // QApplication::focusWidget() could be null and the focus checks would fail for reasons
        // unrelated to the popup.
        QVERIFY(QTest::qWaitForWindowActive(&view));
        ReviewErrorLayer *layer = view.errorLayer();
        QTRY_VERIFY(layer->isVisible());
        QTRY_COMPARE(QApplication::focusWidget(), layer->dismissButton());
        // Remembered because Space on the "Highlights" button behind the popup would flip it; an
        // unchanged value at the end shows that no key got through.
        const bool highlights = view.viewModel().showQualityHighlights();

        for (const int key : keys) {
            QWidget *focus = QApplication::focusWidget();
            // Checked before every key, with the focus read anew because Tab moves it. A key that
            // dismisses the error must therefore come last in its row: after it the focus is no
            // longer inside the layer and the next round would fail here.
            QVERIFY(focus && layer->isAncestorOf(focus));
            QTest::keyClick(focus, Qt::Key(key));
        }
        QCOMPARE(view.viewModel().showQualityHighlights(), highlights);
        // Space on the popup's message scrolls it; the popup then still waits for its answer.
        if (run->state->translationError()) {
            // Some key sequences end on a control that does not dismiss. The focus must then still
            // be inside the popup, and Escape has to work from that control too.
            QVERIFY(layer->isAncestorOf(QApplication::focusWidget()));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        }
        QCOMPARE(run->state->translationError(), std::nullopt);
        QTRY_VERIFY(!layer->isVisible());
        // Gone, it leaves the keyboard to the review.
        QWidget *focus = QApplication::focusWidget();
        // No focus at all is accepted; what must not happen is that a control of the hidden layer
        // goes on receiving keys.
        QVERIFY(!focus || !layer->isAncestorOf(focus));
    }

    // The run's error names every document it left out, each with its reason: the popup grows
    // with the list up to a limit, past which the list scrolls; none of it is cut.
    void theRunsErrorIsShownWhole()
    {
        QString leftOut;
        // A single arg() call replaces both places marked %1, so the name and the path of an entry
        // carry the same number. Each entry ends in a newline, and the trailing one is trimmed
        // both when the error is set and when the text is compared.
        for (int document = 1; document <= 4; ++document)
            leftOut += u"\u201Cchapter-%1.md\u201D (German) was not translated: Could not read "
                       u"\"/home/someone/Documents/book/chapter-%1.md\": Permission denied\n"_s.arg(document);
        auto run = ReviewScreenFixture::open();
        run->state->setTranslationError(TranslationErrorType::unknown(leftOut.trimmed()));
        ReviewContainerView view(run->state, {}, {}, {});
        view.resize(1100, 700);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        ReviewErrorLayer *layer = view.errorLayer();
        QTRY_VERIFY(layer->isVisible() && layer->popup()->isVisible());
        MessageText *message = layer->messageText();
        QCOMPARE(message->text(), leftOut.trimmed());
        // The long paths must wrap: if the text needed more width than the viewport has, its end
        // would be cut off at the side. The scroll bar maximum of 0 then shows that four entries
        // also fit in height.
        QVERIFY(message->document()->idealWidth() <= message->viewport()->width());
        QCOMPARE(message->verticalScrollBar()->maximum(), 0);
        QVERIFY(layer->popup()->geometry().top() > 0 && layer->popup()->geometry().bottom() < view.height());
        grabScreen(view, QStringLiteral("review-error-left-out"));

        for (int document = 5; document <= 30; ++document)
            leftOut +=
                u"\u201Cchapter-%1.md\u201D (German) was not translated: it is empty\n"_s.arg(document);
        // Entries 5 to 30 are added to the first four and the error is replaced while the popup is
        // open. The message widget found earlier must take the new text, so the popup is updated
        // in place.
        run->state->setTranslationError(TranslationErrorType::unknown(leftOut.trimmed()));
        QTRY_COMPARE(message->text(), leftOut.trimmed());
        QTRY_VERIFY(message->verticalScrollBar()->maximum() > 0);
        // Thirty entries are more than the popup may grow to hold, so the list scrolls while the
        // popup itself still keeps clear of the top and bottom edges of the view.
        QVERIFY(layer->popup()->geometry().top() > 0 && layer->popup()->geometry().bottom() < view.height());
        grabScreen(view, QStringLiteral("review-error-left-out-scrolls"));
    }

    void theWizardsReviewStepIsThisScreen()
    {
        // Declared before the wizard so that it is destroyed after it, since the wizard's state is
        // given the files of this run.
        auto run = ReviewScreenFixture::open();
        TranslationWizard wizard(std::make_shared<FixedFilePicker>(QList<QUrl>{}));
        wizard.resize(1280, 860);
        wizard.show();
        wizard.state()->setFiles(run->state->files());
        wizard.state()->setSelectedLanguages(run->state->selectedLanguages());
        // Set after files and languages, so that the review page finds both in place when the
        // wizard moves to it. The steps in between are skipped.
        wizard.wizardViewModel()->setCurrentStep(WizardStep::review);
        ReviewContainerView *screen = nullptr;
        // The cast gives null until the review page is the current one, so the assignment doubles
        // as the condition being polled. The extra parentheses mark the assignment as intended.
        QTRY_VERIFY((screen = qobject_cast<ReviewContainerView *>(wizard.currentPage())));
        QTRY_COMPARE(screen->viewModel().allUnits().size(), ReviewScreenFixture::unitCount);
        QTRY_VERIFY(screen->detailPane()->renderer()->textView()->text().startsWith(QStringLiteral("[DE] ")));
        // Once the step's entrance has played.
        QTRY_VERIFY(wizard.findChildren<SnapshotCover *>().isEmpty());
        grabScreen(wizard, QStringLiteral("review-in-wizard"));
        QTest::mouseClick(screen->exportButton(), Qt::LeftButton);
        QCOMPARE(wizard.wizardViewModel()->currentStep(), WizardStep::exportStep);
    }

    void exportMovesOnAndTheRetranslateActionsAreNeverCalled()
    {
        auto run = ReviewScreenFixture::open();
        // The counters are captured by reference and declared before the view, so they are still
        // alive whenever one of its callbacks runs.
        int exports = 0;
        int retranslations = 0;
        ReviewContainerView view(
            run->state, [&](const QString &, Language) { ++retranslations; },
            [&](const QString &, Language, const QString &, const QString &, const std::optional<QString> &) {
                ++retranslations;
            },
            [&] { ++exports; });
        view.resize(1100, 700);
        view.show();
        QTest::mouseClick(view.exportButton(), Qt::LeftButton);
        QCOMPARE(exports, 1);
        QCOMPARE(retranslations, 0);
        // The button for cancelling has nothing to offer while no unit is being retranslated, so
        // it stays hidden even after the click on export.
        QVERIFY(!view.cancelAllButton()->isVisible());
    }
};

// Supplies main() and the application object that initTestCase styles. The moc output is included
// below because the class with Q_OBJECT is defined in a source file and not in a header; without
// it the test would not link.
QTEST_MAIN(TestReviewContainer)
#include "tst_ReviewContainer.moc"
