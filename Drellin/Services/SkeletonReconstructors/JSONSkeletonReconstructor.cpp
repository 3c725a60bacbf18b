/*
 * Puts translated texts back into the JSON skeleton a document left behind. A string catalogue
 * takes the longest way: units are matched to their places, grouped by key, and each group is
 * merged into the target language's localization, which is replaced only if the result is whole. A
 * Google document follows the manifest's JSON paths instead, and an App Store Connect field is
 * rebuilt by the text reconstructor. QJsonObject and QJsonArray hand out copies, so throughout the
 * code a changed child has to be inserted into its parent again, from the innermost level
 * outwards.
 */
#include "JSONSkeletonReconstructor.h"

#include "Drellin/Services/SkeletonReconstructors/TextSkeletonReconstructor.h"
#include "Drellin/Utilities/ConsoleOutput.h"
#include "Drellin/Utilities/XLIFFStrategies/XcStringsCatalogue.h"

#include <QHash>
#include <QSet>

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
    // A sign alone, like an empty piece, is no number. "+07" gives 7 and "-1" gives -1, which the
    // caller has to refuse as a position.
    if (start >= piece.size())
        return std::nullopt;
    qint64 value = 0;
    for (qsizetype i = start; i < piece.size(); ++i) {
        const QChar c = piece[i];
        if (c < u'0' || c > u'9')
            return std::nullopt;
        // Checked before multiplying, so value * 10 + 9 still fits in a qint64 and the sum below
        // can't overflow.
        if (value > (std::numeric_limits<qint64>::max() - 9) / 10)
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    return negative ? -value : value;
}

} // namespace

JSONSkeletonReconstructor::ParsedUnitId JSONSkeletonReconstructor::parseUnitId(const QString &unitId)
{
    // The last separator counts, as a key may hold "::" itself: "a::b::plural.one" gives the key
    // "a::b" and the path "plural.one", while "a::b" stays a whole key. An id can't tell a key
    // that ends like a path from a real case, so this is used only where no location is recorded.
    const qsizetype separator = unitId.lastIndexOf(QStringLiteral("::"));
    if (separator < 0)
        return {unitId, std::nullopt};
    const QString rest = unitId.mid(separator + 2);
    if (rest.startsWith(QStringLiteral("plural.")) || rest.startsWith(QStringLiteral("device.")) ||
        rest.startsWith(QStringLiteral("sub.")))
        return {unitId.left(separator), rest};
    return {unitId, std::nullopt};
}

JSONSkeletonReconstructor::XcStringsRebuild
JSONSkeletonReconstructor::reconstructXcStrings(const QJsonObject &skeletonJSON,
                                                const QList<XLIFFTranslationUnit> &units,
                                                const QString &targetLanguage, const QString &sourceLanguage)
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
    // A list per id, in the order of extraction, because several places may share one id; the
    // occurrence counter below picks among them.
    QHash<QString, QList<TextLocation>> locationsById;
    for (TextLocation &location : XcStringsCatalogue::extractLocations(strings, sourceCodes, target))
        locationsById[location.unitId()].append(std::move(location));
    target.keepsTranslations = false;
    QHash<QString, QList<TextLocation>> sourceNamed;
    for (TextLocation &location : XcStringsCatalogue::extractLocations(strings, sourceCodes, target)) {
        // Only ids the first pass did not give are taken, so the insert below can't replace a
        // location found with the target's own names.
        if (!locationsById.contains(location.unitId()))
            sourceNamed[location.unitId()].append(std::move(location));
    }
    locationsById.insert(sourceNamed);
    QHash<QString, qsizetype> occurrences;

    QStringList keyOrder;
    QHash<QString, QList<VariationTarget>> groups;
    for (const XLIFFTranslationUnit &unit : units) {
        // Counted before blank units are skipped, since they use up a location too. With three
        // units of one id and the second blank, the third must still take location 2, not 1.
        const qsizetype occurrence = occurrences[unit.id]++;
        // A blank target is no translation: the app falls back to its source there, never shows
        // an empty text marked translated.
        if (!unit.holdsTranslation())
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
            // Set from the id and not from the place found, so that an entry whose path gives no
            // place isn't mistaken for a plain text. mergedLocalization passes over such an entry.
            placed.hasPath = parsed.variationPath.has_value();
            if (parsed.variationPath)
                placed.place = XcStringsCatalogue::Place::fromPath(*parsed.variationPath);
        }
        // The hash has no order of its own; keyOrder remembers the first appearance of each key,
        // so messages and leftAsTheyWere follow the order of the units.
        auto group = groups.find(key);
        if (group == groups.end()) {
            keyOrder.append(key);
            group = groups.insert(key, {});
        }
        group->append(std::move(placed));
    }

    QStringList leftAsTheyWere;
    for (const QString &key : std::as_const(keyOrder)) {
        // The empty key names no string of the app (a working file made before knew it as one).
        if (key.isEmpty())
            continue;
        // A key or language the skeleton lacks starts as an empty object here, and is added to the
        // catalogue if the merge succeeds.
        QJsonObject entry = strings.value(key).toObject();
        QJsonObject localizations = entry.value(Member::localizations).toObject();
        const std::optional<QJsonObject> localization =
            mergedLocalization(localizations.value(target.code).toObject(), groups[key],
                               XcStringsCatalogue::sourceLocalization(entry, sourceCodes));
        if (!localization) {
            printLine(QStringLiteral("String catalogue: \"") + key +
                      QStringLiteral("\" left as it was for ") + target.code +
                      QStringLiteral(": its translation would not make a whole localization"));
            leftAsTheyWere.append(key);
            // Nothing has been inserted yet at this point, so the key's entry keeps all it had,
            // including an older translation for this language.
            continue;
        }
        localizations.insert(target.code, *localization);
        entry.insert(Member::localizations, localizations);
        strings.insert(key, entry);
    }
    catalogue.insert(Member::strings, strings);
    return {catalogue, leftAsTheyWere};
}

// Decides the one shape the result takes, drops a localization held in another, then writes the
// entries into it. For a template the order matters: its texts are written first, then the
// substitutions they name are merged and checked, and last the argument numbers are bound. None is
// returned when a template would lack a text or a substitution.
std::optional<QJsonObject>
JSONSkeletonReconstructor::mergedLocalization(QJsonObject localization, const QList<VariationTarget> &entries,
                                              const std::optional<QJsonObject> &source)
{
    using Kind = XcStringsCatalogue::Place::Kind;
    using XcStringsCatalogue::Shape;
    // A group that mixes a plain unit with cases is written as the first plain unit.
    const auto plain =
        std::find_if(entries.begin(), entries.end(), [](const VariationTarget &e) { return !e.hasPath; });
    // A source with substitutions is written as a template even when only its device cases are
    // translated: the target's substitutions stay with them.
    const bool writesTemplate = (source && XcStringsCatalogue::shapeOf(*source) == Shape::substitutions) ||
                                std::any_of(entries.begin(), entries.end(), [](const VariationTarget &e) {
                                    return e.place && e.place->kind != Kind::variation;
                                });
    // Plain wins over everything else, and a template wins over variations: one substitution case
    // among device cases is enough to make the whole group a template.
    const Shape shape = plain != entries.end() ? Shape::plain
                        : writesTemplate       ? Shape::substitutions
                                               : Shape::variations;
    // A new shape replaces a translation held in another one whole; the platforms' own editor
    // never writes a string unit beside variations.
    if (XcStringsCatalogue::shapeOf(localization) != shape)
        localization = QJsonObject();
    if (shape == Shape::variations)
        localization.remove(Member::stringUnit);
    if (shape == Shape::plain) {
        writeStringUnit(localization, plain->target);
        return localization;
    }

    // The state before any entry is written. Old texts and the target's substitution names are
    // looked up here, as the loop overwrites them in localization. It is empty when the shape has
    // changed.
    const QJsonObject kept = localization;
    bool templateWrittenAnew = false;
    for (const VariationTarget &entry : entries) {
        // Cases of substitutions wait for mergedSubstitutions, which can choose their starting
        // object only once it is known whether a template text was written anew.
        if (!entry.place || entry.place->kind == Kind::substitutionCase)
            continue;
        // A template written anew, the localization's own or a device case's, takes the names the
        // target's substitutions go by.
        QString text = entry.target;
        if (writesTemplate) {
            const std::optional<QString> existing = XcStringsCatalogue::translationAt(entry.place, kept);
            // A text that only differs in what a working file can't carry counts as unchanged. It
            // must not set templateWrittenAnew, which would make the target's substitutions start
            // again from the source's.
            if (!existing || !XcStringsCatalogue::sameInWorkingFile(*existing, text)) {
                templateWrittenAnew = true;
                text = inTargetsNames(text, kept, entries, source);
            }
        }
        if (entry.place->kind == Kind::substitutionTemplate)
            writeStringUnit(localization, text);
        else
            writeCase(localization, *entry.place, text);
    }
    if (!writesTemplate)
        return localization;

    // A template needs its own text, its own or in every case of its variations, and every
    // substitution it names.
    const QStringList templates = templateTexts(localization);
    // No text at all, or a case without one: the caller then leaves the key as it was.
    if (templates.isEmpty())
        return std::nullopt;
    const QJsonObject substitutions = mergedSubstitutions(localization, entries, source, templateWrittenAnew);
    for (const QString &templateText : templates) {
        for (const QString &name : XcStringsCatalogue::substitutionReferences(templateText)) {
            // A template naming "files" and "folders" with an object for "files" alone is refused
            // here, because the second name would have nothing to stand for.
            if (!substitutions.value(name).isObject())
                return std::nullopt;
        }
    }
    localization.insert(Member::substitutions, substitutions);
    if (templateWrittenAnew && source)
        bindSourceArguments(localization, kept, *source);
    return localization;
}

// Keeps each substitution on the argument it has in the source when a translation names them in
// another order. If the source gives "folders" argument 2, it gets argNum 2 even where the new
// template names it first.
void JSONSkeletonReconstructor::bindSourceArguments(QJsonObject &localization, const QJsonObject &kept,
                                                    const QJsonObject &source)
{
    // The source substitution each of the kept template's names stands for; another name is the
    // source's own.
    QHash<QString, QString> sourceNames;
    // Read from the kept template, since the new one may already have replaced the text by which
    // the target's names were matched to the source's.
    if (const std::optional<QString> keptTemplate = XcStringsCatalogue::templateOf(kept, true)) {
        for (const auto &[name, sourceName] :
             XcStringsCatalogue::boundSubstitutions(source, kept, *keptTemplate))
            sourceNames.insert(name, sourceName);
    }
    const QHash<QString, double> sourceArguments = XcStringsCatalogue::argumentsOf(source, true);
    const QHash<QString, double> explicitArguments = XcStringsCatalogue::argumentsOf(localization, false);
    QJsonObject substitutions = localization.value(Member::substitutions).toObject();
    const QString templateText = XcStringsCatalogue::templateOf(localization, false).value_or(QString());
    for (const QString &name : XcStringsCatalogue::substitutionReferences(templateText)) {
        const auto argument = sourceArguments.constFind(sourceNames.value(name, name));
        // A number the localization already gives is left alone, and a name unknown to the source
        // gets none.
        if (explicitArguments.contains(name) || argument == sourceArguments.cend())
            continue;
        QJsonObject substitution = substitutions.value(name).toObject();
        substitution.insert(Member::argNum, int(*argument));
        substitutions.insert(name, substitution);
    }
    localization.insert(Member::substitutions, substitutions);
}

// Collects the texts that act as the template, going down into nested variations when the holder
// has no string of its own. The result is all or nothing: if "iphone" has a text and "mac" has
// none, the list is empty, so a partly filled template is not taken for a whole one.
QStringList JSONSkeletonReconstructor::templateTexts(const QJsonObject &holder)
{
    const QJsonValue text = holder.value(Member::stringUnit).toObject().value(Member::value);
    if (text.isString())
        return {text.toString()};
    QStringList texts;
    for (const QJsonValue &cases : holder.value(Member::variations).toObject()) {
        for (const QJsonValue &variationCase : cases.toObject()) {
            const QStringList inCase = templateTexts(variationCase.toObject());
            if (inCase.isEmpty())
                return {};
            texts += inCase;
        }
    }
    return texts;
}

// Translators see the source's names in a template, while the target's substitutions may go by
// others. If the source's "files" is bound to "Dateien" in the target, "#@files@" becomes
// "#@Dateien@", so that the text points at an object that exists.
QString JSONSkeletonReconstructor::inTargetsNames(const QString &templateText,
                                                  const QJsonObject &localization,
                                                  const QList<VariationTarget> &entries,
                                                  const std::optional<QJsonObject> &source)
{
    const std::optional<QString> kept = XcStringsCatalogue::templateOf(localization, true);
    if (!source || !kept)
        return templateText;
    // Names that have cases among these units. A source name found here gets its own object in
    // mergedSubstitutions, so references to it must stay.
    QSet<QString> written;
    for (const VariationTarget &entry : entries) {
        if (entry.place && entry.place->kind == XcStringsCatalogue::Place::Kind::substitutionCase)
            written.insert(entry.place->substitution);
    }
    const QStringList references = XcStringsCatalogue::substitutionReferences(templateText);
    QString renamed = templateText;
    for (const auto &[name, sourceName] :
         XcStringsCatalogue::boundSubstitutions(*source, localization, *kept)) {
        // Renamed only if the target's name will have an object, from a unit or from the
        // localization, and the template doesn't use it yet; otherwise two different substitutions
        // would fall together under one name.
        if (name != sourceName && references.contains(sourceName) && !written.contains(sourceName) &&
            !references.contains(name) &&
            (written.contains(name) || localization.value(Member::substitutions).toObject().contains(name)))
            renamed.replace(QStringLiteral("#@") + sourceName + u'@', QStringLiteral("#@") + name + u'@');
    }
    return renamed;
}

// Returns the target's substitutions with the translated cases put in. Expects the localization
// after its template texts are written, because the names to keep and to bind are read from that
// text.
QJsonObject JSONSkeletonReconstructor::mergedSubstitutions(const QJsonObject &localization,
                                                           const QList<VariationTarget> &entries,
                                                           const std::optional<QJsonObject> &source,
                                                           bool templateWrittenAnew)
{
    const QString templateText = XcStringsCatalogue::templateOf(localization, false).value_or(QString());
    const QJsonObject sourceSubstitutions =
        source ? source->value(Member::substitutions).toObject() : QJsonObject();
    QHash<QString, QString> boundTo;
    if (source) {
        for (const auto &[name, sourceName] :
             XcStringsCatalogue::boundSubstitutions(*source, localization, templateText))
            boundTo.insert(name, sourceName);
    }
    // The source's substitution object (argument number, format specifier) without its cases.
    const auto fromSource = [&sourceSubstitutions](const QString &name) {
        QJsonObject substitution = sourceSubstitutions.value(name).toObject();
        substitution.remove(Member::variations);
        return substitution;
    };

    QJsonObject substitutions = localization.value(Member::substitutions).toObject();
    if (templateWrittenAnew) {
        // A template written anew names the source's substitutions; the target's others are dead.
        const QStringList named = XcStringsCatalogue::substitutionReferences(templateText);
        // keys() returns a list of its own, so removing from the object during the loop is fine.
        for (const QString &name : substitutions.keys()) {
            if (!named.contains(name))
                substitutions.remove(name);
        }
    }
    // Names whose starting object has been chosen. With cases "one" and "other" of "files", the
    // first picks the base and the second adds to it; choosing again would throw "one" away.
    QSet<QString> started;
    for (const VariationTarget &entry : entries) {
        if (!entry.place || entry.place->kind != XcStringsCatalogue::Place::Kind::substitutionCase)
            continue;
        const QString &name = entry.place->substitution;
        QJsonObject substitution = substitutions.value(name).toObject();
        if (!started.contains(name)) {
            started.insert(name);
            // After a new template, the object starts from the source's without cases, so the
            // target's old cases for this name are dropped and only those among the units remain.
            // Without one, the target's object is kept and its cases are replaced one by one; a
            // name it lacks starts from the source substitution it is bound to.
            if (templateWrittenAnew && sourceSubstitutions.value(name).isObject())
                substitution = fromSource(name);
            else if (!substitutions.value(name).isObject())
                substitution = fromSource(boundTo.value(name, name));
        }
        writeCase(substitution, *entry.place, entry.target);
        substitutions.insert(name, substitution);
    }
    return substitutions;
}

void JSONSkeletonReconstructor::writeStringUnit(QJsonObject &holder, const QString &text)
{
    // A translation taken over from the catalogue reads back without what a working file cannot
    // carry; the catalogue's own text stays then.
    const std::optional<QString> existing = XcStringsCatalogue::translatedText(holder);
    // Returning here also keeps the unit's state and other members, which the insert below would
    // replace as a whole.
    if (existing && XcStringsCatalogue::sameInWorkingFile(*existing, text))
        return;
    holder.insert(Member::stringUnit, translatedStringUnit(text));
}

// Writes one case, creating the levels that are missing. For "one" of plural within "mac" of
// device, the text ends up in variations, device, mac, variations, plural, one. The holder is
// either a localization or a single substitution.
void JSONSkeletonReconstructor::writeCase(QJsonObject &holder, const XcStringsCatalogue::Place &place,
                                          const QString &text)
{
    // A holder's text is in one shape: cases of one variation type replace its own string and the
    // cases of another type, and a case's own string replaces variations within it.
    const auto inCase = [](QJsonObject &object, const QString &type, const QString &caseName, auto write) {
        QJsonObject variations = object.value(Member::variations).toObject();
        QJsonObject cases = variations.value(type).toObject();
        QJsonObject caseObject = cases.value(caseName).toObject();
        // The callback changes a local copy of the case, which is put back into its cases and then
        // into the object. For a nested place the callback is itself a call of this lambda, one
        // level down.
        write(caseObject);
        cases.insert(caseName, caseObject);
        object.remove(Member::stringUnit);
        // A new object with this type alone is what drops the cases of another type; the other
        // cases of the same type were read above and stay.
        object.insert(Member::variations, QJsonObject{{type, cases}});
    };
    const auto writeOwnCase = [&](QJsonObject &object) {
        inCase(object, place.type, place.caseName, [&text](QJsonObject &caseObject) {
            caseObject.remove(Member::variations);
            writeStringUnit(caseObject, text);
        });
    };
    if (place.within)
        inCase(holder, place.within->type, place.within->caseName, writeOwnCase);
    else
        writeOwnCase(holder);
}

QJsonObject JSONSkeletonReconstructor::reconstructGoogleDoc(const QJsonObject &skeletonJSON,
                                                            const QList<ManifestEntry> &manifest,
                                                            const QList<XLIFFTranslationUnit> &units)
{
    // Only real translations are written: a unit still without one (or with a blank one) keeps
    // the document's own text at its place, so nothing untranslated disappears from the export.
    QHash<QString, QString> texts;
    for (const XLIFFTranslationUnit &unit : units) {
        if (unit.holdsTranslation())
            texts.insert(unit.id, *unit.target);
        else
            texts.remove(unit.id);
    }

    QJsonObject document = skeletonJSON;
    // Manifest entries may share a unit id; each of their places then gets the same text.
    for (const ManifestEntry &entry : manifest) {
        const auto text = texts.constFind(entry.unitId);
        if (text != texts.cend())
            updateValueAtPath(document, entry.jsonPath, *text);
    }
    return document;
}

// Follows the path one step per call, switching to updateValueInArray where a member is an array.
// With the path "body", "content", "2", "text", the value goes into the member "text" of the third
// element of content. A step that is missing or is neither object nor array ends the walk with
// nothing changed.
void JSONSkeletonReconstructor::updateValueAtPath(QJsonObject &object, const QStringList &path,
                                                  const QJsonValue &newValue)
{
    if (path.isEmpty())
        return;
    const QString &first = path.first();
    if (path.size() == 1) {
        // The last step inserts the member even if the object didn't have it; only the steps
        // before it must exist.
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
    // An array is never extended: with 3 elements only 0 to 2 are taken, and a name, a negative
    // number or 3 leaves it as it was. QJsonArray::replace needs a position within the array.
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
    // Without both members there is no field to rebuild, and the skeleton is handed back
    // unchanged.
    if (!skeletonJSON.contains(fieldKey) || !skeletonJSON.contains(textKey))
        return skeletonJSON;
    const TextRangeMapping rebuilt =
        TextSkeletonReconstructor::reconstruct(skeletonJSON.value(textKey).toString(), units, useSource);
    // The field's name becomes the only key: a skeleton whose field is "description" gives an
    // object with "description" and the rebuilt text, without "field" and "text".
    return QJsonObject{{skeletonJSON.value(fieldKey).toString(), rebuilt.fullText}};
}
