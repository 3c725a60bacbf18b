#pragma once

#include "Drellin/Models/GlossaryEntry.h"
#include "Drellin/Views/Components/RoundedBox.h"

#include <QHash>
#include <QList>

class QLabel;
class QLineEdit;
class QVBoxLayout;
class ScaleButton;

// One term of the glossary editor. Shown, it reads the source term, the note and up to four
// translations with their flags; editing, it is a form over a working copy of the entry. The
// row only asks: the editor saves, deletes and decides which row edits.
class GlossaryEntryRow : public RoundedBox
{
    Q_OBJECT

public:
    GlossaryEntryRow(const GlossaryEntry &entry, bool isEditing,
                     QList<Constants::Language> availableLanguages, QWidget *parent = nullptr);

    const GlossaryEntry &entry() const { return m_entry; }
    // The stored entry changed; the display follows, an edit in progress keeps its copy.
    void setEntry(const GlossaryEntry &entry);
    bool isEditing() const { return m_isEditing; }
    // Each start of editing begins from the stored entry.
    void setEditing(bool editing);
    const GlossaryEntry &editedEntry() const { return m_editedEntry; }
    // The edited term holds more than blanks.
    bool canSave() const;

    // The chips as shown: the first four translations by language code, then "+n" for the rest.
    QStringList chipTexts() const;
    QLineEdit *sourceTermField() const { return m_sourceField; }
    QLineEdit *translationField(Constants::Language language) const
    {
        return m_translationFields.value(language);
    }
    QLineEdit *noteField() const { return m_noteField; }

Q_SIGNALS:
    void editRequested();
    void saveRequested(const GlossaryEntry &entry);
    void cancelRequested();
    void deleteRequested();

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QWidget *buildDisplay();
    QWidget *buildEditor();
    void refreshDisplay();
    void loadEditor();
    void refreshSaveButton();

    GlossaryEntry m_entry;
    GlossaryEntry m_editedEntry;
    bool m_isEditing{false};
    QList<Constants::Language> m_availableLanguages;

    QWidget *m_display{nullptr};
    QLabel *m_term{nullptr};
    QLabel *m_note{nullptr};
    QWidget *m_chips{nullptr};
    QWidget *m_editor{nullptr};
    QLineEdit *m_sourceField{nullptr};
    QHash<Constants::Language, QLineEdit *> m_translationFields;
    QLineEdit *m_noteField{nullptr};
    ScaleButton *m_saveButton{nullptr};
};
