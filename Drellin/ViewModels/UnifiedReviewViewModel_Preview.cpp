// Loading the review units and the document preview of the selected file.

#include "Drellin/ViewModels/UnifiedReviewViewModel.h"

#include "Drellin/Models/XLIFFDocument.h"
#include "Drellin/Services/ParlvaneClient.h"
#include "Drellin/Services/SkeletonService.h"
#include "Drellin/Utilities/BackgroundWork.h"
#include "Drellin/Utilities/ShownName.h"
#include "Drellin/ViewModels/ReviewUnitLoader.h"
#include "Drellin/ViewModels/ScoreThreshold.h"

using namespace Qt::StringLiterals;

struct UnifiedReviewViewModel::PreviewRead
{
    std::optional<QString> skeletonHref;
    std::shared_ptr<const PreviewDocument> document;
    QHash<QString, UnitQualityScore> scores;
};

UnifiedReviewViewModel::PreviewRead
UnifiedReviewViewModel::readPreviewFile(const QUrl &url, std::optional<Constants::TextMimeType> fileType,
                                        const QString &fileName,
                                        const std::shared_ptr<const PreviewDocument> &shown)
{
    PreviewRead read;
    QList<XLIFFTranslationUnit> units;
    if (std::optional<XLIFFDocument> document = ReviewUnitLoader::readDocument(url)) {
        for (XLIFFFile &element : document->files) {
            units.append(std::move(element.body.translationUnits));
            if (!read.skeletonHref && element.externalSkeletonHref)
                read.skeletonHref = element.externalSkeletonHref;
        }
    }
    // The units go once the document is made: the review's rows hold their texts already.
    read.document = PreviewDocument::build(units, fileType, fileName, read.skeletonHref, shown);
    return read;
}

// MARK: - Review units

void UnifiedReviewViewModel::loadUnits()
{
    if (m_isLoadingUnits)
        return;
    setIsLoadingUnits(true);
    ReviewUnitLoader::load(this, m_state->files(), {}, [this](ReviewUnitLoader::Loaded loaded) {
        // The first lists the screen shows, and the ids' hashes, walk every row: they are made on
        // the pool too, under the filters as they are now.
        runInBackground(
            this,
            [loaded = std::move(loaded), language = m_selectedLanguage, search = UnitSearch(m_searchQuery),
             failed = m_showOnlyFailed, threshold = ScoreThreshold::current()]() mutable {
                PreparedUnits prepared{language, filteredCaches(loaded.rows, language, search, failed, threshold),
                                       unitIdHashes(loaded.rows)};
                return std::pair(std::move(loaded), std::move(prepared));
            },
            [this](std::pair<ReviewUnitLoader::Loaded, PreparedUnits> made) {
                publishUnits(std::move(made.first.rows), std::move(made.second));
                setUnreadableFiles(made.first.unreadable);
                setIsLoadingUnits(false);
                const QList<FilePtr> &current = files();
                if (!m_selectedFileId && !current.isEmpty()) {
                    const QString fileId = XLIFFUnitContext::fileIdOf(*current.first());
                    setSelectedFileId(fileId);
                    m_expandedFileIds.insert(fileId);
                    Q_EMIT expandedFileIdsChanged();
                    loadPreviewIfNeeded();
                }
            });
    });
}

void UnifiedReviewViewModel::refresh()
{
    loadUnits();
}

// MARK: - Document preview

void UnifiedReviewViewModel::bumpPreviewGeneration()
{
    ++m_previewGeneration;
}

void UnifiedReviewViewModel::readPreview(bool isLoad, const std::function<void(const PreviewRead &)> &store)
{
    const FilePtr file = selectedFile();
    const Constants::Language language = m_selectedLanguage;
    const QUrl url = file->xliffPaths().value(language);
    const quint64 generation = ++m_previewGeneration;
    if (isLoad)
        m_previewLoadGeneration = generation;

    // The skeleton folder is looked up here, before the read on a worker thread uses it.
    SkeletonService::shared().skeletonsDirectory();
    // The document shown now lends the new one the readings they have in common.
    runInBackground(
        this,
        [url, kind = file->type(), name = file->name(), shown = m_previewDocument] {
            return readPreviewFile(url, kind, name, shown);
        },
        [this, generation, isLoad, file, language, store](PreviewRead read) {
            // A read that the selection or a newer read has overtaken is dropped; the newest
            // load still ends the waiting state.
            if (generation != m_previewGeneration) {
                if (isLoad && generation == m_previewLoadGeneration)
                    setIsLoadingPreview(false);
                return;
            }
            read.scores = file->qualityScores().value(language);
            m_previewShownGeneration = generation;
            store(read);
        });
}

void UnifiedReviewViewModel::showPreviewRead(const PreviewRead &read)
{
    // What was shown before is let go on the pool once the views have moved to this read.
    std::shared_ptr<const PreviewDocument> documentBefore = std::exchange(m_previewDocument, read.document);
    const bool hrefChanged = m_previewExternalSkeletonHref != read.skeletonHref;
    m_previewExternalSkeletonHref = read.skeletonHref;
    m_previewQualityScores = read.scores;
    Q_EMIT previewDocumentChanged();
    if (hrefChanged)
        Q_EMIT previewExternalSkeletonHrefChanged();
    Q_EMIT previewQualityScoresChanged();
    releaseOnPool(std::move(documentBefore));
}

void UnifiedReviewViewModel::replacePreviewDocument(std::shared_ptr<const PreviewDocument> document)
{
    std::shared_ptr<const PreviewDocument> documentBefore = std::exchange(m_previewDocument, std::move(document));
    Q_EMIT previewDocumentChanged();
    releaseOnPool(std::move(documentBefore));
}

void UnifiedReviewViewModel::loadPreviewIfNeeded()
{
    const FilePtr file = selectedFile();
    if (!file || file->type() == Constants::TextMimeType::xcstrings ||
        !file->xliffPaths().contains(m_selectedLanguage)) {
        // A read still under way must not fill the preview in afterwards.
        bumpPreviewGeneration();
        if (m_previewDocument)
            replacePreviewDocument(nullptr);
        setPreviewQualityScores({});
        return;
    }
    setIsLoadingPreview(true);
    setHoveredUnitId(std::nullopt);
    readPreview(true, [this](const PreviewRead &read) {
        showPreviewRead(read);
        setIsLoadingPreview(false);
        loadSourceText();
    });
}

void UnifiedReviewViewModel::reloadPreview(bool preserveSourceText)
{
    const FilePtr file = selectedFile();
    if (!file || file->type() == Constants::TextMimeType::xcstrings ||
        !file->xliffPaths().contains(m_selectedLanguage))
        return;
    readPreview(false, [this, preserveSourceText](const PreviewRead &read) {
        showPreviewRead(read);
        if (!preserveSourceText)
            loadSourceText();
    });
}

void UnifiedReviewViewModel::followUnitInPreview(const QString &unitId, EditedField field, const QString &text)
{
    const FilePtr file = selectedFile();
    const std::optional<qsizetype> index =
        m_selectedFileId ? indexOfUnit(*m_selectedFileId, m_selectedLanguage, unitId) : std::nullopt;
    if (!file || !index || !m_previewDocument || m_previewShownGeneration != m_previewGeneration) {
        reloadPreview(true);
        return;
    }
    // The unit as the shown document has it: the row's texts, and no target while the document
    // counts it untranslated.
    const XLIFFUnitContext &row = m_allUnits.at(*index);
    PreviewDocument::UnitTexts before{row.originalText, std::nullopt};
    if (!m_previewDocument->untranslated.contains(unitId))
        before.target = row.translatedText;
    PreviewDocument::UnitTexts after = before;
    if (field == EditedField::source)
        after.source = text;
    else
        after.target = text;
    const quint64 generation = ++m_previewGeneration;
    runInBackground(
        this,
        [shown = m_previewDocument, kind = file->type(), unitId, before, after] {
            return shown->withUnitTexts(kind, unitId, before, after);
        },
        [this, generation](std::shared_ptr<const PreviewDocument> document) {
            // A newer read or change, or another selection, has overtaken this one.
            if (generation != m_previewGeneration)
                return;
            if (!document) {
                reloadPreview(true);
                return;
            }
            m_previewShownGeneration = generation;
            replacePreviewDocument(std::move(document));
        });
}

void UnifiedReviewViewModel::loadSourceText()
{
    if (!selectedFile() || !m_previewDocument)
        return;
    const QString &text = m_previewDocument->source.fullText;
    setSourceText(text);
    setEditedSourceText(text);
}

QString UnifiedReviewViewModel::previewDisplayName() const
{
    const FilePtr file = selectedFile();
    return file ? ShownName::ofDocumentAmong(*file, files()) : QString();
}

std::optional<XLIFFTranslationUnit> UnifiedReviewViewModel::selectedPreviewUnit() const
{
    if (!m_selectedUnitId || !m_selectedFileId)
        return std::nullopt;
    // The document keeps no units: the rows hold their texts, and follow edits and answers. The
    // unit is there before its document has been read, which for a big one takes seconds: its
    // sheet shows its texts and saves what is typed into it meanwhile.
    const std::optional<qsizetype> index =
        indexOfUnit(*m_selectedFileId, m_selectedLanguage, *m_selectedUnitId);
    if (!index)
        return std::nullopt;
    const XLIFFUnitContext &row = m_allUnits.at(*index);
    XLIFFTranslationUnit unit{row.xliffUnitId(), row.originalText, row.translatedText, std::nullopt};
    // A unit the working file holds without a translation has none, rather than an empty one.
    if (row.translatedText.isEmpty() && (!m_previewDocument || m_previewDocument->untranslated.contains(unit.id)))
        unit.target.reset();
    return unit;
}

void UnifiedReviewViewModel::invalidateConnectionIfIdle()
{
    // A back-translation still waiting for its reply needs the connection as much as a
    // retranslation does.
    if (m_retranslatingUnits.isEmpty() && !m_isRetranslatingAll && m_backTranslations.isEmpty())
        m_parlvane->invalidateConnection();
}
