/*
 * Builds the card of one model and switches it between chosen and not chosen. The constructor lays
 * out all the parts once, then leaves the check mark and colours to setSelected, the same path
 * later changes take. Each group of dots stores its count in a property under its object name,
 * which is how filledDots reads it back without looking at the dots.
 */
#include "ModelCard.h"

#include "Drellin/Utilities/BrandColors.h"
#include "Drellin/Views/Components/RoundedBox.h"
#include "Drellin/Views/Components/SymbolIcon.h"
#include "Drellin/Views/Components/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace BrandColors;

namespace {

constexpr int dotCount = 5;

// A stat's symbol and its five dots, the first `value` of them in the accent colour.
QWidget *statGroup(const QString &name, const QString &symbol, int value, QWidget *parent)
{
    auto *group = new QWidget(parent);
    group->setObjectName(name);
    // Held to 0 to 5 to match what is drawn: a value of 7 fills all five dots and is stored as 5,
    // and -1 is stored as 0.
    group->setProperty("filledDots", qBound(0, value, dotCount));
    auto *layout = new QHBoxLayout(group);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(new SymbolView(symbol, white(0.5), 11, group));
    for (int i = 1; i <= dotCount; ++i) {
        // Dots count from 1, so a value of 3 fills dots 1 to 3 and leaves 4 and 5 pale.
        auto *dot = new RoundedBox(value >= i ? brandPrimary() : white(0.1), Qt::transparent, 3, group);
        // The corner radius of 3 is half of this size, which makes the box a circle.
        dot->setFixedSize(6, 6);
        layout->addWidget(dot);
    }
    return group;
}

} // namespace

ModelCard::ModelCard(const Model &model, bool isSelected, bool isRecommended, QWidget *parent)
    : ScaleButton(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("modelCard-") + model.id);
    setAccessibleName(model.name);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    layout->setAlignment(Qt::AlignTop);

    // The model's picture: a spark on a dark tile.
    auto *tile = new RoundedBox(grey(0.22), Qt::transparent, 8, this);
    tile->setFixedSize(40, 40);
    centredSymbol(tile, QStringLiteral("sparkles"), brandPrimary(), 26);
    layout->addWidget(tile, 0, Qt::AlignTop);

    auto *column = new QVBoxLayout;
    column->setSpacing(8);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    titleRow->addWidget(Theme::label(model.name, 15, QFont::DemiBold, Qt::white, this));
    if (isRecommended) {
        auto *badge = new RoundedBox(withAlpha(brandPrimary(), 0.2), withAlpha(brandPrimary(), 0.3), 4, this);
        badge->setObjectName(QStringLiteral("recommendedBadge"));
        auto *badgeLayout = new QHBoxLayout(badge);
        badgeLayout->setContentsMargins(6, 2, 6, 2);
        badgeLayout->addWidget(
            Theme::label(QStringLiteral("Recommended"), 10, QFont::DemiBold, brandPrimary(), badge));
        titleRow->addWidget(badge);
    }
    titleRow->addStretch(1);
    m_check = new SymbolView(QStringLiteral("checkmark.circle.fill"), brandPrimary(), 20, this);
    m_check->setObjectName(QStringLiteral("selectedCheck"));
    titleRow->addWidget(m_check);
    column->addLayout(titleRow);
    auto *description = Theme::label(model.description, 13, QFont::Normal, white(0.6), this, true);
    description->setObjectName(QStringLiteral("modelDescription"));
    column->addWidget(description);

    // The names given to the groups are the keys filledDots looks up. Cost is six minus the price
    // score: a price of 5 fills one dot, a price of 1 fills all five.
    auto *stats = new QHBoxLayout;
    stats->setSpacing(16);
    stats->addWidget(
        statGroup(QStringLiteral("speed"), QStringLiteral("bolt.fill"), int(model.stats.speed), this));
    stats->addWidget(statGroup(QStringLiteral("intelligence"), QStringLiteral("brain.head.profile"),
                               model.stats.intelligence, this));
    // A higher price score means cheaper, so cost fills the other way round.
    stats->addWidget(statGroup(QStringLiteral("cost"), QStringLiteral("dollarsign.circle.fill"),
                               6 - model.stats.price, this));
    stats->addStretch(1);
    column->addLayout(stats);
    layout->addLayout(column, 1);

    // Set to the opposite first, because setSelected returns early when nothing changes. Without
    // this a card that starts unselected would keep its check mark showing and get no look.
    m_isSelected = !isSelected;
    setSelected(isSelected);
}

void ModelCard::setSelected(bool selected)
{
    if (m_isSelected == selected)
        return;
    m_isSelected = selected;
    m_check->setVisible(selected);
    if (selected) {
        // The same look serves at rest and under the pointer, so a chosen card does not change on
        // hover.
        const Look chosen{withAlpha(brandPrimary(), 0.15), brandPrimary(), 12, false, 2};
        setLook(chosen);
        setHoverLook(chosen);
    } else {
        setLook({grey(0.17), white(0.1), 12});
        setHoverLook({grey(0.22), white(0.1), 12});
    }
}

int ModelCard::filledDots(const QString &group) const
{
    // The search covers all descendants, as the groups sit inside the card. An unknown name gives
    // 0, the same as a group with no dot filled.
    const QWidget *stat = findChild<QWidget *>(group);
    return stat ? stat->property("filledDots").toInt() : 0;
}
