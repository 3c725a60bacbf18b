#pragma once

#include <QTextEdit>

// A message a dialog must show whole: plain text wrapped at word boundaries, and anywhere within
// a word too long for a line (a path); as tall as the text up to a limit, past which it
// scrolls; selectable and copyable, never editable.
class MessageText : public QTextEdit
{
    Q_OBJECT

public:
    MessageText(const QFont &font, const QColor &colour, int maximumTextHeight, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return toPlainText(); }
    void setTextAlignment(Qt::Alignment alignment);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int m_maximumTextHeight;
};
