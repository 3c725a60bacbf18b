/*
 * Draws one glossary term with two faces stacked in a single layout: a display built at once, and
 * a form built the first time the row is edited. The display reads m_entry, while typing in the
 * form changes only m_editedEntry, which setEditing fills from m_entry whenever editing starts.
 * Saving emits that copy and leaves m_entry alone, so the display shows the new text only after
 * setEntry is called with it. The builders make blank widgets; refreshDisplay and loadEditor fill
 * them and must run after them.
 */
#include "GlossaryEntryRow.h"

#include "Drellin/Utilities/BrandColors.h"
#include "Drellin/Views/Components/ScaleButton.h"
#include "Drellin/Views/Components/SymbolIcon.h"
#include "Drellin/Views/Components/TextButton.h"
#include "Drellin/Views/Components/Theme.h"
#include "Drellin/Views/Settings/SettingsControls.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <algorithm>

using namespace BrandColors;
using Constants::Language;

namespace {

// Filled translations past this many are counted in one last chip: six of them give four chips and
// "+2".
constexpr int chipLimit = 4;

// The field has no frame or background of its own, because fieldBox draws the box around it.
QLineEdit *termField(const QString &placeholder, int size, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setPlaceholderText(placeholder);
    field->setFont(Theme::font(size));
    field->setFrame(false);
    field->setStyleSheet(
        QStringLiteral("QLineEdit { background: transparent; color: white; border: none; }"));
    return field;
}

// A field on the grey input box of the form.
RoundedBox *fieldBox(QWidget *field, const QMargins &padding, const QColor &border, QWidget *parent)
{
    auto *box = new RoundedBox(grey(0.22), border, 8, parent);
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(padding);
    layout->setSpacing(8);
    // The field was made as a child of the form; the box takes it over, so it moves and is deleted
    // with the box.
    field->setParent(box);
    layout->addWidget(field, 1);
    return box;
}

// A label's font can only be read in place, so the spacing is set on a copy that is then handed
// back.
QLabel *sectionLabel(const QString &text, QWidget *parent)
{
    auto *label = Theme::label(text, 11, QFont::DemiBold, white(0.6), parent);
    QFont font = label->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    label->setFont(font);
    return label;
}

// An empty pill; refreshDisplay fills its layout with either a flag and a translation or the "+n"
// count.
QWidget *chip(QWidget *parent)
{
    auto *box = new RoundedBox(white(0.06), Qt::transparent, 6, parent);
    box->setObjectName(QStringLiteral("translationChip"));
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(4);
    return box;
}

} // namespace

GlossaryEntryRow::GlossaryEntryRow(const GlossaryEntry &entry, bool isEditing,
                                   QList<Constants::Language> availableLanguages, QWidget *parent)
    : RoundedBox(grey(0.17), white(0.08), 12, parent)
    , m_entry(entry)
    , m_editedEntry(entry)
    , m_availableLanguages(std::move(availableLanguages))
{
    setObjectName(QStringLiteral("glossaryEntryRow"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_display = buildDisplay();
    layout->addWidget(m_display);
    // The labels and the chip holder exist only from here on, so the texts cannot be filled in any
    // earlier.
    refreshDisplay();
    // m_isEditing is still false here, so a row made for editing counts as a fresh start and has
    // its form built and loaded.
    setEditing(isEditing);
}

QWidget *GlossaryEntryRow::buildDisplay()
{
    auto *display = new QWidget(this);
    auto *row = new QHBoxLayout(display);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(16);

    auto *termColumn = new QWidget(display);
    termColumn->setMinimumWidth(120);
    auto *termLayout = new QVBoxLayout(termColumn);
    termLayout->setContentsMargins(0, 0, 0, 0);
    termLayout->setSpacing(4);
    m_term = Theme::label(QString(), 14, QFont::Medium, Qt::white, termColumn, true);
    m_term->setObjectName(QStringLiteral("glossaryTerm"));
    m_note = Theme::label(QString(), 11, QFont::Normal, white(0.4), termColumn);
    m_note->setObjectName(QStringLiteral("glossaryNote"));
    // This is also the width at which refreshDisplay shortens the note.
    m_note->setMaximumWidth(240);
    termLayout->addWidget(m_term);
    termLayout->addWidget(m_note);
    row->addWidget(termColumn);
    row->addWidget(new SymbolView(QStringLiteral("arrow.right"), white(0.3), 11, display));

    m_chips = new QWidget(display);
    auto *chips = new QHBoxLayout(m_chips);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(8);
    row->addWidget(m_chips);
    // The stretch takes up the spare width, which keeps the buttons at the right edge however few
    // chips there are.
    row->addStretch(1);

    auto *edit = new ScaleButton(display);
    edit->setObjectName(QStringLiteral("editTermButton"));
    edit->setAccessibleName(QStringLiteral("Edit term"));
    edit->setFixedSize(28, 28);
    edit->setLook({white(0.06), Qt::transparent, 6});
    centredSymbol(edit, QStringLiteral("pencil"), white(0.5), 12);
    connect(edit, &QAbstractButton::clicked, this, &GlossaryEntryRow::editRequested);
    auto *remove = new ScaleButton(display);
    remove->setObjectName(QStringLiteral("deleteTermButton"));
    remove->setAccessibleName(QStringLiteral("Delete term"));
    remove->setFixedSize(28, 28);
    remove->setLook({withAlpha(red(), 0.08), Qt::transparent, 6});
    centredSymbol(remove, QStringLiteral("trash"), withAlpha(red(), 0.7), 12);
    connect(remove, &QAbstractButton::clicked, this, &GlossaryEntryRow::deleteRequested);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(4);
    buttons->addWidget(edit);
    buttons->addWidget(remove);
    row->addLayout(buttons);
    return display;
}

// Called once, by setEditing; the form is kept and hidden between edits. The fields start blank
// until loadEditor runs.
QWidget *GlossaryEntryRow::buildEditor()
{
    auto *editor = new QWidget(this);
    auto *column = new QVBoxLayout(editor);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);
    // Adds a titled block at the foot of the form and returns its layout for the field, so the
    // order of the calls is the order on screen.
    const auto section = [editor, column](const QString &label) {
        auto *block = new QVBoxLayout;
        block->setSpacing(6);
        block->addWidget(sectionLabel(label, editor));
        column->addLayout(block);
        return block;
    };

    m_sourceField = termField(QStringLiteral("Enter source term..."), 14, editor);
    m_sourceField->setObjectName(QStringLiteral("sourceTermField"));
    // textEdited fires for typing but not for setText, so loading the form does not write back
    // into the copy.
    connect(m_sourceField, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_editedEntry.sourceTerm = text;
        // Of the three kinds of field only the source term decides canSave, so the others leave
        // the button alone.
        refreshSaveButton();
    });
    section(QStringLiteral("Source Term"))
        ->addWidget(fieldBox(m_sourceField, {12, 8, 12, 8}, white(0.1), editor));

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    for (int i = 0; i < m_availableLanguages.size(); ++i) {
        const Language language = m_availableLanguages.at(i);
        auto *field = termField(Constants::name(language), 13, editor);
        field->setObjectName(QStringLiteral("translationField-") + Constants::rawValue(language));
        // The language is captured by value, since the loop's variable is gone by the time anyone
        // types.
        connect(field, &QLineEdit::textEdited, this, [this, language](const QString &text) {
            // An emptied field keeps its language, with an empty text.
            m_editedEntry.translations.insert(language, text);
        });
        m_translationFields.insert(language, field);
        RoundedBox *cell = fieldBox(field, {10, 7, 10, 7}, white(0.08), editor);
        // The flag goes in front of the field. The cast holds because fieldBox gives each box a
        // QHBoxLayout.
        static_cast<QHBoxLayout *>(cell->layout())->insertWidget(0, Theme::flag(language, 13, cell));
        // Two cells to a line: the fifth language, i = 4, lands in row 2, column 0.
        grid->addWidget(cell, i / 2, i % 2);
    }
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    section(QStringLiteral("Translations"))->addLayout(grid);

    m_noteField = termField(QStringLiteral("Context or usage notes..."), 13, editor);
    m_noteField->setObjectName(QStringLiteral("noteField"));
    connect(m_noteField, &QLineEdit::textEdited, this,
            [this](const QString &text) { m_editedEntry.note = text; });
    section(QStringLiteral("Note (optional)"))
        ->addWidget(fieldBox(m_noteField, {12, 8, 12, 8}, white(0.1), editor));

    auto *footer = new QHBoxLayout;
    footer->setSpacing(8);
    footer->addStretch(1);
    auto *cancel = TextButton::make(QStringLiteral("Cancel"),
                                    {12, QFont::Medium, white(0.7), white(0.08), 8, {16, 8, 16, 8}}, editor);
    connect(cancel, &QAbstractButton::clicked, this, &GlossaryEntryRow::cancelRequested);
    footer->addWidget(cancel);
    m_saveButton = TextButton::make(
        QStringLiteral("Save"), {12, QFont::DemiBold, Qt::white, Qt::transparent, 8, {20, 8, 20, 8}}, editor);
    m_saveButton->setLook(SettingsControls::glass(8));
    connect(m_saveButton, &QAbstractButton::clicked, this, [this] {
        // Asked again at the click, so a blank term is not emitted whatever state the button is
        // in.
        if (canSave())
            Q_EMIT saveRequested(m_editedEntry);
    });
    footer->addWidget(m_saveButton);
    column->addLayout(footer);
    return editor;
}

// The display is refreshed even while the form hides it, so it is up to date when editing ends.
void GlossaryEntryRow::setEntry(const GlossaryEntry &entry)
{
    m_entry = entry;
    refreshDisplay();
}

void GlossaryEntryRow::setEditing(bool editing)
{
    if (editing && !m_editor) {
        m_editor = buildEditor();
        layout()->addWidget(m_editor);
        m_isEditing = false;
    }
    // Only the change from shown to editing loads the form. A repeated setEditing(true) keeps what
    // was typed, and cancelling needs no undo, as the next start overwrites the copy.
    if (editing && !m_isEditing) {
        m_editedEntry = m_entry;
        loadEditor();
    }
    m_isEditing = editing;
    // A hidden widget takes no room in the layout, so the row is as tall as the face it shows.
    m_display->setVisible(!editing);
    if (m_editor)
        m_editor->setVisible(editing);
    setColours(grey(0.17), editing ? withAlpha(brandPrimary(), 0.5) : white(0.08));
}

bool GlossaryEntryRow::canSave() const
{
    // Judged as the term will be kept, so pasted line breaks alone do not make a term.
    return !GlossaryEntry::onOneLine(m_editedEntry.sourceTerm).isEmpty();
}

// Each text is the language code, one space and the translation, and refreshDisplay splits it
// again at the first space. A change to this format must be made in both places.
QStringList GlossaryEntryRow::chipTexts() const
{
    QList<std::pair<QString, QString>> shown;
    for (auto it = m_entry.translations.cbegin(); it != m_entry.translations.cend(); ++it) {
        // A field emptied in the form stays in the map with an empty text, so it is skipped here
        // and does not count towards "+n".
        if (!it.value().isEmpty())
            shown.append({Constants::rawValue(it.key()), it.value()});
    }
    // Plain code-point order of the codes: "de" < "en-AU" < "es-ES" < "fr" < "fr-CA".
    std::sort(shown.begin(), shown.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QStringList texts;
    // The type is spelled out because std::min needs both arguments alike, and chipLimit is an
    // int.
    for (qsizetype i = 0; i < std::min<qsizetype>(shown.size(), chipLimit); ++i)
        texts << shown.at(i).first + u' ' + shown.at(i).second;
    if (shown.size() > chipLimit)
        texts << u'+' + QString::number(shown.size() - chipLimit);
    return texts;
}

void GlossaryEntryRow::refreshDisplay()
{
    const bool untitled = m_entry.sourceTerm.isEmpty();
    m_term->setText(untitled ? QStringLiteral("Untitled") : m_entry.sourceTerm);
    Theme::setLabelColour(m_term, untitled ? white(0.4) : QColor(Qt::white));
    // Shortened to the maximum width rather than the current one, which is not settled before the
    // row is laid out. The tooltip keeps the whole note.
    m_note->setText(
        QFontMetrics(m_note->font()).elidedText(m_entry.note, Qt::ElideRight, m_note->maximumWidth()));
    m_note->setToolTip(m_entry.note);
    m_note->setVisible(!m_entry.note.isEmpty());

    auto *chips = static_cast<QHBoxLayout *>(m_chips->layout());
    // takeAt hands the item over, and deleting an item does not delete its widget, so both go
    // here. The chip's flag and label are its children and go with it.
    while (QLayoutItem *item = chips->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const QString &text : chipTexts()) {
        QWidget *box = chip(m_chips);
        // Only the count can start with "+", since a translation's chip starts with its code: "de
        // +1" is still a translation.
        if (text.startsWith(u'+')) {
            box->layout()->addWidget(Theme::label(text, 11, QFont::Medium, white(0.5), box));
        } else {
            const QString code = text.section(u' ', 0, 0);
            // The code was written by rawValue in chipTexts, and the dereference relies on
            // languageFromRawValue reading it back.
            box->layout()->addWidget(Theme::flag(*Constants::languageFromRawValue(code), 11, box));
            // Everything after the first space is kept, so "fr-CA bon mot" gives the code "fr-CA"
            // and the text "bon mot".
            auto *translation = Theme::label(text.section(u' ', 1), 12, QFont::Normal, white(0.8), box);
            translation->setMaximumWidth(140);
            translation->setText(
                QFontMetrics(translation->font())
                    .elidedText(text.section(u' ', 1), Qt::ElideRight, translation->maximumWidth()));
            box->layout()->addWidget(translation);
        }
        chips->addWidget(box);
    }
}

// Fills the fields from the copy, so m_editedEntry must be set first. A language without a
// translation shows a blank field and gains no entry unless typed in. Translations in languages
// the form does not offer stay in the copy and are emitted with it on saving.
void GlossaryEntryRow::loadEditor()
{
    m_sourceField->setText(m_editedEntry.sourceTerm);
    for (auto it = m_translationFields.cbegin(); it != m_translationFields.cend(); ++it)
        it.value()->setText(m_editedEntry.translations.value(it.key()));
    m_noteField->setText(m_editedEntry.note);
    // Setting the source term above did not fire textEdited, so the button has to be brought up to
    // date here.
    refreshSaveButton();
}

void GlossaryEntryRow::refreshSaveButton()
{
    const bool enabled = canSave();
    m_saveButton->setEnabled(enabled);
    m_saveButton->setLook(enabled ? SettingsControls::glass(8)
                                  : ScaleButton::Look{white(0.06), Qt::transparent, 8});
}

void GlossaryEntryRow::mouseDoubleClickEvent(QMouseEvent *event)
{
    // While the form is open a double-click goes to the base class, so it cannot ask for editing
    // again.
    if (!m_isEditing && event->button() == Qt::LeftButton) {
        Q_EMIT editRequested();
        return;
    }
    RoundedBox::mouseDoubleClickEvent(event);
}
