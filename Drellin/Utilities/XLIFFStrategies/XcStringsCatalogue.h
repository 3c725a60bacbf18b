#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// What the string catalogue conversion and its rebuild read of a catalogue in the same way.
namespace XcStringsCatalogue {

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

} // namespace XcStringsCatalogue
