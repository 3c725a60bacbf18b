/*
 * Paints a rounded background behind a centred symbol and fades it as the pointer comes and goes.
 * A hover change starts fadeHover, which moves m_hoverLevel towards 1 or 0; each step asks for a
 * repaint, and paintEvent scales the background's opacity by that level. The symbol's name and
 * rotation are kept by its own view.
 */
#include "IconButton.h"

#include "Drellin/Views/Components/Motion.h"
#include "Drellin/Views/Components/SymbolIcon.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int side = 32;
constexpr qreal cornerRadius = 8;
constexpr int symbolSize = 14;

} // namespace

IconButton::IconButton(const QString &systemName, const QColor &iconColor, const QColor &hoverBackground,
                       QWidget *parent)
    : ScaleButton(parent)
    , m_hoverBackground(hoverBackground)
{
    setFixedSize(side, side);
    m_symbol = centredSymbol(this, systemName, iconColor, symbolSize);
    connect(this, &ScaleButton::hoveredChanged, this, &IconButton::fadeHover);
}

void IconButton::setSystemName(const QString &name)
{
    m_symbol->setName(name);
}

QString IconButton::systemName() const
{
    return m_symbol->name();
}

void IconButton::setSymbolRotation(qreal degrees)
{
    m_symbol->setRotation(degrees);
}

qreal IconButton::symbolRotation() const
{
    return m_symbol->rotation();
}

void IconButton::fadeHover(bool hovered)
{
    // A leave during the fade-in fades out from where the fade-in got to.
    if (m_fade)
        m_fade->stop();
    // Copied before the new fade changes the level: a leave at 0.6 runs from 0.6 to 0 and stands
    // at 0.3 when t is 0.5.
    const qreal from = m_hoverLevel;
    const qreal to = hovered ? 1.0 : 0.0;
    m_fade = Motion::play(
        this, AppAnimation::hover(),
        [this, from, to](qreal t) {
            m_hoverLevel = from + (to - from) * t;
            update();
        },
        {}, m_fadeFollowsReduceMotion);
}

void IconButton::paintEvent(QPaintEvent *)
{
    if (m_hoverLevel <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath square;
    square.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    QColor fill = m_hoverBackground;
    // The level multiplies the colour's own alpha, so a background of alpha 0.2 shows at 0.1 when
    // the level is half.
    fill.setAlphaF(float(m_hoverBackground.alphaF() * m_hoverLevel));
    painter.fillPath(square, fill);
}
