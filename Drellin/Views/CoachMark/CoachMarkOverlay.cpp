/*
 * Shows the current step of a tour over its host and keeps the picture in line with the tour and
 * the widgets below. The tour's signals and the host's resizes lead to refresh(), which works out
 * the spotlight and the card's centre, then shows, glides or places them. A timer runs follow()
 * for elements that move without a signal. Both paths end in place(), which stores what
 * paintEvent() draws. The card's buttons only call the tour; the overlay changes when the tour's
 * signals come back.
 */
#include "CoachMarkOverlay.h"

#include "Drellin/Utilities/BrandColors.h"
#include "Drellin/Utilities/CoachMarkTourViewModel.h"
#include "Drellin/Views/CoachMark/CoachMarkCard.h"
#include "Drellin/Views/Components/LayerFade.h"
#include "Drellin/Views/Components/Motion.h"
#include "Drellin/Views/Components/SoftShadow.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr int followIntervalMs = 250;

qreal lerp(qreal from, qreal to, qreal t)
{
    return from + (to - from) * t;
}

} // namespace

CoachMarkOverlay::CoachMarkOverlay(CoachMarkTourViewModel *tourViewModel, QWidget *host)
    : ClickShield(host)
{
    setObjectName(u"coachMarkOverlay"_s);
    m_card = new CoachMarkCard(
        [this] {
            // m_tour is a QPointer, so the buttons do nothing once the tour has been deleted.
            if (m_tour)
                m_tour->back();
        },
        [this] {
            if (m_tour)
                m_tour->next();
        },
        [this] {
            if (m_tour)
                m_tour->skip();
        },
        this);
    // Return goes on as "Next" does; Escape ends the tour as "Skip Tour" does.
    holdKeyboard(m_card->nextButton(), [this] {
        if (m_tour)
            m_tour->skip();
    });
    m_follow.setInterval(followIntervalMs);
    connect(&m_follow, &QTimer::timeout, this, &CoachMarkOverlay::follow);
    setGeometry(host->rect());
    host->installEventFilter(this);
    // The size is set and the overlay hidden before the tour is, because a tour already running is
    // shown at once and placed by that size.
    hide();
    setTourViewModel(tourViewModel);
}

void CoachMarkOverlay::setTourViewModel(CoachMarkTourViewModel *tourViewModel)
{
    if (m_tour == tourViewModel)
        return;
    // Without this the signals of the former tour would go on refreshing the overlay.
    for (const QMetaObject::Connection &connection : std::as_const(m_tourConnections))
        disconnect(connection);
    m_tourConnections.clear();
    m_tour = tourViewModel;
    if (m_tour) {
        m_tourConnections << connect(m_tour, &CoachMarkTourViewModel::isActiveChanged, this, [this] {
            refresh(true);
        }) << connect(m_tour, &CoachMarkTourViewModel::currentIndexChanged, this, [this] { refresh(true); });
    }
    m_shownIndex = -1;
    refresh(false);
}

void CoachMarkOverlay::withoutAnimation(const std::function<void()> &change)
{
    // The flag is down only while `change` runs, so it covers the refreshes that happen within
    // that call, not later ones.
    m_animate = false;
    change();
    m_animate = true;
}

CoachMarkAnchorKey::Value CoachMarkOverlay::anchors() const
{
    // The overlay is itself a child of the host, so it is skipped as well.
    return CoachMarkAnchorKey::collect(parentWidget(), this, this);
}

std::optional<QRectF> CoachMarkOverlay::spotlightFor(const CoachMarkStep &step) const
{
    // An element that is unmarked or not shown gives no spotlight, and the card then goes to the
    // middle of the overlay.
    const CoachMarkAnchorKey::Value marked = anchors();
    const auto anchor = marked.constFind(step.anchorID);
    if (anchor == marked.cend())
        return std::nullopt;
    return anchor->adjusted(-spotlightPadding, -spotlightPadding, spotlightPadding, spotlightPadding);
}

// Tries the places in order: beside a tall element, beside one near a side, below, then above. The
// numbers in the comments below take an overlay of 1000 by 800, where the card counts as 340 by
// 200 with a margin of 20.
QPointF CoachMarkOverlay::cardPosition(const std::optional<QRectF> &spotlight, const QSizeF &size)
{
    const qreal W = size.width();
    const qreal H = size.height();
    const qreal w = cardWidth;
    const qreal h = cardEstimatedHeight;
    const qreal m = cardMargin;
    const qreal hw = w / 2;
    const qreal hh = h / 2;
    if (!spotlight)
        return {W / 2, H / 2};
    // Raised to the lower bound first, then lowered to the upper one, which wins when the
    // window is too small for both.
    const auto clampUpThenDown = [](qreal value, qreal low, qreal high) {
        // std::clamp() requires low <= high, which a small window breaks: at a width of 300 the
        // bounds are 190 and 110, and this gives 110.
        return std::min(std::max(value, low), high);
    };
    // The card's buttons are the only way out of a tour, so the card never leaves the window:
    // beside an element as wide as the window, or above one in a low window, it overlaps the
    // element instead.
    const auto inWindow = [&](qreal x, qreal y) {
        return QPointF(clampUpThenDown(x, hw + m, W - hw - m), clampUpThenDown(y, hh + m, H - hh - m));
    };
    const QRectF r = *spotlight;

    // A tall element gets the card beside it, at the window's vertical middle.
    if (r.height() > H / 2) {
        const qreal x = r.right() + m + w <= W ? r.right() + m + hw : r.left() - m - hw;
        return inWindow(x, H / 2);
    }
    // An element from 10 to 60 has its centre at 35, which is raised to 190. That is 155 off, more
    // than 40, so the card goes to its right, centred at 60 + 20 + 170 = 250. If the card does not
    // fit there, the choice falls through to below or above.
    const qreal cx = clampUpThenDown(r.center().x(), hw + m, W - hw - m);
    // Near a side of the window the card cannot be centred on the element: try beside it.
    if (std::abs(cx - r.center().x()) > 40) {
        const qreal ys = clampUpThenDown(r.center().y(), hh + m, H - hh - m);
        if (r.center().x() < W / 2) {
            const qreal x = r.right() + m + hw;
            if (x + hw <= W - m)
                return {x, ys};
        } else {
            const qreal x = r.left() - m - hw;
            if (x - hw >= m)
                return {x, ys};
        }
    }
    // With its bottom at 350 the element leaves room (350 + 20 + 200 < 800) and the card's centre
    // lies at 470. With its bottom at 700 it does not, and a top at 650 puts the centre at 530.
    if (r.bottom() + m + h < H)
        return {cx, r.bottom() + m + hh};
    return inWindow(cx, r.top() - m - hh);
}

void CoachMarkOverlay::refresh(bool glide)
{
    const std::optional<CoachMarkStep> step = m_tour ? m_tour->currentStep() : std::nullopt;
    if (!step) {
        if (!m_showing)
            return;
        m_showing = false;
        m_follow.stop();
        // Given back now rather than at the end of a fade; the later call from hideEvent() finds
        // nothing held and returns.
        letGoOfKeyboard();
        if (m_animate)
            LayerFade::hide(this, 8, AppAnimation::enter());
        else
            hide();
        return;
    }
    const int index = m_tour->currentIndex();
    // Comes before placing, because place() centres the card by the size it takes here.
    m_card->setStep(*step, index, int(m_tour->steps().size()));
    const std::optional<QRectF> spotlight = spotlightFor(*step);
    const QPointF centre = cardPosition(spotlight, size());
    if (!m_showing) {
        m_showing = true;
        m_shownIndex = index;
        place(spotlight, centre);
        raise();
        if (m_animate)
            LayerFade::show(this, 8, AppAnimation::enter());
        else
            show();
        m_follow.start();
        return;
    }
    if (m_glide)
        m_glide->stop();
    // A resize passes no glide, and a refresh for the step already shown has nothing to glide to;
    // both are placed at once.
    if (glide && m_animate && index != m_shownIndex) {
        // The spotlight and the card glide to the next element.
        const std::optional<QRectF> fromSpotlight = m_spotlight;
        // These are the last placed values, so a glide cut short by another step goes on from
        // where it stood.
        const QPointF fromCentre = m_cardCentre;
        m_glide = Motion::play(
            this, AppAnimation::reduceMotion() ? AppAnimation::enter() : AppAnimation::interactive(),
            [this, fromSpotlight, fromCentre, spotlight, centre](qreal t) {
                // Without a rectangle at both ends only the card glides, and the new spotlight, or
                // none, holds from the first frame.
                std::optional<QRectF> shown = spotlight;
                if (fromSpotlight && spotlight)
                    shown = QRectF(QPointF(lerp(fromSpotlight->left(), spotlight->left(), t),
                                           lerp(fromSpotlight->top(), spotlight->top(), t)),
                                   QPointF(lerp(fromSpotlight->right(), spotlight->right(), t),
                                           lerp(fromSpotlight->bottom(), spotlight->bottom(), t)));
                place(shown,
                      QPointF(lerp(fromCentre.x(), centre.x(), t), lerp(fromCentre.y(), centre.y(), t)));
            },
            {}, false);
    } else {
        place(spotlight, centre);
    }
    m_shownIndex = index;
}

void CoachMarkOverlay::place(const std::optional<QRectF> &spotlight, const QPointF &cardCentre)
{
    m_spotlight = spotlight;
    m_cardCentre = cardCentre;
    // Uses the card's real height, not the estimate: a card 240 high reaches 120 above and below
    // its centre, not 100.
    m_card->move((cardCentre - QPointF(m_card->width() / 2.0, m_card->height() / 2.0)).toPoint());
    update();
}

void CoachMarkOverlay::follow()
{
    // Placing the target during a glide would break into the movement.
    if (m_glide || !m_tour)
        return;
    const std::optional<CoachMarkStep> step = m_tour->currentStep();
    if (!step)
        return;
    const std::optional<QRectF> spotlight = spotlightFor(*step);
    const QPointF centre = cardPosition(spotlight, size());
    // Repaints only when something has moved, not at every tick.
    if (spotlight != m_spotlight || centre != m_cardCentre)
        place(spotlight, centre);
}

bool CoachMarkOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        // No layout sizes the overlay, so it follows the host here, also while hidden.
        setGeometry(parentWidget()->rect());
        if (m_showing)
            refresh(false);
    }
    return QWidget::eventFilter(watched, event);
}

void CoachMarkOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath dimming;
    // With this rule a point inside both shapes is left unfilled, which cuts the spotlight out of
    // the dimming.
    dimming.setFillRule(Qt::OddEvenFill);
    dimming.addRect(rect());
    if (m_spotlight)
        dimming.addRoundedRect(*m_spotlight, spotlightCornerRadius, spotlightCornerRadius);
    painter.fillPath(dimming, QColor::fromRgbF(0, 0, 0, 0.75f));
    if (m_spotlight) {
        painter.setPen(QPen(BrandColors::grey(0.55), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(*m_spotlight, spotlightCornerRadius, spotlightCornerRadius);
    }
    // The card's shadow lies on the overlay, under the card.
    SoftShadow::paint(painter, m_card->geometry(), 16, 24, 8, 0.5);
}
