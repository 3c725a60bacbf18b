/*
 * Drives SourceTextEditor with simulated keys, cursor moves and new values, then compares its
 * text, formats, margins and cursor with what is expected. Owner closes the loop a real screen
 * forms: an edit is stored and passed straight back through setText, so the typing tests also show
 * that this echo neither moves the cursor nor counts as another edit. The two styling tests put
 * the editor on a dark host widget and grab an image as well. Qt Test runs initTestCase first, so
 * the theme is applied before an editor is built.
 */
#include "Drellin/App/AppTheme.h"
#include "Drellin/Utilities/BrandColors.h"
#include "Drellin/Views/Wizard/Review/SourceTextEditor.h"

#include "support/WizardTestSupport.h"

#include <QSignalSpy>
#include <QTextBlock>
#include <QTextFrame>
#include <QtTest>

// The plain-text editor bound to a string its owner keeps.
class TestSourceTextEditor : public QObject
{
    Q_OBJECT

private:
    // The owner: keeps the string and hands every change from outside to the editor.
    struct Owner
    {
        // The members are built in the order they are declared, editor first and value second,
        // whatever this list says. The connection is made in the body, when both exist.
        explicit Owner(const QString &text)
            : editor(text)
            , value(text)
        {
            // The lambda captures this, so an Owner must stay where it was built. The connection
            // ends with the editor, which is a member of the same Owner.
            QObject::connect(&editor, &SourceTextEditor::textEdited, [this](const QString &edited) {
                value = edited;
                // Counted before the echo below, so a setText that reported itself as an edit
                // would show up as an extra write.
                ++writes;
                // As a screen does: the new value goes back into the editor.
                editor.setText(value);
            });
            editor.resize(320, 200);
            editor.show();
        }
        void change(const QString &text)
        {
            // A change from outside does not touch the write count, so a test can demand that it
            // stays 0.
            value = text;
            editor.setText(value);
        }
        SourceTextEditor editor;
        QString value;
        int writes{0};
    };

private Q_SLOTS:
    void initTestCase() { AppTheme::apply(*qApp); }

    void theTextIsStyledAsTheCallerAsks_data()
    {
        QTest::addColumn<qreal>("size");
        QTest::addColumn<qreal>("opacity");
        QTest::addColumn<QSize>("inset");
        // These must equal the editor's default arguments, because the test builds this row from
        // the text alone and still compares against the values given here.
        QTest::newRow("defaults") << 14.0 << 0.7 << QSize(12, 12);
        QTest::newRow("larger, opaque, wider inset") << 17.0 << 1.0 << QSize(20, 6);
    }
    void theTextIsStyledAsTheCallerAsks()
    {
        QFETCH(qreal, size);
        QFETCH(qreal, opacity);
        QFETCH(QSize, inset);
        const QString text = QStringLiteral("First paragraph.\nSecond one.");
        // Seen as a screen shows it: on the dark content grey, which it lets through.
        QWidget host;
        host.setAutoFillBackground(true);
        QPalette dark = host.palette();
        dark.setColor(QPalette::Window, BrandColors::grey(0.11));
        host.setPalette(dark);
        // The size picks the constructor call. The exact comparison works because 14.0 comes
        // unchanged from the data row, but any further row of size 14 would also be built with the
        // defaults, ignoring its own opacity and inset.
        auto *editor =
            size == 14.0 ? new SourceTextEditor(text) : new SourceTextEditor(text, size, opacity, inset);
        // The host takes ownership here and deletes the editor when the test returns.
        editor->setParent(&host);
        QCOMPARE(editor->toPlainText(), text);
        // The inset is held as margins of the root frame: QSize(20, 6) must give 20 on the left
        // and right and 6 at the top and bottom.
        const QTextFrameFormat frame = editor->document()->rootFrame()->frameFormat();
        QCOMPARE(frame.leftMargin(), inset.width());
        QCOMPARE(frame.rightMargin(), inset.width());
        QCOMPARE(frame.topMargin(), inset.height());
        QCOMPARE(frame.bottomMargin(), inset.height());
        // Line distance and spacing belong to a block, so both paragraphs are checked; a style set
        // on the first alone would fail at the second.
        for (QTextBlock block = editor->document()->begin(); block.isValid(); block = block.next()) {
            QCOMPARE(block.blockFormat().lineHeight(), 4.0);
            // With this type the 4.0 above is extra space between lines in pixels, not the height
            // of a line.
            QCOMPARE(block.blockFormat().lineHeightType(), int(QTextBlockFormat::LineDistanceHeight));
            QCOMPARE(block.blockFormat().bottomMargin(), 6.0);
            // A block needs at least one character to have a fragment, which both lines of this
            // text do.
            const QTextCharFormat characters = block.begin().fragment().charFormat();
            QCOMPARE(characters.font().pixelSize(), qRound(size));
            QCOMPARE(characters.foreground().color(), BrandColors::white(opacity));
        }
        // Selected text: white on white at 0.2.
        QCOMPARE(editor->palette().color(QPalette::Highlight), BrandColors::white(0.2));
        QCOMPARE(editor->palette().color(QPalette::HighlightedText), QColor(Qt::white));
        QCOMPARE(editor->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        editor->setGeometry(0, 0, 360, 160);
        host.resize(360, 160);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        // The row's tag becomes part of the image name, with spaces turned into hyphens: "larger,
        // opaque, wider inset" gives "source-text-editor-larger,-opaque,-wider-inset".
        WizardTestSupport::grab(&host, QStringLiteral("source-text-editor-") +
                                           QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
    }

    void typingWritesTheWholeTextOnceAndKeepsItsStyle()
    {
        Owner owner(QStringLiteral("Hello"));
        owner.editor.moveCursor(QTextCursor::End);
        // Straight quotes and double hyphens stay as typed.
        QTest::keyClicks(&owner.editor, QStringLiteral(" \"a\" --"));
        QCOMPARE(owner.value, QStringLiteral("Hello \"a\" --"));
        // One write for each key: space, quote, a, quote, space and two hyphens make seven.
        QCOMPARE(owner.writes, 7);
        QCOMPARE(owner.editor.toPlainText(), owner.value);
        // The echo of each write changed nothing: the cursor stayed at the end.
        QCOMPARE(owner.editor.textCursor().position(), owner.value.size());
    }

    // Text typed where the document ends keeps the editor's size and colour, also on a last line
    // that is still empty, and Return there opens a line.
    void typedTextKeepsTheEditorsFormat_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("pressReturn");
        QTest::addColumn<bool>("handedInLater");
        QTest::addColumn<QString>("result");
        QTest::newRow("empty last line")
            << QStringLiteral("First line.\n") << false << false << QStringLiteral("First line.\nTyped");
        QTest::newRow("CR LF before the empty last line")
            << QStringLiteral("First line.\r\n") << false << false << QStringLiteral("First line.\r\nTyped");
        QTest::newRow("new line opened by the user")
            << QStringLiteral("First line.") << true << false << QStringLiteral("First line.\nTyped");
        QTest::newRow("new line after an empty last line")
            << QStringLiteral("First line.\n") << true << false << QStringLiteral("First line.\n\nTyped");
        // The typed break must copy the text's own line end, so Return adds CR LF here and a lone
        // CR in the row for CR text.
        QTest::newRow("new line in a CR LF text")
            << QStringLiteral("One.\r\nTwo.") << true << false << QStringLiteral("One.\r\nTwo.\r\nTyped");
        QTest::newRow("new line after CR LF and an empty last line")
            << QStringLiteral("First line.\r\n") << true << false
            << QStringLiteral("First line.\r\n\r\nTyped");
        QTest::newRow("new line in a CR text")
            << QStringLiteral("One.\rTwo.") << true << false << QStringLiteral("One.\rTwo.\rTyped");
        QTest::newRow("empty text") << QString() << false << false << QStringLiteral("Typed");
        // An empty text has no line end to copy, and Return gives a plain LF.
        QTest::newRow("new line in an empty text") << QString() << true << false << QStringLiteral("\nTyped");
        // The editor is built empty and gets this text through setText, so the format must also
        // hold on that path.
        QTest::newRow("handed in later, empty last line")
            << QStringLiteral("First line.\n") << true << true << QStringLiteral("First line.\n\nTyped");
    }
    void typedTextKeepsTheEditorsFormat()
    {
        QFETCH(QString, text);
        QFETCH(bool, pressReturn);
        QFETCH(bool, handedInLater);
        QFETCH(QString, result);
        QWidget host;
        host.setAutoFillBackground(true);
        QPalette dark = host.palette();
        dark.setColor(QPalette::Window, BrandColors::grey(0.11));
        host.setPalette(dark);
        auto *editor = new SourceTextEditor(handedInLater ? QString() : text, 14, 0.7, QSize(12, 12), &host);
        if (handedInLater)
            editor->setText(text);
        editor->setGeometry(0, 0, 360, 120);
        host.resize(360, 120);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        editor->setFocus();
        // On an empty last line there is no neighbouring character to take a format from, so the
        // typed text shows which format the editor itself keeps for the cursor.
        editor->moveCursor(QTextCursor::End);
        if (pressReturn)
            QTest::keyClick(editor, Qt::Key_Return);
        QTest::keyClicks(editor, QStringLiteral("Typed"));

        // text() is compared because toPlainText() gives LF for each break and would hide a lost
        // CR LF or CR.
        QCOMPARE(editor->text(), result);
        const QTextBlock last = editor->document()->lastBlock();
        QCOMPARE(last.text(), QStringLiteral("Typed"));
        const QTextCharFormat typed = last.begin().fragment().charFormat();
        QCOMPARE(typed.font().pixelSize(), 14);
        QCOMPARE(typed.foreground().color(), BrandColors::white(0.7));
        WizardTestSupport::grab(&host, QStringLiteral("source-text-editor-typed-") +
                                           QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
    }

    void theOwnersTextStaysExact_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("no-break space") << QStringLiteral("Bonjour\u00a0! \u00ab\u00a0Oui\u00a0\u00bb");
        QTest::newRow("narrow no-break space") << QStringLiteral("Prix\u202f: 10\u202f\u20ac");
        QTest::newRow("thin space") << QStringLiteral("1\u20092\u2009345 m");
        QTest::newRow("tabs") << QStringLiteral("Name\tValue\t\tEnd");
        QTest::newRow("emoji") << QStringLiteral("Done \U0001F389\U0001F468\u200D\U0001F4BB ok");
        QTest::newRow("Windows line breaks") << QStringLiteral("One\r\nTwo\u00a0\r\nThree");
    }
    void theOwnersTextStaysExact()
    {
        QFETCH(QString, text);
        Owner owner(text);
        // toPlainText() turns no-break spaces into ordinary ones, so only text() can show that the
        // characters survived.
        QCOMPARE(owner.editor.text(), text);
        // Typed and taken back: the owner holds its text again, character for character.
        owner.editor.moveCursor(QTextCursor::End);
        QTest::keyClicks(&owner.editor, QStringLiteral("x"));
        QCOMPARE(owner.value, text + QStringLiteral("x"));
        QTest::keyClick(&owner.editor, Qt::Key_Backspace);
        QCOMPARE(owner.value, text);
        // A real edit in the middle keeps every other character.
        owner.editor.moveCursor(QTextCursor::Start);
        owner.editor.moveCursor(QTextCursor::Right);
        QTest::keyClicks(&owner.editor, QStringLiteral("Z"));
        // The first character in each row is a single UTF-16 unit, so one step to the right
        // matches left(1): "Name" becomes "NZame".
        QCOMPARE(owner.value, text.left(1) + QStringLiteral("Z") + text.mid(1));
        QCOMPARE(owner.editor.text(), owner.value);
    }

    void aValueFromOutsideKeepsTheSelectionWhenItFits()
    {
        Owner owner(QStringLiteral("Hello world"));
        QTextCursor selection(owner.editor.document());
        // Positions 6 to 11 cover "world". The longer text below has 18 characters, so the range
        // still fits; "Hi" has 2, so the selection must go.
        selection.setPosition(6);
        selection.setPosition(11, QTextCursor::KeepAnchor);
        owner.editor.setTextCursor(selection);

        owner.change(QStringLiteral("Hello world, again"));
        QCOMPARE(owner.editor.toPlainText(), QStringLiteral("Hello world, again"));
        QCOMPARE(owner.editor.textCursor().selectionStart(), 6);
        QCOMPARE(owner.editor.textCursor().selectionEnd(), 11);
        // A value set from outside is not reported as an edit, otherwise the owner would have
        // counted a write.
        QCOMPARE(owner.writes, 0);
        // Restyled like the first text.
        QCOMPARE(owner.editor.document()->begin().begin().fragment().charFormat().foreground().color(),
                 BrandColors::white(0.7));

        owner.change(QStringLiteral("Hi"));
        QCOMPARE(owner.editor.toPlainText(), QStringLiteral("Hi"));
        QVERIFY(!owner.editor.textCursor().hasSelection());
        QCOMPARE(owner.writes, 0);

        // The same value again leaves the text and the cursor alone.
        owner.editor.moveCursor(QTextCursor::End);
        // textChanged is watched rather than textEdited, because it also fires when setText
        // replaces the content, even with equal text.
        QSignalSpy changes(&owner.editor, &QTextEdit::textChanged);
        owner.change(QStringLiteral("Hi"));
        QCOMPARE(changes.count(), 0);
        QCOMPARE(owner.editor.textCursor().position(), 2);
    }
};

// Supplies main() with a QApplication. The moc include below is needed because the Q_OBJECT class
// is declared in a source file.
QTEST_MAIN(TestSourceTextEditor)
#include "tst_SourceTextEditor.moc"
