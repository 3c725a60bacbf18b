// Tab and Shift-Tab leave every text a person types into, and type nothing into it: the texts of a
// unit, the note of a retranslation, a document's context, the feedback message and the App Store
// listing.
#include "Drellin/App/AppTheme.h"
#include "Drellin/Utilities/AppAnimation.h"
#include "Drellin/ViewModels/Wizard/FileSelectionViewModel.h"
#include "Drellin/ViewModels/Wizard/TranslateWizardViewModel.h"
#include "Drellin/Views/Feedback/FeedbackView.h"
#include "Drellin/Views/Wizard/AppStoreConnectModal.h"
#include "Drellin/Views/Wizard/Review/RetranslateDialog.h"
#include "Drellin/Views/Wizard/Review/SourceTextEditor.h"
#include "Drellin/Views/Wizard/Review/TranslationUnitSheetView.h"
#include "Drellin/Views/Wizard/TranslationWizard.h"

#include "Views/Wizard/WizardAtRun.h"
#include "support/TestEnvironment.h"
#include "support/WizardTestSupport.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// A value added here needs a row in the data function and a case in fieldOnScreen; without the
// case the lookup gives null and the row fails.
enum class Field : quint8 {
    unitTranslation,
    unitSource,
    retranslationNote,
    documentContext,
    feedbackMessage,
    listingDescription,
    previewSource
};

QString textOf(QWidget *editor)
{
    // QPlainTextEdit and QTextEdit are unrelated text classes, so each needs its own cast.
    if (auto *plain = qobject_cast<QPlainTextEdit *>(editor))
        return plain->toPlainText();
    if (auto *rich = qobject_cast<QTextEdit *>(editor))
        return rich->toPlainText();
    // Any other widget reads as empty both before and after a key, so a new kind of editor needs a
    // branch here or the comparison proves nothing.
    return {};
}

// The review step of the run with its first unit open in the sheet.
TranslationUnitSheetView *openUnitSheet(const WizardAtRun &at)
{
    ReviewContainerView *review = at.review();
    if (!review)
        return nullptr;
    // The run must have at least one unit, as first() is taken without a check.
    review->viewModel().selectUnit(review->viewModel().allUnits().first());
    // The sheet is asked for anew on each poll, since it may not exist yet when the unit is
    // selected; a timeout gives null.
    if (!QTest::qWaitFor([review] { return review->unitSheet() && review->unitSheet()->isVisible(); }))
        return nullptr;
    return review->unitSheet();
}

} // namespace

// Lets the test's data table store and fetch the enum as a column type.
Q_DECLARE_METATYPE(Field)

class TestTextFieldTabs : public QObject
{
    Q_OBJECT

private:
    // The field on its screen, in the window the wizard is in.
    QWidget *fieldOnScreen(Field field, WizardAtRun &at, std::unique_ptr<QWidget> &host)
    {
        // QVERIFY returns without a value and cannot be used in this function, so a screen that
        // does not open is reported as null, which the caller checks.
        TranslationWizard *wizard = at.wizard();
        switch (field) {
        case Field::unitTranslation:
        case Field::unitSource: {
            TranslationUnitSheetView *sheet = openUnitSheet(at);
            if (!sheet)
                return nullptr;
            return field == Field::unitSource ? sheet->sourceEditor() : sheet->translationEditor();
        }
        case Field::retranslationNote: {
            TranslationUnitSheetView *sheet = openUnitSheet(at);
            if (!sheet)
                return nullptr;
            WizardTestSupport::click(sheet->retranslateButton());
            // Read straight after the click with no wait, so the click must have opened the dialog
            // by the time it returns.
            RetranslateDialog *dialog = sheet->retranslateDialog();
            if (!dialog)
                return nullptr;
            // The note is typed once asked for.
            WizardTestSupport::click(dialog->disclosureButton());
            return dialog->noteEditor();
        }
        case Field::documentContext:
            // A document taken in as the intake takes it, with its settings.
            if (!WizardTestSupport::takeIn(
                    *wizard->fileUploadViewModel(),
                    {QUrl::fromLocalFile(TestEnvironment::fixture(u"intake/notes.txt"_s))}))
                return nullptr;
            // The run may hold files already; last() relies on the intake appending the new
            // document at the end.
            wizard->fileUploadViewModel()->setExpandedFileId(wizard->state()->files().last()->id());
            if (!QTest::qWaitFor(
                    [wizard] { return wizard->findChild<QPlainTextEdit *>(u"contextEditor"_s); }))
                return nullptr;
            return wizard->findChild<QPlainTextEdit *>(u"contextEditor"_s);
        case Field::feedbackMessage:
            wizard->openFeedback();
            // No object name is given, so another QPlainTextEdit in the sheet could be found
            // instead of the message.
            return wizard->feedbackSheet() ? wizard->feedbackSheet()->findChild<QPlainTextEdit *>() : nullptr;
        case Field::listingDescription:
            WizardTestSupport::click(
                wizard->currentPage()->findChild<QAbstractButton *>(u"appStoreConnectCard"_s));
            return wizard->findChild<QTextEdit *>(u"metadataEditor"_s);
        case Field::previewSource: {
            // This editor needs no wizard. The caller owns the host, so the window outlives this
            // call, and the button gives Tab a second stop to move to.
            host = std::make_unique<QWidget>();
            auto *column = new QVBoxLayout(host.get());
            auto *editor = new SourceTextEditor(u"Hello world."_s);
            column->addWidget(editor);
            column->addWidget(new QPushButton(u"Next"_s));
            host->show();
            return editor;
        }
        }
        return nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        AppTheme::apply(*qApp);
        AppAnimation::setReduceMotion(true);
        WizardTestSupport::skipTours();
    }

    void tabLeavesTheFieldAndTypesNothing_data()
    {
        // The column's name must match the variable that QFETCH declares.
        QTest::addColumn<Field>("field");
        QTest::newRow("unit translation") << Field::unitTranslation;
        QTest::newRow("unit source") << Field::unitSource;
        QTest::newRow("retranslation note") << Field::retranslationNote;
        QTest::newRow("document context") << Field::documentContext;
        QTest::newRow("feedback message") << Field::feedbackMessage;
        QTest::newRow("App Store description") << Field::listingDescription;
        QTest::newRow("preview source") << Field::previewSource;
    }
    void tabLeavesTheFieldAndTypesNothing()
    {
        QFETCH(Field, field);
        // Built anew for each row, so no open sheet or focus carries over from the row before.
        WizardAtRun at;
        std::unique_ptr<QWidget> host;
        // Becomes null, not dangling, if the screen deletes the editor while events are processed.
        const QPointer<QWidget> editor = fieldOnScreen(field, at, host);
        QVERIFY(editor);
        QTRY_VERIFY(editor->isVisible());
        QWidget *window = editor->window();
        window->activateWindow();
        // QApplication reports a focus widget only while a window of the application is active.
        QVERIFY(QTest::qWaitForWindowActive(window));
        editor->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), editor.data());
        const QString before = textOf(editor);

        // Each pass must end back on the editor, where the next begins: Tab goes out and Backtab
        // returns, then Backtab goes out and Tab returns.
        for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
            QTest::keyClick(editor, key);
            QCOMPARE(textOf(editor), before);
            QWidget *next = QApplication::focusWidget();
            // The message is chosen by the same null check, as there may be no widget to name.
            QVERIFY2(next && next != editor, next ? qPrintable(next->objectName()) : "no focus");
            // The other way round comes back to it.
            QTest::keyClick(next, key == Qt::Key_Tab ? Qt::Key_Backtab : Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), editor.data());
        }
        // The loop compares before each return key, so this covers the last way back.
        QCOMPARE(textOf(editor), before);
    }
};

QTEST_MAIN(TestTextFieldTabs)
#include "tst_TextFieldTabs.moc"
