/*
 * Takes string catalogues through a full round trip and compares the result with the fixture as
 * JSON. A test copies a fixture, has XcStringsXLIFFStrategy write an XLIFF working file for one
 * target language, plays the translator by filling the empty targets, and exports the catalogue
 * again from that file. The free functions walk the catalogue's nested JSON, so the tests can
 * speak of keys, language codes and member paths. Two tests run from data tables, one over a large
 * catalogue and one over small catalogues with exact expected units and texts; the other two check
 * single cases. The working file must be filled and saved before the export, because the export is
 * given only its path.
 */
#include "Drellin/Utilities/SortedJSONWriter.h"
#include "Drellin/Utilities/XLIFFStrategies/XcStringsXLIFFStrategy.h"
#include "Drellin/ViewModels/XLIFFUnitContext.h"
#include "JSONFormatsTestSupport.h"

#include <QSet>

using namespace JSONFormatsTestSupport;
using Constants::Language;

namespace {

// Member names along the catalogue's nesting: strings, then the key, then localizations, then the
// language code. Below the code stands a stringUnit, or variations with plural cases inside, and
// substitutions by name.
const QString kStrings = QStringLiteral("strings");
const QString kLocalizations = QStringLiteral("localizations");
const QString kStringUnit = QStringLiteral("stringUnit");
const QString kVariations = QStringLiteral("variations");
const QString kSubstitutions = QStringLiteral("substitutions");
const QString kPlural = QStringLiteral("plural");

// A catalogue shaped like a published app's with many languages: Polish and Ukrainian with four
// plural forms (also in substitutions), a device case with plural forms inside and plural forms
// with device cases inside, placeholders that
// wait for review, a Polish template with substitution names of its own, Spanish under "es",
// Norwegian under "nb" and "nn", and keys holding characters XML cannot carry.
const QString kFixture = QStringLiteral("catalogues/multilingual-en.xcstrings");

// A missing step does not fail: value() on an absent member converts to an empty object, and the
// chain carries on. A key without the language therefore gives an empty object, which the callers
// treat as a localization that holds nothing.
QJsonObject localizationIn(const QJsonObject &catalogue, const QString &key, const QString &code)
{
    return catalogue.value(kStrings)
        .toObject()
        .value(key)
        .toObject()
        .value(kLocalizations)
        .toObject()
        .value(code)
        .toObject();
}

// Every string unit of a localization by its path of member names, and whether it is translated.
void collectStringUnits(const QJsonObject &object, const QString &path, QHash<QString, QJsonObject> &units)
{
    // The walk is recursive and paths start with a slash, as in
    // "/variations/plural/one/stringUnit" or
    // "/substitutions/files/variations/plural/one/stringUnit". The test below takes the
    // substitution name out of such a path, so the leading slash matters there.
    for (auto it = object.begin(); it != object.end(); ++it) {
        // Plain values such as argNum hold no units below them.
        if (!it->isObject())
            continue;
        const QString at = path + u'/' + it.key();
        if (it.key() == kStringUnit)
            units.insert(at, it->toObject());
        else
            collectStringUnits(it->toObject(), at, units);
    }
}

// Looks only at plural forms directly below the holder, which is a localization or a single
// substitution. Plural forms inside a device case are not seen, so for those the list is empty.
QStringList pluralCasesOf(const QJsonObject &holder)
{
    return holder.value(kVariations).toObject().value(kPlural).toObject().keys();
}

QSet<QString> localizationCodes(const QJsonObject &catalogue)
{
    // Collected over the whole catalogue, since a single key need not carry every language.
    QSet<QString> codes;
    for (const QJsonValue &entry : catalogue.value(kStrings).toObject()) {
        for (const QString &code : entry.toObject().value(kLocalizations).toObject().keys())
            codes.insert(code);
    }
    return codes;
}

// Gives the substitution names in the order the text uses them, with repeats kept. "%#@arg1@ in
// %2$#@arg2@" gives arg1 and arg2.
QStringList templateReferences(const QString &text)
{
    // The optional group accepts an explicit argument position such as "2$" between the percent
    // sign and the hash. Only the name between the two at signs is captured.
    static const QRegularExpression reference(QStringLiteral("%(?:[0-9]+\\$)?#@([^@]*)@"));
    QStringList names;
    for (const QRegularExpressionMatch &match : reference.globalMatch(text))
        names.append(match.captured(1));
    return names;
}

// The member below a localization that a path of member names leads to ("variations/plural/zero"),
// as text; nothing when a member on the way is missing.
std::optional<QString> memberAt(const QJsonObject &localization, const QString &path)
{
    // Each round steps one level down. The path is split at slashes, so a member whose own name
    // holds a slash cannot be reached this way.
    QJsonValue current = localization;
    for (const QString &member : path.split(u'/')) {
        // Both checks are needed to tell a missing member from one with empty text: absent gives
        // nullopt, empty gives an empty string.
        if (!current.isObject() || !current.toObject().contains(member))
            return std::nullopt;
        current = current.toObject().value(member);
    }
    // Going through QVariant turns numbers into text too, so an argNum stored as the number 1
    // compares equal to "1". A member that is an object gives an empty string, which still counts
    // as present for the "absent" checks.
    return current.toVariant().toString();
}

// Whether any localization of the catalogue holds a string unit beside variations, a shape the
// platforms' own editor never writes.
bool holdsBothShapes(const QJsonObject &catalogue)
{
    // Checks the top level of each localization, in all languages, not just the target's. Shapes
    // nested in substitutions or device cases are not looked at.
    for (const QJsonValue &entry : catalogue.value(kStrings).toObject()) {
        for (const QJsonValue &localization : entry.toObject().value(kLocalizations).toObject()) {
            if (localization.toObject().contains(kStringUnit) &&
                localization.toObject().contains(kVariations))
                return true;
        }
    }
    return false;
}

} // namespace

// Real app catalogues carry many languages: what they hold for a target comes back, each target
// gets its own plural forms, and a language is found under the code the catalogue uses for it.
class TestXcStringsLanguages : public QObject
{
    Q_OBJECT

private:
    // One directory serves all tests and rows and is removed with the test object. Rows therefore
    // give their working files ids that differ by target and mode.
    QTemporaryDir m_dir;

private Q_SLOTS:
    // Qt Test pairs this with the test of the same name by the _data suffix and runs that test
    // once for each row.
    void everyTargetKeepsWhatTheCatalogueHolds_data()
    {
        QTest::addColumn<Language>("target");
        QTest::addColumn<bool>("untranslatedOnly");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("categories");

        // Each target with the code its texts must appear under and the plural categories its
        // language needs. Code and language differ on purpose for Norwegian, expected under "nb",
        // and for Spanish, expected under "es". Spanish has "many" beside "one" and "other", for
        // large round numbers such as 1000000, and Japanese has no form but "other".
        const QList<std::tuple<Language, QString, QStringList>> targets{
            {Language::pl, "pl", {"few", "many", "one", "other"}},
            {Language::ru, "ru", {"few", "many", "one", "other"}},
            {Language::ar, "ar", {"few", "many", "one", "other", "two", "zero"}},
            {Language::ja, "ja", {"other"}},
            {Language::esES, "es", {"many", "one", "other"}},
            {Language::no, "nb", {"one", "other"}},
            {Language::de, "de", {"one", "other"}},
        };
        // Seven targets in two modes make fourteen rows.
        for (const auto &[target, code, categories] : targets) {
            for (const bool untranslatedOnly : {true, false}) {
                const QString name =
                    Constants::rawValue(target) +
                    (untranslatedOnly ? QStringLiteral(", untranslated only") : QStringLiteral(", all"));
                QTest::newRow(qPrintable(name)) << target << untranslatedOnly << code << categories;
            }
        }
    }

    // Follows one target through writing, filling and exporting, then compares each key's
    // localization before and after. The checks ask that cases are present rather than that
    // nothing else is, so extra forms such as an explicit zero are allowed.
    void everyTargetKeepsWhatTheCatalogueHolds()
    {
        QFETCH(Language, target);
        QFETCH(bool, untranslatedOnly);
        QFETCH(QString, code);
        QFETCH(QStringList, categories);

        // The strategy works on a copy in the temporary directory, while the comparison below
        // reads the fixture itself.
        const QString source = copyFixture(m_dir, kFixture, QStringLiteral("Localizable.xcstrings"));
        // The last letter tells the modes apart, "u" for untranslated only and "a" for all, so the
        // two rows of one target do not share an id.
        const QString fileId =
            QStringLiteral("ML-") + Constants::rawValue(target) + (untranslatedOnly ? u'u' : u'a');
        const QString output = workingFile(m_dir, fileId, target);
        QVERIFY(XcStringsXLIFFStrategy(untranslatedOnly)
                    .writeXLIFF(QUrl::fromLocalFile(source), QUrl::fromLocalFile(output), Language::enUS,
                                target, std::nullopt) > 0);

        // The model's part: every unit without a target gets a translation of its own.
        XLIFFDocument document(FileAccess::readAll(output));
        // Remembers each invented translation, so the end of the test can look for every one of
        // them in the exported catalogue.
        QStringList given;
        // A reference into the document, so that the targets set here are part of what xmlData()
        // writes out below.
        QList<XLIFFTranslationUnit> &units = document.files[0].body.translationUnits;
        for (qsizetype i = 0; i < units.size(); ++i) {
            // A unit that already has a target carries a translation the catalogue held, and it
            // must travel through the export unchanged.
            if (units[i].target)
                continue;
            // The index makes each text unique, as in "[pl #3] Done", so two units with the same
            // source cannot stand in for each other in the final check. The source stays at the
            // end of the text, which keeps the references in a template, such as "%#@arg1@",
            // readable for templateReferences.
            units[i].target = u'[' + Constants::rawValue(target) + QStringLiteral(" #") + QString::number(i) +
                              QStringLiteral("] ") + units[i].source;
            given.append(*units[i].target);
        }
        // Must come before the export, which reads the targets from this file.
        FileAccess::writeAtomically(output, document.xmlData());
        // With no unit to fill, the last loop of the test would pass without checking anything.
        QVERIFY(!given.isEmpty());

        const QJsonObject original = parseObject(FileAccess::readAll(fixture(kFixture)));
        // The exporting strategy is built with true in both modes. The row's own mode only applies
        // to writing the working file.
        const QJsonObject exported =
            parseObject(XcStringsXLIFFStrategy(true).exportContents(QUrl::fromLocalFile(output)));

        // No key is added or lost, no parallel localization appears, and every other language
        // is exactly as it was.
        QCOMPARE(exported.value(kStrings).toObject().keys(), original.value(kStrings).toObject().keys());
        // The union covers both a code that was already there and one the export adds. A second
        // code for the same language, such as "no" beside "nb", would fail here.
        QCOMPARE(localizationCodes(exported), localizationCodes(original) | QSet<QString>{code});
        // The target's code is taken out on both sides, so whatever remains has to match exactly.
        QCOMPARE(SortedJSONWriter::write(withoutLanguage(exported, code)),
                 SortedJSONWriter::write(withoutLanguage(original, code)));

        const QJsonObject originalStrings = original.value(kStrings).toObject();
        // Gathers the exported texts over all keys and is checked only after the loop, because a
        // given text is not tied to its key.
        QSet<QString> written;
        // Walking the original's keys is enough, as the comparison above has stopped the test
        // unless both catalogues have the same ones.
        for (auto entry = originalStrings.begin(); entry != originalStrings.end(); ++entry) {
            const QString &key = entry.key();
            const QJsonObject before = localizationIn(original, key, code);
            const QJsonObject after = localizationIn(exported, key, code);
            QHash<QString, QJsonObject> unitsBefore;
            QHash<QString, QJsonObject> unitsAfter;
            collectStringUnits(before, {}, unitsBefore);
            collectStringUnits(after, {}, unitsAfter);
            for (const QJsonObject &unit : std::as_const(unitsAfter))
                written.insert(unit.value(QStringLiteral("value")).toString());

            // What the catalogue holds stays: translated texts unchanged when they are kept,
            // every case and nested variation in any scope, except the substitutions a template
            // translated anew no longer names.
            const QStringList namedAfter =
                templateReferences(after.value(kStringUnit).toObject().value("value").toString());
            // Goes from the old units to the new, so it finds what was lost or altered. Units the
            // export adds are left to the category checks below.
            for (auto it = unitsBefore.cbegin(); it != unitsBefore.cend(); ++it) {
                // For "/substitutions/files/variations/plural/one/stringUnit" the parts between
                // slashes are an empty one, "substitutions" and "files", so part 2 is the name.
                // Units outside substitutions get an empty name and skip the exception below.
                const QString substitution = it.key().startsWith(u'/' + kSubstitutions + u'/')
                                                 ? it.key().section(u'/', 2, 2)
                                                 : QString();
                // Only when all texts are translated is the template itself new, and it may then
                // name other substitutions than before. Those it no longer names have to be gone,
                // not merely unused.
                if (!untranslatedOnly && !substitution.isEmpty() && !namedAfter.contains(substitution)) {
                    QVERIFY2(!unitsAfter.contains(it.key()), qPrintable(key + it.key()));
                    continue;
                }
                // In either mode the place of the unit must survive. Its text may change here,
                // since a placeholder waiting for review or a text translated anew gets a new
                // value.
                QVERIFY2(unitsAfter.contains(it.key()), qPrintable(key + it.key()));
                // Compares the whole unit, so the state has to stay as well as the text.
                if (untranslatedOnly &&
                    it->value(QStringLiteral("state")).toString() == QStringLiteral("translated"))
                    QVERIFY2(unitsAfter.value(it.key()) == *it, qPrintable(key + it.key()));
            }

            // Each plural variation carries the target language's categories.
            const QJsonObject sourceLocalization = localizationIn(original, key, QStringLiteral("en"));
            // The English source decides whether the key varies by number, since the target may
            // not have had any forms before. Plural forms inside device cases do not count here,
            // because pluralCasesOf looks only directly below the localization.
            if (!pluralCasesOf(sourceLocalization).isEmpty()) {
                for (const QString &category : std::as_const(categories))
                    QVERIFY2(pluralCasesOf(after).contains(category), qPrintable(key + u' ' + category));
            }
            // Every template names only substitutions the localization has, each with the
            // target's categories.
            if (sourceLocalization.contains(kSubstitutions)) {
                // Read from the exported localization, so a kept template is judged by its own
                // names and a new one by the names its translation uses.
                const QString templateText = after.value(kStringUnit).toObject().value("value").toString();
                const QStringList names = templateReferences(templateText);
                // A key with substitutions whose template names none would never show them.
                QVERIFY2(!names.isEmpty(), qPrintable(key));
                // A kept template's cases go under its own names, not beside them.
                for (const QString &name : after.value(kSubstitutions).toObject().keys())
                    QVERIFY2(names.contains(name) || before.value(kSubstitutions).toObject().contains(name),
                             qPrintable(key + u' ' + name));
                // For Polish, each named substitution needs few, many, one and other; for
                // Japanese, just other.
                for (const QString &name : names) {
                    const QJsonObject substitution =
                        after.value(kSubstitutions).toObject().value(name).toObject();
                    // Asked first, so that a name without any substitution fails as such and not
                    // as a missing category.
                    QVERIFY2(!substitution.isEmpty(), qPrintable(key + u' ' + name));
                    for (const QString &category : std::as_const(categories))
                        QVERIFY2(pluralCasesOf(substitution).contains(category),
                                 qPrintable(key + u' ' + name + u' ' + category));
                }
            }
        }
        // Every translation the working file brought is in the catalogue.
        for (const QString &text : std::as_const(given))
            QVERIFY2(written.contains(text), qPrintable(text));
    }

    // Small catalogues shaped like real ones: each target gets the units the platforms need for it,
    // under the code that is its own, and the export puts every translation where the platforms
    // read it, leaving what the user's catalogue holds otherwise as it was.
    void catalogueForms_data()
    {
        // Both list columns hold text in a small notation that the test reads back. The units are
        // compared as a whole list in order, so a row must name every unit of the working file,
        // while the exported checks name only the places of interest.
        QTest::addColumn<QString>("fixtureName");
        QTest::addColumn<Language>("target");
        QTest::addColumn<bool>("untranslatedOnly");
        QTest::addColumn<QString>("code");
        // Each unit of the working file: "id | source", then " => target" when it has one.
        QTest::addColumn<QStringList>("units");
        // What the export holds under the code: "key | member/path = text", "key | member/path
        // absent" or "key | as it was".
        QTest::addColumn<QStringList>("exported");

        // The source here has an explicit "zero" form, which is used for the number 0 in any
        // language. It becomes a unit even for targets whose own categories do not include it, so
        // German gets one, other and zero.
        const QString zero = QStringLiteral("catalogues/forms/zero.xcstrings");
        QTest::newRow("zero, German")
            << zero << Language::de << true << "de"
            << QStringList{"%#@files@ selected::sub._template | %#@files@ selected",
                           "%#@files@ selected::sub.files.plural.one | %arg file",
                           "%#@files@ selected::sub.files.plural.other | %arg files",
                           "%#@files@ selected::sub.files.plural.zero | No files",
                           "%lld items::plural.one | %lld item",
                           "%lld items::plural.other | %lld items",
                           "%lld items::plural.zero | No items"}
            << QStringList{
                   "%lld items | variations/plural/zero/stringUnit/value = [de] No items",
                   "%#@files@ selected | substitutions/files/variations/plural/zero/stringUnit/value = "
                   "[de] No files",
                   "%#@files@ selected | substitutions/files/argNum = 1"};
        // Japanese drops the source's "one" but keeps "zero" beside "other". The check that "one"
        // is absent guards against copying the source's set of forms.
        QTest::newRow("zero, Japanese, all")
            << zero << Language::ja << false << "ja"
            << QStringList{"%#@files@ selected::sub._template | %#@files@ selected",
                           "%#@files@ selected::sub.files.plural.other | %arg files",
                           "%#@files@ selected::sub.files.plural.zero | No files",
                           "%lld items::plural.other | %lld items", "%lld items::plural.zero | No items"}
            << QStringList{"%lld items | variations/plural/zero/stringUnit/value = [ja] No items",
                           "%lld items | variations/plural/one absent"};
        // The Polish texts for "one" and "zero" come along as targets and stay. Only the missing
        // forms are filled, each with the source's "other" text, so "few" becomes "[pl] %lld
        // items".
        QTest::newRow("zero, Polish keeps its own")
            << zero << Language::pl << true << "pl"
            << QStringList{"%#@files@ selected::sub._template | %#@files@ selected",
                           "%#@files@ selected::sub.files.plural.few | %arg files",
                           "%#@files@ selected::sub.files.plural.many | %arg files",
                           "%#@files@ selected::sub.files.plural.one | %arg file",
                           "%#@files@ selected::sub.files.plural.other | %arg files",
                           "%#@files@ selected::sub.files.plural.zero | No files",
                           "%lld items::plural.few | %lld items",
                           "%lld items::plural.many | %lld items",
                           "%lld items::plural.one | %lld item => %lld element",
                           "%lld items::plural.other | %lld items",
                           "%lld items::plural.zero | No items => Brak elementów"}
            << QStringList{"%lld items | variations/plural/zero/stringUnit/value = Brak elementów",
                           "%lld items | variations/plural/few/stringUnit/value = [pl] %lld items"};

        // In this catalogue source and target differ in shape: one has a plain string where the
        // other has plural forms. The rows cover both directions, each in both modes.
        const QString shapes = QStringLiteral("catalogues/forms/shapes.xcstrings");
        // The plain Korean string counts as the translation of "%lld photos", although the source
        // has plural forms. The key gives no unit and its localization has to come back unchanged.
        QTest::newRow("Korean string under plural forms, kept")
            << shapes << Language::ko << true << "ko"
            << QStringList{"%lld files selected | %lld files selected", "Done | Done"}
            << QStringList{"%lld photos | as it was"};
        // Translating all replaces the plain string with the plural form "other". The old
        // stringUnit must go, or the localization would hold both shapes at once.
        QTest::newRow("Korean string under plural forms, all")
            << shapes << Language::ko << false << "ko"
            << QStringList{"%lld files selected | %lld files selected",
                           "%lld photos::plural.other | %lld photos", "Done | Done"}
            << QStringList{"%lld photos | stringUnit absent",
                           "%lld photos | variations/plural/other/stringUnit/value = [ko] %lld photos"};
        // The other direction: the source has a plain string for "%lld files selected" and Polish
        // already has plural forms, which stay as they are.
        QTest::newRow("Polish plural forms under a string, kept")
            << shapes << Language::pl << true << "pl"
            << QStringList{"%lld photos::plural.few | %lld photos", "%lld photos::plural.many | %lld photos",
                           "%lld photos::plural.one | %lld photo", "%lld photos::plural.other | %lld photos",
                           "Done | Done"}
            << QStringList{"%lld files selected | as it was"};
        // Here the single new string takes the place of the Polish plural forms, so variations
        // must be gone from that key.
        QTest::newRow("Polish plural forms under a string, all")
            << shapes << Language::pl << false << "pl"
            << QStringList{"%lld files selected | %lld files selected",
                           "%lld photos::plural.few | %lld photos",
                           "%lld photos::plural.many | %lld photos",
                           "%lld photos::plural.one | %lld photo",
                           "%lld photos::plural.other | %lld photos",
                           "Done | Done"}
            << QStringList{"%lld files selected | variations absent",
                           "%lld files selected | stringUnit/value = [pl] %lld files selected"};

        const QString templates = QStringLiteral("catalogues/forms/templates.xcstrings");
        // Serves both as the catalogue key in the export checks and as the start of the unit ids.
        const QString posts = QStringLiteral("%#@arg1@ in %#@arg2@");
        // The Polish template has names of its own, paired with the source's by their place in the
        // text: count_posts is first like arg1, count_threads second like arg2. A missing form of
        // count_posts therefore takes its source from arg1, "%arg posts". The source's names must
        // not appear beside them, and count_posts is not given an argNum it did not have.
        QTest::newRow("own names bound by position, kept")
            << templates << Language::pl << true << "pl"
            << QStringList{posts + "::sub._template | %#@arg1@ in %#@arg2@ => %#@count_posts@ w "
                                   "%#@count_threads@",
                           posts + "::sub.count_posts.plural.few | %arg posts",
                           posts + "::sub.count_posts.plural.many | %arg posts",
                           posts + "::sub.count_posts.plural.one | %arg post => %arg post",
                           posts + "::sub.count_posts.plural.other | %arg posts => %arg posta",
                           posts + "::sub.count_threads.plural.few | %arg threads",
                           posts + "::sub.count_threads.plural.many | %arg threads",
                           posts + "::sub.count_threads.plural.one | %arg thread => %arg wątku",
                           posts + "::sub.count_threads.plural.other | %arg threads => %arg wątku"}
            << QStringList{posts + " | stringUnit/value = %#@count_posts@ w %#@count_threads@",
                           posts + " | substitutions/count_posts/variations/plural/few/stringUnit/value = "
                                   "[pl] %arg posts",
                           posts + " | substitutions/count_threads/variations/plural/many/stringUnit/value = "
                                   "[pl] %arg threads",
                           posts + " | substitutions/count_posts/argNum absent",
                           posts + " | substitutions/arg1 absent",
                           posts + " | substitutions/arg2 absent"};
        // A template translated anew uses the source's names, so the old Polish substitutions go
        // and arg1 and arg2 come in with the argNum and formatSpecifier the platforms need to fill
        // them.
        QTest::newRow("own names, all")
            << templates << Language::pl << false << "pl"
            << QStringList{posts + "::sub._template | %#@arg1@ in %#@arg2@",
                           posts + "::sub.arg1.plural.few | %arg posts",
                           posts + "::sub.arg1.plural.many | %arg posts",
                           posts + "::sub.arg1.plural.one | %arg post",
                           posts + "::sub.arg1.plural.other | %arg posts",
                           posts + "::sub.arg2.plural.few | %arg threads",
                           posts + "::sub.arg2.plural.many | %arg threads",
                           posts + "::sub.arg2.plural.one | %arg thread",
                           posts + "::sub.arg2.plural.other | %arg threads"}
            << QStringList{posts + " | stringUnit/value = [pl] %#@arg1@ in %#@arg2@",
                           posts + " | substitutions/count_posts absent",
                           posts + " | substitutions/count_threads absent",
                           posts + " | substitutions/arg1/argNum = 1",
                           posts + " | substitutions/arg2/formatSpecifier = lld",
                           posts + " | substitutions/arg2/variations/plural/few/stringUnit/value = "
                                   "[pl] %arg threads"};
        // The German template turns the order round: faeden comes first but has argNum 2, so it
        // belongs to arg2, the threads. Pairing by place alone would give it the source "%arg
        // posts".
        QTest::newRow("argument numbers bind before positions, kept")
            << templates << Language::de << true << "de"
            << QStringList{posts + "::sub._template | %#@arg1@ in %#@arg2@ => In %#@faeden@: %#@beitraege@",
                           posts + "::sub.beitraege.plural.one | %arg post => %arg Beitrag",
                           posts + "::sub.beitraege.plural.other | %arg posts => %arg Beiträge",
                           posts + "::sub.faeden.plural.one | %arg thread => %arg Thema",
                           posts + "::sub.faeden.plural.other | %arg threads"}
            << QStringList{posts + " | substitutions/faeden/variations/plural/other/stringUnit/value = "
                                   "[de] %arg threads",
                           posts + " | substitutions/faeden/argNum = 2"};

        // The code a target's texts are kept under: never another region's or script's.
        const QString codes = QStringLiteral("catalogues/forms/codes.xcstrings");
        // Builds a row that keeps what is translated. "Sign in" is untranslated in each of these
        // rows, so its new text shows which code the export writes to.
        const auto codeRow = [&codes](Language target, const QString &code, const QStringList &units) {
            const QString raw = Constants::rawValue(target);
            QTest::newRow(qPrintable(raw + QStringLiteral(" finds ") + code))
                << codes << target << true << code << units
                << QStringList{QStringLiteral("Sign in | stringUnit/value = [") + raw +
                               QStringLiteral("] Sign in")};
        };
        // The units for a target that finds no texts of its own in the catalogue.
        const QStringList nothingKept{"Cancel | Cancel", "Settings | Settings", "Sign in | Sign in"};
        // Spanish for Spain finds its texts under the plain "es".
        codeRow(Language::esES, "es",
                {"Cancel | Cancel => Cancelar", "Settings | Settings", "Sign in | Sign in"});
        // Mexican Spanish does not borrow "Cancelar" from "es"; it starts with nothing and gets a
        // code of its own.
        codeRow(Language::esMX, "es-MX", nothingKept);
        // Traditional Chinese is found under the region code "zh-TW".
        codeRow(Language::zhHant, "zh-TW",
                {"Cancel | Cancel => 取消", "Settings | Settings", "Sign in | Sign in"});
        codeRow(Language::no, "nb",
                {"Cancel | Cancel => Avbryt", "Settings | Settings", "Sign in | Sign in"});
        // European Portuguese takes nothing from "pt", although the next row shows that texts are
        // there. They count as Brazilian.
        codeRow(Language::ptPT, "pt-PT", nothingKept);
        codeRow(Language::ptBR, "pt",
                {"Cancel | Cancel => Cancelar", "Settings | Settings => Configurações", "Sign in | Sign in"});
        codeRow(Language::de, "de", nothingKept);

        const QString devices = QStringLiteral("catalogues/forms/devices.xcstrings");
        // Start of the unit ids, to which a row adds the device and, where there are plural forms,
        // the case: "Add %lld items::device." and "ipad.plural.few".
        const QString add = QStringLiteral("Add %lld items::device.");
        const QString remove = QStringLiteral("Delete %lld photos::device.");
        // Every device case holds plural forms here, and nothing is translated yet.
        const QStringList addUnits{add + "ipad.plural.few | Add %lld items",
                                   add + "ipad.plural.many | Add %lld items",
                                   add + "ipad.plural.one | Add %lld item",
                                   add + "ipad.plural.other | Add %lld items",
                                   add + "iphone.plural.few | Tap to add %lld items",
                                   add + "iphone.plural.many | Tap to add %lld items",
                                   add + "iphone.plural.one | Tap to add %lld item",
                                   add + "iphone.plural.other | Tap to add %lld items"};
        // Under "Delete %lld photos" only the iPhone case varies by number. It gives four units
        // for Russian, while mac and other are plain strings with one unit each.
        QTest::newRow("device cases with plural forms, Russian")
            << devices << Language::ru << true << "ru"
            << addUnits + QStringList{remove + "iphone.plural.few | Delete %lld photos",
                                      remove + "iphone.plural.many | Delete %lld photos",
                                      remove + "iphone.plural.one | Delete %lld photo",
                                      remove + "iphone.plural.other | Delete %lld photos",
                                      remove + "mac | Delete photos",
                                      remove + "other | Delete"}
            << QStringList{
                   "Delete %lld photos | variations/device/iphone/variations/plural/few/stringUnit/value = "
                   "[ru] Delete %lld photos",
                   "Delete %lld photos | variations/device/mac/stringUnit/value = [ru] Delete photos",
                   "Add %lld items | variations/device/ipad/variations/plural/many/stringUnit/value = "
                   "[ru] Add %lld items"};
        // Some Polish forms are there already, and the gaps lie inside a single device case.
        // "many" is filled next to the kept "one" without disturbing it.
        QTest::newRow("device cases with plural forms, Polish kept")
            << devices << Language::pl << true << "pl"
            << addUnits + QStringList{remove + "iphone.plural.few | Delete %lld photos => Usuń %lld zdjęcia",
                                      remove + "iphone.plural.many | Delete %lld photos",
                                      remove + "iphone.plural.one | Delete %lld photo => Usuń %lld zdjęcie",
                                      remove + "iphone.plural.other | Delete %lld photos",
                                      remove + "mac | Delete photos => Usuń zdjęcia",
                                      remove + "other | Delete"}
            << QStringList{
                   "Delete %lld photos | variations/device/iphone/variations/plural/one/stringUnit/value = "
                   "Usuń %lld zdjęcie",
                   "Delete %lld photos | variations/device/iphone/variations/plural/many/stringUnit/value = "
                   "[pl] Delete %lld photos"};

        const QString bytes = QStringLiteral("catalogues/forms/bytes.xcstrings");
        // The carriage return and line feed have to survive the XML working file in source and
        // target alike, where a parser would turn a bare pair into a single line feed. "Subtitle"
        // gives no unit in this mode, unlike in the next row, and stays as it was.
        QTest::newRow("the user's bytes, kept")
            << bytes << Language::de << true << "de"
            << QStringList{"Title | Title", "Two lines | Line one\r\nLine two => Zeile eins\r\nZeile zwei"}
            << QStringList{"Two lines | stringUnit/value = Zeile eins\r\nZeile zwei", "Subtitle | as it was",
                           " | as it was"};
        QTest::newRow("the user's bytes, all")
            << bytes << Language::de << false << "de"
            << QStringList{"Subtitle | Optional subtitle", "Title | Title",
                           "Two lines | Line one\r\nLine two"}
            << QStringList{"Two lines | stringUnit/value = [de] Line one\r\nLine two",
                           "Subtitle | stringUnit/value = [de] Optional subtitle", " | as it was"};
    }

    // Compares the working file's units with the row first, then fills the empty ones, exports,
    // and reads the row's checks one by one against the result.
    void catalogueForms()
    {
        QFETCH(QString, fixtureName);
        QFETCH(Language, target);
        QFETCH(bool, untranslatedOnly);
        QFETCH(QString, code);
        QFETCH(QStringList, units);
        QFETCH(QStringList, exported);

        const QString source = copyFixture(m_dir, fixtureName, QStringLiteral("Forms.xcstrings"));
        // Row names are free text with spaces and commas, so their hash, written as digits, serves
        // as the id.
        const QString output = workingFile(
            m_dir,
            QStringLiteral("FORM-") + QString::number(qHash(QString::fromUtf8(QTest::currentDataTag()))),
            target);
        XcStringsXLIFFStrategy(untranslatedOnly)
            .writeXLIFF(QUrl::fromLocalFile(source), QUrl::fromLocalFile(output), Language::enUS, target,
                        std::nullopt);

        QStringList written;
        XLIFFDocument document(FileAccess::readAll(output));
        // Each unit is noted down before its target is filled, so the list shows what the strategy
        // wrote and not what the test added.
        for (XLIFFTranslationUnit &unit : document.files[0].body.translationUnits) {
            written.append(unit.id + QStringLiteral(" | ") + unit.source +
                           (unit.target ? QStringLiteral(" => ") + *unit.target : QString()));
            // There is no index here, unlike in the test above, so that the rows can spell out the
            // exported text, such as "[de] No files".
            if (!unit.target)
                unit.target = u'[' + Constants::rawValue(target) + QStringLiteral("] ") + unit.source;
        }
        // Fails on a missing, additional or reordered unit and on a kept target that is not
        // expected.
        QCOMPARE(written, units);
        FileAccess::writeAtomically(output, document.xmlData());

        const QJsonObject original = parseObject(FileAccess::readAll(fixture(fixtureName)));
        const QJsonObject catalogue =
            parseObject(XcStringsXLIFFStrategy(true).exportContents(QUrl::fromLocalFile(output)));
        QCOMPARE(SortedJSONWriter::write(withoutLanguage(catalogue, code)),
                 SortedJSONWriter::write(withoutLanguage(original, code)));
        // Covers all languages of the catalogue, so a fixture must not hold both shapes itself.
        QVERIFY(!holdsBothShapes(catalogue));
        for (const QString &check : std::as_const(exported)) {
            // The first bar ends the key and the rest is the check, so a key in these fixtures
            // must not contain " | ". A check that begins with the bar names the empty key.
            const qsizetype bar = check.indexOf(QStringLiteral(" | "));
            const QString key = check.left(bar);
            const QString what = check.mid(bar + 3);
            const QJsonObject localization = localizationIn(catalogue, key, code);
            if (what == QStringLiteral("as it was")) {
                QVERIFY2(localization == localizationIn(original, key, code), qPrintable(check));
            } else if (what.endsWith(QStringLiteral(" absent"))) {
                // Seven is the length of " absent" with its space, which leaves the member path.
                QVERIFY2(!memberAt(localization, what.chopped(7)), qPrintable(check));
            } else {
                // "substitutions/files/argNum = 1" splits into the path and the text "1". The
                // first equals sign counts, so the text may hold others but the path may not.
                const qsizetype equals = what.indexOf(QStringLiteral(" = "));
                // Compared as optionals, so a missing member fails even where the expected text is
                // empty.
                QCOMPARE(memberAt(localization, what.left(equals)),
                         std::optional<QString>(what.mid(equals + 3)));
            }
        }
    }

    // The catalogue's own source language is not taken for a target of the same language when
    // the file is translated from another variant: its texts stay as they are.
    void theCataloguesSourceIsNoTarget()
    {
        // The catalogue's source is "en", while the file is translated from British to American
        // English. Both the source and the target could be taken for "en", so the new texts need a
        // place of their own.
        const QString source = copyFixture(m_dir, kFixture, QStringLiteral("Variant.xcstrings"));
        const QString output = workingFile(m_dir, QStringLiteral("VARIANT"), Language::enUS);
        QVERIFY(XcStringsXLIFFStrategy(true).writeXLIFF(QUrl::fromLocalFile(source),
                                                        QUrl::fromLocalFile(output), Language::enGB,
                                                        Language::enUS, std::nullopt) > 0);
        // Stands in for the translator and must run before the export.
        setTargetsToSources(output);
        const QJsonObject exported =
            parseObject(XcStringsXLIFFStrategy(true).exportContents(QUrl::fromLocalFile(output)));
        const QJsonObject original = parseObject(FileAccess::readAll(fixture(kFixture)));
        // The original is compared whole, with nothing taken out. This also shows that the fixture
        // had no "en-US" before and that "en" kept its texts.
        QCOMPARE(SortedJSONWriter::write(withoutLanguage(exported, QStringLiteral("en-US"))),
                 SortedJSONWriter::write(original));
        QVERIFY(localizationCodes(exported).contains(QStringLiteral("en-US")));
    }

    // A form the source language lacks is translated from its "other" text, with a note that
    // names the form and the numbers it is for.
    void aFormTheSourceLacksCarriesItsNumbers()
    {
        const QString source = copyFixture(m_dir, kFixture, QStringLiteral("Forms.xcstrings"));
        const QString output = workingFile(m_dir, QStringLiteral("FORMS"), Language::pl);
        QVERIFY(XcStringsXLIFFStrategy(true).writeXLIFF(QUrl::fromLocalFile(source),
                                                        QUrl::fromLocalFile(output), Language::enUS,
                                                        Language::pl, std::nullopt) > 0);
        // Looked up by id, so the order of units plays no part. An id that is missing gives an
        // empty unit, which the comparisons of source, target or note then turn down.
        QHash<QString, XLIFFTranslationUnit> units;
        for (const XLIFFTranslationUnit &unit : readWorkingFile(output).body.translationUnits)
            units.insert(unit.id, unit);

        const XLIFFTranslationUnit few = units.value(QStringLiteral("%lld comments::plural.few"));
        QCOMPARE(few.source, QStringLiteral("%lld comments"));
        QCOMPARE(few.target, std::nullopt); // a placeholder waiting for review is translated anew
        // The note is built from parts that depend on the case: the variation, the key, the
        // missing source form, the translation's own forms as a model, and sample numbers. Polish
        // uses "few" for numbers ending in 2, 3 or 4 except 12 to 14, which is why 22 is among the
        // samples.
        QCOMPARE(
            few.note,
            std::optional<QString>(QStringLiteral(
                "Variation: plural form 'few'. Key: %lld comments. The source has no 'few' form; its "
                "'other' form is given. The translation's own forms of this variation, which this one is "
                "written like, are 'one' \"%lld komentarz\". Write the Polish plural form 'few', used for "
                "numbers such as 2, 3, 4, 22.")));
        // The review shows the form by its name.
        QCOMPARE(
            XLIFFUnitContext(nullptr, Language::pl, 0, 0, few.source, QString(), few.id).variationLabel(),
            std::optional<QString>(QStringLiteral("Plural: Few")));
        // The finished Polish form comes along as a target and is the one quoted in the note
        // above.
        QCOMPARE(units.value(QStringLiteral("%lld comments::plural.one")).target,
                 std::optional<QString>(QStringLiteral("%lld komentarz")));
        // The source's explicit zero is used for 0 in every language, and Polish holds its own.
        const XLIFFTranslationUnit zero = units.value(QStringLiteral("Unread: %lld::plural.zero"));
        QCOMPARE(zero.target, std::optional<QString>(QStringLiteral("Brak nieprzeczytanych")));
        // The source has this form itself, so the sentence about a missing form is left out.
        QCOMPARE(zero.note, std::optional<QString>(QStringLiteral(
                                "Variation: plural form 'zero'. Key: Unread: %lld. This form is used for the "
                                "number 0.")));
        // Plural forms within a device case are units like any plural form.
        const XLIFFTranslationUnit tapFew =
            units.value(QStringLiteral("Add photos::device.iphone.plural.few"));
        // A form the source lacks can still be translated already: the Polish text is kept, while
        // the note goes on to say where the source text comes from.
        QCOMPARE(tapFew.target, std::optional<QString>(QStringLiteral("Stuknij, aby dodać %lld zdjęcia")));
        QCOMPARE(
            tapFew.note,
            std::optional<QString>(QStringLiteral(
                "Variation: device 'iphone', plural form 'few'. Key: Add photos. The source has no 'few' "
                "form; its 'other' form is given. Write the Polish plural form 'few', used for numbers "
                "such as 2, 3, 4, 22.")));
        // Device cases within plural forms: each Polish form gets the source's device cases.
        const XLIFFTranslationUnit syncFew =
            units.value(QStringLiteral("%lld photos to sync::plural.few.device.mac"));
        // The text comes from the mac case inside the source's "other" form. The device is kept
        // and only the plural case falls back.
        QCOMPARE(syncFew.source, QStringLiteral("Sync %lld photos with this Mac"));
        QCOMPARE(
            syncFew.note,
            std::optional<QString>(QStringLiteral(
                "Variation: plural form 'few', device 'mac'. Key: %lld photos to sync. The source has no "
                "'few' form; its 'other' form is given. Write the Polish plural form 'few', used for "
                "numbers such as 2, 3, 4, 22.")));
        // Each added plural form has to bring all the source's device cases, not only the one
        // looked at above.
        QVERIFY(units.contains(QStringLiteral("%lld photos to sync::plural.many.device.other")));
        QCOMPARE(units.value(QStringLiteral("%lld photos to sync::plural.one.device.other")).target,
                 std::optional<QString>(QStringLiteral("Synchronizuj %lld zdjęcie")));
        // The note names plural form before device, in the order of the id, and since the source
        // has "one" it says nothing of a missing form.
        QCOMPARE(units.value(QStringLiteral("%lld photos to sync::plural.one.device.mac")).note,
                 std::optional<QString>(
                     QStringLiteral("Variation: plural form 'one', device 'mac'. Key: %lld photos "
                                    "to sync. This form is used for the number 1.")));

        // The kept Polish template brings its own substitution names.
        QCOMPARE(units.value(QStringLiteral("%#@arg1@ in %#@arg2@::sub._template")).target,
                 std::optional<QString>(QStringLiteral("%#@count_posts@ w %#@count_threads@")));
        QCOMPARE(units.value(QStringLiteral("%#@arg1@ in %#@arg2@::sub.count_threads.plural.few")).target,
                 std::optional<QString>(QStringLiteral("%arg wątkach")));
        // The source text is that of arg2, the second name in the source's template, as
        // count_threads is the second in the Polish one.
        QCOMPARE(units.value(QStringLiteral("%#@arg1@ in %#@arg2@::sub.count_threads.plural.few")).source,
                 QStringLiteral("%arg threads"));
        // Units under the source's name as well would ask for the same forms twice.
        QVERIFY(!units.contains(QStringLiteral("%#@arg1@ in %#@arg2@::sub.arg2.plural.few")));

        // A key with a character XML cannot carry has an id that reads back as written.
        QCOMPARE(units.value(QStringLiteral("Column\\u0001Header")).target,
                 std::optional<QString>(QStringLiteral("Nagłówekkolumny")));
        // U+FFFE is also barred from XML 1.0, though it is no control character, so escaping only
        // the low range would not be enough.
        QVERIFY(units.contains(QStringLiteral("Odd\\uFFFEKey")));
    }
};

// Runs the tests with a QCoreApplication, without a display. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestXcStringsLanguages)
#include "tst_XcStringsLanguages.moc"
