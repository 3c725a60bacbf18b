/*
 * Drives ExportErrorSheet through clicks and key presses, and reads the outcome from child widgets
 * found by object name and from the sheet's own accessors. The tests build their sheets on the
 * stack and show them first, because visibility, height and focus mean little on a hidden widget.
 * They share no state beyond the theme applied at the start. Between them they cover opening and
 * closing the detail, fitting long messages, asking to dismiss and replacing the error.
 */
#include "Drellin/App/AppTheme.h"
#include "Drellin/Views/Components/MessageText.h"
#include "Drellin/Views/Wizard/ExportErrorSheet.h"

#include "support/WizardTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextDocument>
#include <QtTest>

// Column types of test data go through Qt's meta-type system. The macro has to stand outside the
// class and before the first use of the type there.
Q_DECLARE_METATYPE(std::optional<QString>)

// The sheet of a failed export: message, the optional response detail behind a disclosure, and
// "OK" that asks the export step to clear the error.
class TestExportErrorSheet : public QObject
{
    Q_OBJECT

private:
    static QWidget *detailBox(ExportErrorSheet &sheet)
    {
        return sheet.findChild<QWidget *>(QStringLiteral("responseDetailsBox"));
    }
    static QAbstractButton *disclosure(ExportErrorSheet &sheet)
    {
        return sheet.findChild<QAbstractButton *>(QStringLiteral("responseDetailsButton"));
    }

private Q_SLOTS:
    void initTestCase() { AppTheme::apply(*qApp); }

    void theDetailIsDisclosedOnDemand_data()
    {
        // Column names and types must match the QFETCH lines of the test; a mismatch shows only at
        // run time.
        QTest::addColumn<std::optional<QString>>("detail");
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("none") << std::optional<QString>() << false;
        // An optional holding an empty string still has a value, so this row expects a disclosure
        // button, unlike "none", but no visible scroll area once it is opened.
        QTest::newRow("empty") << std::optional<QString>(QString()) << false;
        QTest::newRow("one line") << std::optional<QString>(QStringLiteral(R"({"errors":[{"code":"409"}]})"))
                                  << false;
        QStringList lines;
        for (int i = 0; i < 40; ++i)
            lines << QStringLiteral("line %1 of the response body").arg(i);
        QTest::newRow("long") << std::optional<QString>(lines.join(u'\n')) << true;
    }
    void theDetailIsDisclosedOnDemand()
    {
        QFETCH(std::optional<QString>, detail);
        QFETCH(bool, scrolls);
        ExportErrorSheet sheet(QStringLiteral("API error (409): Conflict"), detail);
        sheet.show();
        QCOMPARE(sheet.width(), ExportErrorSheet::sheetWidth);
        // Taken before the first click: the sheet must grow beyond this height when opened and
        // return to exactly it when closed.
        const int collapsedHeight = sheet.height();
        QCOMPARE(disclosure(sheet)->isVisible(), detail.has_value());
        QVERIFY(!detailBox(sheet)->isVisible());
        // Ends the row as passed: there is nothing to disclose, and the checks below dereference
        // the optional.
        if (!detail)
            return;

        WizardTestSupport::click(disclosure(sheet));
        QVERIFY(sheet.showDetail());
        QVERIFY(detailBox(sheet)->isVisible());
        QVERIFY(sheet.height() > collapsedHeight);
        QCOMPARE(sheet.findChild<QLabel *>(QStringLiteral("responseDetailsText"))->text(), *detail);
        auto *scroll = detailBox(sheet)->findChild<QScrollArea *>();
        QVERIFY(scroll->height() <= ExportErrorSheet::maximumDetailHeight);
        QCOMPARE(scroll->isVisible(), !detail->isEmpty());
        // The scroll bar's maximum is 0 while the text fits and positive once lines lie outside
        // the viewport, so the comparison checks both cases.
        QCOMPARE(scroll->verticalScrollBar()->maximum() > 0, scrolls);
        // Padding and border stay around an empty text.
        QVERIFY(detailBox(sheet)->height() >= 20);
        if (scrolls)
            WizardTestSupport::grab(&sheet, QStringLiteral("export-error-sheet-detail"));

        WizardTestSupport::click(disclosure(sheet));
        QVERIFY(!detailBox(sheet)->isVisible());
        QCOMPARE(sheet.height(), collapsedHeight);
    }

    void aLongMessageWrapsAndTheSheetGrows()
    {
        // Neither sheet has a detail, so a difference in height comes from the message alone.
        ExportErrorSheet shortSheet(QStringLiteral("Export cancelled"), std::nullopt);
        const QString long_ = QStringLiteral("Failed to write file 'a very long file name of a translated "
                                             "document_Portuguese (Brazil).md': the folder could not be "
                                             "created because the disk is full and nothing more fits.");
        ExportErrorSheet longSheet(long_, std::nullopt);
        shortSheet.show();
        longSheet.show();
        QVERIFY(longSheet.height() > shortSheet.height());
        auto *message = longSheet.findChild<MessageText *>(QStringLiteral("exportErrorMessage"));
        QCOMPARE(message->text(), long_);
        // The height the wrapped text needs at the width it really got; anything less would cut
        // off its last lines.
        QVERIFY(message->height() >= message->heightForWidth(message->width()));
        WizardTestSupport::grab(&longSheet, QStringLiteral("export-error-sheet-long"));
    }

    // A path longer than a line is broken within it rather than cut at both ends, and a
    // message taller than the sheet's limit scrolls: nothing of it is out of reach.
    void aMessageWithALongPathIsShownWhole()
    {
        QString message =
            QStringLiteral("Could not write \"/home/someone/Documents/translations/the-quarterly-"
                           "report-for-the-board-of-directors/final/quarterly-report_Portuguese"
                           "(Brazil).md\": No space left on device");
        // Twenty more lines take the message past maximumMessageHeight, so that it has to scroll.
        for (int line = 0; line < 20; ++line)
            message +=
                QStringLiteral("\nThen \"/home/someone/Documents/chapter-%1.md\" could not be written.")
                    .arg(line);
        ExportErrorSheet sheet(message, std::nullopt);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        auto *shown = sheet.findChild<MessageText *>(QStringLiteral("exportErrorMessage"));
        QCOMPARE(shown->text(), message);
        // The ideal width is what the laid-out text really uses. A path left unbroken would make
        // it wider than the viewport.
        QVERIFY(shown->document()->idealWidth() <= shown->viewport()->width());
        QVERIFY(shown->verticalScrollBar()->maximum() > 0);
        QVERIFY(shown->height() <= ExportErrorSheet::maximumMessageHeight);
        QVERIFY(shown->geometry().bottom() < sheet.height());
        WizardTestSupport::grab(&sheet, QStringLiteral("export-error-sheet-long-path"));
    }

    void okAndEscapeAskToDismiss()
    {
        ExportErrorSheet sheet(QString(), std::nullopt);
        sheet.show();
        // The spy's count adds up over the test: 1 after OK, 2 after Escape.
        QSignalSpy dismiss(&sheet, &ExportErrorSheet::dismissRequested);
        WizardTestSupport::click(sheet.findChild<QAbstractButton *>(QStringLiteral("exportErrorOK")));
        QCOMPARE(dismiss.count(), 1);
        // The sheet leaves closing to its owner.
        QVERIFY(sheet.isVisible());
        QTest::keyClick(&sheet, Qt::Key_Escape);
        QCOMPARE(dismiss.count(), 2);
        QVERIFY(sheet.isVisible());
    }

    // The sheet opens on OK, never in its message: Return presses OK, as it does with the message
    // clicked into to select its text; on the disclosure it opens the detail instead.
    void returnPressesOK()
    {
        ExportErrorSheet sheet(QStringLiteral("The file could not be written."), QStringLiteral("detail"));
        sheet.show();
        // Keyboard focus belongs to the active window, so the test waits for activation before
        // relying on where Return goes.
        sheet.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&sheet));
        QSignalSpy dismiss(&sheet, &ExportErrorSheet::dismissRequested);
        QCOMPARE(sheet.focusWidget(), sheet.findChild<QAbstractButton *>(QStringLiteral("exportErrorOK")));
        WizardTestSupport::pressReturn(&sheet);
        QCOMPARE(dismiss.count(), 1);

        auto *message = sheet.findChild<MessageText *>(QStringLiteral("exportErrorMessage"));
        message->setFocus(Qt::MouseFocusReason);
        // The key goes to the message itself, yet the count must rise from 1 to 2: a focused
        // message may not swallow Return.
        QTest::keyClick(message, Qt::Key_Return);
        QCOMPARE(dismiss.count(), 2);

        disclosure(sheet)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(disclosure(sheet), Qt::Key_Return);
        // Still 2: Return on the focused disclosure must open the detail without also pressing OK.
        QCOMPARE(dismiss.count(), 2);
        QVERIFY(sheet.showDetail());
    }

    void aLaterFailureReplacesWhatTheSheetShows()
    {
        ExportErrorSheet sheet(QStringLiteral("first"), QStringLiteral("detail"));
        sheet.show();
        // The sheet is already visible with its disclosure on offer, so passing no detail has to
        // hide the button again, not merely leave it unshown.
        sheet.setError(QStringLiteral("second"), std::nullopt);
        QCOMPARE(sheet.message(), QStringLiteral("second"));
        QVERIFY(!disclosure(sheet)->isVisible());
    }
};

// Supplies a main that creates the application object and runs the private slots. The moc include
// has to follow because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestExportErrorSheet)
#include "tst_ExportErrorSheet.moc"
