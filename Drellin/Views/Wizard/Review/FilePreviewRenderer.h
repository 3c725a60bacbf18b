#pragma once

#include "Drellin/Models/TextRangeMapping.h"
#include "Drellin/Models/UnitQualityScore.h"
#include "Drellin/Models/XLIFFTranslationUnit.h"
#include "Drellin/Utilities/Constants.h"

#include <QHash>
#include <QList>
#include <QWidget>

#include <optional>

class TranslationTextView;

// One document in one language as it reads when rendered: the units are laid into the
// document's skeleton (or, without a usable skeleton, joined by the rules of the document's
// kind) and handed to a TranslationTextView, which is exactly as high as its text. Both texts of
// a document (translation and source) are built when it arrives and kept, so pointer movement,
// repaints and switches of view never read the skeleton file again.
class FilePreviewRenderer : public QWidget
{
    Q_OBJECT

public:
    explicit FilePreviewRenderer(QWidget *parent = nullptr);

    void setDocument(const QList<XLIFFTranslationUnit> &units,
                     std::optional<Constants::TextMimeType> fileType, const std::optional<QString> &fileName,
                     const std::optional<QString> &externalSkeletonHref);
    void setUseSource(bool useSource);
    bool useSource() const { return m_useSource; }
    void setQualityScores(const QHash<QString, UnitQualityScore> &scores);
    void setShowQualityHighlights(bool show);

    TranslationTextView *textView() const { return m_textView; }
    const TextRangeMapping &mapping();

    // The skeleton when it can be used, else the units alone by their kind.
    static TextRangeMapping buildMapping(const QList<XLIFFTranslationUnit> &units,
                                         std::optional<Constants::TextMimeType> fileType,
                                         const std::optional<QString> &fileName,
                                         const std::optional<QString> &externalSkeletonHref, bool useSource);

private:
    void refreshText();

    QList<XLIFFTranslationUnit> m_units;
    std::optional<Constants::TextMimeType> m_fileType;
    std::optional<QString> m_fileName;
    std::optional<QString> m_externalSkeletonHref;
    bool m_useSource{false};
    std::optional<TextRangeMapping> m_mappings[2];
    TranslationTextView *m_textView;
};
