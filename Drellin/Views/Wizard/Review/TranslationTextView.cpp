#include "TranslationTextView.h"

#include "Drellin/Utilities/BrandColors.h"
#include "Drellin/Views/Wizard/Review/EditorText.h"
#include "Drellin/Views/Components/ScoreBand.h"
#include "Drellin/Views/Components/Theme.h"

#include <QAbstractTextDocumentLayout>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>

#include <cmath>

namespace {

constexpr qreal lineSpacing = 4;
constexpr qreal paragraphSpacing = 6;

} // namespace

TranslationTextView::TranslationTextView(QWidget *parent)
    : QTextEdit(parent)
{
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setAcceptRichText(false);
    setUndoRedoEnabled(false);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QTextEdit { background: transparent; color: white; }"));
    document()->setDocumentMargin(0);
    QFont font = Theme::font(14);
    document()->setDefaultFont(font);
    setFont(font);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::Base, Qt::transparent);
    setPalette(palette);
    setFixedHeight(m_contentHeight);
}

void TranslationTextView::setContent(const QString &text, const QList<UnitRange> &unitRanges)
{
    // What is shown is compared with what was stored, not with the document's plain text,
    // which would have turned non-breaking spaces into plain ones and never match.
    if (text == m_text) {
        // The same text can come from another document whose units carry other ids; hit
        // tests and highlights must follow that document's ranges.
        if (unitRanges != m_unitRanges) {
            m_unitRanges = unitRanges;
            repaintHighlights(true);
        }
        return;
    }
    setExtraSelections({});
    m_text = text;
    // One character of the document per UTF-16 code unit of the text (line breaks become
    // paragraph separators one for one), except that "\r\n" becomes one break: unit ranges go
    // through documentPosition().
    m_documentPositions = EditorText::shownPositions(text);
    // The formats go on the emptied document first and the text comes in with them, all in one
    // edit, so a long document is laid out once rather than once more for each format.
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
    QTextBlockFormat block;
    block.setLineHeight(lineSpacing, QTextBlockFormat::LineDistanceHeight);
    block.setBottomMargin(paragraphSpacing);
    cursor.setBlockFormat(block);
    QTextCharFormat character;
    character.setForeground(Qt::white);
    cursor.setCharFormat(character);
    cursor.insertText(text);
    cursor.endEditBlock();
    // As a new text does: nothing selected, the caret at the start.
    setTextCursor(QTextCursor(document()));
    m_unitRanges = unitRanges;
    repaintHighlights(true);
    scheduleHeightUpdate();
}

void TranslationTextView::setQualityScores(const QHash<QString, UnitQualityScore> &scores)
{
    // Only the score itself is painted; feedback or reasoning changes need no repaint.
    auto sameScores = [&] {
        if (scores.size() != m_qualityScores.size())
            return false;
        for (auto it = scores.cbegin(); it != scores.cend(); ++it) {
            const auto other = m_qualityScores.constFind(it.key());
            if (other == m_qualityScores.cend() || other->score != it->score)
                return false;
        }
        return true;
    };
    if (sameScores())
        return;
    m_qualityScores = scores;
    // New scores repaint at once: a band left in the colour of a superseded score would
    // misreport the unit's quality.
    repaintHighlights(true);
}

void TranslationTextView::setShowQualityHighlights(bool show)
{
    if (show == m_showQualityHighlights)
        return;
    m_showQualityHighlights = show;
    repaintHighlights();
}

void TranslationTextView::setHoveredUnitId(const std::optional<QString> &id)
{
    if (id == m_hoveredUnitId)
        return;
    m_hoveredUnitId = id;
    repaintHighlights();
    Q_EMIT hoveredUnitIdChanged(m_hoveredUnitId);
}

void TranslationTextView::setSelectedUnitId(const std::optional<QString> &id)
{
    if (id == m_selectedUnitId)
        return;
    m_selectedUnitId = id;
    repaintHighlights();
    Q_EMIT selectedUnitIdChanged(m_selectedUnitId);
}

QColor TranslationTextView::selectedTint()
{
    return BrandColors::withAlpha(BrandColors::brandPrimary(), 0.15);
}

QColor TranslationTextView::hoverGrey()
{
    return QColor::fromRgbF(0.25f, 0.25f, 0.25f, 1.0f);
}

void TranslationTextView::repaintHighlights(bool)
{
    const qsizetype length = m_text.size();
    if (length < 1) {
        setExtraSelections({});
        return;
    }
    QList<QTextEdit::ExtraSelection> selections;
    auto add = [&](const UnitRange &range, const QColor &colour) {
        QTextEdit::ExtraSelection selection;
        selection.cursor = QTextCursor(document());
        selection.cursor.setPosition(documentPosition(range.location));
        selection.cursor.setPosition(documentPosition(range.location + range.length), QTextCursor::KeepAnchor);
        selection.format.setBackground(colour);
        selections.append(selection);
    };
    auto fits = [length](const UnitRange &range) {
        return range.location >= 0 && range.length >= 0 && range.location + range.length <= length;
    };
    if (m_showQualityHighlights) {
        for (const UnitRange &range : m_unitRanges) {
            if (!fits(range))
                continue;
            if (range.unitId == m_hoveredUnitId || range.unitId == m_selectedUnitId)
                continue;
            const auto score = m_qualityScores.constFind(range.unitId);
            if (score == m_qualityScores.cend() || score->score < 0)
                continue;
            add(range, ScoreBands::highlight(ScoreBands::band(score->score)));
        }
    }
    auto firstRange = [this](const QString &id) -> const UnitRange * {
        for (const UnitRange &range : m_unitRanges)
            if (range.unitId == id)
                return &range;
        return nullptr;
    };
    if (m_selectedUnitId) {
        if (const UnitRange *range = firstRange(*m_selectedUnitId); range && fits(*range))
            add(*range, selectedTint());
    }
    if (m_hoveredUnitId && m_hoveredUnitId != m_selectedUnitId) {
        if (const UnitRange *range = firstRange(*m_hoveredUnitId); range && fits(*range))
            add(*range, hoverGrey());
    }
    setExtraSelections(selections);
}

int TranslationTextView::documentPosition(qsizetype textPosition) const
{
    return int(m_documentPositions.isEmpty() ? textPosition : m_documentPositions.value(textPosition));
}

qsizetype TranslationTextView::textPosition(int documentPosition) const
{
    if (m_documentPositions.isEmpty())
        return documentPosition;
    // The first text position shown there: a line break's "\r" rather than its "\n".
    const auto found =
        std::lower_bound(m_documentPositions.cbegin(), m_documentPositions.cend(), qsizetype(documentPosition));
    return found - m_documentPositions.cbegin();
}

QColor TranslationTextView::highlightAt(int position) const
{
    QColor found;
    position = documentPosition(position);
    for (const QTextEdit::ExtraSelection &selection : extraSelections()) {
        if (position >= selection.cursor.selectionStart() && position < selection.cursor.selectionEnd())
            found = selection.format.background().color();
    }
    return found;
}

std::optional<QString> TranslationTextView::unitIdAt(const QPoint &viewportPoint) const
{
    const qsizetype length = m_text.size();
    if (length < 1 || !document()->documentLayout())
        return std::nullopt;
    const QPointF documentPoint =
        QPointF(viewportPoint) + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
    // The cursor finds the paragraph and line under the point; the character itself is the
    // one whose glyph holds the point's x, so the right half of a unit's last letter still
    // belongs to that unit rather than to the next one.
    const QTextCursor cursor = cursorForPosition(viewportPoint);
    const QTextBlock block = cursor.block();
    const QTextLayout *layout = block.layout();
    if (!block.isValid() || !layout || layout->lineCount() == 0)
        return std::nullopt;
    const QPointF inLayout = documentPoint - layout->position();
    QTextLine line = layout->lineForTextPosition(cursor.positionInBlock());
    if (!line.isValid())
        return std::nullopt;
    // Where a line wraps without a space (Chinese, Japanese, a long address), the right half of
    // its last character gives the position after it, which starts the next line: the line
    // under the point is the one above.
    if (inLayout.y() < line.y() && line.lineNumber() > 0)
        line = layout->lineAt(line.lineNumber() - 1);
    // A line owns the space down to the next line (or, for a paragraph's last line, down to
    // the paragraph's spacing), so pointing between two lines is not pointing at nothing.
    const qreal top = line.y();
    const qreal bottom = line.lineNumber() + 1 < layout->lineCount()
                             ? layout->lineAt(line.lineNumber() + 1).y()
                             : line.y() + line.height() + lineSpacing + paragraphSpacing;
    if (inLayout.y() < top || inLayout.y() > bottom)
        return std::nullopt;
    int column = line.xToCursor(inLayout.x(), QTextLine::CursorOnCharacter);
    const int lineEnd = line.textStart() + line.textLength();
    if (column >= lineEnd && line.textLength() > 0)
        column = lineEnd - 1;
    const qsizetype index = textPosition(block.position() + column);
    if (index < 0 || index >= length)
        return std::nullopt;
    for (const UnitRange &range : m_unitRanges) {
        if (range.location <= index && index < range.location + range.length)
            return range.unitId;
    }
    return std::nullopt;
}

void TranslationTextView::mouseMoveEvent(QMouseEvent *event)
{
    const std::optional<QString> id = unitIdAt(event->position().toPoint());
    if (id != m_hoveredUnitId)
        setHoveredUnitId(id);
    QTextEdit::mouseMoveEvent(event);
}

void TranslationTextView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_pressPoint = event->position().toPoint();
    QTextEdit::mousePressEvent(event);
}

void TranslationTextView::mouseReleaseEvent(QMouseEvent *event)
{
    QTextEdit::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !m_pressPoint)
        return;
    const QPoint point = *m_pressPoint;
    m_pressPoint.reset();
    // A drag that selected text, or a double click on a word, is a selection, not a click.
    if (textCursor().hasSelection())
        return;
    const std::optional<QString> id = unitIdAt(point);
    if (!id || id == m_selectedUnitId)
        setSelectedUnitId(std::nullopt);
    else
        setSelectedUnitId(id);
}

bool TranslationTextView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::Leave && m_hoveredUnitId)
        setHoveredUnitId(std::nullopt);
    return QTextEdit::viewportEvent(event);
}

void TranslationTextView::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    // A new width wraps the lines anew; measuring again keeps the last lines from being cut.
    if (viewport()->width() != m_measuredWidth)
        scheduleHeightUpdate();
}

void TranslationTextView::scheduleHeightUpdate()
{
    if (m_heightUpdatePending)
        return;
    m_heightUpdatePending = true;
    QTimer::singleShot(0, this, [this] {
        m_heightUpdatePending = false;
        updateHeight();
    });
}

void TranslationTextView::updateHeight()
{
    QAbstractTextDocumentLayout *layout = document()->documentLayout();
    if (!layout)
        return;
    m_measuredWidth = viewport()->width();
    // Setting the width lays the whole text out anew, even at the width it has: a document the
    // view already laid out at its width is measured as it stands.
    const qreal width = m_measuredWidth > 0 ? m_measuredWidth : 600;
    if (document()->textWidth() != width)
        document()->setTextWidth(width);
    const int height = int(std::ceil(layout->documentSize().height())) + 4;
    if (std::abs(height - m_contentHeight) > 1) {
        m_contentHeight = height;
        setFixedHeight(height);
        Q_EMIT contentHeightChanged(height);
    }
}
