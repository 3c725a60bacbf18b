#include "Drellin/ViewModels/PreviewDocument.h"

#include "Drellin/Services/SkeletonService.h"
#include "Drellin/Utilities/TextRangeMapper.h"

#include <exception>

namespace {

// Takes `shown`'s text and ranges in place of equal ones of `built`.
void shareEqual(TextRangeMapping &built, const TextRangeMapping &shown)
{
    if (built.fullText == shown.fullText)
        built.fullText = shown.fullText;
    if (built.unitRanges == shown.unitRanges)
        built.unitRanges = shown.unitRanges;
}

} // namespace

std::shared_ptr<const PreviewDocument> PreviewDocument::build(
    const QList<XLIFFTranslationUnit> &units, std::optional<Constants::TextMimeType> fileType,
    const std::optional<QString> &fileName, const std::optional<QString> &externalSkeletonHref,
    const std::shared_ptr<const PreviewDocument> &shown)
{
    auto document = std::make_shared<PreviewDocument>();
    document->translation = map(units, fileType, fileName, externalSkeletonHref, false);
    document->source = map(units, fileType, fileName, externalSkeletonHref, true);
    for (const XLIFFTranslationUnit &unit : units) {
        if (!unit.target && !unit.source.trimmed().isEmpty())
            document->untranslated.insert(unit.id);
    }
    document->unitCount = units.size();
    if (shown) {
        shareEqual(document->translation, shown->translation);
        shareEqual(document->source, shown->source);
        if (document->untranslated == shown->untranslated)
            document->untranslated = shown->untranslated;
    }
    return document;
}

TextRangeMapping PreviewDocument::map(const QList<XLIFFTranslationUnit> &units,
                                      std::optional<Constants::TextMimeType> fileType,
                                      const std::optional<QString> &fileName,
                                      const std::optional<QString> &externalSkeletonHref, bool useSource)
{
    if (externalSkeletonHref) {
        try {
            SkeletonService &skeletons = SkeletonService::shared();
            // Only a plain file name inside the skeletons folder is accepted as a reference.
            const QUrl url = skeletons.resolveSkeletonURL(*externalSkeletonHref);
            return skeletons.reconstruct(url, std::nullopt, fileType, units, useSource);
        } catch (const std::exception &) {
            // A missing or unusable skeleton leaves the document as its units alone give it.
        }
    }
    return TextRangeMapper::map(units, fileType, fileName, useSource);
}
