/*
 * Stacks three parts into one card: a header with a coloured symbol tile beside two lines of text,
 * a thin rule, and an empty body column that callers fill through content().
 */
#include "SettingsSectionCard.h"

#include "Drellin/Utilities/BrandColors.h"
#include "Drellin/Views/Components/SymbolIcon.h"
#include "Drellin/Views/Components/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace BrandColors;

SettingsSectionCard::SettingsSectionCard(const QString &symbol, const QColor &tileColour,
                                         const QString &title, const QString &subtitle, QWidget *parent)
    : RoundedBox(grey(0.17), white(0.1), 16, parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // No margin or spacing here, so that the rule runs the full width of the card; the header and
    // the body each bring their own 24-pixel padding.
    outer->setSpacing(0);

    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("sectionHeader"));
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(24, 24, 24, 24);
    headerLayout->setSpacing(12);
    auto *tile = new RoundedBox(tileColour, Qt::transparent, 8, header);
    tile->setFixedSize(40, 40);
    auto *tileLayout = new QHBoxLayout(tile);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    tileLayout->addWidget(new SymbolView(symbol, Qt::white, 20, tile), 0, Qt::AlignCenter);
    headerLayout->addWidget(tile);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto *titleLabel = Theme::label(title, 16, QFont::DemiBold, Qt::white, header);
    titleLabel->setObjectName(QStringLiteral("sectionTitle"));
    titles->addWidget(titleLabel);
    titles->addWidget(Theme::label(subtitle, 13, QFont::Normal, white(0.6), header));
    headerLayout->addLayout(titles);
    headerLayout->addStretch(1);
    outer->addWidget(header);

    auto *rule = new QFrame(this);
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(css(white(0.1))));
    outer->addWidget(rule);

    auto *body = new QWidget(this);
    // The column is installed on the body widget, so what is added to it becomes a child of the
    // body and is deleted with the card; m_content does not own it.
    m_content = new QVBoxLayout(body);
    m_content->setContentsMargins(24, 24, 24, 24);
    m_content->setSpacing(16);
    // Keeps the content packed under the rule when the card is given more height than it needs.
    m_content->setAlignment(Qt::AlignTop);
    outer->addWidget(body);
}
