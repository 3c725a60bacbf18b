#pragma once

#include "Drellin/Models/XLIFFTranslationUnit.h"

#include <QList>

// The units of one file element in document order; rebuilding walks them in this order.
struct XLIFFBody
{
    QList<XLIFFTranslationUnit> translationUnits;

    bool operator==(const XLIFFBody &) const = default;
};
