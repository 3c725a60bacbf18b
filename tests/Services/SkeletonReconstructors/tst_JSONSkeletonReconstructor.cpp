/*
 * Checks how translated units are written back into three kinds of JSON: a string catalogue, a
 * Google document and an App Store field. The tests build small inputs and units by hand, run a
 * rebuild and compare the outcome with an expected tree. In a catalogue the unit id leads to the
 * key and case, as in "Files::plural.one"; in a document a manifest maps ids to paths; in a field,
 * placeholders inside the text carry the ids. The last test goes through the shared
 * SkeletonService instead, which also covers storing the skeleton and the exact bytes of the
 * output.
 */
#include "Drellin/Services/SkeletonReconstructors/JSONSkeletonReconstructor.h"
#include "Drellin/Services/SkeletonService.h"
#include "Drellin/Utilities/FileAccess.h"
#include "support/TestEnvironment.h"

#include <QJsonDocument>
#include <QtTest>

namespace {

using Parsed = JSONSkeletonReconstructor::ParsedUnitId;

// Text that does not parse gives an empty object, because fromJson returns a null document. A typo
// in a literal therefore shows up as a failed comparison further on, not as a parse error here.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// Builds the leaf that the rebuild is expected to write for a text: translated("Neu") is
// {"stringUnit": {"state": "translated", "value": "Neu"}}. It serves for plain keys and for single
// plural or device cases alike.
QJsonObject translated(const QString &text)
{
    return QJsonObject{{"stringUnit", QJsonObject{{"state", "translated"}, {"value", text}}}};
}

// A target of std::nullopt stands for a unit without a translation. That differs from a target
// that is present but empty, which the blank-target test covers.
XLIFFTranslationUnit unit(const QString &id, const QString &source, std::optional<QString> target)
{
    return XLIFFTranslationUnit{id, source, std::move(target), std::nullopt};
}

// A missing step on the way down yields an empty object, so an absent key or language compares as
// {} and the failing QCOMPARE shows it.
QJsonObject localization(const QJsonObject &catalogue, const QString &key, const QString &language)
{
    return catalogue.value("strings")
        .toObject()
        .value(key)
        .toObject()
        .value("localizations")
        .toObject()
        .value(language)
        .toObject();
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in "_data" is not a test itself: it fills
// the table of rows for the slot of the same name, which then runs once per row.
class TestJSONSkeletonReconstructor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // An id is split at a "::" when a case path follows it. "A::B::plural.one" gives the key
    // "A::B" and the path "plural.one", while "A::B" stays whole with no path, because "B" is not
    // a plural, device or substitution path.
    void parsesUnitIds_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<Parsed>("expected");
        QTest::newRow("plural") << "Files::plural.one" << Parsed{"Files", QStringLiteral("plural.one")};
        QTest::newRow("substitution")
            << "Files::sub.count.plural.other" << Parsed{"Files", QStringLiteral("sub.count.plural.other")};
        QTest::newRow("device") << "Tap::device.mac" << Parsed{"Tap", QStringLiteral("device.mac")};
        QTest::newRow("key with ::") << "A::B::plural.one" << Parsed{"A::B", QStringLiteral("plural.one")};
        QTest::newRow("not a path") << "A::B" << Parsed{"A::B", std::nullopt};
        QTest::newRow("plain") << "Hello" << Parsed{"Hello", std::nullopt};
    }

    void parsesUnitIds()
    {
        QFETCH(QString, id);
        QFETCH(Parsed, expected);
        QCOMPARE(JSONSkeletonReconstructor::parseUnitId(id), expected);
    }

    void writesCatalogueLocalizations()
    {
        // "Greeting" has a second language and a comment that must survive, "Kept" has a target
        // text still in "needs_review", and "Files" has a substitution whose settings exist in the
        // source language alone.
        const QJsonObject catalogue = json(R"({
            "sourceLanguage": "en-US", "version": "1.0",
            "strings": {
              "Greeting": {"comment": "c", "localizations": {"en-US": {"stringUnit": {"state": "translated", "value": "Hi"}},
                                                             "fr": {"stringUnit": {"state": "translated", "value": "Salut"}}}},
              "Kept": {"localizations": {"de": {"stringUnit": {"state": "needs_review", "value": "Alt"}}}},
              "Files": {"localizations": {"en-US": {"substitutions": {"count": {"argNum": 2, "formatSpecifier": "lld",
                                                                                "variations": {"plural": {}}}}}}}
            }})");
        // "Taps" and "New" are not in the catalogue, so their entries have to be created from the
        // units. "Kept" comes without a target.
        const QJsonObject result =
            JSONSkeletonReconstructor::reconstructXcStrings(
                catalogue,
                {unit("Greeting", "Hi", QStringLiteral("Hallo")), unit("Kept", "Kept", std::nullopt),
                 unit("Files::sub._template", "%#@count@", QStringLiteral("%#@count@ Dateien")),
                 unit("Files::sub.count.plural.one", "one", QStringLiteral("eine")),
                 unit("Taps::device.iphone", "Tap", QStringLiteral("Tippen")),
                 unit("Taps::device.mac.plural.one", "x", QStringLiteral("ein Mac")),
                 unit("New", "New", QStringLiteral("Neu"))},
                "de", "en-US")
                .catalogue;

        QCOMPARE(localization(result, "Greeting", "de"), translated("Hallo"));
        // Writing "de" must not disturb the other language of the key, nor the comment and version
        // compared below.
        QCOMPARE(localization(result, "Greeting", "fr"), translated("Salut"));
        QCOMPARE(result.value("strings").toObject().value("Greeting").toObject().value("comment").toString(),
                 "c");
        // The whole entry is compared: without a target, the existing text "Alt" keeps its
        // "needs_review" state and is not promoted to "translated".
        QCOMPARE(result.value("strings").toObject().value("Kept"),
                 catalogue.value("strings").toObject().value("Kept"));
        QCOMPARE(result.value("version").toString(), "1.0");

        // Plural forms within a device case go within it.
        const QJsonObject macForms{
            {"variations", QJsonObject{{"plural", QJsonObject{{"one", translated("ein Mac")}}}}}};
        // The path "device.iphone" ends at the case, so its text sits there directly, while
        // "device.mac.plural.one" needs a further "variations" level. Both cases share one
        // "device" object.
        const QJsonObject devices{{"iphone", translated("Tippen")}, {"mac", macForms}};
        QCOMPARE(localization(result, "Taps", "de"),
                 (QJsonObject{{"variations", QJsonObject{{"device", devices}}}}));
        // The "sub._template" unit becomes the string unit of the localization, and
        // "sub.count.plural.one" goes below "substitutions". Units carry no argNum or
        // formatSpecifier, so 2 and "lld" have to be copied from the "en-US" substitution; without
        // them the "de" one would lose its argument.
        QJsonObject expectedFiles = translated("%#@count@ Dateien");
        expectedFiles.insert(
            "substitutions",
            QJsonObject{
                {"count", QJsonObject{{"argNum", 2},
                                      {"formatSpecifier", "lld"},
                                      {"variations",
                                       QJsonObject{{"plural", QJsonObject{{"one", translated("eine")}}}}}}}});
        QCOMPARE(localization(result, "Files", "de"), expectedFiles);
        // A key the catalogue lacks gets an entry with only its localizations.
        QCOMPARE(result.value("strings").toObject().value("New").toObject(),
                 (QJsonObject{{"localizations", QJsonObject{{"de", translated("Neu")}}}}));
    }

    // The translations are merged into what the catalogue holds for the target: cases no unit
    // replaces stay, a text read back without the characters XML cannot carry keeps the
    // catalogue's own, and a template that would name a substitution it lacks leaves its key as
    // it was, named in the result.
    void mergesIntoTheTargetLocalization()
    {
        // The template's "#" is written as a JSON escape: moc misreads a raw string holding "%#@".
        QJsonObject catalogue = json(R"({"sourceLanguage": "en", "strings": {
            "Posts": {"localizations": {
                "en": {"variations": {"plural": {"one": {"stringUnit": {"state": "translated", "value": "%lld post"}},
                                                 "other": {"stringUnit": {"state": "translated", "value": "%lld posts"}}}}},
                "pl": {"variations": {"plural": {"few": {"stringUnit": {"state": "translated", "value": "%lld posty"}},
                                                 "one": {"stringUnit": {"state": "translated", "value": "%lld post"}}}}}}},
            "Add": {"localizations": {
                "en": {"variations": {"device": {"mac": {"stringUnit": {"state": "translated", "value": "Click"}}}}},
                "pl": {"variations": {"device": {"iphone": {"variations": {"plural": {"one": {"stringUnit": {"state": "translated", "value": "Stuknij"}}}}}}}}}},
            "Summary": {"localizations": {
                "en": {"stringUnit": {"state": "translated", "value": "%\u0023@n@"},
                       "substitutions": {"n": {"argNum": 1, "variations": {"plural": {"other": {"stringUnit": {"state": "translated", "value": "%arg"}}}}}}}}},
            "Count": {"localizations": {
                "en": {"stringUnit": {"state": "translated", "value": "%\u0023@c@"},
                       "substitutions": {"c": {"argNum": 1, "variations": {"plural": {"other": {"stringUnit": {"state": "translated", "value": "%arg"}}}}}}}}}
            }})");
        // A key and a Polish text holding a BEL character, which XML cannot carry.
        const QString bell = QStringLiteral("Bell") + QChar(0x07);
        const QString polishBell = QStringLiteral("Dzwoń") + QChar(0x07);
        QJsonObject strings = catalogue.value("strings").toObject();
        strings.insert(bell, QJsonObject{{"localizations", QJsonObject{{"en", translated(bell)},
                                                                       {"pl", translated(polishBell)}}}});
        // QJsonObject::value returned a copy, so the added key takes effect once the edited object
        // is put back.
        catalogue.insert("strings", strings);
        const auto rebuilt = JSONSkeletonReconstructor::reconstructXcStrings(
            catalogue,
            {unit("Posts::plural.other", "%lld posts", QStringLiteral("%lld posta")),
             unit("Posts::plural.many", "%lld posts", QStringLiteral("%lld postów")),
             unit("Add::device.mac", "Click", QStringLiteral("Kliknij")),
             unit(QStringLiteral("Bell\\u0007"), "Bell", QStringLiteral("Dzwoń")),
             unit("Summary::sub._template", "%#@n@", QStringLiteral("%#@liczba@")),
             unit("Count::sub._template", "%#@c@", QStringLiteral("%#@c@ razy")),
             unit("Count::sub.c.plural.other", "%arg", std::nullopt)},
            "pl", "en-US");
        const QJsonObject result = rebuilt.catalogue;

        const QJsonObject posts =
            localization(result, "Posts", "pl").value("variations").toObject().value("plural").toObject();
        // The catalogue brings "few" and "one", the units bring "other" and "many", so the merged
        // group has four forms. Replacing the group instead of merging would lose the first two.
        QCOMPARE(posts, (QJsonObject{{"few", translated("%lld posty")},
                                     {"many", translated("%lld postów")},
                                     {"one", translated("%lld post")},
                                     {"other", translated("%lld posta")}}));
        const QJsonObject devices =
            localization(result, "Add", "pl").value("variations").toObject().value("device").toObject();
        QCOMPARE(devices.value("mac").toObject(), translated("Kliknij"));
        // The existing "iphone" case, with its nested plural, must come through as it was when
        // "mac" is added beside it.
        QCOMPARE(devices.value("iphone"), localization(catalogue, "Add", "pl")
                                              .value("variations")
                                              .toObject()
                                              .value("device")
                                              .toObject()
                                              .value("iphone"));
        // The unit's "Dzwoń" equals the catalogue's text once the BEL is taken out, so it counts
        // as unchanged and the stored text keeps the character.
        QCOMPARE(localization(result, bell, "pl"), translated(polishBell));
        // Comparing the whole entry also proves that no partial "pl" localization is left behind.
        // Had the template been written, "%#@liczba@" would point at a substitution that does not
        // exist.
        QCOMPARE(result.value("strings").toObject().value("Summary"),
                 catalogue.value("strings").toObject().value("Summary"));
        // So is a template whose substitution got no case; both are named for the user.
        QCOMPARE(result.value("strings").toObject().value("Count"),
                 catalogue.value("strings").toObject().value("Count"));
        // The order matters in this comparison: the keys come in the order of their units, whereas
        // sorted names would put "Count" first.
        QCOMPARE(rebuilt.keysLeftAsTheyWere, (QStringList{"Summary", "Count"}));
    }

    // A working file made before carriage returns were kept, and before the empty key was left
    // alone, changes nothing of the user's bytes.
    void aWorkingFileFromBeforeKeepsTheUsersBytes()
    {
        const QJsonObject catalogue = json(R"({"sourceLanguage": "en", "strings": {"": {},
            "Two lines": {"localizations": {"en": {"stringUnit": {"state": "translated", "value": "One\r\nTwo"}},
                                            "de": {"stringUnit": {"state": "translated", "value": "Eins\r\nZwei"}}}}}})");
        // "Eins\nZwei" differs from the stored "Eins\r\nZwei" by the carriage return alone, so the
        // stored text stays. The unit with the empty id must not add anything to the empty key's
        // entry.
        const auto rebuilt = JSONSkeletonReconstructor::reconstructXcStrings(
            catalogue, {unit("", "", QString()), unit("Two lines", "One\nTwo", QStringLiteral("Eins\nZwei"))},
            "de", "en");
        QCOMPARE(rebuilt.catalogue, catalogue);
        // Keeping a text that is the same apart from lost characters is not a refusal, so no key
        // is reported.
        QVERIFY(rebuilt.keysLeftAsTheyWere.isEmpty());
    }

    // When a key has both a case unit and a plain one, the plain text is what remains: "K" ends up
    // as "B", with no "variations" beside it. The plain unit comes last in the list here.
    void mixedGroupBecomesThePlainUnit()
    {
        const QJsonObject result =
            JSONSkeletonReconstructor::reconstructXcStrings(
                json("{}"),
                {unit("K::plural.one", "a", QStringLiteral("A")), unit("K", "b", QStringLiteral("B"))}, "de",
                "en-US")
                .catalogue;
        QCOMPARE(localization(result, "K", "de"), translated("B"));
        // Even with no units and an empty catalogue, the result has a "strings" object.
        QCOMPARE(JSONSkeletonReconstructor::reconstructXcStrings(json("{}"), {}, "de", "en-US").catalogue,
                 (QJsonObject{{"strings", QJsonObject()}}));
    }

    // Ids are read through the catalogue's own locations, so keys holding "::" and substitution
    // names holding "." find their place, even where two units share an id.
    void findsEachUnitByTheCatalogueLocations()
    {
        const QJsonObject catalogue =
            QJsonDocument::fromJson(FileAccess::readAll(TestEnvironment::fixture(
                                        QStringLiteral("jsonformats/dotted-names.xcstrings"))))
                .object();
        // The first and third units share the id "A::plural.one". One is the "one" form of the key
        // "A", the other is the text of a key literally named "A::plural.one". Splitting ids by
        // their form alone would send both to the same place and lose one of them.
        const QJsonObject result =
            JSONSkeletonReconstructor::reconstructXcStrings(
                catalogue,
                {unit("A::plural.one", "%lld alpha", QStringLiteral("%lld Alpha")),
                 unit("A::plural.other", "%lld alphas", QStringLiteral("%lld Alphas")),
                 unit("A::plural.one", "Alpha", QStringLiteral("Alfa")),
                 unit("Error::sub.x", "Oops", QStringLiteral("Hoppla")),
                 unit("total::sub._template", "%#@total.strings@", QStringLiteral("%#@total.strings@")),
                 unit("total::sub.total.strings.plural.one", "%arg string", QStringLiteral("%arg Text")),
                 unit("total::sub.total.strings.plural.other", "%arg strings", QStringLiteral("%arg Texte"))},
                "de", "en-US")
                .catalogue;

        // Equal key lists show that no unit was misread into a new entry; "Error::sub.x", for
        // instance, must not create a key "Error".
        QCOMPARE(result.value("strings").toObject().keys(), catalogue.value("strings").toObject().keys());
        QCOMPARE(localization(result, "A", "de"),
                 (QJsonObject{{"variations",
                               QJsonObject{{"plural", QJsonObject{{"one", translated("%lld Alpha")},
                                                                  {"other", translated("%lld Alphas")}}}}}}));
        QCOMPARE(localization(result, "A::plural.one", "de"), translated("Alfa"));
        QCOMPARE(localization(result, "Error::sub.x", "de"), translated("Hoppla"));
        // The substitution is named "total.strings", so "sub.total.strings.plural.one" has to be
        // read as that name followed by the plural form "one". Cutting at the first dot would look
        // for a substitution "total".
        QJsonObject total = translated("%#@total.strings@");
        total.insert(
            "substitutions",
            QJsonObject{
                {"total.strings",
                 QJsonObject{{"argNum", 1},
                             {"formatSpecifier", "lld"},
                             {"variations",
                              QJsonObject{{"plural", QJsonObject{{"one", translated("%arg Text")},
                                                                 {"other", translated("%arg Texte")}}}}}}}});
        QCOMPARE(localization(result, "total", "de"), total);
    }

    // A blank target (emptied in review, or white space only) is exported as no translation: a
    // catalogue gets no localization for its key or case in the language (the app falls back to
    // its source, never shows a blank text marked translated), a Google document and an App
    // Store field keep the source's text there.
    void aBlankTargetIsNoTranslation_data()
    {
        QTest::addColumn<QString>("blank");
        // This is a null string inside a present optional, so the blank check is exercised rather
        // than the path for a missing target.
        QTest::newRow("empty") << QString();
        QTest::newRow("space") << QStringLiteral(" ");
        QTest::newRow("line break and tab") << QStringLiteral("\n\t");
    }

    void aBlankTargetIsNoTranslation()
    {
        QFETCH(QString, blank);
        const QJsonObject catalogue = json(R"({"sourceLanguage": "en", "strings": {
            "Help": {"localizations": {"en": {"stringUnit": {"state": "translated", "value": "Help "}}}},
            "Files": {"localizations": {"en": {"variations": {"plural": {
                "one": {"stringUnit": {"state": "translated", "value": "%lld file"}},
                "other": {"stringUnit": {"state": "translated", "value": "%lld files"}}}}}}},
            "Taps": {"localizations": {"en": {"variations": {"device": {
                "iphone": {"stringUnit": {"state": "translated", "value": "Tap"}},
                "mac": {"stringUnit": {"state": "translated", "value": "Click"}}}}}}}}})");
        // "Files" mixes a translated form with a blank one. "Help" and "Taps" have nothing but
        // blank targets, and "New" is both blank and absent from the catalogue.
        const QJsonObject result =
            JSONSkeletonReconstructor::reconstructXcStrings(
                catalogue,
                {unit("Help", "Help ", blank),
                 unit("Files::plural.one", "%lld file", QStringLiteral("%lld Datei")),
                 unit("Files::plural.other", "%lld files", blank), unit("Taps::device.iphone", "Tap", blank),
                 unit("Taps::device.mac", "Click", blank), unit("New", "New", blank)},
                "de", "en")
                .catalogue;
        const QJsonObject strings = result.value("strings").toObject();
        // Entries with no usable target must equal the input exactly, so an empty "de" object left
        // behind would fail here too.
        for (const char *key : {"Help", "Taps"})
            QCOMPARE(strings.value(key), catalogue.value("strings").toObject().value(key));
        // A blank text must not create an entry for an unknown key.
        QVERIFY(!strings.contains("New"));
        // The blank "other" is left out while "one" is written, so a half-translated group holds
        // just its translated forms.
        QCOMPARE(localization(result, "Files", "de"),
                 (QJsonObject{{"variations",
                               QJsonObject{{"plural", QJsonObject{{"one", translated("%lld Datei")}}}}}}));

        const QJsonObject document = json(R"({"title": "Files", "body": "Save it."})");
        // An entry pairs a unit id with the path of its text, so unit "1" goes to "title" and unit
        // "2" to "body".
        const QList<ManifestEntry> manifest{{"1", {"title"}, std::nullopt, std::nullopt},
                                            {"2", {"body"}, std::nullopt, std::nullopt}};
        QCOMPARE(JSONSkeletonReconstructor::reconstructGoogleDoc(
                     document, manifest,
                     {unit("1", "Files", QStringLiteral("Dateien")), unit("2", "Save it.", blank)}),
                 json(R"({"title": "Dateien", "body": "Save it."})"));

        // The field's text holds placeholders rather than the original words, so the blank second
        // unit has to be filled from its source, "maps". The ", " between the placeholders is
        // carried over as it stands.
        const QJsonObject field{{"field", "keywords"}, {"text", "%%%keywords:1%%%, %%%keywords:2%%%"}};
        QCOMPARE(
            JSONSkeletonReconstructor::reconstructAppStoreConnect(
                field,
                {unit("keywords:1", "trips", QStringLiteral("Reisen")), unit("keywords:2", "maps", blank)},
                false),
            (QJsonObject{{"keywords", "Reisen, maps"}}));
    }

    void writesGoogleDocTextsAtManifestPaths()
    {
        const QJsonObject document = json(R"({"body": {"content": [{"paragraph": {"elements": [
            {"textRun": {"content": "One "}}, {"textRun": {"content": "two\n"}}]}}]}, "title": "T"})");
        // A path lists object keys and array positions alike as strings. Element 5 is the index
        // into "elements", which is why the two variants below change that one.
        const QStringList run0{"body", "content", "0", "paragraph", "elements", "0", "textRun", "content"};
        QStringList run1 = run0;
        run1[5] = "1";
        QStringList pastEnd = run0;
        pastEnd[5] = "7";
        // Entries 3 and 4 lead to places the document lacks: index 7 of a two-element array, and a
        // container that does not exist. Entry 6 names a missing key directly on the root object.
        const QList<ManifestEntry> manifest{
            {"1", run0, std::nullopt, std::nullopt},
            {"2", run1, std::nullopt, std::nullopt},
            {"3", pastEnd, std::nullopt, std::nullopt},
            {"4", {"missing", "0", "x"}, std::nullopt, std::nullopt},
            {"5", {"title"}, std::nullopt, std::nullopt},
            {"6", {"subtitle"}, std::nullopt, std::nullopt},
        };
        const QJsonObject result = JSONSkeletonReconstructor::reconstructGoogleDoc(
            document, manifest,
            {unit("1", "One ", QStringLiteral("Eins ")), unit("2", "two\n", QString()),
             unit("3", "x", QStringLiteral("X")), unit("4", "y", QStringLiteral("Y")),
             unit("5", "T", QStringLiteral("Titel")), unit("6", "", QStringLiteral("Untertitel"))});

        const QJsonArray elements = result.value("body")
                                        .toObject()
                                        .value("content")
                                        .toArray()
                                        .at(0)
                                        .toObject()
                                        .value("paragraph")
                                        .toObject()
                                        .value("elements")
                                        .toArray();
        // The write to index 7 is dropped; it neither extends the array nor pads it.
        QCOMPARE(elements.size(), 2);
        QCOMPARE(elements.at(0).toObject().value("textRun").toObject().value("content").toString(), "Eins ");
        // An empty or missing translation leaves the document's own text.
        QCOMPARE(elements.at(1).toObject().value("textRun").toObject().value("content").toString(), "two\n");
        QCOMPARE(result.value("title").toString(), "Titel");
        // A missing last key is added when the object that should hold it exists, here the root.
        QCOMPARE(result.value("subtitle").toString(), "Untertitel");
        // Missing containers along a path are not built, so unit "4" leaves no trace.
        QVERIFY(!result.contains("missing"));
    }

    // Indexes are read as signed numbers: "+01" is 1 and turns "y" into "Y". "-1" is out of range
    // and does not count from the end; if it did, "bad" would replace that same element.
    void signedIndexAddressesTheArray()
    {
        const QJsonObject result = JSONSkeletonReconstructor::reconstructGoogleDoc(
            json(R"({"a": ["x", "y"]})"),
            {{"1", {"a", "+01"}, std::nullopt, std::nullopt}, {"2", {"a", "-1"}, std::nullopt, std::nullopt}},
            {unit("1", "y", QStringLiteral("Y")), unit("2", "x", QStringLiteral("bad"))});
        QCOMPARE(result.value("a").toArray(), (QJsonArray{"x", "Y"}));
    }

    // The result is an object with one member, named by the skeleton's "field" and holding the
    // filled text. The last argument picks the side: false writes the target "a,b", true writes
    // the source "x,y".
    void rebuildsAppStoreFields()
    {
        const QJsonObject skeleton{{"field", "keywords"}, {"text", "%%%keywords:1%%%"}};
        QCOMPARE(JSONSkeletonReconstructor::reconstructAppStoreConnect(
                     skeleton, {unit("keywords:1", "x,y", QStringLiteral("a,b"))}, false),
                 (QJsonObject{{"keywords", "a,b"}}));
        QCOMPARE(JSONSkeletonReconstructor::reconstructAppStoreConnect(
                     skeleton, {unit("keywords:1", "x,y", QStringLiteral("a,b"))}, true),
                 (QJsonObject{{"keywords", "x,y"}}));
        // Without a "field" there is no name for the result, so the skeleton comes back as it was,
        // placeholders included.
        const QJsonObject noField{{"text", "%%%keywords:1%%%"}};
        QCOMPARE(JSONSkeletonReconstructor::reconstructAppStoreConnect(noField, {}, false), noField);
    }

    // Fixes the exact bytes of an export. The skeleton has no "field", so its content passes
    // through, and what remains visible is the formatting: "other" moves ahead of "text", the
    // indent is two spaces, a space stands on both sides of the colon, "/" is written as "\/" and
    // no line break ends the output.
    void serviceWritesTheRebuiltObjectSorted()
    {
        SkeletonService &service = SkeletonService::shared();
        // The content has to be stored first, because the export takes the returned URL rather
        // than the JSON itself.
        const QUrl skeleton =
            service.storeSkeletonContent("{\"text\":\"a/b\",\"other\":\"x\"}", "NOFIELD", "json");
        QCOMPARE(service.reconstructForExport(skeleton, std::nullopt,
                                              Constants::TextMimeType::appStoreConnect, {}, QString(),
                                              QString()),
                 QByteArray("{\n  \"other\" : \"x\",\n  \"text\" : \"a\\/b\"\n}"));
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The moc include that follows
// is required because the Q_OBJECT class is defined in a source file instead of a header.
QTEST_GUILESS_MAIN(TestJSONSkeletonReconstructor)
#include "tst_JSONSkeletonReconstructor.moc"
