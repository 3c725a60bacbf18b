#pragma once

#include "Platform/JSONCoding.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace Constants {

// The 50 languages the system translates from and into, in catalogue order (alphabetical by
// English name, Spain's Spanish before Mexico's). `or` is a C++ keyword, hence `or_`.
enum class Language : quint8 {
    ar,
    bn,
    ca,
    zhHans,
    zhHant,
    hr,
    cs,
    da,
    nl,
    enAU,
    enCA,
    enGB,
    enUS,
    fi,
    fr,
    frCA,
    de,
    el,
    gu,
    he,
    hi,
    hu,
    id,
    it,
    ja,
    kn,
    ko,
    ms,
    ml,
    mr,
    no,
    or_,
    pl,
    ptBR,
    ptPT,
    pa,
    ro,
    ru,
    sk,
    sl,
    esES,
    esMX,
    sv,
    ta,
    te,
    th,
    tr,
    uk,
    ur,
    vi,
};

// Every language in catalogue order.
const QList<Language> &allLanguages();

// The language tag used in XLIFF attributes, working-file names and JSON records.
QString rawValue(Language language);
// The same as the raw value; lists identify a language by it.
inline QString id(Language language)
{
    return rawValue(language);
}
QString name(Language language);
QString appStoreConnectLocale(Language language);
QString flagEmoji(Language language);
QString speakers(Language language);
QString tip(Language language);

// Exact, case-sensitive match against the 50 raw values.
std::optional<Language> languageFromRawValue(QStringView rawValue);
// Lenient parse of a locale or language code written elsewhere ("en_GB", "zh-TW", "nb"): falls
// back to the language's default variant when the region is not in the catalogue.
std::optional<Language> languageFromCode(QStringView code);

inline size_t qHash(Language language, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<uint>(language), seed);
}

} // namespace Constants

// In JSON a language is its raw value; any other text fails as corrupted data.
template <>
struct JSONCoding::Coder<Constants::Language>
    : JSONCoding::RawValueCoder<Constants::Language, QString,
                                static_cast<QString (*)(Constants::Language)>(&Constants::rawValue),
                                &Constants::languageFromRawValue>
{
};
