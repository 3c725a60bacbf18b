/*
 * Assembles a tile from a symbol, a number and a caption, and forwards later reads and updates to
 * those child widgets. Only the accent colour is stored in the tile itself: the symbol's name, the
 * count and the caption are read back from the widgets that show them, so there is no second copy
 * to keep in step.
 */
#include "StatTile.h"

#include "Drellin/Utilities/BrandColors.h"
#include "Drellin/Views/Components/CountLabel.h"
#include "Drellin/Views/Components/SymbolIcon.h"
#include "Drellin/Views/Components/Theme.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace BrandColors;

StatTile::StatTile(const QString &icon, qint64 count, const QString &label, const QColor &accentColor,
                   QWidget *parent)
    : RoundedBox(withAlpha(accentColor, 0.08), withAlpha(accentColor, 0.2), 12, parent)
    , m_accentColor(accentColor)
{
    setObjectName(QStringLiteral("statTile"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    m_icon = new SymbolView(icon, accentColor, 26, this);
    column->addWidget(m_icon, 0, Qt::AlignLeft);
    // The stretch takes the spare height of an expanding tile, so the symbol stays at the top and
    // the number and caption at the bottom.
    column->addStretch(1);
    m_count = new CountLabel(Theme::font(36, QFont::Medium), accentColor, QString(), this);
    m_count->setObjectName(QStringLiteral("statCount"));
    m_count->setValue(count);
    column->addWidget(m_count);
    m_label = Theme::label(label, 13, QFont::Normal, white(0.5), this);
    m_label->setObjectName(QStringLiteral("statLabel"));
    column->addWidget(m_label);
}

const QString &StatTile::icon() const
{
    return m_icon->name();
}

qint64 StatTile::count() const
{
    return m_count->value();
}

QString StatTile::label() const
{
    return m_label->text();
}

void StatTile::setCount(qint64 count)
{
    m_count->setValue(count);
}
