#pragma once

#include "Drellin/Models/TextRangeMapping.h"
#include "Drellin/Models/UnitQualityScore.h"
#include "Drellin/ViewModels/PreviewDocument.h"

#include <QHash>
#include <QWidget>

#include <memory>

class TranslationTextView;

// One document in one language as it reads when rendered: the reading chosen (translation or
// source) of a document its model built, handed to a TranslationTextView. Both readings come
// built, so pointer movement, repaints and switches of reading never build the text again.
class FilePreviewRenderer : public QWidget
{
    Q_OBJECT

public:
    explicit FilePreviewRenderer(QWidget *parent = nullptr);

    // Shows the document; the one already shown again changes nothing.
    void setDocument(std::shared_ptr<const PreviewDocument> document);
    const std::shared_ptr<const PreviewDocument> &document() const { return m_document; }
    void setUseSource(bool useSource);
    bool useSource() const { return m_useSource; }
    void setQualityScores(const QHash<QString, UnitQualityScore> &scores);
    void setShowQualityHighlights(bool show);

    TranslationTextView *textView() const { return m_textView; }
    // The reading shown; empty without a document.
    const TextRangeMapping &mapping() const;

private:
    void refreshText();

    std::shared_ptr<const PreviewDocument> m_document;
    bool m_useSource{false};
    TranslationTextView *m_textView;
};
