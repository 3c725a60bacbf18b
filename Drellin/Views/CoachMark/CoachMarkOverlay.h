#pragma once

#include "Drellin/Utilities/CoachMarkTourViewModel.h"
#include "Drellin/Views/CoachMark/CoachMarkAnchorKey.h"
#include "Drellin/Views/Components/ClickShield.h"

#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>

#include <functional>
#include <optional>

class CoachMarkCard;

// Draws a running tour over its host: everything darkened but a rounded window around the
// element the current step points at, a thin ring around that window, and the step's card
// beside, below or above it. While a tour shows, the overlay takes every click outside the
// card, and holds the keyboard; with no step to show it is hidden and clicks and keys reach the
// host again.
class CoachMarkOverlay : public ClickShield
{
    Q_OBJECT

public:
    static constexpr qreal cardWidth = 340;
    // The card is placed as if it were this high; its real height is not measured.
    static constexpr qreal cardEstimatedHeight = 200;
    static constexpr qreal spotlightPadding = 8;
    static constexpr qreal spotlightCornerRadius = 12;
    static constexpr qreal cardMargin = 20;

    // Lays itself over `host`, following its size, and shows `tourViewModel` (which may be null).
    CoachMarkOverlay(CoachMarkTourViewModel *tourViewModel, QWidget *host);

    CoachMarkTourViewModel *tourViewModel() const { return m_tour; }
    void setTourViewModel(CoachMarkTourViewModel *tourViewModel);
    // Lets a change of the tour show without the overlay's own animations.
    void withoutAnimation(const std::function<void()> &change);

    CoachMarkCard *card() const { return m_card; }
    // The marked elements of the host, in this overlay's coordinates.
    CoachMarkAnchorKey::Value anchors() const;
    // What is drawn now: the spotlight (none without one) and the card's centre.
    const std::optional<QRectF> &spotlightRect() const { return m_spotlight; }
    QPointF cardCentre() const { return m_cardCentre; }

    // The centre of the card for a spotlight rectangle (none: no element to point at) in an
    // overlay of the given size.
    static QPointF cardPosition(const std::optional<QRectF> &spotlight, const QSizeF &size);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh(bool glide);
    std::optional<QRectF> spotlightFor(const CoachMarkStep &step) const;
    void place(const std::optional<QRectF> &spotlight, const QPointF &cardCentre);
    void follow();

    QPointer<CoachMarkTourViewModel> m_tour;
    QList<QMetaObject::Connection> m_tourConnections;
    CoachMarkCard *m_card{nullptr};
    std::optional<QRectF> m_spotlight;
    QPointF m_cardCentre;
    int m_shownIndex{-1};
    bool m_showing{false};
    bool m_animate{true};
    // Marked elements move and resize with the screens below; the spotlight follows them.
    QTimer m_follow;
    QPointer<QVariantAnimation> m_glide;
};
