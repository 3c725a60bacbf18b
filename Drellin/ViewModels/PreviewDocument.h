#pragma once

#include "Drellin/Models/TextRangeMapping.h"
#include "Drellin/Models/XLIFFTranslationUnit.h"
#include "Drellin/Utilities/Constants.h"

#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

// One document in one language as the preview shows it, in both its readings: the units laid
// into the document's skeleton (or, without a usable skeleton, joined by the rules of the
// document's kind), once with their translations and once with their sources. Built once per
// read of a working file, off the window's thread: for a big document each reading takes
// seconds.
struct PreviewDocument
{
    TextRangeMapping translation;
    TextRangeMapping source;
    // The ids of the units without a translation, whose source the translation reading shows in
    // its place.
    QSet<QString> untranslated;
    // How many units the working file holds; the units themselves are not kept.
    qsizetype unitCount{0};

    // One unit's texts as the working file holds them: no target when it has no translation.
    struct UnitTexts
    {
        QString source;
        std::optional<QString> target;
    };

    const TextRangeMapping &reading(bool useSource) const { return useSource ? source : translation; }

    // This document with one unit's texts changed from `before` to `after`, made from it rather
    // than from the working file again: the rest of both readings is shared or copied as it
    // stands. None when the change cannot be placed for sure (a Google Docs document lays its
    // units out by rules of its own; an empty text has a range or none by the kind's rules; a
    // unit that stands twice; a range that does not hold `before`), and the document is to be
    // built anew.
    std::shared_ptr<const PreviewDocument> withUnitTexts(std::optional<Constants::TextMimeType> fileType,
                                                         const QString &unitId, const UnitTexts &before,
                                                         const UnitTexts &after) const;

    // A reading equal to one of `shown` (the document shown before, of the same file) is taken
    // from it rather than held a second time: a saved edit changes one reading at most, and
    // whoever still holds the shown one's text shares it with this document.
    static std::shared_ptr<const PreviewDocument>
    build(const QList<XLIFFTranslationUnit> &units, std::optional<Constants::TextMimeType> fileType,
          const std::optional<QString> &fileName, const std::optional<QString> &externalSkeletonHref,
          const std::shared_ptr<const PreviewDocument> &shown = {});
    // One reading: the skeleton when it can be used, else the units alone by their kind.
    static TextRangeMapping map(const QList<XLIFFTranslationUnit> &units,
                                std::optional<Constants::TextMimeType> fileType,
                                const std::optional<QString> &fileName,
                                const std::optional<QString> &externalSkeletonHref, bool useSource);
};
