/*
 * Draws small symbols, chosen by name, from lines and shapes in a square of 24 units.
 * SymbolIcon::paint() is the centre: it has draw() put the symbol on a transparent image of its
 * own and then lays that image on the target, turned if asked. pixmap() and SymbolView both go
 * through it, so a symbol looks alike as an icon and as a widget. The helpers at the top set pen
 * and brush on the shared painter, and a shape uses whatever was set last, so the order of style
 * and shape matters.
 */
#include "SymbolIcon.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// Every symbol is drawn in a 24 x 24 design square.
constexpr qreal unit = 24.0;

// A sheet of paper with its top right corner folded.
const QPolygonF docPage{{6, 2.5}, {14, 2.5}, {19, 7.5}, {19, 21.5}, {6, 21.5}};

// Leaves the painter with a pen and no brush, so shapes drawn next are bare outlines. The width is
// in design units: 2 becomes 4 pixels when the square is scaled to 48. The round caps also let
// drawPoint() give a round dot.
void strokeStyle(QPainter &p, const QColor &c, qreal width = 2.0)
{
    QPen pen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
}

// The reverse of strokeStyle(): shapes are filled to their exact edge, and lines drawn next leave
// nothing because there is no pen. A symbol that mixes both has to switch style in between.
void fillStyle(QPainter &p, const QColor &c)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c);
}

// The 3.2 is measured from the end of the bar to the centre of the dot. From (12, 9) with a length
// of 4.8 the bar ends at y 13.8 and the dot sits at 17. The pen it sets stays on the painter
// afterwards.
void exclamation(QPainter &p, QPointF top, qreal length, const QColor &c, qreal width = 2.2)
{
    strokeStyle(p, c, width);
    p.drawLine(top, top + QPointF(0, length));
    p.drawPoint(top + QPointF(0, length + 3.2));
}

// Runs the drawing with pixels being erased instead of coloured, so the colour of pen or brush
// inside has no effect and only the covered area counts. Whatever style was set before still holds
// when the drawing starts. The restore brings back normal painting and undoes pens set inside.
void cutOut(QPainter &p, const std::function<void()> &draw)
{
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    draw();
    p.restore();
}

// Walks sixteen points around the centre, 22.5 degrees apart, alternating between the full radius
// and 0.78 of it; for a radius of 9.5 that is 9.5 and 7.41. Straight lines between them make the
// eight teeth.
void gear(QPainter &p, QPointF centre, qreal radius, const QColor &c, bool filled)
{
    QPainterPath path;
    const int teeth = 8;
    for (int i = 0; i < teeth * 2; ++i) {
        const qreal angle = M_PI * i / teeth;
        const qreal r = (i % 2 == 0) ? radius : radius * 0.78;
        const QPointF point = centre + QPointF(std::cos(angle) * r, std::sin(angle) * r);
        i == 0 ? path.moveTo(point) : path.lineTo(point);
    }
    path.closeSubpath();
    if (filled) {
        fillStyle(p, c);
        p.drawPath(path);
        cutOut(p, [&] { p.drawEllipse(centre, radius * 0.32, radius * 0.32); });
    } else {
        strokeStyle(p, c, 1.8);
        p.drawPath(path);
        p.drawEllipse(centre, radius * 0.3, radius * 0.3);
    }
}

void clockFace(QPainter &p, QPointF centre, qreal radius, const QColor &c)
{
    fillStyle(p, c);
    p.drawEllipse(centre, radius, radius);
    // The hands are cut from the disc, not painted on it, so the background shows through them.
    // For a radius of 10 they end 6 units above the centre and at 4.5 right, 2.5 below, since y
    // grows downwards.
    cutOut(p, [&] {
        QPen pen(Qt::black, 2.0, Qt::SolidLine, Qt::RoundCap);
        p.setPen(pen);
        p.drawLine(centre, centre + QPointF(0, -radius * 0.6));
        p.drawLine(centre, centre + QPointF(radius * 0.45, radius * 0.25));
    });
}

// Compares the name with one symbol after another, exactly and with regard to case, and draws the
// first match. Names that share a shape share a branch and are told apart again inside it. A name
// that matches nothing gets the plain dot of the last branch, so a new symbol needs its branch
// before that one. It also has to set its own style first, because the painter arrives with Qt's
// default pen and brush.
void draw(QPainter &p, const QString &n, const QColor &c)
{
    if (n == u"chevron.left") {
        strokeStyle(p, c, 2.4);
        p.drawPolyline(QPolygonF{{15, 5}, {8, 12}, {15, 19}});
    } else if (n == u"chevron.up") {
        strokeStyle(p, c, 2.2);
        p.drawPolyline(QPolygonF{{5, 15}, {12, 8}, {19, 15}});
    } else if (n == u"chevron.down") {
        strokeStyle(p, c, 2.2);
        p.drawPolyline(QPolygonF{{5, 9}, {12, 16}, {19, 9}});
    } else if (n == u"xmark") {
        strokeStyle(p, c, 2.2);
        p.drawLine(QPointF(6, 6), QPointF(18, 18));
        p.drawLine(QPointF(18, 6), QPointF(6, 18));
    } else if (n == u"doc") {
        strokeStyle(p, c, 1.8);
        p.drawPolygon(docPage);
        p.drawPolyline(QPolygonF{{14, 2.5}, {14, 7.5}, {19, 7.5}});
    } else if (n == u"doc.richtext") {
        strokeStyle(p, c, 1.8);
        p.drawPolygon(docPage);
        p.drawPolyline(QPolygonF{{14, 2.5}, {14, 7.5}, {19, 7.5}});
        fillStyle(p, c);
        p.drawRect(QRectF(8.5, 10, 4, 4));
        // fillStyle() took the pen away for the picture block, so the text lines need a stroke
        // style again.
        strokeStyle(p, c, 1.6);
        p.drawLine(QPointF(14.5, 11), QPointF(16.5, 11));
        p.drawLine(QPointF(14.5, 13.5), QPointF(16.5, 13.5));
        p.drawLine(QPointF(8.5, 17.5), QPointF(16.5, 17.5));
    } else if (n == u"square.and.arrow.up") {
        strokeStyle(p, c, 1.9);
        p.drawPolyline(QPolygonF{{8.5, 9.5}, {5, 9.5}, {5, 21}, {19, 21}, {19, 9.5}, {15.5, 9.5}});
        p.drawLine(QPointF(12, 14.5), QPointF(12, 2.5));
        p.drawPolyline(QPolygonF{{8, 6.5}, {12, 2.5}, {16, 6.5}});
    } else if (n == u"paintbrush") {
        strokeStyle(p, c, 2.2);
        p.drawLine(QPointF(20.5, 3.5), QPointF(12, 12));
        QPainterPath tip;
        tip.moveTo(10.5, 11.5);
        tip.lineTo(12.5, 13.5);
        tip.cubicTo(12, 18, 8, 21, 3, 21);
        tip.cubicTo(4.5, 19, 4, 14.5, 10.5, 11.5);
        fillStyle(p, c);
        p.drawPath(tip);
    } else if (n == u"rectangle.3.group") {
        strokeStyle(p, c, 1.6);
        p.drawRoundedRect(QRectF(2.5, 4, 8.5, 6.5), 1.5, 1.5);
        p.drawRoundedRect(QRectF(13, 4, 8.5, 6.5), 1.5, 1.5);
        p.drawRoundedRect(QRectF(7.75, 13.5, 8.5, 6.5), 1.5, 1.5);
    } else if (n == u"text.alignleft") {
        strokeStyle(p, c, 2.0);
        p.drawLine(QPointF(4, 6), QPointF(20, 6));
        p.drawLine(QPointF(4, 10), QPointF(15, 10));
        p.drawLine(QPointF(4, 14), QPointF(20, 14));
        p.drawLine(QPointF(4, 18), QPointF(13, 18));
    } else if (n == u"sparkle.magnifyingglass") {
        strokeStyle(p, c, 2.0);
        p.drawEllipse(QPointF(10, 10), 7, 7);
        p.drawLine(QPointF(15.2, 15.2), QPointF(21, 21));
        fillStyle(p, c);
        p.drawPolygon(QPolygonF{
            {10, 6}, {11.1, 8.9}, {14, 10}, {11.1, 11.1}, {10, 14}, {8.9, 11.1}, {6, 10}, {8.9, 8.9}});
    } else if (n == u"sparkles") {
        // One large four-pointed star with two small ones above and below it.
        const auto star = [&](QPointF centre, qreal reach) {
            // The waist points pull in between the four tips: a reach of 8 puts them 2.24 units
            // from the centre on both axes. The brush must be set before the first call, as star()
            // sets no style.
            const qreal waist = reach * 0.28;
            p.drawPolygon(QPolygonF{centre + QPointF(0, -reach), centre + QPointF(waist, -waist),
                                    centre + QPointF(reach, 0), centre + QPointF(waist, waist),
                                    centre + QPointF(0, reach), centre + QPointF(-waist, waist),
                                    centre + QPointF(-reach, 0), centre + QPointF(-waist, -waist)});
        };
        fillStyle(p, c);
        star(QPointF(10, 13), 8);
        star(QPointF(18.5, 5), 3.5);
        star(QPointF(19, 18.5), 2.8);
    } else if (n == u"arrow.2.squarepath") {
        strokeStyle(p, c, 1.9);
        p.drawPolyline(QPolygonF{{4, 11.5}, {4, 7}, {19, 7}});
        p.drawPolyline(QPolygonF{{16, 4}, {19, 7}, {16, 10}});
        // This arrow is the one above turned by half a circle about (12, 12): (4, 7) becomes (20,
        // 17). Change one and the other must follow.
        p.drawPolyline(QPolygonF{{20, 12.5}, {20, 17}, {5, 17}});
        p.drawPolyline(QPolygonF{{8, 14}, {5, 17}, {8, 20}});
    } else if (n == u"xmark.circle.fill" || n == u"checkmark.circle.fill") {
        fillStyle(p, c);
        p.drawEllipse(QPointF(12, 12), 10, 10);
        cutOut(p, [&] {
            QPen pen(Qt::black, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            p.setPen(pen);
            if (n == u"xmark.circle.fill") {
                p.drawLine(QPointF(8.5, 8.5), QPointF(15.5, 15.5));
                p.drawLine(QPointF(15.5, 8.5), QPointF(8.5, 15.5));
            } else {
                p.drawPolyline(QPolygonF{{7.5, 12.5}, {10.8, 15.6}, {16.5, 8.8}});
            }
        });
    } else if (n == u"gear" || n == u"gearshape") {
        gear(p, {12, 12}, 9.5, c, false);
    } else if (n == u"gearshape.2.fill") {
        // The gears overlap, as their centres are about 10.6 apart and the radii add up to 12.5.
        // The second is painted after the first hole was cut, but it stays clear of that hole.
        gear(p, {9.5, 10}, 7.5, c, true);
        gear(p, {17.5, 17}, 5.0, c, true);
    } else if (n == u"exclamationmark.bubble") {
        strokeStyle(p, c, 1.8);
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(3, 3.5, 18, 13.5), 4, 4);
        p.drawPath(bubble);
        p.drawPolyline(QPolygonF{{8, 17}, {7, 21}, {12, 17}});
        exclamation(p, {12, 6.8}, 4.5, c, 2.0);
    } else if (n == u"exclamationmark.triangle.fill" || n == u"exclamationmark.triangle") {
        QPainterPath path;
        path.moveTo(12, 2.5);
        path.lineTo(22.5, 20.5);
        path.lineTo(1.5, 20.5);
        path.closeSubpath();
        if (n == u"exclamationmark.triangle") {
            strokeStyle(p, c, 1.8);
            p.drawPath(path);
            exclamation(p, {12, 9}, 4.8, c, 2.0);
        } else {
            fillStyle(p, c);
            p.drawPath(path);
            // exclamation() replaces the pen but not the composition mode, so its strokes still
            // erase. The centre of the dot lies at y 17.2, above the triangle's base at 20.5.
            cutOut(p, [&] { exclamation(p, {12, 8.5}, 5.5, Qt::black, 2.2); });
        }
    } else if (n == u"info.circle") {
        strokeStyle(p, c, 1.8);
        p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
        p.drawLine(QPointF(12, 11), QPointF(12, 17));
        p.drawPoint(QPointF(12, 7.5));
    } else if (n == u"doc.text" || n == u"doc.text.magnifyingglass") {
        strokeStyle(p, c, 1.8);
        p.drawPolygon(docPage);
        p.drawPolyline(QPolygonF{{14, 2.5}, {14, 7.5}, {19, 7.5}});
        if (n == u"doc.text") {
            p.drawLine(QPointF(9, 12), QPointF(16, 12));
            p.drawLine(QPointF(9, 15.5), QPointF(16, 15.5));
            p.drawLine(QPointF(9, 19), QPointF(13, 19));
        } else {
            p.drawEllipse(QPointF(11.5, 13.5), 3.2, 3.2);
            p.drawLine(QPointF(13.8, 15.8), QPointF(16.5, 18.5));
        }
    } else if (n == u"doc.text.fill") {
        fillStyle(p, c);
        p.drawPolygon(docPage);
        cutOut(p, [&] {
            QPen pen(Qt::black, 1.8, Qt::SolidLine, Qt::RoundCap);
            p.setPen(pen);
            p.drawLine(QPointF(9, 12), QPointF(16, 12));
            p.drawLine(QPointF(9, 15.5), QPointF(16, 15.5));
            p.drawLine(QPointF(9, 19), QPointF(13, 19));
        });
    } else if (n == u"checkmark") {
        strokeStyle(p, c, 2.6);
        p.drawPolyline(QPolygonF{{4.5, 12.5}, {9.5, 17.5}, {19.5, 6.5}});
    } else if (n == u"chevron.right") {
        strokeStyle(p, c, 2.4);
        p.drawPolyline(QPolygonF{{9, 5}, {16, 12}, {9, 19}});
    } else if (n == u"arrow.left") {
        strokeStyle(p, c, 2.2);
        p.drawLine(QPointF(4, 12), QPointF(20, 12));
        p.drawPolyline(QPolygonF{{11, 5}, {4, 12}, {11, 19}});
    } else if (n == u"arrow.counterclockwise") {
        strokeStyle(p, c, 2.0);
        // Qt counts these angles in sixteenths of a degree. The arc runs clockwise for 300
        // degrees, from 120 round to 180, leaving a gap of 60 degrees at the upper left, and the
        // arrowhead sits at its starting end.
        p.drawArc(QRectF(4, 4, 16, 16), 120 * 16, -300 * 16);
        p.drawPolyline(QPolygonF{{9, 3.5}, {7.8, 5.8}, {10.4, 7.4}});
    } else if (n == u"arrow.down.circle") {
        strokeStyle(p, c, 1.8);
        p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
        p.drawLine(QPointF(12, 7), QPointF(12, 16.5));
        p.drawPolyline(QPolygonF{{8, 12.8}, {12, 16.8}, {16, 12.8}});
    } else if (n == u"folder" || n == u"folder.fill" || n == u"folder.badge.plus") {
        if (n == u"folder")
            strokeStyle(p, c, 1.8);
        else
            fillStyle(p, c);
        p.drawPolygon(
            QPolygonF{{2.5, 6}, {2.5, 19.5}, {21.5, 19.5}, {21.5, 8}, {11.5, 8}, {9.5, 5}, {3.5, 5}});
        if (n == u"folder.badge.plus") {
            cutOut(p, [&] {
                QPen pen(Qt::black, 2.0, Qt::SolidLine, Qt::RoundCap);
                p.setPen(pen);
                p.drawLine(QPointF(12, 10.5), QPointF(12, 17));
                p.drawLine(QPointF(8.75, 13.75), QPointF(15.25, 13.75));
            });
        }
    } else if (n == u"link") {
        strokeStyle(p, c, 2.0);
        // The links are laid out flat about the origin and then turned, so the move to the centre
        // must come before the rotation. Negative degrees turn anticlockwise, so the chain rises
        // to the right. The two capsules overlap by 2 units, from -1 to 1.
        p.save();
        p.translate(12, 12);
        p.rotate(-45);
        p.drawRoundedRect(QRectF(-10, -3.5, 11, 7), 3.5, 3.5);
        p.drawRoundedRect(QRectF(-1, -3.5, 11, 7), 3.5, 3.5);
        p.restore();
    } else if (n == u"icloud.and.arrow.up") {
        strokeStyle(p, c, 1.8);
        QPainterPath cloud;
        cloud.moveTo(8, 19);
        cloud.lineTo(6.5, 19);
        // Each arc adds a straight line from the current point to its own start, which is what
        // joins the three bumps. Negative sweeps run clockwise: left bump, top, right bump. The
        // path is left open from x 8 to 16 at the bottom, where the arrow passes.
        cloud.arcTo(QRectF(2, 11, 9, 8), 270, -180);
        cloud.arcTo(QRectF(6, 4, 12, 12), 160, -150);
        cloud.arcTo(QRectF(15, 10, 8, 9), 60, -150);
        cloud.lineTo(16, 19);
        p.drawPath(cloud);
        p.drawLine(QPointF(12, 21), QPointF(12, 11.5));
        p.drawPolyline(QPolygonF{{9, 14.5}, {12, 11.5}, {15, 14.5}});
    } else if (n == u"storefront") {
        strokeStyle(p, c, 1.8);
        p.drawPolyline(QPolygonF{{4, 10.5}, {4, 20.5}, {20, 20.5}, {20, 10.5}});
        p.drawPolygon(QPolygonF{{3, 9}, {5, 3.5}, {19, 3.5}, {21, 9}});
        p.drawLine(QPointF(9.3, 3.5), QPointF(8.7, 9));
        p.drawLine(QPointF(14.7, 3.5), QPointF(15.3, 9));
        p.drawRect(QRectF(9.5, 14, 5, 6.5));
    } else if (n == u"tray") {
        strokeStyle(p, c, 1.8);
        p.drawPolygon(QPolygonF{{2.5, 13}, {6, 4.5}, {18, 4.5}, {21.5, 13}, {21.5, 19.5}, {2.5, 19.5}});
        p.drawPolyline(QPolygonF{{2.5, 13}, {8, 13}, {9.5, 16}, {14.5, 16}, {16, 13}, {21.5, 13}});
    } else if (n == u"eye.fill" || n == u"eye.slash.fill") {
        fillStyle(p, c);
        QPainterPath eye;
        eye.moveTo(1.5, 12);
        // The curve reaches halfway to its control point: the upper lid peaks at (12 + 1.5) / 2 =
        // 6.75 and the lower one at 17.25.
        eye.quadTo(12, 1.5, 22.5, 12);
        eye.quadTo(12, 22.5, 1.5, 12);
        p.drawPath(eye);
        cutOut(p, [&] { p.drawEllipse(QPointF(12, 12), 4.2, 4.2); });
        fillStyle(p, c);
        p.drawEllipse(QPointF(12, 12), 2.2, 2.2);
        if (n == u"eye.slash.fill") {
            // Erases a lane 4 wide before the slash of width 2 goes along the same line, so a
            // clear margin of 1 unit shows on both sides. Done the other way round, the slash
            // would be erased.
            cutOut(p, [&] {
                p.setPen(QPen(Qt::black, 4.0, Qt::SolidLine, Qt::RoundCap));
                p.drawLine(QPointF(4, 3), QPointF(20, 21));
            });
            strokeStyle(p, c, 2.0);
            p.drawLine(QPointF(4, 3), QPointF(20, 21));
        }
    } else if (n == u"info.circle.fill") {
        fillStyle(p, c);
        p.drawEllipse(QPointF(12, 12), 10, 10);
        cutOut(p, [&] {
            QPen pen(Qt::black, 2.2, Qt::SolidLine, Qt::RoundCap);
            p.setPen(pen);
            p.drawLine(QPointF(12, 11), QPointF(12, 17));
            p.drawPoint(QPointF(12, 7.3));
        });
    } else if (n == u"xmark.circle") {
        strokeStyle(p, c, 1.8);
        p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
        p.drawLine(QPointF(8.8, 8.8), QPointF(15.2, 15.2));
        p.drawLine(QPointF(15.2, 8.8), QPointF(8.8, 15.2));
    } else if (n == u"square.and.arrow.down") {
        strokeStyle(p, c, 2.0);
        p.drawPolyline(QPolygonF{{8, 9}, {5, 9}, {5, 21}, {19, 21}, {19, 9}, {16, 9}});
        p.drawLine(QPointF(12, 2.5), QPointF(12, 15));
        p.drawPolyline(QPolygonF{{8, 11.5}, {12, 15.5}, {16, 11.5}});
    } else if (n == u"app.grid") {
        fillStyle(p, c);
        for (int row = 0; row < 2; ++row)
            for (int column = 0; column < 2; ++column)
                p.drawRoundedRect(QRectF(3 + column * 10, 3 + row * 10, 8, 8), 2.2, 2.2);
    } else if (n == u"magnifyingglass") {
        strokeStyle(p, c, 2.2);
        p.drawEllipse(QPointF(10.5, 10.5), 6.5, 6.5);
        p.drawLine(QPointF(15.5, 15.5), QPointF(21, 21));
    } else if (n == u"shippingbox.fill") {
        fillStyle(p, c);
        QPainterPath box;
        box.moveTo(12, 2);
        box.lineTo(21, 6.5);
        box.lineTo(21, 17.5);
        box.lineTo(12, 22);
        box.lineTo(3, 17.5);
        box.lineTo(3, 6.5);
        box.closeSubpath();
        p.drawPath(box);
        cutOut(p, [&] {
            QPen pen(Qt::black, 1.4);
            p.setPen(pen);
            p.drawPolyline(QPolygonF{{3, 6.5}, {12, 11}, {21, 6.5}});
            p.drawLine(QPointF(12, 11), QPointF(12, 22));
        });
    } else if (n == u"arrow.clockwise") {
        strokeStyle(p, c, 2.0);
        // The mirror image of the counterclockwise arrow about x 12: the start goes from 120 to 60
        // degrees and the sweep changes sign, so the gap is at the upper right.
        p.drawArc(QRectF(4, 4, 16, 16), 60 * 16, 300 * 16);
        p.drawPolyline(QPolygonF{{15, 3.5}, {16.2, 5.8}, {13.6, 7.4}});
    } else if (n == u"arrow.clockwise.circle.fill") {
        fillStyle(p, c);
        p.drawEllipse(QPointF(12, 12), 10, 10);
        cutOut(p, [&] {
            QPen pen(Qt::black, 1.9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            p.drawArc(QRectF(7, 7, 10, 10), 60 * 16, 300 * 16);
            p.drawPolyline(QPolygonF{{14.3, 6.4}, {14.9, 8.4}, {12.9, 9.2}});
        });
    } else if (n == u"clock.fill") {
        clockFace(p, {12, 12}, 10, c);
    } else if (n == u"clock.badge" || n == u"clock.badge.exclamationmark") {
        clockFace(p, {11, 13}, 9, c);
        fillStyle(p, c);
        p.drawEllipse(QPointF(19.5, 4.5), 3.5, 3.5);
    } else if (n == u"key.fill") {
        fillStyle(p, c);
        p.drawEllipse(QPointF(8, 12), 6, 6);
        // The shaft starts at x 12, inside the bow that reaches to 14, so no seam shows between
        // them.
        p.drawRect(QRectF(12, 10.5, 10, 3));
        p.drawRect(QRectF(18, 13, 2.5, 4));
        cutOut(p, [&] { p.drawEllipse(QPointF(6.5, 12), 1.8, 1.8); });
    } else if (n == u"server.rack") {
        strokeStyle(p, c, 1.8);
        for (int i = 0; i < 3; ++i) {
            p.drawRoundedRect(QRectF(3, 3 + i * 6.5, 18, 5), 1.5, 1.5);
            p.drawPoint(QPointF(6.5, 5.5 + i * 6.5));
        }
    } else if (n == u"wifi.exclamationmark") {
        strokeStyle(p, c, 2.0);
        // Both rectangles have their centre at (12, 15), so the arcs are concentric with radii 10
        // and 6, spanning 45 to 135 degrees.
        p.drawArc(QRectF(2, 5, 20, 20), 45 * 16, 90 * 16);
        p.drawArc(QRectF(6, 9, 12, 12), 45 * 16, 90 * 16);
        exclamation(p, {12, 13}, 3.5, c, 2.0);
    } else if (n == u"creditcard.trianglebadge.exclamationmark") {
        strokeStyle(p, c, 1.8);
        p.drawRoundedRect(QRectF(2.5, 5, 19, 14), 2.5, 2.5);
        p.drawLine(QPointF(2.5, 9.5), QPointF(21.5, 9.5));
    } else if (n == u"globe" || n == u"globe.europe.africa" || n == u"globe.asia.australia") {
        strokeStyle(p, c, 1.6);
        p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
        p.drawEllipse(QPointF(12, 12), 4.2, 9.5);
        p.drawLine(QPointF(2.5, 12), QPointF(21.5, 12));
    } else if (n == u"clock.arrow.circlepath") {
        strokeStyle(p, c, 1.8);
        // Runs clockwise through 320 degrees from 200 to 240, so the gap and the arrowhead are at
        // the lower left.
        p.drawArc(QRectF(3.5, 3.5, 17, 17), 200 * 16, -320 * 16);
        p.drawPolyline(QPolygonF{{2, 11}, {4, 14.2}, {7, 11.8}});
        p.drawPolyline(QPolygonF{{12, 7.5}, {12, 12}, {15, 14}});
    } else if (n == u"doc.fill") {
        fillStyle(p, c);
        p.drawPolygon(QPolygonF{{6, 2.5}, {14, 2.5}, {19, 7.5}, {19, 21.5}, {6, 21.5}});
        cutOut(p, [&] {
            QPen pen(Qt::black, 1.4);
            p.setPen(pen);
            p.drawPolyline(QPolygonF{{14, 2.5}, {14, 7.5}, {19, 7.5}});
        });
    } else if (n == u"percent") {
        strokeStyle(p, c, 2.0);
        p.drawLine(QPointF(18.5, 4.5), QPointF(5.5, 19.5));
        p.drawEllipse(QPointF(7, 7), 2.8, 2.8);
        p.drawEllipse(QPointF(17, 17), 2.8, 2.8);
    } else if (n == u"camera.fill") {
        fillStyle(p, c);
        p.drawRoundedRect(QRectF(2, 7, 20, 14), 3, 3);
        p.drawRoundedRect(QRectF(8, 4, 8, 5), 1.5, 1.5);
        cutOut(p, [&] { p.drawEllipse(QPointF(12, 14), 4, 4); });
    } else if (n == u"arrow.down.to.line") {
        strokeStyle(p, c, 2.2);
        p.drawLine(QPointF(12, 3), QPointF(12, 15));
        p.drawPolyline(QPolygonF{{6.5, 9.5}, {12, 15}, {17.5, 9.5}});
        p.drawLine(QPointF(5, 20.5), QPointF(19, 20.5));
    } else if (n == u"sidebar.left") {
        strokeStyle(p, c, 1.8);
        p.drawRoundedRect(QRectF(2.5, 4.5, 19, 15), 3, 3);
        p.drawLine(QPointF(9, 4.5), QPointF(9, 19.5));
        p.drawLine(QPointF(4.8, 8.5), QPointF(6.8, 8.5));
        p.drawLine(QPointF(4.8, 11.5), QPointF(6.8, 11.5));
    } else if (n == u"rectangle.grid.3x2" || n == u"rectangle.grid.1x2") {
        strokeStyle(p, c, 1.6);
        const int columns = n == u"rectangle.grid.3x2" ? 3 : 1;
        // The cells share 20 units less the gaps of 2: three columns get 16 / 3, about 5.33 each,
        // and a single column gets all 20.
        const qreal cellWidth = (20.0 - (columns - 1) * 2.0) / columns;
        for (int row = 0; row < 2; ++row)
            for (int column = 0; column < columns; ++column)
                p.drawRoundedRect(QRectF(2 + column * (cellWidth + 2), 4 + row * 9, cellWidth, 7), 1.5, 1.5);
    } else if (n == u"plus" || n == u"minus") {
        strokeStyle(p, c, 2.4);
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
        if (n == u"plus")
            p.drawLine(QPointF(12, 5), QPointF(12, 19));
    } else if (n == u"arrow.right") {
        strokeStyle(p, c, 2.2);
        p.drawLine(QPointF(4, 12), QPointF(20, 12));
        p.drawPolyline(QPolygonF{{13, 5}, {20, 12}, {13, 19}});
    } else if (n == u"key") {
        strokeStyle(p, c, 1.8);
        p.drawEllipse(QPointF(8, 12), 5, 5);
        p.drawPolyline(QPolygonF{{13, 12}, {21.5, 12}, {21.5, 16}});
        p.drawLine(QPointF(18, 12), QPointF(18, 15));
    } else if (n == u"bolt.fill") {
        fillStyle(p, c);
        p.drawPolygon(QPolygonF{{14, 1.5}, {4.5, 13.5}, {11, 13.5}, {9.5, 22.5}, {19.5, 10}, {13, 10}});
    } else if (n == u"dollarsign.circle.fill") {
        fillStyle(p, c);
        p.drawEllipse(QPointF(12, 12), 10, 10);
        cutOut(p, [&] {
            QPen pen(Qt::black, 1.9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            p.setPen(pen);
            // drawPath() fills as well as strokes, and the brush of the disc is still set. Without
            // this the open curve would be closed and erased as an area.
            p.setBrush(Qt::NoBrush);
            QPainterPath s;
            s.moveTo(15.2, 8.8);
            s.cubicTo(14, 7, 8.5, 7, 8.6, 9.9);
            s.cubicTo(8.7, 12.6, 15.5, 11.2, 15.4, 14.2);
            s.cubicTo(15.3, 17, 9.8, 17, 8.6, 15.1);
            p.drawPath(s);
            p.drawLine(QPointF(12, 5.5), QPointF(12, 18.5));
        });
    } else if (n == u"brain.head.profile") {
        strokeStyle(p, c, 1.8);
        QPainterPath head;
        head.moveTo(8, 21.5);
        head.lineTo(8, 17.5);
        head.cubicTo(4.5, 15.5, 3.5, 12.5, 4, 9.5);
        head.cubicTo(4.8, 4.5, 9, 2.5, 12.5, 2.5);
        head.cubicTo(17.5, 2.5, 20.5, 6, 20, 10);
        head.lineTo(21.5, 13.5);
        head.lineTo(19.5, 14);
        head.lineTo(19.5, 17);
        head.cubicTo(19.5, 18, 18.5, 18.5, 17.5, 18.5);
        head.lineTo(15.5, 18.5);
        head.lineTo(15.5, 21.5);
        p.drawPath(head);
        p.drawArc(QRectF(8, 6, 5, 5), 30 * 16, 220 * 16);
        p.drawArc(QRectF(11.5, 6, 5, 5), -60 * 16, 220 * 16);
        p.drawLine(QPointF(12, 9), QPointF(12, 14));
    } else if (n == u"character.book.closed" || n == u"character.book.closed.fill") {
        QPainterPath book;
        book.addRoundedRect(QRectF(5, 2.5, 15, 19), 2, 2);
        // Takes the colour as a parameter because the filled book erases the letter, where the
        // colour does not matter, while the outlined one draws it in the symbol's colour.
        const auto letter = [&](const QColor &colour) {
            QPen pen(colour, 1.7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            p.drawPolyline(QPolygonF{{10, 15}, {13, 6.5}, {16, 15}});
            p.drawLine(QPointF(11.1, 12), QPointF(14.9, 12));
        };
        if (n == u"character.book.closed.fill") {
            fillStyle(p, c);
            p.drawPath(book);
            cutOut(p, [&] {
                letter(Qt::black);
                // Relies on the pen that letter() has just set; before that call there is no pen,
                // and the spine would leave no trace.
                p.drawLine(QPointF(7.5, 2.5), QPointF(7.5, 21.5));
            });
        } else {
            strokeStyle(p, c, 1.8);
            p.drawPath(book);
            p.drawLine(QPointF(8, 2.5), QPointF(8, 21.5));
            letter(c);
        }
    } else if (n == u"tray.2.fill") {
        fillStyle(p, c);
        p.drawRoundedRect(QRectF(3, 3, 18, 8), 2, 2);
        p.drawRoundedRect(QRectF(3, 13, 18, 8), 2, 2);
        cutOut(p, [&] {
            QPen pen(Qt::black, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            p.drawPolyline(QPolygonF{{3, 7}, {8.5, 7}, {9.5, 8.8}, {14.5, 8.8}, {15.5, 7}, {21, 7}});
            p.drawPolyline(QPolygonF{{3, 17}, {8.5, 17}, {9.5, 18.8}, {14.5, 18.8}, {15.5, 17}, {21, 17}});
        });
    } else if (n == u"hand.point.up.left.fill") {
        fillStyle(p, c);
        QPainterPath hand;
        hand.addRoundedRect(QRectF(5.5, 2, 3.6, 12), 1.8, 1.8);
        hand.addRoundedRect(QRectF(5, 10, 14, 12), 4, 4);
        hand.addRoundedRect(QRectF(9.5, 8, 3.3, 6), 1.6, 1.6);
        hand.addRoundedRect(QRectF(12.8, 8.8, 3.3, 6), 1.6, 1.6);
        hand.addRoundedRect(QRectF(16, 9.8, 3.2, 6), 1.6, 1.6);
        // The parts overlap, and the default odd-even rule would leave holes where they do. The
        // rule has to be set before simplified(), which uses it to merge them into one outline.
        hand.setFillRule(Qt::WindingFill);
        p.drawPath(hand.simplified());
    } else if (n == u"pencil" || n == u"pencil.line") {
        strokeStyle(p, c, 1.8);
        // Negative lifts upwards: the tip moves from y 20 to 17.5, leaving room for the line at
        // 21.
        const qreal lift = n == u"pencil.line" ? -2.5 : 0;
        p.drawPolygon(QPolygonF{
            {4, 20 + lift}, {5, 15.5 + lift}, {16, 4.5 + lift}, {19.5, 8 + lift}, {8.5, 19 + lift}});
        p.drawLine(QPointF(13.5, 7 + lift), QPointF(17, 10.5 + lift));
        if (n == u"pencil.line")
            p.drawLine(QPointF(12, 21), QPointF(21, 21));
    } else if (n == u"trash") {
        strokeStyle(p, c, 1.8);
        p.drawLine(QPointF(3.5, 6), QPointF(20.5, 6));
        p.drawPolyline(QPolygonF{{9, 6}, {9.5, 3}, {14.5, 3}, {15, 6}});
        p.drawPolyline(QPolygonF{{5.5, 6}, {6.8, 21}, {17.2, 21}, {18.5, 6}});
        p.drawLine(QPointF(10, 10), QPointF(10.3, 17));
        p.drawLine(QPointF(14, 10), QPointF(13.7, 17));
    } else if (n == u"app.badge") {
        strokeStyle(p, c, 1.8);
        p.drawRoundedRect(QRectF(3, 5, 16, 16), 4, 4);
        fillStyle(p, c);
        p.drawEllipse(QPointF(18.5, 5.5), 3.5, 3.5);
    } else {
        fillStyle(p, c);
        p.drawEllipse(QPointF(12, 12), 5, 5);
    }
}

} // namespace

namespace SymbolIcon {

// The caller's painter gets its state back at the end. Rotation is in degrees, clockwise when
// positive, and turns the finished image, so the symbol itself is drawn upright.
void paint(QPainter &painter, const QRectF &rect, const QString &name, const QColor &colour, qreal rotation)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (rotation != 0) {
        // Turning happens about the origin, so the centre is moved there and back around the
        // rotation.
        painter.translate(rect.center());
        painter.rotate(rotation);
        painter.translate(-rect.center());
    }
    // Cut-outs clear pixels, so symbols are drawn on a layer of their own.
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Rounded up to whole device pixels so that a fraction is not cut off: 15 units at a ratio of
    // 1.25 give 18.75, hence 19.
    const QSize size(qCeil(rect.width() * dpr), qCeil(rect.height() * dpr));
    QImage layer(size, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        // Lives in a block of its own so that it has ended before the image is changed and drawn.
        QPainter lp(&layer);
        lp.setRenderHint(QPainter::Antialiasing);
        const qreal side = qMin(size.width(), size.height());
        // For a layer of 40 by 20 pixels the side is 20, the symbol moves right by 10 and the
        // scale is 20 / 24 on both axes, so nothing is stretched.
        lp.translate((size.width() - side) / 2.0, (size.height() - side) / 2.0);
        lp.scale(side / unit, side / unit);
        draw(lp, name, colour);
    }
    // Set only after drawing. Had it been set earlier, the inner painter would have applied the
    // ratio on top of a scale that already counts device pixels. Now it makes the image cover its
    // logical size on the target.
    layer.setDevicePixelRatio(dpr);
    painter.drawImage(rect.topLeft(), layer);
    painter.restore();
}

// Falls back to the plain page both without a type and for a value outside the listed ones. The
// switch has no default, so compilers that check for it can warn when a new type has no symbol.
QString forFileType(std::optional<Constants::TextMimeType> type)
{
    if (!type)
        return QStringLiteral("doc");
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

QPixmap pixmap(const QString &name, const QColor &colour, int size, qreal devicePixelRatio)
{
    QPixmap result(QSize(size, size) * devicePixelRatio);
    // Must come before the painter is opened, so that it works in logical units: a size of 16 at a
    // ratio of 2 is 32 pixels, yet the rectangle below stays 16 wide. paint() reads the same ratio
    // back from the device.
    result.setDevicePixelRatio(devicePixelRatio);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    paint(painter, QRectF(0, 0, size, size), name, colour);
    return result;
}

} // namespace SymbolIcon

SymbolView::SymbolView(const QString &name, const QColor &colour, int size, QWidget *parent)
    : QWidget(parent)
    , m_name(name)
    , m_colour(colour)
{
    setFixedSize(size, size);
    // Mouse events pass through to the widget beneath, so a symbol inside a button does not catch
    // its clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SymbolView::setName(const QString &name)
{
    if (m_name == name)
        return;
    m_name = name;
    update();
}

void SymbolView::setColour(const QColor &colour)
{
    if (m_colour == colour)
        return;
    m_colour = colour;
    update();
}

void SymbolView::setRotation(qreal degrees)
{
    if (m_rotation == degrees)
        return;
    m_rotation = degrees;
    update();
}

void SymbolView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    SymbolIcon::paint(painter, rect(), m_name, m_colour, m_rotation);
}

SymbolView *centredSymbol(QWidget *box, const QString &name, const QColor &colour, int size)
{
    // The box should not have a layout yet, as Qt refuses a second one. Layout and symbol belong
    // to the box, so the returned pointer is for later changes and must not be used after the box
    // is gone.
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *symbol = new SymbolView(name, colour, size, box);
    layout->addWidget(symbol, 0, Qt::AlignCenter);
    return symbol;
}
