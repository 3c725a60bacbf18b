/*
 * Provides a delayed tooltip for any widget and the clickable source card. The tooltip helper
 * filters its widget's events: entering starts a one-shot timer, whose timeout shows the bubble,
 * and leaving stops the timer, hides the bubble and tells the shared session manager, which
 * supplies the next delay. The card recolours its icon and tile on hover.
 */
#include "IntakeControls.h"

#include "Drellin/Utilities/BrandColors.h"
#include "Drellin/Utilities/TooltipSessionManager.h"
#include "Drellin/Views/Components/RoundedBox.h"
#include "Drellin/Views/Components/SymbolIcon.h"
#include "Drellin/Views/Components/Theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QVBoxLayout>

using namespace BrandColors;

// The content is the parent, so the helper is destroyed together with the widget it serves.
TooltipHoverView::TooltipHoverView(QWidget *content, const QString &tooltip)
    : QObject(content)
    , m_content(content)
    , m_tooltip(tooltip)
{
    m_hoverTask.setSingleShot(true);
    connect(&m_hoverTask, &QTimer::timeout, this, &TooltipHoverView::show);
    content->setAttribute(Qt::WA_Hover);
    content->installEventFilter(this);
}

// Only observes: the base result is returned, so the content still handles its own events.
bool TooltipHoverView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_content) {
        if (event->type() == QEvent::Enter) {
            m_hoverTask.stop();
            // The delay comes in seconds and the timer wants milliseconds: 0.5 becomes 500.
            m_hoverTask.start(int(TooltipSessionManager::shared().showDelay() * 1000));
        } else if (event->type() == QEvent::Leave) {
            m_hoverTask.stop();
            hide();
            TooltipSessionManager::shared().tooltipDidHide();
        }
    }
    return QObject::eventFilter(watched, event);
}

void TooltipHoverView::show()
{
    // The bubble is a child of the window, not of the content, so the content's bounds do not clip
    // it. It is created on first use and then reused.
    QWidget *window = m_content->window();
    if (!m_bubble) {
        m_bubble = new QLabel(m_tooltip, window);
        m_bubble->setObjectName(QStringLiteral("tooltipBubble"));
        m_bubble->setFont(Theme::font(12));
        m_bubble->setTextFormat(Qt::PlainText);
        m_bubble->setStyleSheet(QStringLiteral("QLabel { color: white; background: rgba(0,0,0,217); "
                                               "border-radius: 6px; padding: 6px 10px; }"));
        m_bubble->setAccessibleName(m_tooltip);
        // A bubble that caught the mouse could take the pointer from the content, whose Leave
        // would hide it again.
        m_bubble->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    m_bubble->adjustSize();
    // Centred above the content, 50 points up from its top edge.
    const QPoint top = m_content->mapTo(window, QPoint(m_content->width() / 2, 0));
    // Bubbles taller than 40 move up by the excess, which keeps a gap of 10: with the content's
    // top at 200 and a height of 60, y is 200 - 50 - 20 = 130 and the bubble ends at 190.
    QPoint position(top.x() - m_bubble->width() / 2, top.y() - 50 - qMax(0, m_bubble->height() - 40));
    // The inner qMax keeps the upper bound from falling below 4 when the bubble is wider than the
    // window.
    position.setX(qBound(4, position.x(), qMax(4, window->width() - m_bubble->width() - 4)));
    position.setY(qMax(4, position.y()));
    m_bubble->move(position);
    m_bubble->show();
    m_bubble->raise();
}

void TooltipHoverView::hide()
{
    if (m_bubble)
        m_bubble->hide();
}

SourceCard::SourceCard(const QString &workspace, const QString &name, const QString &description,
                       const QString &icon, bool isLoading, QWidget *parent)
    : ScaleButton(parent)
{
    setLook({white(0.06), white(0.08), 16});
    // A disabled button emits no clicks, so a loading card cannot be chosen.
    setEnabled(!isLoading);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(0);

    auto *top = new QHBoxLayout;
    top->setSpacing(14);
    m_tile = new RoundedBox(white(0.08), Qt::transparent, 12, this);
    m_tile->setFixedSize(44, 44);
    m_icon = centredSymbol(m_tile, icon, Qt::white, 20);
    top->addWidget(m_tile, 0, Qt::AlignTop);

    auto *names = new QVBoxLayout;
    names->setSpacing(4);
    names->addWidget(Theme::label(workspace, 12, QFont::Medium, white(0.4), this));
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(8);
    nameRow->addWidget(Theme::label(name, 16, QFont::DemiBold, Qt::white, this));
    if (isLoading) {
        auto *spinner = new QProgressBar(this);
        spinner->setRange(0, 0);
        spinner->setFixedSize(40, 6);
        spinner->setTextVisible(false);
        nameRow->addWidget(spinner);
    }
    nameRow->addStretch(1);
    names->addLayout(nameRow);
    top->addLayout(names, 1);
    column->addLayout(top);
    column->addSpacing(12);

    auto *text = Theme::label(description, 13, QFont::Normal, white(0.5), this, true);
    column->addWidget(text);
    column->addStretch(1);
    connect(this, &ScaleButton::hoveredChanged, this, &SourceCard::applyHover);
}

void SourceCard::applyHover(bool hovered)
{
    const QColor brand = brandPrimary();
    m_icon->setColour(hovered ? brand : QColor(Qt::white));
    m_tile->setColours(hovered ? withAlpha(brand, 0.15) : white(0.08), Qt::transparent);
}
