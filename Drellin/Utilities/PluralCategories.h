#pragma once

#include "Drellin/Utilities/Language.h"

#include <QList>
#include <QString>
#include <QStringList>

// The plural categories a language uses, from CLDR through ICU, so that each target language of a
// string catalogue gets its own plural forms rather than those of the source language.
class PluralCategories
{
public:
    struct Category
    {
        QString name; // "zero", "one", "two", "few", "many" or "other"
        // Numbers the category is used for, each once, as ICU's samples give them: its whole numbers
        // when it has any (a decimal says little to a translator of counts), otherwise its decimals.
        // A category of one number has that number alone ("one" in German is 1; in Russian 1, 21, 31...).
        QList<double> numbers;

        bool operator==(const Category &) const = default;
    };

    // The language's categories in the order zero, one, two, few, many, other; empty when ICU
    // has no rules for it.
    static QList<Category> of(Constants::Language language);

    // Every category's name, in the order zero, one, two, few, many, other.
    static const QStringList &names();

    // The first few of the numbers, as a note shows them: "2, 3, 4, 22".
    static QString examples(const QList<double> &numbers);
};
