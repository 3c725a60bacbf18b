#pragma once

#include "Drellin/Models/GlossaryEntry.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QList>
#include <QUuid>

#include <optional>

class GlossaryEntryRow;

// The glossary editor's column of terms. A row exists only for the terms in view, so that a
// glossary of thousands of terms opens, filters and changes at once; rows not yet seen stand
// in with the height of a row of their kind until they are. The row being edited lives on while
// it is scrolled away or filtered out, keeping what was typed.
class GlossaryEntryList : public QAbstractScrollArea
{
    Q_OBJECT

public:
    explicit GlossaryEntryList(QList<Constants::Language> availableLanguages, QWidget *parent = nullptr);

    // The terms to list, in order, and the one being edited. Rows whose term and mode stay as
    // they were are left as they are.
    void setEntries(QList<GlossaryEntry> entries, std::optional<QUuid> editingId);
    // Scrolls the least needed to bring the row of a listed term into view, its top first.
    void scrollToEntry(const QUuid &id);
    // The row of a term while it is in view, or none.
    GlossaryEntryRow *rowFor(const QUuid &id) const;
    // The rows in view, top to bottom.
    QList<GlossaryEntryRow *> rowsInView() const;

Q_SIGNALS:
    void editRequested(const QUuid &id);
    void saveRequested(const GlossaryEntry &entry);
    void cancelRequested();
    void deleteRequested(const GlossaryEntry &entry);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    // Tab through a term's form brings each field into view.
    bool focusNextPrevChild(bool next) override;

private:
    using RowMap = QHash<QUuid, GlossaryEntryRow *>;

    GlossaryEntryRow *makeRow(const GlossaryEntry &entry);
    RowMap::iterator letGoOf(RowMap::iterator row);
    int heightOf(qsizetype index) const;
    int measure(GlossaryEntryRow *row);
    void layoutRows();
    // Places the rows of the terms in view and lets go of the others.
    void placeRowsInView();

    QList<Constants::Language> m_availableLanguages;
    QList<GlossaryEntry> m_entries;
    QHash<QUuid, qsizetype> m_indexOf;
    std::optional<QUuid> m_editingId;
    RowMap m_rows;
    // Heights of rows as measured at the current width, and what a row of each kind measured
    // last, with and without a note, for those not measured yet.
    QHash<QUuid, int> m_heights;
    int m_rowWidth{-1};
    int m_typicalHeight[2]{62, 80};
    QList<int> m_tops;
    QList<GlossaryEntryRow *> m_inView;
    bool m_layingOut{false};
    bool m_layoutAgain{false};
};
