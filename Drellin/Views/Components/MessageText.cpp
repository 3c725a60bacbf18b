/*
 * Shows plain text in a read-only text edit that reports its own height for a width, up to a limit
 * past which the scroll bar appears. Heights are measured on a copy of the document, so a layout
 * may ask about other widths without disturbing the shown text. New text, a new alignment or a
 * resize calls updateGeometry, so that the layout asks again.
 */
#include "MessageText.h"

#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>
#include <memory>

MessageText::MessageText(const QFont &font, const QColor &colour, int maximumTextHeight, QWidget *parent)
    : QTextEdit(parent)
    , m_maximumTextHeight(maximumTextHeight)
{
    setReadOnly(true);
    setAcceptRichText(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFont(font);
    // Without a margin the document's height is that of the text alone, which is what
    // heightForWidth compares with the limit.
    document()->setDocumentMargin(0);
    QPalette colours = palette();
    colours.setColor(QPalette::Text, colour);
    // With a clear base and no fill of the viewport, whatever lies behind the text shows through.
    colours.setColor(QPalette::Base, Qt::transparent);
    setPalette(colours);
    viewport()->setAutoFillBackground(false);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void MessageText::setText(const QString &text)
{
    // setPlainText builds new blocks, so the alignment is read first and then put on them again.
    const Qt::Alignment alignment = document()->defaultTextOption().alignment();
    setPlainText(text);
    setTextAlignment(alignment);
}

void MessageText::setTextAlignment(Qt::Alignment alignment)
{
    QTextOption option = document()->defaultTextOption();
    option.setAlignment(alignment);
    document()->setDefaultTextOption(option);
    // Blocks already there keep the alignment they were made with.
    QTextCursor all(document());
    all.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setAlignment(alignment);
    // Merging sets only the alignment and leaves the other properties of each block alone.
    all.mergeBlockFormat(format);
    updateGeometry();
}

int MessageText::heightForWidth(int width) const
{
    // The text laid out at that width, less the frame, on a copy so the shown one stays as it is.
    const std::unique_ptr<QTextDocument> copy(document()->clone());
    // The width is held at 1 or more because a negative text width would turn wrapping off.
    copy->setTextWidth(std::max(1, width - 2 * frameWidth()));
    const int textHeight = int(std::ceil(copy->size().height()));
    // The limit holds for the text and the frame comes on top: a text 500 high with a limit of 200
    // and a frame of 1 gives 202. The height was rounded up, so a text of 40.2 gets 41 and its
    // last line is not clipped.
    return std::min(textHeight, m_maximumTextHeight) + 2 * frameWidth();
}

QSize MessageText::sizeHint() const
{
    const int width = QTextEdit::sizeHint().width();
    return {width, heightForWidth(width)};
}

QSize MessageText::minimumSizeHint() const
{
    return {fontMetrics().averageCharWidth() * 8, fontMetrics().lineSpacing()};
}

void MessageText::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    // A new width gives the text another height.
    updateGeometry();
}
