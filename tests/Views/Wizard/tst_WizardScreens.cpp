/*
 * Drives the main window by clicks and keys through file intake, language choice and the set-up
 * cover, and checks what the screens and the wizard's state then hold; no test here reaches the
 * translating step. All but the file size test build their own window, with a picker that returns
 * fixed files and a set-up client that replays scripted statuses. A click changes the state, and
 * rows, labels and pages follow, some at once and some through the event loop: plain checks demand
 * the first, QTRY checks allow the second. Settings and the motion switch are shared by the whole
 * process, so they are put back between tests.
 */
#include "Drellin/App/AppTheme.h"
#include "Drellin/Models/Settings.h"
#include "Drellin/Models/WizardState.h"
#include "Drellin/ViewModels/PythonSetupViewModel.h"
#include "Drellin/ViewModels/Wizard/FileSelectionViewModel.h"
#include "Drellin/ViewModels/Wizard/LanguageSelectionViewModel.h"
#include "Drellin/ViewModels/Wizard/TranslateWizardViewModel.h"
#include "Drellin/Views/Components/ScaleButton.h"
#include "Drellin/Views/Components/Theme.h"
#include "Drellin/Views/MainWindow.h"
#include "Drellin/Views/Wizard/LanguageSelectionView.h"
#include "Drellin/Views/Wizard/ParameterPanel.h"
#include "Drellin/Views/Wizard/TranslationWizard.h"

#include "support/ScriptedSetupClient.h"
#include "support/TestEnvironment.h"
#include "support/WizardTestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QtTest>

using Constants::Language;
using Constants::WizardStep;
using WizardTestSupport::click;
using WizardTestSupport::grab;

// Qt Test runs the private slots in the order they are declared, with init() before each test. The
// helpers stand in the plain private section so that they are not taken for tests.
class TestWizardScreens : public QObject
{
    Q_OBJECT

private:
    // A shown main window with its scripted parts. The wizard, state and widgets it hands out
    // belong to that window, so they are valid only as long as this object lives.
    struct Window
    {
        explicit Window(QStringList setupStatuses = {})
        {
            // The order matters: tests take the first file or row to be notes.txt and the last to
            // be guide.md. One is plain text and the other Markdown, which get different
            // summaries.
            picker = std::make_shared<FixedFilePicker>(
                QList<QUrl>{QUrl::fromLocalFile(TestEnvironment::fixture("intake/notes.txt")),
                            QUrl::fromLocalFile(TestEnvironment::fixture("intake/guide.md"))});
            // The picker is shared with the window, not handed over, so a test can still read
            // which filters it was asked for.
            window = std::make_unique<MainWindow>(std::make_unique<ScriptedSetupClient>(false, setupStatuses),
                                                  picker);
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        }
        TranslationWizard *wizard() const { return window->wizard(); }
        WizardState *state() const { return wizard()->state(); }
        // Searches the current page only and gives the first match, or null if there is none. The
        // footer status and the continue, back and settings buttons belong to the wizard's frame,
        // so tests look those up through wizard() instead.
        template <typename T = QWidget> T *find(const QString &name) const
        {
            return wizard()->currentPage()->findChild<T *>(name);
        }
        std::shared_ptr<FixedFilePicker> picker;
        std::unique_ptr<MainWindow> window;
    };

    // Keeps the order of the labels, so the first text belongs to the first row.
    static QStringList texts(const QList<QLabel *> &labels)
    {
        QStringList result;
        for (auto *label : labels)
            result << label->text();
        return result;
    }

private Q_SLOTS:
    void initTestCase()
    {
        AppTheme::apply(*qApp);
        WizardTestSupport::skipTours();
    }
    // Runs before each test, so a test that changed this process-wide switch could not affect the
    // next one.
    void init() { AppAnimation::setReduceMotion(false); }

    // The fields of a typed App Store listing are one document, as the recovery card and the
    // export step count it: two files and a listing of three fields are three files.
    void aTypedListingCountsAsOneDocument()
    {
        // With a key the footer counts too.
        const auto restore = qScopeGuard([before = Settings::shared()] { Settings::setShared(before); });
        // The guard above has already copied the old settings, and it restores them even when a
        // failed check leaves the test early. The key is set before the window is built, so the
        // window starts with it.
        Settings::updateShared(
            [](Settings &settings) { settings.apiKey = QStringLiteral("sk-count-0123456789abc"); });
        Window w;
        click(w.find<QAbstractButton>("uploadFilesCard"));
        QTRY_COMPARE(w.state()->files().size(), 2);
        FileSelectionViewModel *intake = w.wizard()->fileUploadViewModel();
        // The import works in three parts: start it, fill the fields, confirm. Files appear only
        // after the confirmation.
        intake->startAppStoreConnectImport();
        intake->setAppStoreDescription(QStringLiteral("A calm notes app."));
        intake->setAppStoreKeywords(QStringLiteral("notes"));
        intake->setAppStorePromotionalText(QStringLiteral("Now faster."));
        intake->confirmAppStoreConnectInput();
        // Each filled field becomes a file of its own in the state: 2 picked files and 3 fields
        // make 5. The lines shown to the user count the listing once, which gives 2 + 1 = 3.
        QTRY_COMPARE(w.state()->files().size(), 5);
        QTRY_COMPARE(w.find<QLabel>("fileCountLine")->text(), QStringLiteral("3 files ready"));
        // The footer keeps its own count, so it is checked as well as the line on the page; both
        // must treat the listing as one document.
        auto *footer = w.wizard()->findChild<QLabel *>("footerStatus");
        QTRY_VERIFY(footer->isVisible());
        QCOMPARE(footer->text(), QStringLiteral("3 files selected"));
    }

    void intakeListsPickedFilesAndEditsTheirParameters()
    {
        Window w;
        auto *footer = w.wizard()->findChild<QLabel *>("footerStatus");
        auto *continueButton = w.wizard()->findChild<ScaleButton *>("continueButton");
        // With no files there is nothing to continue with, so the button starts disabled; it is
        // checked again once two files are in.
        QVERIFY(!continueButton->isEnabled());
        grab(w.window.get(), "01-intake-empty");

        click(w.find<QAbstractButton>("uploadFilesCard"));
        QTRY_COMPARE(w.state()->files().size(), 2);
        // The picker records the filters of each request, which shows that the dialog would offer
        // text and Markdown files only.
        QCOMPARE(w.picker->lastFilters.first(), QStringLiteral("Plain Text and Markdown (*.txt *.md)"));
        QTRY_COMPARE(w.find<QLabel>("fileCountLine")->text(), QStringLiteral("2 files ready"));
        QVERIFY(continueButton->isEnabled());
        // The footer is shown only in some set-ups, such as with a key in the settings. This test
        // sets no key, so the text is checked only if the label is there.
        if (footer->isVisible())
            QCOMPARE(footer->text(), QStringLiteral("2 files selected"));

        // The rows are built after the state has changed, so names and summaries can be read only
        // once both exist.
        QTRY_COMPARE(w.wizard()->currentPage()->findChildren<QWidget *>("fileRow").size(), 2);
        QStringList names;
        for (ElidedLabel *name : w.wizard()->currentPage()->findChildren<ElidedLabel *>("fileName"))
            names << name->text();
        QCOMPARE(names, (QStringList{"notes.txt", "guide.md"}));
        const QStringList summaries = texts(w.wizard()->currentPage()->findChildren<QLabel *>("fileSummary"));
        // The size comes from the fixture itself, so editing notes.txt changes the expected "53
        // B". The Markdown file's summary has no "Sentence" part.
        QCOMPARE(summaries.first(), QStringLiteral("53 B  •  Neutral • General • Sentence"));
        QCOMPARE(summaries.last(), QStringLiteral("40 B  •  Neutral • General"));
        grab(w.window.get(), "02-intake-files");

        // Opening a row shows its parameters; a chip writes into the file's parameter.
        click(w.wizard()->currentPage()->findChildren<QAbstractButton *>("fileRowHead").first());
        // The panel is created when its row opens, so finding it at all means that the row is
        // open.
        QTRY_VERIFY(w.find("parameterPanel"));
        QVERIFY(w.find<QLabel>("configuringBadge"));
        QAbstractButton *formal = nullptr;
        // The chips of every parameter share one object name; the choiceName property tells them
        // apart.
        for (auto *chip : w.wizard()->currentPage()->findChildren<QAbstractButton *>("choiceChip"))
            if (chip->property("choiceName").toString() == u"Formal")
                formal = chip;
        click(formal);
        const FilePtr notes = w.state()->files().first();
        // The lookup gives the first summary on the page, which is the row of notes.txt. Only its
        // tone changes, from Neutral to Formal; size and the other parts stay.
        QTRY_COMPARE(w.find<QLabel>("fileSummary")->text(),
                     QStringLiteral("53 B  •  Formal • General • Sentence"));
        // Setting the text stands for typing. Any context adds one more part at the end of the
        // summary, without showing the text itself.
        w.find<QPlainTextEdit>("contextEditor")->setPlainText(QStringLiteral("For children"));
        QTRY_VERIFY(w.find<QLabel>("fileSummary")->text().endsWith(QStringLiteral(" • With context")));
        grab(w.window.get(), "03-intake-parameters");

        // Removing the open file closes its panel.
        click(w.wizard()->currentPage()->findChildren<QAbstractButton *>("removeButton").first());
        QTRY_COMPARE(w.state()->files().size(), 1);
        // The model keeps the id of the open file. It has to be cleared with the removal, or it
        // would name a file that the state no longer holds.
        QCOMPARE(w.wizard()->fileUploadViewModel()->expandedFileId(), std::nullopt);
    }

    // Opening, closing and removing rows and adding App Store texts change only the rows they
    // concern: the other rows stay the same widgets and keep their previews.
    void intakeRowsChangeInPlaceAndKeepTheirPreviews()
    {
        Window w;
        click(w.find<QAbstractButton>("uploadFilesCard"));
        QTRY_COMPARE(w.state()->files().size(), 2);
        // Looks the rows up again on every call, so each check sees the page as it is at that
        // moment.
        const auto rows = [&w] { return w.wizard()->currentPage()->findChildren<QWidget *>("fileRow"); };
        const auto previewOf = [](QWidget *row) { return row->findChild<QLabel *>("filePreview"); };
        // A preview that is missing and one that is hidden both give an empty string, so callers
        // can compare against the text the user sees.
        const auto shownPreview = [&](QWidget *row) {
            QLabel *preview = previewOf(row);
            return preview && preview->isVisible() ? preview->text() : QString();
        };
        // The previews show these short files whole, with a space for each line break, so a blank
        // line gives two spaces. Their lengths, 53 and 40 characters, match the sizes in the file
        // summaries.
        const QString notesPreview = QStringLiteral("Hello world. This is a note.  Second paragraph here. ");
        const QString guidePreview = QStringLiteral("# Guide  Install the app. Then open it. ");
        QTRY_COMPARE(rows().size(), 2);
        // A rebuilt row would have the same name and text, so only the pointer can tell whether it
        // is the old widget. QPointer turns null when the row is deleted, which makes both a
        // rebuild and a removal visible below.
        const QPointer<QWidget> notes = rows().at(0);
        const QPointer<QWidget> guide = rows().at(1);
        // Previews arrive some time after the rows, so the first look at them has to wait.
        QTRY_COMPARE(shownPreview(notes), notesPreview);
        QTRY_COMPARE(shownPreview(guide), guidePreview);

        click(notes->findChild<QAbstractButton *>("fileRowHead"));
        QTRY_VERIFY(w.find("parameterPanel"));
        QVERIFY(notes && guide);
        // Compares widget pointers and their order: opening a row must not replace or move either
        // one.
        QCOMPARE(rows(), (QList<QWidget *>{notes, guide}));
        QVERIFY(notes->findChild<QWidget *>("parameterPanel"));
        QCOMPARE(shownPreview(notes), QString()); // hidden while the row is open
        QCOMPARE(shownPreview(guide), guidePreview);
        // The badge exists in closed rows too and is only hidden there, so its visibility is
        // checked. The panel exists only in an open row, so for that one the lookup is enough.
        QVERIFY(!guide->findChild<QWidget *>("configuringBadge")->isVisible());

        // Only one row is open at a time: opening the second closes the first, whose preview comes
        // back. A second click on the same button closes the second row and leaves none open.
        click(guide->findChild<QAbstractButton *>("toggleButton"));
        QTRY_VERIFY(guide->findChild<QWidget *>("parameterPanel"));
        QTRY_VERIFY(!notes->findChild<QWidget *>("parameterPanel"));
        QCOMPARE(rows(), (QList<QWidget *>{notes, guide}));
        QCOMPARE(shownPreview(notes), notesPreview);
        click(guide->findChild<QAbstractButton *>("toggleButton"));
        QTRY_VERIFY(!guide->findChild<QWidget *>("parameterPanel"));
        QCOMPARE(shownPreview(guide), guidePreview);

        // App Store texts come in as two more rows after the others.
        auto *model = w.wizard()->fileUploadViewModel();
        model->startAppStoreConnectImport();
        model->setAppStoreDescription(QStringLiteral("Great app"));
        model->setAppStoreKeywords(QStringLiteral("notes"));
        model->setAppStorePromotionalText(QStringLiteral("Faster"));
        model->confirmAppStoreConnectInput();
        QTRY_COMPARE(rows().size(), 5);
        // The first two entries must still be the same widgets, which shows that the three new
        // rows were added behind them without rebuilding the list.
        QCOMPARE(rows().mid(0, 2), (QList<QWidget *>{notes, guide}));
        QTRY_COMPARE(shownPreview(notes), notesPreview);
        QCOMPARE(shownPreview(guide), guidePreview);
        // Only some text is asked for, so the test doesn't depend on which of the three fields
        // comes first.
        QTRY_VERIFY(!shownPreview(rows().at(2)).isEmpty());
        grab(w.window.get(), "intake-rows-with-previews");

        // While a file's working files are prepared, its row says so; the others stay as they are.
        w.state()->setBuilding(guide->property("fileId").toString(), true);
        // The row carries its file's id as a property, and that id links the state's building flag
        // to it. The indicator must appear at once, while its removal after the flag is cleared
        // may take a turn of the event loop.
        QVERIFY(guide->findChild<QWidget *>("preparingIndicator"));
        QVERIFY(!notes->findChild<QWidget *>("preparingIndicator"));
        grab(w.window.get(), "intake-row-preparing");
        w.state()->setBuilding(guide->property("fileId").toString(), false);
        QTRY_VERIFY(!guide->findChild<QWidget *>("preparingIndicator"));

        click(notes->findChild<QAbstractButton *>("removeButton"));
        // Null means that the row was really deleted and not merely hidden. Four of five rows
        // remain, and guide.md moves up to first place as the same widget.
        QTRY_VERIFY(!notes);
        QCOMPARE(rows().size(), 4);
        QCOMPARE(rows().first(), guide.data());
        QCOMPARE(shownPreview(guide), guidePreview);
    }

    void setupCoverFollowsTheService()
    {
        const QString installing =
            R"({"phase":"installingPackages","progress":0.4,"statusText":"Installing dependencies..."})";
        // The running status is repeated six times before the failure, which keeps the cover in
        // its running state long enough to check and capture it.
        Window w(
            {installing, installing, installing, installing, installing, installing,
             R"({"phase":"failed","statusText":"Setup failed","isDone":false,"error":"uv pip: error: Failed to resolve dependencies"})"});
        QTRY_VERIFY(w.window->setupOverlay());
        auto *cover = w.window->setupOverlay();
        // The cover is more than a picture over the wizard: the wizard itself is disabled, so
        // neither clicks nor keys reach it during the set-up.
        QVERIFY(!w.wizard()->isEnabled());
        QTRY_COMPARE(cover->findChild<QLabel *>("setupStatus")->text(),
                     QStringLiteral("Installing dependencies..."));
        grab(w.window.get(), "07-setup-running");

        QTRY_VERIFY(cover->findChild<QLabel *>("setupError")->isVisible());
        // The tool's own words are shown as they are, never read as markup.
        QCOMPARE(cover->findChild<QLabel *>("setupError")->textFormat(), Qt::PlainText);
        QCOMPARE(cover->findChild<QLabel *>("setupStatus")->text(), QStringLiteral("Setup failed"));
        // After a failure the progress bar is hidden, since nothing moves any more; the status
        // line and the error remain.
        QVERIFY(!cover->findChild<QWidget *>("setupProgress")->isVisible());
        grab(w.window.get(), "08-setup-failed");

        // A failed setup is not a dead end: the user can go on without translation.
        click(cover->findChild<QAbstractButton *>("Continue Without Translation"));
        // Checked without a wait: the click must remove the cover and enable the wizard before it
        // returns.
        QCOMPARE(w.window->setupOverlay(), nullptr);
        QVERIFY(w.wizard()->isEnabled());
    }

    // Gone on without translation, Start Translation does not start a run that could only fail:
    // it says the service is not set up and offers the set-up, which starts again.
    void startTranslationWithoutTheServiceOffersTheSetUp()
    {
        // The client is told to fail its start, so the ready status in its script does not help
        // until startFails is switched off further down.
        auto script =
            std::make_unique<ScriptedSetupClient>(true, QStringList{ScriptedSetupClient::readyStatus()});
        // Kept because the client is moved into the window on the next line. The window then owns
        // it, so this pointer is good only while the window lives.
        ScriptedSetupClient *client = script.get();
        MainWindow window(std::move(script), std::make_shared<FixedFilePicker>(QList<QUrl>{}));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The cover alone is not enough, as it is also there while the set-up runs; the failure
        // message shows that the start has failed.
        QTRY_VERIFY(window.setupOverlay() && window.pythonSetup()->failureMessage());
        click(window.setupOverlay()->findChild<QAbstractButton *>("Continue Without Translation"));
        QCOMPARE(window.setupOverlay(), nullptr);

        TranslationWizard *wizard = window.wizard();
        // The file and the language go straight into the state, which skips the intake and the
        // cards. Both are in place before the step is set, so the continue button is clicked with
        // everything else a run needs.
        wizard->state()->appendFile(std::make_shared<File>(
            QStringLiteral("notes.txt"), QUrl::fromLocalFile(TestEnvironment::fixture("intake/notes.txt"))));
        wizard->state()->setSelectedLanguages({Language::de});
        wizard->wizardViewModel()->setCurrentStep(WizardStep::languages);
        // The page follows the step through the event loop. Clicking before the languages page is
        // there would test another step.
        QTRY_VERIFY(wizard->currentPage()->inherits("LanguageSelectionView"));
        click(wizard->findChild<QAbstractButton *>("continueButton"));

        QMessageBox *alert = nullptr;
        QTRY_VERIFY((alert = window.findChild<QMessageBox *>("translationNotSetUpAlert")) &&
                    alert->isVisible());
        QCOMPARE(alert->windowTitle(), QStringLiteral("Translation Is Not Set Up"));
        QCOMPARE(alert->text(),
                 QStringLiteral("The translation service is not set up, so nothing can be translated yet."));
        // The message can be read without a check, as the test waited for it above. The alert
        // gives the same reason the set-up reported.
        QCOMPARE(alert->informativeText(), *window.pythonSetup()->failureMessage());
        QCOMPARE(wizard->wizardViewModel()->currentStep(), WizardStep::languages);
        grab(&window, "setup-offered-on-start");
        QStringList answers;
        for (QAbstractButton *button : alert->buttons())
            answers.append(button->text());
        // Button order in a message box depends on the platform, so the count and the two captions
        // are checked without regard to order.
        QCOMPARE(answers.size(), 2);
        QVERIFY(answers.contains(QStringLiteral("Set Up Translation")) &&
                answers.contains(QStringLiteral("Cancel")));

        // The set-up comes back and starts again; this time the service starts and is ready.
        client->startFails = false;
        for (QAbstractButton *button : alert->buttons()) {
            if (button->text() == QStringLiteral("Set Up Translation"))
                click(button);
        }
        // The failed first start counts too, so the second one makes 2. There is no wait, so the
        // click itself must trigger the new start.
        QCOMPARE(client->starts, 2);
        QTRY_VERIFY(window.pythonSetup()->isComplete());
        QTRY_COMPARE(window.setupOverlay(), nullptr);
        // The user is back on the languages step with the choices made before and can start the
        // translation from there; the set-up doesn't start it.
        QCOMPARE(wizard->wizardViewModel()->currentStep(), WizardStep::languages);
    }

    void setupCoverLeavesWhenTheEnvironmentIsReady()
    {
        // Two statuses are enough here: one that shows the cover and one that says the environment
        // is ready.
        Window w({R"({"phase":"checking","progress":0.1,"statusText":"Checking environment..."})",
                  ScriptedSetupClient::readyStatus()});
        QTRY_VERIFY(w.window->setupOverlay());
        // The wait for the cover above has to come first: without it this check would pass before
        // the cover had ever appeared.
        QTRY_COMPARE(w.window->setupOverlay(), nullptr);
        QVERIFY(w.window->pythonSetup()->isComplete());
        QVERIFY(w.wizard()->isEnabled());
    }

    void formatFileSize_data()
    {
        // An optional keeps a size that is not known apart from a real size of 0, which have
        // different texts.
        QTest::addColumn<std::optional<qint64>>("size");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << std::optional<qint64>() << "Unknown size";
        QTest::newRow("0") << std::optional<qint64>(0) << "0 B";
        QTest::newRow("1023") << std::optional<qint64>(1023) << "1023 B";
        // The rows sit on both sides of each limit, in steps of 1024. The unit is chosen before
        // rounding: 1048575 bytes are still under 1024 × 1024, so they stay in KB, and 1023.999
        // rounds to "1024.0 KB". One byte more gives "1.0 MB".
        QTest::newRow("1024") << std::optional<qint64>(1024) << "1.0 KB";
        QTest::newRow("1048575") << std::optional<qint64>(1048575) << "1024.0 KB";
        QTest::newRow("1048576") << std::optional<qint64>(1048576) << "1.0 MB";
    }

    void formatFileSize()
    {
        QFETCH(std::optional<qint64>, size);
        QFETCH(QString, text);
        QCOMPARE(ParameterPanel::formatFileSize(size), text);
    }

    void keyboardAndFrameRules()
    {
        Window w;
        auto *model = w.wizard()->wizardViewModel();
        // The shortcut follows the same rule as the continue button: with no files it leaves the
        // wizard where it is.
        QTest::keyClick(w.window.get(), Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(model->currentStep(), WizardStep::upload); // nothing to go on with
        click(w.find<QAbstractButton>("uploadFilesCard"));
        QTRY_COMPARE(w.state()->files().size(), 2);

        // The settings page takes the shortcut away until Escape closes it.
        click(w.wizard()->findChild<QAbstractButton *>("settingsButton"));
        QVERIFY(w.wizard()->showSettings());
        // Files are there now, so the shortcut would move on if the settings page did not hold it
        // back.
        QTest::keyClick(w.window.get(), Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(model->currentStep(), WizardStep::upload);
        QTest::keyClick(w.window.get(), Qt::Key_Escape);
        QVERIFY(!w.wizard()->showSettings());
        QTest::keyClick(w.window.get(), Qt::Key_Escape); // closed: nothing happens
        QVERIFY(!w.wizard()->showSettings());

        // The same key with the same files now works, so the open settings page was the only thing
        // in its way.
        QTest::keyClick(w.window.get(), Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(model->currentStep(), WizardStep::languages);
        QCOMPARE(w.wizard()->findChild<QLabel *>("stepTitle")->text(), QStringLiteral("Choose Languages"));
        QVERIFY(w.wizard()->findChild<QWidget *>("backButton")->isVisible());
        click(w.wizard()->findChild<QAbstractButton *>("backButton"));
        QCOMPARE(model->currentStep(), WizardStep::upload);
        // The back button belongs to the frame and stays in place across steps; on the first step
        // it is hidden, as there is nothing to go back to.
        QVERIFY(!w.wizard()->findChild<QWidget *>("backButton")->isVisible());
    }

    void languagesAreChosenBySearchOneByOneAndByPreset()
    {
        Window w;
        click(w.find<QAbstractButton>("uploadFilesCard"));
        QTRY_COMPARE(w.state()->files().size(), 2);
        w.wizard()->goForward();
        auto *screen = qobject_cast<LanguageSelectionView *>(w.wizard()->currentPage());
        QVERIFY(screen);
        // The caption lies in a label inside the button, so it is read from there. It changes with
        // the step: here the next move starts the translation.
        auto *continueLabel = w.wizard()->findChild<ScaleButton *>("continueButton")->findChild<QLabel *>();
        QCOMPARE(continueLabel->text(), QStringLiteral("Start Translation"));
        grab(w.window.get(), "04-languages-empty");

        auto *search = screen->findChild<QLineEdit *>("languageSearch");
        // Spaces around the word and capitals must not matter, so this still leaves one card. The
        // count is read without a wait, so the filter has to work as the user types.
        QTest::keyClicks(search, "  GERMAN ");
        QCOMPARE(w.wizard()->currentPage()->findChildren<QAbstractButton *>("languageCard").size(), 1);
        click(screen->itemFor(Language::de));
        QVERIFY(w.state()->selectedLanguages().contains(Language::de));
        // The code of a language finds it too, not just its name. setText() doesn't count as an
        // edit by the user in Qt, so the filter must react to every change of the text.
        search->setText(QStringLiteral("zh-hans"));
        QTRY_VERIFY(screen->itemFor(Language::zhHans));
        search->setText(QStringLiteral("klingon"));
        QTRY_VERIFY(screen->findChild<QWidget *>("emptySearchState")->isVisible());
        grab(w.window.get(), "05-languages-no-match");
        click(screen->findChild<QAbstractButton *>("clearSearchButton"));
        QCOMPARE(search->text(), QString());

        // The presets and the layout switch are found by object names that match their captions.
        // The selection is a set, so German, chosen above, can count only once among the 10.
        click(screen->findChild<QAbstractButton *>("European Languages"));
        QCOMPARE(w.state()->selectedLanguages().size(), 10);
        click(screen->findChild<QAbstractButton *>("Compact"));
        // The compact layout shows chips in place of cards. itemFor() is used the same way in
        // both, so the clicks below act on this layout.
        QVERIFY(!w.wizard()->currentPage()->findChildren<QAbstractButton *>("languageChip").isEmpty());
        grab(w.window.get(), "06-languages-compact");

        // A click on a chosen language takes it out again. German has no scores, so no question is
        // asked, and its working file is dropped from every document at once.
        click(screen->itemFor(Language::de));
        for (const FilePtr &file : w.state()->files())
            QVERIFY(!file->xliffPaths().contains(Language::de));

        // Removing a language that holds translations asks first, and Return keeps it.
        w.state()->files().first()->qualityScores()[Language::fr].insert(QStringLiteral("1"),
                                                                         UnitQualityScore());
        // One score entered for French, even a default one, is enough for the language to count as
        // holding translations, so this click brings up the question instead of removing it.
        click(screen->itemFor(Language::fr));
        QMessageBox *question = nullptr;
        QTRY_VERIFY(
            (question = screen->findChild<QMessageBox *>(QStringLiteral("removeTranslationsAlert"))) &&
            question->isVisible());
        // Return gives the answer that loses nothing, so French must still be chosen once the
        // question has gone.
        WizardTestSupport::pressReturn(question);
        QTRY_VERIFY(!screen->findChild<QMessageBox *>(QStringLiteral("removeTranslationsAlert")));
        QVERIFY(w.state()->selectedLanguages().contains(Language::fr));
        // Without the score French holds no translations again, so clearing everything needs no
        // question and the selection is empty right after the click.
        w.state()->files().first()->qualityScores().remove(Language::fr);
        click(screen->findChild<QAbstractButton *>("clearAllButton"));
        QVERIFY(w.state()->selectedLanguages().isEmpty());
        // With nothing left to clear, the button hides itself.
        QVERIFY(!screen->findChild<QWidget *>("clearAllButton")->isVisible());
    }
};

QTEST_MAIN(TestWizardScreens)
#include "tst_WizardScreens.moc"
