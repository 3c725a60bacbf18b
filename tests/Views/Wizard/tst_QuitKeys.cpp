// Control-Q quits from wherever the keyboard is: the unit sheet, the retranslation card or a
// question over the window, each a window of its own. The quit goes the window's way out: what
// stands over the window goes as its own way out takes it (an edit typed in the sheet is saved
// as Escape saves it), and a question about what would be lost is answered first. The quit
// SIGTERM makes goes the same way, but waits for no answer: a question nobody answers does not
// hold it.
#include "Drellin/App/AppTheme.h"
#include "Drellin/Models/Settings.h"
#include "Drellin/Utilities/AppAnimation.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Drellin/ViewModels/Wizard/TranslateWizardViewModel.h"
#include "Drellin/Views/Components/Question.h"
#include "Drellin/Views/Wizard/Review/RetranslateDialog.h"
#include "Drellin/Views/Wizard/Review/TranslationUnitSheetView.h"
#include "Drellin/Views/Wizard/TranslationWizard.h"

#include "Views/Wizard/WizardAtRun.h"
#include "support/WizardTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QtTest>

using namespace Qt::StringLiterals;
using Constants::WizardStep;

namespace {

// What has the keyboard when Control-Q is pressed.
enum class QuitFrom : quint8 {
    unitSheet,
    retranslationCard,
    question,
    refusedEditDiscarded,
    refusedEditKept
};

// The review with its first unit open in the sheet, which has the keyboard.
TranslationUnitSheetView *sheetWithFirstUnit(ReviewContainerView *review)
{
    review->viewModel().selectUnit(review->viewModel().allUnits().first());
    if (!QTest::qWaitFor(
            [review] { return review->unitSheet() && QApplication::activeWindow() == review->unitSheet(); }))
        return nullptr;
    return review->unitSheet();
}

// The working file the sheet's unit is saved to.
QString workingFileOf(ReviewContainerView *review)
{
    const FilePtr file = review->viewModel().selectedFile();
    return file ? file->xliffPaths().value(review->viewModel().selectedLanguage()).toLocalFile() : QString();
}

void pressQuitKey()
{
    QWidget *focus = QApplication::focusWidget();
    QVERIFY(focus);
    QTest::keyClick(focus, Qt::Key_Q, Qt::ControlModifier);
}

} // namespace

Q_DECLARE_METATYPE(QuitFrom)

class TestQuitKeys : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        AppTheme::apply(*qApp);
        AppAnimation::setReduceMotion(true);
        WizardTestSupport::skipTours();
        // Nothing is sent to be translated back: the sheet's save is what is looked at.
        Settings::updateShared([](Settings &settings) { settings.backtranslationEnabled = false; });
    }

    void controlQQuitsFromWhatHasTheKeyboard_data()
    {
        QTest::addColumn<QuitFrom>("from");
        QTest::addColumn<bool>("askingNothing");
        QTest::newRow("unit sheet with an edit typed") << QuitFrom::unitSheet << false;
        QTest::newRow("retranslation card") << QuitFrom::retranslationCard << false;
        QTest::newRow("question") << QuitFrom::question << false;
        QTest::newRow("refused edit, discarded") << QuitFrom::refusedEditDiscarded << false;
        QTest::newRow("refused edit, kept") << QuitFrom::refusedEditKept << false;
        QTest::newRow("SIGTERM, unit sheet with an edit typed") << QuitFrom::unitSheet << true;
        QTest::newRow("SIGTERM, question") << QuitFrom::question << true;
        QTest::newRow("SIGTERM, refused edit") << QuitFrom::refusedEditKept << true;
    }
    void controlQQuitsFromWhatHasTheKeyboard()
    {
        QFETCH(QuitFrom, from);
        QFETCH(bool, askingNothing);
        WizardAtRun at;
        MainWindow *window = at.window.get();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        ReviewContainerView *review = at.review();
        QVERIFY(review);
        UnifiedReviewViewModel &model = review->viewModel();
        const auto quit = [window, askingNothing] {
            if (askingNothing)
                window->quitWithoutAsking();
            else
                pressQuitKey();
        };

        if (from == QuitFrom::question) {
            WizardTestSupport::click(at.wizard()->findChild<QAbstractButton *>(u"backButton"_s));
            auto *question = at.wizard()->findChild<Question *>(u"leaveReviewAlert"_s);
            QVERIFY(question);
            QTRY_COMPARE(QApplication::activeWindow(), question);
            quit();
            QTRY_VERIFY(!window->isVisible());
            // Its safe answer: the review was not left.
            QCOMPARE(at.wizard()->wizardViewModel()->currentStep(), WizardStep::review);
            return;
        }

        TranslationUnitSheetView *sheet = sheetWithFirstUnit(review);
        QVERIFY(sheet);
        const QString working = workingFileOf(review);
        QVERIFY(QFile::exists(working));
        const QString edited = sheet->translationText() + u" ok"_s;
        const bool refused = from == QuitFrom::refusedEditDiscarded || from == QuitFrom::refusedEditKept;
        if (refused) {
            // A folder where the working file was: the save can neither read nor replace it.
            QVERIFY(QFile::rename(working, working + u".kept"_s) && QDir().mkdir(working));
        }
        if (from == QuitFrom::retranslationCard) {
            WizardTestSupport::click(sheet->retranslateButton());
            QTRY_VERIFY(sheet->retranslateDialog());
            RetranslateDialog *card = sheet->retranslateDialog();
            QTRY_COMPARE(QApplication::activeWindow(), card);
            card->setShowComments(true);
            QTest::keyClicks(card->noteEditor(), u"Formal"_s);
            QCOMPARE(QApplication::focusWidget(), card->noteEditor());
        } else {
            sheet->translationEditor()->setFocus();
            sheet->translationEditor()->moveCursor(QTextCursor::End);
            QTest::keyClicks(sheet->translationEditor(), u" ok"_s);
            QVERIFY(sheet->hasPendingSave());
        }

        quit();
        if (!refused || askingNothing) {
            QTRY_VERIFY(!window->isVisible());
            // Nothing was sent to be translated again; an edit typed went to the working file.
            QVERIFY(model.retranslatingUnits().isEmpty());
            // The refused edit's question was asked, and is left unanswered.
            if (refused)
                QVERIFY(sheet->discardQuestion());
            else if (from == QuitFrom::unitSheet)
                QVERIFY(QString::fromUtf8(FileAccess::readAll(working))
                            .contains(u"<target>"_s + edited + u"</target>"_s));
            return;
        }

        // The file refused the edit: the quit waits for the answer to the sheet's question.
        QTRY_VERIFY(sheet->discardQuestion() && sheet->discardQuestion()->isVisible());
        QPointer<QMessageBox> question = sheet->discardQuestion();
        QTRY_COMPARE(QApplication::activeWindow(), question.data());
        // Control-Q again from the question asks nothing more.
        pressQuitKey();
        QVERIFY(question && question->isVisible());
        QVERIFY(window->isVisible());
        if (from == QuitFrom::refusedEditDiscarded) {
            WizardTestSupport::click(qobject_cast<Question *>(question.data())->riskyButton());
            QTRY_VERIFY(!window->isVisible());
            return;
        }
        WizardTestSupport::pressReturn(question);
        QTRY_VERIFY(!question);
        QVERIFY(window->isVisible());
        QCOMPARE(review->unitSheet(), sheet);
        // The sheet left later, once the file takes the edit, leaves the window open.
        QVERIFY(QDir().rmdir(working) && QFile::rename(working + u".kept"_s, working));
        QTest::keyClick(sheet->translationEditor(), Qt::Key_Escape);
        QTRY_VERIFY(!review->unitSheet());
        QVERIFY(QString::fromUtf8(FileAccess::readAll(working))
                    .contains(u"<target>"_s + edited + u"</target>"_s));
        QVERIFY(window->isVisible());
    }
};

QTEST_MAIN(TestQuitKeys)
#include "tst_QuitKeys.moc"
