/*
 * Drives the App Store metadata form through synthetic clicks and keys in a real main window, then
 * checks the view model, the wizard's file list and the widgets on screen. Test functions build a
 * fresh Window, open the form from its card on the intake screen, type into its editors and close
 * it by one of its routes. The view model's flag changes at once on closing, but the form widget
 * goes later in the event loop, so its absence is polled for. Adding the texts turns them into
 * files and empties the form, while cancelling keeps them for the next opening.
 */
#include "Drellin/App/AppTheme.h"
#include "Drellin/Utilities/AppAnimation.h"
#include "Drellin/ViewModels/Wizard/FileSelectionViewModel.h"
#include "Drellin/ViewModels/Wizard/TranslateWizardViewModel.h"
#include "Drellin/Views/Components/Question.h"
#include "Drellin/Views/MainWindow.h"
#include "Drellin/Views/Wizard/AppStoreConnectModal.h"
#include "Drellin/Views/Wizard/TranslationWizard.h"

#include "support/ScriptedSetupClient.h"
#include "support/TestEnvironment.h"
#include "support/WizardTestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QtTest>

using Constants::WizardStep;
using WizardTestSupport::click;
using WizardTestSupport::grab;

// The App Store metadata form over the intake screen, driven as a person would: the card that
// opens it, typing into its editors, its buttons, the backdrop and the Escape key.
class TestAppStoreConnectModal : public QObject
{
    Q_OBJECT

private:
    // Owns the main window for one test and looks the form's parts up anew on each call, since the
    // form comes and goes while the window stays. A pointer taken from it should not be kept
    // across a close.
    struct Window
    {
        Window()
        {
            window = std::make_unique<MainWindow>(std::make_unique<ScriptedSetupClient>(false, QStringList{}),
                                                  std::make_shared<FixedFilePicker>(QList<QUrl>{}));
            // The size is set before showing because later checks rest on it: a card 620 wide and
            // at most 560 high leaves dark layer around it in a window of 1280 by 820, and the
            // point (10, 10) is clicked there.
            window->resize(1280, 820);
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        }
        TranslationWizard *wizard() const { return window->wizard(); }
        FileSelectionViewModel *model() const { return wizard()->fileUploadViewModel(); }
        // Null while no form exists, which is what the tests poll for after a close.
        AppStoreConnectModal *form() const { return wizard()->findChild<AppStoreConnectModal *>(); }
        // In field order: 0 description, 1 keywords, 2 promotional text, 3 what's new. The list is
        // empty when there is no form.
        QList<QTextEdit *> editors() const
        {
            return form() ? form()->findChildren<QTextEdit *>("metadataEditor") : QList<QTextEdit *>{};
        }
        QString counter() const { return form()->findChild<QLabel *>("requiredFieldsCounter")->text(); }
        // Needs the form to be open, as the lookup goes through form(). The type is the base class
        // of buttons, so any kind of button with that object name is found.
        QAbstractButton *button(const char *name) const { return form()->findChild<QAbstractButton *>(name); }
        // Needs the wizard on its intake step, whose page holds the card. The form must be there
        // and visible as soon as the click returns, without a wait.
        void open() const
        {
            click(wizard()->currentPage()->findChild<QAbstractButton *>("appStoreConnectCard"));
            QVERIFY(form());
            QVERIFY(form()->isVisible());
        }
        // Sends the text key by key to the editor at that index. Text already there is kept, so a
        // second call for the same field carries on from its cursor.
        void type(int field, const QString &text) const
        {
            editors().at(field)->setFocus();
            QTest::keyClicks(editors().at(field), text);
        }
        std::unique_ptr<MainWindow> window;
    };

private Q_SLOTS:
    // Runs once before the tests, so the theme is in place before a window is built.
    void initTestCase()
    {
        AppTheme::apply(*qApp);
        WizardTestSupport::skipTours();
    }
    // Runs before each data row too, so a row that reduces motion does not carry over into what
    // follows it.
    void init() { AppAnimation::setReduceMotion(false); }

    void freshFormWaitsForTheRequiredFields()
    {
        Window w;
        w.open();
        QCOMPARE(w.counter(), QStringLiteral("0/3 required fields filled"));
        QVERIFY(!w.button("addMetadataButton")->isEnabled());
        QStringList placeholders;
        for (auto *editor : w.editors()) {
            QCOMPARE(editor->toPlainText(), QString());
            placeholders << editor->placeholderText();
        }
        // This order pins the indices that type() and editors() use; a reordered form fails here
        // first.
        QCOMPARE(placeholders, (QStringList{"Enter your app's description as shown on the App Store...",
                                            "Enter comma-separated keywords for App Store search...",
                                            "Enter promotional text shown at the top of your app's page...",
                                            "Describe what's new in this version..."}));
        // Four fields but three required: the optional tag must be on What's New and absent from
        // the others, which is why the counter ends at 3.
        const auto fields = w.form()->findChildren<QWidget *>("metadataField");
        QCOMPARE(fields.size(), 4);
        for (auto *field : fields)
            QCOMPARE(bool(field->findChild<QLabel *>("optionalTag")),
                     field->property("label").toString() == u"What's New");
        // Typing can start without a click, since the description has the focus on opening.
        QCOMPARE(QApplication::focusWidget(), w.editors().first());
        QVERIFY(w.form()->height() <= 560);
        QCOMPARE(w.form()->width(), 620);
        // The screen behind takes no input while the form is shown.
        QVERIFY(!w.wizard()->currentPage()->findChild<QAbstractButton *>("uploadFilesCard")->isEnabled());
        grab(w.window.get(), "appstore-01-form-empty");
    }

    // Each row gives the four texts in field order and the count expected. Spaces alone do not
    // fill a field, and What's New never counts: "Great app", "notes", an empty text and "Dark
    // mode" make 2, not 3.
    void counterAndButtonFollowTheTyping_data()
    {
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<int>("filled");
        QTest::newRow("description of spaces") << QStringList{"   ", "", "", ""} << 0;
        QTest::newRow("what's new alone") << QStringList{"", "", "", "Dark mode"} << 0;
        QTest::newRow("two required") << QStringList{"Great app", "notes", "", "Dark mode"} << 2;
        // Spaces around a word do not stop it from counting, and the button is enabled with What's
        // New left empty.
        QTest::newRow("three required") << QStringList{"Great app", "notes", " Faster ", ""} << 3;
    }

    void counterAndButtonFollowTheTyping()
    {
        QFETCH(QStringList, typed);
        QFETCH(int, filled);
        Window w;
        w.open();
        for (int field = 0; field < 4; ++field)
            w.type(field, typed[field]);
        QCOMPARE(w.counter(), QString::number(filled) + QStringLiteral("/3 required fields filled"));
        QCOMPARE(w.button("addMetadataButton")->isEnabled(), filled == 3);
        // The model keeps the text as typed, untrimmed: the row of three spaces expects three
        // spaces here although it counts as 0 filled.
        QCOMPARE(w.model()->appStoreDescription(), typed[0]);
        QCOMPARE(w.model()->appStoreWhatsNew(), typed[3]);
        // A description of spaces is text: its placeholder is gone.
        QCOMPARE(w.editors().first()->document()->isEmpty(), typed[0].isEmpty());
    }

    void addMetadataAddsTheFieldsAndCloses()
    {
        Window w;
        w.open();
        w.type(0, QStringLiteral("Great app"));
        QTest::keyClick(w.editors().first(), Qt::Key_Return); // a line break, not a confirmation
        w.type(0, QStringLiteral("For everyone."));
        w.type(1, QStringLiteral("notes, tasks"));
        w.type(2, QStringLiteral("Now twice as fast"));
        w.type(3, QStringLiteral("Dark mode"));
        // The form must have outlived the Return pressed in the description.
        QVERIFY(w.form());
        QCOMPARE(w.model()->appStoreDescription(), QStringLiteral("Great app\nFor everyone."));
        QCOMPARE(w.counter(), QStringLiteral("3/3 required fields filled"));
        grab(w.window.get(), "appstore-02-form-filled");

        click(w.button("addMetadataButton"));
        // The flag is already down when the click returns; the widget may need further turns of
        // the event loop, hence the polling on the next line.
        QVERIFY(!w.model()->showAppStoreConnectModal());
        QTRY_VERIFY(!w.form());
        QStringList names;
        for (const FilePtr &file : w.wizard()->state()->files())
            names << file->name();
        // One file for each filled field, named after it and in the form's order.
        QCOMPARE(names, (QStringList{"App Store - Description", "App Store - Keywords",
                                     "App Store - Promotional Text", "App Store - What's New"}));
        // Polled, because the rows may appear later than the files in the state.
        QTRY_COMPARE(w.wizard()->currentPage()->findChildren<QWidget *>("fileRow").size(), 4);
        QVERIFY(w.wizard()->currentPage()->findChild<QAbstractButton *>("uploadFilesCard")->isEnabled());
        grab(w.window.get(), "appstore-03-intake-with-fields");

        // What was added is not offered again.
        w.open();
        for (auto *editor : w.editors())
            QCOMPARE(editor->toPlainText(), QString());
    }

    // The rows name where the key is sent. In the "window" row the focus stays in the keywords
    // editor, typed into last, while the key goes to the window itself.
    void escapeCancels_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::newRow("in an editor") << "editor";
        QTest::newRow("on the close button") << "closeButton";
        QTest::newRow("sent to the window") << "window";
    }

    void escapeCancels()
    {
        QFETCH(QString, focus);
        Window w;
        w.open();
        w.type(0, QStringLiteral("Great app"));
        w.type(1, QStringLiteral("notes"));
        // The default target, used by the "editor" row, already has the focus from the typing
        // above.
        QWidget *target = w.editors().at(1);
        if (focus == u"closeButton") {
            target = w.button("closeButton");
            target->setFocus();
        } else if (focus == u"window") {
            target = w.window.get();
        }
        // With a modifier it is not the form's key.
        QTest::keyClick(target, Qt::Key_Escape, Qt::ShiftModifier);
        QVERIFY(w.model()->showAppStoreConnectModal());

        QTest::keyClick(target, Qt::Key_Escape);
        QVERIFY(!w.model()->showAppStoreConnectModal());
        QTRY_VERIFY(!w.form());
        // Cancelling adds no files, yet the two typed texts stay in the model, so the reopened
        // form counts 2 of 3.
        QVERIFY(w.wizard()->state()->files().isEmpty());

        // Opened again, the form shows what was typed.
        w.open();
        QCOMPARE(w.editors().at(0)->toPlainText(), QStringLiteral("Great app"));
        QCOMPARE(w.editors().at(1)->toPlainText(), QStringLiteral("notes"));
        QCOMPARE(w.counter(), QStringLiteral("2/3 required fields filled"));
    }

    void closeButtonAndBackdropCloseTheFormButTheCardDoesNot()
    {
        Window w;
        w.open();
        w.type(0, QStringLiteral("Great app"));
        click(w.button("closeButton"));
        QVERIFY(!w.model()->showAppStoreConnectModal());
        QCOMPARE(w.model()->appStoreDescription(), QStringLiteral("Great app"));

        // Opened again straight after the close, with no wait for the earlier form to go.
        w.open();
        // A click on the card itself, away from its controls.
        QTest::mouseClick(w.form(), Qt::LeftButton, Qt::NoModifier, QPoint(w.form()->width() / 2, 70));
        QVERIFY(w.model()->showAppStoreConnectModal());
        // The dark layer is the form's parent widget, so a click can be sent to it directly, near
        // its corner and away from the card.
        QWidget *backdrop = w.form()->parentWidget();
        QTest::mouseClick(backdrop, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        QVERIFY(!w.model()->showAppStoreConnectModal());
        QTRY_VERIFY(!w.form());
        QVERIFY(w.wizard()->state()->files().isEmpty());

        // A stray click on the dark layer loses nothing that was typed.
        w.open();
        QCOMPARE(w.editors().at(0)->toPlainText(), QStringLiteral("Great app"));
    }

    // Control-Q with texts typed asks before they go; the quit goes on once the user says so.
    void controlQAsksBeforeDroppingTypedTexts()
    {
        Window w;
        // The window has to be active, because the steps below depend on which window is active
        // and which widget has the focus.
        w.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
        w.open();
        w.type(0, QStringLiteral("Great app"));
        // Finds the question that is visible now and passes over hidden ones. The cast gives both
        // returns the same type, which the lambda's deduced return type requires.
        const auto asked = [&w] {
            for (auto *question : w.window->findChildren<Question *>("quitWithTypedListingQuestion")) {
                if (question->isVisible())
                    return question;
            }
            return static_cast<Question *>(nullptr);
        };
        QTest::keyClick(w.editors().at(0), Qt::Key_Q, Qt::ControlModifier);
        QTRY_VERIFY(asked());
        // The guarded pointer turns null when the question is deleted, which is how the wait after
        // the answer sees that it has gone.
        QPointer<Question> question = asked();
        // The next key is sent to the widget with the focus, so the question must be the active
        // window first or the key would land in the form.
        QTRY_COMPARE(QApplication::activeWindow(), question.data());
        QVERIFY(w.window->isVisible());
        WizardTestSupport::grabWithDialog(w.window.get(), question, "appstore-quit-with-typed-texts");
        // Control-Q on the question asks nothing more; its safe answer keeps the window and the
        // texts.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Q, Qt::ControlModifier);
        // Still the same question, not a second one on top.
        QCOMPARE(asked(), question.data());
        WizardTestSupport::pressReturn(question);
        QTRY_VERIFY(!question);
        QVERIFY(w.window->isVisible());
        QCOMPARE(w.model()->appStoreDescription(), QStringLiteral("Great app"));
        QVERIFY(w.form() && w.form()->isVisible());

        // The focus comes back some time after the question closes, and there may be no focus
        // widget until then.
        QTRY_VERIFY(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Q, Qt::ControlModifier);
        QTRY_VERIFY(asked());
        // Looked up afresh, as the first question is gone and this is a new one.
        click(asked()->riskyButton());
        QTRY_VERIFY(!w.window->isVisible());
    }

    void onlyTheFieldsScroll()
    {
        Window w;
        w.open();
        QStringList lines;
        for (int i = 1; i <= 30; ++i)
            lines << QStringLiteral("Line %1 of a long description.").arg(i);
        // Set through the model instead of typed, which also checks that the editor follows a
        // change made there.
        w.model()->setAppStoreDescription(lines.join(u'\n'));
        QCOMPARE(w.editors().first()->toPlainText(), lines.join(u'\n'));
        // The editor grows with its text; the field area scrolls instead.
        QTRY_VERIFY(w.editors().first()->height() > 30 * w.editors().first()->fontMetrics().lineSpacing());
        // The editor's parent must grow along with it, or the taller editor would be cut off
        // inside its field.
        QTRY_VERIFY(w.editors().first()->parentWidget()->height() > w.editors().first()->height());
        QTRY_VERIFY(w.form()->findChild<QScrollArea *>("metadataFields")->verticalScrollBar()->maximum() > 0);
        QVERIFY(w.form()->height() <= 560);
        // Header and footer keep their places inside the card.
        const QPoint close = w.button("closeButton")->mapTo(w.form(), QPoint());
        const QPoint add = w.button("addMetadataButton")->mapTo(w.form(), QPoint());
        // Measured from the card's top to each button's top edge. In a card 560 high, the close
        // button must start between 0 and 79 and the add button between 481 and 559, however long
        // the text is.
        QVERIFY(close.y() >= 0 && close.y() < 80);
        QVERIFY(add.y() > w.form()->height() - 80 && add.y() < w.form()->height());
        grab(w.window.get(), "appstore-04-form-scrolling");
    }

    // The first Escape closes the settings page and leaves the form open beneath it; the second
    // one reaches the form.
    void settingsPageTakesEscapeBackWhileItCoversTheForm()
    {
        Window w;
        w.open();
        w.wizard()->setShowSettings(true);
        QVERIFY(w.wizard()->showSettings());
        QTest::keyClick(w.window.get(), Qt::Key_Escape);
        QVERIFY(!w.wizard()->showSettings());
        QVERIFY(w.model()->showAppStoreConnectModal());
        QTRY_VERIFY(w.form() && w.form()->isVisible());
        QTest::keyClick(w.window.get(), Qt::Key_Escape);
        QVERIFY(!w.model()->showAppStoreConnectModal());
    }

    // While the form is shown, Control-Return confirms it (once it can be) instead of moving the
    // wizard on, and the footer lies behind the form's dark layer, which a click there closes.
    void shortcutAndFooterActOnTheFormNotOnTheStepBehind()
    {
        Window w;
        // A file is taken in first so that the step can proceed. Without it, a wizard that stays
        // on its step after Control-Return would prove nothing.
        QVERIFY(WizardTestSupport::takeIn(
            *w.model(), {QUrl::fromLocalFile(TestEnvironment::fixture("intake/notes.txt"))}));
        TranslateWizardViewModel *steps = w.wizard()->wizardViewModel();
        QVERIFY(steps->canProceed());
        w.open();
        QTest::keyClick(w.editors().first(), Qt::Key_Return, Qt::ControlModifier);
        // The keypad's Enter carries its own modifier and has to be held back just like Return.
        QTest::keyClick(w.window.get(), Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
        QCOMPARE(steps->currentStep(), WizardStep::upload);
        QVERIFY(w.model()->showAppStoreConnectModal()); // nothing to add yet
        // The shortcut must not leave a line break in the editor either.
        QCOMPARE(w.editors().first()->toPlainText(), QString());

        w.type(0, QStringLiteral("Great app"));
        w.type(1, QStringLiteral("notes"));
        w.type(2, QStringLiteral("Faster"));
        QTest::keyClick(w.editors().at(2), Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(steps->currentStep(), WizardStep::upload);
        QVERIFY(!w.model()->showAppStoreConnectModal());
        // One file taken in before plus three filled fields; the empty What's New adds none.
        QCOMPARE(w.wizard()->state()->files().size(), 4);
        QCOMPARE(w.model()->appStorePromotionalText(), QString()); // added: not offered again
        QTRY_VERIFY(!w.form());

        w.open();
        auto *continueButton = w.wizard()->findChild<QAbstractButton *>("continueButton");
        QWidget *backdrop = w.form()->parentWidget();
        // Holds the centre of the button visited last, so after the loop it is that of the
        // continue button, where the click below lands. Keep that name last in the list.
        QPoint continueCentre;
        for (const char *name : {"settingsButton", "continueButton"}) {
            auto *button = w.wizard()->findChild<QAbstractButton *>(name);
            QVERIFY2(!button->isEnabled(), name);
            continueCentre = button->mapTo(w.window.get(), button->rect().center());
            // The topmost widget at the button's centre is the dark layer, so a real click there
            // would not reach the button.
            QCOMPARE(w.window->childAt(continueCentre), backdrop);
        }
        grab(w.window.get(), "appstore-06-footer-behind-the-form");
        // The point was taken in window coordinates and is mapped into the dark layer's own, as
        // the click is sent to that widget.
        QTest::mouseClick(backdrop, Qt::LeftButton, Qt::NoModifier,
                          backdrop->mapFrom(w.window.get(), continueCentre));
        QVERIFY(!w.model()->showAppStoreConnectModal());
        QCOMPARE(steps->currentStep(), WizardStep::upload);
        QVERIFY(!w.wizard()->showSettings());
        QTRY_VERIFY(!w.form());
        QVERIFY(continueButton->isEnabled());
        // With the form gone, the same shortcut acts on the step again and moves the wizard on.
        QTest::keyClick(w.window.get(), Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(steps->currentStep(), WizardStep::languages);
    }

    void backgroundBlursUnlessMotionIsReduced_data()
    {
        QTest::addColumn<bool>("reduceMotion");
        QTest::newRow("motion") << false;
        QTest::newRow("reduced motion") << true;
    }

    // With motion reduced the screen behind gets no blur cover, but it is disabled all the same,
    // so blocking its input does not depend on the cover.
    void backgroundBlursUnlessMotionIsReduced()
    {
        QFETCH(bool, reduceMotion);
        AppAnimation::setReduceMotion(reduceMotion);
        Window w;
        w.open();
        w.type(0, QStringLiteral("Great app"));
        // Kept from before the close, so the cover and the card are looked for on the same page
        // afterwards.
        QWidget *screen = w.wizard()->currentPage();
        QTRY_COMPARE(bool(screen->findChild<QWidget *>("blurCover")), !reduceMotion);
        QVERIFY(!screen->findChild<QAbstractButton *>("uploadFilesCard")->isEnabled());
        grab(w.window.get(), reduceMotion ? "appstore-05-form-reduced-motion" : "appstore-05-form-blurred");
        QTest::keyClick(w.window.get(), Qt::Key_Escape);
        QTRY_VERIFY(!w.form());
        // Passes at once in the reduced row, which had no cover; otherwise the cover must go after
        // the form does.
        QTRY_VERIFY(!screen->findChild<QWidget *>("blurCover"));
        QVERIFY(screen->findChild<QAbstractButton *>("uploadFilesCard")->isEnabled());
    }
};

// Supplies main() with the application object and runs the private slots as tests. The class with
// Q_OBJECT lives in this .cpp, so its moc output has to be included below it.
QTEST_MAIN(TestAppStoreConnectModal)
#include "tst_AppStoreConnectModal.moc"
