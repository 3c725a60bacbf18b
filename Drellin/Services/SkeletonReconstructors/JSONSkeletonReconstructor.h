#pragma once

#include "Drellin/Models/ManifestEntry.h"
#include "Drellin/Models/XLIFFTranslationUnit.h"
#include "Drellin/Utilities/XLIFFStrategies/XcStringsCatalogue.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Writes the units of a translated working file back into a parsed JSON skeleton: a string
// catalogue, a Google Docs document (through its manifest) or an App Store field skeleton.
// Every operation works on values and never fails.
class JSONSkeletonReconstructor
{
public:
    struct ParsedUnitId
    {
        QString key;
        std::optional<QString> variationPath;

        bool operator==(const ParsedUnitId &) const = default;
    };

    // Splits a catalogue unit id at its last "::" when what follows is a variation path. The
    // catalogue rebuild uses it only for ids its skeleton's locations do not hold.
    static ParsedUnitId parseUnitId(const QString &unitId);

    struct XcStringsRebuild
    {
        QJsonObject catalogue;
        // Keys whose target localization stays as the catalogue had it although units brought
        // translations for it: they would not make a whole localization (a template naming a
        // substitution it lacks, or substitutions without their template).
        QStringList keysLeftAsTheyWere;
    };

    static XcStringsRebuild reconstructXcStrings(const QJsonObject &skeletonJSON,
                                                 const QList<XLIFFTranslationUnit> &units,
                                                 const QString &targetLanguage,
                                                 const QString &sourceLanguage);

    static QJsonObject reconstructGoogleDoc(const QJsonObject &skeletonJSON,
                                            const QList<ManifestEntry> &manifest,
                                            const QList<XLIFFTranslationUnit> &units);

    static QJsonObject reconstructAppStoreConnect(const QJsonObject &skeletonJSON,
                                                  const QList<XLIFFTranslationUnit> &units, bool useSource);

private:
    // One translation of a catalogue entry and where it goes; a unit whose id has a variation
    // path of no known shape has a path but no place, and is dropped.
    struct VariationTarget
    {
        bool hasPath{false};
        std::optional<XcStringsCatalogue::Place> place;
        QString target;
    };

    // The target's localization of one entry with the group's translations merged in: what no
    // unit replaces stays as it was, unless it is held in another shape than the units write.
    // Nothing when the result would not be whole.
    static std::optional<QJsonObject> mergedLocalization(QJsonObject localization,
                                                         const QList<VariationTarget> &entries,
                                                         const std::optional<QJsonObject> &source);
    // The texts of a template localization: its own string, or the strings of all its variation
    // cases (device cases holding templates); none when a case has no text.
    static QStringList templateTexts(const QJsonObject &holder);
    // A template (the localization's own or a device case's) written anew in the source's
    // substitution names for a localization whose substitutions go by the target's own (a kept
    // template translated again): the same template in the target's names, so that the
    // substitutions' cases stay with it.
    static QString inTargetsNames(const QString &templateText, const QJsonObject &localization,
                                  const QList<VariationTarget> &entries,
                                  const std::optional<QJsonObject> &source);
    // The substitutions of a template localization with the group's substitution cases written.
    static QJsonObject mergedSubstitutions(const QJsonObject &localization,
                                           const QList<VariationTarget> &entries,
                                           const std::optional<QJsonObject> &source,
                                           bool templateWrittenAnew);
    // Gives each substitution of a template written anew that binds no argument of its own the
    // argument number of the source substitution it stands for (the kept template's binding, or its
    // own name's): a template that orders its references otherwise than the source would take its
    // arguments in its own order, and show the photos' number as the albums'.
    static void bindSourceArguments(QJsonObject &localization, const QJsonObject &kept,
                                    const QJsonObject &source);
    // Sets the string unit of a localization or case object to the translated text.
    static void writeStringUnit(QJsonObject &holder, const QString &text);
    // Sets the string unit of the case `place` names within `holder`'s variations.
    static void writeCase(QJsonObject &holder, const XcStringsCatalogue::Place &place, const QString &text);
    static void updateValueAtPath(QJsonObject &object, const QStringList &path, const QJsonValue &newValue);
    static void updateValueInArray(QJsonArray &array, const QStringList &path, const QJsonValue &newValue);
};
