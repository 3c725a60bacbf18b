/*
 * Describes each supported language from one constant table and parses language codes back into
 * enumerators. The accessors go through row(), which uses the enumerator's number as the row
 * index, so table order is bound to the enumeration and a compile-time check holds it there.
 * Parsing runs the other way: languageFromRawValue takes exact tags, while languageFromCode
 * normalises its input and then tries full tags, primary codes with a chosen default, and codes
 * that are their own tag. Both return nullopt when nothing matches. The tables are never modified,
 * so the functions share no changing state.
 */
#include "Drellin/Utilities/Language.h"

#include "Drellin/Utilities/EnumTable.h"

#include <array>

using namespace Qt::StringLiterals;

namespace Constants {
namespace {

// The members value and raw carry the same names as in Alias, because rows of both types are
// handed to EnumTable::fromRaw.
struct LanguageRow
{
    Language value;
    const char16_t *raw;
    const char16_t *name;
    const char16_t *appStoreConnectLocale; // nullptr: the raw value
    // Exactly two capital letters A to Z with no terminator, so this must not be read as a string.
    // flagEmoji computes offsets from 'A', and a lower-case letter would give the wrong symbol.
    char16_t flagRegion[2];
    const char16_t *speakers;
    const char16_t *tip;
};

// The catalogue in declaration order; the row index equals the enumerator's value.
// clang-format off
constexpr std::array<LanguageRow, 50> kRows{{
    {Language::ar, u"ar", u"Arabic", u"ar-SA", {'S', 'A'}, u"274M speakers", u"Official language in 26 countries"},
    {Language::bn, u"bn", u"Bangla", nullptr, {'B', 'D'}, u"273M speakers", u"Has its own alphabet, the Bengali script"},
    {Language::ca, u"ca", u"Catalan", nullptr, {'E', 'S'}, u"10M speakers", u"Only official language of Andorra"},
    {Language::zhHans, u"zh-Hans", u"Chinese (Simplified)", nullptr, {'C', 'N'}, u"1.1B speakers", u"Most native speakers of any language"},
    {Language::zhHant, u"zh-Hant", u"Chinese (Traditional)", nullptr, {'T', 'W'}, u"31M speakers", u"Used in Taiwan, Hong Kong and Macau"},
    {Language::hr, u"hr", u"Croatian", nullptr, {'H', 'R'}, u"5.5M speakers", u"Written in the Latin alphabet with diacritics"},
    {Language::cs, u"cs", u"Czech", nullptr, {'C', 'Z'}, u"10.7M speakers", u"Has words without vowels"},
    {Language::da, u"da", u"Danish", nullptr, {'D', 'K'}, u"6M speakers", u"Known for its soft, swallowed d sound"},
    {Language::nl, u"nl", u"Dutch", u"nl-NL", {'N', 'L'}, u"25M speakers", u"Spoken in the Netherlands, Belgium and Suriname"},
    {Language::enAU, u"en-AU", u"English (Australia)", nullptr, {'A', 'U'}, u"25M speakers", u"Known for its many shortened words"},
    {Language::enCA, u"en-CA", u"English (Canada)", nullptr, {'C', 'A'}, u"20M speakers", u"Blends British and American spelling"},
    {Language::enGB, u"en-GB", u"English (U.K.)", nullptr, {'G', 'B'}, u"67M speakers", u"Birthplace of the English language"},
    {Language::enUS, u"en-US", u"English (U.S.)", nullptr, {'U', 'S'}, u"332M speakers", u"Most widely spoken language worldwide"},
    {Language::fi, u"fi", u"Finnish", nullptr, {'F', 'I'}, u"5.5M speakers", u"Fifteen grammatical cases total"},
    {Language::fr, u"fr", u"French", u"fr-FR", {'F', 'R'}, u"321M speakers", u"Official language on five continents"},
    {Language::frCA, u"fr-CA", u"French (Canada)", nullptr, {'C', 'A'}, u"8M speakers", u"Spoken mainly in Quebec"},
    {Language::de, u"de", u"German", u"de-DE", {'D', 'E'}, u"134M speakers", u"Capitalizes every noun"},
    {Language::el, u"el", u"Greek", nullptr, {'G', 'R'}, u"13.5M speakers", u"Among the oldest recorded living languages"},
    {Language::gu, u"gu", u"Gujarati", nullptr, {'I', 'N'}, u"62M speakers", u"Native language of Mahatma Gandhi"},
    {Language::he, u"he", u"Hebrew", nullptr, {'I', 'L'}, u"9M speakers", u"Written from right to left"},
    {Language::hi, u"hi", u"Hindi", nullptr, {'I', 'N'}, u"602M speakers", u"Written in the Devanagari script"},
    {Language::hu, u"hu", u"Hungarian", nullptr, {'H', 'U'}, u"13M speakers", u"Has eighteen grammatical cases"},
    {Language::id, u"id", u"Indonesian", nullptr, {'I', 'D'}, u"199M speakers", u"Verbs do not change for tense"},
    {Language::it, u"it", u"Italian", nullptr, {'I', 'T'}, u"68M speakers", u"Language of opera and music notation"},
    {Language::ja, u"ja", u"Japanese", nullptr, {'J', 'P'}, u"125M speakers", u"Mixes three writing systems"},
    {Language::kn, u"kn", u"Kannada", nullptr, {'I', 'N'}, u"59M speakers", u"Official language of Karnataka"},
    {Language::ko, u"ko", u"Korean", nullptr, {'K', 'R'}, u"82M speakers", u"Written in the Hangul alphabet"},
    {Language::ms, u"ms", u"Malay", nullptr, {'M', 'Y'}, u"77M speakers", u"Written in Latin and Jawi scripts"},
    {Language::ml, u"ml", u"Malayalam", nullptr, {'I', 'N'}, u"38M speakers", u"Official language of Kerala"},
    {Language::mr, u"mr", u"Marathi", nullptr, {'I', 'N'}, u"99M speakers", u"Official language of Maharashtra"},
    {Language::no, u"no", u"Norwegian", nullptr, {'N', 'O'}, u"5.3M speakers", u"Has two official written standards"},
    {Language::or_, u"or", u"Odia", nullptr, {'I', 'N'}, u"38M speakers", u"Known for its rounded script"},
    {Language::pl, u"pl", u"Polish", nullptr, {'P', 'L'}, u"45M speakers", u"Has seven grammatical cases"},
    {Language::ptBR, u"pt-BR", u"Portuguese (Brazil)", nullptr, {'B', 'R'}, u"214M speakers", u"Most spoken form of Portuguese"},
    {Language::ptPT, u"pt-PT", u"Portuguese (Portugal)", nullptr, {'P', 'T'}, u"10.3M speakers", u"Origin of the Portuguese language"},
    {Language::pa, u"pa", u"Punjabi", nullptr, {'I', 'N'}, u"113M speakers", u"A tonal language of India and Pakistan"},
    {Language::ro, u"ro", u"Romanian", nullptr, {'R', 'O'}, u"24M speakers", u"A Romance language of Eastern Europe"},
    {Language::ru, u"ru", u"Russian", nullptr, {'R', 'U'}, u"255M speakers", u"Written in the Cyrillic alphabet"},
    {Language::sk, u"sk", u"Slovak", nullptr, {'S', 'K'}, u"5.2M speakers", u"Closely related to Czech"},
    {Language::sl, u"sl", u"Slovenian", nullptr, {'S', 'I'}, u"2.5M speakers", u"Has a dual grammatical number"},
    {Language::esES, u"es-ES", u"Spanish (Spain)", nullptr, {'E', 'S'}, u"48M speakers", u"Uses the vosotros form for plural you"},
    {Language::esMX, u"es-MX", u"Spanish (Mexico)", nullptr, {'M', 'X'}, u"130M speakers", u"Largest Spanish-speaking country"},
    {Language::sv, u"sv", u"Swedish", nullptr, {'S', 'E'}, u"13M speakers", u"Known for its sing-song pitch accent"},
    {Language::ta, u"ta", u"Tamil", nullptr, {'I', 'N'}, u"86M speakers", u"One of the longest surviving classical languages"},
    {Language::te, u"te", u"Telugu", nullptr, {'I', 'N'}, u"96M speakers", u"Called the Italian of the East"},
    {Language::th, u"th", u"Thai", nullptr, {'T', 'H'}, u"61M speakers", u"Five tones with unique script"},
    {Language::tr, u"tr", u"Turkish", nullptr, {'T', 'R'}, u"88M speakers", u"Builds words by adding suffixes"},
    {Language::uk, u"uk", u"Ukrainian", nullptr, {'U', 'A'}, u"39M speakers", u"Uses its own form of Cyrillic"},
    {Language::ur, u"ur", u"Urdu", nullptr, {'P', 'K'}, u"231M speakers", u"Written from right to left in Nastaliq"},
    {Language::vi, u"vi", u"Vietnamese", nullptr, {'V', 'N'}, u"86M speakers", u"Tonal language with six tones"},
}};
// clang-format on

constexpr bool rowsFollowDeclarationOrder()
{
    // Runs during compilation. If the first two rows were swapped, row 0 would hold bn, whose
    // number is 1, and the build would stop. A missing row is caught too: the array keeps its 50
    // elements, the last one is zero-filled, and its value 0 does not equal index 49.
    for (std::size_t i = 0; i < kRows.size(); ++i) {
        if (static_cast<std::size_t>(kRows[i].value) != i)
            return false;
    }
    return true;
}
static_assert(rowsFollowDeclarationOrder(), "the language table must follow the enumeration");

// A code written elsewhere that stands for a language.
struct Alias
{
    // Written in lower case with hyphens, the form languageFromCode gives its input before
    // comparing. An entry such as "zh-TW" would never match.
    const char16_t *raw;
    Language value;
};

const LanguageRow &row(Language language)
{
    // There is no bounds check, so the argument must be a declared enumerator. A number cast from
    // outside has to be checked first. For example, Language::ca has the number 2 and reads the
    // third row.
    return kRows[static_cast<std::size_t>(language)];
}

} // namespace

const QList<Language> &allLanguages()
{
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    // The order is that of the table, which the static_assert ties to the enumeration.
    static const QList<Language> all = EnumTable::values(kRows);
    return all;
}

QString rawValue(Language language)
{
    // The literal ends in a zero, which is how fromUtf16 finds its length. The text returned here
    // is what languageFromRawValue accepts, so the two round-trip.
    return QString::fromUtf16(row(language).raw);
}

QString name(Language language)
{
    return QString::fromUtf16(row(language).name);
}

QString appStoreConnectLocale(Language language)
{
    // Only rows whose store locale differs from the tag fill the column. Arabic gives "ar-SA",
    // while Catalan has nullptr there and falls back to "ca". Passing the nullptr on would return
    // an empty string instead.
    const LanguageRow &r = row(language);
    return QString::fromUtf16(r.appStoreConnectLocale ? r.appStoreConnectLocale : r.raw);
}

QString flagEmoji(Language language)
{
    // Each region letter maps to its regional-indicator symbol, U+1F1E6 for A onwards.
    const LanguageRow &r = row(language);
    QString flag;
    for (char16_t letter : r.flagRegion) {
        // For Arabic the region is "SA": 'S' lies 18 after 'A' and gives U+1F1F8, then 'A' gives
        // U+1F1E6 itself. The two symbols side by side are drawn as one flag, so the order of the
        // letters matters.
        const char32_t symbol = U'\U0001F1E6' + (letter - u'A');
        // The symbol lies above U+FFFF and does not fit one char16_t, so it is converted from
        // UCS-4 into a surrogate pair. A finished flag is therefore four QChars long.
        flag.append(QString::fromUcs4(&symbol, 1));
    }
    return flag;
}

QString speakers(Language language)
{
    return QString::fromUtf16(row(language).speakers);
}

QString tip(Language language)
{
    return QString::fromUtf16(row(language).tip);
}

std::optional<Language> languageFromRawValue(QStringView text)
{
    // The text is compared as it stands, without the normalising that languageFromCode does, so
    // "en_GB" finds nothing here while "en-GB" gives enGB.
    return EnumTable::fromRaw(kRows, text);
}

// Goes from the most specific match to the least. "en_GB" becomes "en-gb" and matches a full tag.
// "de-AT" matches no full tag, is cut to "de" and gives German. "ja-JP" is cut to "ja", which is
// found only in the last list. The full tags must come first, or "pt-BR" would be cut to "pt" and
// become European Portuguese.
std::optional<Language> languageFromCode(QStringView code)
{
    // Blanks are kept on purpose: " en" is not a code anyone wrote deliberately.
    const QString text = code.toString().replace(u'_', u'-').toLower();

    static constexpr Alias fullTags[]{
        {u"zh-hans", Language::zhHans}, {u"zh-cn", Language::zhHans}, {u"zh-hant", Language::zhHant},
        {u"zh-tw", Language::zhHant},   {u"zh-hk", Language::zhHant}, {u"es-mx", Language::esMX},
        {u"es-es", Language::esES},     {u"pt-br", Language::ptBR},   {u"pt-pt", Language::ptPT},
        {u"fr-ca", Language::frCA},     {u"en-au", Language::enAU},   {u"en-ca", Language::enCA},
        {u"en-gb", Language::enGB},     {u"en-us", Language::enUS},
    };
    // The whole text must match, so a tag with further parts after the region goes on to the
    // primary code below.
    if (const auto language = EnumTable::fromRaw(fullTags, text))
        return language;

    // Empty parts are skipped, so a leading separator does no harm: "_en" still yields "en". Empty
    // text or a lone "-" leaves no pieces; first() would then be invalid, so the text itself is
    // used and matches nothing.
    const QStringList pieces = text.split(u'-', Qt::SkipEmptyParts);
    const QString base = pieces.isEmpty() ? text : pieces.first();

    // Settles the default variant for codes that have no row of their own: "en" means U.S.
    // English, "es" Spain's Spanish, "zh" Simplified Chinese and "pt" European Portuguese. It also
    // maps codes that differ from the catalogue's tag, such as "nb" and "nn" for Norwegian, "iw"
    // for Hebrew and "in" for Indonesian.
    static constexpr Alias baseAliases[]{
        {u"en", Language::enUS},   {u"es", Language::esES}, {u"fr", Language::fr}, {u"de", Language::de},
        {u"zh", Language::zhHans}, {u"pt", Language::ptPT}, {u"no", Language::no}, {u"nb", Language::no},
        {u"nn", Language::no},     {u"he", Language::he},   {u"iw", Language::he}, {u"id", Language::id},
        {u"in", Language::id},
    };
    if (const auto language = EnumTable::fromRaw(baseAliases, base))
        return language;

    // The remaining primary codes name their language directly.
    static const QStringList plainCodes{u"ja"_s, u"ko"_s, u"ru"_s, u"ar"_s, u"bn"_s, u"it"_s, u"nl"_s,
                                        u"da"_s, u"sv"_s, u"tr"_s, u"vi"_s, u"uk"_s, u"pl"_s, u"cs"_s,
                                        u"hu"_s, u"fi"_s, u"ro"_s, u"el"_s, u"th"_s, u"ms"_s, u"sk"_s,
                                        u"sl"_s, u"hr"_s, u"ca"_s, u"hi"_s, u"gu"_s, u"kn"_s, u"ml"_s,
                                        u"mr"_s, u"or"_s, u"pa"_s, u"ta"_s, u"te"_s, u"ur"_s};
    // Each code in the list is also a raw value in the table, spelled the same in lower case, so
    // the exact lookup succeeds. A code added to the list without such a row would still end in
    // nullopt.
    if (plainCodes.contains(base))
        return languageFromRawValue(base);
    // Reached by a primary code that none of the lists holds, and by empty input.
    return std::nullopt;
}

} // namespace Constants
