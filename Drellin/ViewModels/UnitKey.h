#pragma once

#include "Drellin/Utilities/Language.h"

#include <QHashFunctions>
#include <QString>

// The one name of a unit under review: its file (the file id of the review models), its target
// language and the trans-unit's own id in that language's working file. Working-file ids repeat
// across files and languages, so all three are needed; positions in a list are no name, since a
// reload or another filter moves them.
struct UnitKey
{
    QString fileId;
    Constants::Language language{Constants::Language::enUS};
    QString xliffUnitId;

    friend bool operator==(const UnitKey &, const UnitKey &) = default;
    friend size_t qHash(const UnitKey &key, size_t seed = 0) noexcept
    {
        return qHashMulti(seed, key.fileId, key.language, key.xliffUnitId);
    }
};
