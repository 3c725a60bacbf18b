// The whole main road in the real window, against the real translation service, its Python
// workers and the local OpenAI stand-in: the API key and the export folder set on the settings
// page, a plain-text and a Markdown file taken in through the file picker, two languages,
// the run, the review of both documents and the export of all four translations.
#include "Drellin/App/AppTheme.h"
#include "Drellin/Models/Settings.h"
#include "Drellin/Utilities/AppAnimation.h"
#include "Drellin/Utilities/BrandColors.h"
#include "Drellin/ViewModels/TranslationViewModel.h"
#include "Drellin/ViewModels/UnifiedReviewViewModel.h"
#include "Drellin/ViewModels/Wizard/TranslateWizardViewModel.h"
#include "Drellin/Views/MainWindow.h"
#include "Drellin/Views/Settings/ExportFolderChooser.h"
#include "Drellin/Views/Settings/SettingsView.h"
#include "Drellin/Views/Wizard/LanguageSelectionView.h"
#include "Drellin/Views/Wizard/Review/FilePreviewRenderer.h"
#include "Drellin/Views/Components/ReviewButton.h"
#include "Drellin/Views/Wizard/Review/ReviewContainerView.h"
#include "Drellin/Views/Wizard/Review/ReviewDetailPane.h"
#include "Drellin/Views/Wizard/Review/ReviewSidebar.h"
#include "Drellin/Views/Components/ScoreBand.h"
#include "Drellin/Views/Wizard/Review/SidebarListModel.h"
#include "Drellin/Views/Wizard/Review/SidebarRowDelegate.h"
#include "Drellin/Views/Wizard/Review/TranslationTextView.h"
#include "Drellin/Views/Wizard/Review/TranslationUnitSheetView.h"
#include "Drellin/Views/Wizard/TranslationWizard.h"

#include "Platform/BundleIdentifiers.h"
#include "Platform/Keychain.h"
#include "Platform/UserDefaults.h"

#include "Views/Wizard/ExportFixture.h"
#include "support/ParlvaneHarness.h"
#include "support/ScriptedSetupClient.h"
#include "support/WizardTestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace ExportTest;
using Constants::Language;
using Constants::WizardStep;
using WizardTestSupport::click;
using WizardTestSupport::grab;
using WizardTestSupport::pointAt;

namespace {

// Three minutes bound the one wait that spans the whole run; the other polling checks keep Qt
// Test's default of five seconds.
constexpr int runTimeoutMs = 180000;
// The same value is typed into the settings field, read back from the keychain, searched for in
// the preferences file and expected in the authorization header of the recorded requests.
const QString apiKey = u"sk-mainroad-0123456789abcdef"_s;

// What the judge of the stand-in says: 9 for every sentence but these.
QByteArray judgeControl()
{
    // Each entry pairs a piece of text with a one-element list of scores. Together with the 9 for
    // the rest, this gives notes.txt 4, 9 and 7, and guide.md 9 for its heading and 6 for its
    // paragraph, which holds "Then open".
    QJsonArray scores;
    // Only the first pair spells out its type; the others take theirs from it, so a new entry put
    // at the front must spell it out too.
    for (const auto &[pattern, score] : {std::pair{"Hello", 4}, {"Second", 7}, {"Then open", 6}})
        scores.append(
            QJsonObject{{u"pattern"_s, QString::fromUtf8(pattern)}, {u"values"_s, QJsonArray{score}}});
    return QJsonDocument(QJsonObject{{u"scores"_s, scores}}).toJson(QJsonDocument::Compact);
}

// Each document as the stand-in translates it, in the skeleton's layout: the plain text sentence
// by sentence, the Markdown block by block.
QString translatedNotes(Language language)
{
    // For German the tag is "[de] ", which keeps the expected texts of the two languages apart.
    const QString tag = u'[' + Constants::rawValue(language) + u"] "_s;
    return tag + u"Hello world. "_s + tag + u"This is a note.\n\n"_s + tag + u"Second paragraph here.\n"_s;
}

// The paragraph is one unit although it holds two sentences, so it carries a single tag at its
// front. The heading mark belongs to the layout and stays ahead of the tag: "# [de] Guide".
QString translatedGuide(Language language)
{
    const QString tag = u'[' + Constants::rawValue(language) + u"] "_s;
    return u"# "_s + tag + u"Guide\n\n"_s + tag + u"Install the app. Then open it.\n"_s;
}

// Builds the id under which the sidebar keeps a document's header row. It has to match the list
// model's own ids, or rowOf finds no row and the check on its result fails.
QString headerId(const FilePtr &file)
{
    return u"header-"_s + XLIFFUnitContext::fileIdOf(*file);
}

} // namespace

// A single long test: each part goes on from the state the one before left behind, so the steps
// can't be reordered or run alone.
class TestMainRoad : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        AppTheme::apply(*qApp);
        AppAnimation::setReduceMotion(false);
        // The tours would lie over the screens the pointer moves on.
        WizardTestSupport::skipTours();
    }

    void fromTheApiKeyToTheExportedFiles()
    {
        // Locals are destroyed in reverse order, so the window goes first, while the harness and
        // the temporary export folder still exist.
        ParlvaneHarness harness;
        QVERIFY(harness.prepareWorkerEnvironment());
        // The scores are handed over at the start, before the window exists, so they are in force
        // for the first request of the run.
        QVERIFY(harness.startFakeOpenAI({u"--control"_s, QString::fromUtf8(judgeControl())}));
        QTemporaryDir exportFolder;
        // Kept in a shared pointer so that the test can still read how often the chooser was asked
        // after the wizard has been given it.
        auto chooser = std::make_shared<PresetFolderChooser>(exportFolder.path());
        // The order matters: further down, the first file taken in is held to be notes.txt and the
        // second guide.md.
        auto picker = std::make_shared<FixedFilePicker>(
            QList<QUrl>{QUrl::fromLocalFile(TestEnvironment::fixture(u"intake/notes.txt"_s)),
                        QUrl::fromLocalFile(TestEnvironment::fixture(u"intake/guide.md"_s))});
        MainWindow window(std::make_unique<ScriptedSetupClient>(false, QStringList{}), picker);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        TranslationWizard *wizard = window.wizard();
        // Has to be in place before the folder button on the settings page is clicked.
        wizard->setExportFolderChooser(chooser);
        TranslateWizardViewModel *steps = wizard->wizardViewModel();
        WizardState *state = wizard->state();

        // Settings: without a key the footer says so and leads to the page.
        auto *keyWarning = wizard->findChild<QAbstractButton *>(u"apiKeyWarning"_s);
        // Needs a start with no key stored; otherwise the warning has no reason to show and the
        // wait runs out.
        QTRY_VERIFY(keyWarning->isVisible());
        click(keyWarning);
        auto *settings = wizard->findChild<SettingsView *>();
        QVERIFY(settings && settings->isVisible());
        QTest::keyClicks(settings->findChild<QLineEdit *>(u"apiKeyField"_s), apiKey);
        QTest::keyClick(settings->findChild<QLineEdit *>(u"apiKeyField"_s), Qt::Key_Return);
        click(settings->findChild<QAbstractButton *>(u"chooseFolderButton"_s));
        // One click on the button must lead to exactly one question for a folder.
        QCOMPARE(chooser->asked, 1);
        // The key lives in the keychain only; the folder in the preferences.
        QTRY_COMPARE(Keychain(BundleIdentifiers::application()).read(u"apiKey"_s),
                     std::optional<QString>(apiKey));
        // The file is read raw rather than through the preferences' own interface, so the key
        // would be found under whatever name it had been written.
        QFile preferences(UserDefaults::standard().filePath());
        QVERIFY(preferences.open(QIODevice::ReadOnly));
        QVERIFY(!preferences.readAll().contains(apiKey.toUtf8()));
        QCOMPARE(Settings::shared().defaultExportFolder, exportFolder.path());
        QCOMPARE(settings->exportFolderText(), exportFolder.path());
        grab(&window, u"mainroad-1-settings"_s);
        click(settings->findChild<QAbstractButton *>(u"backButton"_s));
        // With the key stored, leaving the page must also take the warning away, and both are
        // expected at once, without waiting.
        QVERIFY(!wizard->showSettings());
        QVERIFY(!keyWarning->isVisible());

        // Upload and languages.
        click(wizard->currentPage()->findChild<QAbstractButton *>(u"uploadFilesCard"_s));
        QTRY_COMPARE(state->files().size(), 2);
        const FilePtr notes = state->files().at(0);
        const FilePtr guide = state->files().at(1);
        grab(&window, u"mainroad-2-upload"_s);
        click(wizard->findChild<QAbstractButton *>(u"continueButton"_s));
        // The cast doubles as the check that the wizard has moved on: on another page it gives
        // null.
        auto *languages = qobject_cast<LanguageSelectionView *>(wizard->currentPage());
        QVERIFY(languages);
        click(languages->itemFor(Language::de));
        click(languages->itemFor(Language::fr));
        // Compared as sets, so the order in which the languages were clicked plays no part.
        QCOMPARE(state->selectedLanguages(), (QSet<Language>{Language::de, Language::fr}));
        grab(&window, u"mainroad-3-languages"_s);

        // The run, with the key typed on the settings page.
        click(wizard->findChild<QAbstractButton *>(u"continueButton"_s));
        // The click must change the step at once. The change to the review comes from the wizard
        // itself when the run ends, so the next line waits for it without a click.
        QCOMPARE(steps->currentStep(), WizardStep::translating);
        QTRY_COMPARE_WITH_TIMEOUT(steps->currentStep(), WizardStep::review, runTimeoutMs);
        QCOMPARE(wizard->translationRun()->failedCount(), 0);
        const QJsonArray requests = harness.recordedRequests();
        // Without this check the loop below would pass on an empty list, having compared nothing.
        QVERIFY(!requests.isEmpty());
        for (const QJsonValue &request : requests)
            QCOMPARE(request[u"authorization"_s].toString(), u"Bearer "_s + apiKey);

        // Review: the sidebar lists both documents with their counts and average scores.
        auto *review = qobject_cast<ReviewContainerView *>(wizard->currentPage());
        QVERIFY(review);
        // These references point into the review page and its view model; they are used only until
        // the export button is clicked.
        UnifiedReviewViewModel &model = review->viewModel();
        ReviewSidebar &sidebar = *review->sidebar();
        ReviewDetailPane &pane = *review->detailPane();
        TranslationTextView &text = *pane.renderer()->textView();
        // Three units of notes.txt and two of guide.md, each in two languages, make ten.
        QTRY_VERIFY(!model.isLoadingUnits() && model.allUnits().size() == 10);
        // Nothing has been clicked yet: the review must open by itself on the first document in
        // German.
        QTRY_COMPARE(text.text(), translatedNotes(Language::de));
        // Counts both documents in the selected language only, 3 + 2, not all ten units.
        QCOMPARE(review->unitCountLabel()->text(), u"5 units"_s);
        struct Expected
        {
            FilePtr file;
            double average;
            qint64 count;
            // The whole number that the tool tip names and that picks the dot's colour. 20 / 3 is
            // about 6.67 and gives 6, and 7.5 gives 7; rounding would give 7 and 8.
            qint64 dot;
        };
        // notes.txt: 4, 9 and 7; guide.md: 9 and 6. The dot shows the average cut to a whole.
        const QList<Expected> headers{{notes, 20.0 / 3, 3, 6}, {guide, 7.5, 2, 7}};
        // One picture serves both rows, so it is taken before the loop, with the headers as they
        // stand after loading.
        const QImage sidebarPicture = sidebar.list()->viewport()->grab().toImage();
        for (const Expected &expected : headers) {
            const int row = sidebar.listModel()->rowOf(headerId(expected.file));
            // The row must be known to exist before the model is asked for its item.
            QVERIFY(row >= 0);
            const SidebarItem &item = sidebar.listModel()->item(row);
            const SidebarItem::FileHeader &header = *item.fileHeader();
            QCOMPARE(header.unitCount, expected.count);
            // The average may be absent, so its presence is tested before it is read; the
            // tolerance allows for the inexact 20 / 3.
            QVERIFY(header.averageScore && qAbs(*header.averageScore - expected.average) < 1e-9);
            const QRect rect = sidebar.rowRect(headerId(expected.file));
            const auto geometry = SidebarRowDelegate::headerGeometry(header, rect);
            QCOMPARE(geometry.shownName, expected.file->name());
            QCOMPARE(SidebarRowDelegate::toolTipAt(item, rect, geometry.averageDot.center().toPoint()),
                     u"Score: %1/10"_s.arg(expected.dot));
            // Reads the painted pixel at the centre of the dot, so the drawing itself is checked
            // and not just the data behind it.
            QCOMPARE(sidebarPicture.pixelColor(geometry.averageDot.center().toPoint()),
                     ScoreBands::colour(expected.dot));
        }

        // The preview shows the translated document; the highlights colour each sentence by its
        // score.
        const QList<UnitRange> ranges = text.unitRanges();
        // One range for each sentence, in document order; the loop below relies on this when it
        // uses one index for both the ranges and the bands.
        QCOMPARE(ranges.size(), 3);
        QTest::mouseClick(pane.highlightsButton(), Qt::LeftButton);
        // The bands for the scores 4, 9 and 7, in that order.
        const QList<ScoreBand> bands{ScoreBand::red, ScoreBand::green, ScoreBand::yellow};
        for (qsizetype index = 0; index < ranges.size(); ++index)
            QCOMPARE(text.highlightAt(int(ranges[index].location)), ScoreBands::highlight(bands[index]));
        grab(&window, u"mainroad-4-review-highlights"_s);

        // Pointing at a sentence marks it; clicking it selects it.
        QTest::mouseMove(text.viewport(), pointAt(text, int(ranges[1].location) + 3));
        QTRY_COMPARE(model.hoveredUnitId(), std::optional<QString>(ranges[1].unitId));
        // The highlights are still on, so the grey must win over the green this sentence had from
        // its score of 9.
        QCOMPARE(text.highlightAt(int(ranges[1].location)), TranslationTextView::hoverGrey());
        QTest::mouseClick(text.viewport(), Qt::LeftButton, {}, pointAt(text, int(ranges[2].location) + 3));
        QCOMPARE(model.selectedUnitId(), std::optional<QString>(ranges[2].unitId));
        QCOMPARE(model.footerTranslationText(), u"[de] Second paragraph here."_s);
        // In the same way the tint of the selection replaces the yellow of the score 7.
        QCOMPARE(text.highlightAt(int(ranges[2].location)), TranslationTextView::selectedTint());
        // The selected unit opens in the sheet; "Done" closes it and lets the unit go.
        TranslationUnitSheetView *sheet = review->unitSheet();
        QVERIFY(sheet && sheet->isVisible());
        QCOMPARE(sheet->sourceEditor()->toPlainText(), u"Second paragraph here."_s);
        QCOMPARE(sheet->translationEditor()->toPlainText(), u"[de] Second paragraph here."_s);
        // The back translation is expected without a tag, so it equals the source sentence
        // exactly.
        QCOMPARE(sheet->backTranslation(), u"Second paragraph here."_s);
        grab(&window, u"mainroad-5-review-selected"_s);
        grab(sheet, u"mainroad-5-review-unit-sheet"_s);
        click(sheet->doneButton());
        QCOMPARE(model.selectedUnitId(), std::nullopt);
        // The selection is cleared at once but the sheet may take a moment to go, so the page is
        // asked for it anew and the old pointer is not used again.
        QTRY_VERIFY(!review->unitSheet());

        // The source reading, then back to the translation.
        QTest::mouseClick(pane.sourceSegment(), Qt::LeftButton);
        // The source has the same layout as the translation, only without the tags.
        QCOMPARE(text.text(), u"Hello world. This is a note.\n\nSecond paragraph here.\n"_s);
        QTest::mouseClick(pane.translationSegment(), Qt::LeftButton);
        QCOMPARE(text.text(), translatedNotes(Language::de));

        // French, and the Markdown document in it.
        QComboBox *languagePicker = sidebar.languagePicker();
        // Looks the language up by the data of the entry, not by its label; findData gives -1 when
        // there is none.
        const int french = languagePicker->findData(u"fr"_s);
        QVERIFY(french >= 0);
        languagePicker->setCurrentIndex(french);
        // Setting the index from code does not emit activated, which a combo box sends only when a
        // user picks an entry, so the test sends it itself.
        Q_EMIT languagePicker->activated(french);
        QCOMPARE(model.selectedLanguage(), Language::fr);
        // Changing the language keeps the document: the notes are still shown, now in French,
        // until the guide's row is clicked.
        QTRY_COMPARE(text.text(), translatedNotes(Language::fr));
        QVERIFY(WizardTestSupport::clickSidebarRow(sidebar, headerId(guide)));
        QTRY_COMPARE(text.text(), translatedGuide(Language::fr));
        QCOMPARE(pane.translationSegment()->text(), u"French"_s);
        grab(&window, u"mainroad-6-review-markdown-french"_s);

        // Export: an earlier export of the French guide is in the folder.
        const QString earlier = QDir(exportFolder.path()).filePath(u"guide_French.md"_s);
        // The content differs from the translation, so the comparison after the export can tell a
        // replaced file from one left alone.
        write(earlier, "earlier export");
        click(review->exportButton());
        QCOMPARE(steps->currentStep(), WizardStep::exportStep);
        auto *exportStep = qobject_cast<ExportSummaryView *>(wizard->currentPage());
        QVERIFY(exportStep);
        // Two documents in two languages make four items.
        QTRY_COMPARE(exportStep->exportItems().size(), 4);
        QCOMPARE(exportStep->findChild<QLabel *>(u"exportFolderLine"_s)->text(),
                 u"Export folder: "_s + exportFolder.path());
        grab(&window, u"mainroad-7-export"_s);

        // A QHash has no fixed order, so the four exports may run in any sequence and no step in
        // the loop may count on an earlier one.
        const QHash<QString, QString> expected{{u"notes_German.txt"_s, translatedNotes(Language::de)},
                                               {u"notes_French.txt"_s, translatedNotes(Language::fr)},
                                               {u"guide_German.md"_s, translatedGuide(Language::de)},
                                               {u"guide_French.md"_s, translatedGuide(Language::fr)}};
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            ExportCard *row = card(*exportStep, it.key());
            QVERIFY2(row, qPrintable(it.key()));
            click(action(row, u"exportButton"_s));
            // Only this name is already taken in the folder, so only this export has a question to
            // answer before it can be written.
            if (it.key() == u"guide_French.md") {
                QMessageBox *question = askedBox(*exportStep, u"overwriteQuestion"_s);
                QVERIFY(question);
                QCOMPARE(question->text(),
                         u"The file \"guide_French.md\" already exists. Do you want to overwrite it?"_s);
                grab(&window, u"mainroad-8-export-overwrite"_s);
                grab(question, u"mainroad-8-export-overwrite-question"_s);
                press(question, u"Overwrite"_s);
            }
            const QString written = QDir(exportFolder.path()).filePath(it.key());
            // The file is read only once the page reports it as exported, so the comparison does
            // not meet a file still to be written.
            QTRY_COMPARE(exportStep->exportedFile(row->item().id()),
                         std::optional<QUrl>(QUrl::fromLocalFile(written)));
            QCOMPARE(read(written), it.value());
        }
        // The full listing shows that overwriting left a single French guide and that no extra
        // file was added beside the four.
        QCOMPARE(QDir(exportFolder.path()).entryList(QDir::Files, QDir::Name),
                 (QStringList{u"guide_French.md"_s, u"guide_German.md"_s, u"notes_French.txt"_s,
                              u"notes_German.txt"_s}));
        QCOMPARE(exportStep->progressPercentageString(), u"100%"_s);
        grab(&window, u"mainroad-9-exported"_s);
    }
};

// Supplies main and the QApplication that initTestCase themes. The moc include below is needed
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestMainRoad)
#include "tst_MainRoad.moc"
