#include "LanguageSelectionViewModel.h"
#include "Drellin/Utilities/ConsoleOutput.h"

#include "Drellin/Services/TranslationSessionManager.h"
#include "Drellin/Utilities/XLIFFStrategies/XLIFFStrategyFactory.h"
#include "Drellin/ViewModels/WorkingFileBuild.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>

using Constants::Language;

namespace {

// One file's languages, built one after another away from the window.
struct BuildJob
{
    FilePtr file;
    QList<Language> languages;
    QPointer<WizardState> state;
};

bool isStillWanted(const BuildJob &job, Language language)
{
    return job.state && job.state->files().contains(job.file) &&
           job.state->selectedLanguages().contains(language);
}

void printBuildFailure(const File &file, Language language, const QString &reason)
{
    printLine(QStringLiteral("Error creating XLIFF for ") + QFileInfo(file.url().path()).fileName() +
              QStringLiteral(" to ") + Constants::rawValue(language) + QStringLiteral(": ") + reason);
}

// Builds the job's language at `index`, then the next. The conversion runs on a worker thread;
// everything that reads or records the file's state runs here, on the window's thread.
void buildNext(const std::shared_ptr<BuildJob> &job, qsizetype index)
{
    WizardState *state = job->state;
    if (!state)
        return;
    const QString fileId = job->file->id();
    // A language removed (or a file removed, or a run replaced) before its turn is not built.
    while (index < job->languages.size() && !isStillWanted(*job, job->languages.at(index)))
        ++index;
    if (index >= job->languages.size()) {
        state->endBuilding(fileId);
        return;
    }
    if (state->isDetectingSourceLanguage(fileId)) {
        // A catalogue's working files are built with its own source language, once it is known.
        auto waiting = std::make_shared<QMetaObject::Connection>();
        *waiting =
            QObject::connect(state, &WizardState::preparingChanged, state,
                             [job, index, waiting, fileId](const QString &changed) {
                                 if (changed != fileId || job->state->isDetectingSourceLanguage(fileId))
                                     return;
                                 QObject::disconnect(*waiting);
                                 buildNext(job, index);
                             });
        return;
    }
    const Language language = job->languages.at(index);
    const File &file = *job->file;
    const std::optional<QString> output =
        TranslationSessionManager::shared().workingFilePath(fileId, language);
    if (!output) {
        printBuildFailure(file, language, QStringLiteral("the file id is not usable as a working-file name"));
        return buildNext(job, index + 1);
    }
    const QUrl target = QUrl::fromLocalFile(*output);
    WorkingFileBuild::start(file, XLIFFStrategyFactory::strategy(file.type(), file.configuration()), target,
                            language, state,
                            [job, index, target, language](const WorkingFileBuild::Outcome &outcome) {
                                if (outcome.error) {
                                    printBuildFailure(*job->file, language, *outcome.error);
                                } else if (!isStillWanted(*job, language)) {
                                    // Removed while it was built: nothing of it is kept.
                                    if (outcome.units > 0)
                                        QFile::remove(target.toLocalFile());
                                } else if (outcome.units >= 1) {
                                    job->file->xliffPaths().insert(language, target);
                                    job->file->xliffUnitCounts().insert(language, outcome.units);
                                }
                                buildNext(job, index + 1);
                            });
}

} // namespace

LanguageSelectionViewModel::LanguageSelectionViewModel(WizardState *state,
                                                       std::optional<Language> hoveredCard, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_hoveredCard(hoveredCard)
{}

const QList<Language> &LanguageSelectionViewModel::europeanPreset()
{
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
        createXLIFFDocumentsBatch({language});
    } else {
        m_state->removeSelectedLanguage(language);
        removeXLIFFDocuments(language);
    }
}

void LanguageSelectionViewModel::clearAll()
{
    const QSet<Language> previous = m_state->selectedLanguages();
    m_state->modifySelectedLanguages([](QSet<Language> &languages) { languages.clear(); });
    for (Language language : previous)
        removeXLIFFDocuments(language);
}

void LanguageSelectionViewModel::selectPreset(const QList<Language> &preset)
{
    QList<Language> added;
    for (Language language : preset) {
        if (!m_state->selectedLanguages().contains(language))
            added.append(language);
    }
    m_state->modifySelectedLanguages([&](QSet<Language> &languages) {
        for (Language language : added)
            languages.insert(language);
    });
    createXLIFFDocumentsBatch(added);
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
    for (const FilePtr &file : m_state->files()) {
        if (!file->qualityScores().value(language).isEmpty())
            return true;
    }
    return false;
}

void LanguageSelectionViewModel::createXLIFFDocumentsBatch(const QList<Language> &languages)
{
    if (languages.isEmpty() || m_state->files().isEmpty())
        return;
    for (const FilePtr &file : m_state->files()) {
        QList<Language> missing;
        for (Language language : languages) {
            if (!file->xliffPaths().contains(language))
                missing.append(language);
        }
        if (missing.isEmpty())
            continue;
        m_state->beginBuilding(file->id());
        buildNext(std::make_shared<BuildJob>(BuildJob{file, missing, m_state}), 0);
    }
}

void LanguageSelectionViewModel::removeXLIFFDocuments(Language language)
{
    for (const FilePtr &file : m_state->files()) {
        const auto path = file->xliffPaths().take(language);
        if (!path.isEmpty())
            QFile::remove(path.toLocalFile());
        file->xliffUnitCounts().remove(language);
    }
}
