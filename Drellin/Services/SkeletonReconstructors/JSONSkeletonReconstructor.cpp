#include "JSONSkeletonReconstructor.h"

#include "Drellin/Services/SkeletonReconstructors/TextSkeletonReconstructor.h"
#include "Drellin/Utilities/XLIFFStrategies/JSONSourceFile.h"
#include "Drellin/Utilities/XLIFFStrategies/XcStringsCatalogue.h"

#include <QHash>

#include <limits>

namespace {

const QString kStringUnit = QStringLiteral("stringUnit");
const QString kVariations = QStringLiteral("variations");
const QString kSubstitutions = QStringLiteral("substitutions");
const QString kLocalizations = QStringLiteral("localizations");
const QString kTemplatePath = QStringLiteral("sub._template");

QJsonObject translatedStringUnit(const QString &text)
{
    return QJsonObject{{QStringLiteral("state"), QStringLiteral("translated")},
                       {QStringLiteral("value"), text}};
}

QJsonObject caseObject(const QString &text)
{
    return QJsonObject{{kStringUnit, translatedStringUnit(text)}};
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
    QStringList keyOrder;
    QHash<QString, QList<VariationTarget>> groups;
    for (const XLIFFTranslationUnit &unit : units) {
        if (!unit.target)
            continue;
        const ParsedUnitId parsed = parseUnitId(unit.id);
        auto group = groups.find(parsed.key);
        if (group == groups.end()) {
            keyOrder.append(parsed.key);
            group = groups.insert(parsed.key, {});
        }
        group->append({parsed.variationPath, *unit.target});
    }

    QJsonObject catalogue = skeletonJSON;
    const XcStringsCatalogue::SourceCodes sourceCodes =
        XcStringsCatalogue::sourceCodes(skeletonJSON, sourceLanguage);
    QJsonObject strings = catalogue.value(QStringLiteral("strings")).toObject();
    for (const QString &key : std::as_const(keyOrder)) {
        const QList<VariationTarget> &entries = groups[key];
        QJsonObject entry = strings.value(key).toObject();
        QJsonObject localizations = entry.value(kLocalizations).toObject();

        const bool anyPath = std::any_of(entries.begin(), entries.end(),
                                         [](const VariationTarget &e) { return e.path.has_value(); });
        if (!anyPath) {
            localizations.insert(targetLanguage,
                                 QJsonObject{{kStringUnit, translatedStringUnit(entries.first().target)}});
        } else {
            const auto source = XcStringsCatalogue::sourceLocalization(entry, sourceCodes);
            const std::optional<QJsonObject> sourceSubstitutions =
                source ? JSONSourceFile::objectMember(*source, kSubstitutions) : std::nullopt;
            localizations.insert(targetLanguage,
                                 buildXcStringsLocalizationDict(entries, sourceSubstitutions));
        }
        entry.insert(kLocalizations, localizations);
        strings.insert(key, entry);
    }
    catalogue.insert(QStringLiteral("strings"), strings);
    return catalogue;
}

QJsonObject JSONSkeletonReconstructor::buildXcStringsLocalizationDict(
    const QList<VariationTarget> &entries, const std::optional<QJsonObject> &originalSubstitutions)
{
    QJsonObject result;
    QHash<QString, QJsonObject> variations;                    // type -> (case -> case object)
    QHash<QString, QHash<QString, QJsonObject>> substitutions; // name -> type -> (case -> case object)
    QStringList substitutionOrder;

    for (const VariationTarget &entry : entries) {
        if (!entry.path)
            return QJsonObject{{kStringUnit, translatedStringUnit(entry.target)}};
        if (*entry.path == kTemplatePath) {
            result.insert(kStringUnit, translatedStringUnit(entry.target));
            continue;
        }
        const QStringList pieces = entry.path->split(u'.', Qt::SkipEmptyParts);
        if (pieces.size() >= 4 && pieces[0] == QStringLiteral("sub")) {
            if (!substitutions.contains(pieces[1]))
                substitutionOrder.append(pieces[1]);
            setNested(substitutions[pieces[1]], pieces[2], pieces[3], caseObject(entry.target));
        } else if (pieces.size() == 2) {
            setNested(variations, pieces[0], pieces[1], caseObject(entry.target));
        }
    }

    if (!variations.isEmpty()) {
        QJsonObject variationsObject;
        for (auto it = variations.cbegin(); it != variations.cend(); ++it)
            variationsObject.insert(it.key(), it.value());
        result.insert(kVariations, variationsObject);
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
            substitution.insert(kVariations, types);
            substitutionsObject.insert(name, substitution);
        }
        result.insert(kSubstitutions, substitutionsObject);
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
