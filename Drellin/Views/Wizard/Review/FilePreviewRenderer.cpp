#include "FilePreviewRenderer.h"

#include "Drellin/Services/SkeletonService.h"
#include "Drellin/Utilities/TextRangeMapper.h"
#include "Drellin/Views/Wizard/Review/TranslationTextView.h"

#include "Platform/LirnError.h"

#include <QVBoxLayout>

FilePreviewRenderer::FilePreviewRenderer(QWidget *parent)
    : QWidget(parent)
    , m_textView(new TranslationTextView(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_textView);
}

TextRangeMapping FilePreviewRenderer::buildMapping(const QList<XLIFFTranslationUnit> &units,
                                                   std::optional<Constants::TextMimeType> fileType,
                                                   const std::optional<QString> &fileName,
                                                   const std::optional<QString> &externalSkeletonHref,
                                                   bool useSource)
{
    if (externalSkeletonHref) {
        try {
            SkeletonService &skeletons = SkeletonService::shared();
            // Only a plain file name inside the skeletons folder is accepted as a reference.
            const QUrl url = skeletons.resolveSkeletonURL(*externalSkeletonHref);
            return skeletons.reconstruct(url, std::nullopt, fileType, units, useSource);
        } catch (const LirnError &) {
            // A missing or unusable skeleton leaves the document as its units alone give it.
        }
    }
    return TextRangeMapper::map(units, fileType, fileName, useSource);
}

void FilePreviewRenderer::setDocument(const QList<XLIFFTranslationUnit> &units,
                                      std::optional<Constants::TextMimeType> fileType,
                                      const std::optional<QString> &fileName,
                                      const std::optional<QString> &externalSkeletonHref)
{
    if (m_mappings[0] && units == m_units && fileType == m_fileType && fileName == m_fileName &&
        externalSkeletonHref == m_externalSkeletonHref)
        return;
    m_units = units;
    m_fileType = fileType;
    m_fileName = fileName;
    m_externalSkeletonHref = externalSkeletonHref;
    // Both readings are built as the document arrives, so the skeleton is read then and never
    // again while the document stays: not on a repaint, a pointer move or a switch of view.
    for (const bool useSource : {false, true})
        m_mappings[useSource] = buildMapping(m_units, m_fileType, m_fileName, m_externalSkeletonHref, useSource);
    refreshText();
}

void FilePreviewRenderer::setUseSource(bool useSource)
{
    if (useSource == m_useSource)
        return;
    m_useSource = useSource;
    refreshText();
}

void FilePreviewRenderer::setQualityScores(const QHash<QString, UnitQualityScore> &scores)
{
    m_textView->setQualityScores(scores);
}

void FilePreviewRenderer::setShowQualityHighlights(bool show)
{
    m_textView->setShowQualityHighlights(show);
}

const TextRangeMapping &FilePreviewRenderer::mapping()
{
    std::optional<TextRangeMapping> &cached = m_mappings[m_useSource];
    if (!cached)
        cached = buildMapping(m_units, m_fileType, m_fileName, m_externalSkeletonHref, m_useSource);
    return *cached;
}

void FilePreviewRenderer::refreshText()
{
    const TextRangeMapping &current = mapping();
    m_textView->setContent(current.fullText, current.unitRanges);
}
