/*
 * Builds a button by laying a styled label inside a ScaleButton and fixing its size to fit.
 */
#include "TextButton.h"

#include "Drellin/Views/Components/ScaleButton.h"
#include "Drellin/Views/Components/Theme.h"

#include <QHBoxLayout>
#include <QLabel>

namespace TextButton {

ScaleButton *make(const QString &text, const Style &style, QWidget *parent)
{
    auto *button = new ScaleButton(parent);
    button->setObjectName(text);
    button->setLook({style.fill, Qt::transparent, style.cornerRadius});
    auto *layout = new QHBoxLayout(button);
    layout->setContentsMargins(style.padding);
    layout->addWidget(
        Theme::label(text, style.fontSize, static_cast<QFont::Weight>(style.weight), style.text, button), 0,
        Qt::AlignCenter);
    // Must follow addWidget, as the hint includes the label: default padding adds 32 to its width
    // and 24 to its height.
    button->setFixedSize(layout->sizeHint());
    return button;
}

} // namespace TextButton
