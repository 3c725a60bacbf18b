#pragma once

#include "Drellin/Views/Components/RoundedBox.h"

#include <optional>

class LineLimitedLabel;

// A small titled panel holding one long text of a unit, wrapped without a line limit. A text
// that is blank shows a placeholder in its place: "[Whitespace only]" when it holds only white
// space, "[Empty - no translation needed]" when it is empty.
class TextBox : public RoundedBox
{
    Q_OBJECT

public:
    TextBox(const QString &title, const QString &text, QWidget *parent = nullptr);

    const QString &title() const { return m_title; }
    const QString &text() const { return m_text; }
    // What the panel shows: the text itself, or its placeholder.
    QString shownText() const;
    bool showsPlaceholder() const;

    // The placeholder of a blank text; none when the text has something to show.
    static std::optional<QString> placeholder(const QString &text);
    // Puts `text` into `label` in `colour`, or its placeholder in italics at white 0.4.
    static void showText(LineLimitedLabel *label, const QString &text, const QColor &colour);

private:
    QString m_title;
    QString m_text;
    LineLimitedLabel *m_content;
};
