/*
 * Builds ready-styled pieces for the settings views, so that they look alike. Functions that
 * return a widget make it a child of the given parent. Those that return a layout give it no
 * owner, so the caller has to add it to a layout of its own, although the labels inside already
 * belong to the parent.
 */
#include "SettingsControls.h"

#include "Drellin/Utilities/BrandColors.h"
#include "Drellin/Views/Components/Glass.h"
#include "Drellin/Views/Components/RoundedBox.h"
#include "Drellin/Views/Components/SymbolIcon.h"
#include "Drellin/Views/Components/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace BrandColors;

namespace SettingsControls {

// One colour and one size from the style serve both the symbol and the text.
ScaleButton *labelledButton(const QString &name, const QString &symbol, const QString &text,
                            const ButtonStyle &style, QWidget *parent)
{
    auto *button = new ScaleButton(parent);
    button->setObjectName(name);
    button->setLook(style.look);
    auto *layout = new QHBoxLayout(button);
    layout->setContentsMargins(style.padding);
    layout->setSpacing(style.spacing);
    layout->addWidget(new SymbolView(symbol, style.colour, style.fontSize, button));
    auto *label = Theme::label(text, style.fontSize, style.weight, style.colour, button);
    label->setObjectName(QStringLiteral("buttonText"));
    layout->addWidget(label);
    // Measured once the padding, spacing and both parts are in place. The size is then fixed, so
    // changing the text later does not resize the button.
    button->setFixedSize(layout->sizeHint());
    return button;
}

ScaleButton::Look glass(qreal cornerRadius)
{
    return Glass::buttonLook(Glass::Kind::regular, cornerRadius, brandPrimary());
}

RoundedBox *infoBox(const QString &name, const QColor &colour, const QString &text, QWidget *parent)
{
    auto *box = new RoundedBox(withAlpha(colour, 0.1), withAlpha(colour, 0.2), 10, parent);
    box->setObjectName(name);
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(12);
    // Kept at the top, so the symbol stays beside the start of a text taller than itself.
    layout->addWidget(new SymbolView(QStringLiteral("info.circle.fill"), colour, 16, box), 0, Qt::AlignTop);
    layout->addWidget(Theme::label(text, 12, QFont::Normal, white(0.6), box, true), 1);
    return box;
}

QBoxLayout *titledRow(const QString &title, const QString &description, QWidget *control, QWidget *parent)
{
    auto *row = new QHBoxLayout;
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(Theme::label(title, 13, QFont::Medium, Qt::white, parent));
    texts->addWidget(Theme::label(description, 11, QFont::Normal, white(0.5), parent, true));
    // The texts take all the spare width, which puts the control at the right end of the row.
    row->addLayout(texts, 1);
    row->addWidget(control, 0, Qt::AlignVCenter);
    return row;
}

// Both pointers must be valid, as they are written without a check. The labels start blank for the
// caller to fill; a name of "words" gives "wordsNumber" and "wordsCaption".
QBoxLayout *figure(const QString &name, QLabel **number, QLabel **caption, QWidget *parent)
{
    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    *number = Theme::label(QString(), 24, QFont::Bold, Qt::white, parent);
    (*number)->setObjectName(name + QStringLiteral("Number"));
    *caption = Theme::label(QString(), 12, QFont::Normal, white(0.5), parent);
    (*caption)->setObjectName(name + QStringLiteral("Caption"));
    column->addWidget(*number);
    column->addWidget(*caption);
    return column;
}

} // namespace SettingsControls
