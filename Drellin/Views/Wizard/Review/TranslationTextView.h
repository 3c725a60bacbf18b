#pragma once

#include "Drellin/Models/UnitQualityScore.h"
#include "Drellin/Models/UnitRange.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QHash>
#include <QList>
#include <QSet>

#include <memory>
#include <optional>

class QTextLayout;

// A read-only rendering of one document that makes its translation units visible and
// pickable: a translucent band per quality score, a tint for the selected unit and a grey for
// the unit under the pointer, drawn behind the text, which itself never changes. The unit under
// the pointer and the clicked unit are published through the two id properties. Its text can be
// selected with the mouse (a double click takes a word) and copied. The keyboard points at units
// as the pointer does: the arrow keys go from unit to unit in the order of the text and bring it
// into view, and Return or Space opens the unit pointed at as a click does.
//
// Only the paragraphs in view are laid out, when they come into view, so a document of tens of
// megabytes shows at once and takes little memory beyond its text. A paragraph not laid out yet
// stands in with the height its length gives at the current width; its measured height replaces
// that when it is laid out, without moving what is in view.
class TranslationTextView : public QAbstractScrollArea
{
    Q_OBJECT

public:
    explicit TranslationTextView(QWidget *parent = nullptr);
    ~TranslationTextView() override;

    // Replaces the text and its ranges; the same text with new ranges keeps its layout. The
    // paragraph at the top of the view stays where it is on screen, as far as the new text reaches.
    void setContent(const QString &text, const QList<UnitRange> &unitRanges);
    const QString &text() const { return m_text; }
    const QList<UnitRange> &unitRanges() const { return m_unitRanges; }

    // The space kept clear around the text, scrolling with it.
    void setDocumentMargin(int margin);

    void setQualityScores(const QHash<QString, UnitQualityScore> &scores);
    // The units shown by their source for want of a translation: marked, highlights or not.
    void setUntranslatedUnits(const QSet<QString> &ids);
    void setShowQualityHighlights(bool show);
    bool showQualityHighlights() const { return m_showQualityHighlights; }

    std::optional<QString> hoveredUnitId() const { return m_hoveredUnitId; }
    void setHoveredUnitId(const std::optional<QString> &id);
    std::optional<QString> selectedUnitId() const { return m_selectedUnitId; }
    void setSelectedUnitId(const std::optional<QString> &id);

    // The height of the whole text with its margins: measured for the paragraphs laid out so
    // far, estimated for the others.
    int contentHeight() const;

    // The unit whose character lies under a point of the viewport, or none.
    std::optional<QString> unitIdAt(const QPoint &viewportPoint) const;
    // Where the character at `position` of the text is drawn, in viewport coordinates; empty for
    // a line break.
    QRectF characterRect(qsizetype position) const;

    // The background painted now behind the character at `position` of the text; invalid when none.
    QColor highlightAt(qsizetype position) const;

    // The text selected with the mouse or by Select All, exactly as the document holds it.
    QString selectedText() const;
    bool hasSelectedText() const { return m_selectionAnchor != m_selectionEnd; }

    static QColor selectedTint();
    static QColor hoverGrey();
    // Behind a unit that has no translation, whose source the document shows in its place.
    static QColor untranslatedTint();

Q_SIGNALS:
    void hoveredUnitIdChanged(const std::optional<QString> &id);
    void selectedUnitIdChanged(const std::optional<QString> &id);

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    // Added below every line, and below every paragraph.
    static constexpr qreal lineSpacing = 4;
    static constexpr int paragraphSpacing = 6;

    // A stretch of the text between two line breaks ("\n", "\r\n", "\r", U+2028, U+2029).
    struct Paragraph
    {
        qsizetype start{0};
        qsizetype length{0};
        // A piece of a longer paragraph that goes on in the next one, with no spacing between.
        bool continues{false};
    };
    // Where a point of the viewport falls: a paragraph, one of its lines and the position in the
    // text; none outside the text.
    struct Hit
    {
        qsizetype paragraph{-1};
        qsizetype position{-1};
    };

    void splitParagraphs();
    // The paragraphs of the text between `from` and `to`, which lie at line breaks.
    void appendParagraphs(QList<Paragraph> &paragraphs, qsizetype from, qsizetype to) const;
    // The first and last paragraph that a change to `text` reaches, when the new text shares its
    // first `prefix` and last `suffix` characters with the one shown; none when every paragraph
    // is to be split anew.
    std::optional<std::pair<qsizetype, qsizetype>> changedParagraphs(const QString &text, qsizetype prefix,
                                                                     qsizetype suffix) const;
    // Splits the new text's stretch of those paragraphs, `growth` characters longer than before,
    // in their place; the others keep their heights and layouts. Gives how many it made.
    qsizetype replaceParagraphs(qsizetype first, qsizetype last, qsizetype growth);
    // Every paragraph back to its estimated height at the current width, none laid out.
    void placeAfresh();
    // Lays out anew at a new width or margin, keeping the paragraph at the top of the view there.
    void relayout();
    int textWidth() const;
    int estimatedHeight(const Paragraph &paragraph) const;
    // The paragraph laid out at the current width; its measured height replaces the estimate.
    QTextLayout &layoutOf(qsizetype paragraph) const;
    // The tops of the paragraphs after heights changed, and the scroll range with them.
    void placeParagraphs() const;
    qsizetype paragraphAtY(qint64 contentY) const;
    qsizetype paragraphOf(qsizetype position) const;
    // Lays out the paragraphs in view, keeping the first of them where it is on screen while
    // measured heights replace estimated ones.
    void layoutParagraphsInView();
    void updateScrollRange() const;
    // On a character (positions past a line's end fall on its last one), or between two.
    Hit hitAt(const QPoint &viewportPoint, bool onCharacter) const;
    // Where a press or a drag at that point puts the end of a selection.
    qsizetype selectionPosition(const QPoint &viewportPoint) const;

    // The ranges by their start, and the range of each of the selected and hovered units.
    void indexRanges();
    void findMarkedRanges();
    // How many ranges lie inside the text, and the position in m_unitRanges of the one at `order`
    // by where they start.
    qsizetype rangeCount() const;
    qsizetype orderedRange(qsizetype order) const;
    qsizetype firstRangeEndingAfter(qsizetype position) const;
    std::optional<qsizetype> rangeAt(qsizetype position) const;
    QColor backgroundOf(qsizetype range) const;
    void setSelection(qsizetype anchor, qsizetype end);
    // Points at the unit after (`step` 1) or before (-1) the one pointed at, or at the first or
    // last when none is.
    void pointAtNextUnit(int step);

    QString m_text;
    QList<UnitRange> m_unitRanges;
    // Positions in m_unitRanges ordered by where the ranges start; only ranges inside the text.
    // Empty when every range lies inside the text and they come in order (m_rangesInOrder).
    QList<qsizetype> m_rangeOrder;
    bool m_rangesInOrder{true};
    qsizetype m_selectedRange{-1};
    qsizetype m_hoveredRange{-1};
    QList<Paragraph> m_paragraphs;
    // Per paragraph: its height at the width laid out for (estimated until it is laid out),
    // whether it was laid out, and its top.
    mutable QList<int> m_heights;
    mutable QList<bool> m_measured;
    mutable QList<qint64> m_tops;
    mutable qint64 m_contentHeight{0};
    mutable bool m_topsStale{true};
    mutable QHash<qsizetype, std::shared_ptr<QTextLayout>> m_layouts;
    int m_layoutWidth{-1};
    int m_margin{0};
    qreal m_lineHeight{0};
    qreal m_characterWidth{0};
    QHash<QString, UnitQualityScore> m_qualityScores;
    QSet<QString> m_untranslatedUnits;
    bool m_showQualityHighlights{false};
    std::optional<QString> m_hoveredUnitId;
    std::optional<QString> m_selectedUnitId;
    qsizetype m_selectionAnchor{0};
    qsizetype m_selectionEnd{0};
    bool m_selecting{false};
    // Focus the keyboard gave is ringed; a click's is not.
    bool m_marksFocus{false};
    std::optional<QPoint> m_pressPoint;
};
