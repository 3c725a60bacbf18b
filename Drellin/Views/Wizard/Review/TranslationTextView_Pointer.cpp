// Where a point falls in the document, and what the pointer and the keys do there: hover,
// clicks on units, text selection and copying.
#include "TranslationTextView.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <utility>

using namespace Qt::StringLiterals;

// MARK: Geometry

TranslationTextView::Hit TranslationTextView::hitAt(const QPoint &viewportPoint, bool onCharacter) const
{
    if (m_text.isEmpty())
        return {};
    // Paragraph tops are counted from the top of the whole document, so the scroll offset is added
    // first: a point 30 pixels down a view scrolled by 1000 is at 1030.
    const qint64 y = qint64(viewportPoint.y()) + verticalScrollBar()->value();
    const qsizetype index = paragraphAtY(y);
    if (y < m_tops.at(index))
        return {};
    // Lines are measured from the top of their own paragraph. Asking for the layout may lay the
    // paragraph out now, if it was never in view.
    const QTextLayout &layout = layoutOf(index);
    const qreal inLayout = qreal(y - m_tops.at(index));
    // A line owns the space down to the next line (or, for a paragraph's last line, down to the
    // paragraph's spacing), so pointing between two lines is not pointing at nothing.
    for (int number = 0; number < layout.lineCount(); ++number) {
        const QTextLine line = layout.lineAt(number);
        const qreal bottom = number + 1 < layout.lineCount()
                                 ? layout.lineAt(number + 1).y()
                                 : line.y() + line.height() + lineSpacing + paragraphSpacing;
        // Both bounds are inclusive, so a point exactly between two lines goes to the upper one,
        // which is tried first.
        if (inLayout < line.y() || inLayout > bottom)
            continue;
        const qreal x = viewportPoint.x() - m_margin;
        int column = line.xToCursor(x, onCharacter ? QTextLine::CursorOnCharacter
                                                   : QTextLine::CursorBetweenCharacters);
        // Beyond the end of a line: that line's last character.
        const int lineEnd = line.textStart() + line.textLength();
        // A line starting at column 10 with 5 characters ends at 15, so column 15 becomes 14. An
        // empty line has no last character and keeps its column, which can equal the size of the
        // text; callers check for that.
        if (onCharacter && column >= lineEnd && line.textLength() > 0)
            column = lineEnd - 1;
        // The column counts from the paragraph's start even on a wrapped line, so adding that
        // start gives the position in the document.
        return {index, m_paragraphs.at(index).start + column};
    }
    return {};
}

std::optional<QString> TranslationTextView::unitIdAt(const QPoint &viewportPoint) const
{
    const Hit hit = hitAt(viewportPoint, true);
    // A hit can lie at the very end of the text: in "a\n" the empty last paragraph starts at 2,
    // which is also the size.
    if (hit.position < 0 || hit.position >= m_text.size())
        return std::nullopt;
    const std::optional<qsizetype> range = rangeAt(hit.position);
    return range ? std::optional(m_unitRanges.at(*range).unitId) : std::nullopt;
}

QRectF TranslationTextView::characterRect(qsizetype position) const
{
    if (position < 0 || position >= m_text.size())
        return {};
    const qsizetype index = paragraphOf(position);
    const Paragraph &paragraph = m_paragraphs.at(index);
    // Line breaks belong to no paragraph's length, so their positions end here with an empty
    // rectangle.
    if (position >= paragraph.start + paragraph.length)
        return {};
    const QTextLayout &layout = layoutOf(index);
    // This has to follow layoutOf, which may replace an estimated height by a measured one and so
    // leave the tops stale.
    placeParagraphs();
    const int column = int(position - paragraph.start);
    const QTextLine line = layout.lineForTextPosition(column);
    // In right-to-left text the next cursor position lies to the left, hence the minimum and the
    // absolute width below.
    const qreal left = line.cursorToX(column);
    const qreal right = line.cursorToX(column + 1);
    return QRectF(m_margin + std::min(left, right),
                  qreal(m_tops.at(index) - verticalScrollBar()->value()) + line.y(), std::abs(right - left),
                  line.height());
}

// MARK: Pointer and keys

void TranslationTextView::setSelection(qsizetype anchor, qsizetype end)
{
    if (anchor == m_selectionAnchor && end == m_selectionEnd)
        return;
    // Worked out before the fields are overwritten, because hasSelectedText reads them. A repaint
    // is needed when a selection was visible or becomes so; moving an empty one changes nothing on
    // screen.
    const bool shown = hasSelectedText() || anchor != end;
    m_selectionAnchor = anchor;
    m_selectionEnd = end;
    if (shown)
        viewport()->update();
}

QString TranslationTextView::selectedText() const
{
    // A backward drag leaves the end before the anchor: anchor 12 and end 5 give the 7 characters
    // from 5.
    const qsizetype start = std::min(m_selectionAnchor, m_selectionEnd);
    return m_text.mid(start, std::max(m_selectionAnchor, m_selectionEnd) - start);
}

qsizetype TranslationTextView::selectionPosition(const QPoint &viewportPoint) const
{
    const Hit hit = hitAt(viewportPoint, false);
    if (hit.position >= 0)
        return hit.position;
    // Above the text is its start; below it, its end.
    return viewportPoint.y() + verticalScrollBar()->value() < m_margin ? 0 : m_text.size();
}

void TranslationTextView::mousePressEvent(QMouseEvent *event)
{
    // A press of any button takes the focus ring away, so this comes before the test for the left
    // button.
    if (std::exchange(m_marksFocus, false))
        viewport()->update();
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mousePressEvent(event);
    const QPoint point = event->position().toPoint();
    m_pressPoint = point;
    const qsizetype at = selectionPosition(point);
    // Anchor and end coincide after a press, which drops an earlier selection and lets the release
    // tell a click from a drag.
    setSelection(at, at);
    m_selecting = true;
}

void TranslationTextView::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint();
    const std::optional<QString> id = unitIdAt(point);
    if (id != m_hoveredUnitId)
        setHoveredUnitId(id);
    if (m_selecting && (event->buttons() & Qt::LeftButton))
        setSelection(m_selectionAnchor, selectionPosition(point));
}

void TranslationTextView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressPoint)
        return QAbstractScrollArea::mouseReleaseEvent(event);
    m_selecting = false;
    // The click counts where the button went down, so a slight movement before the release does
    // not pick a neighbouring unit.
    const QPoint point = *m_pressPoint;
    m_pressPoint.reset();
    // A drag that selected text, or a double click on a word, is a selection, not a click.
    if (hasSelectedText())
        return;
    const std::optional<QString> id = unitIdAt(point);
    if (!id || id == m_selectedUnitId)
        setSelectedUnitId(std::nullopt);
    else
        setSelectedUnitId(id);
}

void TranslationTextView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mouseDoubleClickEvent(event);
    const QPoint point = event->position().toPoint();
    // m_selecting stays unset here, so moving the pointer with the button still down does not
    // disturb the selected word.
    m_pressPoint = point;
    const Hit hit = hitAt(point, true);
    if (hit.position < 0)
        return;
    // The word under the pointer, by the text's own word boundaries.
    const Paragraph &paragraph = m_paragraphs.at(hit.paragraph);
    const QString text = m_text.mid(paragraph.start, paragraph.length);
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, text);
    words.setPosition(int(hit.position - paragraph.start));
    // On a word's first character the finder is already at the start, and stepping back would
    // reach the piece before it. In "ab cd", pointing at "d" (4) steps back to 3, then forward
    // from 4 to 5, selecting "cd".
    const qsizetype start = words.isAtBoundary() ? words.position() : words.toPreviousBoundary();
    words.setPosition(int(hit.position - paragraph.start));
    const qsizetype end = words.toNextBoundary();
    if (start >= 0 && end > start)
        setSelection(paragraph.start + start, paragraph.start + end);
}

void TranslationTextView::pointAtNextUnit(int step)
{
    const qsizetype count = rangeCount();
    if (count == 0)
        return;
    // The unit pointed at now, by its place among the ranges in the order of the text.
    const qsizetype pointed = m_hoveredRange >= 0                                      ? m_hoveredRange
                              : m_hoveredUnitId && m_hoveredUnitId == m_selectedUnitId ? m_selectedRange
                                                                                       : -1;
    qsizetype order = -1;
    if (pointed >= 0) {
        // Ranges may share a stretch of text, so the walk goes on until it meets the very range
        // pointed at.
        order = firstRangeEndingAfter(m_unitRanges.at(pointed).location);
        while (order < count && orderedRange(order) != pointed)
            ++order;
    }
    // With five ranges and none pointed at, a step forward starts at 0 and a step back at 4; from
    // place 2 they lead to 3 and 1.
    qsizetype next = order < 0 || order >= count ? (step > 0 ? 0 : count - 1) : order + step;
    // The other ranges of the unit pointed at are no step.
    while (next >= 0 && next < count && m_unitRanges.at(orderedRange(next)).unitId == m_hoveredUnitId)
        next += step;
    // There is no wrapping round: past the first or last unit, the hover stays as it is.
    if (next < 0 || next >= count)
        return;
    const UnitRange &range = m_unitRanges.at(orderedRange(next));
    setHoveredUnitId(range.unitId);
    // Its start comes into view, with a line above or below it.
    const QRectF start = characterRect(range.location);
    if (start.isNull())
        return;
    QScrollBar *bar = verticalScrollBar();
    // Rounding goes outwards so the line kept clear is never cut: with room 20 and a top at -35.5,
    // the bar moves back 56 and the character lands at 20.5.
    const int room = qRound(m_lineHeight + lineSpacing);
    if (start.top() < room)
        bar->setValue(bar->value() + qFloor(start.top()) - room);
    else if (start.bottom() > viewport()->height() - room)
        bar->setValue(bar->value() + qCeil(start.bottom()) - viewport()->height() + room);
}

void TranslationTextView::keyPressEvent(QKeyEvent *event)
{
    // Keypad keys carry a modifier of their own, which would otherwise keep the keypad's Enter and
    // arrows out of the switch.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::NoModifier) {
        switch (event->key()) {
        case Qt::Key_Up:
        case Qt::Key_Left:
            pointAtNextUnit(-1);
            return;
        case Qt::Key_Down:
        case Qt::Key_Right:
            pointAtNextUnit(1);
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            // The unit pointed at opens as a click on it does.
            if (m_hoveredUnitId && !event->isAutoRepeat())
                setSelectedUnitId(m_hoveredUnitId);
            // The key is consumed even when no unit is pointed at or the key is held down.
            return;
        default:
            break;
        }
    }
    if (event == QKeySequence::Copy) {
        if (hasSelectedText())
            QGuiApplication::clipboard()->setText(selectedText());
        // Without a selection the clipboard keeps what it had, and the key still goes no further.
        return;
    }
    if (event == QKeySequence::SelectAll) {
        setSelection(0, m_text.size());
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void TranslationTextView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    QAction *copy = menu.addAction(u"Copy"_s);
    copy->setShortcut(QKeySequence::Copy);
    // The action copies without checking, so it is disabled while there is nothing to copy.
    copy->setEnabled(hasSelectedText());
    connect(copy, &QAction::triggered, this,
            [this] { QGuiApplication::clipboard()->setText(selectedText()); });
    QAction *all = menu.addAction(u"Select All"_s);
    all->setShortcut(QKeySequence::SelectAll);
    connect(all, &QAction::triggered, this, [this] { setSelection(0, m_text.size()); });
    menu.exec(event->globalPos());
}

bool TranslationTextView::viewportEvent(QEvent *event)
{
    // No mouse move arrives once the pointer has left the viewport, so the hover would otherwise
    // stay on the last unit.
    if (event->type() == QEvent::Leave && m_hoveredUnitId)
        setHoveredUnitId(std::nullopt);
    return QAbstractScrollArea::viewportEvent(event);
}
