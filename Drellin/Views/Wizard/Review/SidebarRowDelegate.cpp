/*
 * Lays out, paints and explains the rows of the sidebar: file headers, unit rows and one-pixel
 * rules. headerGeometry and unitGeometry turn an item and its row rectangle into the places of its
 * parts; paint draws into these and toolTipAt tests the mouse against them, so both agree without
 * any stored layout. sizeHint works from the same fonts and paddings and has to change with them.
 * What lasts between calls is the state of the chevrons, which followExpansion animates, asking
 * for repaints through repaintNeeded while paint reads the current angle.
 */
#include "SidebarRowDelegate.h"

#include "Drellin/Utilities/AppAnimation.h"
#include "Drellin/Utilities/BrandColors.h"
#include "Drellin/Views/Components/ActivityIndicator.h"
#include "Drellin/Views/Components/Motion.h"
#include "Drellin/Views/Components/ScoreBand.h"
#include "Drellin/Views/Components/SymbolIcon.h"
#include "Drellin/Views/Components/Theme.h"
#include "Drellin/Views/Wizard/Review/SidebarListModel.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

using namespace BrandColors;

namespace {

constexpr int headerPaddingX = 12;
constexpr int headerPaddingY = 8;
constexpr int headerSpacing = 8;
// Equals the header's padding, chevron frame and gap (12 + 12 + 8), so a unit's status lines up
// with the icon of a header that has a chevron.
constexpr int unitIndent = 32;
constexpr int unitTrailing = 12;
constexpr int unitPaddingY = 6;
constexpr int unitSpacing = 6;
constexpr int dotSize = 8;

// The geometry functions measure with these fonts and the paint functions draw with them; a
// different font on one side would cut or misplace the text.
QFont nameFont()
{
    return Theme::font(12, QFont::Medium);
}
QFont countFont()
{
    return Theme::font(10);
}
QFont sourceFont()
{
    return Theme::font(11);
}
QFont variationFont()
{
    return Theme::font(9, QFont::Medium);
}

QString scoreTip(qint64 score)
{
    return QStringLiteral("Score: %1/10").arg(score);
}

void paintBadge(QPainter &painter, const QRect &rect, qreal radius, const QString &text, const QFont &font,
                const QColor &colour)
{
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect), radius, radius);
    painter.fillPath(shape, white(0.06));
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(rect, Qt::AlignCenter, text);
}

void paintDot(QPainter &painter, const QRectF &rect, const QColor &colour)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(rect);
}

// A file's average converted for the dot: truncated toward zero, so 8.9 reads 8.
qint64 dotScore(double average)
{
    return qint64(std::trunc(average));
}

} // namespace

SidebarRowDelegate::SidebarRowDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{}

// Works inwards from both ends and leaves the name what remains. In a row at x 0 and 260 wide, a
// file with a chevron has its icon at 32 and its name at 52; a count 10 wide gives a badge of 22
// at 226, the dot sits at 210, and the name may take the 150 up to 202. A chevron or dot the file
// does not have keeps its empty rectangle.
SidebarRowDelegate::HeaderGeometry SidebarRowDelegate::headerGeometry(const SidebarItem::FileHeader &header,
                                                                      const QRect &row)
{
    HeaderGeometry geometry;
    const qreal centre = row.top() + row.height() / 2.0;
    int left = row.left() + headerPaddingX;
    // QRect::right() is one less than left plus width, so the edge is computed from the width.
    int right = row.left() + row.width() - headerPaddingX;
    if (!header.isDocumentFile) {
        // A 9-point chevron in a frame 12 wide.
        geometry.chevron = QRectF(left + 1.5, centre - 4.5, 9, 9);
        left += 12 + headerSpacing;
    }
    geometry.icon = QRectF(left, centre - 6, 12, 12);
    left += 12 + headerSpacing;

    const QFontMetrics count(countFont());
    const QString countText = QString::number(header.unitCount);
    const int badgeWidth = count.horizontalAdvance(countText) + 12;
    const int badgeHeight = count.height() + 4;
    geometry.countBadge =
        QRect(right - badgeWidth, int(std::lround(centre - badgeHeight / 2.0)), badgeWidth, badgeHeight);
    right = geometry.countBadge.left() - headerSpacing;
    // One slot serves both the average dot and the warning triangle. Without either it takes no
    // room, and the empty rectangle contains no point for the tooltip.
    if (header.averageScore || header.untranslatedCount > 0) {
        geometry.averageDot = QRectF(right - dotSize, centre - dotSize / 2.0, dotSize, dotSize);
        right -= dotSize + headerSpacing;
    }
    const QFontMetrics name(nameFont());
    const int available = qMax(0, right - left);
    geometry.shownName = name.elidedText(header.shownName, Qt::ElideMiddle, available);
    const int nameWidth = qMin(available, name.horizontalAdvance(geometry.shownName));
    geometry.name = QRect(left, int(std::lround(centre - name.height() / 2.0)), nameWidth, name.height());
    return geometry;
}

// Places the status at the left and the retranslation mark at the right, then fits the text and
// its variation badge between them. With 202 free and a badge 40 wide, the text may take 156; a
// text of 100 starting at x 46 puts the badge at 152.
SidebarRowDelegate::UnitGeometry SidebarRowDelegate::unitGeometry(const SidebarItem::Unit &unit,
                                                                  const QRect &row)
{
    UnitGeometry geometry;
    const qreal centre = row.top() + row.height() / 2.0;
    int left = row.left() + unitIndent;
    int right = row.left() + row.width() - unitTrailing;
    if (unit.isRetranslating) {
        geometry.status = QRectF(left, centre - 3, 6, 6);
        left += 6 + unitSpacing;
    } else {
        geometry.status = QRectF(left, centre - dotSize / 2.0, dotSize, dotSize);
        left += dotSize + unitSpacing;
    }
    if (unit.isRetranslated) {
        geometry.retranslatedMark = QRectF(right - 8, centre - 4, 8, 8);
        right -= 8 + unitSpacing;
    }
    int badgeWidth = 0;
    const std::optional<QString> variation = unit.unit.variationLabel();
    const QFontMetrics badge(variationFont());
    if (variation)
        badgeWidth = badge.horizontalAdvance(*variation) + 10;
    const QFontMetrics text(sourceFont());
    // Trimming first keeps leading blank lines from yielding an empty first line.
    QString source = unit.unit.originalText.trimmed();
    // One line: a text of several lines shows its first, cut with an ellipsis.
    const auto lineBreak = std::find_if(source.cbegin(), source.cend(), [](QChar c) {
        return c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
    });
    if (lineBreak != source.cend())
        source = source.first(lineBreak - source.cbegin()).trimmed() + QChar(0x2026);
    // The text takes what it needs; the badge sits right after it and keeps its size.
    const int textRoom = qMax(0, right - left - (variation ? badgeWidth + unitSpacing : 0));
    geometry.shownText = text.elidedText(source, Qt::ElideRight, textRoom);
    const int textWidth = qMin(textRoom, text.horizontalAdvance(geometry.shownText));
    geometry.text = QRect(left, int(std::lround(centre - text.height() / 2.0)), textWidth, text.height());
    if (variation) {
        const int height = badge.height() + 2;
        // An empty text leaves no gap before the badge. The badge shrinks only when it does not
        // fit on its own: 30 free for a badge of 40 gives no text and a badge of 30.
        const int x = left + textWidth + (textWidth > 0 ? unitSpacing : 0);
        geometry.variationBadge =
            QRect(x, int(std::lround(centre - height / 2.0)), qMin(badgeWidth, qMax(0, right - x)), height);
    }
    return geometry;
}

// Starts a turn only when a file's expansion changes. A file seen for the first time takes its
// angle at once, so a freshly shown list does not animate. A change in mid-turn goes on from the
// angle reached: collapsing at 45 gives 22.5 when t is 0.5, and ends at 0.
void SidebarRowDelegate::followExpansion(const QString &fileId, bool expanded)
{
    const qreal target = expanded ? 90 : 0;
    const auto heading = m_chevronTargets.constFind(fileId);
    if (heading != m_chevronTargets.cend() && *heading == target)
        return;
    // Taken before the insert, which may invalidate the iterator.
    const bool known = heading != m_chevronTargets.cend();
    m_chevronTargets.insert(fileId, target);
    if (!known) {
        m_chevronAngles.insert(fileId, target);
        return;
    }
    // The QPointer becomes null once the animation is destroyed, so a dead one is not touched. A
    // running one is stopped first, or two would write the same file's angle.
    QPointer<QVariantAnimation> &turn = m_chevronTurns[fileId];
    if (turn)
        turn->stop();
    const qreal from = m_chevronAngles.value(fileId);
    turn = Motion::play(this, AppAnimation::interactive(), [this, fileId, from, target](qreal t) {
        m_chevronAngles.insert(fileId, from + (target - from) * t);
        Q_EMIT repaintNeeded();
    });
}

// Heights come from the tallest part in the geometry functions, including the 4 or 2 a badge adds
// to its font, and do not depend on the item's text. A tallest part of 17 gives a header 33 high
// and a unit row 29.
QSize SidebarRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const SidebarListModel *>(index.model());
    if (!model)
        return QStyledItemDelegate::sizeHint(option, index);
    const SidebarItem &item = model->item(index.row());
    if (item.fileHeader()) {
        const int content =
            std::max({12, QFontMetrics(nameFont()).height(), QFontMetrics(countFont()).height() + 4});
        return {option.rect.width(), content + 2 * headerPaddingY};
    }
    if (item.unit()) {
        const int content = std::max(
            {dotSize, QFontMetrics(sourceFont()).height(), QFontMetrics(variationFont()).height() + 2});
        return {option.rect.width(), content + 2 * unitPaddingY};
    }
    return {option.rect.width(), 1};
}

void SidebarRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const
{
    const auto *model = qobject_cast<const SidebarListModel *>(index.model());
    if (!model)
        return;
    const SidebarItem &item = model->item(index.row());
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);
    if (const SidebarItem::FileHeader *header = item.fileHeader())
        paintHeader(*painter, *header, option.rect, chevronAngle(header->fileId));
    else if (const SidebarItem::Unit *unit = item.unit())
        paintUnit(*painter, *unit, option.rect);
    else
        painter->fillRect(option.rect, white(0.04));
    // The keyboard's row while the list has the focus.
    if ((option.state & QStyle::State_HasFocus) && !item.separator()) {
        // Drawn last, over any highlight, with the shape inset to lie within this row.
        QPainterPath shape;
        shape.addRoundedRect(QRectF(option.rect).adjusted(2, 1, -2, -1), 6, 6);
        Theme::paintFocusMark(*painter, shape);
    }
    painter->restore();
}

void SidebarRowDelegate::paintHeader(QPainter &painter, const SidebarItem::FileHeader &header,
                                     const QRect &row, qreal chevronAngle)
{
    // Only a selected document file is highlighted: a catalogue's selected unit is.
    if (header.isSelected && header.isDocumentFile)
        painter.fillRect(row, white(0.08));
    const HeaderGeometry geometry = headerGeometry(header, row);
    if (!header.isDocumentFile)
        SymbolIcon::paint(painter, geometry.chevron, QStringLiteral("chevron.right"), white(0.4),
                          chevronAngle);
    SymbolIcon::paint(painter, geometry.icon, SymbolIcon::forFileType(header.file->type()), brandPrimary());
    painter.setFont(nameFont());
    painter.setPen(Qt::white);
    painter.drawText(geometry.name, Qt::AlignLeft | Qt::AlignVCenter, geometry.shownName);
    // A file with a unit not translated is marked as its unit is, whatever its average.
    if (header.untranslatedCount > 0)
        SymbolIcon::paint(painter, geometry.averageDot, QStringLiteral("exclamationmark.triangle.fill"),
                          orange());
    else if (header.averageScore)
        paintDot(painter, geometry.averageDot, ScoreBands::colour(dotScore(*header.averageScore)));
    paintBadge(painter, geometry.countBadge, 4, QString::number(header.unitCount), countFont(), white(0.4));
}

// The status is chosen in order: a running retranslation hides the earlier result, then comes a
// score, then a faint dot for a translation without score or failure, and the triangle for the
// rest. The failure text is looked at only for units not judged. The spinner's angle is read at
// paint time, so it turns only as the row is repainted.
void SidebarRowDelegate::paintUnit(QPainter &painter, const SidebarItem::Unit &unit, const QRect &row)
{
    if (unit.isSelected)
        painter.fillRect(row, withAlpha(brandPrimary(), 0.2));
    const UnitGeometry geometry = unitGeometry(unit, row);
    const XLIFFUnitContext &context = unit.unit;
    if (unit.isRetranslating)
        ActivityIndicator::paint(painter, geometry.status, brandPrimary(), ActivityIndicator::currentAngle());
    else if (context.isJudged())
        paintDot(painter, geometry.status, ScoreBands::colour(context.score));
    else if (context.holdsTranslation() && context.failure.isEmpty())
        paintDot(painter, geometry.status, white(0.15));
    else
        SymbolIcon::paint(painter, geometry.status, QStringLiteral("exclamationmark.triangle.fill"),
                          orange());

    painter.setFont(sourceFont());
    painter.setPen(unit.isSelected ? QColor(Qt::white) : white(0.7));
    painter.drawText(geometry.text, Qt::AlignLeft | Qt::AlignVCenter, geometry.shownText);
    if (!geometry.variationBadge.isEmpty()) {
        // A badge with an area exists only for a unit with a label, so the dereference holds. At
        // full size a label of 30 has a badge of 40 and 34 to draw in, so it is cut only in a
        // narrowed badge.
        const QFontMetrics metrics(variationFont());
        const QString label = metrics.elidedText(*context.variationLabel(), Qt::ElideRight,
                                                 geometry.variationBadge.width() - 6);
        paintBadge(painter, geometry.variationBadge, 3, label, variationFont(), white(0.35));
    }
    if (unit.isRetranslated)
        SymbolIcon::paint(painter, geometry.retranslatedMark, QStringLiteral("arrow.clockwise"),
                          withAlpha(blue(), 0.7));
}

// Recomputes the layout for the row rectangle it is given, so point and row must share
// coordinates. An empty string means no tip: the point is off the mark, the mark is a spinner, or
// there is nothing to say about it. The untranslated count comes before the average, as the
// triangle does when painted.
QString SidebarRowDelegate::toolTipAt(const SidebarItem &item, const QRect &row, const QPoint &point)
{
    if (const SidebarItem::FileHeader *header = item.fileHeader()) {
        if (!headerGeometry(*header, row).averageDot.contains(point))
            return {};
        if (header->untranslatedCount > 0)
            return QString::number(header->untranslatedCount) +
                   (header->untranslatedCount == 1 ? QStringLiteral(" unit not translated")
                                                          : QStringLiteral(" units not translated"));
        if (header->averageScore)
            return scoreTip(dotScore(*header->averageScore));
        return {};
    }
    const SidebarItem::Unit *unit = item.unit();
    if (!unit || unit->isRetranslating || !unitGeometry(*unit, row).status.contains(point))
        return {};
    if (unit->unit.isJudged())
        return scoreTip(unit->unit.score);
    if (!unit->unit.holdsTranslation())
        return QStringLiteral("Missing translation");
    return {};
}

bool SidebarRowDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view,
                                   const QStyleOptionViewItem &option, const QModelIndex &index)
{
    const auto *model = qobject_cast<const SidebarListModel *>(index.model());
    if (!event || event->type() != QEvent::ToolTip || !model)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString tip = toolTipAt(model->item(index.row()), option.rect, event->pos());
    if (tip.isEmpty()) {
        // A tip left from another mark is hidden when the mouse rests where there is none.
        QToolTip::hideText();
        event->ignore();
        return false;
    }
    QToolTip::showText(event->globalPos(), tip, view->viewport());
    return true;
}
