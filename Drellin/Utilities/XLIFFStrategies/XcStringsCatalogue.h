#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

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

// Where in an entry's localization a unit's text sits, when it is not the entry's own string.
struct Place
{
    enum class Kind { variation, substitutionTemplate, substitutionCase };

    Kind kind{Kind::variation};
    QString substitution; // substitutionCase only
    QString type;         // variation and substitutionCase: "plural", "device", ...
    QString caseName;

    // The variation path of the unit id: "plural.one", "sub._template", "sub.count.plural.other".
    QString path() const;
    // A path read back from a unit id alone; nothing for a shape no unit is written with.
    static std::optional<Place> fromPath(const QString &path);

    bool operator==(const Place &) const = default;
};

struct TextLocation
{
    QString key;
    QString content;
    std::optional<Place> place;

    std::optional<QString> variationPath() const;
    // The key alone, or the key, "::" and the variation path.
    QString unitId() const;
};

// One location per translatable text of the catalogue's "strings", in working-file order: keys by
// the code points of their composed form, and within a key the variation cases, the substitution
// template, then the substitutions' cases.
QList<TextLocation> extractLocations(const QJsonObject &strings, const SourceCodes &codes);

} // namespace XcStringsCatalogue
