#pragma once

#include "Drellin/Utilities/Language.h"

#include <QList>
#include <QString>

// The plural categories a language uses, from CLDR through ICU, so that each target language of a
// string catalogue gets its own plural forms rather than those of the source language.
class PluralCategories
{
public:
    struct Category
    {
        QString name;     // "zero", "one", "two", "few", "many" or "other"
        QString examples; // a few numbers the category is used for: "2, 3, 4, 22"

        bool operator==(const Category &) const = default;
    };

    // The language's categories in the order zero, one, two, few, many, other; empty when ICU
    // has no rules for it.
    static QList<Category> of(Constants::Language language);
};
