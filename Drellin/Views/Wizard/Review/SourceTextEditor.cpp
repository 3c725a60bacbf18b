#include "SourceTextEditor.h"

#include "Drellin/Utilities/BrandColors.h"
#include "Drellin/Views/Wizard/Review/EditorText.h"
#include "Drellin/Views/Components/Theme.h"

#include <QKeyEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextFrameFormat>

using namespace BrandColors;

SourceTextEditor::SourceTextEditor(const QString &text, qreal fontSize, qreal textOpacity,
                                   QSize containerInset, QWidget *parent)
    : QTextEdit(parent)
    , m_fontSize(fontSize)
    , m_textOpacity(textOpacity)
    , m_containerInset(containerInset)
{
    setObjectName(QStringLiteral("sourceTextEditor"));
    setReadOnly(false);
    setTextInteractionFlags(Qt::TextEditorInteraction);
    // The owner keeps a plain string: pasted text comes in without its formatting.
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("SourceTextEditor { background: transparent; }"));
    QPalette colours = palette();
    // The insertion point takes the text colour of the palette.
    colours.setColor(QPalette::Text, Qt::white);
    colours.setColor(QPalette::Highlight, white(0.2));
    colours.setColor(QPalette::HighlightedText, Qt::white);
    setPalette(colours);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    m_characters.setFont(Theme::font(qRound(m_fontSize)));
    m_characters.setForeground(white(m_textOpacity));
    m_text = text;
    replaceContent(text);
    connect(this, &QTextEdit::textChanged, this, &SourceTextEditor::writeBack);
}

void SourceTextEditor::setText(const QString &text)
{
    if (m_isUpdating || m_text == text)
        return;
    m_text = text;
    if (EditorText::shows(*document(), text))
        return;
    const QTextCursor before = textCursor();
    const int anchor = before.anchor();
    const int position = before.position();
    replaceContent(text);
    // The selection comes back only when the new text still reaches its end.
    if (EditorText::asShown(text).size() >= qMax(anchor, position)) {
        QTextCursor restored(document());
        restored.setPosition(anchor);
        restored.setPosition(position, QTextCursor::KeepAnchor);
        setTextCursor(restored);
    }
}

void SourceTextEditor::keyPressEvent(QKeyEvent *event)
{
    // Qt takes Return in an empty paragraph of a format of its own as leaving that format (as
    // for a list item): no line is opened and what is typed next falls back to the default
    // size and colour. Plain text has no format to leave: Return always opens a line like this one.
    if (event->matches(QKeySequence::InsertParagraphSeparator)) {
        QTextCursor cursor = textCursor();
        cursor.insertBlock(cursor.blockFormat(), m_characters);
        setTextCursor(cursor);
        ensureCursorVisible();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void SourceTextEditor::replaceContent(const QString &text)
{
    m_isReplacing = true;
    QTextDocument *content = document();
    content->clear();
    content->setDocumentMargin(0);
    QTextFrameFormat frame = content->rootFrame()->frameFormat();
    frame.setLeftMargin(m_containerInset.width());
    frame.setRightMargin(m_containerInset.width());
    frame.setTopMargin(m_containerInset.height());
    frame.setBottomMargin(m_containerInset.height());
    content->rootFrame()->setFrameFormat(frame);

    QTextBlockFormat paragraphs;
    paragraphs.setLineHeight(4, QTextBlockFormat::LineDistanceHeight);
    paragraphs.setBottomMargin(6);
    QTextCursor cursor(content);
    cursor.setBlockFormat(paragraphs);
    cursor.setBlockCharFormat(m_characters);
    cursor.insertText(text, m_characters);
    cursor.select(QTextCursor::Document);
    cursor.mergeBlockFormat(paragraphs);
    m_isReplacing = false;
}

void SourceTextEditor::writeBack()
{
    if (m_isReplacing)
        return;
    // A line break typed takes the text's own line end.
    m_text = EditorText::carryEdit(m_text, EditorText::shown(*document()), EditorText::lineEnd({m_text}));
    m_isUpdating = true;
    Q_EMIT textEdited(m_text);
    m_isUpdating = false;
}
