/*
 * Drives XcStringsXLIFFStrategy in both directions: writeXLIFF turns an .xcstrings catalogue into
 * an XLIFF working file with a skeleton beside it, and exportContents turns that working file back
 * into catalogue JSON. The conversion cases put a catalogue into one shared temporary directory,
 * convert it to a working file and compare the units, notes or exported JSON with literal
 * expectations. Cases that need new translations edit the working file's targets between the two
 * calls. Further cases cover the reuse of a parsed catalogue and the detection of its declared
 * source language.
 */
#include "Drellin/Utilities/SortedJSONWriter.h"
#include "Drellin/Utilities/XLIFFStrategies/XcStringsXLIFFStrategy.h"
#include "JSONFormatsTestSupport.h"

#include <QJsonArray>

using namespace JSONFormatsTestSupport;
using Constants::Language;

namespace {

// Stands for a target or note that is absent. The comparisons are made on optionals, so an absent
// value and an empty string do not match.
const std::optional<QString> none;

// Gives the part that variation notes have in common and leaves off the final full stop, so
// additions begin with their own. For example, "plural form 'one'" and "Files" give "Variation:
// plural form 'one'. Key: Files".
QString note(const QString &what, const QString &key)
{
    return QStringLiteral("Variation: ") + what + QStringLiteral(". Key: ") + key;
}

// German "one" is the number 1 alone: its form may say it in words.
QString oneNote(const QString &what, const QString &key)
{
    return note(what, key) + QStringLiteral(". This form is used for the number 1.");
}

// The whole note of a "::sub._template" unit: unlike the other variation notes, it names neither
// the variation nor the key.
const QString templateNote =
    QStringLiteral("Template string with substitution placeholders. Translate the fixed "
                   "text; keep format specifiers like %#@...@ and %lld intact.");

} // namespace

// Qt Test runs the private slots one after another on a single object. A slot ending in _data
// fills the table for the slot of the same name, which then runs once per row.
class TestXcStringsXLIFFStrategy : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object, so files of earlier cases are still there when a later one
    // runs. Cases therefore use working file names of their own, such as CAT, EXP and RT; a new
    // case needs an unused one.
    QTemporaryDir m_dir;

private Q_SLOTS:
    // Pins down the full list of units for one catalogue: their ids, order, sources, existing
    // targets and notes.
    void convertsEveryTranslatableText()
    {
        const QString source = copyFixture(m_dir, QStringLiteral("catalogue.xcstrings"));
        const QString output = workingFile(m_dir, QStringLiteral("CAT"), Language::de);
        XcStringsXLIFFStrategy strategy(true);
        // With true, translations already in the catalogue become targets in the working file. The
        // returned count covers those units too: 17 is the length of the expected list below, not
        // the number of texts still to be translated.
        QCOMPARE(strategy.writeXLIFF(QUrl::fromLocalFile(source), QUrl::fromLocalFile(output), Language::enUS,
                                     Language::de, std::nullopt),
                 17);

        const XLIFFFile file = readWorkingFile(output);
        // The original is the catalogue's bare file name without its directory, while the skeleton
        // is named after the working file, CAT, and keeps the catalogue's extension.
        QCOMPARE(file.original, QStringLiteral("catalogue.xcstrings"));
        QCOMPARE(file.sourceLanguage, QStringLiteral("en-US"));
        QCOMPARE(file.targetLanguage, QStringLiteral("de"));
        QCOMPARE(file.externalSkeletonHref, std::optional<QString>(QStringLiteral("CAT.xcstrings")));

        // Spelled as a plain 'e' followed by the combining accent U+0301. The list expects this
        // key after "zebra", although a comparison by code units would put 'e' before 'z'; its
        // place fits the composed letter U+00E9, which lies above 'z'. The id itself must stay
        // decomposed, since QString equality does not normalise.
        const QString eclair = QStringLiteral("e\u0301clair");
        // Each row holds id, source, target and note. An id is the catalogue key, followed for a
        // variation by "::" and the path to the form, as in "Files::plural.one". An empty source
        // text still gives a unit, and NoSource has its own key as the source. The rows are in the
        // order the units must have in the working file.
        const QList<XLIFFTranslationUnit> expected{
            // A device case holding plural forms gives one unit per form.
            {"Devices::device.ipad.plural.one", "one tap", none,
             oneNote("device 'ipad', plural form 'one'", "Devices")},
            {"Devices::device.ipad.plural.other", "taps", none,
             note("device 'ipad', plural form 'other'", "Devices")},
            {"Devices::device.iphone", "Tap here", none, note("device 'iphone'", "Devices")},
            {"Devices::device.mac", "Click here", none, note("device 'mac'", "Devices")},
            {"Empty", "", none, none},
            {"Files::plural.one", "%lld file", QStringLiteral("%lld Datei"),
             oneNote("plural form 'one'", "Files")},
            // A form the translation lacks is asked with those it has.
            {"Files::plural.other", "%lld files", none,
             note("plural form 'other'", "Files") +
                 QStringLiteral(". The translation's own forms of this variation, which this one is written "
                                "like, are 'one' \"%lld Datei\".")},
            {"Greeting", "Hello", QStringLiteral("Hallo"), none},
            {"Help", "See https://example.com/help", none, none},
            {"Legacy", "Old text", none, none},
            {"NoSource", "NoSource", QStringLiteral("Nur Deutsch"), none},
            {"Summary::sub._template", "Found %#@count@", QStringLiteral("Gefunden: %#@count@"),
             templateNote},
            {"Summary::sub.count.plural.one", "%arg item", QStringLiteral("%arg Element"),
             oneNote("substitution 'count', plural form 'one'", "Summary")},
            {"Summary::sub.count.plural.other", "%arg items", none,
             note("substitution 'count', plural form 'other'", "Summary") +
                 QStringLiteral(
                     ". The translation's own forms of this variation, which this one is written "
                     "like, are 'one' \"%arg Element\", in its template \"Gefunden: %#@count@\".")},
            {"apple", "Apple", none, none},
            {"zebra", "Zebra", none, none},
            {eclair, "Eclair", none, none},
        };
        const QList<XLIFFTranslationUnit> &units = file.body.translationUnits;
        QStringList ids;
        for (const auto &unit : units)
            ids.append(unit.id);
        QStringList expectedIds;
        for (const auto &unit : expected)
            expectedIds.append(unit.id);
        // Compared before the loop because a failing QCOMPARE leaves the function: past this line
        // both lists have the same length, so expected[i] cannot run out of range.
        QCOMPARE(ids, expectedIds);
        for (qsizetype i = 0; i < units.size(); ++i) {
            QCOMPARE(units[i].source, expected[i].source);
            QCOMPARE(units[i].target, expected[i].target);
            QCOMPARE(units[i].note, expected[i].note);
        }
    }

    // With false, the catalogue's German texts are left out of the working file, yet the number of
    // units stays 17. Passing a token unit or none must make no difference to what is written.
    void withoutUntranslatedOnlyNoUnitHasATargetAndTheTokenUnitIsIgnored()
    {
        const QString source = copyFixture(m_dir, QStringLiteral("catalogue.xcstrings"));
        const QString first = workingFile(m_dir, QStringLiteral("ALL"), Language::de);
        const QString second = workingFile(m_dir, QStringLiteral("ALL2"), Language::de);
        XcStringsXLIFFStrategy strategy(false);
        QCOMPARE(strategy.writeXLIFF(QUrl::fromLocalFile(source), QUrl::fromLocalFile(first), Language::enUS,
                                     Language::de, Constants::TokenUnit::paragraph),
                 17);
        QCOMPARE(strategy.writeXLIFF(QUrl::fromLocalFile(source), QUrl::fromLocalFile(second), Language::enUS,
                                     Language::de, std::nullopt),
                 17);
        for (const auto &unit : readWorkingFile(first).body.translationUnits)
            QVERIFY2(!unit.target, qPrintable(unit.id));
        // The two working files are expected to differ only in the skeleton name they refer to, so
        // that name is made equal before the byte comparison. Other differences, in whitespace or
        // order too, still fail the case.
        QByteArray secondBytes = FileAccess::readAll(second);
        secondBytes.replace("ALL2.xcstrings", "ALL.xcstrings");
        QCOMPARE(FileAccess::readAll(first), secondBytes);
    }

    // Follows translations from the working file into the exported catalogue and checks that the
    // parts without new translations survive.
    void exportWritesTheTranslationsIntoTheCatalogue()
    {
        const QString source = copyFixture(m_dir, QStringLiteral("catalogue.xcstrings"));
        const QString output = workingFile(m_dir, QStringLiteral("EXP"), Language::de);
        XcStringsXLIFFStrategy strategy(true);
        strategy.writeXLIFF(QUrl::fromLocalFile(source), QUrl::fromLocalFile(output), Language::enUS,
                            Language::de, std::nullopt);
        // The two iPad forms of Devices get no target here, while Greeting, "Files::plural.one"
        // and the Summary template rely on the German text that writeXLIFF took over from the
        // catalogue.
        setTargets(output, {{"Files::plural.other", "%lld Dateien!"},
                            {"Summary::sub.count.plural.other", "%arg Elemente!"},
                            {"Devices::device.iphone", "Hier tippen"},
                            {"Devices::device.mac", "Hier klicken"},
                            {"Help", "Siehe https://example.com/help"}});

        // A new strategy object does the export, so nothing may depend on members set by the
        // instance that wrote the working file.
        const QByteArray bytes = XcStringsXLIFFStrategy(true).exportContents(QUrl::fromLocalFile(output));
        // Checked on the raw bytes because the slashes must be written as "\/", an escape that
        // disappears once the JSON is parsed.
        QVERIFY(bytes.contains("Siehe https:\\/\\/example.com\\/help"));
        const QJsonObject original = parseObject(FileAccess::readAll(source));
        const QJsonObject catalogue = parseObject(bytes);
        QCOMPARE(catalogue.value("version"), original.value("version"));
        QCOMPARE(catalogue.value("sourceLanguage"), original.value("sourceLanguage"));
        const QJsonObject strings = catalogue.value("strings").toObject();
        // Looks up the German entry of a key. toObject() gives an empty object for a missing
        // value, so an absent entry shows up as a failed comparison and not as a crash.
        const auto de = [&](const QString &key) {
            return strings.value(key).toObject().value("localizations").toObject().value("de").toObject();
        };
        // Builds the leaf that export writes for a text: a stringUnit whose state is "translated".
        const auto unit = [](const QString &text) {
            return QJsonObject{{"stringUnit", QJsonObject{{"state", "translated"}, {"value", text}}}};
        };

        // Greeting was not among the edited targets, so "Hallo" has travelled from the catalogue
        // through the working file and back. Its comment, extraction state and French text belong
        // to no unit and must come through unchanged.
        QCOMPARE(de("Greeting"), unit("Hallo"));
        const QJsonObject greeting = strings.value("Greeting").toObject();
        QCOMPARE(greeting.value("comment").toString(), QStringLiteral("Shown on launch"));
        QCOMPARE(greeting.value("extractionState").toString(), QStringLiteral("manual"));
        QCOMPARE(greeting.value("localizations").toObject().value("fr"), original.value("strings")
                                                                             .toObject()
                                                                             .value("Greeting")
                                                                             .toObject()
                                                                             .value("localizations")
                                                                             .toObject()
                                                                             .value("fr"));

        // The form the catalogue already had and the newly translated one must end up side by side
        // in the same plural object.
        QCOMPARE(de("Files"),
                 (QJsonObject{{"variations",
                               QJsonObject{{"plural", QJsonObject{{"one", unit("%lld Datei")},
                                                                  {"other", unit("%lld Dateien!")}}}}}}));
        // Neither iPad unit has a target, so the German entry must have no "ipad" member at all,
        // not even an empty one. Comparing the whole object catches such a leftover.
        QCOMPARE(de("Devices"),
                 (QJsonObject{
                     {"variations", QJsonObject{{"device", QJsonObject{{"iphone", unit("Hier tippen")},
                                                                       {"mac", unit("Hier klicken")}}}}}}));
        // The template's own text is the entry's stringUnit, with the substitutions next to it.
        // The expected units carry no argNum or formatSpecifier, yet export must write both along
        // with the translated forms.
        QJsonObject expectedSummary = unit("Gefunden: %#@count@");
        expectedSummary.insert(
            "substitutions",
            QJsonObject{
                {"count",
                 QJsonObject{{"argNum", 1},
                             {"formatSpecifier", "lld"},
                             {"variations",
                              QJsonObject{{"plural", QJsonObject{{"one", unit("%arg Element")},
                                                                 {"other", unit("%arg Elemente!")}}}}}}}});
        QCOMPARE(de("Summary"), expectedSummary);
        // Keys without any target keep their entry exactly as it was.
        for (const char *key : {"Internal", "apple", "Empty"})
            QCOMPARE(strings.value(key), original.value("strings").toObject().value(key));
    }

    // A plural form's note names the numbers the target language uses it for, as its plural rules
    // give them: the model writes the form for them, and the worker's check reads them.
    void aPluralFormsNoteNamesItsNumbers_data()
    {
        // The column withZero adds a zero form to the English source, form is the last part of the
        // unit's id, and ending is what the note must say after the key.
        QTest::addColumn<Language>("target");
        QTest::addColumn<bool>("withZero");
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("ending");
        // Place %1 takes the language name and %2 the sample numbers. The lists in this table name
        // at most four numbers, the smallest that use the form.
        const QString manyNumbers =
            QStringLiteral(". Write the %1 plural form 'one', used for numbers such as %2.");
        QTest::newRow("German one is 1 alone") << Language::de << false << "one"
                                               << ". This form is used for the number 1.";
        // Russian uses 'one' for numbers ending in 1 except those ending in 11, so the samples go
        // from 1 straight to 21.
        QTest::newRow("Russian one is also 21 and 31")
            << Language::ru << false << "one" << manyNumbers.arg(u"Russian", u"1, 21, 31, 41");
        QTest::newRow("Ukrainian one is also 21 and 31")
            << Language::uk << false << "one" << manyNumbers.arg(u"Ukrainian", u"1, 21, 31, 41");
        // French treats 0 as singular, so 'one' has two numbers and gets the longer wording,
        // unlike the German form with its single number.
        QTest::newRow("French one is also 0")
            << Language::fr << false << "one" << manyNumbers.arg(u"French", u"0, 1");
        // The platforms show a key's zero form for 0 in every language.
        QTest::newRow("French one beside a zero form is 1 alone") << Language::fr << true << "one"
                                                                  << ". This form is used for the number 1.";
        QTest::newRow("zero form") << Language::fr << true << "zero"
                                   << ". This form is used for the number 0.";
        QTest::newRow("Russian many, a form English lacks")
            << Language::ru << false << "many"
            << ". The source has no 'many' form; its 'other' form is given. Write the Russian plural form "
               "'many', used for numbers such as 0, 5, 6, 7.";
        // The zero form takes 0 away from 'many', and the next number fills the gap: 0, 5, 6, 7
        // becomes 5, 6, 7, 8.
        QTest::newRow("Russian many beside a zero form")
            << Language::ru << true << "many"
            << ". The source has no 'many' form; its 'other' form is given. Write the Russian plural form "
               "'many', used for numbers such as 5, 6, 7, 8.";
        // For a form the source lacks, the "numbers such as" wording is kept even when there is a
        // single number. The shorter sentence appears in this table only for forms that the source
        // has.
        QTest::newRow("Arabic two, a form English lacks, is 2 alone")
            << Language::ar << false << "two"
            << ". The source has no 'two' form; its 'other' form is given. Write the Arabic plural form "
               "'two', used for numbers such as 2.";
        // An 'other' form that the source has gets no numbers: its note ends with the key, as it
        // does for the 'other' form of Devices in convertsEveryTranslatableText.
        QTest::newRow("other") << Language::ru << false << "other"
                               << "";
    }

    // Converts a catalogue with one plural key and compares the whole note of the unit whose id
    // ends in the row's form.
    void aPluralFormsNoteNamesItsNumbers()
    {
        QFETCH(Language, target);
        QFETCH(bool, withZero);
        QFETCH(QString, form);
        QFETCH(QString, ending);
        // Starts with a comma because it is pasted in directly after the "other" member; without a
        // zero form it adds nothing and the JSON stays valid.
        const QByteArray zero =
            withZero ? R"(, "zero": {"stringUnit": {"state": "translated", "value": "No new messages"}})"
                     : "";
        // The seven braces at the end close plural, variations, en, localizations, the key,
        // strings and the root. The source language is declared as the bare "en", while the
        // conversion below is asked for enUS.
        const QString source = writeFile(
            m_dir, QStringLiteral("forms.xcstrings"),
            R"({"sourceLanguage": "en", "strings": {"%lld new messages": {"localizations": {"en": {"variations": {
            "plural": {"one": {"stringUnit": {"state": "translated", "value": "One new message"}},
                       "other": {"stringUnit": {"state": "translated", "value": "%lld new messages"}})" +
                zero + "}}}}}}}");
        const QString output = workingFile(m_dir, QStringLiteral("FORMS"), target);
        // Only a count above zero is asked for, because the number of units varies with the
        // target: Russian, for one, gets a 'many' unit that English has no form for.
        QVERIFY(XcStringsXLIFFStrategy(true).writeXLIFF(QUrl::fromLocalFile(source),
                                                        QUrl::fromLocalFile(output), Language::enUS, target,
                                                        std::nullopt) > 0);
        const QString id = QStringLiteral("%lld new messages::plural.") + form;
        // Hides the helper function of the same name, which is why the expected text is spelled
        // out below. It stays unset if no unit has the id, so a missing unit fails the comparison.
        std::optional<QString> note;
        for (const XLIFFTranslationUnit &unit : readWorkingFile(output).body.translationUnits) {
            if (unit.id == id)
                note = unit.note;
        }
        QCOMPARE(note, std::optional<QString>(QStringLiteral("Variation: plural form '") + form +
                                              QStringLiteral("'. Key: %lld new messages") + ending));
    }

    // A plural form the catalogue's translation lacks is asked with the forms the translation holds
    // of the same variation, and its template: one that moved the template's words into its forms
    // is written on in them, rather than from the bare source.
    void aFormTheTranslationLacksIsAskedWithItsOwnForms_data()
    {
        // The column untranslatedOnly goes to the strategy's constructor, id picks the unit and
        // note is its complete expected text.
        QTest::addColumn<bool>("untranslatedOnly");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("note");
        // These are keys of the catalogue, used both to build unit ids and as the key named in the
        // notes. The first one is also a template with two substitutions, each of which has plural
        // forms of its own.
        const QString votes = QStringLiteral("%#@count_votes@ votes from %#@count_voters@ voters");
        const QString photos = QStringLiteral("%lld photos in \"%@\"");
        // The note of a form English lacks, with what is said of the translation's own forms.
        const auto standsIn = [](const QString &form, const QString &numbers,
                                 const QString &forms) -> QString {
            // Keeps the order of the sentences: first that 'other' stands in, then the
            // translation's own forms, and last the request with its numbers. The forms text must
            // begin with a space or be empty; when it is empty the sentences on either side simply
            // follow each other.
            return QStringLiteral(". The source has no '") + form +
                   QStringLiteral("' form; its 'other' form is given.") + forms +
                   QStringLiteral(" Write the Polish plural form '") + form +
                   QStringLiteral("', used for numbers such as ") + numbers + u'.';
        };
        // 'many' is missing from this list, and that is the form asked for. The Polish template
        // holds only the two placeholders, while the English one also has the words "votes from"
        // and "voters"; in Polish those words sit inside the forms, so a new form has to bring
        // them along.
        const QString voteForms = QStringLiteral(
            " The translation's own forms of this variation, which this one is written like, are 'one' "
            "\"%arg "
            "głos\", 'few' \"%arg głosy\", 'other' \"%arg głosów\", in its template \"%#@count_votes@ "
            "%#@count_voters@\".");
        // Here the translation has just 'one' and 'other', so both 'few' and 'many' are asked with
        // this same text. The template is the same as for the votes because both substitutions
        // belong to one key.
        const QString voterForms = QStringLiteral(
            " The translation's own forms of this variation, which this one is written like, are 'one' \"od "
            "%arg głosującego\", 'other' \"od %arg głosujących\", in its template \"%#@count_votes@ "
            "%#@count_voters@\".");
        // Polish uses 'few' for numbers ending in 2, 3 or 4 except those ending in 12, 13 or 14,
        // so 22 follows 4. Among whole numbers, 0 and those from 5 up to 21 use 'many'.
        const QString many = QStringLiteral("0, 5, 6, 7");
        const QString few = QStringLiteral("2, 3, 4, 22");
        QTest::newRow("votes, many") << true << votes + "::sub.count_votes.plural.many"
                                     << note("substitution 'count_votes', plural form 'many'", votes) +
                                            standsIn(QStringLiteral("many"), many, voteForms);
        QTest::newRow("voters, few") << true << votes + "::sub.count_voters.plural.few"
                                     << note("substitution 'count_voters', plural form 'few'", votes) +
                                            standsIn(QStringLiteral("few"), few, voterForms);
        QTest::newRow("voters, many") << true << votes + "::sub.count_voters.plural.many"
                                      << note("substitution 'count_voters', plural form 'many'", votes) +
                                             standsIn(QStringLiteral("many"), many, voterForms);
        // A form without a template; a quote of its own is marked, so the worker reads the form whole.
        QTest::newRow("photos, few")
            << true << photos + "::plural.few"
            << note("plural form 'few'", photos) +
                   standsIn(
                       QStringLiteral("few"), few,
                       QStringLiteral(" The translation's own forms of this variation, which this one is "
                                      "written like, are 'one' \"%lld zdjęcie w \\\"%@\\\"\", 'other' "
                                      "\"%lld zdjęć w \\\"%@\\\"\"."));
        // A form the translation has is its unit's target; a key it does not translate has no forms.
        QTest::newRow("votes, few, translated")
            << true << votes + "::sub.count_votes.plural.few"
            << note("substitution 'count_votes', plural form 'few'", votes) +
                   standsIn(QStringLiteral("few"), few, {});
        QTest::newRow("untranslated key") << true << "%lld comments::plural.many"
                                          << note("plural form 'many'", QStringLiteral("%lld comments")) +
                                                 standsIn(QStringLiteral("many"), many, {});
        // Translated anew, the catalogue's translation is none of the units'.
        QTest::newRow("votes, many, all") << false << votes + "::sub.count_votes.plural.many"
                                          << note("substitution 'count_votes', plural form 'many'", votes) +
                                                 standsIn(QStringLiteral("many"), many, {});
    }

    // Converts the votes catalogue to Polish and compares the complete note of the row's unit, so
    // both extra and missing sentences are noticed.
    void aFormTheTranslationLacksIsAskedWithItsOwnForms()
    {
        QFETCH(bool, untranslatedOnly);
        QFETCH(QString, id);
        QFETCH(QString, note);
        const QString source = copyFixture(m_dir, QStringLiteral("catalogues/forms/votes.xcstrings"),
                                           QStringLiteral("votes.xcstrings"));
        const QString output = workingFile(m_dir, QStringLiteral("VOTES"), Language::pl);
        QVERIFY(XcStringsXLIFFStrategy(untranslatedOnly)
                    .writeXLIFF(QUrl::fromLocalFile(source), QUrl::fromLocalFile(output), Language::enUS,
                                Language::pl, std::nullopt) > 0);
        // Stays unset when no unit has the id, which then differs from the expected note and fails
        // the row.
        std::optional<QString> written;
        for (const XLIFFTranslationUnit &unit : readWorkingFile(output).body.translationUnits) {
            if (unit.id == id)
                written = unit.note;
        }
        QCOMPARE(written, std::optional<QString>(note));
    }

    // Two ways of ending up with nothing new to write: every source text is given back as its own
    // translation, or only the German texts already in the catalogue are carried through.
    void roundTripChangesNothing_data()
    {
        QTest::addColumn<Language>("target");
        QTest::addColumn<bool>("untranslatedOnly");
        QTest::addColumn<bool>("targetsFromSources");
        // Source and target are the same language, so export writes the unchanged texts back over
        // the entries they came from.
        QTest::newRow("source language, targets = sources") << Language::enUS << false << true;
        // No target is edited in this row. Texts without a German translation stay without a
        // target and must not gain a German entry on export.
        QTest::newRow("existing translations only") << Language::de << true << false;
    }

    // Exports straight after the conversion and expects the catalogue to keep its content.
    void roundTripChangesNothing()
    {
        QFETCH(Language, target);
        QFETCH(bool, untranslatedOnly);
        QFETCH(bool, targetsFromSources);
        const QString source = copyFixture(m_dir, QStringLiteral("roundtrip.xcstrings"));
        const QString output = workingFile(m_dir, QStringLiteral("RT"), target);
        XcStringsXLIFFStrategy strategy(untranslatedOnly);
        QVERIFY(strategy.writeXLIFF(QUrl::fromLocalFile(source), QUrl::fromLocalFile(output), Language::enUS,
                                    target, std::nullopt) > 0);
        if (targetsFromSources)
            setTargetsToSources(output);
        // The parsed objects are compared first, to show a change of content, and then the bytes,
        // to show a change of key order or layout. The bytes are measured against
        // SortedJSONWriter's form of the original, so the fixture's own formatting does not
        // matter.
        const QByteArray exported = strategy.exportContents(QUrl::fromLocalFile(output));
        const QJsonObject original = parseObject(FileAccess::readAll(source));
        QCOMPARE(parseObject(exported), original);
        QCOMPARE(exported, SortedJSONWriter::write(original));
    }

    // Having no units is a valid result: the count is 0, but the working file must still be
    // readable and its skeleton must be there.
    void emptyCatalogueStillGivesAWorkingFileAndSkeleton()
    {
        const QString source = writeFile(m_dir, QStringLiteral("empty.xcstrings"),
                                         "{\"sourceLanguage\":\"en-US\",\"strings\":{},\"version\":\"1.0\"}");
        const QString output = workingFile(m_dir, QStringLiteral("EMPTY"), Language::fr);
        QCOMPARE(XcStringsXLIFFStrategy(true).writeXLIFF(QUrl::fromLocalFile(source),
                                                         QUrl::fromLocalFile(output), Language::enUS,
                                                         Language::fr, std::nullopt),
                 0);
        QVERIFY(readWorkingFile(output).body.translationUnits.isEmpty());
        QCOMPARE(skeletonFiles(QStringLiteral("EMPTY")), QStringList{QStringLiteral("EMPTY.xcstrings")});
    }

    // Shows what a parsed catalogue is remembered by: rewriting the file goes unnoticed while
    // path, modification time and source language stay the same.
    void reusesTheParsedCatalogueUntilItChanges()
    {
        const QString source =
            writeFile(m_dir, QStringLiteral("cached.xcstrings"),
                      "{\"strings\":{\"One\":{\"localizations\":{\"en-US\":"
                      "{\"stringUnit\":{\"state\":\"translated\",\"value\":\"First\"}}}}}}");
        // A fixed time that can be set again after the content is replaced, so that two different
        // contents share one modification time.
        const QDateTime stamp = QDateTime::fromSecsSinceEpoch(1700000000);
        QFile file(source);
        // The time can only be set on an open file. ReadWrite keeps the content, whereas WriteOnly
        // by itself would truncate it.
        QVERIFY(file.open(QIODevice::ReadWrite) &&
                file.setFileTime(stamp, QFileDevice::FileModificationTime));
        file.close();
        // Each call makes a new strategy, so the remembered catalogue has to outlive the instance
        // that parsed it. The catalogue has a single key, so the first unit's source tells which
        // content was used.
        const auto convert = [&](Language sourceLanguage) {
            const QString output = workingFile(m_dir, QStringLiteral("CACHE"), Language::de);
            XcStringsXLIFFStrategy(true).writeXLIFF(QUrl::fromLocalFile(source), QUrl::fromLocalFile(output),
                                                    sourceLanguage, Language::de, std::nullopt);
            return readWorkingFile(output).body.translationUnits.first().source;
        };
        // The first conversion reads the file and fills the cache that the following steps rely
        // on.
        QCOMPARE(convert(Language::enUS), QStringLiteral("First"));

        // Same path and time: the cached units are used without reading the new content.
        writeFile(m_dir, QStringLiteral("cached.xcstrings"),
                  "{\"strings\":{\"One\":{\"localizations\":{\"en-US\":"
                  "{\"stringUnit\":{\"state\":\"translated\",\"value\":\"Second\"}},\"en-GB\":"
                  "{\"stringUnit\":{\"state\":\"translated\",\"value\":\"Colour\"}}}}}}");
        // Writing the file gave it a new modification time. Unless the old one is put back, the
        // next conversion would read the file again and give "Second".
        QVERIFY(file.open(QIODevice::ReadWrite) &&
                file.setFileTime(stamp, QFileDevice::FileModificationTime));
        file.close();
        QCOMPARE(convert(Language::enUS), QStringLiteral("First"));
        // Another source language extracts other texts, so it is not served from that entry.
        QCOMPARE(convert(Language::enGB), QStringLiteral("Colour"));
        // A saved file has a new time and is read again.
        QVERIFY(file.open(QIODevice::ReadWrite) &&
                file.setFileTime(stamp.addSecs(5), QFileDevice::FileModificationTime));
        file.close();
        // The content is the same as in the two conversions before; only the later time makes
        // "Second" appear for US English.
        QCOMPARE(convert(Language::enUS), QStringLiteral("Second"));
    }

    // New projects declare the bare "en" and key their source texts under it.
    void readsSourceTextsUnderTheDeclaredBareCode()
    {
        // The conversion is asked for enUS although the texts are stored under "en", so the lookup
        // has to follow the code the catalogue declares.
        const QString source = copyFixture(m_dir, QStringLiteral("bare-en.xcstrings"));
        const QString output = workingFile(m_dir, QStringLiteral("BARE"), Language::de);
        XcStringsXLIFFStrategy strategy(true);
        QCOMPARE(strategy.writeXLIFF(QUrl::fromLocalFile(source), QUrl::fromLocalFile(output), Language::enUS,
                                     Language::de, std::nullopt),
                 5);
        // Collected by id, so this case checks which source belongs to which unit but not their
        // order. The count of 5 above rules out duplicate ids that the hash would hide.
        QHash<QString, QString> sources;
        for (const auto &unit : readWorkingFile(output).body.translationUnits)
            sources.insert(unit.id, unit.source);
        // Another English variant is not the declared language: that entry has no source text.
        QCOMPARE(sources, (QHash<QString, QString>{{"gb.only", "gb.only"},
                                                   {"items::sub._template", "%#@n@"},
                                                   {"items::sub.n.plural.one", "%arg item"},
                                                   {"items::sub.n.plural.other", "%arg items"},
                                                   {"toast.posting.title", "Posting"}}));

        // Only the units of "items" get targets, enough to have its substitution rebuilt in
        // German.
        setTargets(output, {{"items::sub._template", "%#@n@"},
                            {"items::sub.n.plural.one", "%arg Element"},
                            {"items::sub.n.plural.other", "%arg Elemente"}});
        const QJsonObject items = parseObject(strategy.exportContents(QUrl::fromLocalFile(output)))
                                      .value("strings")
                                      .toObject()
                                      .value("items")
                                      .toObject()
                                      .value("localizations")
                                      .toObject();
        // The working file was given only the template and the two plural forms; the argument
        // number and format specifier have to be put into the German substitution by the export.
        const QJsonObject n =
            items.value("de").toObject().value("substitutions").toObject().value("n").toObject();
        QCOMPARE(n.value("argNum"), QJsonValue(1));
        QCOMPARE(n.value("formatSpecifier"), QJsonValue("lld"));
        // The English texts must remain under the bare code after the export.
        QVERIFY(items.contains("en"));
    }

    void detectsTheDeclaredSourceLanguage_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<std::optional<Language>>("expected");
        QTest::newRow("known") << QByteArray("{\"sourceLanguage\":\"en-US\",\"strings\":{}}")
                               << std::optional<Language>(Language::enUS);
        // A bare "en" is taken to mean US English, the value the other cases pass as the source
        // language.
        QTest::newRow("bare code") << QByteArray("{\"sourceLanguage\":\"en\"}")
                                   << std::optional<Language>(Language::enUS);
        // An underscore between language and region is accepted in place of a hyphen.
        QTest::newRow("underscore region")
            << QByteArray("{\"sourceLanguage\":\"pt_BR\"}") << std::optional<Language>(Language::ptBR);
        // A string that matches no supported language gives an empty result. The next two rows
        // expect the same for a value of the wrong type and for JSON that breaks off.
        QTest::newRow("unknown code")
            << QByteArray("{\"sourceLanguage\":\"sr\"}") << std::optional<Language>();
        QTest::newRow("not a string") << QByteArray("{\"sourceLanguage\":7}") << std::optional<Language>();
        QTest::newRow("not JSON") << QByteArray("{\"sourceLanguage\":") << std::optional<Language>();
    }

    // Detection is a static function that needs only the file's URL, so no strategy is created and
    // nothing is converted.
    void detectsTheDeclaredSourceLanguage()
    {
        QFETCH(QByteArray, content);
        QFETCH(std::optional<Language>, expected);
        const QString path = writeFile(m_dir, QStringLiteral("detect.xcstrings"), content);
        QCOMPARE(XcStringsXLIFFStrategy::detectSourceLanguage(QUrl::fromLocalFile(path)), expected);
    }
};

// Supplies main() with a QCoreApplication, so the tests run without a display. The .moc file has
// to be included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestXcStringsXLIFFStrategy)
#include "tst_XcStringsXLIFFStrategy.moc"
