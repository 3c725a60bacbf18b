#pragma once

#include "Drellin/Utilities/PluralCategories.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// What the string catalogue conversion and its rebuild read of a catalogue in the same way, so
// that the rebuild finds every unit's place by the locations the conversion recorded rather than
// by taking its id apart (keys and substitution names may hold "::" and ".").
namespace XcStringsCatalogue {

// The members of a catalogue's JSON that the conversion and the rebuild read and write.
namespace Member {
inline const QString strings = QStringLiteral("strings");
inline const QString localizations = QStringLiteral("localizations");
inline const QString stringUnit = QStringLiteral("stringUnit");
inline const QString variations = QStringLiteral("variations");
inline const QString substitutions = QStringLiteral("substitutions");
inline const QString value = QStringLiteral("value");
inline const QString argNum = QStringLiteral("argNum");
} // namespace Member

// The localization codes an entry's source texts are looked up under: the file's source
// language code, then the catalogue's own declared "sourceLanguage" when that names the same
// language in another form (a bare "en" for English (U.S.), which new projects declare).
struct SourceCodes
{
    QString code;
    std::optional<QString> declared;
};

SourceCodes sourceCodes(const QJsonObject &catalogue, const QString &sourceLanguageCode);

// The entry's source localization under the first of `codes` that holds an object.
std::optional<QJsonObject> sourceLocalization(const QJsonObject &entry, const SourceCodes &codes);

// The target language's side of a catalogue, which decides which units a conversion writes.
struct Target
{
    // The localization code the target's texts are read from and written back to.
    QString code;
    // The plural categories of the target language; empty: the source's plural cases as they are.
    QList<PluralCategories::Category> pluralCategories;
    // Whether existing translations are taken over: a translated template is then kept, and its
    // substitution cases are written under its own substitution names.
    bool keepsTranslations{true};
};

// The target for a working file's target language code. Its localizations are kept under that
// code when the catalogue holds it; otherwise under a code of the catalogue that stands for the
// same language, script and region once ICU adds their likely subtags ("es" for "es-ES", "pt" for
// "pt-BR", "zh-TW" for "zh-Hant", "nb" for "no"; never "es-419", "zh-HK", "nn" or "de-CH"), the
// one with the most translated entries when several do, so that a vetted localization is never
// doubled by a parallel one.
Target target(const QJsonObject &catalogue, const SourceCodes &sourceCodes, const QString &targetLanguageCode,
              bool keepsTranslations);

// The translated text of a localization's or case's string unit; nothing in any other state.
std::optional<QString> translatedText(const QJsonObject &object);

// Whether two texts are the same once written into a working file and read back: characters XML
// cannot carry are left out, and working files written before carriage returns were kept read
// them back as line feeds.
bool sameInWorkingFile(const QString &a, const QString &b);

// The template a localization names its substitutions in: its own string's text, or the texts of
// its variation cases one after another (device cases holding templates); with `translatedOnly`,
// translated texts only. Nothing when it has none.
std::optional<QString> templateOf(const QJsonObject &localization, bool translatedOnly);

// The substitution names a template refers to ("%#@count@", "%1$#@count@"), each once, in order.
QStringList substitutionReferences(const QString &templateText);

// How a localization holds its text: a plain string, variations, or a template with
// substitutions. A translation held in one shape is never written beside one in another.
enum class Shape { plain, variations, substitutions };
Shape shapeOf(const QJsonObject &localization);

// The source substitution each name of a target's template (templateOf) stands for, by what binds
// it: the source's of the same argument where the target's substitution has an argument number or
// the template refers to it by position ("%2$#@name@" is argument 2), otherwise the one referred to
// at the same position in the source's template (the n-th reference of one with the n-th of the
// other). Pairs of (target name, source name), by target name; a name nothing binds is left out.
QList<std::pair<QString, QString>> boundSubstitutions(const QJsonObject &sourceLocalization,
                                                      const QJsonObject &targetLocalization,
                                                      const QString &targetTemplate);

// The argument each substitution a localization's template refers to binds to: its "argNum",
// otherwise the number of a positional reference to it ("%2$#@name@" is argument 2), otherwise,
// when `byPosition`, its place among the template's references (a template without positions takes
// its arguments in order). By name; a name with none is left out.
QHash<QString, double> argumentsOf(const QJsonObject &localization, bool byPosition);

// Where in an entry's localization a unit's text sits, when it is not the entry's own string.
struct Place
{
    enum class Kind { variation, substitutionTemplate, substitutionCase };

    // A variation case nested in a case of another variation: plural forms within a device case.
    struct Within
    {
        QString type;
        QString caseName;

        bool operator==(const Within &) const = default;
    };

    Kind kind{Kind::variation};
    QString substitution; // substitutionCase only
    QString type;         // variation and substitutionCase: "plural", "device", ...
    QString caseName;
    std::optional<Within> within; // variation only

    // The variation path of the unit id: "plural.one", "device.iphone.plural.few",
    // "sub._template", "sub.count.plural.other".
    QString path() const;
    // A path read back from a unit id alone; nothing for a shape no unit is written with.
    static std::optional<Place> fromPath(const QString &path);

    bool operator==(const Place &) const = default;
};

// A plural form of the target language, as a unit is written in it.
struct PluralForm
{
    // The numbers the form is used for (PluralCategories): the language's own, but for 0 where the
    // key has a zero form, which the platforms use for 0 in every language.
    QList<double> numbers;
    // Whether the source has no text of its own for the form, so that its "other" text stands in.
    bool standsIn{false};
};

struct TextLocation
{
    QString key;
    QString content;
    std::optional<Place> place;
    // For a case of a plural variation written in the target language's forms.
    std::optional<PluralForm> pluralForm;

    std::optional<QString> variationPath() const;
    // The key alone, or the key, "::" and the variation path; characters a working file cannot
    // carry are written in their visible form, so the id reads back as written.
    QString unitId() const;
};

// The translated text a localization holds at a place (its own string without one).
std::optional<QString> translationAt(const std::optional<Place> &place, const QJsonObject &localization);

// The translated texts a localization holds for the forms of the plural variation a place is a
// form of (its own plural case, or the plural case it is within), by category name in the order
// zero, one, two, few, many, other; empty texts are left out, and so is every form of a place
// outside a plural variation.
QList<std::pair<QString, QString>> translatedForms(const Place &place, const QJsonObject &localization);

// Whether a unit id names a case of a plural variation. Its text depends on the number it is used
// for, which the source text alone does not tell: "%lld posts" is the source of several Polish
// forms.
bool isPluralCase(const QString &unitId);

// Whether a unit can be written back for every text of a source localization: each case of its
// variations holds a text of its own or variations one level down (plural forms within a device
// case) whose cases do, and each case of a substitution holds a text of its own.
bool isWritable(const QJsonObject &sourceLocalization);

// One location per translatable text of the catalogue's "strings" for the target, in working-file
// order: keys by the code points of their composed form, and within a key the variation cases,
// the substitution template, then the substitutions' cases. A plural variation gives one location
// per category of the target language, and one for the source's "zero" case, which the platforms
// use for the number 0 in every language. When existing translations are kept, a localization,
// device case or substitution whose target holds a translation in another shape than the source's
// (a string, variations of another type, a template), and a text translated as empty, give none.
// A key whose source is not writable (isWritable) gives none, and neither do substitutions without
// a template; the empty key is no string of the app.
QList<TextLocation> extractLocations(const QJsonObject &strings, const SourceCodes &codes,
                                     const Target &target);

// The keys, in working-file order, that give no location because their source is not writable: the
// export leaves them as the catalogue has them.
QStringList unwritableKeys(const QJsonObject &strings, const SourceCodes &codes);

} // namespace XcStringsCatalogue
