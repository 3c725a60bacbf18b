// The single-file preview screen, offscreen: its header and language choice, regions, unit
// action bar, source pane, overlay and footer, and the whole road of a user through it against
// the real translation service, its workers and the OpenAI stand-in.
#include "Drellin/App/AppTheme.h"
#include "Drellin/Models/XLIFFDocument.h"
#include "Drellin/Utilities/AppAnimation.h"
#include "Drellin/Utilities/BrandColors.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Drellin/Views/Components/LineLimitedLabel.h"
#include "Drellin/Views/Components/OutlinedTag.h"
#include "Drellin/Views/Components/PictureFade.h"
#include "Drellin/Views/Wizard/Review/DocumentCanvas.h"
#include "Drellin/Views/Wizard/Review/FilePreviewRenderer.h"
#include "Drellin/Views/Wizard/Review/FilePreviewView.h"
#include "Drellin/Views/Wizard/Review/ReviewErrorLayer.h"
#include "Drellin/Views/Wizard/Review/SourceTextEditor.h"
#include "Drellin/Views/Wizard/Review/TranslationTextView.h"
#include "Drellin/Views/Components/ScaleButton.h"
#include "ViewModels/ReviewServiceSession.h"
#include "Views/Review/ScreenGrab.h"
#include "support/ParlvaneHarness.h"
#include "support/TranslatedFiles.h"
#include "support/WizardTestSupport.h"

#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QtTest>

using Constants::Language;
using Constants::TextMimeType;
using WizardTestSupport::pointAt;

namespace {

// For waits that depend on an answer from the service. Waits for fades and loading use the shorter
// default of QTRY_VERIFY.
constexpr int serviceTimeoutMs = 60000;

// Both texts hold the same three sentences, so the last unit is "Close the window." in either
// format. The long service test also compares the source file with these bytes at its end.
const QByteArray plainText = "Open the file. Save your work.\n\nClose the window.\n";
const QByteArray markdown = "# Notes\n\nOpen the file.\n\n- Save your work.\n- Close the window.\n";

// Members are destroyed in reverse order, so the view goes first, while the state, the file and
// the temporary directory with the working files still exist. Keep the view last and the directory
// first.
struct Screen
{
    std::unique_ptr<QTemporaryDir> dir{std::make_unique<QTemporaryDir>()};
    std::shared_ptr<WizardState> state{std::make_shared<WizardState>()};
    FilePtr file;
    int backs{0};
    int exports{0};
    std::unique_ptr<FilePreviewView> view;

    FilePreviewViewModel &model() const { return view->viewModel(); }
    TranslationTextView &text() const { return *view->canvas()->renderer()->textView(); }
    // Whether the overlay has ended its fade: while it fades, a picture of it lies over the
    // document in place of the live layer.
    bool overlaySettled(bool shown) const
    {
        return view->canvas()->overlay()->isVisible() == shown &&
               !view->canvas()->findChild<PictureFade *>();
    }
    // The region is known by its object name: "previewDocument" when there is a translation to
    // show, "previewEmpty" when there is none or it could not be read.
    QString region() const { return view->currentRegion()->objectName(); }

    // Clicks the unit in the rendered document.
    void clickUnit(const QString &id) const
    {
        // The ranges belong to the text now on screen, so the document must have finished loading
        // in the wanted language. The click lands on the first character of the unit's first
        // range.
        for (const UnitRange &range : text().unitRanges()) {
            if (range.unitId == id) {
                QTest::mouseClick(text().viewport(), Qt::LeftButton, {},
                                  pointAt(text(), int(range.location)));
                return;
            }
        }
        // QFAIL returns from this helper only; the calling test goes on to its next check.
        QFAIL("the unit is not in the document");
    }
};

// A translated document shown in the preview, waiting for its first load.
std::unique_ptr<Screen> show(const QString &name, const QByteArray &content, const QList<Language> &languages,
                             Language initial = Language::de,
                             const std::function<void(const FilePtr &)> &prepare = {})
{
    // The screen lives on the heap because the view's callbacks keep a raw pointer to it.
    // Returning the unique_ptr moves the ownership but not the object, so that pointer stays good.
    auto screen = std::make_unique<Screen>();
    screen->file = TranslatedFiles::source(screen->dir->path(), name, content, std::nullopt);
    for (Language language : languages)
        TranslatedFiles::translate(
            screen->file, screen->dir->path(), language, [language](const QString &source) -> QString {
                // The prepared targets carry the language in angle brackets, such as "<de> ",
                // while answers from the service come back with "[de] ". That difference is how
                // the tests tell an old translation from a new one.
                return u'<' + Constants::rawValue(language) + QStringLiteral("> ") + source;
            });
    // Runs after the working files are written and before the view exists, so whatever it changes,
    // such as scores or a damaged file, is already there at the first load.
    if (prepare)
        prepare(screen->file);
    screen->state->setFiles({screen->file});
    Screen *raw = screen.get();
    screen->view = std::make_unique<FilePreviewView>(
        screen->file, screen->state, initial, [raw] { ++raw->backs; }, [raw] { ++raw->exports; });
    screen->view->resize(1100, 720);
    screen->view->show();
    // A null result means the load did not end within ten seconds, so callers check the pointer
    // before they use the screen.
    if (!QTest::qWaitFor([&] { return !screen->model().isLoading(); }, 10000))
        return nullptr;
    return screen;
}

} // namespace

class TestFilePreviewView : public QObject
{
    Q_OBJECT

private:
    // One service is shared by all the tests, since starting it for each row would be slow; init()
    // puts it back to a known state in between.
    std::unique_ptr<ParlvaneHarness> m_harness;

private Q_SLOTS:
    // If the service does not start, QtTest skips the test functions, so none of them has to check
    // for it again.
    void initTestCase()
    {
        AppTheme::apply(*qApp);
        m_harness = std::make_unique<ParlvaneHarness>();
        QVERIFY(ReviewServiceSession::startService(*m_harness));
    }

    void init()
    {
        // Reduce motion is a global setting that several tests switch on and leave on. QtTest
        // calls init() before every data row, so each one starts with animations running.
        AppAnimation::setReduceMotion(false);
        // Tests that slow the answers down or queue failures do not undo that themselves; they
        // rely on this reset before the next row.
        QVERIFY(m_harness->control({{QStringLiteral("reset"), true}}));
    }

    // MARK: Header and regions

    void fileTypeIcon_data()
    {
        QTest::addColumn<std::optional<TextMimeType>>("type");
        QTest::addColumn<QString>("symbol");
        QTest::newRow("plain text") << std::optional(TextMimeType::plain) << QStringLiteral("doc.text");
        QTest::newRow("Markdown") << std::optional(TextMimeType::markdown) << QStringLiteral("doc.richtext");
        QTest::newRow("Google Docs") << std::optional(TextMimeType::googleDoc) << QStringLiteral("globe");
        QTest::newRow("string catalogue")
            << std::optional(TextMimeType::xcstrings) << QStringLiteral("gearshape");
        // App Store files and files without a type share the general document symbol.
        QTest::newRow("App Store") << std::optional(TextMimeType::appStoreConnect) << QStringLiteral("doc");
        QTest::newRow("none") << std::optional<TextMimeType>() << QStringLiteral("doc");
    }

    void fileTypeIcon()
    {
        QFETCH(std::optional<TextMimeType>, type);
        QFETCH(QString, symbol);
        // The choice depends on the type alone and can be tested without building a view.
        QCOMPARE(FilePreviewView::fileTypeIcon(type), symbol);
    }

    void languageChoiceAndRegions_data()
    {
        QTest::addColumn<QList<Language>>("languages");
        QTest::addColumn<QString>("region");
        QTest::addColumn<QStringList>("picker");
        QTest::addColumn<bool>("badge");
        QTest::newRow("none") << QList<Language>{} << QStringLiteral("previewEmpty") << QStringList{}
                              << false;
        // A single language leaves nothing to choose, so a badge takes the place of the picker.
        // With none or several languages there is no badge.
        QTest::newRow("one") << QList<Language>{Language::de} << QStringLiteral("previewDocument")
                             << QStringList{} << true;
        // The languages are translated in the order zh-Hant, de, fr, but the picker must list them
        // sorted by tag.
        QTest::newRow("three") << QList<Language>{Language::zhHant, Language::de, Language::fr}
                               << QStringLiteral("previewDocument")
                               << QStringList{QStringLiteral("de"), QStringLiteral("fr"),
                                              QStringLiteral("zh-Hant")}
                               << false;
    }

    void languageChoiceAndRegions()
    {
        QFETCH(QList<Language>, languages);
        QFETCH(QString, region);
        QFETCH(QStringList, picker);
        QFETCH(bool, badge);
        const auto screen = show(QStringLiteral("notes.txt"), plainText, languages);
        QVERIFY(screen);
        QCOMPARE(screen->region(), region);
        // The accessors return null for a control that is not there, so converting them to bool
        // tests for its existence, not its visibility.
        QCOMPARE(bool(screen->view->languageBadge()), badge);
        QCOMPARE(bool(screen->view->languagePicker()), !picker.isEmpty());
        if (QComboBox *combo = screen->view->languagePicker()) {
            QStringList tags;
            for (int index = 0; index < combo->count(); ++index)
                tags.append(combo->itemData(index).toString());
            QCOMPARE(tags, picker);
            // German is selected because show() opens in it by default, not because of its place
            // in the list.
            QCOMPARE(combo->currentData().toString(), QStringLiteral("de"));
            // Every name fits the picker's text area whole, the longest too.
            QStyleOptionComboBox option;
            // The width is taken from the style's own edit field rectangle, which leaves out the
            // frame and the arrow. Comparing with the full width of the combo box would let
            // cut-off names pass.
            option.initFrom(combo);
            const int room = combo->style()
                                 ->subControlRect(QStyle::CC_ComboBox, &option,
                                                  QStyle::SC_ComboBoxEditField, combo)
                                 .width();
            for (int index = 0; index < combo->count(); ++index)
                QVERIFY2(combo->fontMetrics().horizontalAdvance(combo->itemText(index)) <= room,
                         qPrintable(combo->itemText(index)));
            grabScreen(*screen->view, QStringLiteral("FilePreviewView-languages"));
        }
        // The title is checked in every row, also while the document region is showing, because
        // the label exists and has its text in either case.
        QCOMPARE(screen->view->emptyTitle()->text(), QStringLiteral("No translations found"));
        // Whatever the number of units, the footer counts them and the export stays enabled.
        QCOMPARE(screen->view->unitCountLabel()->text(),
                 QStringLiteral("%1 units").arg(screen->model().units().size()));
        // Neither the footer nor the export depends on there being a translation: the row without
        // languages expects "0 units" and a working export button.
        QVERIFY(screen->view->exportButton()->isEnabled());
        QTest::mouseClick(screen->view->exportButton(), Qt::LeftButton);
        QTest::mouseClick(screen->view->backButton(), Qt::LeftButton);
        QCOMPARE(screen->exports, 1);
        QCOMPARE(screen->backs, 1);
    }

    void theFooterCountsAgreeInNumber()
    {
        // A source of one sentence gives one unit, the only number for which the footer drops the
        // plural.
        const auto screen = show(QStringLiteral("notes.txt"), "Done.", {Language::de});
        QVERIFY(screen);
        QCOMPARE(screen->model().units().size(), 1);
        QCOMPARE(screen->view->unitCountLabel()->text(), QStringLiteral("1 unit"));
    }

    void aWorkingFileThatCannotBeReadIsNotShownAsEmpty()
    {
        const auto screen = show(
            QStringLiteral("notes.txt"), plainText, {Language::de}, Language::de, [](const FilePtr &file) {
                // The XML breaks off inside a tag, so the file exists but cannot be parsed. It is
                // written over the good translation before the view loads it.
                FileAccess::writeAtomically(file->xliffPaths().value(Language::de).toLocalFile(),
                                            "<xliff version=\"1.2\"><file");
            });
        QVERIFY(screen);
        // An unreadable file lands in the same region as a missing translation, and only the title
        // tells the user which of the two it is.
        QCOMPARE(screen->region(), QStringLiteral("previewEmpty"));
        QCOMPARE(screen->view->emptyTitle()->text(), QStringLiteral("This translation could not be read"));
        QCOMPARE(screen->view->unitCountLabel()->text(), QStringLiteral("0 units"));
    }

    // MARK: Unit action bar

    void unitBarScoreBadge_data()
    {
        // The bands are 9 and 10 green, 7 and 8 blue, 5 and 6 orange, and everything else red,
        // including 11, which lies above the scale. A score of -1 is a record that was not judged,
        // while the last row has no record at all; both show no badge.
        QTest::addColumn<std::optional<qint64>>("score");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("10") << std::optional<qint64>(10) << BrandColors::green();
        QTest::newRow("9") << std::optional<qint64>(9) << BrandColors::green();
        QTest::newRow("8") << std::optional<qint64>(8) << BrandColors::blue();
        QTest::newRow("7") << std::optional<qint64>(7) << BrandColors::blue();
        QTest::newRow("6") << std::optional<qint64>(6) << BrandColors::orange();
        QTest::newRow("5") << std::optional<qint64>(5) << BrandColors::orange();
        QTest::newRow("4") << std::optional<qint64>(4) << BrandColors::red();
        QTest::newRow("0") << std::optional<qint64>(0) << BrandColors::red();
        QTest::newRow("11") << std::optional<qint64>(11) << BrandColors::red();
        QTest::newRow("not judged") << std::optional<qint64>(-1) << QColor();
        QTest::newRow("no record") << std::optional<qint64>() << QColor();
    }

    void unitBarScoreBadge()
    {
        QFETCH(std::optional<qint64>, score);
        QFETCH(QColor, colour);
        // The second unit's source begins and ends with blank lines and runs over ten lines.
        const QByteArray content =
            "First line.\n\n\n\n" + QByteArray("Line.\n").repeated(10) + "\n\n\nLast line.\n";
        const auto screen = show(
            QStringLiteral("notes.txt"), content, {Language::de}, Language::de, [score](const FilePtr &file) {
                if (!score)
                    return;
                // The unit ids are only known from the working file, so it is read back here and
                // each unit gets the same score, whichever one is clicked later.
                const XLIFFDocument document(
                    FileAccess::readAll(file->xliffPaths().value(Language::de).toLocalFile()));
                for (const XLIFFTranslationUnit &unit : document.files.first().body.translationUnits)
                    file->qualityScores()[Language::de].insert(unit.id, {unit.id, *score, {}, {}, 1, {}});
            });
        QVERIFY(screen);
        QVERIFY(!screen->view->unitBarSlot()->isVisible());
        // This is the long unit described above. It lets the test see both the trimming and the
        // line limit, which a single short line would not show.
        const XLIFFTranslationUnit unit = screen->model().units().value(1);
        screen->clickUnit(unit.id);
        QCOMPARE(screen->model().selectedUnitId(), unit.id);
        // The bar slides in while motion is on, so its visibility has to be waited for; the
        // selection in the model is set by the click itself and is checked directly.
        QTRY_VERIFY(screen->view->unitBarSlot()->isVisible());

        // A record that is not judged has no score to show.
        QCOMPARE(screen->view->unitBarScore()->isVisible(), score.value_or(-1) >= 0);
        // Using -1 for a missing record lets one comparison cover both cases without a score.
        if (score.value_or(-1) >= 0) {
            QCOMPARE(screen->view->unitBarScore()->text(), QStringLiteral("%1/10").arg(*score));
            QCOMPARE(static_cast<OutlinedTag *>(screen->view->unitBarScore())->colour(), colour);
        }
        // The label holds the whole source without the blank lines around it. The limit of three
        // lines cuts only what is drawn, not the text.
        QCOMPARE(screen->view->unitBarSource()->text(), unit.source.trimmed());
        QCOMPARE(screen->view->unitBarSource()->maxLines(), 3);
        QVERIFY(screen->view->unitBarRetranslateButton()->isVisible());
        QVERIFY(!screen->view->unitBarRetranslating()->isVisible());
        QVERIFY(!screen->view->unitBarRetranslated()->isVisible());
        if (score == 8)
            grabScreen(*screen->view, QStringLiteral("FilePreviewView-unit-bar"));

        // Closing the bar clears the selection; under reduce motion at once.
        AppAnimation::setReduceMotion(true);
        QTest::mouseClick(screen->view->unitBarCloseButton(), Qt::LeftButton);
        QVERIFY(!screen->model().selectedUnitId());
        QVERIFY(!screen->view->unitBarSlot()->isVisible());
    }

    // MARK: Overlay

    void overlayProgress_data()
    {
        QTest::addColumn<double>("progress");
        QTest::addColumn<QString>("percent");
        QTest::newRow("not known yet") << 0.0 << QString();
        QTest::newRow("half") << 0.5 << QStringLiteral("50%");
        // The percentage is rounded down: 0.999 gives 99%, so the overlay does not claim 100%
        // before the run has ended.
        QTest::newRow("nearly done") << 0.999 << QStringLiteral("99%");
    }

    void overlayProgress()
    {
        QFETCH(double, progress);
        QFETCH(QString, percent);
        // The canvas is tested without a view or model, so any progress value can be set directly
        // instead of being caught during a run.
        DocumentCanvas canvas;
        canvas.resize(600, 400);
        canvas.show();
        canvas.setRetranslating(true);
        canvas.setProgress(progress);
        QTRY_VERIFY(canvas.overlay()->isVisible());
        auto *bar = canvas.overlay()->findChild<QWidget *>(QStringLiteral("retranslationProgressBar"));
        auto *label = canvas.overlay()->findChild<QLabel *>(QStringLiteral("retranslationPercent"));
        // At a progress of 0 the bar is hidden although the overlay itself is up, so the label's
        // text matters only in the rows with a percentage.
        QCOMPARE(bar->isVisible(), !percent.isEmpty());
        if (!percent.isEmpty())
            QCOMPARE(label->text(), percent);
    }

    // MARK: Source pane

    void sourcePaneEdits()
    {
        const auto screen = show(QStringLiteral("notes.txt"), plainText, {Language::de});
        QVERIFY(screen);
        // With reduced motion the pane opens and closes at once, which is why its visibility can
        // be checked right after each click without waiting.
        AppAnimation::setReduceMotion(true);
        QTest::mouseClick(screen->view->sourcePaneToggle(), Qt::LeftButton);
        QVERIFY(screen->model().isSourcePaneOpen());
        QVERIFY(screen->view->sourcePane()->isVisible());
        SourceTextEditor *editor = screen->view->sourceEditor();
        QCOMPARE(editor->text(), screen->model().sourceText());
        QVERIFY(!screen->view->editedBadge()->isVisible());
        // The whole document can be retranslated from an unchanged source too; an edit is not
        // required.
        QVERIFY(screen->view->retranslateAllButton()->isEnabled());

        // Typing a character and taking it back leaves the pane unedited.
        editor->moveCursor(QTextCursor::End);
        // The cursor has to be at the end first, because the expected text is the source with the
        // character appended. The model follows each key press, without a save step.
        QTest::keyClicks(editor, QStringLiteral("!"));
        QCOMPARE(screen->model().editedSourceText(), screen->model().sourceText() + u'!');
        QVERIFY(screen->view->editedBadge()->isVisible());
        QVERIFY(screen->view->resetButton()->isVisible());
        // Being edited is decided by comparing the text with the source, so undoing the change by
        // hand clears the badge just as Reset does.
        QTest::keyClick(editor, Qt::Key_Backspace);
        QVERIFY(!screen->model().hasSourceBeenEdited());
        QVERIFY(!screen->view->editedBadge()->isVisible());

        QTest::keyClicks(editor, QStringLiteral(" More."));
        // Reset must bring back both the editor's text and the model's state, after which the
        // button has nothing left to do and hides.
        QTest::mouseClick(screen->view->resetButton(), Qt::LeftButton);
        QCOMPARE(editor->text(), screen->model().sourceText());
        QVERIFY(!screen->view->resetButton()->isVisible());

        QTest::mouseClick(screen->view->sourcePaneToggle(), Qt::LeftButton);
        QVERIFY(!screen->view->sourcePane()->isVisible());
    }

    // MARK: With the service

    void aUserRetranslatesAUnitAndTheWholeDocument_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("plain text") << QStringLiteral("notes.txt") << plainText;
        QTest::newRow("Markdown") << QStringLiteral("notes.md") << markdown;
    }

    void aUserRetranslatesAUnitAndTheWholeDocument()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        const bool plain = name.endsWith(QStringLiteral(".txt"));
        // Opens in French although German comes first, so this also covers an initial language
        // other than the default.
        const auto screen = show(name, content, {Language::de, Language::fr}, Language::fr);
        QVERIFY(screen);
        QVERIFY(screen->text().text().startsWith(QStringLiteral("<fr> ")) ||
                screen->text().text().contains(QStringLiteral("<fr> ")));

        // Another language from the picker.
        QComboBox *picker = screen->view->languagePicker();
        QVERIFY(picker);
        // Sends the signal a user's choice would send. This does not move the combo box's own
        // index, so the checks below look at the model and the document instead.
        picker->activated(picker->findData(QStringLiteral("de")));
        QCOMPARE(screen->model().selectedLanguage(), Language::de);
        // The model changes its language at once, but the document of that language is loaded
        // afterwards and has to be waited for.
        QTRY_VERIFY(screen->text().text().contains(QStringLiteral("<de> ")));
        QVERIFY(!screen->text().text().contains(QStringLiteral("<fr> ")));

        // One unit with a note, through the dialog; a note left over from before is gone.
        const XLIFFTranslationUnit unit = screen->model().units().last();
        screen->clickUnit(unit.id);
        QTRY_VERIFY(screen->view->unitBarSlot()->isVisible());
        QTest::mouseClick(screen->view->unitBarRetranslateButton(), Qt::LeftButton);
        // The dialog does not block: the click returns while it is open, so the test can go on to
        // fill it in.
        QVERIFY(screen->view->retranslateDialog());
        QCOMPARE(screen->view->retranslateUnitId(), unit.id);
        QCOMPARE(screen->view->retranslateNote(), QString());
        // The note editor is opened up first so that it can take the key presses that follow.
        screen->view->retranslateDialog()->setShowComments(true);
        QTest::keyClicks(screen->view->retranslateDialog()->noteEditor(),
                         QStringLiteral("Use the formal tone"));
        if (plain)
            grabScreen(*screen->view->retranslateDialog(), QStringLiteral("FilePreviewView-dialog"));
        QTest::mouseClick(screen->view->retranslateDialog()->retranslateButton(), Qt::LeftButton);
        // Submitting closes the dialog and forgets the unit it was for, while the run goes on. The
        // bar shows the running state within the same click, and its button is disabled so that
        // the unit cannot be started twice.
        QVERIFY(!screen->view->retranslateDialog());
        QVERIFY(!screen->view->retranslateUnitId());
        QVERIFY(screen->view->unitBarRetranslating()->isVisible());
        QVERIFY(!screen->view->unitBarRetranslateButton()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(screen->view->unitBarRetranslated()->isVisible(), serviceTimeoutMs);
        QVERIFY(!screen->view->unitBarRetranslating()->isVisible());
        QVERIFY(screen->view->unitBarRetranslateButton()->isEnabled());
        // The mark in the bar and the new text in the document need not appear together, so the
        // text gets a wait of its own.
        QTRY_VERIFY(screen->text().text().contains(QStringLiteral("[de] ")));
        const QJsonArray requests = m_harness->recordedRequests();
        // A run may send more than one request, so it is enough that one of them holds the note.
        // The whole request is searched as text, which keeps the check independent of where the
        // note is placed in it.
        QVERIFY(std::any_of(requests.begin(), requests.end(), [](const QJsonValue &request) {
            return QJsonDocument(request.toObject()).toJson().contains("Use the formal tone");
        }));

        // The whole document from an edited source.
        AppAnimation::setReduceMotion(true);
        QTest::mouseClick(screen->view->sourcePaneToggle(), Qt::LeftButton);
        SourceTextEditor *editor = screen->view->sourceEditor();
        editor->moveCursor(QTextCursor::End);
        // The two returns leave a blank line before the new sentence, so it starts a paragraph of
        // its own in plain text and in Markdown.
        QTest::keyClick(editor, Qt::Key_Return);
        QTest::keyClick(editor, Qt::Key_Return);
        QTest::keyClicks(editor, QStringLiteral("One more line."));
        // Slow answers keep the run going until the overlay has faded in.
        QVERIFY(m_harness->control({{QStringLiteral("delay"), 0.5}}));
        QTest::mouseClick(screen->view->retranslateAllButton(), Qt::LeftButton);
        // The overlay counts as shown as soon as the run starts, before any fade has ended;
        // overlaySettled() is the check for what is really on screen. The unit bar, still open
        // from the step before, gives way at the same moment.
        QVERIFY(screen->view->canvas()->isOverlayShown());
        QVERIFY(!screen->view->retranslateAllButton()->isEnabled());
        QVERIFY(!screen->view->unitBarSlot()->isVisible());
        if (plain) {
            QTRY_VERIFY(screen->overlaySettled(true));
            grabScreen(*screen->view, QStringLiteral("FilePreviewView-retranslating"));
        }
        QTRY_VERIFY_WITH_TIMEOUT(!screen->model().isRetranslatingAll(), serviceTimeoutMs);
        QVERIFY(!screen->model().error());
        // The added sentence exists only in the editor, so finding its translation shows that the
        // run worked from the edited text. That no "<de> " is left shows that every old target was
        // replaced.
        QTRY_VERIFY(screen->text().text().contains(QStringLiteral("[de] One more line.")));
        QVERIFY(!screen->text().text().contains(QStringLiteral("<de> ")));
        QVERIFY(!screen->view->editedBadge()->isVisible());
        QVERIFY(screen->view->retranslateAllButton()->isEnabled());
        // Once the run has ended the document shows without any trace of the overlay.
        QTRY_VERIFY(screen->overlaySettled(false));
        // The edited source has a unit more than before, so the footer is compared with the
        // model's current number and not with a fixed one.
        QCOMPARE(screen->view->unitCountLabel()->text(),
                 QStringLiteral("%1 units").arg(screen->model().units().size()));
        if (plain)
            grabScreen(*screen->view, QStringLiteral("FilePreviewView"));
        // The edit feeds the retranslation only; the user's own document on disk must keep its
        // exact bytes.
        QCOMPARE(FileAccess::readAll(screen->file->url().toLocalFile()), content);
    }

    void aUnitOfAnotherLanguageShowsItsOwnMarks()
    {
        const auto screen = show(QStringLiteral("notes.txt"), plainText, {Language::de, Language::fr});
        QVERIFY(screen);
        // The same id names this sentence in both working files, which is what makes the mix-up
        // possible: a mark kept by unit id alone would show up in French as well.
        const XLIFFTranslationUnit unit = screen->model().units().first();
        screen->clickUnit(unit.id);
        QTRY_VERIFY(screen->view->unitBarSlot()->isVisible());
        QTest::mouseClick(screen->view->unitBarRetranslateButton(), Qt::LeftButton);
        QTest::mouseClick(screen->view->retranslateDialog()->retranslateButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(screen->view->unitBarRetranslated()->isVisible(), serviceTimeoutMs);

        // French unit 1 was not retranslated: no mark, and its own Retranslate works.
        QComboBox *picker = screen->view->languagePicker();
        picker->activated(picker->findData(QStringLiteral("fr")));
        // The French text must be on screen before the click, because clickUnit() takes its
        // position from the ranges of the document being shown.
        QTRY_VERIFY(screen->text().text().contains(QStringLiteral("<fr> ")));
        screen->clickUnit(unit.id);
        QTRY_VERIFY(screen->view->unitBarSlot()->isVisible());
        QVERIFY(!screen->view->unitBarRetranslated()->isVisible());
        QVERIFY(screen->view->unitBarRetranslateButton()->isEnabled());
        // French gets a run of its own for the same id, and the "[fr] " text shows that the result
        // went to the French document.
        QTest::mouseClick(screen->view->unitBarRetranslateButton(), Qt::LeftButton);
        QTest::mouseClick(screen->view->retranslateDialog()->retranslateButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(screen->view->unitBarRetranslated()->isVisible(), serviceTimeoutMs);
        QTRY_VERIFY(screen->text().text().contains(QStringLiteral("[fr] ")));
    }

    void aFailingRunShowsItsErrorAndKeepsTheTranslations()
    {
        // Makes the service answer with status 401, queued before the run so that the run is the
        // one to meet it.
        QVERIFY(m_harness->control(
            {{QStringLiteral("failures"), QJsonArray{QJsonObject{{QStringLiteral("status"), 401}}}}}));
        const auto screen = show(QStringLiteral("notes.txt"), plainText, {Language::de});
        QVERIFY(screen);
        // Text and working file are both kept for comparison, since a failed run could leave the
        // screen right and still damage the file.
        const QString before = screen->text().text();
        const QByteArray working =
            FileAccess::readAll(screen->file->xliffPaths().value(Language::de).toLocalFile());

        // The run is started through the model, so the source pane can stay closed and the source
        // unedited.
        screen->model().retranslateAll();
        QTRY_VERIFY_WITH_TIMEOUT(screen->view->errorLayer()->isVisible(), serviceTimeoutMs);
        QCOMPARE(screen->view->errorLayer()->titleLabel()->text(), QStringLiteral("API Key Required"));
        // The error appears while the overlay may still be fading, and the picture below should
        // show the error alone.
        QTRY_VERIFY(screen->overlaySettled(false));
        grabScreen(*screen->view, QStringLiteral("FilePreviewView-error"));
        QCOMPARE(screen->text().text(), before);
        // A failed run must not write: the working file is compared byte for byte with its state
        // before the run.
        QCOMPARE(FileAccess::readAll(screen->file->xliffPaths().value(Language::de).toLocalFile()), working);

        QTest::mouseClick(screen->view->errorLayer()->dismissButton(), Qt::LeftButton);
        // Dismissing clears the error in the model at once, but the layer fades out with motion
        // on, so only its disappearance is waited for.
        QVERIFY(!screen->model().error());
        QTRY_VERIFY(!screen->view->errorLayer()->isVisible());
    }
};

QTEST_MAIN(TestFilePreviewView)
#include "tst_FilePreviewView.moc"
