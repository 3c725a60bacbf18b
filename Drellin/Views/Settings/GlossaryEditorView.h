#pragma once

#include "Drellin/Models/Glossary.h"

#include <QDialog>
#include <QPointer>
#include <QUuid>

#include <functional>
#include <optional>

class GlossaryEntryList;
class GlossaryEntryRow;
class GlossaryManager;
class QComboBox;
class QLabel;
class QLineEdit;
class QMessageBox;
class QStackedLayout;

// The sheet in which the user keeps the glossary: a search over terms, translations and notes,
// the source language, and a row per term in view of which at most one is being edited. Every
// change goes to the glossary store at once and is written on the store's thread; the sheet shows
// it as saved once it is written, and a write that fails is said in the sheet with the user's
// input where it was. A change made while a save is written starts from that save. Closing the
// sheet waits for the saves being written, and a failed one keeps it open. A term added and not
// yet saved is only in the sheet, so cancelling it leaves nothing behind. A glossary file the
// store could not read whole is said in the sheet too.
class GlossaryEditorView : public QDialog
{
    Q_OBJECT

public:
    explicit GlossaryEditorView(QList<Constants::Language> targetLanguages, QWidget *parent = nullptr,
                                GlossaryManager *manager = nullptr);

    // The glossary as last saved.
    const Glossary &glossary() const { return m_glossary; }
    // The saved entries that match the search, in stored order.
    QList<GlossaryEntry> filteredEntries() const;
    void setSearchQuery(const QString &query);
    std::optional<QUuid> editingEntryId() const { return m_editingEntryId; }
    // The row of an entry while it is in view, or none.
    GlossaryEntryRow *rowFor(const QUuid &id) const;
    // The rows in view, top to bottom.
    QList<GlossaryEntryRow *> shownRows() const;
    QString termCountText() const;
    // "empty", "noResults" or "list".
    QString contentState() const;
    QMessageBox *deleteConfirmation() const;
    // Why the last save failed; empty after a successful one.
    QString saveError() const;
    // What the sheet says above the terms: why the last save failed, else why the glossary file
    // could not be read whole when the sheet opened.
    QString notice() const;

    void addEntry();
    void selectSourceLanguage(Constants::Language language);

    void done(int result) override;

private:
    QWidget *buildHeader();
    QWidget *buildToolbar();
    QWidget *buildEmptyState();
    QWidget *buildNoResultsState();
    QWidget *divider();

    void editEntry(const QUuid &id);
    void saveEntry(const GlossaryEntry &entry);
    void cancelEditing();
    void confirmDelete(const GlossaryEntry &entry);
    void deleteEntry(const GlossaryEntry &entry);
    // Has the store write the glossary; once written it becomes the shown one and `onWritten`
    // runs, and when the write fails (at once or once tried) the reason is shown.
    void save(const Glossary &glossary, std::function<void()> onWritten);
    // The glossary of the last save asked for, or the shown one when none is being written.
    const Glossary &latest() const;
    void showSourceLanguage();
    void refresh();

    GlossaryManager *m_manager;
    QList<Constants::Language> m_availableLanguages;
    Glossary m_glossary;
    std::optional<GlossaryEntry> m_pendingEntry;
    QString m_searchQuery;
    std::optional<QUuid> m_editingEntryId;
    std::optional<QString> m_saveError;
    std::optional<Glossary> m_asked;
    int m_writing{0};
    std::optional<int> m_closeWhenWritten;
    QString m_loadNotice;
    QPointer<QMessageBox> m_deleteConfirmation;

    QLabel *m_termCount{nullptr};
    QComboBox *m_sourcePicker{nullptr};
    QLabel *m_errorText{nullptr};
    QWidget *m_errorBanner{nullptr};
    QStackedLayout *m_content{nullptr};
    QWidget *m_emptyState{nullptr};
    QWidget *m_noResultsState{nullptr};
    GlossaryEntryList *m_list{nullptr};
};
