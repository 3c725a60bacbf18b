#pragma once

#include "Drellin/Models/WizardState.h"

#include <QObject>

#include <optional>

class WorkingFileBuilds;

// The model of the languages step: the run's target languages (kept only in the shared
// state), three presets and clearing. Choosing a language asks the run's working-file builds for
// the working XLIFF file of every file in it; removing it deletes those files.
class LanguageSelectionViewModel : public QObject
{
    Q_OBJECT

public:
    LanguageSelectionViewModel(WizardState *state, WorkingFileBuilds *builds,
                               std::optional<Constants::Language> hoveredCard = std::nullopt,
                               QObject *parent = nullptr);

    WizardState *state() const { return m_state; }

    const std::optional<Constants::Language> &hoveredCard() const { return m_hoveredCard; }
    void setHoveredCard(const std::optional<Constants::Language> &language);
    Constants::ViewMode viewMode() const { return m_viewMode; }
    void setViewMode(Constants::ViewMode mode);
    bool canProceed() const;

    void toggleLanguage(Constants::Language language);
    void clearAll();
    void selectEuropeanLanguages();
    void selectAsianLanguages();
    void selectAllLanguages();

    // True when an earlier run translated a file of the run into the language, so removing the
    // language would throw finished work away.
    bool hasTranslations(Constants::Language language) const;

    static const QList<Constants::Language> &europeanPreset();
    static const QList<Constants::Language> &asianPreset();

Q_SIGNALS:
    void hoveredCardChanged();
    void viewModeChanged();

private:
    void selectPreset(const QList<Constants::Language> &preset);
    void removeXLIFFDocuments(Constants::Language language);

    WizardState *m_state;
    WorkingFileBuilds *m_builds;
    std::optional<Constants::Language> m_hoveredCard;
    Constants::ViewMode m_viewMode{Constants::ViewMode::detailed};
};
