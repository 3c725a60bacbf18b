/*
 * Lays a dimmed backdrop with a centred error popup over its parent and fades both in and out.
 * setError keeps the error, fills in the texts and calls follow when an error appears or goes.
 * follow starts the fade, whose callback stores its progress in m_reveal; paintEvent draws the
 * backdrop and the popup's shadow from that value, while the popup paints its own card. Clicks end
 * in dismissRequested or retryRequested, and the layer stays up until setError is called with no
 * error.
 */
#include "ReviewErrorLayer.h"

#include "Drellin/Utilities/AppAnimation.h"
#include "Drellin/Utilities/BrandColors.h"
#include "Drellin/Views/Components/ColourFill.h"
#include "Drellin/Views/Components/MessageText.h"
#include "Drellin/Views/Components/PictureFade.h"
#include "Drellin/Views/Components/ReviewButton.h"
#include "Drellin/Views/Components/SymbolIcon.h"
#include "Drellin/Views/Components/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace BrandColors;

namespace {

constexpr int popupWidth = 340;
constexpr int maximumMessageHeight = 320;
constexpr qreal popupRadius = 16;
// Used for the popup's fade and again for the shadow in paintEvent; with two different values the
// shadow would not fit the growing card.
constexpr qreal enterScale = 0.95;
constexpr qreal shadowRadius = 30;
constexpr qreal shadowOffsetY = 10;

// The popup's card: its grey, its outline, and below the separator the lighter strip of the
// "Dismiss" button, all within one rounded shape.
class ErrorPopup : public QWidget
{
public:
    using QWidget::QWidget;
    // Null until the layer's constructor sets it, and paintEvent then leaves the strip out. It
    // must be a direct child of the popup, since its geometry is used as popup coordinates.
    QWidget *buttonArea{nullptr};

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // The outline is 1 pixel wide and centred on the path, so the inset of 0.5 makes it cover
        // whole pixels: at the left edge from 0 to 1 instead of from -0.5 to 0.5, where half would
        // be cut off.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), popupRadius, popupRadius);
        painter.fillPath(shape, grey(0.14));
        if (buttonArea) {
            painter.save();
            // The clip rounds the strip's lower corners. It is lifted again before the outline is
            // drawn, as it would cut away the outline's outer half.
            painter.setClipPath(shape);
            painter.fillRect(buttonArea->geometry(), white(0.04));
            painter.restore();
        }
        painter.setPen(QPen(white(0.1), 1));
        painter.drawPath(shape);
    }
};

} // namespace

// Builds the popup and leaves the layer hidden. The parent must not be null: its size is taken and
// its events are watched.
ReviewErrorLayer::ReviewErrorLayer(QWidget *parent)
    : ClickShield(parent)
{
    setObjectName(QStringLiteral("reviewErrorLayer"));
    auto *centre = new QVBoxLayout(this);
    centre->setAlignment(Qt::AlignCenter);

    auto *popup = new ErrorPopup(this);
    m_popup = popup;
    m_popup->setObjectName(QStringLiteral("reviewErrorPopup"));
    m_popup->setFixedWidth(popupWidth);
    auto *column = new QVBoxLayout(m_popup);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(24, 28, 24, 20);
    body->setSpacing(16);
    m_symbol = new SymbolView(QString(), orange(), 36, m_popup);
    m_symbol->setObjectName(QStringLiteral("reviewErrorSymbol"));
    body->addWidget(m_symbol, 0, Qt::AlignHCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(8);
    m_title = Theme::label(QString(), 17, QFont::Bold, Qt::white, m_popup, true);
    m_title->setObjectName(QStringLiteral("reviewErrorTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    texts->addWidget(m_title);
    // A run's error may name many documents, each with its reason: all of it can be read.
    m_message = new MessageText(Theme::font(13), white(0.6), maximumMessageHeight, m_popup);
    m_message->setObjectName(QStringLiteral("reviewErrorMessage"));
    m_message->setTextAlignment(Qt::AlignHCenter);
    texts->addWidget(m_message);
    body->addLayout(texts);
    column->addLayout(body);
    column->addWidget(ColourFill::rule(white(0.08), Qt::Horizontal, m_popup));
    auto *buttons = new QWidget(m_popup);
    auto *row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *retry = new ReviewButton(
        {{}, 0, QStringLiteral("Retry Failed Units"), 13, QFont::DemiBold, 0, QMargins(0, 14, 0, 14)}, orange(),
        {}, buttons);
    retry->setObjectName(QStringLiteral("reviewErrorRetry"));
    // Hidden until setRetryOffered shows it. The row layout skips a hidden button, so "Dismiss"
    // then fills the whole width; with both visible, their equal stretches share it.
    retry->hide();
    m_retry = retry;
    row->addWidget(retry, 1);
    auto *dismiss =
        new ReviewButton({{}, 0, QStringLiteral("Dismiss"), 13, QFont::DemiBold, 0, QMargins(0, 14, 0, 14)},
                         Qt::white, {}, buttons);
    dismiss->setObjectName(QStringLiteral("reviewErrorDismiss"));
    m_dismiss = dismiss;
    row->addWidget(dismiss, 1);
    popup->buttonArea = buttons;
    column->addWidget(buttons);
    centre->addWidget(m_popup);
    connect(m_dismiss, &QAbstractButton::clicked, this, &ReviewErrorLayer::dismissRequested);
    connect(m_retry, &QAbstractButton::clicked, this, &ReviewErrorLayer::retryRequested);

    // No layout of the parent manages this layer, so it watches the parent's resize events to keep
    // covering it.
    parent->installEventFilter(this);
    setGeometry(parent->rect());
    hide();
    // The callback clicks the button instead of emitting the signal, so it takes the same path as
    // a mouse click.
    holdKeyboard(m_dismiss, [this] { m_dismiss->click(); });
}

// From none to an error it fades in, from an error to none it fades out, and from one error to
// another only the texts change. With none the old texts are left in place, so the popup does not
// go blank while it fades.
void ReviewErrorLayer::setError(const std::optional<TranslationErrorType> &error)
{
    const bool wasShown = m_error.has_value();
    m_error = error;
    if (error) {
        m_symbol->setName(error->iconName());
        m_title->setText(error->title());
        m_message->setText(error->message());
    }
    if (wasShown != error.has_value())
        follow(error.has_value());
}

void ReviewErrorLayer::setRetryOffered(bool offered)
{
    m_retry->setVisible(offered);
}

void ReviewErrorLayer::follow(bool shown)
{
    // A fade still running is stopped first, or two of them would write m_reveal in turn. The
    // QPointer turns null when its animation is deleted, which makes this check sufficient.
    if (m_transition)
        m_transition->stop();
    if (shown) {
        // The size is taken afresh and the layer raised above siblings that may have been added
        // since it last showed.
        setGeometry(parentWidget()->rect());
        show();
        raise();
        // Shown again while it was fading out, it takes the keyboard back.
        holdKeyboard(m_dismiss, [this] { m_dismiss->click(); });
    } else {
        // Dismissed, the keys go back to the review at once, not when the fade ends.
        letGoOfKeyboard();
    }
    m_transition = PictureFade::run(m_popup, shown, shown ? AppAnimation::enter() : AppAnimation::exit(),
                                    enterScale, true, [this, shown](qreal reveal) {
                                        m_reveal = reveal;
                                        update();
                                        // The layer hides only at the end of a fade out. The test
                                        // of shown is needed because a fade in can also report 0
                                        // at its start.
                                        if (!shown && reveal == 0.0)
                                            hide();
                                    });
}

void ReviewErrorLayer::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgbF(0, 0, 0, float(0.5 * m_reveal)));
    // The popup's soft shadow, drawn as rings that fade outward.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF popup = m_popup->geometry();
    // Goes from 0.95 at reveal 0 through 0.975 at 0.5 to 1 at full reveal, so the shadow grows
    // with the popup around the same centre.
    const qreal scale = enterScale + (1.0 - enterScale) * m_reveal;
    const QRectF card = QRectF(QPointF(), popup.size() * scale)
                            .translated(popup.center() - QPointF(popup.width(), popup.height()) * scale / 2)
                            .translated(0, shadowOffsetY);
    constexpr int rings = 12;
    // Filled shapes are laid over each other from the widest to the narrowest, so the darkness
    // adds up towards the card.
    for (int ring = rings; ring >= 1; --ring) {
        const qreal spread = shadowRadius * ring / rings;
        // At full reveal ring 12 reaches 15 pixels out on each side with an alpha of about 0.007,
        // and ring 1 reaches 1.25 pixels with about 0.085. The corner radius grows by the same
        // half spread, which keeps the corners concentric.
        const qreal alpha = 0.5 * m_reveal * (1.0 - qreal(ring) / (rings + 1)) / rings * 2.2;
        painter.setBrush(QColor::fromRgbF(0, 0, 0, float(qBound(0.0, alpha, 1.0))));
        painter.drawRoundedRect(card.adjusted(-spread / 2, -spread / 2, spread / 2, spread / 2),
                                popupRadius + spread / 2, popupRadius + spread / 2);
    }
}

// Both the click's position and the popup's geometry are in the layer's coordinates, so they
// compare directly. Buttons other than the left do nothing.
void ReviewErrorLayer::mouseReleaseEvent(QMouseEvent *event)
{
    // The popup takes its own clicks; one on the dimmed backdrop dismisses.
    if (event->button() == Qt::LeftButton && !m_popup->geometry().contains(event->position().toPoint()))
        Q_EMIT dismissRequested();
}

bool ReviewErrorLayer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}
