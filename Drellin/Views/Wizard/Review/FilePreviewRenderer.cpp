/*
 * Feeds one reading of a document, translation or source, to the text view. A change of document
 * or reading goes through refreshText(), which takes the text from mapping(); scores and the
 * highlight switch are passed straight on.
 */
#include "FilePreviewRenderer.h"

#include "Drellin/Views/Wizard/Review/TranslationTextView.h"

#include <QVBoxLayout>

FilePreviewRenderer::FilePreviewRenderer(QWidget *parent)
    : QWidget(parent)
    , m_textView(new TranslationTextView(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_textView);
}

void FilePreviewRenderer::setDocument(std::shared_ptr<const PreviewDocument> document)
{
    // Compares pointers, not contents: a new object with equal text is still pushed to the view.
    if (document == m_document)
        return;
    m_document = std::move(document);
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

const TextRangeMapping &FilePreviewRenderer::mapping() const
{
    // Static because it is returned by reference.
    static const TextRangeMapping none;
    return m_document ? m_document->reading(m_useSource) : none;
}

void FilePreviewRenderer::refreshText()
{
    const TextRangeMapping &current = mapping();
    m_textView->setContent(current.fullText, current.unitRanges);
    // Marks for untranslated units belong to the translation; the source reading gets an empty
    // set.
    m_textView->setUntranslatedUnits(m_document && !m_useSource ? m_document->untranslated : QSet<QString>());
}
