/*
 * Paints named symbols either from shapes laid out in this code or, when a name has none here,
 * through SymbolIcon. The static paint does the work both for the widget, whose paintEvent hands
 * it the stored name, colour and angle, and for callers with a painter of their own. It turns the
 * painter, scales the design square to the target rectangle and asks draw, whose false result
 * selects the fallback. The setters repaint only on a real change, and forFileType supplies names
 * that may belong to either source.
 */
#include "ReviewSymbol.h"

#include "Drellin/Views/Wizard/SymbolIcon.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// Like the application's symbols, each is drawn in a 24 x 24 design square.
constexpr qreal designSize = 24.0;

// Sets the pen and clears the brush, so that outlines drawn next stay hollow. The width is in
// design units and scales with the symbol: 1.8 in a 12-pixel square comes out 0.9 wide.
void stroke(QPainter &p, const QColor &c, qreal width = 1.8)
{
    p.setPen(QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
}

void page(QPainter &p, const QColor &c)
{
    stroke(p, c);
    QPainterPath outline;
    outline.moveTo(6, 2.5);
    outline.lineTo(14, 2.5);
    outline.lineTo(19, 7.5);
    outline.lineTo(19, 21.5);
    outline.lineTo(6, 21.5);
    outline.closeSubpath();
    p.drawPath(outline);
    p.drawPolyline(QPolygonF{{14, 2.5}, {14, 7.5}, {19, 7.5}});
}

// Alternates four tips at the full radius with four waist points at 0.28 of it on both axes:
// radius 4 puts the waists 1.12 from the centre in x and y. It leaves the painter with no pen and
// a filled brush, so a caller that draws outlines afterwards has to call stroke again.
void fourPointStar(QPainter &p, QPointF centre, qreal radius, const QColor &c)
{
    QPainterPath star;
    const qreal waist = radius * 0.28;
    star.moveTo(centre + QPointF(0, -radius));
    star.lineTo(centre + QPointF(waist, -waist));
    star.lineTo(centre + QPointF(radius, 0));
    star.lineTo(centre + QPointF(waist, waist));
    star.lineTo(centre + QPointF(0, radius));
    star.lineTo(centre + QPointF(-waist, waist));
    star.lineTo(centre + QPointF(-radius, 0));
    star.lineTo(centre + QPointF(-waist, -waist));
    star.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPath(star);
}

// Draws `name` when it is one of the review screens' own symbols; false otherwise.
bool draw(QPainter &p, const QString &n, const QColor &c)
{
    if (n == u"chevron.right") {
        stroke(p, c, 2.4);
        p.drawPolyline(QPolygonF{{9, 5}, {16, 12}, {9, 19}});
    } else if (n == u"doc") {
        page(p, c);
    } else if (n == u"doc.richtext") {
        page(p, c);
        // The block is filled without a pen so that it keeps its 4 x 4 size; stroke then has to
        // bring the pen back, or the lines below would not show.
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawRect(QRectF(8.5, 10, 4, 4));
        stroke(p, c, 1.6);
        p.drawLine(QPointF(14.5, 11), QPointF(16.5, 11));
        p.drawLine(QPointF(14.5, 13.5), QPointF(16.5, 13.5));
        p.drawLine(QPointF(8.5, 17.5), QPointF(16.5, 17.5));
    } else if (n == u"gearshape") {
        stroke(p, c, 1.8);
        QPainterPath gear;
        constexpr int teeth = 8;
        for (int i = 0; i < teeth * 2; ++i) {
            // Sixteen points 22.5 degrees apart, tips at 9.5 on even steps and notches at 7.4 on
            // odd ones; step 0 lands at (21.5, 12) and opens the path.
            const qreal angle = M_PI * i / teeth;
            const qreal r = (i % 2 == 0) ? 9.5 : 7.4;
            const QPointF point(12 + std::cos(angle) * r, 12 + std::sin(angle) * r);
            i == 0 ? gear.moveTo(point) : gear.lineTo(point);
        }
        gear.closeSubpath();
        p.drawPath(gear);
        p.drawEllipse(QPointF(12, 12), 3, 3);
    } else if (n == u"storefront") {
        stroke(p, c, 1.7);
        p.drawRect(QRectF(3, 3.5, 18, 5));
        for (qreal x : {7.5, 12.0, 16.5})
            p.drawLine(QPointF(x, 3.5), QPointF(x, 8.5));
        p.drawPolyline(QPolygonF{{4.5, 8.5}, {4.5, 20.5}, {19.5, 20.5}, {19.5, 8.5}});
        p.drawRect(QRectF(10, 14, 4, 6.5));
    } else if (n == u"square.and.arrow.up") {
        stroke(p, c, 1.9);
        p.drawPolyline(QPolygonF{{8.5, 9.5}, {5, 9.5}, {5, 21}, {19, 21}, {19, 9.5}, {15.5, 9.5}});
        p.drawLine(QPointF(12, 14.5), QPointF(12, 2.5));
        p.drawPolyline(QPolygonF{{8, 6.5}, {12, 2.5}, {16, 6.5}});
    } else if (n == u"paintbrush") {
        stroke(p, c, 2.2);
        p.drawLine(QPointF(20.5, 3.5), QPointF(12, 12));
        QPainterPath tip;
        tip.moveTo(10.5, 11.5);
        tip.lineTo(12.5, 13.5);
        tip.cubicTo(12, 18, 8, 21, 3, 21);
        tip.cubicTo(4.5, 19, 4, 14.5, 10.5, 11.5);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawPath(tip);
    } else if (n == u"rectangle.3.group") {
        stroke(p, c, 1.6);
        p.drawRoundedRect(QRectF(2.5, 4, 8.5, 6.5), 1.5, 1.5);
        p.drawRoundedRect(QRectF(13, 4, 8.5, 6.5), 1.5, 1.5);
        p.drawRoundedRect(QRectF(7.75, 13.5, 8.5, 6.5), 1.5, 1.5);
    } else if (n == u"text.alignleft") {
        stroke(p, c, 2.0);
        p.drawLine(QPointF(4, 6), QPointF(20, 6));
        p.drawLine(QPointF(4, 10), QPointF(15, 10));
        p.drawLine(QPointF(4, 14), QPointF(20, 14));
        p.drawLine(QPointF(4, 18), QPointF(13, 18));
    } else if (n == u"sparkle.magnifyingglass") {
        stroke(p, c, 2.0);
        p.drawEllipse(QPointF(10, 10), 7, 7);
        // The handle starts about 7.35 from the lens centre, just outside its ring of radius 7.
        // The star comes last because it drops the pen.
        p.drawLine(QPointF(15.2, 15.2), QPointF(21, 21));
        fourPointStar(p, {10, 10}, 4, c);
    } else if (n == u"arrow.2.squarepath") {
        stroke(p, c, 1.9);
        p.drawPolyline(QPolygonF{{4, 11.5}, {4, 7}, {19, 7}});
        p.drawPolyline(QPolygonF{{16, 4}, {19, 7}, {16, 10}});
        p.drawPolyline(QPolygonF{{20, 12.5}, {20, 17}, {5, 17}});
        p.drawPolyline(QPolygonF{{8, 14}, {5, 17}, {8, 20}});
    } else {
        return false;
    }
    return true;
}

} // namespace

ReviewSymbol::ReviewSymbol(const QString &name, const QColor &colour, int size, QWidget *parent)
    : QWidget(parent)
    , m_name(name)
    , m_colour(colour)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ReviewSymbol::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    update();
}

void ReviewSymbol::setColour(const QColor &colour)
{
    if (colour == m_colour)
        return;
    m_colour = colour;
    update();
}

void ReviewSymbol::setRotation(qreal degrees)
{
    if (degrees == m_rotation)
        return;
    m_rotation = degrees;
    update();
}

QString ReviewSymbol::forFileType(std::optional<Constants::TextMimeType> type)
{
    if (!type)
        return QStringLiteral("doc");
    // There is no default case, so a compiler can warn when a kind is added; the return after the
    // switch covers values outside the list.
    switch (*type) {
    case Constants::TextMimeType::plain:
        return QStringLiteral("doc.text");
    case Constants::TextMimeType::markdown:
        return QStringLiteral("doc.richtext");
    case Constants::TextMimeType::googleDoc:
        return QStringLiteral("globe");
    case Constants::TextMimeType::xcstrings:
        return QStringLiteral("gearshape");
    case Constants::TextMimeType::appStoreConnect:
        return QStringLiteral("storefront");
    }
    return QStringLiteral("doc");
}

void ReviewSymbol::paint(QPainter &painter, const QRectF &rect, const QString &name, const QColor &colour,
                         qreal rotation)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (rotation != 0) {
        // Moves the origin to the centre, turns there and moves back, so the symbol spins in
        // place. The turn stays in force for the fallback too.
        painter.translate(rect.center());
        painter.rotate(rotation);
        painter.translate(-rect.center());
    }
    // Uses the largest centred square: in a 48 x 24 rectangle the side is 24 and the drawing
    // starts 12 in from the left.
    const qreal side = qMin(rect.width(), rect.height());
    painter.save();
    painter.translate(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2);
    painter.scale(side / designSize, side / designSize);
    const bool drawn = draw(painter, name, colour);
    // Drops the design scale before the fallback, which is given rect in the caller's coordinates.
    painter.restore();
    if (!drawn)
        SymbolIcon::paint(painter, rect, name, colour);
    painter.restore();
}

void ReviewSymbol::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, rect(), m_name, m_colour, m_rotation);
}
