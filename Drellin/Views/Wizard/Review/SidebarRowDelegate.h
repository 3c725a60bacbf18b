#pragma once

#include "Drellin/ViewModels/SidebarItem.h"

#include <QHash>
#include <QPointer>
#include <QStyledItemDelegate>

class QVariantAnimation;

// Draws the rows of the review sidebar. A file header: its disclosure chevron (catalogue and
// App Store files only), the symbol of its kind, its name cut in the middle, the dot of its
// average score and its unit count. A unit row, indented under its file: its status (spinner,
// score dot, grey dot or the missing-translation sign), its source text on one line, the
// badge of a catalogue variation and the mark of a retranslated unit. A separator: one rule. The
// row the keyboard is on is ringed while the list has the focus.
class SidebarRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit SidebarRowDelegate(QObject *parent = nullptr);

    // Where the parts of a row lie within the row's rectangle; empty rectangles for parts the
    // row does not show.
    struct HeaderGeometry
    {
        QRectF chevron;
        QRectF icon;
        QRect name;
        QString shownName;
        QRectF averageDot;
        QRect countBadge;
    };
    struct UnitGeometry
    {
        QRectF status;
        QRect text;
        QString shownText;
        QRect variationBadge;
        QRectF retranslatedMark;
    };
    static HeaderGeometry headerGeometry(const SidebarItem::FileHeader &header, const QRect &row);
    static UnitGeometry unitGeometry(const SidebarItem::Unit &unit, const QRect &row);

    // The chevron of a catalogue or App Store file follows its expansion, turning with the
    // interactive animation (at once under reduce motion, or when the file is new to it).
    void followExpansion(const QString &fileId, bool expanded);
    qreal chevronAngle(const QString &fileId) const { return m_chevronAngles.value(fileId); }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

    // The tooltip at a point of a row: the score of a dot, or "Missing translation".
    static QString toolTipAt(const SidebarItem &item, const QRect &row, const QPoint &point);

Q_SIGNALS:
    // A chevron turned a step: the rows must be drawn again.
    void repaintNeeded();

private:
    static void paintHeader(QPainter &painter, const SidebarItem::FileHeader &header, const QRect &row,
                            qreal chevronAngle);
    static void paintUnit(QPainter &painter, const SidebarItem::Unit &unit, const QRect &row);

    QHash<QString, qreal> m_chevronAngles;
    QHash<QString, qreal> m_chevronTargets;
    QHash<QString, QPointer<QVariantAnimation>> m_chevronTurns;
};
