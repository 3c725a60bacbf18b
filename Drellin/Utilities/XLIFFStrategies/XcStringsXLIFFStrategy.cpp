#include "XcStringsXLIFFStrategy.h"

#include "Drellin/Models/Configuration.h"
#include "Drellin/Models/XLIFFFile.h"
#include "Drellin/Services/SkeletonService.h"
#include "Drellin/Utilities/SortedJSONWriter.h"
#include "Drellin/Utilities/XLIFFStrategies/JSONSourceFile.h"
#include "Drellin/Utilities/XLIFFStrategies/WorkingFileExport.h"
#include "Drellin/Utilities/XLIFFStrategies/XcStringsCatalogue.h"
#include "Drellin/Utilities/XLIFFStreamWriter.h"

#include <QFileInfo>

namespace {

namespace Member = XcStringsCatalogue::Member;

using JSONSourceFile::objectMember;

// The "strings" member; a member of another type makes the catalogue unusable rather than empty.
QJsonObject stringsOf(const QJsonObject &catalogue, const QString &path)
{
    const QJsonValue strings = catalogue.value(Member::strings);
    if (strings.isUndefined())
        return {};
    if (!strings.isObject())
        JSONSourceFile::throwInvalidContent(path, QStringLiteral("\"strings\" is not an object"));
    return strings.toObject();
}

// The language the catalogue's "sourceLanguage" names.
std::optional<Constants::Language> declaredLanguage(const QJsonObject &catalogue)
{
    const QJsonValue code = catalogue.value(QStringLiteral("sourceLanguage"));
    if (!code.isString())
        return std::nullopt;
    return Constants::languageFromCode(code.toString());
}

// A text of the translation as a note quotes it: in double quotes, with a quote or backslash of its
// own after a backslash, so that the worker reads it back whole.
QString quoted(const QString &text)
{
    QString escaped = text;
    escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
    return u'"' + escaped + u'"';
}

// The forms the translation holds of the plural variation of a form it lacks, and the template they
// are written in. A translation may have moved the source template's words into its forms, so a
// form written from the bare source alone would lose them; the worker's check reads them back.
QString ownForms(const XcStringsCatalogue::Place &place, const QJsonObject &kept)
{
    const QList<std::pair<QString, QString>> forms = XcStringsCatalogue::translatedForms(place, kept);
    if (forms.isEmpty())
        return {};
    QStringList named;
    for (const auto &[category, text] : forms)
        named.append(u'\'' + category + QStringLiteral("' ") + quoted(text));
    QString sentence =
        QStringLiteral(
            "The translation's own forms of this variation, which this one is written like, are ") +
        named.join(QStringLiteral(", "));
    const auto templateText = place.kind == XcStringsCatalogue::Place::Kind::substitutionCase
                                  ? XcStringsCatalogue::templateOf(kept, true)
                                  : std::nullopt;
    if (templateText)
        sentence += QStringLiteral(", in its template ") + quoted(*templateText);
    return sentence + u'.';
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

    // Only the parsed catalogue is kept: what is extracted depends on the target language.
    QJsonObject catalogue;
    if (const auto cached = documentCache().find(key)) {
        catalogue = cached->json;
    } else {
        catalogue = JSONSourceFile::readObject(from);
        documentCache().insert(key, {catalogue, {}});
    }
    const QJsonObject strings = stringsOf(catalogue, from);
    const XcStringsCatalogue::SourceCodes sourceCodes =
        XcStringsCatalogue::sourceCodes(catalogue, sourceCode);
    const XcStringsCatalogue::Target target =
        XcStringsCatalogue::target(catalogue, sourceCodes, targetCode, m_untranslatedOnly);
    m_textLocations = XcStringsCatalogue::extractLocations(strings, sourceCodes, target);

    SkeletonService::shared().storeSkeletonFile(sourceURL, fileId);
    const QString skeletonReference = JSONSourceFile::skeletonReference(fileId, from);

    const QList<std::optional<QString>> existingTargets =
        m_untranslatedOnly ? buildExistingTargetLookup(m_textLocations, strings, target.code)
                           : QList<std::optional<QString>>(m_textLocations.size());

    XLIFFStreamWriter writer(outputURL, QFileInfo(from).fileName(), sourceCode, targetCode);
    for (qsizetype i = 0; i < m_textLocations.size(); ++i) {
        const TextLocation &location = m_textLocations[i];
        const std::optional<QJsonObject> lacking = m_untranslatedOnly && !existingTargets[i]
                                                       ? keptLocalization(strings, location.key, target.code)
                                                       : std::nullopt;
        writer.writeUnit(location.unitId(), location.content, existingTargets[i],
                         buildNote(location, targetLanguage, lacking));
    }
    writer.setExternalSkeleton(skeletonReference);
    return writer.finalize();
}

QByteArray XcStringsXLIFFStrategy::exportContents(const QUrl &workingFileURL)
{
    const XLIFFFile file = WorkingFileExport::exportableFile(workingFileURL);
    SkeletonService &skeletons = SkeletonService::shared();
    const JSONSkeletonReconstructor::XcStringsRebuild rebuilt = skeletons.reconstructXcStringsForExport(
        skeletons.resolveSkeletonURL(*file.externalSkeletonHref), file.body.translationUnits,
        file.targetLanguage, file.sourceLanguage);
    m_keysLeftAsTheyWere = rebuilt.keysLeftAsTheyWere;
    return SortedJSONWriter::write(rebuilt.catalogue);
}

std::optional<Constants::Language> XcStringsXLIFFStrategy::detectSourceLanguage(const QUrl &url)
{
    try {
        return declaredLanguage(JSONSourceFile::readObject(url.toLocalFile()));
    } catch (const LirnError &) {
        return std::nullopt;
    }
}

QStringList XcStringsXLIFFStrategy::untranslatableKeys(const QUrl &url)
{
    const QString path = url.toLocalFile();
    const QJsonObject catalogue = JSONSourceFile::readObject(path);
    // A catalogue's file takes its declared language as its source when it is taken in.
    const QString sourceCode =
        Constants::rawValue(declaredLanguage(catalogue).value_or(Configuration().sourceLanguage()));
    return XcStringsCatalogue::unwritableKeys(stringsOf(catalogue, path),
                                              XcStringsCatalogue::sourceCodes(catalogue, sourceCode));
}

QList<std::optional<QString>> XcStringsXLIFFStrategy::buildExistingTargetLookup(
    const QList<TextLocation> &locations, const QJsonObject &stringsDict, const QString &targetLanguageCode)
{
    QList<std::optional<QString>> lookup;
    lookup.reserve(locations.size());
    for (const TextLocation &location : locations) {
        const auto target = keptLocalization(stringsDict, location.key, targetLanguageCode);
        lookup.append(target ? XcStringsCatalogue::translationAt(location.place, *target) : std::nullopt);
    }
    return lookup;
}

std::optional<QJsonObject> XcStringsXLIFFStrategy::keptLocalization(const QJsonObject &stringsDict,
                                                                    const QString &key,
                                                                    const QString &targetLanguageCode)
{
    const auto entry = objectMember(stringsDict, key);
    const auto localizations = entry ? objectMember(*entry, Member::localizations) : std::nullopt;
    return localizations ? objectMember(*localizations, targetLanguageCode) : std::nullopt;
}

std::optional<QString> XcStringsXLIFFStrategy::buildNote(const TextLocation &location,
                                                         Constants::Language targetLanguage,
                                                         const std::optional<QJsonObject> &lacking)
{
    using Kind = XcStringsCatalogue::Place::Kind;
    const auto &place = location.place;
    if (!place)
        return std::nullopt;
    if (place->kind == Kind::substitutionTemplate)
        return QStringLiteral(
            "Template string with substitution placeholders. Translate the fixed text; keep "
            "format specifiers like %#@...@ and %lld intact.");

    QStringList descriptions;
    if (place->kind == Kind::substitutionCase)
        descriptions.append(QStringLiteral("substitution '") + place->substitution + u'\'');
    const auto describe = [&descriptions](const QString &type, const QString &caseName) {
        if (type == QStringLiteral("plural"))
            descriptions.append(QStringLiteral("plural form '") + caseName + u'\'');
        else if (type == QStringLiteral("device"))
            descriptions.append(QStringLiteral("device '") + caseName + u'\'');
    };
    if (place->within)
        describe(place->within->type, place->within->caseName);
    describe(place->type, place->caseName);
    if (descriptions.isEmpty())
        return std::nullopt;
    QString note = QStringLiteral("Variation: ") + descriptions.join(QStringLiteral(", ")) +
                   QStringLiteral(". Key: ") + location.key;
    // The plural form the text is written in: the place's own, or the one its device case is within.
    const QString plural = QStringLiteral("plural");
    const QString category = place->type == plural                            ? place->caseName
                             : place->within && place->within->type == plural ? place->within->caseName
                                                                              : QString();
    // The model must know which numbers the form it writes is for, and the worker's check reads them
    // from the note's end: a form for one number may say it in words, one for several must show it.
    // An explicit zero form is shown for 0 whatever the language's own plural rules say.
    const QList<double> numbers = location.pluralForm                  ? location.pluralForm->numbers
                                  : category == QStringLiteral("zero") ? QList<double>{0.0}
                                                                       : QList<double>{};
    const QString form =
        Constants::name(targetLanguage) + QStringLiteral(" plural form '") + category + u'\'';
    const QString usedFor =
        QStringLiteral(", used for numbers such as ") + PluralCategories::examples(numbers) + u'.';
    QStringList sentences;
    // The source language has no such form, so its general form is given.
    const bool standsIn = location.pluralForm && location.pluralForm->standsIn;
    if (standsIn)
        sentences.append(QStringLiteral("The source has no '") + category +
                         QStringLiteral("' form; its 'other' form is given."));
    if (lacking) {
        if (const QString forms = ownForms(*place, *lacking); !forms.isEmpty())
            sentences.append(forms);
    }
    // The 'other' form is for every number the others are not.
    if (standsIn || (numbers.size() > 1 && category != QStringLiteral("other")))
        sentences.append(QStringLiteral("Write the ") + form + usedFor);
    else if (numbers.size() == 1)
        sentences.append(QStringLiteral("This form is used for the number ") +
                         PluralCategories::examples(numbers) + u'.');
    if (!sentences.isEmpty())
        note += QStringLiteral(". ") + sentences.join(u' ');
    return note;
}
