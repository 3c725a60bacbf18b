#pragma once

#include "Drellin/Utilities/Language.h"
#include "Drellin/Utilities/XLIFFStrategies/JSONSourceFile.h"
#include "Drellin/Utilities/XLIFFStrategies/XLIFFStrategy.h"
#include "Drellin/Utilities/XLIFFStrategies/XcStringsCatalogue.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// Converts a string catalogue (.xcstrings) into working files, one unit per translatable text:
// plain strings, each case of a plural or device variation, the template of a string with
// substitutions and each case of a substitution. The skeleton is a copy of the catalogue.
class XcStringsXLIFFStrategy : public XLIFFStrategy
{
public:
    explicit XcStringsXLIFFStrategy(bool untranslatedOnly);

    int writeXLIFF(const QUrl &from, const QUrl &to, Constants::Language sourceLanguage,
                   Constants::Language targetLanguage,
                   std::optional<Constants::TokenUnit> tokenUnit) override;
    QByteArray exportContents(const QUrl &from) override;
    // Keys whose translation would not make a whole localization (a template naming a
    // substitution it lacks, or a substitution without a form); the catalogue keeps its own.
    QStringList leftAsTheyWere() const override { return m_keysLeftAsTheyWere; }

    // The language the catalogue's "sourceLanguage" names, read as leniently as locale codes
    // written elsewhere (a bare "en" is English (U.S.)).
    static std::optional<Constants::Language> detectSourceLanguage(const QUrl &url);
    // The keys of the catalogue at `url` that no unit is made for, as a text of theirs is held in
    // a shape no translation can be written back to (XcStringsCatalogue::unwritableKeys), their
    // source texts read under the catalogue's declared source language; they stay as they are.
    static QStringList untranslatableKeys(const QUrl &url);

    bool untranslatedOnly() const { return m_untranslatedOnly; }

private:
    using TextLocation = XcStringsCatalogue::TextLocation;

    // The existing translation of each location, in the order of `locations`: two locations may
    // share a unit id (a key "A::plural.one" beside the plural case one of "A").
    static QList<std::optional<QString>> buildExistingTargetLookup(const QList<TextLocation> &locations,
                                                                   const QJsonObject &stringsDict,
                                                                   const QString &targetLanguageCode);
    // The target's localization of a key, which holds the units' existing translations.
    static std::optional<QJsonObject> keptLocalization(const QJsonObject &stringsDict, const QString &key,
                                                       const QString &targetLanguageCode);
    // `lacking` is the target's kept localization when it holds no text at the location: a plural
    // form it lacks is asked with the forms it holds of the same variation, and its template.
    static std::optional<QString> buildNote(const TextLocation &location, Constants::Language targetLanguage,
                                            const std::optional<QJsonObject> &lacking);

    static JSONSourceFile::DocumentCache<TextLocation> &documentCache();

    bool m_untranslatedOnly{true};
    QList<TextLocation> m_textLocations;
    QStringList m_keysLeftAsTheyWere;
};
