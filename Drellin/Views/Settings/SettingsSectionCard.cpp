#include "SettingsSectionCard.h"

#include "Drellin/Utilities/BrandColors.h"
#include "Drellin/Views/Components/ScaleButton.h"
#include "Drellin/Views/Components/SymbolIcon.h"
#include "Drellin/Views/Components/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace BrandColors;

SettingsSectionCard::SettingsSectionCard(const QString &symbol, const QColor &tileColour,
                                         const QString &title, const QString &subtitle, QWidget *parent,
                                         bool collapsible)
    : RoundedBox(grey(0.17), white(0.1), 16, parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    QWidget *header = nullptr;
    if (collapsible) {
        m_headerButton = new ScaleButton(this);
        m_headerButton->setLook({Qt::transparent, Qt::transparent, 16});
        header = m_headerButton;
    } else {
        header = new QWidget(this);
    }
    header->setObjectName(QStringLiteral("sectionHeader"));
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(24, 24, 24, 24);
    headerLayout->setSpacing(12);
    auto *tile = new RoundedBox(tileColour, Qt::transparent, 8, header);
    tile->setFixedSize(40, 40);
    centredSymbol(tile, symbol, Qt::white, 20);
    headerLayout->addWidget(tile);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto *titleLabel = Theme::label(title, 16, QFont::DemiBold, Qt::white, header);
    titleLabel->setObjectName(QStringLiteral("sectionTitle"));
    titles->addWidget(titleLabel);
    titles->addWidget(Theme::label(subtitle, 13, QFont::Normal, white(0.6), header));
    headerLayout->addLayout(titles);
    headerLayout->addStretch(1);
    if (collapsible) {
        m_chevron = new SymbolView(QStringLiteral("chevron.down"), white(0.6), 14, header);
        m_chevron->setObjectName(QStringLiteral("sectionChevron"));
        headerLayout->addWidget(m_chevron);
    }
    outer->addWidget(header);

    m_body = new QWidget(this);
    auto *bodyLayout = new QVBoxLayout(m_body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);
    auto *rule = new QFrame(m_body);
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(css(white(0.1))));
    bodyLayout->addWidget(rule);
    auto *content = new QWidget(m_body);
    m_content = new QVBoxLayout(content);
    m_content->setContentsMargins(24, 24, 24, 24);
    m_content->setSpacing(16);
    m_content->setAlignment(Qt::AlignTop);
    bodyLayout->addWidget(content);
    outer->addWidget(m_body);
    if (collapsible)
        setExpanded(false);
}

bool SettingsSectionCard::isExpanded() const
{
    return !m_body->isHidden();
}

void SettingsSectionCard::setExpanded(bool expanded)
{
    m_body->setHidden(!expanded);
    if (m_chevron)
        m_chevron->setRotation(expanded ? 180 : 0);
}
