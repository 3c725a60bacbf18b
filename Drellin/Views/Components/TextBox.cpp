/*
 * Shows a long text under a small title, swapping in a dimmed italic placeholder when the text is
 * blank. The constructor builds the column and hands the content label to showText, which asks
 * placeholder what to display. The original text stays in m_text, apart from what the label shows.
 */
#include "TextBox.h"

#include "Drellin/Utilities/BrandColors.h"
#include "Drellin/Views/Components/LineLimitedLabel.h"
#include "Drellin/Views/Components/Theme.h"

#include <QVBoxLayout>

using namespace BrandColors;

TextBox::TextBox(const QString &title, const QString &text, QWidget *parent)
    : RoundedBox(BrandColors::grey(0.17), BrandColors::white(0.1), 8, parent)
    , m_title(title)
    , m_text(text)
{
    setObjectName(QStringLiteral("textBox"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(4);
    auto *titleLabel = new ElidedLabel(title, Theme::font(11), white(0.6), this);
    titleLabel->setObjectName(QStringLiteral("textBoxTitle"));
    column->addWidget(titleLabel);
    m_content = new LineLimitedLabel(QString(), Theme::font(13), Qt::white, 0, this);
    m_content->setObjectName(QStringLiteral("textBoxContent"));
    showText(m_content, text, Qt::white);
    column->addWidget(m_content);
}

std::optional<QString> TextBox::placeholder(const QString &text)
{
    // White space counts as blank, so "  " passes this test and gets the white-space wording,
    // while "" gets the empty one.
    if (!text.trimmed().isEmpty())
        return std::nullopt;
    return text.isEmpty() ? QStringLiteral("[Empty - no translation needed]")
                          : QStringLiteral("[Whitespace only]");
}

void TextBox::showText(LineLimitedLabel *label, const QString &text, const QColor &colour)
{
    const std::optional<QString> blank = placeholder(text);
    // Compared in both directions, so a reused label turns upright again once it receives real
    // text.
    if (label->font().italic() != blank.has_value()) {
        QFont font = label->font();
        font.setItalic(blank.has_value());
        label->setFont(font);
    }
    label->setText(blank.value_or(text));
    label->setColour(blank ? white(0.4) : colour);
}

QString TextBox::shownText() const
{
    return m_content->text();
}

bool TextBox::showsPlaceholder() const
{
    // Judged from m_text, since a real text could read exactly like a placeholder.
    return placeholder(m_text).has_value();
}
