#pragma once

#include <QColor>
#include <QList>
#include <QWidget>

#include <memory>
#include <optional>

class QTextLayout;

// A text that wraps to the width it is given, at word boundaries and inside words too long for
// a line, and shows at most `maxLines` lines (0: all), ending the last shown line with an
// ellipsis when more text follows. Line breaks in the text are kept.
class LineLimitedLabel : public QWidget
{
    Q_OBJECT

public:
    LineLimitedLabel(const QString &text, const QFont &font, const QColor &colour, int maxLines = 0,
                     QWidget *parent = nullptr);

    const QString &text() const { return m_text; }
    void setText(const QString &text);
    const QColor &colour() const { return m_colour; }
    void setColour(const QColor &colour);
    int maxLines() const { return m_maxLines; }
    void setMaxLines(int lines);

    // The number of lines the text takes at `width` before the limit applies.
    int lineCountForWidth(int width) const;
    // Whether the text at the current width has more lines than it shows.
    bool isTruncated() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // The text laid out at one width. Shaping text is the costly part of a list of rows, so the
    // last few layouts are kept: layout passes ask for the same widths again, and painting
    // draws the shaped lines of the current width.
    struct Layout
    {
        int width;
        std::shared_ptr<QTextLayout> lines;
    };
    const Layout &layoutFor(int width) const;
    int shownLines(int lineCount) const;
    void textChanged();

    QString m_text;
    // The text as the layout reads it: line breaks as line separators.
    QString m_layoutText;
    QColor m_colour;
    int m_maxLines;
    mutable QList<Layout> m_layouts;
    mutable std::optional<int> m_naturalWidth;
};
