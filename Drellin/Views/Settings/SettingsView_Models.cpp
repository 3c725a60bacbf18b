// The model selection section of the settings page.
#include "SettingsView.h"

#include "Drellin/Utilities/BrandColors.h"
#include "Drellin/Utilities/Model.h"
#include "Drellin/Views/Components/Theme.h"
#include "Drellin/Views/Settings/ModelCard.h"
#include "Drellin/Views/Settings/SettingsSectionCard.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace BrandColors;

namespace {

const QString recommendedModel = QStringLiteral("gpt-5.4-mini");

} // namespace

QWidget *SettingsView::modelSelectionSection()
{
    auto *card = new SettingsSectionCard(
        QStringLiteral("brain.head.profile"), QColor::fromRgbF(0.55f, 0.45f, 0.33f),
        QStringLiteral("Model Selection"), QStringLiteral("Choose the AI model for translations"));
    card->setObjectName(QStringLiteral("modelSelectionSection"));
    auto *content = card->content();
    content->setSpacing(12);
    auto *provider = Theme::label(QStringLiteral("OPENAI"), 11, QFont::DemiBold, white(0.6), card);
    // The spacing is set on a copy of the label's font, so it takes effect only once setFont hands
    // that copy back.
    QFont font = provider->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    provider->setFont(font);
    content->addWidget(provider);
    for (const Model &model : Model::catalogue()) {
        // Selected and recommended are worked out separately, so a card can be both, one of them
        // or neither.
        auto *modelCard =
            new ModelCard(model, m_localSettings.model == model.id, model.id == recommendedModel, card);
        // The id is captured by value because clicks arrive after the loop's model reference has
        // ended.
        connect(modelCard, &QAbstractButton::clicked, this, [this, id = model.id] { selectModel(id); });
        content->addWidget(modelCard);
        // Kept so that refreshModelCards can move the selection later without building the section
        // again.
        m_modelCards << modelCard;
    }
    return card;
}

void SettingsView::selectModel(const QString &modelID)
{
    // The change is made on a copy and m_localSettings is left alone here; taking the new settings
    // over is up to updateLocalSettings.
    Settings changed = m_localSettings;
    changed.model = modelID;
    updateLocalSettings(changed);
}

void SettingsView::refreshModelCards()
{
    // A stored model outside the catalogue selects no card and stays stored as it is.
    for (ModelCard *card : std::as_const(m_modelCards))
        card->setSelected(card->model().id == m_localSettings.model);
}
