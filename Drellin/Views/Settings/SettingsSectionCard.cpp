#include "SettingsSectionCard.h"

#include "Drellin/Views/Wizard/Review/ReviewLook.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

SettingsSectionCard::SettingsSectionCard(const QString &symbol, const QColor &tileColour,
                                         const QString &title, const QString &subtitle, QWidget *parent)
    : QFrame(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("sectionHeader"));
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(24, 24, 24, 24);
    headerLayout->setSpacing(12);
    auto *tile = new QLabel(symbol, header);
    tile->setFixedSize(40, 40);
    tile->setAlignment(Qt::AlignCenter);
    tile->setFont(ReviewLook::font(20, QFont::Medium));
    tile->setStyleSheet(QStringLiteral("QLabel { background: %1; color: white; border-radius: 8px; }")
                            .arg(ReviewLook::css(tileColour)));
    headerLayout->addWidget(tile);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto *titleLabel = ReviewLook::label(title, 16, QFont::DemiBold, Qt::white, header);
    titleLabel->setObjectName(QStringLiteral("sectionTitle"));
    titles->addWidget(titleLabel);
    titles->addWidget(ReviewLook::label(subtitle, 13, QFont::Normal, ReviewLook::white(0.6), header));
    headerLayout->addLayout(titles);
    headerLayout->addStretch(1);
    outer->addWidget(header);

    auto *rule = new QFrame(this);
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background: %1;").arg(ReviewLook::css(ReviewLook::white(0.1))));
    outer->addWidget(rule);

    auto *body = new QWidget(this);
    m_content = new QVBoxLayout(body);
    m_content->setContentsMargins(24, 24, 24, 24);
    m_content->setSpacing(16);
    m_content->setAlignment(Qt::AlignTop);
    outer->addWidget(body);
}

void SettingsSectionCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    painter.fillPath(path, ReviewLook::grey(0.17));
    painter.setPen(QPen(ReviewLook::white(0.1), 1));
    painter.drawPath(path);
}
