#include "LanguageSelectionViewModel.h"
#include "Drellin/Utilities/ConsoleOutput.h"

#include "Drellin/Utilities/TranslationParameters/TokenUnitTranslationParameter.h"

#include "Drellin/Services/TranslationSessionManager.h"
#include "Drellin/Services/XLIFFService.h"
#include "Drellin/Utilities/XLIFFStrategies/XLIFFStrategyFactory.h"

#include "Platform/LirnError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <cstdio>

using Constants::Language;
using Constants::TextMimeType;

namespace {

// Everything one file's background build needs, read when the build starts.
struct BuildJob
{
    FilePtr file;
    QList<Language> languages;
    QString fileId;
    QString folder;
    std::optional<TextMimeType> type;
    std::shared_ptr<Configuration> configuration;
    QUrl source;
    Language sourceLanguage;
    std::optional<Constants::TokenUnit> tokenUnit;
    QPointer<WizardState> state;
};

QString xliffFolder()
{
    return TranslationSessionManager::shared().xliffDirectory();
}

std::optional<Constants::TokenUnit> tokenUnitFor(const File &file)
{
    const auto type = file.type();
    if (type == TextMimeType::markdown || type == TextMimeType::xcstrings || type == TextMimeType::googleDoc)
        return std::nullopt;
    return TokenUnitTranslationParameter::of(*file.configuration());
}

int convert(const BuildJob &job, const QUrl &target, Language language)
{
    XLIFFService service;
    service.setStrategy(XLIFFStrategyFactory::strategy(job.type, job.configuration));
    return service.writeXLIFF(job.source, target, job.sourceLanguage, language, job.tokenUnit);
}

// Converts the job's languages one after another, each in its own turn of the event loop so
// the window stays responsive between conversions.
void buildNext(std::shared_ptr<BuildJob> job, qsizetype index)
{
    if (index >= job->languages.size())
        return;
    const Language language = job->languages.at(index);
    const QUrl target = QUrl::fromLocalFile(
        QDir(job->folder)
            .filePath(job->fileId + u'_' + Constants::rawValue(language) + QStringLiteral(".xliff")));
    try {
        const int units = convert(*job, target, language);
        // A language removed (or a run replaced) while its file was built keeps nothing of it.
        const bool stillWanted = job->state && job->state->files().contains(job->file) &&
                                 job->state->selectedLanguages().contains(language);
        if (!stillWanted) {
            if (units > 0)
                QFile::remove(target.toLocalFile());
        } else if (units >= 1) {
            job->file->xliffPaths().insert(language, target);
            job->file->xliffUnitCounts().insert(language, units);
        }
    } catch (const LirnError &error) {
        printLine(QStringLiteral("Error creating XLIFF for ") + QFileInfo(job->source.path()).fileName() +
                  QStringLiteral(" to ") + Constants::rawValue(language) + QStringLiteral(": ") +
                  error.description());
    } catch (const std::exception &error) {
        printLine(QStringLiteral("Error creating XLIFF for ") + QFileInfo(job->source.path()).fileName() +
                  QStringLiteral(" to ") + Constants::rawValue(language) + QStringLiteral(": ") +
                  QString::fromUtf8(error.what()));
    }
    QTimer::singleShot(0, QCoreApplication::instance(), [job, index] { buildNext(job, index + 1); });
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
        auto job = std::make_shared<BuildJob>(BuildJob{
            file, missing, file->id(), xliffFolder(), file->type(), file->configuration(), file->url(),
            file->configuration()->sourceLanguage(), tokenUnitFor(*file), QPointer<WizardState>(m_state)});
        QTimer::singleShot(0, QCoreApplication::instance(), [job] { buildNext(job, 0); });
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
