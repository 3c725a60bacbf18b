#include "JSONSkeletonReconstructor.h"

#include "Drellin/Models/XLIFFMarkup.h"
#include "Drellin/Services/SkeletonReconstructors/TextSkeletonReconstructor.h"
#include "Drellin/Utilities/ConsoleOutput.h"
#include "Drellin/Utilities/XLIFFStrategies/JSONSourceFile.h"
#include "Drellin/Utilities/XLIFFStrategies/XcStringsCatalogue.h"

#include <QHash>

#include <limits>

namespace {

namespace Member = XcStringsCatalogue::Member;

QJsonObject translatedStringUnit(const QString &text)
{
    return QJsonObject{{QStringLiteral("state"), QStringLiteral("translated")},
                       {QStringLiteral("value"), text}};
}

// A decimal array position: an optional sign, then digits only (leading zeros allowed).
std::optional<qsizetype> parseIndex(const QString &piece)
{
    qsizetype start = 0;
    bool negative = false;
    if (!piece.isEmpty() && (piece[0] == u'+' || piece[0] == u'-')) {
        negative = piece[0] == u'-';
        start = 1;
    }
    if (start >= piece.size())
        return std::nullopt;
    qint64 value = 0;
    for (qsizetype i = start; i < piece.size(); ++i) {
        const QChar c = piece[i];
        if (c < u'0' || c > u'9')
            return std::nullopt;
        if (value > (std::numeric_limits<qint64>::max() - 9) / 10)
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    return negative ? -value : value;
}

} // namespace

JSONSkeletonReconstructor::ParsedUnitId JSONSkeletonReconstructor::parseUnitId(const QString &unitId)
{
    const qsizetype separator = unitId.lastIndexOf(QStringLiteral("::"));
    if (separator < 0)
        return {unitId, std::nullopt};
    const QString rest = unitId.mid(separator + 2);
    if (rest.startsWith(QStringLiteral("plural.")) || rest.startsWith(QStringLiteral("device.")) ||
        rest.startsWith(QStringLiteral("sub.")))
        return {unitId.left(separator), rest};
    return {unitId, std::nullopt};
}

QJsonObject JSONSkeletonReconstructor::reconstructXcStrings(const QJsonObject &skeletonJSON,
                                                            const QList<XLIFFTranslationUnit> &units,
                                                            const QString &targetLanguage,
                                                            const QString &sourceLanguage)
{
    using XcStringsCatalogue::TextLocation;
    QJsonObject catalogue = skeletonJSON;
    QJsonObject strings = catalogue.value(Member::strings).toObject();
    const XcStringsCatalogue::SourceCodes sourceCodes =
        XcStringsCatalogue::sourceCodes(skeletonJSON, sourceLanguage);

    // The skeleton is the catalogue the working file was made from, so its locations give every
    // unit id's key and place exactly. The n-th unit with an id takes the n-th location with it.
    // A working file made without the existing translations names the substitutions of a kept
    // template by the source's names, so those locations find their units as well.
    XcStringsCatalogue::Target target =
        XcStringsCatalogue::target(skeletonJSON, sourceCodes, targetLanguage, true);
    QHash<QString, QList<TextLocation>> locationsById;
    for (TextLocation &location : XcStringsCatalogue::extractLocations(strings, sourceCodes, target))
        locationsById[location.unitId()].append(std::move(location));
    target.keepsTranslations = false;
    QHash<QString, QList<TextLocation>> sourceNamed;
    for (TextLocation &location : XcStringsCatalogue::extractLocations(strings, sourceCodes, target)) {
        if (!locationsById.contains(location.unitId()))
            sourceNamed[location.unitId()].append(std::move(location));
    }
    locationsById.insert(sourceNamed);
    QHash<QString, qsizetype> occurrences;

    QStringList keyOrder;
    QHash<QString, QList<VariationTarget>> groups;
    for (const XLIFFTranslationUnit &unit : units) {
        const qsizetype occurrence = occurrences[unit.id]++;
        if (!unit.target)
            continue;
        QString key;
        VariationTarget placed{false, std::nullopt, *unit.target};
        const auto recorded = locationsById.constFind(unit.id);
        if (recorded != locationsById.cend() && occurrence < recorded->size()) {
            const TextLocation &location = recorded->at(occurrence);
            key = location.key;
            placed.hasPath = location.place.has_value();
            placed.place = location.place;
        } else {
            // A unit the skeleton does not know (it was converted again since): read its id.
            const ParsedUnitId parsed = parseUnitId(unit.id);
            key = parsed.key;
            placed.hasPath = parsed.variationPath.has_value();
            if (parsed.variationPath)
                placed.place = XcStringsCatalogue::Place::fromPath(*parsed.variationPath);
        }
        auto group = groups.find(key);
        if (group == groups.end()) {
            keyOrder.append(key);
            group = groups.insert(key, {});
        }
        group->append(std::move(placed));
    }

    for (const QString &key : std::as_const(keyOrder)) {
        QJsonObject entry = strings.value(key).toObject();
        QJsonObject localizations = entry.value(Member::localizations).toObject();
        const auto source = XcStringsCatalogue::sourceLocalization(entry, sourceCodes);
        const std::optional<QJsonObject> sourceSubstitutions =
            source ? JSONSourceFile::objectMember(*source, Member::substitutions) : std::nullopt;
        const std::optional<QJsonObject> localization =
            mergedLocalization(localizations.value(target.code).toObject(), groups[key], sourceSubstitutions);
        if (!localization) {
            printLine(QStringLiteral("String catalogue: \"") + key +
                      QStringLiteral("\" left as it was for ") + target.code +
                      QStringLiteral(": its template would name a substitution it lacks"));
            continue;
        }
        localizations.insert(target.code, *localization);
        entry.insert(Member::localizations, localizations);
        strings.insert(key, entry);
    }
    catalogue.insert(Member::strings, strings);
    return catalogue;
}

std::optional<QJsonObject>
JSONSkeletonReconstructor::mergedLocalization(QJsonObject localization, const QList<VariationTarget> &entries,
                                              const std::optional<QJsonObject> &sourceSubstitutions)
{
    using Kind = XcStringsCatalogue::Place::Kind;
    // A group that mixes a plain unit with cases is written as the first plain unit.
    const auto plain =
        std::find_if(entries.begin(), entries.end(), [](const VariationTarget &e) { return !e.hasPath; });
    if (plain != entries.end()) {
        writeStringUnit(localization, plain->target);
        return localization;
    }

    bool touchesTemplate = false;
    for (const VariationTarget &entry : entries) {
        if (!entry.place)
            continue;
        const XcStringsCatalogue::Place &place = *entry.place;
        switch (place.kind) {
        case Kind::substitutionTemplate:
            touchesTemplate = true;
            writeStringUnit(localization, entry.target);
            break;
        case Kind::substitutionCase: {
            touchesTemplate = true;
            QJsonObject substitutions = localization.value(Member::substitutions).toObject();
            const QJsonValue existing = substitutions.value(place.substitution);
            QJsonObject substitution;
            if (existing.isObject()) {
                substitution = existing.toObject();
            } else if (sourceSubstitutions && sourceSubstitutions->value(place.substitution).isObject()) {
                // A new substitution carries the source's argument number and format specifier.
                substitution = sourceSubstitutions->value(place.substitution).toObject();
                substitution.remove(Member::variations);
            }
            writeCase(substitution, place, entry.target);
            substitutions.insert(place.substitution, substitution);
            localization.insert(Member::substitutions, substitutions);
            break;
        }
        case Kind::variation:
            writeCase(localization, place, entry.target);
            break;
        }
    }

    if (touchesTemplate) {
        const QJsonValue templateText =
            localization.value(Member::stringUnit).toObject().value(Member::value);
        const QJsonObject substitutions = localization.value(Member::substitutions).toObject();
        for (const QString &name : XcStringsCatalogue::substitutionReferences(templateText.toString())) {
            if (!substitutions.value(name).isObject())
                return std::nullopt;
        }
    }
    return localization;
}

void JSONSkeletonReconstructor::writeStringUnit(QJsonObject &holder, const QString &text)
{
    // A translation taken over from the catalogue reads back without the characters a working
    // file cannot carry; the catalogue's own text stays then.
    const std::optional<QString> existing = XcStringsCatalogue::translatedText(holder);
    if (existing && XLIFFMarkup::escaped(*existing) == XLIFFMarkup::escaped(text))
        return;
    holder.insert(Member::stringUnit, translatedStringUnit(text));
}

void JSONSkeletonReconstructor::writeCase(QJsonObject &holder, const XcStringsCatalogue::Place &place,
                                          const QString &text)
{
    QJsonObject variations = holder.value(Member::variations).toObject();
    QJsonObject cases = variations.value(place.type).toObject();
    QJsonObject caseObject = cases.value(place.caseName).toObject();
    writeStringUnit(caseObject, text);
    cases.insert(place.caseName, caseObject);
    variations.insert(place.type, cases);
    holder.insert(Member::variations, variations);
}

QJsonObject JSONSkeletonReconstructor::reconstructGoogleDoc(const QJsonObject &skeletonJSON,
                                                            const QList<ManifestEntry> &manifest,
                                                            const QList<XLIFFTranslationUnit> &units)
{
    // Only real translations are written: a unit still without one (or with an empty one) keeps
    // the document's own text at its place, so nothing untranslated disappears from the export.
    QHash<QString, QString> texts;
    for (const XLIFFTranslationUnit &unit : units) {
        if (unit.target && !unit.target->isEmpty())
            texts.insert(unit.id, *unit.target);
        else
            texts.remove(unit.id);
    }

    QJsonObject document = skeletonJSON;
    for (const ManifestEntry &entry : manifest) {
        const auto text = texts.constFind(entry.unitId);
        if (text != texts.cend())
            updateValueAtPath(document, entry.jsonPath, *text);
    }
    return document;
}

void JSONSkeletonReconstructor::updateValueAtPath(QJsonObject &object, const QStringList &path,
                                                  const QJsonValue &newValue)
{
    if (path.isEmpty())
        return;
    const QString &first = path.first();
    if (path.size() == 1) {
        object.insert(first, newValue);
        return;
    }
    const QJsonValue member = object.value(first);
    const QStringList rest = path.mid(1);
    if (member.isObject()) {
        QJsonObject child = member.toObject();
        updateValueAtPath(child, rest, newValue);
        object.insert(first, child);
    } else if (member.isArray()) {
        QJsonArray child = member.toArray();
        updateValueInArray(child, rest, newValue);
        object.insert(first, child);
    }
}

void JSONSkeletonReconstructor::updateValueInArray(QJsonArray &array, const QStringList &path,
                                                   const QJsonValue &newValue)
{
    if (path.isEmpty())
        return;
    const std::optional<qsizetype> index = parseIndex(path.first());
    if (!index || *index < 0 || *index >= array.size())
        return;
    if (path.size() == 1) {
        array.replace(*index, newValue);
        return;
    }
    const QJsonValue element = array.at(*index);
    const QStringList rest = path.mid(1);
    if (element.isObject()) {
        QJsonObject child = element.toObject();
        updateValueAtPath(child, rest, newValue);
        array.replace(*index, child);
    } else if (element.isArray()) {
        QJsonArray child = element.toArray();
        updateValueInArray(child, rest, newValue);
        array.replace(*index, child);
    }
}

QJsonObject JSONSkeletonReconstructor::reconstructAppStoreConnect(const QJsonObject &skeletonJSON,
                                                                  const QList<XLIFFTranslationUnit> &units,
                                                                  bool useSource)
{
    const QString fieldKey = QStringLiteral("field");
    const QString textKey = QStringLiteral("text");
    if (!skeletonJSON.contains(fieldKey) || !skeletonJSON.contains(textKey))
        return skeletonJSON;
    const TextRangeMapping rebuilt =
        TextSkeletonReconstructor::reconstruct(skeletonJSON.value(textKey).toString(), units, useSource);
    return QJsonObject{{skeletonJSON.value(fieldKey).toString(), rebuilt.fullText}};
}
