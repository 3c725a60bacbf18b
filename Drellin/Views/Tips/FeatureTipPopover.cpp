/*
 * Builds a tip bubble as a child of a window, places it beside a control and paints it with an
 * arrow. The constructor fills the layout and leaves the widget hidden; showFor then picks the
 * arrow edge, sets the geometry and shows it. Margins, size and painting all follow m_arrowEdge,
 * so the edge is changed through setArrowEdge, which keeps them in step. The enter and leave
 * handlers only pass the pointer's movements on as signals, and the decision to close is left to
 * whoever listens.
 */
#include "FeatureTipPopover.h"

#include "Drellin/Utilities/BrandColors.h"
#include "Drellin/Views/Components/SymbolIcon.h"
#include "Drellin/Views/Components/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace BrandColors;
using namespace Qt::StringLiterals;

namespace {

constexpr int padding = 14;
constexpr int iconSize = 24;
constexpr int spacing = 12;
// What is left for text beside the icon: 280 - 28 - 24 - 12 = 216.
constexpr int textWidth = FeatureTipPopover::contentWidth - 2 * padding - iconSize - spacing;

bool isVertical(Qt::Edge edge)
{
    return edge == Qt::TopEdge || edge == Qt::BottomEdge;
}

} // namespace

FeatureTipPopover::FeatureTipPopover(const FeatureTip &tip, Qt::Edge arrowEdge, QWidget *window)
    : QWidget(window)
    , m_arrowEdge(arrowEdge)
{
    setObjectName(u"featureTipPopover"_s);
    setProperty("tipId", tip.id);
    auto *row = new QHBoxLayout(this);
    row->setSpacing(spacing);
    row->addWidget(new SymbolView(tip.icon, brandPrimary(), iconSize, this), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *title = Theme::label(tip.title, 13, QFont::DemiBold, Qt::white, this, true);
    title->setObjectName(u"tipTitle"_s);
    title->setFixedWidth(textWidth);
    auto *message = Theme::label(tip.message, 12, QFont::Normal, white(0.55), this, true);
    message->setObjectName(u"tipMessage"_s);
    message->setFixedWidth(textWidth);
    texts->addWidget(title);
    texts->addWidget(message);
    if (tip.learnMoreURL) {
        texts->addSpacing(2);
        auto *link = new QLabel(this);
        link->setObjectName(u"learnMore"_s);
        link->setFont(Theme::font(12, QFont::Medium));
        link->setTextFormat(Qt::RichText);
        // The address is percent-encoded and then HTML-escaped because it stands inside a quoted
        // attribute: an & in a query becomes &amp; and a quote cannot end the href early.
        link->setText(u"<a href=\"%1\" style=\"color: %2; text-decoration: none;\">Learn more</a>"_s.arg(
            tip.learnMoreURL->toString(QUrl::FullyEncoded).toHtmlEscaped(), brandPrimary().name()));
        link->setOpenExternalLinks(true);
        link->setStyleSheet(u"background: transparent;"_s);
        texts->addWidget(link);
    }
    row->addLayout(texts);
    // Comes after the rows are added, since it fixes the widget's size from the layout's size
    // hint.
    setArrowEdge(arrowEdge);
    hide();
}

// Reserves 8 extra pixels on the arrow's edge and fixes the size again, so a side arrow makes the
// widget wider and a top or bottom arrow makes it taller. The new width() and height() hold at
// once, which showFor relies on.
void FeatureTipPopover::setArrowEdge(Qt::Edge edge)
{
    m_arrowEdge = edge;
    // The arrow takes room on its own edge, outside the padded content.
    layout()->setContentsMargins(padding + (edge == Qt::LeftEdge ? arrowSize : 0),
                                 padding + (edge == Qt::TopEdge ? arrowSize : 0),
                                 padding + (edge == Qt::RightEdge ? arrowSize : 0),
                                 padding + (edge == Qt::BottomEdge ? arrowSize : 0));
    const QSize content = layout()->sizeHint();
    setFixedSize(content);
}

// Tries the wanted edge, then the opposite one, and goes back to the wanted edge if neither bubble
// fits whole. The control must lie inside the popover's parent, as mapTo needs an ancestor. In a
// window smaller than the bubble the qMax keeps the upper bound at 0, so the bubble starts at the
// window's left or top.
void FeatureTipPopover::showFor(const QWidget *control)
{
    QWidget *window = parentWidget();
    const QRect anchor(control->mapTo(window, QPoint(0, 0)), control->size());
    const auto bubbleFor = [&](Qt::Edge edge) {
        // Each trial changes the popover's real edge and size, so the last call made must be the
        // one for the edge that is kept.
        setArrowEdge(edge);
        QPoint origin;
        switch (edge) {
        case Qt::BottomEdge:
            origin = {anchor.center().x() - width() / 2, anchor.top() - height()};
            break;
        case Qt::TopEdge:
            // QRect::bottom() is the last row inside the rectangle, so + 1 makes the bubble start
            // right below the control; right() + 1 does the same for a left arrow.
            origin = {anchor.center().x() - width() / 2, anchor.bottom() + 1};
            break;
        case Qt::RightEdge:
            origin = {anchor.left() - width(), anchor.center().y() - height() / 2};
            break;
        case Qt::LeftEdge:
            origin = {anchor.right() + 1, anchor.center().y() - height() / 2};
            break;
        }
        return QRect(origin, size());
    };
    static const QHash<Qt::Edge, Qt::Edge> opposite{{Qt::TopEdge, Qt::BottomEdge},
                                                    {Qt::BottomEdge, Qt::TopEdge},
                                                    {Qt::LeftEdge, Qt::RightEdge},
                                                    {Qt::RightEdge, Qt::LeftEdge}};
    // Read first, because bubbleFor overwrites m_arrowEdge.
    const Qt::Edge wanted = m_arrowEdge;
    QRect bubble = bubbleFor(wanted);
    // Running over the side also counts as not fitting. A control at x 100, 40 wide, has its
    // centre at 119, so a bubble 280 wide starts at -21 with a top or a bottom arrow; both trials
    // fail, the wanted edge returns and the bubble slides to 0.
    if (!window->rect().contains(bubble)) {
        const QRect flipped = bubbleFor(opposite.value(wanted));
        if (window->rect().contains(flipped))
            bubble = flipped;
        else
            bubble = bubbleFor(wanted);
    }
    // Kept inside the window along the arrow's edge; the arrow still points at the control.
    if (isVertical(m_arrowEdge))
        bubble.moveLeft(qBound(0, bubble.left(), qMax(0, window->width() - bubble.width())));
    else
        bubble.moveTop(qBound(0, bubble.top(), qMax(0, window->height() - bubble.height())));
    // Measured after the slide, so the arrow keeps to the control's centre: with the centre at 119
    // and the bubble moved from -21 to 0, the offset is 119 instead of 140.
    m_arrowOffset =
        isVertical(m_arrowEdge) ? anchor.center().x() - bubble.left() : anchor.center().y() - bubble.top();
    setGeometry(bubble);
    show();
    raise();
}

void FeatureTipPopover::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The body leaves out the arrow's strip, and the half-pixel inset keeps the 1-pixel outline
    // inside the widget.
    const QRectF body =
        QRectF(rect())
            .adjusted(m_arrowEdge == Qt::LeftEdge ? arrowSize : 0, m_arrowEdge == Qt::TopEdge ? arrowSize : 0,
                      m_arrowEdge == Qt::RightEdge ? -arrowSize : 0,
                      m_arrowEdge == Qt::BottomEdge ? -arrowSize : 0)
            .adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath bubble;
    bubble.addRoundedRect(body, 10, 10);
    // The 18 is the corner radius of 10 plus the arrow's half width of 8, so the arrow's base
    // stays on the straight part of the edge. On a body from 0.5 to 279.5 an offset of 5 is moved
    // to 18.5.
    const qreal along = isVertical(m_arrowEdge) ? qBound(body.left() + 18, m_arrowOffset, body.right() - 18)
                                                : qBound(body.top() + 18, m_arrowOffset, body.bottom() - 18);
    QPolygonF arrow;
    switch (m_arrowEdge) {
    case Qt::BottomEdge:
        arrow << QPointF(along - arrowSize, body.bottom()) << QPointF(along, body.bottom() + arrowSize)
              << QPointF(along + arrowSize, body.bottom());
        break;
    case Qt::TopEdge:
        arrow << QPointF(along - arrowSize, body.top()) << QPointF(along, body.top() - arrowSize)
              << QPointF(along + arrowSize, body.top());
        break;
    case Qt::RightEdge:
        arrow << QPointF(body.right(), along - arrowSize) << QPointF(body.right() + arrowSize, along)
              << QPointF(body.right(), along + arrowSize);
        break;
    case Qt::LeftEdge:
        arrow << QPointF(body.left(), along - arrowSize) << QPointF(body.left() - arrowSize, along)
              << QPointF(body.left(), along + arrowSize);
        break;
    }
    QPainterPath pointer;
    pointer.addPolygon(arrow);
    pointer.closeSubpath();
    // United into one path, so the outline runs around the arrow with no line across its base.
    const QPainterPath shape = bubble.united(pointer);
    painter.fillPath(shape, grey(0.2));
    painter.setPen(QPen(white(0.12), 1));
    painter.drawPath(shape);
}

void FeatureTipPopover::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    Q_EMIT pointerEntered();
}

void FeatureTipPopover::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    Q_EMIT pointerLeft();
}
