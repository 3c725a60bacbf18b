#pragma once

#include "Drellin/Models/UnitQualityScore.h"
#include "Drellin/Models/UnitRange.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QTextEdit>

#include <optional>

// A read-only rendering of one document that makes its translation units visible and
// pickable: a translucent band per quality score, a tint for the selected unit and a grey for
// the unit under the pointer, all drawn as extra selections so the text itself never changes.
// The unit under the pointer and the clicked unit are published through the two id
// properties; the height the laid-out text needs is published as contentHeight so the
// caller can give the view exactly that height (it has no scroll bars of its own).
class TranslationTextView : public QTextEdit
{
    Q_OBJECT

public:
    explicit TranslationTextView(QWidget *parent = nullptr);

    // Replaces the text and its ranges only when the text differs from what is shown; new
    // ranges for the same text are kept for the next new text.
    void setContent(const QString &text, const QList<UnitRange> &unitRanges);
    const QString &text() const { return m_text; }
    const QList<UnitRange> &unitRanges() const { return m_unitRanges; }

    void setQualityScores(const QHash<QString, UnitQualityScore> &scores);
    void setShowQualityHighlights(bool show);
    bool showQualityHighlights() const { return m_showQualityHighlights; }

    std::optional<QString> hoveredUnitId() const { return m_hoveredUnitId; }
    void setHoveredUnitId(const std::optional<QString> &id);
    std::optional<QString> selectedUnitId() const { return m_selectedUnitId; }
    void setSelectedUnitId(const std::optional<QString> &id);

    // Starts at 100 and follows the laid-out text one event-loop turn after it changes.
    int contentHeight() const { return m_contentHeight; }

    // The unit whose character lies under a point of the viewport, or none.
    std::optional<QString> unitIdAt(const QPoint &viewportPoint) const;

    // The background painted now behind the character at `position` of the text; invalid when none.
    QColor highlightAt(int position) const;

    static QColor selectedTint();
    static QColor hoverGrey();

Q_SIGNALS:
    void hoveredUnitIdChanged(const std::optional<QString> &id);
    void selectedUnitIdChanged(const std::optional<QString> &id);
    void contentHeightChanged(int height);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void repaintHighlights(bool force = false);
    void scheduleHeightUpdate();
    void updateHeight();

    // Where a position of the text lies in the document, and back: "\r\n" is one paragraph break
    // there. Positions are the same when the text holds no "\r\n".
    int documentPosition(qsizetype textPosition) const;
    qsizetype textPosition(int documentPosition) const;

    QString m_text;
    // Document positions of the text's positions; empty while they are the same.
    QList<qsizetype> m_documentPositions;
    QList<UnitRange> m_unitRanges;
    QHash<QString, UnitQualityScore> m_qualityScores;
    bool m_showQualityHighlights{false};
    std::optional<QString> m_hoveredUnitId;
    std::optional<QString> m_selectedUnitId;
    int m_contentHeight{100};
    bool m_heightUpdatePending{false};
    int m_measuredWidth{-1};
    std::optional<QPoint> m_pressPoint;
};
