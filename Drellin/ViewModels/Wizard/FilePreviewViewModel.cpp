// State, loading and derived values of the single-file preview.

#include "Drellin/ViewModels/Wizard/FilePreviewViewModel.h"

#include "Drellin/Models/XLIFFDocument.h"
#include "Drellin/Services/ParlvaneClient.h"
#include "Drellin/Services/SkeletonService.h"
#include "Drellin/Utilities/BackgroundWork.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Drellin/Utilities/ShownName.h"
#include "Drellin/ViewModels/ConsoleLine.h"
#include "Drellin/ViewModels/FieldChange.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

// What one background read hands to the window's thread. After a failure `error` is set and the
// other fields keep what they had by then, so `units` may be filled while `document` is null.
struct FilePreviewViewModel::Read
{
    QList<XLIFFTranslationUnit> units;
    std::optional<Constants::Language> sourceLanguage;
    std::optional<QString> skeletonHref;
    std::shared_ptr<const PreviewDocument> document;
    std::optional<QString> error;
};

FilePreviewViewModel::FilePreviewViewModel(FilePtr file, std::shared_ptr<WizardState> state,
                                           Constants::Language initialLanguage, QObject *parent)
    : QObject(parent)
    , m_file(std::move(file))
    , m_state(std::move(state))
    , m_parlvane(std::make_unique<ParlvaneClient>())
    , m_selectedLanguage(initialLanguage)
{}

// MARK: - Setters

void FilePreviewViewModel::setSelectedLanguage(Constants::Language value)
{
    // This setter does not read the new language's units itself: those held stay until a reload
    // replaces them.
    if (!assignChanged(m_selectedLanguage, value))
        return;
    Q_EMIT selectedLanguageChanged();
    // The marks shown are those of the language now selected.
    Q_EMIT retranslatingUnitsChanged();
    Q_EMIT retranslatedUnitsChanged();
}

void FilePreviewViewModel::setUnits(const QList<XLIFFTranslationUnit> &units,
                                    std::optional<Constants::Language> sourceLanguage)
{
    // Both values are set before the signal, so a listener finds units and source language that
    // belong together. The signal goes out even for an equal list, which spares comparing long
    // lists.
    m_units = units;
    m_sourceLanguage = sourceLanguage;
    Q_EMIT unitsChanged();
}

void FilePreviewViewModel::setExternalSkeletonHref(const std::optional<QString> &value)
{
    if (assignChanged(m_externalSkeletonHref, value))
        Q_EMIT externalSkeletonHrefChanged();
}

void FilePreviewViewModel::setQualityScores(const QHash<QString, UnitQualityScore> &scores)
{
    // The verdicts held before may be the last of a language's old ones: they go on the pool.
    QHash<QString, UnitQualityScore> before = std::exchange(m_qualityScores, scores);
    Q_EMIT qualityScoresChanged();
    // Moved rather than copied: a reference left behind here could make this thread the one that
    // frees the hash.
    releaseOnPool(std::move(before));
}

void FilePreviewViewModel::setHoveredUnitId(const std::optional<QString> &value)
{
    if (assignChanged(m_hoveredUnitId, value))
        Q_EMIT hoveredUnitIdChanged();
}

void FilePreviewViewModel::setSelectedUnitId(const std::optional<QString> &value)
{
    if (assignChanged(m_selectedUnitId, value))
        Q_EMIT selectedUnitIdChanged();
}

void FilePreviewViewModel::setIsLoading(bool value)
{
    if (assignChanged(m_isLoading, value))
        Q_EMIT isLoadingChanged();
}

void FilePreviewViewModel::setIsSourcePaneOpen(bool value)
{
    if (assignChanged(m_isSourcePaneOpen, value))
        Q_EMIT isSourcePaneOpenChanged();
}

void FilePreviewViewModel::setSourceText(const QString &value)
{
    if (assignChanged(m_sourceText, value))
        Q_EMIT sourceTextChanged();
}

void FilePreviewViewModel::setEditedSourceText(const QString &value)
{
    if (assignChanged(m_editedSourceText, value))
        Q_EMIT editedSourceTextChanged();
}

void FilePreviewViewModel::setIsRetranslatingAll(bool value)
{
    if (assignChanged(m_isRetranslatingAll, value))
        Q_EMIT isRetranslatingAllChanged();
}

void FilePreviewViewModel::setRetranslationProgress(double value)
{
    if (assignChanged(m_retranslationProgress, value))
        Q_EMIT retranslationProgressChanged();
}

void FilePreviewViewModel::setRetranslationWaitsForKeyring(bool value)
{
    if (assignChanged(m_retranslationWaitsForKeyring, value))
        Q_EMIT retranslationWaitsForKeyringChanged();
}

void FilePreviewViewModel::setError(const std::optional<TranslationErrorType> &value)
{
    if (assignChanged(m_error, value))
        Q_EMIT errorChanged();
}

// Clears the translation error only; a load error is held separately and stays.
void FilePreviewViewModel::dismissError()
{
    setError(std::nullopt);
}

void FilePreviewViewModel::setLoadError(const std::optional<QString> &value)
{
    if (assignChanged(m_loadError, value))
        Q_EMIT loadErrorChanged();
}

// MARK: - Derived values

QString FilePreviewViewModel::displayName() const
{
    return ShownName::ofDocument(*m_file);
}

QList<Constants::Language> FilePreviewViewModel::availableLanguages() const
{
    // Only languages with a working file are listed, and sorting by raw value keeps their order
    // independent of how the paths are stored.
    QList<Constants::Language> languages = m_file->xliffPaths().keys();
    std::sort(languages.begin(), languages.end(), [](Constants::Language a, Constants::Language b) {
        return Constants::rawValue(a) < Constants::rawValue(b);
    });
    return languages;
}

qint64 FilePreviewViewModel::totalCharacterCount() const
{
    // Counts what a reader sees as characters, over the reading that is not the source: an "e"
    // followed by a combining accent is two code units but counts once.
    const QString text = documentText(false);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qint64 count = 0;
    // The finder starts at 0 and returns -1 past the end: "abc" gives 1, 2, 3, then -1, so the
    // count is 3. An empty text gives 0.
    while (graphemes.toNextBoundary() > 0)
        ++count;
    return count;
}

std::optional<XLIFFTranslationUnit> FilePreviewViewModel::selectedUnit() const
{
    if (!m_selectedUnitId)
        return std::nullopt;
    // The selection can outlive its unit, since reloadUnits() does not clear it: an id that is no
    // longer in the list gives nothing.
    const auto found =
        std::find_if(m_units.cbegin(), m_units.cend(),
                     [this](const XLIFFTranslationUnit &unit) { return unit.id == *m_selectedUnitId; });
    return found == m_units.cend() ? std::nullopt : std::optional(*found);
}

std::optional<UnitQualityScore> FilePreviewViewModel::selectedUnitScore() const
{
    if (!m_selectedUnitId)
        return std::nullopt;
    // Looked up by id alone, so a selected unit without a verdict gives nothing even though
    // selectedUnit() finds it.
    const auto found = m_qualityScores.constFind(*m_selectedUnitId);
    return found == m_qualityScores.cend() ? std::nullopt : std::optional(*found);
}

QString FilePreviewViewModel::documentText(bool useSource) const
{
    // Without a document, as after a failed read or for a language with no working file, the text
    // is empty.
    return m_document ? m_document->reading(useSource).fullText : QString();
}

// MARK: - Loading

void FilePreviewViewModel::loadUnits()
{
    // Has to come before reloadFromDisk(), which looks at this state to note which read must end
    // it.
    setIsLoading(true);
    setSelectedUnitId(std::nullopt);
    setHoveredUnitId(std::nullopt);
    reloadFromDisk(false);
}

void FilePreviewViewModel::reloadUnits(bool preserveSourceText)
{
    // Unlike loadUnits(), this keeps the selection and does not turn the waiting state on, so the
    // shown units stay until the new ones arrive.
    reloadFromDisk(preserveSourceText);
}

void FilePreviewViewModel::reloadFromDisk(bool preserveSourceText)
{
    const Constants::Language language = m_selectedLanguage;
    // Every newer read, with or without a working file, overtakes the ones still under way.
    const quint64 generation = ++m_readGeneration;
    // A reload started during a load takes over its waiting state: if the load is read 1 and the
    // reload read 2, this becomes 2, read 1 is ignored when it returns, and read 2 ends the wait.
    if (m_isLoading)
        m_loadGeneration = generation;
    // A read that keeps the source texts must not leave them from another language when it
    // overtakes one that would have rebuilt them.
    m_sourceTextPending = m_sourceTextPending || !preserveSourceText;

    const auto path = m_file->xliffPaths().constFind(language);
    // With no working file everything is cleared at once. The generation was raised above, so a
    // read still under way for another language cannot fill the preview again.
    if (path == m_file->xliffPaths().cend()) {
        m_document.reset();
        setUnits({}, std::nullopt);
        setQualityScores({});
        setLoadError(std::nullopt);
        setIsLoading(false);
        m_sourceTextPending = false;
        return;
    }

    // Copied, because the file's paths may change on the window's thread while the worker reads.
    const QUrl url = *path;
    // The skeleton folder is looked up here, before the read on a worker thread uses it.
    SkeletonService::shared().skeletonsDirectory();
    runInBackground(
        this,
        [url, kind = m_file->type(), name = m_file->name()] {
            Read read;
            try {
                const XLIFFDocument document(FileAccess::readAll(url.toLocalFile()));
                if (!document.files.isEmpty())
                    read.sourceLanguage = Constants::languageFromRawValue(document.files.first().sourceLanguage);
                // The units of all file elements join one list in document order, while the first
                // skeleton reference found stands for the whole document.
                for (const XLIFFFile &element : document.files) {
                    read.units.append(element.body.translationUnits);
                    if (!read.skeletonHref && element.externalSkeletonHref)
                        read.skeletonHref = element.externalSkeletonHref;
                }
                read.document = PreviewDocument::build(read.units, kind, name, read.skeletonHref);
            } catch (...) {
                // The error goes back as text inside the result, so a failed read still reaches
                // the handler below, which replaces the old content and ends the wait.
                read.error = TranslationErrorType::errorTexts(std::current_exception()).localizedDescription;
                ConsoleLine::print(u"Error loading XLIFF from "_s + url.toString(QUrl::FullyEncoded) +
                                   u": "_s + *read.error);
            }
            return read;
        },
        [this, generation, language](const Read &read) {
            if (generation != m_readGeneration) {
                // Overtaken; the newest load still ends the waiting state when it is this one.
                if (generation == m_loadGeneration)
                    setIsLoading(false);
                return;
            }
            // Set before the signals that follow, so that a listener asking for the text gets that
            // of the new units.
            m_document = read.document;
            setUnits(read.units, read.sourceLanguage);
            setExternalSkeletonHref(read.skeletonHref);
            // Verdicts are taken when the read lands, not when it began, so changes made meanwhile
            // are included. The language is the one that was read, as the selection may have moved
            // on.
            setQualityScores(m_file->qualityScores().value(language));
            setLoadError(read.error);
            setIsLoading(false);
            // An overtaken read returns before this and leaves the flag set. If a load is
            // overtaken by a reload that preserves the source text, the reload finds the flag
            // still true and rebuilds the texts in its place.
            if (std::exchange(m_sourceTextPending, false))
                loadSourceText();
        });
}

void FilePreviewViewModel::loadSourceText()
{
    // Both texts get the same value, which discards any edit in progress; that is why a reload
    // asked to preserve the source text does not normally come here.
    const QString text = documentText(true);
    setSourceText(text);
    setEditedSourceText(text);
}
