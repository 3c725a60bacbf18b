/*
 * Cuts a text into the strings that fit a width and a limit on lines, and paints them one below
 * the other. Both heightForWidth and paintEvent go by shownLines, so the height and the drawn
 * lines agree. It lays the text out anew on each call and keeps nothing between calls, so a change
 * of text has no stored layout to clear.
 */
#include "LineLimitedText.h"

#include <QPainter>
#include <QTextLayout>

LineLimitedText::LineLimitedText(const QString &text, const QFont &font, const QColor &colour,
                                 int maximumLines, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_colour(colour)
    , m_maximumLines(qMax(1, maximumLines))
{
    setFont(font);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void LineLimitedText::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    updateGeometry();
    update();
}

QStringList LineLimitedText::shownLines(int width) const
{
    QStringList lines;
    if (m_text.isEmpty() || width <= 0)
        return lines;
    // Line breaks of the text itself count as the ends of lines.
    QString flowed = m_text;
    flowed.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(flowed, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // The limit is at least 1, so this is reached on the first line at the earliest; with a
        // limit of 3 it is the third. A rest that fits the width comes back from elidedText
        // unchanged.
        if (lines.size() == m_maximumLines - 1) {
            // The last line allowed takes the rest, cut to the width.
            QString rest = flowed.mid(line.textStart());
            // A line break further on means hidden text even when this line fits, so the ellipsis
            // is added by hand: "a\nb" with a limit of 1 gives "a…". If the line is too wide as
            // well, elidedText cuts it to one ellipsis at the width.
            const bool more = rest.contains(QChar::LineSeparator);
            rest = rest.section(QChar::LineSeparator, 0, 0);
            const QString cut = fontMetrics().elidedText(more ? rest + QStringLiteral("\u2026") : rest,
                                                         Qt::ElideRight, width);
            lines.append(cut);
            break;
        }
        // textLength counts the separator that ends a line, and it is not meant to be drawn.
        lines.append(flowed.mid(line.textStart(), line.textLength()).remove(QChar::LineSeparator));
    }
    layout.endLayout();
    return lines;
}

int LineLimitedText::heightForWidth(int width) const
{
    // An empty text has no lines but still takes the height of one.
    return qMax<qsizetype>(1, shownLines(width).size()) * fontMetrics().lineSpacing();
}

QSize LineLimitedText::sizeHint() const
{
    // A text 100 wide asks for 102; one 800 wide asks for 600 and wraps, with the height worked
    // out for that width.
    const int width = qMin(fontMetrics().horizontalAdvance(m_text) + 2, 600);
    return QSize(width, heightForWidth(width));
}

QSize LineLimitedText::minimumSizeHint() const
{
    return QSize(fontMetrics().horizontalAdvance(QStringLiteral("\u2026")) * 3, fontMetrics().lineSpacing());
}

void LineLimitedText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(m_colour);
    int y = 0;
    for (const QString &line : shownLines(width())) {
        painter.drawText(QRect(0, y, width(), fontMetrics().lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter,
                         line);
        y += fontMetrics().lineSpacing();
    }
}
