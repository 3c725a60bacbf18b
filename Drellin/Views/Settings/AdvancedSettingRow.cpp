/*
 * Shows one number between a minus and a plus button and keeps the text and both buttons in line
 * with it. A click runs stepDown() or stepUp(), which hand the moved number to stepTo(); that
 * limits it, redraws through refresh() and emits valueStepped. setValue() also ends in refresh()
 * but emits nothing, so a caller can put a value back without being told of its own change.
 */
#include "AdvancedSettingRow.h"

#include "Drellin/Utilities/BrandColors.h"
#include "Drellin/Views/Components/ScaleButton.h"
#include "Drellin/Views/Components/SymbolIcon.h"
#include "Drellin/Views/Components/Theme.h"
#include "Drellin/Views/Settings/SettingsControls.h"

#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>

using namespace BrandColors;

namespace {

ScaleButton *stepButton(const QString &name, const QString &symbol, QWidget *parent)
{
    auto *button = new ScaleButton(parent);
    button->setObjectName(name);
    button->setFixedSize(28, 28);
    button->setLook({grey(0.25), Qt::transparent, 6});
    centredSymbol(button, symbol, white(0.8), 12);
    return button;
}

} // namespace

AdvancedSettingRow::AdvancedSettingRow(const QString &title, const QString &description, int value,
                                       int lowerBound, int upperBound, int step, QWidget *parent)
    : QWidget(parent)
    , m_value(value)
    , m_lowerBound(lowerBound)
    , m_upperBound(upperBound)
    , m_step(step)
{
    auto *stepper = new QWidget(this);
    auto *stepperLayout = new QHBoxLayout(stepper);
    stepperLayout->setContentsMargins(0, 0, 0, 0);
    stepperLayout->setSpacing(8);
    m_minus = stepButton(QStringLiteral("minusButton"), QStringLiteral("minus"), stepper);
    m_valueLabel = Theme::label(QString(), 14, QFont::Medium, Qt::white, stepper);
    m_valueLabel->setFont(Theme::font(14, QFont::Medium, true));
    m_valueLabel->setObjectName(QStringLiteral("stepperValue"));
    m_valueLabel->setAlignment(Qt::AlignCenter);
    // A fixed width keeps the buttons from moving when the number gains or loses a digit.
    m_valueLabel->setFixedWidth(44);
    m_plus = stepButton(QStringLiteral("plusButton"), QStringLiteral("plus"), stepper);
    stepperLayout->addWidget(m_minus);
    stepperLayout->addWidget(m_valueLabel);
    stepperLayout->addWidget(m_plus);
    connect(m_minus, &QAbstractButton::clicked, this, &AdvancedSettingRow::stepDown);
    connect(m_plus, &QAbstractButton::clicked, this, &AdvancedSettingRow::stepUp);

    auto *layout = SettingsControls::titledRow(title, description, stepper, this);
    layout->setContentsMargins(0, 0, 0, 0);
    setLayout(layout);
    refresh();
}

void AdvancedSettingRow::setValue(int value)
{
    m_value = value;
    refresh();
}

void AdvancedSettingRow::stepDown()
{
    // A value already under the range must not go through stepTo(), whose clamp would raise it on
    // a press of minus.
    if (m_value > m_lowerBound)
        stepTo(m_value - m_step);
}

void AdvancedSettingRow::stepUp()
{
    if (m_value < m_upperBound)
        stepTo(m_value + m_step);
}

void AdvancedSettingRow::stepTo(int value)
{
    // With a range of 0 to 10 and a step of 4, plus on 8 asks for 12 and gets 10; minus then gives
    // 6. std::clamp needs the lower bound not to exceed the upper one.
    m_value = std::clamp(value, m_lowerBound, m_upperBound);
    refresh();
    Q_EMIT valueStepped(m_value);
}

void AdvancedSettingRow::refresh()
{
    m_valueLabel->setText(QString::number(m_value));
    for (ScaleButton *button : {m_minus, m_plus}) {
        const bool enabled = button == m_minus ? m_value > m_lowerBound : m_value < m_upperBound;
        button->setEnabled(enabled);
        button->findChild<SymbolView *>()->setColour(white(enabled ? 0.8 : 0.3));
    }
}
