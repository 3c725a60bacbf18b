// The translation unit sheet of the review step over real working files, with the real
// translation service, its workers and the OpenAI stand-in behind its retranslations and
// back-translations: opening and closing with the selection, delayed saves of both texts and
// their follow-up work, the retranslation with a note, and failures as toasts.
#include "ReviewScreenFixture.h"
#include "support/BlockedPool.h"
#include "support/SavedEdits.h"
#include "ViewModels/ReviewServiceSession.h"

#include "Drellin/App/AppTheme.h"
#include "Drellin/Utilities/AppAnimation.h"
#include "Drellin/Utilities/BrandColors.h"
#include "Drellin/Utilities/CoachMarkTourViewModel.h"
#include "Drellin/ViewModels/UnifiedReviewViewModel.h"
#include "Drellin/Views/Wizard/Review/FilePreviewRenderer.h"
#include "Drellin/Views/Wizard/Review/RetranslateDialog.h"
#include "Drellin/Views/Wizard/Review/ReviewContainerView.h"
#include "Drellin/Views/Wizard/Review/ReviewDetailPane.h"
#include "Drellin/Views/Wizard/Review/ReviewErrorLayer.h"
#include "Drellin/Views/Components/LineLimitedLabel.h"
#include "Drellin/Views/Components/ScoreBand.h"
#include "Drellin/Views/Components/ScoreDots.h"
#include "Drellin/Views/Wizard/Review/TranslationTextView.h"
#include "Drellin/Views/Wizard/Review/TranslationUnitSheetView.h"
#include "Platform/UserDefaults.h"
#include "support/WizardTestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QtTest>

using namespace ReviewScreenFixture;
using ReviewServiceSession::waitForFakeCount;
using namespace Qt::StringLiterals;
using Sheet = TranslationUnitSheetView;
using WizardTestSupport::click;
using WizardTestSupport::grab;

namespace {

// Upper limit, 60 seconds, for waits that depend on the translation service. A wait ends as soon
// as its condition holds, so the length costs time only when a test fails.
constexpr int sheetTimeoutMs = 60000;

// Adds the sheet and the notes' German working file to the shared review screen. The helpers
// report failure as nullptr or false instead of asserting, because QVERIFY returns without a value
// and so cannot be used in a function that gives one back; the tests wrap the calls in QVERIFY.
struct SheetScreen : Screen
{
    // Asked of the view at each call and null once the sheet is gone. A pointer kept from an
    // earlier call does not tell whether the sheet is still open, which is why the tests wait on
    // this method after closing.
    Sheet *sheet() const { return view->unitSheet(); }
    QString workingFile(const FilePtr &file) const
    {
        // Returns the raw XLIFF, so callers can look for tagged text such as <target>...</target>
        // and compare the whole file to prove that nothing was written.
        return FileAccess::readAll(file->xliffPaths().value(Language::de).toLocalFile());
    }

    // A folder where the notes' German working file was: a save can neither read nor replace it.
    bool refuseSaves() const
    {
        const QString working = run->notes->xliffPaths().value(Language::de).toLocalFile();
        // The folder is made only if the rename worked, so a failure leaves the file in place. The
        // original content waits under the ".kept" name, and workingFile() finds no German file to
        // read until acceptSaves() has run.
        return QFile::rename(working, working + u".kept"_s) && QDir().mkdir(working);
    }
    // Undoes refuseSaves(). rmdir removes only an empty folder, so this also fails if a save
    // managed to put something into it.
    bool acceptSaves() const
    {
        const QString working = run->notes->xliffPaths().value(Language::de).toLocalFile();
        return QDir().rmdir(working) && QFile::rename(working + u".kept"_s, working);
    }

    // Clicks the n-th sentence of the shown document and waits for its sheet.
    Sheet *openSentence(int index)
    {
        // The ranges are read at the time of the call, so the index counts the sentences of the
        // document then shown. An index past the end gives nullptr.
        const QList<UnitRange> ranges = text().unitRanges();
        if (index >= ranges.size())
            return nullptr;
        // Two characters into the range, so that the click lands inside the sentence and not on
        // the border to the one before.
        QTest::mouseClick(text().viewport(), Qt::LeftButton, {},
                          WizardTestSupport::pointAt(text(), int(ranges[index].location) + 2));
        // The click only starts the opening, so the sheet is waited for until it is visible.
        if (!QTest::qWaitFor([this] { return sheet() && sheet()->isVisible(); }))
            return nullptr;
        return sheet();
    }

    // Gives the notes' first unit this source and translation, then opens its sheet.
    Sheet *openFirstSentenceWith(const QString &source, const QString &translation)
    {
        const FilePtr notes = run->notes;
        // Names the unit by id, file, language and working file, so both texts can be saved
        // without selecting it or opening its sheet.
        const UnifiedReviewViewModel::EditorUnit unit{text().unitRanges()[0].unitId, notes, Language::de,
                                                      notes->xliffPaths().value(Language::de)};
        // A value from savedOutcome means the save failed. The translation is not tried once the
        // source has been refused.
        if (savedOutcome(model().saveSource(unit, source)) || savedOutcome(model().saveTranslation(unit, translation)))
            return nullptr;
        // Written, and shown in the document the sentence is clicked in.
        if (!QTest::qWaitFor([&] {
                // The file and the shown document are brought up to date separately. Clicking
                // before the document has caught up would use the ranges of the old text.
                return run->units(notes, Language::de)[0].target == translation &&
                       text().text().contains(translation);
            }))
            return nullptr;
        return openSentence(0);
    }

    // Waits until the notes' German working file holds this target.
    bool waitForTarget(const QString &target) const
    {
        // The tags make this an exact match: "[de] Hello world." is not found in a file that holds
        // "[de] Hello world. Neu.". The target is put in as it is, so it must not contain
        // characters that XML escapes.
        return QTest::qWaitFor(
            [&] { return workingFile(run->notes).contains(u"<target>"_s + target + u"</target>"_s); },
            sheetTimeoutMs);
    }

    // What the sheet and the unit's detail say of the selected unit beside its text: the sheet's
    // badge, the detail's retranslation badge, and the sheet's accuracy check (or why it could not
    // be made).
    QStringList saidBesideText() const
    {
        // The result has three entries in a fixed order, with an empty string where nothing is
        // said, so a silent unit equals QStringList(3).
        const auto *detailBadge = pane().findChild<QLabel *>(u"retranslatedBadge"_s);
        const QWidget *checkRow = sheet()->findChild<QWidget *>(u"backTranslationRow"_s);
        // isVisibleTo asks whether the row is hidden within the sheet, so the answer does not
        // depend on the sheet itself being on screen.
        return {sheet()->statusText(), detailBadge ? detailBadge->text() : QString(),
                checkRow->isVisibleTo(sheet())
                    ? sheet()->findChild<LineLimitedLabel *>(u"backTranslationText"_s)->text()
                    : QString()};
    }
    // The selected unit's sidebar row is marked retranslated.
    bool markedRetranslated() const
    {
        // Needs a selected unit. A row that is missing from the sidebar counts as not marked.
        const SidebarItem *row = item(model().selectedUnit()->id());
        return row && row->unit()->isRetranslated;
    }

    // Opens a catalogue unit from its sidebar row.
    Sheet *openCatalogueUnit(const QString &source)
    {
        // The file's header row is clicked first, since the unit's own row is only looked for once
        // its file has been chosen.
        if (!clickRow(headerId(run->strings)))
            return nullptr;
        QString id;
        // The condition assigns the id while it waits: contextId gives an empty string until the
        // unit can be found. The steps are chained, so a failing one stops the rest and gives
        // nullptr.
        if (!QTest::qWaitFor([&] { return !(id = contextId(source)).isEmpty(); }) || !clickRow(id) ||
            !QTest::qWaitFor([this] { return sheet() && sheet()->isVisible(); }))
            return nullptr;
        return sheet();
    }
};

void typeInto(QPlainTextEdit *editor, const QString &text)
{
    // Moves to the end first, so the text is appended wherever the cursor stood. A test that must
    // show where the cursor was left has to send its keys directly instead.
    editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor, text);
}

QAbstractButton *buttonNamed(QMessageBox *box, const QString &text)
{
    // Looks for the exact text on the button and gives nullptr when no button has it.
    const QList<QAbstractButton *> buttons = box->buttons();
    const auto found = std::find_if(buttons.cbegin(), buttons.cend(),
                                    [&text](QAbstractButton *button) { return button->text() == text; });
    return found == buttons.cend() ? nullptr : *found;
}

bool requestsContain(ParlvaneHarness &harness, const QByteArray &text)
{
    // Searches the compact JSON of the recorded requests, whichever field the text is in. Text
    // that JSON escapes, such as quotes or line breaks, would not be found in its plain form.
    const QJsonArray requests = harness.recordedRequests();
    return std::any_of(requests.begin(), requests.end(), [&text](const QJsonValue &request) {
        return QJsonDocument(request.toObject()).toJson(QJsonDocument::Compact).contains(text);
    });
}

// How many back-translation requests the stand-in has answered with that status.
int backTranslationsAnswered(ParlvaneHarness &harness, int status)
{
    const QJsonArray requests = harness.recordedRequests();
    // A refused attempt and its repetition are separate records. After one refusal and a
    // successful retry this gives 1 for status 429 and 1 for status 200.
    return int(std::count_if(requests.begin(), requests.end(), [status](const QJsonValue &request) {
        const QJsonObject record = request.toObject();
        return record.value(u"task"_s).toString() == u"backtranslations"_s &&
               record.value(u"status"_s).toInt() == status;
    }));
}

// The first back-translation is refused with a rate limit that asks for a few seconds' wait, so
// the worker sends it again only then.
QJsonObject firstBackTranslationWaits()
{
    // The task limits the refusal to back-translations, so the translation itself is answered
    // normally, and the count of 1 lets the retry and later requests through.
    return {{u"failures"_s, QJsonArray{QJsonObject{{u"status"_s, 429},
                                                   {u"count"_s, 1},
                                                   {u"task"_s, u"backtranslations"_s},
                                                   {u"retry_after"_s, u"3"_s}}}}};
}

} // namespace

// Each test opens its own screen and drives it as a user would, then compares three places: the
// sheet, the review model and the working file on disk. The harness with its fake service, the
// reduced motion setting and the user defaults outlive a single test, so init() and the tests
// themselves must put them back. Texts starting with "[DE]" are the translations the files begin
// with; those starting with "[de]" are answers of the fake service.
class TestUnitSheet : public QObject
{
    Q_OBJECT

private:
    // Created once in initTestCase() and shared by all tests, since the service is started only
    // there.
    std::unique_ptr<ParlvaneHarness> m_harness;

    // The sheet of the first sentence, with the first back-translation held back for a while.
    std::unique_ptr<SheetScreen> openFirstSentenceWithItsBackTranslationHeld()
    {
        // The refusal has to be in place before the screen is used, or the first back-translation
        // could slip through.
        if (!m_harness->control(firstBackTranslationWaits()))
            return nullptr;
        auto screen = openScreen<SheetScreen>();
        // One null check covers both steps for the caller: the screen is handed over only when its
        // first sentence is open.
        return screen && screen->openSentence(0) ? std::move(screen) : nullptr;
    }

    // The first sentence's source corrected and its sheet left at once, so that its
    // retranslation goes on (slowed down), and Export pressed: the export waits for it.
    std::unique_ptr<SheetScreen> exportWaitingForACorrectedSource()
    {
        // The service answers after a second, which keeps the retranslation running while the
        // sheet is closed and Export is pressed.
        if (!m_harness->control({{u"delay"_s, 1.0}}))
            return nullptr;
        auto screen = openScreen<SheetScreen>();
        Sheet *const sheet = screen ? screen->openSentence(0) : nullptr;
        if (!sheet)
            return nullptr;
        // Done comes before the typing pause is over, so leaving the sheet has to save the source
        // and start its retranslation.
        typeInto(sheet->sourceEditor(), u" Neu."_s);
        click(sheet->doneButton());
        // Exactly one retranslation must be running. Had it finished already, the export would
        // have nothing to wait for and the tests built on this helper would prove nothing.
        if (!QTest::qWaitFor([&] { return !screen->sheet(); }) || screen->model().retranslatingUnits().size() != 1)
            return nullptr;
        click(screen->view->exportButton());
        // The screen is handed over only in the waiting state, so the callers can start from
        // there.
        return screen->view->isWaitingToExport() ? std::move(screen) : nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Applied before the first widget is built, so sizes, colours and grabbed images are those
        // of the themed application.
        AppTheme::apply(*qApp);
        m_harness = std::make_unique<ParlvaneHarness>();
        QVERIFY(ReviewServiceSession::startService(*m_harness));
        // The unit tour's overlay would take the clicks these tests make; it has its own test.
        WizardTestSupport::skipTours();
    }

    void init()
    {
        // One test turns reduced motion on for the whole process, so it is turned off again before
        // each test.
        AppAnimation::setReduceMotion(false);
        // Comes before the reset: a request left over from the previous test would otherwise be
        // recorded among those of the next one, or meet its settings.
        QVERIFY(m_harness->waitUntilQuiet(60000));
        // Drops the delays, refusals and recorded requests of the test before, so each test starts
        // from plain answers and sets its own.
        QVERIFY(m_harness->control({{u"reset"_s, true}}));
    }

    void theUnitTourStartsOnTheFirstSheetUntilItIsDone()
    {
        UserDefaults defaults = UserDefaults::standard();
        const QString done = CoachMarkTourViewModel::completionKey(u"unitDetail"_s);
        // initTestCase() switched the tours off, so the key is cleared here to let this one start.
        defaults.setBool(done, false);
        {
            // The block ends the first screen before the second is opened, so the second can know
            // of the finished tour only from the stored setting.
            const auto screen = openScreen<SheetScreen>();
            QVERIFY(screen);
            Sheet *sheet = screen->openSentence(0);
            QVERIFY(sheet);
            QVERIFY(sheet->unitTour()->isActive());
            QCOMPARE(sheet->unitTour()->currentIndex(), 0);
            grab(sheet, "unit-sheet-tour");
            sheet->unitTour()->skip();
            QVERIFY(!sheet->unitTour()->isActive());
        }
        // Skipping counts as done and is stored. This also restores the state the other tests rely
        // on, with no tour over the sheet.
        QCOMPARE(defaults.boolean(done), std::optional<bool>(true));
        const auto screen = openScreen<SheetScreen>();
        QVERIFY(screen);
        Sheet *sheet = screen->openSentence(0);
        QVERIFY(sheet);
        QVERIFY(!sheet->unitTour()->isActive());
    }

    void aSelectedUnitOpensTheSheet_data()
    {
        // An empty score or back-translation in a row means that the part of the sheet showing it
        // must be hidden, not just blank.
        QTest::addColumn<bool>("catalogue");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("score");
        QTest::addColumn<qint64>("dots");
        QTest::addColumn<QString>("backTranslation");
        QTest::newRow("document sentence") << false << "Hello world."
                                           << "10/10" << qint64(10) << "Back: Hello world.";
        QTest::newRow("catalogue plural form") << true << "%lld files"
                                               << "6/10" << qint64(6) << "Back: %lld files";
        // Translated but never judged: no score, no back-translation.
        QTest::newRow("unjudged catalogue unit") << true << "Hello" << QString() << qint64(0) << QString();
    }
    void aSelectedUnitOpensTheSheet()
    {
        QFETCH(bool, catalogue);
        QFETCH(QString, source);
        QFETCH(QString, score);
        QFETCH(qint64, dots);
        QFETCH(QString, backTranslation);
        const auto screen = openScreen<SheetScreen>();
        QVERIFY(screen);
        Sheet *sheet = catalogue ? screen->openCatalogueUnit(source) : screen->openSentence(0);
        QVERIFY(sheet);
        // The sheet has a fixed size, which the toast test also relies on when it works out
        // positions.
        QCOMPARE(sheet->size(), QSize(700, 440));
        QCOMPARE(sheet->windowModality(), Qt::WindowModal);
        QCOMPARE(sheet->findChild<QLabel *>(u"sheetTitle"_s)->text(), u"English (U.S.) to German"_s);
        QCOMPARE(sheet->sourceEditor()->toPlainText(), source);
        // The files start with translations made of the language marker and the source, so "Hello
        // world." is shown as "[DE] Hello world.".
        QCOMPARE(sheet->translationEditor()->toPlainText(), marker(Language::de) + source);
        QCOMPARE(sheet->sourceText(), source);

        auto *scoreRow = sheet->findChild<QWidget *>(u"sheetScore"_s);
        QCOMPARE(scoreRow->isVisibleTo(sheet), !score.isEmpty());
        if (!score.isEmpty()) {
            QCOMPARE(sheet->findChild<QLabel *>(u"sheetScoreText"_s)->text(), score);
            QCOMPARE(sheet->findChild<ScoreDots *>()->score(), dots);
            // The score's colour is only found in the label's style sheet, so the test looks there
            // for the CSS of the colour that belongs to this number of dots.
            QVERIFY(sheet->findChild<QLabel *>(u"sheetScoreText"_s)
                        ->styleSheet()
                        .contains(BrandColors::css(ScoreBands::colour(dots))));
        }
        auto *row = sheet->findChild<QWidget *>(u"backTranslationRow"_s);
        QCOMPARE(row->isVisibleTo(sheet), !backTranslation.isEmpty());
        QCOMPARE(sheet->backTranslation(), backTranslation);
        QCOMPARE(sheet->statusText(), QString());
        QVERIFY(sheet->doneButton()->isEnabled());
        const QString name = QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-');
        grab(sheet, u"unit-sheet-"_s + name);
        // Centred over the review it belongs to.
        QCOMPARE(sheet->geometry().center(), screen->view->geometry().center());
        WizardTestSupport::grabWithDialog(screen->view.get(), sheet, u"review-with-unit-sheet-"_s + name);
    }

    void closingTheSheetClearsTheSelection_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Done") << "Done";
        QTest::newRow("close button") << "close";
        QTest::newRow("Escape") << "Escape";
    }
    void closingTheSheetClearsTheSelection()
    {
        QFETCH(QString, how);
        const auto screen = openScreen<SheetScreen>();
        QVERIFY(screen);
        // The third sentence is used, and the last check looks at the start of the same range to
        // see that its highlight has gone.
        Sheet *sheet = screen->openSentence(2);
        QVERIFY(sheet);
        QVERIFY(screen->model().selectedUnitId());
        if (how == u"Done")
            click(sheet->doneButton());
        else if (how == u"close")
            click(sheet->closeButton());
        else
            QTest::keyClick(sheet, Qt::Key_Escape);
        // The selection is cleared within the click or key press itself, while the sheet may take
        // a few more turns of the event loop to go, so only the latter is waited for.
        QCOMPARE(screen->model().selectedUnitId(), std::nullopt);
        QCOMPARE(screen->model().footerTranslationText(), QString());
        QTRY_VERIFY(!screen->sheet());
        QVERIFY(!screen->text().highlightAt(int(screen->text().unitRanges()[2].location)).isValid());
    }

    void anEditedTranslationIsSavedAfterAPauseAndBackTranslated()
    {
        // A delay of 0.3 seconds keeps the back-translation running long enough for the
        // "Updating…" status to be seen.
        QVERIFY(m_harness->control({{u"delay"_s, 0.3}}));
        const auto screen = openScreen<SheetScreen>();
        QVERIFY(screen);
        Sheet *sheet = screen->openSentence(1);
        QVERIFY(sheet);
        // Taken before typing and compared again while the save is pending, to show that the pause
        // really holds the write back.
        const QByteArray before = screen->workingFile(screen->run->notes).toUtf8();

        typeInto(sheet->translationEditor(), u" Gut."_s);
        // While one side is being edited the other is locked, so the two texts cannot both change
        // at once. The checks below look at the lock on the source and the tag on the translation.
        QCOMPARE(sheet->activeEditField(), Sheet::ActiveEditField::target);
        QVERIFY(sheet->hasPendingSave());
        QCOMPARE(sheet->statusText(), u"Saving\u2026"_s);
        QVERIFY(!sheet->sourceEditor()->isEnabled());
        QVERIFY(sheet->findChild<QWidget *>(u"sourceColumn"_s)
                    ->findChild<QWidget *>(u"editorLock"_s)
                    ->isVisible());
        QVERIFY(sheet->findChild<QWidget *>(u"translationColumn"_s)
                    ->findChild<QLabel *>(u"editingTag"_s)
                    ->isVisible());
        // The sheet can always be left.
        QVERIFY(sheet->doneButton()->isEnabled());
        QVERIFY(sheet->closeButton()->isEnabled());
        QVERIFY(sheet->retranslateButton()->isEnabled());
        grab(sheet, u"unit-sheet-saving"_s);
        QCOMPARE(screen->workingFile(screen->run->notes).toUtf8(), before);

        // One write after the pause, then a fresh back-translation of the new text.
        const QString edited = u"[DE] This is a note. Gut."_s;
        // Polls the file, because the write happens only after the typing pause.
        QTRY_VERIFY(screen->workingFile(screen->run->notes).contains(edited));
        QVERIFY(!sheet->hasPendingSave());
        // The status follows the order of the work: "Saving…" until the file is written,
        // "Updating…" while the back-translation runs, and empty at the end.
        QTRY_COMPARE(sheet->statusText(), u"Updating\u2026"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!screen->model().isRecomputingUnit(), sheetTimeoutMs);
        // The stand-in translates back by dropping the first language tag.
        QTRY_COMPARE(sheet->backTranslation(), u"This is a note. Gut."_s);
        QCOMPARE(sheet->findChild<QWidget *>(u"backTranslationRow"_s)->isVisible(), true);
        // Only when the follow-up work is over does the sheet give up the active field and unlock
        // the source again.
        QCOMPARE(sheet->activeEditField(), Sheet::ActiveEditField::none);
        QVERIFY(sheet->sourceEditor()->isEnabled());
        QCOMPARE(sheet->statusText(), QString());
        QVERIFY(sheet->doneButton()->isEnabled());
        QCOMPARE(screen->model().selectedPreviewUnit()->target, std::optional<QString>(edited));
        // The preview is read again on its own, after the unit's own text has already changed, so
        // this has to be waited for.
        QTRY_VERIFY(screen->model().previewDocument()->translation.fullText.contains(edited));
    }

    void anEditedSourceIsSavedAndRetranslated()
    {
        QVERIFY(m_harness->control({{u"delay"_s, 0.3}}));
        const auto screen = openScreen<SheetScreen>();
        QVERIFY(screen);
        Sheet *sheet = screen->openSentence(2);
        QVERIFY(sheet);

        typeInto(sheet->sourceEditor(), u" Really."_s);
        // The mirror of the translation edit: the source is active and the translation is locked,
        // first by the edit and then by the retranslation that follows it.
        QCOMPARE(sheet->activeEditField(), Sheet::ActiveEditField::source);
        QVERIFY(!sheet->translationEditor()->isEnabled());
        QCOMPARE(sheet->statusText(), u"Saving\u2026"_s);
        // The new source is in the file before the retranslation starts, so what the user typed is
        // kept even if no answer comes.
        QTRY_VERIFY(screen->workingFile(screen->run->notes)
                        .contains(u"<source>Second paragraph here. Really.</source>"_s));
        // The retranslation of the new source locks the translation while it runs.
        QTRY_COMPARE(sheet->statusText(), u"Translating\u2026"_s);
        QVERIFY(!sheet->translationEditor()->isEnabled());
        // A second retranslation cannot be started while this one runs, but the sheet can still be
        // left.
        QVERIFY(!sheet->retranslateButton()->isEnabled());
        QVERIFY(sheet->doneButton()->isEnabled());
        grab(sheet, u"unit-sheet-translating"_s);

        // The lower-case tag tells the service's answer from the translation the file began with,
        // which has "[DE]". Without that difference an unchanged text could pass for a new one.
        QTRY_COMPARE_WITH_TIMEOUT(sheet->translationEditor()->toPlainText(),
                                  u"[de] Second paragraph here. Really."_s, sheetTimeoutMs);
        QCOMPARE(sheet->activeEditField(), Sheet::ActiveEditField::none);
        QVERIFY(sheet->translationEditor()->isEnabled());
        // Loading the answer must leave the source editor as it was typed.
        QCOMPARE(sheet->sourceEditor()->toPlainText(), u"Second paragraph here. Really."_s);
        QTRY_COMPARE(sheet->statusText(), u"Retranslated"_s);
        // The back-translation of the answer is a request of its own, shown "Updating…" until in.
        QTRY_COMPARE_WITH_TIMEOUT(sheet->backTranslation(), u"Second paragraph here. Really."_s, sheetTimeoutMs);
        // The loaded translation is no edit: nothing more is saved.
        QVERIFY(!sheet->hasPendingSave());
        grab(sheet, u"unit-sheet-retranslated"_s);
    }

    void anEditTakenBackBeforeThePauseWritesNothing()
    {
        const auto screen = openScreen<SheetScreen>();
        QVERIFY(screen);
        Sheet *sheet = screen->openSentence(0);
        QVERIFY(sheet);
        // Compared as a whole at the end, so even a write that changed no text but touched the
        // rest of the file would be noticed.
        const QString before = screen->workingFile(screen->run->notes);
        typeInto(sheet->translationEditor(), u"!"_s);
        QTest::keyClick(sheet->translationEditor(), Qt::Key_Backspace);
        // Two edits that cancel each other still start the pause. Only when it ends is the text
        // found to equal the stored one, and the save is dropped.
        QVERIFY(sheet->hasPendingSave());
        QTRY_VERIFY(!sheet->hasPendingSave());
        QCOMPARE(sheet->activeEditField(), Sheet::ActiveEditField::none);
        QVERIFY(sheet->findChild<QWidget *>(u"translationColumn"_s)
                    ->findChild<QLabel *>(u"editingTag"_s)
                    ->isHidden());
        QCOMPARE(screen->workingFile(screen->run->notes), before);
    }

    void editorsKeepTheStoredTextExactly_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("translation");
        QTest::newRow("no-break spaces") << u"Hello!"_s << u"Bonjour\u00a0! \u00ab\u00a0Oui\u00a0\u00bb"_s;
        QTest::newRow("narrow no-break spaces") << u"Price: 10 \u20ac"_s << u"Prix\u202f: 10\u202f\u20ac"_s;
        QTest::newRow("thin spaces") << u"1\u20092\u2009345 m"_s << u"1\u20092\u2009345\u00a0m"_s;
        QTest::newRow("tabs") << u"Name\tValue"_s << u"Name\tWert"_s;
        QTest::newRow("emoji") << u"Done \U0001F389"_s << u"Fertig \U0001F468\u200D\U0001F4BB\U0001F389"_s;
    }
    void editorsKeepTheStoredTextExactly()
    {
        QFETCH(QString, source);
        QFETCH(QString, translation);
        const auto screen = openScreen<SheetScreen>();
        QVERIFY(screen);
        UnifiedReviewViewModel &model = screen->model();
        const FilePtr notes = screen->run->notes;
        // The text is first saved through the model and then opened, so the editors load it from
        // the file rather than from typing.
        Sheet *sheet = screen->openFirstSentenceWith(source, translation);
        QVERIFY(sheet);
        QCOMPARE(sheet->sourceText(), source);
        QCOMPARE(sheet->translationText(), translation);
        // Clears the recorded requests, so the empty list expected further down speaks only of the
        // typing in between.
        QVERIFY(m_harness->control({{u"reset"_s, true}}));
        const QString before = screen->workingFile(notes);

        // Typed and taken back in either editor: nothing is written and nothing is sent.
        for (QPlainTextEdit *editor : {sheet->sourceEditor(), sheet->translationEditor()}) {
            typeInto(editor, u"x"_s);
            // Compares equal only if the editor gives back the stored characters exactly. A
            // no-break space turned into an ordinary one would count as an edit and be written.
            QTest::keyClick(editor, Qt::Key_Backspace);
            QVERIFY(sheet->hasPendingSave());
            QTRY_VERIFY(!sheet->hasPendingSave());
            QCOMPARE(sheet->activeEditField(), Sheet::ActiveEditField::none);
        }
        QCOMPARE(screen->workingFile(notes), before);
        QVERIFY(model.retranslatingUnits().isEmpty());
        QVERIFY(!model.isRecomputingUnit());
        // No request at all: neither a retranslation for the source nor a back-translation for the
        // translation.
        QCOMPARE(m_harness->recordedRequests(), QJsonArray());

        // A real edit changes only what was typed.
        typeInto(sheet->translationEditor(), u" ok"_s);
        // The target is optional in the unit, since a unit may hold no translation, so the
        // expected text is wrapped to match.
        QTRY_COMPARE(screen->run->units(notes, Language::de)[0].target, std::optional(translation + u" ok"_s));
        QCOMPARE(screen->run->units(notes, Language::de)[0].source, source);
        QTRY_VERIFY_WITH_TIMEOUT(!model.isRecomputingUnit(), sheetTimeoutMs);
        // Read after the back-translation has come in, to show that its arrival did not reload or
        // alter the text.
        QCOMPARE(sheet->translationText(), translation + u" ok"_s);
    }

    // A line break typed into a translation is written as the value's own, and the ones already
    // there stay as they were.
    void typedLineBreaksTakeTheValuesLineEnd_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("translation");
        // "saved" is the whole target after Return and "Drei" have been typed at the end of
        // "translation".
        QTest::addColumn<QString>("saved");
        QTest::newRow("CR LF") << u"One\r\nTwo"_s << u"Eins\r\nZwei"_s << u"Eins\r\nZwei\r\nDrei"_s;
        QTest::newRow("CR alone") << u"One\rTwo"_s << u"Eins\rZwei"_s << u"Eins\rZwei\rDrei"_s;
        QTest::newRow("the source's, for a translation without a break")
            << u"One\r\nTwo"_s << u"Eins Zwei"_s << u"Eins Zwei\r\nDrei"_s;
        QTest::newRow("LF") << u"One\nTwo"_s << u"Eins\nZwei"_s << u"Eins\nZwei\nDrei"_s;
        // With both kinds in the value the typed break is a plain LF here, and the CR LF before it
        // stays. The second "Drei" in the result is the typed one, as the value already ends with
        // that word.
        QTest::newRow("mixed") << u"One\r\nTwo\nThree"_s << u"Eins\r\nZwei\nDrei"_s
                               << u"Eins\r\nZwei\nDrei\nDrei"_s;
    }
    void typedLineBreaksTakeTheValuesLineEnd()
    {
        QFETCH(QString, source);
        QFETCH(QString, translation);
        QFETCH(QString, saved);
        const auto screen = openScreen<SheetScreen>();
        QVERIFY(screen);
        const FilePtr notes = screen->run->notes;
        Sheet *sheet = screen->openFirstSentenceWith(source, translation);
        QVERIFY(sheet);
        QCOMPARE(sheet->translationText(), translation);

        sheet->translationEditor()->moveCursor(QTextCursor::End);
        // Return is sent as a key of its own, because the editor has to open the line itself; the
        // break must not come in as typed text.
        QTest::keyClick(sheet->translationEditor(), Qt::Key_Return);
        typeInto(sheet->translationEditor(), u"Drei"_s);
        // Compares the text read from the working file, since the editor may show the breaks in
        // another form than the one that is written.
        QTRY_COMPARE(screen->run->units(notes, Language::de)[0].target, std::optional(saved));
        QCOMPARE(screen->run->units(notes, Language::de)[0].source, source);
        QTRY_VERIFY_WITH_TIMEOUT(!screen->model().isRecomputingUnit(), sheetTimeoutMs);
    }

    // Return opens a line where the user goes on typing, but a line break left at the end of a
    // translation is not saved, by a pause or by Done: the unit ends as its source does.
    void aLineBreakLeftAtTheEndIsNotSaved()
    {
        const auto screen = openScreen<SheetScreen>();
        QVERIFY(screen);
        Sheet *sheet = screen->openSentence(0);
        QVERIFY(sheet);
        QPlainTextEdit *editor = sheet->translationEditor();
        // Reads the file again at each call, so the comparisons below can poll it until the save
        // has arrived.
        const auto target = [&] { return screen->run->units(screen->run->notes, Language::de)[0].target; };
        typeInto(editor, u" Gut."_s);
        QTest::keyClick(editor, Qt::Key_Return);
        // The editor already ends with a line break at this point, but the saved text must not.
        QTRY_COMPARE(target(), std::optional(u"[DE] Hello world. Gut."_s));
        // Waits until the save and its follow-up are over, so the check below shows that neither
        // took the opened line away.
        QTRY_VERIFY_WITH_TIMEOUT(sheet->activeEditField() == Sheet::ActiveEditField::none, sheetTimeoutMs);
        // The editor keeps the line it opened, and the place typed at.
        QCOMPARE(editor->toPlainText(), u"[DE] Hello world. Gut.\n"_s);
        // Sent without moving the cursor. typeInto() would go to the end first and hide a cursor
        // that had been lost when the save finished.
        QTest::keyClicks(editor, u"Ja."_s);
        // The same break now stands between two pieces of text, so it is saved with them.
        QTRY_COMPARE(target(), std::optional(u"[DE] Hello world. Gut.\nJa."_s));
        // The second half repeats this for leaving: Done saves at once, without the pause, and
        // must drop the trailing break as well.
        QTest::keyClick(editor, Qt::Key_Return);
        click(sheet->doneButton());
        QTRY_VERIFY(!screen->sheet());
        QCOMPARE(target(), std::optional(u"[DE] Hello world. Gut.\nJa."_s));
        QTRY_VERIFY_WITH_TIMEOUT(!screen->model().isRecomputingUnit(), sheetTimeoutMs);
    }

    void aPendingSaveGoesToItsUnitWhenTheSelectionMoves_data()
    {
        QTest::addColumn<bool>("source");
        // Says where the selection goes while the save is still pending: to another unit, to none,
        // or to another document.
        QTest::addColumn<QString>("move");
        QTest::newRow("translation, another unit") << false << "unit";
        QTest::newRow("translation, selection cleared") << false << "cleared";
        QTest::newRow("translation, another document") << false << "document";
        QTest::newRow("source, another unit") << true << "unit";
        QTest::newRow("source, another document") << true << "document";
    }
    void aPendingSaveGoesToItsUnitWhenTheSelectionMoves()
    {
        QFETCH(bool, source);
        QFETCH(QString, move);
        const auto screen = openScreen<SheetScreen>();
        QVERIFY(screen);
        UnifiedReviewViewModel &model = screen->model();
        Sheet *sheet = screen->openSentence(0);
        QVERIFY(sheet);
        // Both are copied before the selection moves, because the model answers for the newly
        // selected unit afterwards. The key also names the document and language, which the id
        // alone does not.
        const QString edited = *model.selectedUnitId();
        const UnitKey editedKey = *model.selectedUnitKey();
        typeInto(source ? sheet->sourceEditor() : sheet->translationEditor(), u" Neu."_s);
        QVERIFY(sheet->hasPendingSave());

        // The three moves go through the model, not the sheet's buttons, so the sheet has to
        // notice the change by itself and still save.
        if (move == u"unit")
            model.setSelectedUnitId(screen->text().unitRanges()[1].unitId);
        else if (move == u"cleared")
            model.setSelectedUnitId(std::nullopt);
        else
            model.selectFile(*screen->run->guide);
        // Written to the unit it was typed for, in its own document.
        const QString written =
            source ? u"<source>Hello world. Neu.</source>"_s : u"<target>[DE] Hello world. Neu.</target>"_s;
        QTRY_VERIFY(screen->workingFile(screen->run->notes).contains(written));
        const XLIFFTranslationUnit guideUnit = screen->run->units(screen->run->guide, Language::de)[0];
        // The guide's first unit has the same id as the edited one. A save addressed by the id and
        // the document now shown would land here, so this unit must still hold its first
        // translation.
        QCOMPARE(guideUnit.id, edited);
        QCOMPARE(guideUnit.target, marker(Language::de) + guideUnit.source);

        if (move == u"unit") {
            // The sheet stays open and loads the texts of the newly selected unit. These must not
            // count as an edit, or they would be saved in turn.
            QTRY_COMPARE(sheet->sourceEditor()->toPlainText(), u"This is a note."_s);
            QCOMPARE(sheet->translationEditor()->toPlainText(), u"[DE] This is a note."_s);
            QVERIFY(!sheet->hasPendingSave());
            QCOMPARE(sheet->activeEditField(), Sheet::ActiveEditField::none);
            QCOMPARE(screen->sheet(), sheet);
        } else {
            QTRY_VERIFY(!screen->sheet());
        }
        if (source) {
            // The new source is translated afresh, also when its document is no longer shown.
            QTRY_VERIFY_WITH_TIMEOUT(
                screen->workingFile(screen->run->notes).contains(u"[de] Hello world. Neu."_s),
                sheetTimeoutMs);
            if (move != u"document")
                QTRY_VERIFY_WITH_TIMEOUT(model.retranslatedUnits().contains(editedKey), sheetTimeoutMs);
            // The rest is about the back-translation of a typed translation, which the rows with
            // an edited source do not have.
            return;
        }
        // The back-translation of the edit is the edited unit's, not that of the unit now shown.
        QTRY_COMPARE_WITH_TIMEOUT(screen->run->notes->qualityScores()[Language::de][edited].backTranslation,
                                  u"Hello world. Neu."_s, sheetTimeoutMs);
        QTRY_VERIFY(!model.isRecomputingUnit());
        // The same id is looked up in whichever document is shown. In the guide it must still give
        // the "Back: " text its files began with, otherwise the edit's result was filed under the
        // wrong document.
        if (move == u"document")
            QCOMPARE(model.previewQualityScores().value(edited).backTranslation,
                     u"Back: "_s + guideUnit.source);
        else
            QCOMPARE(model.previewQualityScores().value(edited).backTranslation, u"Hello world. Neu."_s);
    }

    void aFailureWhileAnEditWaitsKeepsTheEdit()
    {
        const auto screen = openScreen<SheetScreen>();
        QVERIFY(screen);
        Sheet *sheet = screen->openSentence(0);
        QVERIFY(sheet);
        typeInto(sheet->translationEditor(), u" Neu."_s);
        // The failure is set while the pause still runs, so the toast and the pending save have to
        // exist side by side.
        QVERIFY(sheet->hasPendingSave());
        // A retranslation that failed meanwhile shows its toast; what was typed is still saved.
        screen->model().setRetranslationError(
            TranslationErrorType(TranslationErrorType::Kind::connectionError));
        QTRY_VERIFY(sheet->toastMessage());
        QVERIFY(sheet->toastMessage()->startsWith(u"Connection Error: "_s));
        // The toast must not end the pending edit: it is still waiting here and reaches the file
        // below.
        QVERIFY(sheet->hasPendingSave());
        QTRY_VERIFY(screen->workingFile(screen->run->notes).contains(u"[DE] Hello world. Neu."_s));
    }

    // A document's preview is read off the window's thread, which for a big document takes
    // seconds. A unit opened meanwhile shows its own texts and verdict, and what is typed into it
    // is saved over its translation: not into an empty box, nor nowhere.
    void aUnitOpenedBeforeItsDocumentIsReadShowsAndSavesItsOwn_data()
    {
        // Chooses the state before the unit is opened: no preview at all after a catalogue, or the
        // preview of another document.
        QTest::addColumn<bool>("afterCatalogue");
        QTest::addColumn<qsizetype>("index");
        // The notes' second unit, scored 7, when no document has been read since a catalogue.
        QTest::newRow("nothing read yet") << true << qsizetype(1);
        // The guide's first unit, scored 9, while the notes' first unit (scored 10, the same id)
        // is in the preview.
        QTest::newRow("another document shown") << false << qsizetype(0);
    }
    void aUnitOpenedBeforeItsDocumentIsReadShowsAndSavesItsOwn()
    {
        QFETCH(bool, afterCatalogue);
        QFETCH(qsizetype, index);
        const auto screen = openScreen<SheetScreen>();
        QVERIFY(screen);
        UnifiedReviewViewModel &model = screen->model();
        if (afterCatalogue) {
            // A catalogue has no preview: the document read next is the first one since.
            Sheet *catalogue = screen->openCatalogueUnit(u"%lld file"_s);
            QVERIFY(catalogue);
            // Escape is sent to the editor, which has the keyboard when a user is working in the
            // sheet, and must close the sheet from there too.
            QTest::keyClick(catalogue->translationEditor(), Qt::Key_Escape);
            QTRY_VERIFY(!screen->sheet());
            QVERIFY(!model.previewDocument());
        }
        const FilePtr file = afterCatalogue ? screen->run->notes : screen->run->guide;
        const XLIFFTranslationUnit stored = screen->run->units(file, Language::de).at(index);
        // The row is found by file, language and id together, because the same id occurs in more
        // than one document.
        const auto row = std::find_if(model.allUnits().cbegin(), model.allUnits().cend(), [&](const auto &unit) {
            return unit.file() == file && unit.targetLanguage() == Language::de && unit.xliffUnitId() == stored.id;
        });
        QVERIFY(row != model.allUnits().cend());
        // Holds back the reading of documents until the end of the test. It has to come after the
        // screen has loaded and before the unit is selected, or there would be nothing to show or
        // the preview could already be there.
        BlockedPool readsHeld;
        model.selectUnit(*row);
        QTRY_VERIFY(screen->sheet() && screen->sheet()->isVisible());
        Sheet *sheet = screen->sheet();
        // Confirms the situation under test: there is no preview, or it is one that does not hold
        // this unit's text. Without this check the test could pass simply because the document was
        // read in time.
        QVERIFY(!model.previewDocument() || !model.previewDocument()->translation.fullText.contains(*stored.target));
        QCOMPARE(sheet->translationText(), *stored.target);
        // The verdict comes from the unit's own row in the review, not from the preview, which may
        // hold a score for the same id in another document.
        QCOMPARE(model.footerQualityScore(), std::optional<qint64>(row->score));

        // Typed and left at once, still without a preview. The save must find the right file and
        // extend the stored translation, not replace it with the typed words alone.
        typeInto(sheet->translationEditor(), u" Gut."_s);
        QTest::keyClick(sheet->translationEditor(), Qt::Key_Escape);
        QTRY_VERIFY(!screen->sheet());
        QVERIFY(!sheet->discardQuestion());
        QVERIFY(screen->workingFile(file).contains(u"<target>"_s + *stored.target + u" Gut.</target>"_s));
    }

    void aSaveTheFileRefusesIsShownAndKept_data()
    {
        QTest::addColumn<bool>("discard");
        QTest::newRow("kept, then saved") << false;
        QTest::newRow("discarded") << true;
    }
    void aSaveTheFileRefusesIsShownAndKept()
    {
        QFETCH(bool, discard);
        const auto screen = openScreen<SheetScreen>();
        QVERIFY(screen);
        UnifiedReviewViewModel &model = screen->model();
        Sheet *sheet = screen->openSentence(0);
        QVERIFY(sheet);
        // Read before saves are refused, as there is no file to read after that.
        const QString before = screen->workingFile(screen->run->notes);
        QVERIFY(screen->refuseSaves());

        typeInto(sheet->translationEditor(), u" Neu."_s);
        // Both are needed: the pause may be over while the write is still going on. Only then is
        // the attempt finished, one way or the other.
        QTRY_VERIFY(!sheet->hasPendingSave() && sheet->savesUnderWay() == 0);
        QVERIFY(sheet->toastMessage() && sheet->toastMessage()->startsWith(u"Not saved: "_s));
        QCOMPARE(sheet->statusText(), u"Not saved"_s);
        // The edit stays in the editor and is remembered as unsaved, although nothing is pending
        // any more. Leaving the sheet depends on this to know that there is something to try
        // again.
        QVERIFY(sheet->hasUnsavedEdit());
        QCOMPARE(sheet->translationEditor()->toPlainText(), u"[DE] Hello world. Neu."_s);
        QCOMPARE(sheet->activeEditField(), Sheet::ActiveEditField::none);
        // Text that is not in the file is not back-translated either.
        QVERIFY(!model.isRecomputingUnit());
        grab(sheet, u"unit-sheet-not-saved"_s);

        // Leaving tries again; while the file still refuses, the user is asked, and the edit can
        // be selected and copied meanwhile.
        click(sheet->doneButton());
        // The question appears only after the second attempt has failed too, so it is waited for.
        // The unit stays selected and the sheet stays open behind it.
        QTRY_VERIFY(sheet->discardQuestion());
        QMessageBox *question = sheet->discardQuestion();
        QTRY_VERIFY(question->isVisible());
        QCOMPARE(question->detailedText(), u"[DE] Hello world. Neu."_s);
        QVERIFY(question->textInteractionFlags() & Qt::TextSelectableByMouse);
        QVERIFY(model.selectedUnitId());
        QCOMPARE(screen->sheet(), sheet);
        if (!discard)
            grab(question, u"unit-sheet-discard-question"_s);

        // The file takes saves again before either answer is given. In the "discarded" row this
        // shows that Discard really gives the edit up, since a further attempt would now succeed
        // and change the file.
        QVERIFY(screen->acceptSaves());
        if (discard) {
            click(buttonNamed(question, u"Discard"_s));
            QTRY_COMPARE(model.selectedUnitId(), std::nullopt);
            QTRY_VERIFY(!screen->sheet());
            QCOMPARE(screen->workingFile(screen->run->notes), before);
            return;
        }
        // Return keeps editing: the safe answer is the default.
        WizardTestSupport::pressReturn(question);
        // The question goes but nothing else changes: the edit is still unsaved, still shown and
        // can be edited further.
        QTRY_VERIFY(!sheet->discardQuestion());
        QCOMPARE(screen->sheet(), sheet);
        QVERIFY(sheet->hasUnsavedEdit());
        QVERIFY(sheet->translationEditor()->isEnabled());
        QCOMPARE(sheet->translationEditor()->toPlainText(), u"[DE] Hello world. Neu."_s);

        // Now the file takes it, and the sheet goes once it is written.
        click(sheet->doneButton());
        // The selection is cleared only after the write, so the file can be checked right after
        // this wait.
        QTRY_COMPARE(model.selectedUnitId(), std::nullopt);
        QVERIFY(screen->workingFile(screen->run->notes).contains(u"<target>[DE] Hello world. Neu.</target>"_s));
        QVERIFY(!model.isRecomputingUnit());
    }

    void theSheetCanBeLeftWhileTheUnitIsBackTranslated_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Done") << "Done";
        QTest::newRow("close button") << "close";
        QTest::newRow("Escape") << "Escape";
    }
    void theSheetCanBeLeftWhileTheUnitIsBackTranslated()
    {
        QFETCH(QString, how);
        // A second's delay leaves time to close the sheet while the back-translation is still
        // unanswered.
        QVERIFY(m_harness->control({{u"delay"_s, 1.0}}));
        const auto screen = openScreen<SheetScreen>();
        QVERIFY(screen);
        UnifiedReviewViewModel &model = screen->model();
        Sheet *sheet = screen->openSentence(1);
        QVERIFY(sheet);
        const QString unitId = *model.selectedUnitId();
        typeInto(sheet->translationEditor(), u" Gut."_s);
        QTRY_COMPARE(sheet->statusText(), u"Updating\u2026"_s);
        QVERIFY(model.isRecomputingUnit());
        // The request must have reached the service, or leaving the sheet would have nothing to
        // drop and the checks below would pass for the wrong reason.
        QVERIFY(waitForFakeCount(
            "in_flight", [](int count) { return count >= 1; }, sheetTimeoutMs));

        if (how == u"Done")
            click(sheet->doneButton());
        else if (how == u"close")
            click(sheet->closeButton());
        else
            QTest::keyClick(sheet, Qt::Key_Escape);
        // Gone at once: the back-translation is dropped, the saved edit stays.
        QCOMPARE(model.selectedUnitId(), std::nullopt);
        QTRY_VERIFY(!screen->sheet());
        // No longer running straight after the sheet has gone, although the service still has the
        // request for a while.
        QVERIFY(!model.isRecomputingUnit());
        QVERIFY(screen->workingFile(screen->run->notes)
                    .contains(u"<target>[DE] This is a note. Gut.</target>"_s));
        // Waits until the service is done with the dropped request, and then lets pending events
        // run. An answer that was still accepted would have arrived by the check below.
        QVERIFY(waitForFakeCount(
            "in_flight", [](int count) { return count == 0; }, sheetTimeoutMs));
        QCoreApplication::processEvents();
        // The earlier text's check went with it: the unit has none until it is opened again.
        QCOMPARE(screen->run->notes->qualityScores()[Language::de][unitId].backTranslation, QString());
    }

    void aSourceEditedAgainWhileItIsRetranslatedIsTranslatedToo()
    {
        // The answer to the first source takes half a second, and the second edit is typed within
        // that time.
        QVERIFY(m_harness->control({{u"delay"_s, 0.5}}));
        const auto screen = openScreen<SheetScreen>();
        QVERIFY(screen);
        UnifiedReviewViewModel &model = screen->model();
        Sheet *sheet = screen->openSentence(2);
        QVERIFY(sheet);
        const UnitKey unitId = *model.selectedUnitKey();
        typeInto(sheet->sourceEditor(), u" Again"_s);
        QTRY_COMPARE(sheet->statusText(), u"Translating\u2026"_s);
        // The source stays open for editing during its own retranslation; only the translation is
        // locked.
        QVERIFY(sheet->sourceEditor()->isEnabled());
        typeInto(sheet->sourceEditor(), u" and again"_s);
        // Both edits are appended in turn: "Second paragraph here." becomes "... Again" and then
        // "... Again and again".
        QTRY_VERIFY(screen->workingFile(screen->run->notes)
                        .contains(u"<source>Second paragraph here. Again and again</source>"_s));
        // The unit still counts as being retranslated after the second save, so there is no moment
        // at which the first answer passes for the final one.
        QVERIFY(model.retranslatingUnits().contains(unitId));

        // The latest source is the one translated, and only then is the unit retranslated.
        QTRY_VERIFY_WITH_TIMEOUT(model.retranslatedUnits().contains(unitId), sheetTimeoutMs);
        QCOMPARE(screen->run->units(screen->run->notes, Language::de)[2].target,
                 std::optional(u"[de] Second paragraph here. Again and again"_s));
        QTRY_COMPARE(sheet->translationEditor()->toPlainText(),
                     u"[de] Second paragraph here. Again and again"_s);
        QTRY_COMPARE(sheet->statusText(), u"Retranslated"_s);
        // Replacing the first retranslation by a second is not a failure and must not be reported
        // as one.
        QVERIFY(!model.retranslationError());
    }

    void aNoteTypedWhileTheEditIsSavedIsSent()
    {
        QVERIFY(m_harness->control({{u"delay"_s, 0.5}}));
        const auto screen = openScreen<SheetScreen>();
        QVERIFY(screen);
        UnifiedReviewViewModel &model = screen->model();
        Sheet *sheet = screen->openSentence(2);
        QVERIFY(sheet);
        const UnitKey unitId = *model.selectedUnitKey();
        // The dialog opens before the edit's pause is over; the edit's own retranslation starts
        // while the note is typed.
        typeInto(sheet->sourceEditor(), u" Again"_s);
        // Clicked while the source is still waiting to be saved. The dialog must not hold that
        // save back, nor the retranslation that follows it.
        click(sheet->retranslateButton());
        RetranslateDialog *dialog = sheet->retranslateDialog();
        QVERIFY(dialog && dialog->isVisible());
        click(dialog->disclosureButton());
        QTest::keyClicks(dialog->noteEditor(), u"Keep it short"_s);
        // Waits for the edit's own retranslation, which carries no note, so that the confirmed one
        // below meets it while it is running.
        QTRY_VERIFY(model.retranslatingUnits().contains(unitId));
        click(dialog->retranslateButton());
        QVERIFY(model.retranslatingUnits().contains(unitId));

        QTRY_VERIFY_WITH_TIMEOUT(model.retranslatedUnits().contains(unitId), sheetTimeoutMs);
        // The note must be in a request that was sent. A second retranslation refused because the
        // first was running would leave it out.
        QVERIFY(requestsContain(*m_harness, "Keep it short"));
        QTRY_COMPARE(sheet->translationEditor()->toPlainText(), u"[de] Second paragraph here. Again"_s);
        QVERIFY(!sheet->toastMessage());
    }

    void aUnitOfAnotherLanguageIsNotTheOneRetranslated()
    {
        // Keeps the German retranslation going while the language is changed and the French unit
        // is opened.
        QVERIFY(m_harness->control({{u"delay"_s, 1.0}}));
        const auto screen = openScreen<SheetScreen>();
        QVERIFY(screen);
        UnifiedReviewViewModel &model = screen->model();
        Sheet *sheet = screen->openSentence(0);
        QVERIFY(sheet);
        retranslateWithoutNote(sheet);
        QCOMPARE(model.retranslatingUnits().size(), 1);
        // The sheet is left while the German unit is retranslated.
        click(sheet->doneButton());
        QTRY_VERIFY(!screen->sheet());

        // The French unit of the same id is neither being retranslated nor refused.
        model.setSelectedLanguage(Language::fr);
        // The change of language alone does not load the French preview here; it is asked for, and
        // then waited for before a sentence is clicked.
        model.loadPreviewIfNeeded();
        QTRY_VERIFY(screen->text().text().contains(u"[FR] Hello world."_s));
        sheet = screen->openSentence(0);
        QVERIFY(sheet);
        QCOMPARE(sheet->statusText(), QString());
        QVERIFY(sheet->retranslateButton()->isEnabled());
        QVERIFY(!sheet->cancelRetranslationButton()->isVisible());
        retranslateWithoutNote(sheet);
        // Two entries for one unit id: the running retranslations are kept by language too, so
        // neither replaces nor blocks the other.
        QCOMPARE(model.retranslatingUnits().size(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(sheet->translationEditor()->toPlainText(), u"[fr] Hello world."_s,
                                  sheetTimeoutMs);
        QTRY_COMPARE(sheet->statusText(), u"Retranslated"_s);
        QTRY_VERIFY_WITH_TIMEOUT(model.retranslatingUnits().isEmpty(), sheetTimeoutMs);
        // The German answer has gone to the German file, though its sheet was closed and another
        // language shown when it came in.
        QCOMPARE(screen->run->units(screen->run->notes, Language::de)[0].target,
                 std::optional(u"[de] Hello world."_s));
    }

    void aSavedSourceIsNoLongerMarkedRetranslated()
    {
        const auto screen = openScreen<SheetScreen>();
        QVERIFY(screen);
        UnifiedReviewViewModel &model = screen->model();
        Sheet *sheet = screen->openSentence(0);
        QVERIFY(sheet);
        retranslateWithoutNote(sheet);
        QTRY_COMPARE_WITH_TIMEOUT(sheet->statusText(), u"Retranslated"_s, sheetTimeoutMs);
        // Copied while the unit is selected, because the document changes below and the mark is
        // looked up afterwards.
        const UnitKey key = *model.selectedUnitKey();

        // The new source is saved as another document is chosen: the earlier retranslation
        // belongs to the old source.
        bool unmarked = false;
        QObject unmarking;
        // The mark may go and come back between two polls, so each change is looked at and the
        // flag stays set once it has been missing. The context object is declared after the flag
        // and so destroyed before it, which ends the connection before the flag goes.
        connect(&model, &UnifiedReviewViewModel::retranslatedUnitsChanged, &unmarking,
                [&] { unmarked = unmarked || !model.retranslatedUnits().contains(key); });
        typeInto(sheet->sourceEditor(), u" Neu."_s);
        // The document is changed while the source is still unsaved, so both the save and the
        // removal of the mark happen for a unit no longer shown.
        model.selectFile(*screen->run->guide);
        QTRY_VERIFY(screen->workingFile(screen->run->notes).contains(u"<source>Hello world. Neu.</source>"_s));
        QTRY_VERIFY(unmarked);
        // The mark comes back with the translation of the new source.
        QTRY_VERIFY_WITH_TIMEOUT(
            screen->workingFile(screen->run->notes).contains(u"[de] Hello world. Neu."_s), sheetTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(model.retranslatedUnits().contains(key), sheetTimeoutMs);
    }

    // A unit the user empties holds no text to have been retranslated or checked: the sheet and
    // the unit's detail say nothing of the text it held from the moment the file holds none, and
    // a check of that text still on its way is dropped. Given a text again, by typing or by a
    // retranslation, it is a unit like any other. Worked from the keyboard alone.
    void anEmptiedUnitSaysNothingOfTheTextItHeld_data()
    {
        // "service" is what the fake service is told before the first text is made, and "badge"
        // the sheet's status once that work has settled. "checkNotMade" asks for the message that
        // stands in place of a back-translation.
        QTest::addColumn<QJsonObject>("service");
        QTest::addColumn<bool>("retranslate");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<bool>("checkNotMade");
        QTest::newRow("retranslated") << QJsonObject() << true << u"Retranslated"_s << false;
        // Judgments are refused with status 400, while translations go through. The count of 1000
        // is meant to outlast the test, so no retry gets an answer by chance.
        QTest::newRow("retranslated, not judged")
            << QJsonObject{{u"failures"_s,
                            QJsonArray{QJsonObject{
                                {u"status"_s, 400}, {u"task"_s, u"judgments"_s}, {u"count"_s, 1000}}}}}
            << true << u"Retranslated, Quality Not Checked"_s << false;
        QTest::newRow("check could not be made")
            << QJsonObject{{u"failures"_s,
                            QJsonArray{QJsonObject{
                                {u"status"_s, 400}, {u"task"_s, u"backtranslations"_s}, {u"count"_s, 1000}}}}}
            << false << QString() << true;
        // The service keeps its requests unanswered, so the sheet stays at "Updating…" until the
        // hold is lifted after the unit has been emptied.
        QTest::newRow("check on its way")
            << QJsonObject{{u"hold"_s, true}} << false << u"Updating\u2026"_s << false;
    }
    void anEmptiedUnitSaysNothingOfTheTextItHeld()
    {
        QFETCH(QJsonObject, service);
        QFETCH(bool, retranslate);
        QFETCH(QString, badge);
        QFETCH(bool, checkNotMade);
        // Runs on any way out, including a failed check. A request still held would keep the
        // service from becoming quiet and so make init() fail for the next test.
        auto release = qScopeGuard([this] {
            m_harness->control({{u"failures"_s, QJsonArray()}, {u"hold"_s, false}});
        });
        const auto screen = openScreen<SheetScreen>();
        QVERIFY(screen);
        UnifiedReviewViewModel &model = screen->model();
        Sheet *sheet = screen->openCatalogueUnit(u"%lld file"_s);
        QVERIFY(sheet);
        // Key presses and focus only behave as for a user once the sheet is the active window.
        QTRY_COMPARE(QApplication::activeWindow(), sheet);
        // A copy, taken before the changes: its source finds the unit again later, when its row in
        // the review has been replaced.
        const XLIFFUnitContext unit = *model.selectedUnit();
        QPlainTextEdit *editor = sheet->translationEditor();
        // Reaches the button by Tab and presses it with Space, so it fails when the button cannot
        // be reached from the keyboard.
        const auto press = [](QAbstractButton *button) {
            if (!tabUntil([button](QWidget *focus) { return focus == button; }))
                return false;
            QTest::keyClick(button, Qt::Key_Space);
            return true;
        };
        const auto retranslateFromKeys = [&] {
            if (!press(sheet->retranslateButton()) || !QTest::qWaitFor([&] {
                    return sheet->retranslateDialog() && sheet->retranslateDialog()->isVisible();
                }))
                return false;
            RetranslateDialog *card = sheet->retranslateDialog();
            // The dialog starts with the focus on Cancel. One Tab must lead to Retranslate, so the
            // focus is waited for first; otherwise the Tab could go elsewhere.
            if (!QTest::qWaitFor([&] { return QApplication::focusWidget() == card->cancelButton(); }))
                return false;
            QTest::keyClick(card->cancelButton(), Qt::Key_Tab);
            QTest::keyClick(card->retranslateButton(), Qt::Key_Space);
            return true;
        };
        // With "replace" the typed text takes the place of what is there, and an empty text with
        // it empties the editor. Without it the text is added.
        const auto typeFromKeys = [&](const QString &text, bool replace) {
            if (!tabUntil([editor](QWidget *focus) { return focus == editor; }))
                return false;
            typeFromKeyboard(editor, text, replace);
            return true;
        };
        // True when no save is waiting or running and the review holds exactly what the editor
        // shows. The last part matters because the row may follow the file a little later.
        const auto saved = [&] {
            return !sheet->hasPendingSave() && sheet->savesUnderWay() == 0 &&
                   screen->unitWithSource(unit.originalText)->translatedText == editor->toPlainText();
        };
        // Any moment the review holds a check for the unit while the unit holds no text.
        QStringList checksOfNoText;
        QObject watching;
        // Looks at each change as it happens, since a check wrongly kept for an empty text might
        // be gone again by the next poll. What it finds is collected and must be empty at the end.
        connect(&model, &UnifiedReviewViewModel::allUnitsChanged, &watching, [&] {
            const std::optional<XLIFFUnitContext> row = screen->unitWithSource(unit.originalText);
            if (row && !row->holdsTranslation() && !row->backTranslation.isEmpty())
                checksOfNoText.append(row->backTranslation);
        });

        // Set only after the sheet is open, so the refusals and the hold meet just the work this
        // test starts.
        QVERIFY(m_harness->control(service));
        if (retranslate) {
            QVERIFY(retranslateFromKeys());
            QTRY_COMPARE_WITH_TIMEOUT(editor->toPlainText(), u"[de] "_s + unit.originalText, sheetTimeoutMs);
        } else {
            QVERIFY(typeFromKeys(u" Gut."_s, false));
            QTRY_VERIFY_WITH_TIMEOUT(saved(), sheetTimeoutMs);
        }
        QTRY_COMPARE_WITH_TIMEOUT(sheet->statusText(), badge, sheetTimeoutMs);
        // Entry 1 is the badge in the unit's detail. It speaks only of retranslations, so it is
        // empty for typed texts even while the sheet says "Updating…".
        QCOMPARE(screen->saidBesideText().value(1), retranslate ? badge : QString());
        QTRY_COMPARE(screen->markedRetranslated(), retranslate);
        if (checkNotMade)
            QTRY_VERIFY_WITH_TIMEOUT(screen->saidBesideText().value(2).startsWith(
                                         u"The accuracy check of this text could not be made. "_s),
                                     sheetTimeoutMs);

        // Emptied: from the moment the file holds it, neither says anything of the earlier text.
        QVERIFY(typeFromKeys(QString(), true));
        // An empty translation is a valid edit and is saved like any other.
        QTRY_VERIFY_WITH_TIMEOUT(saved() && editor->toPlainText().isEmpty(), sheetTimeoutMs);
        // Three empty strings: no status, no detail badge and no accuracy check. What the sheet
        // and the detail say instead is checked next.
        QCOMPARE(screen->saidBesideText(), QStringList(3));
        QCOMPARE(sheet->findChild<QLabel *>(u"sheetFailure"_s)->text(), u"Not translated"_s);
        QCOMPARE(screen->pane().findChild<QLabel *>(u"unitTranslationText"_s)->text(), u"[Not translated]"_s);
        QVERIFY(!model.isRecomputingUnit());
        QTRY_VERIFY(!screen->markedRetranslated());
        // A check held back meanwhile is answered, and kept nowhere.
        QVERIFY(m_harness->control({{u"failures"_s, QJsonArray()}, {u"hold"_s, false}}));
        // Lets the released request finish first. If its answer were still kept, the watcher above
        // would record it.
        QVERIFY(waitForFakeCount("in_flight", [](int count) { return count == 0; }, sheetTimeoutMs));

        // Typed again: checked as any translation typed, and not retranslated.
        QVERIFY(typeFromKeys(u"[de] %lld Datei"_s, false));
        QTRY_VERIFY_WITH_TIMEOUT(saved(), sheetTimeoutMs);
        // The service translates back by dropping the language tag, so "[de] %lld Datei" gives
        // "%lld Datei". Both badges stay empty because the text was typed.
        QTRY_COMPARE_WITH_TIMEOUT(screen->saidBesideText(),
                                  (QStringList{QString(), QString(), u"%lld Datei"_s}), sheetTimeoutMs);
        QVERIFY(!screen->markedRetranslated());
        QVERIFY(!sheet->findChild<QLabel *>(u"sheetFailure"_s)->isVisibleTo(sheet));
        // The catalogue's stored scores hold the new check too, not only the sheet.
        QCOMPARE(screen->run->strings->qualityScores()[Language::de][unit.xliffUnitId()].backTranslation,
                 u"%lld Datei"_s);

        // Retranslated again: said so, on both.
        QVERIFY(retranslateFromKeys());
        QTRY_COMPARE_WITH_TIMEOUT(sheet->statusText(), u"Retranslated"_s, sheetTimeoutMs);
        // The third entry is compared with the sheet's own back-translation, so the row must show
        // the check it holds and no message of failure.
        QCOMPARE(screen->saidBesideText(),
                 (QStringList{u"Retranslated"_s, u"Retranslated"_s, sheet->backTranslation()}));
        QTRY_VERIFY(screen->markedRetranslated());
        // Empty only if, at each change of the review since the watcher was set up, no check was
        // held for a unit without text.
        QVERIFY(checksOfNoText.isEmpty());
    }

    void aRefusedSaveKeepsItsUnitSelected_data()
    {
        QTest::addColumn<bool>("source");
        QTest::newRow("translation") << false;
        QTest::newRow("source") << true;
    }
    void aRefusedSaveKeepsItsUnitSelected()
    {
        QFETCH(bool, source);
        const auto screen = openScreen<SheetScreen>();
        QVERIFY(screen);
        UnifiedReviewViewModel &model = screen->model();
        Sheet *sheet = screen->openSentence(0);
        QVERIFY(sheet);
        // Kept from before the selection moves, to see that the selection comes back to this unit.
        const QString edited = *model.selectedUnitId();
        QVERIFY(screen->refuseSaves());
        QPlainTextEdit *editor = source ? sheet->sourceEditor() : sheet->translationEditor();
        // The full text expected in the editor, existing text included. It serves for the source
        // as well as the translation.
        const QString typed = editor->toPlainText() + u" Neu."_s;
        typeInto(editor, u" Neu."_s);
        QVERIFY(sheet->hasPendingSave());

        // The selection moves before the pause is over; the file refuses the save, and the unit it
        // was typed for comes back.
        model.setSelectedUnitId(screen->text().unitRanges()[1].unitId);
        QTRY_VERIFY(sheet->toastMessage() && sheet->toastMessage()->startsWith(u"Not saved: "_s));
        // The refusal has undone the move: leaving the selection on the other unit would have lost
        // sight of the unsaved text.
        QCOMPARE(model.selectedUnitId(), std::optional(edited));
        // Lets anything still queued by the change of selection run, to show that it neither
        // closes the sheet nor loads the other unit's texts over the edit.
        QCoreApplication::processEvents();
        QCOMPARE(screen->sheet(), sheet);
        QCOMPARE(editor->toPlainText(), typed);
        QCOMPARE(sheet->statusText(), u"Not saved"_s);
        QVERIFY(sheet->hasUnsavedEdit());
        QVERIFY(editor->isEnabled());

        // Once the file takes it, leaving saves it to that unit.
        QVERIFY(screen->acceptSaves());
        click(sheet->doneButton());
        QTRY_COMPARE(model.selectedUnitId(), std::nullopt);
        // Searches for the typed text alone, without a tag, because it is a source in one row and
        // a target in the other.
        QVERIFY(screen->workingFile(screen->run->notes).contains(typed));
    }

    void aRetranslationCanBeCancelledFromTheSheet_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Cancel") << false;
        QTest::newRow("Escape") << true;
    }
    void aRetranslationCanBeCancelledFromTheSheet()
    {
        QFETCH(bool, escape);
        // Without the delay the answer could arrive before the cancellation.
        QVERIFY(m_harness->control({{u"delay"_s, 1.0}}));
        const auto screen = openScreen<SheetScreen>();
        QVERIFY(screen);
        UnifiedReviewViewModel &model = screen->model();
        Sheet *sheet = screen->openSentence(0);
        QVERIFY(sheet);
        const QString before = screen->workingFile(screen->run->notes);
        QVERIFY(!sheet->cancelRetranslationButton()->isVisible());
        retranslateWithoutNote(sheet);
        const UnitKey unitId = *model.selectedUnitKey();
        QVERIFY(model.retranslatingUnits().contains(unitId));
        QTRY_VERIFY(sheet->cancelRetranslationButton()->isVisible());
        // Waits until the service is working on the request, so that there is a late answer which
        // could wrongly be taken in.
        QVERIFY(waitForFakeCount("in_flight", [](int count) { return count >= 1; }, sheetTimeoutMs));

        // While a retranslation runs, Escape cancels it and leaves the sheet open; with nothing
        // running, the same key closes the sheet. Done is therefore still there to be clicked at
        // the end.
        if (escape)
            QTest::keyClick(sheet, Qt::Key_Escape);
        else
            click(sheet->cancelRetranslationButton());
        QVERIFY(model.retranslatingUnits().isEmpty());
        QTRY_VERIFY(!sheet->cancelRetranslationButton()->isVisible());
        QCOMPARE(sheet->statusText(), QString());
        // Once the stand-in has answered the dropped request, nothing of it has arrived.
        QVERIFY(waitForFakeCount("in_flight", [](int count) { return count == 0; }, sheetTimeoutMs));
        // Delivers what is still queued, so an answer taken in by mistake would show in the checks
        // below.
        QCoreApplication::processEvents();
        QVERIFY(!model.retranslatedUnits().contains(unitId));
        QCOMPARE(screen->workingFile(screen->run->notes), before);
        // The upper-case tag shows that this is the text from before, not an answer of the
        // service.
        QCOMPARE(sheet->translationEditor()->toPlainText(), u"[DE] Hello world."_s);
        QVERIFY(!model.retranslationError());
        click(sheet->doneButton());
        QCOMPARE(model.selectedUnitId(), std::nullopt);
    }

    void theAnswerEndsTranslatingAndASourceCorrectedThenIsTranslated()
    {
        const auto screen = openFirstSentenceWithItsBackTranslationHeld();
        QVERIFY(screen);
        UnifiedReviewViewModel &model = screen->model();
        Sheet *sheet = screen->sheet();
        // The key is used for the marks and for the scores further down, both of which are kept
        // for this unit alone.
        const UnitKey key = *model.selectedUnitKey();
        retranslateWithoutNote(sheet);
        QCOMPARE(sheet->statusText(), u"Translating\u2026"_s);

        // The answer comes with its back-translation, held back a while: the new text never
        // stands beside the earlier text's.
        QVERIFY(screen->waitForTarget(u"[de] Hello world."_s));
        QTRY_COMPARE_WITH_TIMEOUT(sheet->statusText(), u"Retranslated"_s, sheetTimeoutMs);
        QTRY_COMPARE(sheet->translationEditor()->toPlainText(), u"[de] Hello world."_s);
        QVERIFY(!sheet->cancelRetranslationButton()->isVisible());
        QVERIFY(model.retranslatingUnits().isEmpty());
        // Nothing is left to do once the badge shows: the back-translation came together with the
        // answer, not as a later step of the sheet.
        QVERIFY(model.backTranslatingUnits().isEmpty());
        QCOMPARE(sheet->backTranslation(), u"Hello world."_s);

        // A source corrected meanwhile is translated afresh, and only its translation is marked.
        bool unmarked = false;
        QObject unmarking;
        // Watches for the mark to go at any moment, since it returns with the next translation and
        // a poll might miss the gap.
        connect(&model, &UnifiedReviewViewModel::retranslatedUnitsChanged, &unmarking,
                [&] { unmarked = unmarked || !model.retranslatedUnits().contains(key); });
        typeInto(sheet->sourceEditor(), u" Neu."_s);
        QTRY_VERIFY(screen->workingFile(screen->run->notes).contains(u"<source>Hello world. Neu.</source>"_s));
        QTRY_VERIFY(unmarked);
        // The whole target must match, so the earlier "[de] Hello world." cannot satisfy this
        // wait.
        QVERIFY(screen->waitForTarget(u"[de] Hello world. Neu."_s));
        QTRY_COMPARE(sheet->translationEditor()->toPlainText(), u"[de] Hello world. Neu."_s);
        QTRY_COMPARE_WITH_TIMEOUT(sheet->statusText(), u"Retranslated"_s, sheetTimeoutMs);
        QVERIFY(model.retranslatedUnits().contains(key));
        // Each answer brought the back-translation of its own text.
        QCOMPARE(backTranslationsAnswered(*m_harness, 200), 2);
        QCOMPARE(screen->run->notes->qualityScores()[Language::de][key.xliffUnitId].backTranslation,
                 u"Hello world. Neu."_s);
        QCOMPARE(sheet->backTranslation(), u"Hello world. Neu."_s);
        QVERIFY(!model.retranslationError());
    }

    void cancelAfterTheAnswerShowsTheFilesText()
    {
        const auto screen = openFirstSentenceWithItsBackTranslationHeld();
        QVERIFY(screen);
        Sheet *sheet = screen->sheet();
        retranslateWithoutNote(sheet);
        // The translation is in the file, while its held back-translation may still be on the way.
        // That is the moment at which a cancellation comes too late for the text.
        QVERIFY(screen->waitForTarget(u"[de] Hello world."_s));
        // Too late to stop the translation: the sheet shows what the file holds.
        if (sheet->cancelRetranslationButton()->isVisible())
            click(sheet->cancelRetranslationButton());
        QTRY_COMPARE(sheet->translationEditor()->toPlainText(), u"[de] Hello world."_s);
        QTRY_COMPARE_WITH_TIMEOUT(sheet->statusText(), u"Retranslated"_s, sheetTimeoutMs);
        // Looked at again after the status has settled, so the text did not fall back to the
        // earlier one.
        QCOMPARE(sheet->translationEditor()->toPlainText(), u"[de] Hello world."_s);
    }

    void aNewerTargetDropsTheBackTranslationOfAnEarlierEdit()
    {
        const auto screen = openFirstSentenceWithItsBackTranslationHeld();
        QVERIFY(screen);
        UnifiedReviewViewModel &model = screen->model();
        Sheet *sheet = screen->sheet();
        const UnitKey key = *model.selectedUnitKey();
        // A hand edit, whose back-translation is held back ...
        typeInto(sheet->translationEditor(), u" Neu."_s);
        // The refusal has been recorded, so the edit's back-translation is now in its waiting time
        // and the retranslation starts in the middle of it.
        QTRY_COMPARE_WITH_TIMEOUT(backTranslationsAnswered(*m_harness, 429), 1, sheetTimeoutMs);
        QCOMPARE(sheet->statusText(), u"Updating\u2026"_s);
        // ... then a retranslation, whose target replaces the edit's.
        retranslateWithoutNote(sheet);
        QVERIFY(screen->waitForTarget(u"[de] Hello world."_s));
        // The newer target's back-translation is answered and kept. The earlier one was given up
        // with its request: its worker stops with the connection, before its retry is due.
        QTRY_VERIFY_WITH_TIMEOUT(backTranslationsAnswered(*m_harness, 200) >= 1, sheetTimeoutMs);
        QCoreApplication::processEvents();
        QTRY_VERIFY(!model.isRecomputingUnit());
        // Both texts would give a different result: "Hello world. Neu." for the edit and "Hello
        // world." for the retranslation. Finding the second in the scores, the footer and the
        // sheet shows that the older one did not overwrite it.
        QCOMPARE(screen->run->notes->qualityScores()[Language::de][key.xliffUnitId].backTranslation,
                 u"Hello world."_s);
        QCOMPARE(model.footerBackTranslation(), u"Hello world."_s);
        QCOMPARE(sheet->backTranslation(), u"Hello world."_s);
        // The edit no longer holds the sheet: its work was given up, so the field is released and
        // the status is that of the retranslation.
        QCOMPARE(sheet->activeEditField(), Sheet::ActiveEditField::none);
        QCOMPARE(sheet->statusText(), u"Retranslated"_s);
    }

    void anExportWaitsForTheRetranslationOfAChangedSource_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("it comes in") << false;
        QTest::newRow("cancelled, then asked about") << true;
    }
    void anExportWaitsForTheRetranslationOfAChangedSource()
    {
        QFETCH(bool, cancel);
        const auto screen = exportWaitingForACorrectedSource();
        QVERIFY(screen);
        ReviewContainerView &view = *screen->view;
        // Nothing may have been exported yet, and the screen must say why: a label, a disabled
        // Export button and a way to cancel.
        QCOMPARE(screen->exports, 0);
        QVERIFY(view.exportWaitLabel()->isVisible());
        QCOMPARE(view.exportWaitLabel()->text(), u"Exporting when the retranslation is in\u2026"_s);
        QVERIFY(!view.exportButton()->isEnabled());
        QVERIFY(view.cancelAllButton()->isVisible());
        if (!cancel)
            grab(&view, u"review-export-waits"_s);
        if (cancel) {
            // Cancel stops the retranslation and the export; a later export asks first.
            click(view.cancelAllButton());
            QVERIFY(!view.isWaitingToExport());
            QVERIFY(view.exportButton()->isEnabled());
            click(view.exportButton());
            // The source was changed but its translation is still the old one, so the export does
            // not go through silently.
            QVERIFY(view.changedSourcesQuestion());
            click(buttonNamed(view.changedSourcesQuestion(), u"Keep Reviewing"_s));
            QTRY_VERIFY(!view.changedSourcesQuestion());
            // Keeping to the review closes the question and starts nothing. The next click has to
            // ask again.
            QCOMPARE(screen->exports, 0);
            click(view.exportButton());
            QVERIFY(view.changedSourcesQuestion());
            click(buttonNamed(view.changedSourcesQuestion(), u"Retranslate and Export"_s));
            // This answer leads back to the waiting state that the other row is already in, so the
            // checks below serve both.
            QVERIFY(view.isWaitingToExport());
            QCOMPARE(screen->exports, 0);
        }
        // The export goes once the file holds the translation of the corrected source, and the
        // unit's accuracy check is that of the new text from then on: its back-translation came
        // with it, not the earlier text's, nor one the export step would never see.
        QTRY_COMPARE_WITH_TIMEOUT(screen->exports, 1, sheetTimeoutMs);
        // The file is read right after the export was counted, so the corrected translation must
        // have been written by then and not shortly after.
        QVERIFY(screen->workingFile(screen->run->notes).contains(u"<target>[de] Hello world. Neu.</target>"_s));
        const QString unitId = screen->text().unitRanges()[0].unitId;
        QCOMPARE(screen->run->notes->qualityScores().value(Language::de).value(unitId).backTranslation,
                 u"Hello world. Neu."_s);
        for (const XLIFFUnitContext &row : screen->model().allUnits()) {
            // The same id occurs in other documents and languages, so all three are compared to
            // pick the one row. The check must be the new one there as well as in the file's
            // scores above.
            if (row.xliffUnitId() == unitId && row.file() == screen->run->notes &&
                row.targetLanguage() == Language::de)
                QCOMPARE(row.backTranslation, u"Hello world. Neu."_s);
        }
        QVERIFY(!view.isWaitingToExport());
        QVERIFY(!view.exportWaitLabel()->isVisible());
    }

    // A unit opened while the export waits keeps what is typed in it: the export goes once the
    // unit is left, with its edit.
    void anExportWaitingLeavesAnOpenUnitAlone()
    {
        const auto screen = exportWaitingForACorrectedSource();
        QVERIFY(screen);

        // Another sentence is opened while the first one's retranslation is still running and the
        // export is waiting for it.
        Sheet *const sheet = screen->openSentence(1);
        QVERIFY(sheet);
        typeInto(sheet->translationEditor(), u" Korrigiert."_s);
        const QString typed = sheet->translationEditor()->toPlainText();
        QTRY_VERIFY_WITH_TIMEOUT(screen->model().retranslatingUnits().isEmpty(), sheetTimeoutMs);
        QVERIFY(screen->waitForTarget(u"[de] Hello world. Neu."_s));
        // The retranslation is in, and whatever it set off has had its chance to run. Only the
        // open sheet still holds the export back, and its text must be untouched.
        QCoreApplication::processEvents();
        QCOMPARE(screen->exports, 0);
        QCOMPARE(screen->sheet(), sheet);
        QCOMPARE(sheet->translationEditor()->toPlainText(), typed);

        click(sheet->doneButton());
        // Leaving the sheet is enough; Export is not pressed a second time.
        QTRY_COMPARE(screen->exports, 1);
        // The edit typed during the wait has been saved as the unit's target.
        QVERIFY(screen->waitForTarget(typed));
    }

    void retranslatingWithANote_data()
    {
        QTest::addColumn<QString>("note");
        QTest::addColumn<bool>("confirm");
        QTest::newRow("with a note") << "Keep it short" << true;
        // Only an empty note is no note: spaces go as typed.
        QTest::newRow("spaces only") << "   " << true;
        QTest::newRow("cancelled") << "Never sent" << false;
    }
    void retranslatingWithANote()
    {
        QFETCH(QString, note);
        QFETCH(bool, confirm);
        const auto screen = openScreen<SheetScreen>();
        QVERIFY(screen);
        Sheet *sheet = screen->openSentence(0);
        QVERIFY(sheet);
        click(sheet->retranslateButton());
        RetranslateDialog *dialog = sheet->retranslateDialog();
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(dialog->note(), QString());
        click(dialog->disclosureButton());
        QTest::keyClicks(dialog->noteEditor(), note);
        // The note is handed to the sheet as it is typed, before the dialog is confirmed.
        QCOMPARE(sheet->retranslateNote(), note);
        if (note == u"Keep it short")
            grab(dialog, u"unit-sheet-retranslate-dialog"_s);
        click(confirm ? dialog->retranslateButton() : dialog->cancelButton());
        // Either button closes the dialog and clears the note, so the next retranslation does not
        // start with an old one.
        QVERIFY(!sheet->showRetranslateDialog());
        QCOMPARE(sheet->retranslateNote(), QString());
        if (!confirm) {
            // Cancel must start nothing, and with no request made there is nothing more to wait
            // for.
            QVERIFY(screen->model().retranslatingUnits().isEmpty());
            return;
        }
        const UnitKey unitId = *screen->model().selectedUnitKey();
        // A note of spaces starts a retranslation like any other, since only its content is
        // treated differently later on.
        QVERIFY(screen->model().retranslatingUnits().contains(unitId));
        QTRY_VERIFY_WITH_TIMEOUT(screen->model().retranslatedUnits().contains(unitId), sheetTimeoutMs);
        QTRY_COMPARE(sheet->translationEditor()->toPlainText(), u"[de] Hello world."_s);
        // The worker reads a note of spaces as none; a real one reaches the model as typed.
        if (!note.trimmed().isEmpty())
            QVERIFY(requestsContain(*m_harness, note.toUtf8()));
    }

    void aFailedRetranslationShowsAToastForFiveSeconds_data()
    {
        QTest::addColumn<bool>("reduceMotion");
        QTest::newRow("animated") << false;
        QTest::newRow("reduce motion") << true;
    }
    void aFailedRetranslationShowsAToastForFiveSeconds()
    {
        QFETCH(bool, reduceMotion);
        AppAnimation::setReduceMotion(reduceMotion);
        // The service refuses with a rate limit and a wait of 0 seconds, so a repeated attempt
        // need not be waited for and the failure reaches the sheet soon.
        QVERIFY(
            m_harness->control({{u"failures"_s, QJsonArray{QJsonObject{{u"status"_s, 429},
                                                                       {u"code"_s, u"rate_limit_exceeded"_s},
                                                                       {u"retry_after"_s, u"0"_s}}}}}));
        const auto screen = openScreen<SheetScreen>();
        QVERIFY(screen);
        Sheet *sheet = screen->openSentence(0);
        QVERIFY(sheet);
        retranslateWithoutNote(sheet);
        QTRY_VERIFY_WITH_TIMEOUT(sheet->toastMessage(), sheetTimeoutMs);
        QVERIFY(sheet->toastMessage()->startsWith(u"Rate Limit Reached: "_s));
        // The toast took the error: the review's popup stays away.
        QCOMPARE(screen->model().retranslationError(), std::nullopt);
        QVERIFY(!screen->view->errorLayer()->isVisible());
        QVERIFY(sheet->toast()->isVisible());
        // Taken before the toast has settled, and used only for left and right, which must lie
        // inside the sheet.
        const QRect toast = sheet->toast()->geometry();
        // Waits for the toast to reach its place. The bottom of a QRect is its last row, hence the
        // extra 1: in a sheet 440 high it is 440 - 68 - 1 = 371, which leaves 68 pixels below.
        QTRY_COMPARE(sheet->toast()->geometry().bottom(), sheet->height() - 68 - 1);
        QVERIFY(toast.left() > 0 && toast.right() < sheet->width());
        if (!reduceMotion)
            grab(sheet, u"unit-sheet-toast"_s);

        // A second failure replaces the text and starts its own five seconds.
        QTRY_VERIFY_WITH_TIMEOUT(sheet->toastTimeLeft() < 3500, 5000);
        QElapsedTimer clock;
        // Started before the second failure is set, so the measured time includes the whole life
        // of its toast.
        clock.start();
        screen->model().setRetranslationError(TranslationErrorType(TranslationErrorType::Kind::serverError));
        QTRY_VERIFY(sheet->toastMessage() && sheet->toastMessage()->startsWith(u"Server Error: "_s));
        // Close to the full 5000 again, which the first countdown, already below 3500, could not
        // show.
        QVERIFY(sheet->toastTimeLeft() > 4800);
        QTRY_VERIFY_WITH_TIMEOUT(!sheet->toastMessage(), 8000);
        // A countdown carried over from the first failure would have ended after less than 3.5
        // seconds. The limit lies a little under 5 seconds to allow for timers that fire early.
        QVERIFY(clock.elapsed() >= 4900);
        // The message is cleared first and the toast widget disappears after it, so this is waited
        // for separately.
        QTRY_VERIFY(!sheet->toast()->isVisible());
    }
};

// Provides main() with a QApplication and runs the slots. The moc include after it is needed
// because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestUnitSheet)
#include "tst_UnitSheet.moc"
