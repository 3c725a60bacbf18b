#pragma once

#include "Platform/JSONCoding.h"

#include <QString>
#include <QStringList>

#include <optional>

// Where one unit's text goes in a translated JSON document: the path from the root, each
// element an object member name or a decimal array index.
struct ManifestEntry
{
    QString unitId;
    QStringList jsonPath;
    std::optional<QString> key;
    std::optional<QString> variationPath;

    void encode(JSONCoding::Writer &writer) const;
    static ManifestEntry decode(const JSONCoding::Reader &reader);
};
