#include "WizardPages.h"

#include "Drellin/Utilities/BrandColors.h"
#include "Drellin/Views/Wizard/FileSelectionAndConfigurationView.h"
#include "Drellin/Views/Wizard/LanguageSelectionView.h"
#include "Drellin/Views/Wizard/Review/ReviewContainerView.h"
#include "Drellin/Views/Wizard/ScaleButton.h"
#include "Drellin/Views/Wizard/Theme.h"
#include "Drellin/Views/Wizard/TranslationWizard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using Constants::WizardStep;

namespace {

// Stands in for a screen that this build does not have yet: the step's name and a way on.
QWidget *pendingScreen(const QString &text, const QString &actionText, const std::function<void()> &action)
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("pendingScreen"));
    auto *layout = new QVBoxLayout(page);
    layout->addStretch(1);
    auto *label = Theme::label(text, 15, QFont::Medium, BrandColors::white(0.6), page);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    if (action) {
        auto *button = new ScaleButton(page);
        button->setObjectName(QStringLiteral("pendingAction"));
        button->setLook({BrandColors::brandPrimary(), Qt::transparent, 12});
        auto *buttonLayout = new QHBoxLayout(button);
        buttonLayout->setContentsMargins(24, 10, 24, 10);
        buttonLayout->addWidget(Theme::label(actionText, 14, QFont::DemiBold, Qt::white, button));
        QObject::connect(button, &QAbstractButton::clicked, page, action);
        layout->addSpacing(16);
        layout->addWidget(button, 0, Qt::AlignCenter);
    }
    layout->addStretch(1);
    return page;
}

} // namespace

namespace WizardPages {

QWidget *create(WizardStep step, TranslationWizard &wizard)
{
    switch (step) {
    case WizardStep::upload:
        return new FileSelectionAndConfigurationView(wizard.fileUploadViewModel(), wizard.filePicker());
    case WizardStep::languages:
        return new LanguageSelectionView(wizard.languageSelectionViewModel());
    case WizardStep::translating:
        return pendingScreen(QStringLiteral("Translation progress"), QString(), {});
    case WizardStep::review:
        return new ReviewContainerView(wizard.sharedState(), {}, {}, [&wizard] { wizard.goForward(); });
    case WizardStep::exportStep:
        return pendingScreen(QStringLiteral("Export translated files"), QString(), {});
    }
    return pendingScreen(QString(), QString(), {});
}

QWidget *createSettingsPage(TranslationWizard &wizard)
{
    auto *page = pendingScreen(QStringLiteral("Settings"), QStringLiteral("Done"),
                               [&wizard] { wizard.setShowSettings(false); });
    page->setObjectName(QStringLiteral("settingsPage"));
    page->setAutoFillBackground(true);
    return page;
}

} // namespace WizardPages
