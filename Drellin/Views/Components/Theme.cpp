/*
 * Supplies the shared fonts, labels, scroll areas and focus mark of the views, plus a one-line
 * label that shortens its text to fit. The label factory goes through font and setLabelColour, so
 * its labels match those recoloured later. ElidedLabel keeps the full text and works out the
 * shortened form from its current width at each paint.
 */
#include "Theme.h"

#include "Drellin/Utilities/BrandColors.h"
#include "Drellin/Views/Components/FlagLabel.h"

#include <QFocusEvent>
#include <QFontDatabase>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>

namespace Theme {

QFont font(int size, QFont::Weight weight, bool monospaced)
{
    QFont result = monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QFont();
    result.setPixelSize(size);
    result.setWeight(weight);
    return result;
}

QLabel *label(const QString &text, int size, QFont::Weight weight, const QColor &colour, QWidget *parent,
              bool wrap)
{
    auto *result = new QLabel(text, parent);
    result->setFont(font(size, weight));
    result->setWordWrap(wrap);
    // Plain text keeps markup characters in the string visible instead of letting QLabel interpret
    // them.
    result->setTextFormat(Qt::PlainText);
    setLabelColour(result, colour);
    return result;
}

void setLabelColour(QLabel *label, const QColor &colour)
{
    // Replaces the label's whole style sheet, so other rules set on it are lost.
    label->setStyleSheet(
        QStringLiteral("QLabel { color: %1; background: transparent; }").arg(BrandColors::css(colour)));
}

QLabel *flag(Constants::Language language, int size, QWidget *parent)
{
    return new FlagLabel(language, size, parent);
}

QColor focusMarkColour()
{
    return BrandColors::mix(BrandColors::brandPrimary(), Qt::white, 0.85);
}

void paintFocusMark(QPainter &painter, const QPainterPath &shape)
{
    constexpr qreal width = 2;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawn within the shape, so that no parent's edge can cut it off.
    painter.setClipPath(shape);
    // The pen is centred on the outline and the clip removes its outer half: 4 wide drawn, 2 left
    // inside.
    painter.setPen(QPen(focusMarkColour(), 2 * width));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
    painter.restore();
}

QScrollArea *pageScrollArea(const QString &name, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setObjectName(name);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Keeps the scroll area itself out of the Tab order; its contents can still take focus.
    scroll->setFocusPolicy(Qt::NoFocus);
    return scroll;
}

bool marksFocus(const QFocusEvent &event, bool markedBefore)
{
    switch (event.reason()) {
    case Qt::MouseFocusReason:
        return false;
    // Returning from another window or a popup restores the earlier state: a field focused by
    // mouse stays unmarked, one reached by Tab stays marked.
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason:
        return markedBefore;
    default:
        return true;
    }
}

} // namespace Theme

ElidedLabel::ElidedLabel(const QString &text, const QFont &font, const QColor &colour, QWidget *parent,
                         Qt::TextElideMode mode)
    : QWidget(parent)
    , m_text(text)
    , m_colour(colour)
    , m_mode(mode)
{
    setFont(font);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidedLabel::setText(const QString &text)
{
    if (m_text == text)
        return;
    m_text = text;
    // The width hint depends on the text, so the layout must be told as well as the painter.
    updateGeometry();
    update();
}

void ElidedLabel::setColour(const QColor &colour)
{
    if (m_colour == colour)
        return;
    m_colour = colour;
    update();
}

QSize ElidedLabel::sizeHint() const
{
    return QSize(fontMetrics().horizontalAdvance(m_text) + 2, fontMetrics().height());
}

QSize ElidedLabel::minimumSizeHint() const
{
    // Room for three ellipses, letting a layout squeeze the label well below its full text.
    return QSize(fontMetrics().horizontalAdvance(QStringLiteral("…")) * 3, fontMetrics().height());
}

QString ElidedLabel::shownText() const
{
    // Depends on the present width, so the result can change after a resize.
    return fontMetrics().elidedText(m_text, m_mode, width());
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(m_colour);
    painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, shownText());
}
