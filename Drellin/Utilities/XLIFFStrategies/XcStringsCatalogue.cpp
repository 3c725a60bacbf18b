#include "Drellin/Utilities/XLIFFStrategies/XcStringsCatalogue.h"

#include "Drellin/Models/XLIFFMarkup.h"
#include "Drellin/Utilities/Language.h"
#include "Drellin/Utilities/XLIFFStrategies/JSONSourceFile.h"

#include <QHash>
#include <QMap>
#include <QRegularExpression>

#include <algorithm>

namespace XcStringsCatalogue {
namespace {

using JSONSourceFile::objectMember;

const QString kTemplatePath = QStringLiteral("sub._template");
const QString kPlural = QStringLiteral("plural");
const QString kOther = QStringLiteral("other");
const QString kArgumentNumber = QStringLiteral("argNum");

// Whether a localization holds a translated text anywhere, in its own string unit or in a case.
bool holdsTranslation(const QJsonObject &object)
{
    if (translatedText(object))
        return true;
    return std::any_of(object.begin(), object.end(), [](const QJsonValue &member) {
        return member.isObject() && holdsTranslation(member.toObject());
    });
}

// The cases of one variation type that hold a non-empty text, in the order of the parsed object.
QMap<QString, QString> caseTexts(const QJsonObject &cases)
{
    QMap<QString, QString> texts;
    for (auto variationCase = cases.begin(); variationCase != cases.end(); ++variationCase) {
        const QJsonValue text =
            variationCase->toObject().value(Member::stringUnit).toObject().value(Member::value);
        if (text.isString() && !text.toString().isEmpty())
            texts.insert(variationCase.key(), text.toString());
    }
    return texts;
}

// Only one level is read: a case that holds variations of its own gives nothing. A plural
// variation gives the target's categories: those the source lacks take its "other" text (or its
// first case's, when it has no "other").
void appendVariationCases(QList<TextLocation> &locations, const QString &key, const QJsonObject &variations,
                          const std::optional<QString> &substitution, const Target &target)
{
    for (auto type = variations.begin(); type != variations.end(); ++type) {
        if (!type->isObject())
            continue;
        const QMap<QString, QString> texts = caseTexts(type->toObject());
        const auto place = [&](const QString &caseName) {
            return Place{substitution ? Place::Kind::substitutionCase : Place::Kind::variation,
                         substitution.value_or(QString()), type.key(), caseName};
        };
        if (type.key() != kPlural || target.pluralCategories.isEmpty() || texts.isEmpty()) {
            for (auto text = texts.cbegin(); text != texts.cend(); ++text)
                locations.append({key, text.value(), place(text.key()), std::nullopt});
            continue;
        }
        // In the order of the case names, as the source's cases come out of a parsed object.
        QList<PluralCategories::Category> categories = target.pluralCategories;
        std::sort(categories.begin(), categories.end(),
                  [](const auto &a, const auto &b) { return a.name < b.name; });
        const QString standIn = texts.value(kOther, texts.first());
        for (const PluralCategories::Category &category : std::as_const(categories)) {
            const auto text = texts.constFind(category.name);
            if (text != texts.cend())
                locations.append({key, *text, place(category.name), std::nullopt});
            else
                locations.append({key, standIn, place(category.name), category.examples});
        }
    }
}

// The source substitution a substitution of the target stands for: the one with its argument
// number, else the one of its name.
std::optional<QJsonObject> matchingSourceSubstitution(const QJsonObject &sourceSubstitutions,
                                                      const QString &name,
                                                      const QJsonObject &targetSubstitution)
{
    const QJsonValue argument = targetSubstitution.value(kArgumentNumber);
    if (argument.isDouble()) {
        for (const QJsonValue &candidate : sourceSubstitutions) {
            if (candidate.isObject() && candidate.toObject().value(kArgumentNumber) == argument)
                return candidate.toObject();
        }
    }
    return objectMember(sourceSubstitutions, name);
}

// The substitutions whose cases become units, each under the name the units are written with:
// the names of the target's translated template when it is kept and each substitution it names
// is the target's and matches one of the source's; otherwise the source's own.
QList<std::pair<QString, QJsonObject>> substitutionsFor(const QJsonObject &sourceSubstitutions,
                                                        const std::optional<QJsonObject> &targetLocalization,
                                                        bool keepsTranslations)
{
    QList<std::pair<QString, QJsonObject>> sourceNamed;
    for (auto it = sourceSubstitutions.begin(); it != sourceSubstitutions.end(); ++it)
        sourceNamed.append({it.key(), it->toObject()});
    if (!keepsTranslations || !targetLocalization)
        return sourceNamed;
    const std::optional<QString> kept = translatedText(*targetLocalization);
    if (!kept)
        return sourceNamed;

    const QJsonObject targetSubstitutions = targetLocalization->value(Member::substitutions).toObject();
    QStringList names = substitutionReferences(*kept);
    names.sort();
    QList<std::pair<QString, QJsonObject>> targetNamed;
    for (const QString &name : std::as_const(names)) {
        const auto own = objectMember(targetSubstitutions, name);
        const auto source = own ? matchingSourceSubstitution(sourceSubstitutions, name, *own) : std::nullopt;
        if (!source)
            return sourceNamed;
        targetNamed.append({name, *source});
    }
    return targetNamed;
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

Target target(const QJsonObject &catalogue, const SourceCodes &sourceCodes, const QString &targetLanguageCode,
              bool keepsTranslations)
{
    auto language = Constants::languageFromRawValue(targetLanguageCode);
    if (!language)
        language = Constants::languageFromCode(targetLanguageCode);
    Target target{targetLanguageCode,
                  language ? PluralCategories::of(*language) : QList<PluralCategories::Category>{},
                  keepsTranslations};
    if (!language)
        return target;

    // The catalogue's own source language is never a target's, whatever the file's source is.
    const QJsonValue declaredSource = catalogue.value(QStringLiteral("sourceLanguage"));
    QHash<QString, bool> sameLanguage;
    QMap<QString, qsizetype> translatedEntries;
    for (const QJsonValue &entry : catalogue.value(Member::strings).toObject()) {
        const QJsonObject localizations = entry.toObject().value(Member::localizations).toObject();
        for (auto it = localizations.begin(); it != localizations.end(); ++it) {
            const QString &code = it.key();
            if (code == targetLanguageCode)
                return target;
            if (code == sourceCodes.code || QJsonValue(code) == declaredSource)
                continue;
            auto same = sameLanguage.find(code);
            if (same == sameLanguage.end())
                same = sameLanguage.insert(code, Constants::languageFromCode(code) == language);
            if (*same)
                translatedEntries[code] += holdsTranslation(it->toObject()) ? 1 : 0;
        }
    }
    // The first code (in code order) among those with the most translated entries.
    qsizetype most = -1;
    for (auto it = translatedEntries.cbegin(); it != translatedEntries.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            target.code = it.key();
        }
    }
    return target;
}

std::optional<QString> translatedText(const QJsonObject &object)
{
    const QJsonObject stringUnit = object.value(Member::stringUnit).toObject();
    if (stringUnit.value(QStringLiteral("state")).toString() != QStringLiteral("translated"))
        return std::nullopt;
    const QJsonValue value = stringUnit.value(Member::value);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

QStringList substitutionReferences(const QString &templateText)
{
    static const QRegularExpression reference(QStringLiteral("%(?:[0-9]+\\$)?#@([^@]*)@"));
    QStringList names;
    for (const QRegularExpressionMatch &match : reference.globalMatch(templateText)) {
        if (!names.contains(match.captured(1)))
            names.append(match.captured(1));
    }
    return names;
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
    return XLIFFMarkup::visibleForm(place ? key + QStringLiteral("::") + place->path() : key);
}

bool isPluralCase(const QString &unitId)
{
    const qsizetype separator = unitId.lastIndexOf(QStringLiteral("::"));
    if (separator < 0)
        return false;
    const QStringList pieces = unitId.mid(separator + 2).split(u'.', Qt::SkipEmptyParts);
    const qsizetype plural = pieces.indexOf(kPlural);
    return plural >= 0 && plural + 1 < pieces.size();
}

QList<TextLocation> extractLocations(const QJsonObject &strings, const SourceCodes &codes,
                                     const Target &target)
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
            locations.append({key, key, std::nullopt, std::nullopt});
            continue;
        }
        const QJsonObject entry = value.toObject();
        if (entry.value(QStringLiteral("shouldTranslate")) == QJsonValue(false))
            continue;

        const std::optional<QJsonObject> source = sourceLocalization(entry, codes);
        if (!source) {
            locations.append({key, key, std::nullopt, std::nullopt});
            continue;
        }
        if (!source->contains(Member::variations) && !source->contains(Member::substitutions)) {
            const QJsonValue text = source->value(Member::stringUnit).toObject().value(Member::value);
            locations.append({key, text.isString() ? text.toString() : key, std::nullopt, std::nullopt});
            continue;
        }

        if (const auto variations = objectMember(*source, Member::variations))
            appendVariationCases(locations, key, *variations, std::nullopt, target);
        if (const auto substitutions = objectMember(*source, Member::substitutions)) {
            const QJsonValue templateText = source->value(Member::stringUnit).toObject().value(Member::value);
            if (templateText.isString())
                locations.append({key, templateText.toString(),
                                  Place{Place::Kind::substitutionTemplate, {}, {}, {}}, std::nullopt});
            const auto targetLocalization =
                objectMember(entry.value(Member::localizations).toObject(), target.code);
            for (const auto &[name, substitution] :
                 substitutionsFor(*substitutions, targetLocalization, target.keepsTranslations)) {
                if (const auto variations = objectMember(substitution, Member::variations))
                    appendVariationCases(locations, key, *variations, name, target);
            }
        }
    }
    return locations;
}

} // namespace XcStringsCatalogue
