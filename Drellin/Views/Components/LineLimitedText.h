#pragma once

#include <QColor>
#include <QWidget>

// Text that wraps within its width onto at most a given number of lines, the last one cut with
// an ellipsis when the text goes on; its height is that of the lines it shows.
class LineLimitedText : public QWidget
{
    Q_OBJECT

public:
    LineLimitedText(const QString &text, const QFont &font, const QColor &colour, int maximumLines,
                    QWidget *parent = nullptr);

    const QString &text() const { return m_text; }
    void setText(const QString &text);
    // The lines shown at the given width, the last one with its ellipsis when cut.
    QStringList shownLines(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QColor m_colour;
    int m_maximumLines;
};
