/*
 * Checks the outline of a rectangle with a chosen set of rounded corners, the set type that names
 * those corners, and the wrapper that holds any such shape. Outlines that may be built from
 * different path elements are compared by the points they cover, while the wrapper's result must
 * equal the wrapped path itself. Only geometry is computed, so no window is opened.
 */
#include "Drellin/Views/Components/AnyShape.h"
#include "Drellin/Views/Components/RoundedCorners.h"

#include <QtTest>

using Corner = RoundedCorners::Corner;
using Corners = RoundedCorners::Corners;

namespace {

const QRectF card(10, 20, 200, 120);
constexpr qreal radius = 16;

// Whether two outlines cover the same points, tried on a grid that avoids their edges.
bool coverTheSamePoints(const QPainterPath &a, const QPainterPath &b, const QRectF &area)
{
    // Starting 2.37 outside and stepping by 1 keeps the samples off whole-number edges, where
    // containment is ambiguous: for a left edge of 10 they fall on 7.63, 8.63 and so on. The areas
    // used here have whole-number sides, which this relies on.
    for (qreal x = area.left() - 2.37; x < area.right() + 3; x += 1.0)
        for (qreal y = area.top() - 2.37; y < area.bottom() + 3; y += 1.0)
            if (a.contains(QPointF(x, y)) != b.contains(QPointF(x, y)))
                return false;
    return true;
}

} // namespace

class TestRoundedCorners : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundsOnlyTheChosenCorners_data()
    {
        QTest::addColumn<Corners>("corners");
        QTest::newRow("none") << Corners();
        QTest::newRow("top") << (Corner::topLeft | Corner::topRight);
        QTest::newRow("bottom") << (Corner::bottomLeft | Corner::bottomRight);
        QTest::newRow("one") << Corners(Corner::bottomRight);
        QTest::newRow("all") << (Corner::topLeft | Corner::topRight | Corner::bottomLeft |
                                 Corner::bottomRight);
    }

    void roundsOnlyTheChosenCorners()
    {
        QFETCH(Corners, corners);
        const QPainterPath path = RoundedCorners(radius, corners).path(card);
        // Each point lies one unit in from its corner both ways. From there to the centre of an
        // arc of radius 16 it is 15 times the root of 2, about 21.2, so rounding cuts the point
        // off while a square corner keeps it.
        const QList<std::pair<Corner, QPointF>> cornerPoints{
            {Corner::topLeft, card.topLeft() + QPointF(1, 1)},
            {Corner::topRight, card.topRight() + QPointF(-1, 1)},
            {Corner::bottomLeft, card.bottomLeft() + QPointF(1, -1)},
            {Corner::bottomRight, card.bottomRight() + QPointF(-1, -1)},
        };
        for (const auto &[corner, point] : cornerPoints)
            QCOMPARE(path.contains(point), !corners.testFlag(corner));
        // The middle of every edge belongs to the outline's inside.
        QVERIFY(path.contains(QPointF(card.center().x(), card.top() + 1)));
        QVERIFY(path.contains(QPointF(card.center().x(), card.bottom() - 1)));
        QVERIFY(path.contains(QPointF(card.left() + 1, card.center().y())));
        QVERIFY(path.contains(QPointF(card.right() - 1, card.center().y())));
        // Rounding must not shrink the outline's extent, even with all corners cut.
        QCOMPARE(path.boundingRect(), card);
    }

    void matchesThePlainShapesAtTheEnds()
    {
        QPainterPath rectangle;
        rectangle.addRect(card);
        // With no corner chosen the radius has no effect and the result covers a plain rectangle.
        QVERIFY(coverTheSamePoints(RoundedCorners(radius, {}).path(card), rectangle, card));

        QPainterPath rounded;
        rounded.addRoundedRect(card, radius, radius);
        const Corners all = Corner::topLeft | Corner::topRight | Corner::bottomLeft | Corner::bottomRight;
        QVERIFY(coverTheSamePoints(RoundedCorners(radius, all).path(card), rounded, card));
    }

    void headerAndPanelMakeOneRoundedCard()
    {
        const QRectF header(0, 0, 300, 80), panel(0, 80, 300, 200);
        // The two pieces meet at y 80, where both have square corners; a rounded one there would
        // leave a notch in the joined card.
        QPainterPath joined = RoundedCorners(radius, Corner::topLeft | Corner::topRight).path(header);
        joined = joined.united(RoundedCorners(radius, Corner::bottomLeft | Corner::bottomRight).path(panel));
        QPainterPath whole;
        whole.addRoundedRect(header.united(panel), radius, radius);
        QVERIFY(coverTheSamePoints(joined, whole, header.united(panel)));
    }

    void keepsTheRadiusOnASmallRectangle()
    {
        // Two arcs of 16 do not fit side by side in a width of 20. The radius is kept all the
        // same, so the top edge starts at x 16 and runs back to 20 - 16 = 4, whereas
        // addRoundedRect would cap the radius at 10.
        const QRectF small(0, 0, 20, 20);
        const QPainterPath path = RoundedCorners(16, Corner::topLeft | Corner::topRight).path(small);
        QCOMPARE(QPointF(path.elementAt(0)), QPointF(16, 0));
        QCOMPARE(QPointF(path.elementAt(1)), QPointF(4, 0));
    }

    void cornerSetBehavesAsASet()
    {
        Corners set = Corner::topLeft | Corner::bottomRight;
        // Pins the stored bits: 9 is 8 + 1, one bit for each of the two corners.
        QCOMPARE(set.toInt(), 9);
        set |= Corner::topRight;
        // Removes one corner through the complement, leaving the top right and bottom right ones.
        set &= ~Corners(Corner::topLeft);
        QCOMPARE(set, Corner::topRight | Corner::bottomRight);
        QVERIFY(set.testFlag(Corner::topRight));
        QVERIFY(!(set & Corner::bottomLeft));
        QCOMPARE(set ^ Corners(Corner::topRight), Corners(Corner::bottomRight));
        QVERIFY(!Corners());
    }

    void anyShapeGivesTheWrappedPath_data()
    {
        QTest::addColumn<QRectF>("rect");
        QTest::newRow("card") << card;
        // Even without any area, the wrapper and the direct path have to agree.
        QTest::newRow("empty") << QRectF(5, 5, 0, 0);
        QTest::newRow("tall") << QRectF(-3, 2, 40, 400);
    }

    void anyShapeGivesTheWrappedPath()
    {
        QFETCH(QRectF, rect);
        const RoundedCorners top(radius, Corner::topLeft | Corner::topRight);
        QCOMPARE(AnyShape(top).path(rect), top.path(rect));
        QPainterPath rounded;
        rounded.addRoundedRect(rect, radius, radius);
        QCOMPARE(AnyShape::roundedRectangle(radius).path(rect), rounded);
        const AnyShape copy = AnyShape(top);
        // The target first holds a different shape, so the last check shows that assignment
        // replaces it fully.
        AnyShape assigned = AnyShape::roundedRectangle(1);
        assigned = copy;
        QCOMPARE(assigned.path(rect), top.path(rect));
    }
};

// Paths need no application object, so the test runs without one.
QTEST_APPLESS_MAIN(TestRoundedCorners)
#include "tst_RoundedCorners.moc"
