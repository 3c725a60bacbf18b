#pragma once

#include "Drellin/Models/TextRangeMapping.h"
#include "Drellin/Models/XLIFFTranslationUnit.h"

#include <QList>
#include <QString>

// Fills a skeleton text, in which every unit stands as "%%%" + id + "%%%", with the units'
// sources or translations and reports where each text landed.
class TextSkeletonReconstructor
{
public:
    TextSkeletonReconstructor() = delete;

    static QString placeholder(const QString &unitId);
    // Each unit fills the first of its placeholders in the skeleton itself; text inserted for one
    // unit is never searched for another unit's placeholder, so a translation that happens to
    // contain "%%%7%%%" cannot capture unit 7's place. Placeholders without a unit stay as they
    // are; a unit whose inserted text is empty records no range.
    static TextRangeMapping reconstruct(const QString &skeleton, const QList<XLIFFTranslationUnit> &units,
                                        bool useSource);
};
