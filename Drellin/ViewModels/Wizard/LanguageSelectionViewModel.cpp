/*
 * Edits the run's set of target languages, which lives in the shared WizardState, and keeps the
 * working XLIFF files in step with it. Adding languages changes the set first and then asks
 * WorkingFileBuilds for what is missing. Removing them changes the set first and then deletes each
 * file's document for that language. The hovered card and view mode are the only values held here,
 * and they signal only on a real change.
 */
#include "LanguageSelectionViewModel.h"

#include "Drellin/ViewModels/WorkingFileBuilds.h"

#include <QFile>

using Constants::Language;

// Both pointers are kept without taking ownership and used without a null check, so they must be
// valid for as long as this model is used.
LanguageSelectionViewModel::LanguageSelectionViewModel(WizardState *state, WorkingFileBuilds *builds,
                                                       std::optional<Language> hoveredCard, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_builds(builds)
    , m_hoveredCard(hoveredCard)
{}

const QList<Language> &LanguageSelectionViewModel::europeanPreset()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const QList<Language> preset{Language::esES, Language::esMX, Language::fr,   Language::frCA,
                                        Language::de,   Language::it,   Language::ptBR, Language::ptPT,
                                        Language::da,   Language::no};
    return preset;
}

const QList<Language> &LanguageSelectionViewModel::asianPreset()
{
    static const QList<Language> preset{Language::zhHans, Language::zhHant, Language::ja, Language::ko,
                                        Language::hi};
    return preset;
}

void LanguageSelectionViewModel::setHoveredCard(const std::optional<Language> &language)
{
    if (m_hoveredCard == language)
        return;
    m_hoveredCard = language;
    Q_EMIT hoveredCardChanged();
}

void LanguageSelectionViewModel::setViewMode(Constants::ViewMode mode)
{
    if (m_viewMode == mode)
        return;
    m_viewMode = mode;
    Q_EMIT viewModeChanged();
}

bool LanguageSelectionViewModel::canProceed() const
{
    return !m_state->selectedLanguages().isEmpty();
}

void LanguageSelectionViewModel::toggleLanguage(Language language)
{
    if (!m_state->selectedLanguages().contains(language)) {
        m_state->insertSelectedLanguage(language);
        // The call names no language, so the selection has to be updated before it.
        m_builds->buildMissing();
    } else {
        m_state->removeSelectedLanguage(language);
        removeXLIFFDocuments(language);
    }
}

void LanguageSelectionViewModel::clearAll()
{
    // A copy taken before the set is emptied; without it the loop below would not know whose
    // documents to delete.
    const QSet<Language> previous = m_state->selectedLanguages();
    m_state->modifySelectedLanguages([](QSet<Language> &languages) { languages.clear(); });
    for (Language language : previous)
        removeXLIFFDocuments(language);
}

void LanguageSelectionViewModel::selectPreset(const QList<Language> &preset)
{
    // A document's own language is never one of its targets.
    QSet<Language> sources;
    // The source languages of all files are pooled, so a language that is the source of one file
    // is left out for the whole run.
    for (const FilePtr &file : m_state->files())
        sources.insert(file->configuration()->sourceLanguage());
    QList<Language> added;
    for (Language language : preset) {
        // Presets add to the selection and never remove from it. With one French file and Italian
        // already chosen, the European preset of ten adds eight; Canadian French is a separate
        // value and stays in.
        if (!m_state->selectedLanguages().contains(language) && !sources.contains(language))
            added.append(language);
    }
    m_state->modifySelectedLanguages([&](QSet<Language> &languages) {
        for (Language language : added)
            languages.insert(language);
    });
    // One request after the whole batch, not one per language.
    m_builds->buildMissing();
}

void LanguageSelectionViewModel::selectEuropeanLanguages()
{
    selectPreset(europeanPreset());
}

void LanguageSelectionViewModel::selectAsianLanguages()
{
    selectPreset(asianPreset());
}

void LanguageSelectionViewModel::selectAllLanguages()
{
    selectPreset(Constants::allLanguages());
}

bool LanguageSelectionViewModel::hasTranslations(Language language) const
{
    // Verdicts, if only none (lost with a damaged record), are held for a working file a run worked on.
    for (const FilePtr &file : m_state->files()) {
        if (file->qualityScores().contains(language))
            return true;
    }
    return false;
}

void LanguageSelectionViewModel::removeXLIFFDocuments(Language language)
{
    for (const FilePtr &file : m_state->files()) {
        // take() also drops the entry and gives an empty URL when there was none, so files without
        // a document for this language skip the deletion.
        const auto path = file->xliffPaths().take(language);
        if (!path.isEmpty())
            QFile::remove(path.toLocalFile());
        // The unit count goes together with the path, so no count remains for a document that is
        // no longer recorded.
        file->xliffUnitCounts().remove(language);
    }
}
