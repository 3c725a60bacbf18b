#include "Drellin/Utilities/XLIFFStrategies/XcStringsCatalogue.h"

#include "Drellin/Utilities/Language.h"
#include "Drellin/Utilities/XLIFFStrategies/JSONSourceFile.h"

#include <QStringList>

#include <algorithm>

namespace XcStringsCatalogue {
namespace {

using JSONSourceFile::objectMember;

const QString kTemplatePath = QStringLiteral("sub._template");

// Only one level is read: a case that holds variations of its own gives nothing.
void appendVariationCases(QList<TextLocation> &locations, const QString &key, const QJsonObject &variations,
                          const std::optional<QString> &substitution)
{
    for (auto type = variations.begin(); type != variations.end(); ++type) {
        if (!type->isObject())
            continue;
        const QJsonObject cases = type->toObject();
        for (auto variationCase = cases.begin(); variationCase != cases.end(); ++variationCase) {
            const QJsonValue text =
                variationCase->toObject().value(Member::stringUnit).toObject().value(Member::value);
            if (!text.isString() || text.toString().isEmpty())
                continue;
            Place place{substitution ? Place::Kind::substitutionCase : Place::Kind::variation,
                        substitution.value_or(QString()), type.key(), variationCase.key()};
            locations.append({key, text.toString(), std::move(place)});
        }
    }
}

} // namespace

SourceCodes sourceCodes(const QJsonObject &catalogue, const QString &sourceLanguageCode)
{
    SourceCodes codes{sourceLanguageCode, std::nullopt};
    const QJsonValue declared = catalogue.value(QStringLiteral("sourceLanguage"));
    if (!declared.isString() || declared.toString() == sourceLanguageCode)
        return codes;
    const auto language = Constants::languageFromRawValue(sourceLanguageCode);
    if (language && Constants::languageFromCode(declared.toString()) == language)
        codes.declared = declared.toString();
    return codes;
}

std::optional<QJsonObject> sourceLocalization(const QJsonObject &entry, const SourceCodes &codes)
{
    const auto localizations = objectMember(entry, Member::localizations);
    if (!localizations)
        return std::nullopt;
    if (auto localization = objectMember(*localizations, codes.code))
        return localization;
    if (codes.declared)
        return objectMember(*localizations, *codes.declared);
    return std::nullopt;
}

QString Place::path() const
{
    switch (kind) {
    case Kind::substitutionTemplate:
        return kTemplatePath;
    case Kind::substitutionCase:
        return QStringLiteral("sub.") + substitution + u'.' + type + u'.' + caseName;
    case Kind::variation:
        break;
    }
    return type + u'.' + caseName;
}

std::optional<Place> Place::fromPath(const QString &path)
{
    if (path == kTemplatePath)
        return Place{Kind::substitutionTemplate, {}, {}, {}};
    const QStringList pieces = path.split(u'.', Qt::SkipEmptyParts);
    if (pieces.size() >= 4 && pieces[0] == QStringLiteral("sub"))
        return Place{Kind::substitutionCase, pieces[1], pieces[2], pieces[3]};
    if (pieces.size() == 2)
        return Place{Kind::variation, {}, pieces[0], pieces[1]};
    return std::nullopt;
}

std::optional<QString> TextLocation::variationPath() const
{
    return place ? std::optional<QString>(place->path()) : std::nullopt;
}

QString TextLocation::unitId() const
{
    return place ? key + QStringLiteral("::") + place->path() : key;
}

QList<TextLocation> extractLocations(const QJsonObject &strings, const SourceCodes &codes)
{
    // Catalogue keys in the order of the code points of their composed form, so that the units
    // of a catalogue come out in the same order whichever way its keys were normalised.
    QList<std::pair<QList<uint>, QString>> keys;
    keys.reserve(strings.size());
    for (auto it = strings.begin(); it != strings.end(); ++it)
        keys.append({it.key().normalized(QString::NormalizationForm_C).toUcs4(), it.key()});
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });

    QList<TextLocation> locations;
    for (const auto &[composed, key] : std::as_const(keys)) {
        Q_UNUSED(composed);
        const QJsonValue value = strings.value(key);
        if (!value.isObject()) {
            locations.append({key, key, std::nullopt});
            continue;
        }
        const QJsonObject entry = value.toObject();
        if (entry.value(QStringLiteral("shouldTranslate")) == QJsonValue(false))
            continue;

        const std::optional<QJsonObject> source = sourceLocalization(entry, codes);
        if (!source) {
            locations.append({key, key, std::nullopt});
            continue;
        }
        if (!source->contains(Member::variations) && !source->contains(Member::substitutions)) {
            const QJsonValue text = source->value(Member::stringUnit).toObject().value(Member::value);
            locations.append({key, text.isString() ? text.toString() : key, std::nullopt});
            continue;
        }

        if (const auto variations = objectMember(*source, Member::variations))
            appendVariationCases(locations, key, *variations, std::nullopt);
        if (const auto substitutions = objectMember(*source, Member::substitutions)) {
            const QJsonValue templateText = source->value(Member::stringUnit).toObject().value(Member::value);
            if (templateText.isString())
                locations.append(
                    {key, templateText.toString(), Place{Place::Kind::substitutionTemplate, {}, {}, {}}});
            for (auto it = substitutions->begin(); it != substitutions->end(); ++it) {
                if (const auto variations = objectMember(it.value().toObject(), Member::variations))
                    appendVariationCases(locations, key, *variations, it.key());
            }
        }
    }
    return locations;
}

} // namespace XcStringsCatalogue
