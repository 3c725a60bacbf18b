#pragma once

#include "Drellin/Utilities/AppAnimation.h"
#include <QAbstractButton>

#include <QColor>
#include <QPointer>
#include <QVariantAnimation>

#include <optional>

class BlurFadeEffect;
class QPainterPath;

// The application's pressable button: any content laid out inside it, a rounded (or round)
// background with an optional border, the whole frame taking clicks, and a press that shrinks
// it to `scaleAmount` (0.97) about its centre with the micro curve, except under reduce motion.
// Focused from the keyboard, it shows the theme's focus mark over whatever its kind paints, and
// Return or Enter presses it as Space does.
class ScaleButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit ScaleButton(QWidget *parent = nullptr, qreal scaleAmount = 0.97);

    struct Look
    {
        QColor fill{Qt::transparent};
        QColor border{Qt::transparent};
        qreal cornerRadius{12};
        bool circle{false};
        qreal borderWidth{1};
    };
    void setLook(const Look &normal);
    void setHoverLook(const Look &hovered);
    const Look &look() const { return m_look; }

    // The scale while the pointer is over the button (1 unless set), played with the
    // interactive curve.
    void setHoverScale(qreal scale) { m_hoverScale = scale; }

    bool isHovered() const { return m_hovered; }
    qreal scaleAmount() const { return m_scaleAmount; }
    // The scale now drawn: 1 at rest.
    qreal currentScale() const;
    // The focus mark is drawn now.
    bool showsFocusMark() const { return hasFocus() && m_marksFocus; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void hoveredChanged(bool hovered);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void childEvent(QChildEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    void animateScale(const AppAnimationSpec &spec, qreal target);
    qreal restingScale() const;
    QPainterPath outline(const Look &look) const;

    Look m_look;
    std::optional<Look> m_hoverLook;
    bool m_hovered{false};
    bool m_marksFocus{true};
    qreal m_scaleAmount;
    qreal m_hoverScale{1.0};
    BlurFadeEffect *m_effect{nullptr};
    QPointer<QVariantAnimation> m_scaleAnimation;
};
