#include "JSONSkeletonReconstructor.h"

#include "Drellin/Services/SkeletonReconstructors/TextSkeletonReconstructor.h"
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

QJsonObject caseObject(const QString &text)
{
    return QJsonObject{{Member::stringUnit, translatedStringUnit(text)}};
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

// Sets the case object at map[first][second]; a later entry for the same place wins.
void setNested(QHash<QString, QJsonObject> &map, const QString &first, const QString &second,
               const QJsonValue &value)
{
    QJsonObject inner = map.value(first);
    inner.insert(second, value);
    map.insert(first, inner);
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
    QJsonObject catalogue = skeletonJSON;
    QJsonObject strings = catalogue.value(Member::strings).toObject();
    const XcStringsCatalogue::SourceCodes sourceCodes =
        XcStringsCatalogue::sourceCodes(skeletonJSON, sourceLanguage);

    // The skeleton is the catalogue the working file was made from, so its locations give every
    // unit id's key and place exactly. The n-th unit with an id takes the n-th location with it.
    QHash<QString, QList<XcStringsCatalogue::TextLocation>> locationsById;
    for (XcStringsCatalogue::TextLocation &location :
         XcStringsCatalogue::extractLocations(strings, sourceCodes))
        locationsById[location.unitId()].append(std::move(location));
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
            const XcStringsCatalogue::TextLocation &location = recorded->at(occurrence);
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
        const QList<VariationTarget> &entries = groups[key];
        QJsonObject entry = strings.value(key).toObject();
        QJsonObject localizations = entry.value(Member::localizations).toObject();

        const bool anyPath =
            std::any_of(entries.begin(), entries.end(), [](const VariationTarget &e) { return e.hasPath; });
        if (!anyPath) {
            localizations.insert(targetLanguage, QJsonObject{{Member::stringUnit,
                                                              translatedStringUnit(entries.first().target)}});
        } else {
            const auto source = XcStringsCatalogue::sourceLocalization(entry, sourceCodes);
            const std::optional<QJsonObject> sourceSubstitutions =
                source ? JSONSourceFile::objectMember(*source, Member::substitutions) : std::nullopt;
            localizations.insert(targetLanguage,
                                 buildXcStringsLocalizationDict(entries, sourceSubstitutions));
        }
        entry.insert(Member::localizations, localizations);
        strings.insert(key, entry);
    }
    catalogue.insert(Member::strings, strings);
    return catalogue;
}

QJsonObject JSONSkeletonReconstructor::buildXcStringsLocalizationDict(
    const QList<VariationTarget> &entries, const std::optional<QJsonObject> &originalSubstitutions)
{
    using Kind = XcStringsCatalogue::Place::Kind;
    QJsonObject result;
    QHash<QString, QJsonObject> variations;                    // type -> (case -> case object)
    QHash<QString, QHash<QString, QJsonObject>> substitutions; // name -> type -> (case -> case object)
    QStringList substitutionOrder;

    for (const VariationTarget &entry : entries) {
        if (!entry.hasPath)
            return QJsonObject{{Member::stringUnit, translatedStringUnit(entry.target)}};
        if (!entry.place)
            continue;
        const XcStringsCatalogue::Place &place = *entry.place;
        switch (place.kind) {
        case Kind::substitutionTemplate:
            result.insert(Member::stringUnit, translatedStringUnit(entry.target));
            break;
        case Kind::substitutionCase:
            if (!substitutions.contains(place.substitution))
                substitutionOrder.append(place.substitution);
            setNested(substitutions[place.substitution], place.type, place.caseName,
                      caseObject(entry.target));
            break;
        case Kind::variation:
            setNested(variations, place.type, place.caseName, caseObject(entry.target));
            break;
        }
    }

    if (!variations.isEmpty()) {
        QJsonObject variationsObject;
        for (auto it = variations.cbegin(); it != variations.cend(); ++it)
            variationsObject.insert(it.key(), it.value());
        result.insert(Member::variations, variationsObject);
    }
    if (!substitutions.isEmpty()) {
        QJsonObject substitutionsObject;
        for (const QString &name : std::as_const(substitutionOrder)) {
            QJsonObject substitution;
            if (originalSubstitutions) {
                const QJsonValue original = originalSubstitutions->value(name);
                if (original.isObject())
                    substitution = original.toObject();
            }
            QJsonObject types;
            const QHash<QString, QJsonObject> &byType = substitutions[name];
            for (auto it = byType.cbegin(); it != byType.cend(); ++it)
                types.insert(it.key(), it.value());
            substitution.insert(Member::variations, types);
            substitutionsObject.insert(name, substitution);
        }
        result.insert(Member::substitutions, substitutionsObject);
    }
    return result;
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
