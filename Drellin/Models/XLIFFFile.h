#pragma once

#include "Drellin/Models/XLIFFBody.h"

#include <QString>

#include <optional>

// One file element: the source document's name, the two language raw values, the units and
// the name of the skeleton in the skeletons folder.
struct XLIFFFile
{
    QString original;
    QString sourceLanguage;
    QString targetLanguage;
    XLIFFBody body;
    std::optional<QString> externalSkeletonHref;

    bool operator==(const XLIFFFile &) const = default;
};
