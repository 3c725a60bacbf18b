// The advanced settings and app tour sections of the settings page.
#include "SettingsView.h"

#include "Drellin/Utilities/BrandColors.h"
#include "Drellin/Utilities/CoachMarkTourViewModel.h"
#include "Drellin/Views/Components/ScaleButton.h"
#include "Drellin/Views/Settings/AdvancedSettingRow.h"
#include "Drellin/Views/Settings/SettingsControls.h"
#include "Drellin/Views/Settings/SettingsSectionCard.h"

#include "Platform/NotificationCenter.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace BrandColors;

namespace {

// Both colours of the restart button, the fill and the second one in its look, are taken from this
// blue at different strengths, so a change here shifts the whole tour card together.
const QColor tourBlue = QColor::fromRgbF(0.32f, 0.55f, 0.75f);

// One row of the advanced card as plain data. Because the setting is named by a pointer to member,
// the same loops can build a row, write its value and reset it without knowing which setting it
// is.
struct AdvancedField
{
    const char *title;
    const char *description;
    // Holds no value and no object, only which int of Settings is meant; it has to be applied to
    // one, as in m_localSettings.*field. A setting of another type, such as a bool, does not fit
    // here.
    int Settings::*field;
    int lowerBound;
    int upperBound;
    int step;
};

// The order here is the order of the rows on the card. An entry added to the table gets its row,
// its saving and its part in Reset to Defaults with no other change. Bounds and step belong
// together: from 100 to 2000 in steps of 100, Window Size has 20 possible values.
const AdvancedField advancedFields[] = {
    {"Window Size", "Units loaded per window (memory efficiency)", &Settings::windowSize, 100, 2000, 100},
    {"Batch Size", "Units per API call", &Settings::batchSize, 1, 50, 1},
    {"Concurrency Limit", "Max parallel API calls", &Settings::concurrencyLimit, 1, 20, 1},
    {"Score Threshold", "Minimum quality score (1-10)", &Settings::scoreThreshold, 1, 10, 1},
    {"Max Retranslation Attempts", "Retries for low-quality translations", &Settings::maxAttempts, 1, 10, 1},
};

} // namespace

// Builds the card from the table and adds the reset button below the rows. The card is kept in
// m_advancedCard because toggleAdvancedExpanded uses it without a null check, so this has to run
// before that slot is called.
QWidget *SettingsView::advancedSettingsSection()
{
    auto *card =
        new SettingsSectionCard(QStringLiteral("gearshape.2.fill"), QColor::fromRgbF(0.45f, 0.45f, 0.50f),
                                QStringLiteral("Advanced Settings"),
                                QStringLiteral("Fine-tune translation performance"), nullptr, true);
    card->setObjectName(QStringLiteral("advancedSettingsSection"));
    connect(card->headerButton(), &QAbstractButton::clicked, this, &SettingsView::toggleAdvancedExpanded);
    m_advancedCard = card;
    auto *content = card->content();
    content->setSpacing(20);
    // Each call also enters the new row in m_advancedRows, so building the rows here is what makes
    // refreshAdvanced reach them.
    for (const AdvancedField &field : advancedFields) {
        content->addWidget(advancedSettingRow(QString::fromUtf8(field.title),
                                              QString::fromUtf8(field.description), field.field,
                                              field.lowerBound, field.upperBound, field.step, card));
    }
    auto *resetRow = new QHBoxLayout;
    auto *reset = SettingsControls::labelledButton(
        QStringLiteral("resetAdvancedButton"), QStringLiteral("arrow.counterclockwise"),
        QStringLiteral("Reset to Defaults"),
        {{white(0.08), Qt::transparent, 10}, white(0.7), 12, QFont::Normal, 6}, card);
    connect(reset, &QAbstractButton::clicked, this, &SettingsView::resetAdvancedSettings);
    resetRow->addWidget(reset);
    resetRow->addStretch(1);
    content->addLayout(resetRow);
    return card;
}

// Creates a row that starts at the current value of its setting and ties it both ways: steps go
// out through updateLocalSettings, later changes come back through refreshAdvanced.
AdvancedSettingRow *SettingsView::advancedSettingRow(const QString &title, const QString &description,
                                                     int Settings::*field, int lowerBound, int upperBound,
                                                     int step, QWidget *parent)
{
    auto *row = new AdvancedSettingRow(title, description, m_localSettings.*field, lowerBound, upperBound,
                                       step, parent);
    // The pointer to member is captured by value, since the parameter is gone by the time the user
    // steps the row.
    connect(row, &AdvancedSettingRow::valueStepped, this, [this, field](int value) {
        // The new value goes into a copy, and updateLocalSettings decides what becomes of it.
        // Stepping Batch Size to 5 passes on the current settings with batchSize 5 and everything
        // else as it was.
        Settings changed = m_localSettings;
        changed.*field = value;
        updateLocalSettings(changed);
    });
    // The list only refers to the row; the parent widget owns it.
    m_advancedRows.append({row, field});
    return row;
}

// The page's own flag is what counts: it is flipped first and then handed to the card, which is
// never asked for its state.
void SettingsView::toggleAdvancedExpanded()
{
    m_isAdvancedExpanded = !m_isAdvancedExpanded;
    m_advancedCard->setExpanded(m_isAdvancedExpanded);
}

// Takes over the defaults for the settings in the table only. Others, such as the model or the
// switches, keep their values. All the fields change in one copy, so updateLocalSettings runs once
// and not once per row.
void SettingsView::resetAdvancedSettings()
{
    const Settings &defaults = Settings::defaultSettings();
    Settings changed = m_localSettings;
    // The member access binds tighter than the pointer to member operator, so this reads as
    // changed.*(field.field).
    for (const AdvancedField &field : advancedFields)
        changed.*field.field = defaults.*field.field;
    updateLocalSettings(changed);
}

// Pushes the values of m_localSettings into the rows, for changes that did not start in the row
// itself, such as a reset. The const view keeps the loop from detaching the list.
void SettingsView::refreshAdvanced()
{
    for (const auto &[row, field] : std::as_const(m_advancedRows))
        row->setValue(m_localSettings.*field);
}

// Nothing on this card changes after it is built, so no pointer to it is kept and it has no
// refresh method.
QWidget *SettingsView::tourSection()
{
    auto *card = new SettingsSectionCard(QStringLiteral("hand.point.up.left.fill"), tourBlue,
                                         QStringLiteral("App Tour"),
                                         QStringLiteral("Revisit the guided walkthrough of the app"));
    card->setObjectName(QStringLiteral("tourSection"));
    auto *row = new QHBoxLayout;
    auto *restart = SettingsControls::labelledButton(
        QStringLiteral("restartTourButton"), QStringLiteral("arrow.counterclockwise"),
        QStringLiteral("Restart Tour"), {{withAlpha(tourBlue, 0.3), withAlpha(tourBlue, 0.5), 10}}, card);
    connect(restart, &QAbstractButton::clicked, this, &SettingsView::restartTour);
    row->addWidget(restart);
    row->addStretch(1);
    card->content()->addLayout(row);
    return card;
}

// The order matters: the tour's state is cleared first, then the page asks to be closed, and only
// then is the start announced. Whoever hears the notification therefore finds the tour already
// reset.
void SettingsView::restartTour()
{
    CoachMarkTourViewModel::resetAll();
    Q_EMIT closeRequested();
    NotificationCenter::defaultCenter().post(CoachMarkTourViewModel::startCoachMarkTour);
}
