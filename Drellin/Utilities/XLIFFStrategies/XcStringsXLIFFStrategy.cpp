#include "XcStringsXLIFFStrategy.h"

#include "Drellin/Models/XLIFFDocument.h"
#include "Drellin/Services/SkeletonService.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Drellin/Utilities/XLIFFStrategies/JSONSourceFile.h"
#include "Drellin/Utilities/XLIFFStrategies/WorkingFileExport.h"
#include "Drellin/Utilities/XLIFFStrategies/XcStringsCatalogue.h"
#include "Drellin/Utilities/XLIFFStreamWriter.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace {

using JSONSourceFile::objectMember;

const QString kStrings = QStringLiteral("strings");
const QString kLocalizations = QStringLiteral("localizations");
const QString kStringUnit = QStringLiteral("stringUnit");
const QString kVariations = QStringLiteral("variations");
const QString kSubstitutions = QStringLiteral("substitutions");
const QString kValue = QStringLiteral("value");
const QString kTemplatePath = QStringLiteral("sub._template");

// The "strings" member; a member of another type makes the catalogue unusable rather than empty.
QJsonObject stringsOf(const QJsonObject &catalogue, const QString &path)
{
    const QJsonValue strings = catalogue.value(kStrings);
    if (strings.isUndefined())
        return {};
    if (!strings.isObject())
        JSONSourceFile::throwInvalidContent(path, QStringLiteral("\"strings\" is not an object"));
    return strings.toObject();
}

} // namespace

XcStringsXLIFFStrategy::XcStringsXLIFFStrategy(bool untranslatedOnly)
    : m_untranslatedOnly(untranslatedOnly)
{}

JSONSourceFile::DocumentCache<XcStringsXLIFFStrategy::TextLocation> &XcStringsXLIFFStrategy::documentCache()
{
    static JSONSourceFile::DocumentCache<TextLocation> cache;
    return cache;
}

int XcStringsXLIFFStrategy::writeXLIFF(const QUrl &sourceURL, const QUrl &outputURL,
                                       Constants::Language sourceLanguage, Constants::Language targetLanguage,
                                       std::optional<Constants::TokenUnit> /*tokenUnit*/)
{
    const QString from = sourceURL.toLocalFile();
    const QString fileId = SkeletonService::extractFileId(outputURL);
    const QString sourceCode = Constants::rawValue(sourceLanguage);
    const QString targetCode = Constants::rawValue(targetLanguage);
    const QString key = JSONSourceFile::cacheKey(from, sourceCode);

    const auto cached = documentCache().find(key);

    QJsonObject catalogue;
    if (cached) {
        catalogue = cached->json;
        m_textLocations = cached->locations;
    } else {
        catalogue = JSONSourceFile::readObject(from);
        m_textLocations = extractLocations(stringsOf(catalogue, from),
                                           XcStringsCatalogue::sourceCodes(catalogue, sourceCode));
        documentCache().insert(key, {catalogue, m_textLocations});
    }

    SkeletonService::shared().storeSkeletonFile(sourceURL, fileId);
    const QString skeletonReference = JSONSourceFile::skeletonReference(fileId, from);

    QHash<QString, QString> existingTargets;
    if (m_untranslatedOnly)
        existingTargets =
            buildExistingTargetLookup(m_textLocations, catalogue.value(kStrings).toObject(), targetCode);

    XLIFFStreamWriter writer(outputURL, QFileInfo(from).fileName(), sourceCode, targetCode);
    for (const TextLocation &location : std::as_const(m_textLocations)) {
        const QString id = unitId(location);
        const auto existing = existingTargets.constFind(id);
        const std::optional<QString> target =
            existing != existingTargets.cend() ? std::optional<QString>(*existing) : std::nullopt;
        writer.writeUnit(id, location.content, target, buildNote(location));
    }
    writer.setExternalSkeleton(skeletonReference);
    return writer.finalize();
}

QByteArray XcStringsXLIFFStrategy::exportContents(const QUrl &workingFileURL)
{
    const XLIFFFile file = WorkingFileExport::exportableFile(workingFileURL);
    SkeletonService &skeletons = SkeletonService::shared();
    return skeletons.reconstructForExport(skeletons.resolveSkeletonURL(*file.externalSkeletonHref),
                                          std::nullopt, Constants::TextMimeType::xcstrings,
                                          file.body.translationUnits, file.targetLanguage,
                                          file.sourceLanguage);
}

std::optional<Constants::Language> XcStringsXLIFFStrategy::detectSourceLanguage(const QUrl &url)
{
    try {
        const QJsonValue code =
            JSONSourceFile::readObject(url.toLocalFile()).value(QStringLiteral("sourceLanguage"));
        if (!code.isString())
            return std::nullopt;
        return Constants::languageFromCode(code.toString());
    } catch (const LirnError &) {
        return std::nullopt;
    }
}

QList<XcStringsXLIFFStrategy::TextLocation>
XcStringsXLIFFStrategy::extractLocations(const QJsonObject &strings,
                                         const XcStringsCatalogue::SourceCodes &sourceCodes)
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

        const std::optional<QJsonObject> source = XcStringsCatalogue::sourceLocalization(entry, sourceCodes);
        if (!source) {
            locations.append({key, key, std::nullopt});
            continue;
        }

        if (!source->contains(kVariations) && !source->contains(kSubstitutions)) {
            const QJsonValue text = source->value(kStringUnit).toObject().value(kValue);
            locations.append({key, text.isString() ? text.toString() : key, std::nullopt});
            continue;
        }

        if (const auto variations = objectMember(*source, kVariations))
            locations.append(flattenVariations(key, *variations, std::nullopt));
        if (const auto substitutions = objectMember(*source, kSubstitutions)) {
            const QJsonValue templateText = source->value(kStringUnit).toObject().value(kValue);
            if (templateText.isString())
                locations.append({key, templateText.toString(), kTemplatePath});
            for (auto it = substitutions->begin(); it != substitutions->end(); ++it) {
                const auto substitutionVariations = objectMember(it.value().toObject(), kVariations);
                if (substitutionVariations)
                    locations.append(
                        flattenVariations(key, *substitutionVariations, QStringLiteral("sub.") + it.key()));
            }
        }
    }
    return locations;
}

QList<XcStringsXLIFFStrategy::TextLocation>
XcStringsXLIFFStrategy::flattenVariations(const QString &key, const QJsonObject &variations,
                                          const std::optional<QString> &pathPrefix)
{
    QList<TextLocation> locations;
    for (auto type = variations.begin(); type != variations.end(); ++type) {
        if (!type->isObject())
            continue;
        const QString typePath = pathPrefix ? *pathPrefix + u'.' + type.key() : type.key();
        const QJsonObject cases = type->toObject();
        for (auto variationCase = cases.begin(); variationCase != cases.end(); ++variationCase) {
            const QJsonValue text = variationCase->toObject().value(kStringUnit).toObject().value(kValue);
            if (text.isString() && !text.toString().isEmpty())
                locations.append({key, text.toString(), typePath + u'.' + variationCase.key()});
        }
    }
    return locations;
}

std::optional<QString> XcStringsXLIFFStrategy::validTranslation(const QJsonObject &object)
{
    const QJsonObject stringUnit = object.value(kStringUnit).toObject();
    if (stringUnit.value(QStringLiteral("state")).toString() != QStringLiteral("translated"))
        return std::nullopt;
    const QJsonValue value = stringUnit.value(kValue);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<QString> XcStringsXLIFFStrategy::existingTranslation(const TextLocation &location,
                                                                   const QJsonObject &localization)
{
    if (!location.variationPath || *location.variationPath == kTemplatePath)
        return validTranslation(localization);

    const QStringList pieces = location.variationPath->split(u'.', Qt::SkipEmptyParts);
    QStringList steps;
    if (pieces.size() >= 4 && pieces[0] == QStringLiteral("sub"))
        steps = {kSubstitutions, pieces[1], kVariations, pieces[2], pieces[3]};
    else if (pieces.size() == 2)
        steps = {kVariations, pieces[0], pieces[1]};
    else
        return std::nullopt;

    QJsonObject current = localization;
    for (const QString &step : std::as_const(steps)) {
        const auto next = objectMember(current, step);
        if (!next)
            return std::nullopt;
        current = *next;
    }
    return validTranslation(current);
}

QHash<QString, QString> XcStringsXLIFFStrategy::buildExistingTargetLookup(
    const QList<TextLocation> &locations, const QJsonObject &stringsDict, const QString &targetLanguageCode)
{
    QHash<QString, QString> lookup;
    for (const TextLocation &location : locations) {
        const auto entry = objectMember(stringsDict, location.key);
        const auto localizations = entry ? objectMember(*entry, kLocalizations) : std::nullopt;
        const auto target = localizations ? objectMember(*localizations, targetLanguageCode) : std::nullopt;
        if (!target)
            continue;
        if (const auto translation = existingTranslation(location, *target))
            lookup.insert(unitId(location), *translation);
    }
    return lookup;
}

std::optional<QString> XcStringsXLIFFStrategy::buildNote(const TextLocation &location)
{
    if (!location.variationPath)
        return std::nullopt;
    if (*location.variationPath == kTemplatePath)
        return QStringLiteral(
            "Template string with substitution placeholders. Translate the fixed text; keep "
            "format specifiers like %#@...@ and %lld intact.");

    const QStringList pieces = location.variationPath->split(u'.', Qt::SkipEmptyParts);
    QStringList descriptions;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const bool hasNext = i + 1 < pieces.size();
        if (!hasNext)
            break;
        const QString &word = pieces[i];
        const QString &next = pieces[i + 1];
        if (word == QStringLiteral("sub")) {
            if (next != QStringLiteral("_template"))
                descriptions.append(QStringLiteral("substitution '") + next + u'\'');
            ++i;
        } else if (word == QStringLiteral("plural")) {
            descriptions.append(QStringLiteral("plural form '") + next + u'\'');
            ++i;
        } else if (word == QStringLiteral("device")) {
            descriptions.append(QStringLiteral("device '") + next + u'\'');
            ++i;
        }
    }
    if (descriptions.isEmpty())
        return std::nullopt;
    return QStringLiteral("Variation: ") + descriptions.join(QStringLiteral(", ")) +
           QStringLiteral(". Key: ") + location.key;
}

QString XcStringsXLIFFStrategy::unitId(const TextLocation &location)
{
    return location.variationPath ? location.key + QStringLiteral("::") + *location.variationPath
                                  : location.key;
}
