/*
 * Asks ICU for a language's plural rules and returns each category with sample numbers, sorted
 * into a fixed order. The language's raw value serves as the locale tag, sampleNumbers fills each
 * category, and examples later formats the first few numbers for display. A failure in ICU while
 * loading rules or keywords gives an empty list.
 */
#include "Drellin/Utilities/PluralCategories.h"

#include <QStringList>

#include <unicode/locid.h>
#include <unicode/plurrule.h>
#include <unicode/strenum.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr int examplesShown = 4;

QList<double> sampleNumbers(icu::PluralRules &rules, const icu::UnicodeString &keyword)
{
    constexpr int capacity = 32;
    double samples[capacity];
    UErrorCode status = U_ZERO_ERROR;
    const int count = rules.getSamples(keyword, samples, capacity, status);
    if (U_FAILURE(status))
        return {};
    QList<double> whole;
    QList<double> decimal;
    for (int i = 0; i < count; ++i) {
        // A double does not keep trailing zeros, so samples such as 1 and 1.0 arrive as the same
        // value; the contains check keeps one of them.
        QList<double> &list = std::floor(samples[i]) == samples[i] ? whole : decimal;
        if (!list.contains(samples[i]))
            list.append(samples[i]);
    }
    return whole.isEmpty() ? decimal : whole;
}

} // namespace

QList<PluralCategories::Category> PluralCategories::of(Constants::Language language)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale =
        icu::Locale::forLanguageTag(Constants::rawValue(language).toStdString(), status);
    if (U_FAILURE(status))
        return {};
    const std::unique_ptr<icu::PluralRules> rules(icu::PluralRules::forLocale(locale, status));
    if (U_FAILURE(status) || !rules)
        return {};
    const std::unique_ptr<icu::StringEnumeration> keywords(rules->getKeywords(status));
    if (U_FAILURE(status) || !keywords)
        return {};

    QList<Category> categories;
    while (const icu::UnicodeString *keyword = keywords->snext(status)) {
        if (U_FAILURE(status))
            return {};
        // The length is passed because the ICU buffer need not end in a zero.
        const QString name =
            QString::fromUtf16(reinterpret_cast<const char16_t *>(keyword->getBuffer()), keyword->length());
        categories.append({name, sampleNumbers(*rules, *keyword)});
    }
    // Puts the keywords in the order of names(), whatever order ICU lists them in.
    std::sort(categories.begin(), categories.end(), [](const Category &a, const Category &b) {
        return names().indexOf(a.name) < names().indexOf(b.name);
    });
    return categories;
}

const QStringList &PluralCategories::names()
{
    static const QStringList order{QStringLiteral("zero"), QStringLiteral("one"),  QStringLiteral("two"),
                                   QStringLiteral("few"),  QStringLiteral("many"), QStringLiteral("other")};
    return order;
}

QString PluralCategories::examples(const QList<double> &numbers)
{
    QStringList shown;
    // The count is capped first because first() must not be asked for more than the list holds.
    // Whole numbers print without a decimal point, so 2.0 shows as "2" and 1.5 as "1.5".
    for (double number : numbers.first(std::min<qsizetype>(numbers.size(), examplesShown)))
        shown.append(std::floor(number) == number ? QString::number(qint64(number))
                                                  : QString::number(number, 'g', 12));
    return shown.join(QStringLiteral(", "));
}
