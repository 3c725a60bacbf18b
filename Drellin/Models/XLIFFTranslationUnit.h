#pragma once

#include <QString>

#include <optional>

// One trans-unit of a working file. An absent target means "not translated yet"; an empty one
// is a translation that happens to be empty.
struct XLIFFTranslationUnit
{
    QString id;
    QString source;
    std::optional<QString> target;
    std::optional<QString> note;

    bool operator==(const XLIFFTranslationUnit &) const = default;
};
