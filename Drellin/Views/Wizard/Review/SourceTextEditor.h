#pragma once

#include <QSize>
#include <QTextCharFormat>
#include <QTextEdit>

// An editable plain-text field for a string its owner keeps: the owner hands its value in with
// setText and takes every change the user makes from textEdited, which carries the whole new
// text once per change. The text is drawn like a document preview's (line spacing 4, paragraph
// spacing 6, white) at a size and opacity of the owner's choice. A value handed in replaces the
// text only when it differs from what is shown, so the user's own typing never restyles it,
// and the selection stays where it was when it still fits the new text. An edit changes only what
// the user touched: the rest of the string, non-breaking spaces and "\r\n" included, stays exact,
// and a line break typed is written as the string's own line end.
class SourceTextEditor : public QTextEdit
{
    Q_OBJECT
    // The owner's string, both ways: written by the owner, announced on every user edit.
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textEdited)

public:
    explicit SourceTextEditor(const QString &text, qreal fontSize = 14, qreal textOpacity = 0.7,
                              QSize containerInset = QSize(12, 12), QWidget *parent = nullptr);

    qreal fontSize() const { return m_fontSize; }
    qreal textOpacity() const { return m_textOpacity; }
    QSize containerInset() const { return m_containerInset; }

    // The owner's string exactly, special spaces and line breaks as they came.
    const QString &text() const { return m_text; }
    // The owner's value changed from outside.
    void setText(const QString &text);

Q_SIGNALS:
    // The user changed the text; the owner stores it.
    void textEdited(const QString &text);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void replaceContent(const QString &text);
    void writeBack();

    qreal m_fontSize;
    qreal m_textOpacity;
    QSize m_containerInset;
    QString m_text;
    // The size and colour of every character.
    QTextCharFormat m_characters;
    // True while the user's text is being handed to the owner.
    bool m_isUpdating{false};
    // True while a value from outside replaces the text.
    bool m_isReplacing{false};
};
