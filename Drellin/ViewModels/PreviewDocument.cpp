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

// What a unit shows in a reading of every kind but Google Docs: its source, or its translation
// (its source where it holds none), as the export writes it.
const QString &readingText(const PreviewDocument::UnitTexts &unit, bool useSource)
{
    return useSource || !XLIFFTranslationUnit::isTranslation(unit.target) ? unit.source : *unit.target;
}

// A unit without a translation, whose source the translation reading shows in its place.
template <typename Unit> bool isUntranslated(const Unit &unit)
{
    return !XLIFFTranslationUnit::isTranslation(unit.target) && !unit.source.trimmed().isEmpty();
}

// `reading` with the unit's text `before` replaced by `after`; none when it cannot be told for
// sure where the unit stands.
std::optional<TextRangeMapping> withText(const TextRangeMapping &reading, const QString &unitId,
                                         const QString &before, const QString &after)
{
    if (before == after)
        return reading;
    if (before.isEmpty() || after.isEmpty())
        return std::nullopt;
    qsizetype found = -1;
    for (qsizetype index = 0; index < reading.unitRanges.size(); ++index) {
        if (reading.unitRanges.at(index).unitId != unitId)
            continue;
        if (found >= 0)
            return std::nullopt;
        found = index;
    }
    // A unit with text and no range has no place in the document: its skeleton leaves it out.
    if (found < 0)
        return reading;
    const UnitRange &range = reading.unitRanges.at(found);
    const qsizetype end = range.location + range.length;
    if (range.location < 0 || end > reading.fullText.size() ||
        QStringView(reading.fullText).sliced(range.location, range.length) != before)
        return std::nullopt;

    const qsizetype growth = after.size() - before.size();
    TextRangeMapping changed;
    changed.fullText.reserve(reading.fullText.size() + growth);
    changed.fullText.append(QStringView(reading.fullText).first(range.location));
    changed.fullText.append(after);
    changed.fullText.append(QStringView(reading.fullText).sliced(end));
    changed.unitRanges = reading.unitRanges;
    for (UnitRange &other : changed.unitRanges) {
        if (other.location >= end)
            other.location += growth;
    }
    changed.unitRanges[found].length = after.size();
    return changed;
}

} // namespace

std::shared_ptr<const PreviewDocument>
PreviewDocument::withUnitTexts(std::optional<Constants::TextMimeType> fileType, const QString &unitId,
                               const UnitTexts &before, const UnitTexts &after) const
{
    if (fileType == Constants::TextMimeType::googleDoc)
        return nullptr;
    std::optional<TextRangeMapping> changedTranslation =
        withText(translation, unitId, readingText(before, false), readingText(after, false));
    std::optional<TextRangeMapping> changedSource =
        withText(source, unitId, readingText(before, true), readingText(after, true));
    if (!changedTranslation || !changedSource)
        return nullptr;
    auto document = std::make_shared<PreviewDocument>(
        PreviewDocument{std::move(*changedTranslation), std::move(*changedSource), untranslated, unitCount});
    // The set is shared with this document's until it changes.
    if (isUntranslated(after) != untranslated.contains(unitId)) {
        if (isUntranslated(after))
            document->untranslated.insert(unitId);
        else
            document->untranslated.remove(unitId);
    }
    return document;
}

std::shared_ptr<const PreviewDocument> PreviewDocument::build(
    const QList<XLIFFTranslationUnit> &units, std::optional<Constants::TextMimeType> fileType,
    const std::optional<QString> &fileName, const std::optional<QString> &externalSkeletonHref,
    const std::shared_ptr<const PreviewDocument> &shown)
{
    auto document = std::make_shared<PreviewDocument>();
    document->translation = map(units, fileType, fileName, externalSkeletonHref, false);
    document->source = map(units, fileType, fileName, externalSkeletonHref, true);
    for (const XLIFFTranslationUnit &unit : units) {
        if (isUntranslated(unit))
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
