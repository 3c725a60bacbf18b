/*
 * Wraps a text to the width it is given and paints it within a limit on lines, keeping the shaped
 * layouts by width. New text, a new limit or a new font goes through textChanged, which drops the
 * kept layouts and the natural width and asks for a new geometry and paint; a new colour only
 * repaints. Heights, the truncation check and painting all count lines through layoutFor and
 * shownLines, so the height reported for a width matches what is drawn at it.
 */
#include "LineLimitedLabel.h"

#include <QEvent>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

LineLimitedLabel::LineLimitedLabel(const QString &text, const QFont &font, const QColor &colour, int maxLines,
                                   QWidget *parent)
    : QWidget(parent)
    , m_colour(colour)
    , m_maxLines(qMax(0, maxLines))
{
    setFont(font);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setText(text);
}

void LineLimitedLabel::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    m_layoutText = text;
    // The pair goes first: replaced one by one, the two characters of "a\r\nb" would give two
    // separators and an empty line between a and b.
    m_layoutText.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
    m_layoutText.replace(u'\n', QChar::LineSeparator);
    m_layoutText.replace(u'\r', QChar::LineSeparator);
    textChanged();
}

void LineLimitedLabel::setColour(const QColor &colour)
{
    if (colour == m_colour)
        return;
    m_colour = colour;
    update();
}

void LineLimitedLabel::setMaxLines(int lines)
{
    lines = qMax(0, lines);
    if (lines == m_maxLines)
        return;
    m_maxLines = lines;
    textChanged();
}

// The kept layouts must go before updateGeometry, since the size queries that follow would
// otherwise be answered from the old text or font.
void LineLimitedLabel::textChanged()
{
    m_layouts.clear();
    m_naturalWidth.reset();
    updateGeometry();
    update();
}

// Returns the layout for a width, shaping the text only when none is kept for it. The reference
// points into m_layouts, so it holds only until the next call here or to textChanged. Widths below
// 1 count as 1.
const LineLimitedLabel::Layout &LineLimitedLabel::layoutFor(int width) const
{
    width = qMax(1, width);
    for (qsizetype i = 0; i < m_layouts.size(); ++i) {
        if (m_layouts.at(i).width == width) {
            // A layout that is found moves to the front, which keeps the list in order of last
            // use, so the one dropped at the end below is the one unused for longest.
            m_layouts.move(i, 0);
            return m_layouts.first();
        }
    }
    auto layout = std::make_shared<QTextLayout>(m_layoutText, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    // Lines are placed by the font's line spacing and not by their own heights, because
    // heightForWidth multiplies by the same spacing. With a spacing of 16 the third line starts at
    // 32 and three lines take 48.
    const int lineSpacing = fontMetrics().lineSpacing();
    layout->beginLayout();
    int y = 0;
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += lineSpacing;
    }
    layout->endLayout();
    m_layouts.prepend({width, std::move(layout)});
    if (m_layouts.size() > 3)
        m_layouts.removeLast();
    return m_layouts.first();
}

int LineLimitedLabel::shownLines(int lineCount) const
{
    // A limit of 2 on 5 lines shows 2, a limit of 8 shows all 5, and a limit of 0 leaves the count
    // as it is.
    return m_maxLines > 0 ? qMin(m_maxLines, lineCount) : lineCount;
}

int LineLimitedLabel::lineCountForWidth(int width) const
{
    return layoutFor(width).lines->lineCount();
}

bool LineLimitedLabel::isTruncated() const
{
    const int count = lineCountForWidth(width());
    return shownLines(count) < count;
}

int LineLimitedLabel::heightForWidth(int width) const
{
    return shownLines(lineCountForWidth(width)) * fontMetrics().lineSpacing();
}

QSize LineLimitedLabel::sizeHint() const
{
    // The width of the longest line as written, so that a short text asks for no more.
    if (!m_naturalWidth) {
        int widest = 0;
        for (const QString &line : m_layoutText.split(QChar::LineSeparator))
            widest = qMax(widest, fontMetrics().horizontalAdvance(line));
        // The extra pixel leaves room for fractions lost in the whole-number advance, which could
        // otherwise wrap the longest line.
        m_naturalWidth = widest + 1;
    }
    return QSize(*m_naturalWidth, heightForWidth(*m_naturalWidth));
}

QSize LineLimitedLabel::minimumSizeHint() const
{
    return QSize(fontMetrics().horizontalAdvance(QStringLiteral("\u2026")) * 2, fontMetrics().lineSpacing());
}

void LineLimitedLabel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The kept layouts were shaped with the previous font.
    if (event->type() == QEvent::FontChange)
        textChanged();
}

void LineLimitedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(m_colour);
    painter.setFont(font());
    const QFontMetrics metrics = fontMetrics();
    const QTextLayout &layout = *layoutFor(width()).lines;
    const int count = layout.lineCount();
    const int shown = shownLines(count);
    for (int i = 0; i < shown; ++i) {
        const QTextLine line = layout.lineAt(i);
        if (shown == count || i < shown - 1) {
            line.draw(&painter, QPointF(0, 0));
            continue;
        }
        // The last shown line of a longer text: after a line break the line itself ends in an
        // ellipsis; after a wrap the rest of the text runs on until it no longer fits.
        QString text = m_layoutText.mid(line.textStart(), line.textLength());
        if (text.endsWith(QChar::LineSeparator)) {
            text.chop(1);
            text += QStringLiteral("\u2026");
        } else {
            text = m_layoutText.mid(line.textStart()).replace(QChar::LineSeparator, u' ');
        }
        painter.drawText(QPointF(0, i * metrics.lineSpacing() + metrics.ascent()),
                         metrics.elidedText(text, Qt::ElideRight, width()));
    }
}
