/*
 * Draws text in one colour, wrapped to the widget's width and cut to a maximum number of lines,
 * with an ellipsis where text is left out. heightForWidth() and paintEvent() both take their line
 * breaks from layoutLines() and their limit from shownLines(), so the height a layout reserves
 * matches what is painted. A change of text, line limit or font goes through textChanged(), which
 * drops the remembered height; a new colour only repaints.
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
    // Layouts ask heightForWidth() only when the policy announces it.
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
    // The pair goes first: replacing \n and \r one by one would turn "a\r\nb" into two breaks with
    // an empty line between.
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

void LineLimitedLabel::textChanged()
{
    // No widget is -1 wide, so the next heightForWidth() lays the text out again.
    m_cachedWidth = -1;
    updateGeometry();
    update();
}

QList<LineLimitedLabel::Line> LineLimitedLabel::layoutLines(int width) const
{
    QTextLayout layout(m_layoutText, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QList<Line> lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(qMax(1, width));
        lines.append({line.textStart(), line.textLength()});
    }
    layout.endLayout();
    return lines;
}

int LineLimitedLabel::shownLines(int lineCount) const
{
    // A limit of 0 means no limit; a limit of 2 shows 2 of 5 lines, or the single line of a short
    // text.
    return m_maxLines > 0 ? qMin(m_maxLines, lineCount) : lineCount;
}

int LineLimitedLabel::lineCountForWidth(int width) const
{
    return int(layoutLines(width).size());
}

bool LineLimitedLabel::isTruncated() const
{
    const int count = lineCountForWidth(width());
    return shownLines(count) < count;
}

int LineLimitedLabel::heightForWidth(int width) const
{
    if (width != m_cachedWidth) {
        m_cachedWidth = width;
        m_cachedHeight = shownLines(lineCountForWidth(width)) * fontMetrics().lineSpacing();
    }
    return m_cachedHeight;
}

QSize LineLimitedLabel::sizeHint() const
{
    // The width of the longest line as written, so that a short text asks for no more.
    int widest = 0;
    for (const QString &line : m_layoutText.split(QChar::LineSeparator))
        widest = qMax(widest, fontMetrics().horizontalAdvance(line));
    // The spare pixel keeps rounding of the measured width from wrapping the longest line.
    const int width = qMax(1, widest + 1);
    return QSize(width, heightForWidth(width));
}

QSize LineLimitedLabel::minimumSizeHint() const
{
    return QSize(fontMetrics().horizontalAdvance(QStringLiteral("\u2026")) * 2, fontMetrics().lineSpacing());
}

void LineLimitedLabel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        textChanged();
}

void LineLimitedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(m_colour);
    painter.setFont(font());
    const QFontMetrics metrics = fontMetrics();
    const QList<Line> lines = layoutLines(width());
    const int shown = shownLines(int(lines.size()));
    const bool truncated = shown < lines.size();
    for (int i = 0; i < shown; ++i) {
        const Line &line = lines.at(i);
        QString text = m_layoutText.mid(line.start, line.length);
        const bool hardBreak = text.endsWith(QChar::LineSeparator);
        if (hardBreak)
            text.chop(1);
        if (truncated && i == shown - 1) {
            // After a line break the line itself ends in an ellipsis; after a wrap the rest of
            // the text runs on until it no longer fits.
            if (hardBreak)
                text += QStringLiteral("\u2026");
            else
                text = m_layoutText.mid(line.start).replace(QChar::LineSeparator, u' ');
            // elidedText() leaves a text that fits untouched, so the ellipsis added after a line
            // break survives, while a run-on text is cut at the widget's width.
            text = metrics.elidedText(text, Qt::ElideRight, width());
        }
        // The point given is the baseline: with a spacing of 16 and an ascent of 12, the second
        // line sits at 28.
        painter.drawText(QPointF(0, i * metrics.lineSpacing() + metrics.ascent()), text);
    }
}
