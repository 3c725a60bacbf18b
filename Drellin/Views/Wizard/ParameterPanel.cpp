/*
 * Builds the widgets that edit one translation parameter, and the short texts that sum up a file's
 * size and settings. parameterSection() picks a chip grid or a text box, both under the same
 * header. Their handlers write each change straight into the shared parameter, which the captured
 * shared pointers keep alive as long as the connections last. The chips also listen to the
 * parameter and follow a selection made elsewhere, whereas the text box reads its value once, when
 * it is built.
 */
#include "ParameterPanel.h"

#include "Drellin/Utilities/BrandColors.h"
#include "Drellin/Views/Wizard/IntakeControls.h"
#include "Drellin/Views/Components/RoundedBox.h"
#include "Drellin/Views/Components/SymbolIcon.h"
#include "Drellin/Views/Components/Theme.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

using namespace BrandColors;

namespace {

QWidget *sectionHeader(const TranslationParameter &parameter, QWidget *parent)
{
    auto *header = new QWidget(parent);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(Theme::label(parameter.title(), 13, QFont::DemiBold, Qt::white, header));
    auto *info = new SymbolView(QStringLiteral("info.circle"), white(0.6), 12, header);
    // The icon has to take mouse events itself: a widget transparent to them is passed over, and
    // hovering would not reach it.
    info->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    info->setObjectName(QStringLiteral("parameterInfo"));
    new TooltipHoverView(info, parameter.description());
    row->addWidget(info);
    row->addStretch(1);
    return header;
}

// Sets the look and the checked state together so that the two can't drift apart. It runs when a
// chip is built, after a click and when the parameter's selection changes.
void styleChip(ScaleButton *chip, bool selected)
{
    const QColor brand = brandPrimary();
    chip->setLook({selected ? withAlpha(brand, 0.15) : white(0.06),
                   selected ? withAlpha(brand, 0.3) : white(0.08), 12});
    chip->setChecked(selected);
}

QWidget *choiceSection(const std::shared_ptr<TranslationParameter> &parameter, QWidget *parent)
{
    auto *section = new QWidget(parent);
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(sectionHeader(*parameter, section));

    auto *grid = new QGridLayout;
    grid->setSpacing(12);
    const QList<TranslationParameterChoice> choices = parameter->choices();
    // An odd number of choices gets three columns, an even one two: 3 choices fill one row, 4 make
    // two rows of 2, and 5 make a row of 3 and a row of 2. A single choice takes a third of the
    // width, and no choices leave the grid empty.
    const int columns = choices.size() % 2 == 1 ? 3 : 2;
    // Equal stretches share spare width evenly between the columns, including one that has no chip
    // in the last row.
    for (int c = 0; c < columns; ++c)
        grid->setColumnStretch(c, 1);
    QList<ScaleButton *> chips;
    for (int index = 0; index < choices.size(); ++index) {
        const TranslationParameterChoice &choice = choices.at(index);
        auto *chip = new ScaleButton(section);
        chip->setObjectName(QStringLiteral("choiceChip"));
        chip->setCheckable(true);
        chip->setProperty("choiceName", choice.name);
        auto *label = new QVBoxLayout(chip);
        label->setContentsMargins(16, 16, 16, 16);
        label->setSpacing(8);
        if (choice.icon)
            label->addWidget(Theme::label(*choice.icon, 20, QFont::Normal, Qt::white, chip));
        label->addWidget(Theme::label(choice.name, 13, QFont::DemiBold, Qt::white, chip));
        label->addWidget(Theme::label(choice.description, 11, QFont::Normal, white(0.5), chip, true));
        // Chips in one row can differ in text length; the stretch takes up the spare height below
        // the texts and keeps them at the top.
        label->addStretch(1);
        styleChip(chip, index == parameter->selectedIndex());
        // A checkable button has already flipped its own state when clicked arrives, so a click on
        // the selected chip has just unchecked it. Restyling from the parameter's index after the
        // write puts that right without relying on a change signal.
        QObject::connect(chip, &QAbstractButton::clicked, chip, [parameter, index, chip] {
            parameter->setSelectedIndex(index);
            // A click on the selected chip keeps it selected.
            styleChip(chip, parameter->selectedIndex() == index);
        });
        // Fills the grid row by row: with three columns, index 4 lands in row 1, column 1, both
        // counted from 0.
        grid->addWidget(chip, index / columns, index % columns);
        chips.append(chip);
    }
    // Restyles every chip, so the one that was selected before is cleared as the new one is
    // marked. The section is the context object, so the connection ends with it and the captured
    // chip pointers, which are its children, aren't used afterwards.
    QObject::connect(parameter.get(), &TranslationParameter::selectedIndexChanged, section,
                     [parameter, chips] {
                         for (int index = 0; index < chips.size(); ++index)
                             styleChip(chips.at(index), index == parameter->selectedIndex());
                     });
    column->addLayout(grid);
    return section;
}

QWidget *textSection(const std::shared_ptr<TranslationParameter> &parameter, QWidget *parent)
{
    auto *section = new QWidget(parent);
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(sectionHeader(*parameter, section));

    auto *box = new RoundedBox(white(0.06), white(0.1), 12, section);
    box->setMinimumHeight(80);
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(1, 1, 1, 1);
    auto *editor = new QPlainTextEdit(box);
    editor->setObjectName(QStringLiteral("contextEditor"));
    editor->setFont(Theme::font(13));
    editor->setFrameShape(QFrame::NoFrame);
    editor->setMinimumHeight(80);
    // Set before textChanged is connected, so that filling the editor does not write the text back
    // into the parameter.
    editor->setPlainText(parameter->textValue());
    editor->setPlaceholderText(
        QStringLiteral("Add any specific instructions for this translation (e.g., target "
                       "audience, style preferences, terminology)"));
    editor->document()->setDocumentMargin(8);
    // A transparent base, together with the viewport's background fill turned off below, lets the
    // rounded box show through in place of the editor's own rectangle.
    QPalette palette = editor->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::PlaceholderText, white(0.4));
    editor->setPalette(palette);
    editor->viewport()->setAutoFillBackground(false);
    // Hands over the whole text at each change, so the parameter is up to date without a separate
    // save step.
    QObject::connect(editor, &QPlainTextEdit::textChanged, editor,
                     [parameter, editor] { parameter->setTextValue(editor->toPlainText()); });
    boxLayout->addWidget(editor);
    column->addWidget(box);
    column->addWidget(
        Theme::label(QStringLiteral("Optional: Provide context specific to this file's translation"), 11,
                     QFont::Normal, white(0.6), section));
    return section;
}

} // namespace

namespace ParameterPanel {

QWidget *parameterSection(const std::shared_ptr<TranslationParameter> &parameter, QWidget *parent)
{
    // Any type other than textInput gets the choice grid, so a new kind of parameter needs its own
    // branch here.
    if (parameter->parameterType() == TranslationParameterType::textInput)
        return textSection(parameter, parent);
    return choiceSection(parameter, parent);
}

// Bytes are shown whole, larger sizes with one decimal: 1023 gives "1023 B", 1536 gives "1.5 KB"
// and 1572864 gives "1.5 MB". MB is the largest unit, so 2 GB reads "2048.0 MB". A size that is
// not known is kept apart from 0, which gives "0 B".
QString formatFileSize(std::optional<qint64> size)
{
    if (!size)
        return QStringLiteral("Unknown size");
    if (*size < 1024)
        return QString::number(*size) + QStringLiteral(" B");
    if (*size < 1048576)
        return QString::asprintf("%.1f KB", double(*size) / 1024.0);
    return QString::asprintf("%.1f MB", double(*size) / 1048576.0);
}

QString getConfigSummary(const File &file)
{
    QStringList parts;
    // The parts keep the order of the configuration's parameters.
    for (const auto &parameter : file.configuration()->translationParameters()) {
        if (parameter->parameterType() == TranslationParameterType::choice) {
            const auto choices = parameter->choices();
            const int index = parameter->selectedIndex();
            // An index outside the choices has no name to show.
            if (index >= 0 && index < choices.size())
                parts.append(choices.at(index).name);
        } else if (!parameter->textValue().trimmed().isEmpty()) {
            // Only the presence of a text is told, not its words; one made of nothing but white
            // space counts as empty.
            parts.append(QStringLiteral("With context"));
        }
    }
    return parts.isEmpty() ? QStringLiteral("No configuration") : parts.join(QStringLiteral(" • "));
}

} // namespace ParameterPanel
