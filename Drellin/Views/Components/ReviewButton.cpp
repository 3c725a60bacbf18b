/*
 * Lays an optional symbol and an optional label in a centred row inside a ScaleButton. Both
 * pointers stay null for parts the content left out, so the later text and colour changes test
 * them first.
 */
#include "ReviewButton.h"

#include "Drellin/Views/Components/SymbolIcon.h"
#include "Drellin/Views/Components/Theme.h"

#include <QHBoxLayout>
#include <QLabel>

ReviewButton::ReviewButton(const Content &content, const QColor &colour, const Look &look, QWidget *parent)
    : ScaleButton(parent)
    , m_colour(colour)
{
    setLook(look);
    setText(content.text);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(content.padding);
    row->setSpacing(content.spacing);
    // This stretch and its twin at the end share the spare width, which keeps the parts centred in
    // a wide button.
    row->addStretch(1);
    if (!content.symbol.isEmpty()) {
        m_symbol = new SymbolView(content.symbol, colour, content.symbolSize, this);
        row->addWidget(m_symbol);
    }
    if (content.textSize > 0) {
        m_label = Theme::label(content.text, content.textSize, content.textWeight, colour, this);
        row->addWidget(m_label);
    }
    row->addStretch(1);
}

void ReviewButton::setLabelText(const QString &text)
{
    setText(text);
    if (m_label)
        m_label->setText(text);
}

void ReviewButton::setColour(const QColor &colour)
{
    if (colour == m_colour)
        return;
    m_colour = colour;
    if (m_symbol)
        m_symbol->setColour(colour);
    if (m_label)
        Theme::setLabelColour(m_label, colour);
}
