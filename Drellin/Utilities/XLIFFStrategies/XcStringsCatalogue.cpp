#include "Drellin/Utilities/XLIFFStrategies/XcStringsCatalogue.h"

#include "Drellin/Models/XLIFFMarkup.h"
#include "Drellin/Utilities/Language.h"
#include "Drellin/Utilities/XLIFFStrategies/JSONSourceFile.h"

#include <QHash>
#include <QMap>
#include <QRegularExpression>

#include <unicode/locid.h>

#include <algorithm>

namespace XcStringsCatalogue {
namespace {

using JSONSourceFile::objectMember;

const QString kTemplatePath = QStringLiteral("sub._template");
const QString kPlural = QStringLiteral("plural");
const QString kOther = QStringLiteral("other");
const QString kZero = QStringLiteral("zero");

const QRegularExpression &referencePattern()
{
    static const QRegularExpression reference(QStringLiteral("%(?:([0-9]+)\\$)?#@([^@]*)@"));
    return reference;
}

// argumentsOf for the substitutions and template text given apart.
QHash<QString, double> argumentsIn(const QJsonObject &substitutions, const QString &templateText,
                                   bool byPosition)
{
    QHash<QString, double> arguments;
    qsizetype position = 0;
    for (const QRegularExpressionMatch &match : referencePattern().globalMatch(templateText)) {
        const QString name = match.captured(2);
        if (arguments.contains(name))
            continue;
        ++position;
        const QJsonValue argument = substitutions.value(name).toObject().value(Member::argNum);
        if (argument.isDouble())
            arguments.insert(name, argument.toDouble());
        else if (match.hasCaptured(1))
            arguments.insert(name, match.captured(1).toDouble());
        else if (byPosition)
            arguments.insert(name, double(position));
    }
    return arguments;
}

// Whether a localization holds a translated text anywhere, in its own string unit or in a case.
bool holdsTranslation(const QJsonObject &object)
{
    if (translatedText(object))
        return true;
    return std::any_of(object.begin(), object.end(), [](const QJsonValue &member) {
        return member.isObject() && holdsTranslation(member.toObject());
    });
}

// Whether the target's holder (a localization, a case or a substitution) keeps a translation in
// another shape than the source's holder: a string where the source has variations or the other
// way round, variations of another type, or a template where the source has none.
bool keepsAnotherShape(const QJsonObject &source, const QJsonObject &kept)
{
    // The variation types a holder's text is varied by; none for a string of its own.
    const auto types = [](const QJsonObject &holder) {
        return holder.value(Member::variations).toObject().keys();
    };
    return holdsTranslation(kept) && (shapeOf(kept) != shapeOf(source) || types(kept) != types(source));
}

// The text of a case's string unit; nothing when it has none or an empty one.
std::optional<QString> caseText(const QJsonObject &variationCase)
{
    const QJsonValue text = variationCase.value(Member::stringUnit).toObject().value(Member::value);
    if (!text.isString() || text.toString().isEmpty())
        return std::nullopt;
    return text.toString();
}

// The cases of one variation type that hold a non-empty text, in the order of the parsed object.
QMap<QString, QString> caseTexts(const QJsonObject &cases)
{
    QMap<QString, QString> texts;
    for (auto variationCase = cases.begin(); variationCase != cases.end(); ++variationCase) {
        if (const auto text = caseText(variationCase->toObject()))
            texts.insert(variationCase.key(), *text);
    }
    return texts;
}

// Whether every case of `variations` holds a text of its own, or variations at most `levels` deep
// whose cases do.
bool casesWritable(const QJsonObject &variations, int levels)
{
    for (const QJsonValue &cases : variations) {
        for (const QJsonValue &variationCase : cases.toObject()) {
            if (caseText(variationCase.toObject()))
                continue;
            const auto nested = objectMember(variationCase.toObject(), Member::variations);
            if (nested && (levels == 0 || !casesWritable(*nested, levels - 1)))
                return false;
        }
    }
    return true;
}

// The keys of `strings` that name strings of the app, in working-file order: by the code points of
// their composed form, so that the units of a catalogue come out in the same order whichever way
// its keys were normalised. The empty key and keys not to be translated are left out.
QStringList keysInOrder(const QJsonObject &strings)
{
    QList<std::pair<QList<uint>, QString>> keys;
    keys.reserve(strings.size());
    for (auto it = strings.begin(); it != strings.end(); ++it) {
        if (!it.key().isEmpty() &&
            it->toObject().value(QStringLiteral("shouldTranslate")) != QJsonValue(false))
            keys.append({it.key().normalized(QString::NormalizationForm_C).toUcs4(), it.key()});
    }
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    QStringList ordered;
    ordered.reserve(keys.size());
    for (const auto &key : std::as_const(keys))
        ordered.append(key.second);
    return ordered;
}

// A locale code as the language, script and region it stands for once ICU adds its likely
// subtags ("pt" is "pt_Latn_BR", "zh-TW" is "zh_Hant_TW"); nothing for a code ICU cannot read.
// The platforms read the macrolanguage code "no" as Bokmål, which ICU keeps apart.
std::optional<QString> expandedLocale(const QString &code)
{
    QString tag = code;
    tag.replace(u'_', u'-');
    if (tag.compare(QStringLiteral("no"), Qt::CaseInsensitive) == 0 ||
        tag.startsWith(QStringLiteral("no-"), Qt::CaseInsensitive))
        tag = QStringLiteral("nb") + tag.mid(2);
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icu::Locale::forLanguageTag(tag.toStdString(), status);
    if (U_FAILURE(status) || locale.isBogus() || *locale.getLanguage() == '\0')
        return std::nullopt;
    locale.addLikelySubtags(status);
    if (U_FAILURE(status))
        return std::nullopt;
    return QString::fromLatin1(locale.getLanguage()) + u'_' + QString::fromLatin1(locale.getScript()) + u'_' +
           QString::fromLatin1(locale.getCountry());
}

// The cases of a variation, one level deep: a case holding variations of its own (plural forms
// within a device case, device cases within a plural form) gives their cases, placed within it. A plural
// variation gives the target's categories, and the source's "zero" case, which stands for the number 0 in
// every language; categories the source lacks take its "other" case (or its first one, when it has no
// "other"). A case whose kept translation has another shape than the source's case gives none.
void appendVariationCases(QList<TextLocation> &locations, const QString &key, const QJsonObject &variations,
                          const QJsonObject &keptVariations, const std::optional<QString> &substitution,
                          const std::optional<Place::Within> &within, const Target &target)
{
    for (auto type = variations.begin(); type != variations.end(); ++type) {
        if (!type->isObject())
            continue;
        const QJsonObject cases = type->toObject();
        const QJsonObject keptCases = keptVariations.value(type.key()).toObject();
        const QMap<QString, QString> texts = caseTexts(cases);
        const auto place = [&](const QString &caseName) {
            return Place{substitution ? Place::Kind::substitutionCase : Place::Kind::variation,
                         substitution.value_or(QString()), type.key(), caseName, within};
        };
        // The plural cases that give units: those with a text, and those varied by device.
        QStringList giving = texts.keys();
        for (auto variationCase = cases.begin(); variationCase != cases.end(); ++variationCase) {
            if (!texts.contains(variationCase.key()) &&
                variationCase->toObject().value(Member::variations).isObject())
                giving.append(variationCase.key());
        }
        if (type.key() == kPlural && !target.pluralCategories.isEmpty() && !giving.isEmpty()) {
            QList<PluralCategories::Category> categories = target.pluralCategories;
            const bool hasZero = giving.contains(kZero);
            if (hasZero && std::none_of(categories.cbegin(), categories.cend(),
                                        [](const PluralCategories::Category &category) {
                                            return category.name == kZero;
                                        }))
                categories.append({kZero, {0.0}});
            // In the order of the case names, as the source's cases come out of a parsed object.
            std::sort(categories.begin(), categories.end(),
                      [](const auto &a, const auto &b) { return a.name < b.name; });
            const QString standIn =
                giving.contains(kOther) ? kOther : *std::min_element(giving.begin(), giving.end());
            for (const PluralCategories::Category &category : std::as_const(categories)) {
                const bool own = giving.contains(category.name);
                const QString &from = own ? category.name : standIn;
                PluralForm form{category.numbers, !own};
                if (hasZero && category.name != kZero)
                    form.numbers.removeAll(0.0);
                const auto text = texts.constFind(from);
                if (text != texts.cend()) {
                    locations.append({key, *text, place(category.name), form});
                    continue;
                }
                // Plural forms varied by device: the category's device cases, placed within it.
                const QJsonObject sourceCase = cases.value(from).toObject();
                const QJsonObject keptCase = keptCases.value(category.name).toObject();
                if (within || substitution || keepsAnotherShape(sourceCase, keptCase))
                    continue;
                const qsizetype first = locations.size();
                appendVariationCases(locations, key, sourceCase.value(Member::variations).toObject(),
                                     keptCase.value(Member::variations).toObject(), std::nullopt,
                                     Place::Within{type.key(), category.name}, target);
                for (qsizetype i = first; i < locations.size(); ++i)
                    locations[i].pluralForm = form;
            }
            continue;
        }
        for (auto variationCase = cases.begin(); variationCase != cases.end(); ++variationCase) {
            const QJsonObject keptCase = keptCases.value(variationCase.key()).toObject();
            if (keepsAnotherShape(variationCase->toObject(), keptCase))
                continue;
            const auto text = texts.constFind(variationCase.key());
            if (text != texts.cend()) {
                locations.append({key, *text, place(variationCase.key()), std::nullopt});
                continue;
            }
            const auto nested = objectMember(variationCase->toObject(), Member::variations);
            if (nested && !within && !substitution)
                appendVariationCases(locations, key, *nested, keptCase.value(Member::variations).toObject(),
                                     std::nullopt, Place::Within{type.key(), variationCase.key()}, target);
        }
    }
}

// Whether a case of the source's variations (a device case holding a template) has no translated
// template in the target's.
bool someCaseTranslatedAnew(const QJsonObject &source, const QJsonObject &kept)
{
    const QJsonObject variations = source.value(Member::variations).toObject();
    const QJsonObject keptVariations = kept.value(Member::variations).toObject();
    for (auto type = variations.begin(); type != variations.end(); ++type) {
        const QJsonObject cases = type->toObject();
        const QJsonObject keptCases = keptVariations.value(type.key()).toObject();
        for (auto variationCase = cases.begin(); variationCase != cases.end(); ++variationCase) {
            if (!templateOf(keptCases.value(variationCase.key()).toObject(), true))
                return true;
        }
    }
    return false;
}

// The substitutions whose cases become units, each under the name the units are written with: a
// kept translated template's own names (its own or its device cases'), each with the source
// substitution it stands for; otherwise the source's own. A substitution the target keeps in
// another shape gives none.
QList<std::pair<QString, QJsonObject>> substitutionsFor(const QJsonObject &source,
                                                        const std::optional<QJsonObject> &kept)
{
    const QJsonObject sourceSubstitutions = source.value(Member::substitutions).toObject();
    const QJsonObject keptSubstitutions =
        kept ? kept->value(Member::substitutions).toObject() : QJsonObject();
    const std::optional<QString> keptTemplate = kept ? templateOf(*kept, true) : std::nullopt;
    QList<std::pair<QString, QString>> bound;
    if (!keptTemplate) {
        for (const QString &name : sourceSubstitutions.keys())
            bound.append({name, name});
    } else {
        bound = boundSubstitutions(source, *kept, *keptTemplate);
        // A device case the target holds no template for is translated anew, in the source's
        // names: the source's substitutions that no kept name stands for keep their own.
        if (someCaseTranslatedAnew(source, *kept)) {
            for (const QString &name : sourceSubstitutions.keys()) {
                const bool named = std::any_of(bound.cbegin(), bound.cend(), [&name](const auto &pair) {
                    return pair.first == name || pair.second == name;
                });
                if (!named && !keptSubstitutions.contains(name))
                    bound.append({name, name});
            }
            std::sort(bound.begin(), bound.end(),
                      [](const auto &a, const auto &b) { return a.first < b.first; });
        }
    }
    QList<std::pair<QString, QJsonObject>> named;
    for (const auto &[name, sourceName] : std::as_const(bound)) {
        const QJsonObject substitution = sourceSubstitutions.value(sourceName).toObject();
        if (!keepsAnotherShape(substitution, keptSubstitutions.value(name).toObject()))
            named.append({name, substitution});
    }
    return named;
}

// The locations of one entry; `kept` is the target's localization when its translations are kept.
void appendEntryLocations(QList<TextLocation> &locations, const QString &key, const QJsonObject &entry,
                          const SourceCodes &codes, const std::optional<QJsonObject> &kept,
                          const Target &target)
{
    const std::optional<QJsonObject> source = sourceLocalization(entry, codes);
    if (source && !isWritable(*source))
        return;
    const Shape shape = source ? shapeOf(*source) : Shape::plain;
    // A translation the target holds in another shape is its own: plural forms where the source
    // has none, one string where it has several, or variations of another type.
    if (kept && keepsAnotherShape(source.value_or(QJsonObject()), *kept))
        return;
    if (!source) {
        locations.append({key, key, std::nullopt, std::nullopt});
        return;
    }
    if (shape == Shape::plain) {
        const QJsonValue text = source->value(Member::stringUnit).toObject().value(Member::value);
        locations.append({key, text.isString() ? text.toString() : key, std::nullopt, std::nullopt});
        return;
    }
    // Substitutions without a template to fill in could not be written back.
    const QJsonValue templateText = source->value(Member::stringUnit).toObject().value(Member::value);
    if (shape == Shape::substitutions && !templateText.isString() && !source->contains(Member::variations))
        return;
    const QJsonObject keptVariations = kept ? kept->value(Member::variations).toObject() : QJsonObject();
    const QJsonObject keptSubstitutions =
        kept ? kept->value(Member::substitutions).toObject() : QJsonObject();
    if (const auto variations = objectMember(*source, Member::variations))
        appendVariationCases(locations, key, *variations, keptVariations, std::nullopt, std::nullopt, target);
    if (!source->value(Member::substitutions).isObject())
        return;
    if (templateText.isString())
        locations.append({key, templateText.toString(),
                          Place{Place::Kind::substitutionTemplate, {}, {}, {}, {}}, std::nullopt});
    for (const auto &[name, substitution] : substitutionsFor(*source, kept)) {
        if (const auto variations = objectMember(substitution, Member::variations))
            appendVariationCases(
                locations, key, *variations,
                keptSubstitutions.value(name).toObject().value(Member::variations).toObject(), name,
                std::nullopt, target);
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
    const std::optional<QString> expanded = expandedLocale(targetLanguageCode);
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
                same = sameLanguage.insert(code, expandedLocale(code) == expanded);
            if (*same && expanded)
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

bool sameInWorkingFile(const QString &a, const QString &b)
{
    const auto read = [](QString text) {
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
        return XLIFFMarkup::escaped(text);
    };
    return a == b || read(a) == read(b);
}

std::optional<QString> templateOf(const QJsonObject &localization, bool translatedOnly)
{
    const QJsonValue own = localization.value(Member::stringUnit).toObject().value(Member::value);
    if (own.isString())
        return translatedOnly ? translatedText(localization) : own.toString();
    QStringList texts;
    for (const QJsonValue &cases : localization.value(Member::variations).toObject()) {
        for (const QJsonValue &variationCase : cases.toObject()) {
            if (const auto text = templateOf(variationCase.toObject(), translatedOnly))
                texts.append(*text);
        }
    }
    if (texts.isEmpty())
        return std::nullopt;
    return texts.join(u' ');
}

QStringList substitutionReferences(const QString &templateText)
{
    QStringList names;
    for (const QRegularExpressionMatch &match : referencePattern().globalMatch(templateText)) {
        if (!names.contains(match.captured(2)))
            names.append(match.captured(2));
    }
    return names;
}

Shape shapeOf(const QJsonObject &localization)
{
    if (localization.contains(Member::substitutions))
        return Shape::substitutions;
    if (localization.contains(Member::variations))
        return Shape::variations;
    return Shape::plain;
}

QList<std::pair<QString, QString>> boundSubstitutions(const QJsonObject &sourceLocalization,
                                                      const QJsonObject &targetLocalization,
                                                      const QString &targetTemplate)
{
    const QJsonObject sourceSubstitutions = sourceLocalization.value(Member::substitutions).toObject();
    const QString sourceTemplate = templateOf(sourceLocalization, false).value_or(QString());
    const QStringList sourceNames = substitutionReferences(sourceTemplate);
    const QHash<QString, double> sourceArguments = argumentsIn(sourceSubstitutions, sourceTemplate, true);
    const QHash<QString, double> targetArguments =
        argumentsIn(targetLocalization.value(Member::substitutions).toObject(), targetTemplate, false);
    const QStringList names = substitutionReferences(targetTemplate);
    QList<std::pair<QString, QString>> bound;
    for (qsizetype position = 0; position < names.size(); ++position) {
        const QString &name = names[position];
        std::optional<QString> sourceName;
        const auto argument = targetArguments.constFind(name);
        if (argument != targetArguments.cend()) {
            for (const QString &candidate : sourceNames) {
                if (sourceArguments.value(candidate, -1) == *argument) {
                    sourceName = candidate;
                    break;
                }
            }
        }
        if (!sourceName && position < sourceNames.size())
            sourceName = sourceNames[position];
        if (sourceName && sourceSubstitutions.value(*sourceName).isObject())
            bound.append({name, *sourceName});
    }
    std::sort(bound.begin(), bound.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    return bound;
}

QHash<QString, double> argumentsOf(const QJsonObject &localization, bool byPosition)
{
    return argumentsIn(localization.value(Member::substitutions).toObject(),
                       templateOf(localization, false).value_or(QString()), byPosition);
}

bool isWritable(const QJsonObject &sourceLocalization)
{
    if (!casesWritable(sourceLocalization.value(Member::variations).toObject(), 1))
        return false;
    const QJsonObject substitutions = sourceLocalization.value(Member::substitutions).toObject();
    return std::all_of(substitutions.begin(), substitutions.end(), [](const QJsonValue &substitution) {
        return casesWritable(substitution.toObject().value(Member::variations).toObject(), 0);
    });
}

QStringList unwritableKeys(const QJsonObject &strings, const SourceCodes &codes)
{
    QStringList unwritable;
    for (const QString &key : keysInOrder(strings)) {
        const std::optional<QJsonObject> source = sourceLocalization(strings.value(key).toObject(), codes);
        if (source && !isWritable(*source))
            unwritable.append(key);
    }
    return unwritable;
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
    const QString own = type + u'.' + caseName;
    return within ? within->type + u'.' + within->caseName + u'.' + own : own;
}

std::optional<Place> Place::fromPath(const QString &path)
{
    if (path == kTemplatePath)
        return Place{Kind::substitutionTemplate, {}, {}, {}, {}};
    const QStringList pieces = path.split(u'.', Qt::SkipEmptyParts);
    if (pieces.size() >= 4 && pieces[0] == QStringLiteral("sub"))
        return Place{Kind::substitutionCase, pieces[1], pieces[2], pieces[3], {}};
    if (pieces.size() == 2)
        return Place{Kind::variation, {}, pieces[0], pieces[1], {}};
    if (pieces.size() == 4)
        return Place{Kind::variation, {}, pieces[2], pieces[3], Within{pieces[0], pieces[1]}};
    return std::nullopt;
}

std::optional<QString> translationAt(const std::optional<Place> &place, const QJsonObject &localization)
{
    if (!place || place->kind == Place::Kind::substitutionTemplate)
        return translatedText(localization);
    QStringList steps;
    if (place->kind == Place::Kind::substitutionCase)
        steps << Member::substitutions << place->substitution;
    if (place->within)
        steps << Member::variations << place->within->type << place->within->caseName;
    steps << Member::variations << place->type << place->caseName;
    QJsonObject current = localization;
    for (const QString &step : std::as_const(steps)) {
        const auto next = objectMember(current, step);
        if (!next)
            return std::nullopt;
        current = *next;
    }
    return translatedText(current);
}

QList<std::pair<QString, QString>> translatedForms(const Place &place, const QJsonObject &localization)
{
    Place form = place;
    QString *category = place.type == kPlural                           ? &form.caseName
                        : place.within && place.within->type == kPlural ? &form.within->caseName
                                                                        : nullptr;
    if (!category)
        return {};
    QList<std::pair<QString, QString>> forms;
    for (const QString &name : PluralCategories::names()) {
        *category = name;
        if (const auto text = translationAt(form, localization); text && !text->isEmpty())
            forms.append({name, *text});
    }
    return forms;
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
    QList<TextLocation> locations;
    for (const QString &key : keysInOrder(strings)) {
        const QJsonObject entry = strings.value(key).toObject();
        const std::optional<QJsonObject> kept =
            target.keepsTranslations
                ? objectMember(entry.value(Member::localizations).toObject(), target.code)
                : std::nullopt;
        const qsizetype first = locations.size();
        appendEntryLocations(locations, key, entry, codes, kept, target);
        // A text the target holds translated as empty is meant so.
        if (kept)
            locations.erase(std::remove_if(locations.begin() + first, locations.end(),
                                           [&](const TextLocation &location) {
                                               const auto text = translationAt(location.place, *kept);
                                               return text && text->isEmpty();
                                           }),
                            locations.end());
    }
    return locations;
}

} // namespace XcStringsCatalogue
