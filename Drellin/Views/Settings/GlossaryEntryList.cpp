/*
 * Shows the glossary entries in a scrolling column while keeping row widgets only for those in
 * view and for the one being edited. New entries, scrolling and resizing all lead to layoutRows(),
 * which repeats placeRowsInView() until the layout is steady. That method computes the top of
 * every entry from known or estimated heights, makes and measures the rows that come into view,
 * and lets the others go. m_entries, m_indexOf and m_tops share the same indexes, while m_rows and
 * m_heights go by id and so outlast a change of order.
 */
#include "GlossaryEntryList.h"

#include "Drellin/Views/Settings/GlossaryEntryRow.h"

#include <QApplication>
#include <QScopedValueRollback>
#include <QScrollBar>

#include <algorithm>

namespace {

constexpr int listPadding = 20;
constexpr int rowSpacing = 8;
// A change of width changes the heights of wrapped terms, which may show or hide the scroll
// bar and so change the width once more; it settles within a few passes.
constexpr int layoutPasses = 3;

} // namespace

GlossaryEntryList::GlossaryEntryList(QList<Constants::Language> availableLanguages, QWidget *parent)
    : QAbstractScrollArea(parent)
    , m_availableLanguages(std::move(availableLanguages))
{
    setObjectName(QStringLiteral("glossaryEntries"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(24);
}

void GlossaryEntryList::setEntries(QList<GlossaryEntry> entries, std::optional<QUuid> editingId)
{
    m_entries = std::move(entries);
    m_editingId = editingId;
    m_indexOf.clear();
    m_indexOf.reserve(m_entries.size());
    for (qsizetype i = 0; i < m_entries.size(); ++i)
        m_indexOf.insert(m_entries.at(i).id, i);
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        GlossaryEntryRow *row = it.value();
        const qsizetype index = m_indexOf.value(it.key(), -1);
        const bool editing = it.key() == m_editingId;
        // A row being edited is kept even when a search leaves its entry out, because the widget
        // holds the text typed so far.
        if (index < 0 && !editing) {
            it = letGoOf(it);
            continue;
        }
        // Rows whose entry and mode are unchanged are left as they are. A changed one loses its
        // stored height, which makes the layout measure it again.
        if (index >= 0 && row->entry() != m_entries.at(index)) {
            row->setEntry(m_entries.at(index));
            m_heights.remove(it.key());
        }
        if (row->isEditing() != editing) {
            row->setEditing(editing);
            m_heights.remove(it.key());
        }
        ++it;
    }
    layoutRows();
}

void GlossaryEntryList::scrollToEntry(const QUuid &id)
{
    const qsizetype index = m_indexOf.value(id, -1);
    if (index < 0 || index >= m_tops.size())
        return;
    QScrollBar *bar = verticalScrollBar();
    const int top = m_tops.at(index) - listPadding;
    const int bottom = m_tops.at(index) + heightOf(index) + listPadding;
    // Scrolls no further than needed. In a view 300 high, a row at 500 with height 60 ends at 580
    // with padding, so the bar goes to 280. A row 400 high would need 620, which would hide its
    // start, so the smaller value, 480, is taken.
    if (top < bar->value())
        bar->setValue(top);
    else if (bottom > bar->value() + viewport()->height())
        bar->setValue(std::min(top, bottom - viewport()->height()));
}

GlossaryEntryRow *GlossaryEntryList::rowFor(const QUuid &id) const
{
    // The edited row may exist but be hidden outside the view; it is then not reported.
    GlossaryEntryRow *row = m_rows.value(id);
    return row && m_inView.contains(row) ? row : nullptr;
}

QList<GlossaryEntryRow *> GlossaryEntryList::rowsInView() const
{
    return m_inView;
}

void GlossaryEntryList::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    layoutRows();
}

void GlossaryEntryList::scrollContentsBy(int, int)
{
    // The rows are placed anew rather than the viewport's pixels moved.
    layoutRows();
}

bool GlossaryEntryList::focusNextPrevChild(bool next)
{
    const bool moved = QAbstractScrollArea::focusNextPrevChild(next);
    QWidget *focused = QApplication::focusWidget();
    // Brings a field reached by Tab fully into view: one ending at 330 in a view 300 high scrolls
    // by 30 plus the padding of 20.
    if (moved && focused && viewport()->isAncestorOf(focused)) {
        const int top = focused->mapTo(viewport(), QPoint(0, 0)).y();
        const int bottom = top + focused->height();
        QScrollBar *bar = verticalScrollBar();
        if (top < 0)
            bar->setValue(bar->value() + top - listPadding);
        else if (bottom > viewport()->height())
            bar->setValue(bar->value() + bottom - viewport()->height() + listPadding);
    }
    return moved;
}

GlossaryEntryRow *GlossaryEntryList::makeRow(const GlossaryEntry &entry)
{
    auto *row = new GlossaryEntryRow(entry, entry.id == m_editingId, m_availableLanguages, viewport());
    // Copied because entry refers into m_entries, which may be replaced before the button is
    // pressed.
    const QUuid id = entry.id;
    connect(row, &GlossaryEntryRow::editRequested, this, [this, id] { Q_EMIT editRequested(id); });
    connect(row, &GlossaryEntryRow::saveRequested, this, &GlossaryEntryList::saveRequested);
    connect(row, &GlossaryEntryRow::cancelRequested, this, &GlossaryEntryList::cancelRequested);
    connect(row, &GlossaryEntryRow::deleteRequested, this,
            [this, row] { Q_EMIT deleteRequested(row->entry()); });
    m_rows.insert(id, row);
    return row;
}

GlossaryEntryList::RowMap::iterator GlossaryEntryList::letGoOf(RowMap::iterator row)
{
    // The row may be the one whose button is being handled right now.
    row.value()->hide();
    row.value()->deleteLater();
    return m_rows.erase(row);
}

int GlossaryEntryList::heightOf(qsizetype index) const
{
    const GlossaryEntry &entry = m_entries.at(index);
    // An entry not measured yet gets the latest height measured for a row of its kind, with or
    // without a note.
    return m_heights.value(entry.id, m_typicalHeight[entry.note.isEmpty() ? 0 : 1]);
}

int GlossaryEntryList::measure(GlossaryEntryRow *row)
{
    row->ensurePolished();
    const int height = row->hasHeightForWidth() ? row->heightForWidth(m_rowWidth) : row->sizeHint().height();
    m_heights.insert(row->entry().id, height);
    // An open editor's height would spoil the estimate for ordinary rows.
    if (!row->isEditing())
        m_typicalHeight[row->entry().note.isEmpty() ? 0 : 1] = height;
    return height;
}

void GlossaryEntryList::layoutRows()
{
    // Setting the scroll range or a row's size can lead back here through scrollContentsBy() or
    // resizeEvent(). Such a call only asks for another pass, so m_tops and m_rows are not changed
    // under the running loop.
    if (m_layingOut) {
        m_layoutAgain = true;
        return;
    }
    const QScopedValueRollback guard(m_layingOut, true);
    for (int pass = 0; pass < layoutPasses; ++pass) {
        m_layoutAgain = false;
        placeRowsInView();
        if (!m_layoutAgain)
            break;
    }
}

void GlossaryEntryList::placeRowsInView()
{
    const int width = std::max(0, viewport()->width() - 2 * listPadding);
    if (width != m_rowWidth) {
        // Wrapped terms take other heights: the rows there are measured again, and the heights
        // of the others stand in until their rows are made.
        m_rowWidth = width;
        for (GlossaryEntryRow *row : std::as_const(m_rows))
            measure(row);
    }
    const qsizetype count = m_entries.size();
    m_tops.resize(count);
    int y = listPadding;
    for (qsizetype i = 0; i < count; ++i) {
        m_tops[i] = y;
        y += heightOf(i) + rowSpacing;
    }
    // Two rows of 50 have tops 20 and 78 and leave y at 136; less the last gap and plus the lower
    // padding, the content is 148 high.
    int contentHeight = count > 0 ? y - rowSpacing + listPadding : 0;
    QScrollBar *bar = verticalScrollBar();
    const int viewHeight = viewport()->height();
    bar->setPageStep(viewHeight);
    bar->setRange(0, std::max(0, contentHeight - viewHeight));
    const int viewTop = bar->value();

    QList<GlossaryEntryRow *> inView;
    // Finds the last row starting at or above the view's top; m_tops must be ascending for this.
    // With tops 20, 78 and 136 and a view top of 100 it gives index 1. At 0 it gives -1, raised to
    // 0 below.
    qsizetype index = std::upper_bound(m_tops.cbegin(), m_tops.cend(), viewTop) - m_tops.cbegin() - 1;
    for (index = std::max<qsizetype>(index, 0); index < count && m_tops.at(index) < viewTop + viewHeight;
         ++index) {
        // The view may start in the gap after this row, which then shows nothing.
        if (m_tops.at(index) + heightOf(index) <= viewTop)
            continue;
        const GlossaryEntry &entry = m_entries.at(index);
        GlossaryEntryRow *row = m_rows.value(entry.id);
        const bool made = !row;
        if (made)
            row = makeRow(entry);
        // The height its place was given, which a measure of another row may have changed since.
        const int expected =
            (index + 1 < count ? m_tops.at(index + 1) - rowSpacing : contentHeight - listPadding) -
            m_tops.at(index);
        row->setGeometry(listPadding, m_tops.at(index) - viewTop, width, expected);
        row->show();
        if (made || !m_heights.contains(entry.id)) {
            const int change = measure(row) - expected;
            if (change != 0) {
                row->resize(width, expected + change);
                // Moves the rows below by the difference at once, so the loop places them
                // correctly in this same pass.
                for (qsizetype below = index + 1; below < count; ++below)
                    m_tops[below] += change;
                contentHeight += change;
            }
        }
        inView.append(row);
    }
    // May move the view when the end came nearer; the move asks for another pass.
    bar->setRange(0, std::max(0, contentHeight - viewHeight));

    // Rows are let go after the loop, when inView is complete.
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (inView.contains(it.value())) {
            ++it;
        } else if (it.key() == m_editingId) {
            it.value()->hide();
            ++it;
        } else {
            it = letGoOf(it);
        }
    }
    m_inView = inView;
}
