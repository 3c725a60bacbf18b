/*
 * Checks how glossaries, manifest entries, translation sessions, restored files and result
 * payloads are written to JSON and read back through JSONCoding. Some tests build a model in C++,
 * inspect the encoded members and decode them again; others start from fixed JSON text shaped like
 * stored data. The helpers each supply valid JSON or a piece of it, and tests change a copy, so a
 * failure points at the changed member. Malformed input runs through one table-driven test that
 * expects JSONDecodingError for every row. The tests share no fields, so none relies on another
 * having run first.
 */
#include "Drellin/Models/Glossary.h"
#include "Drellin/Models/ManifestEntry.h"
#include "Drellin/Models/TranslationResultPayload.h"
#include "Drellin/Models/TranslationSession.h"
#include "Drellin/Models/UnitQualityScore.h"

#include <QJsonDocument>
#include <QtTest>

using namespace Qt::StringLiterals;
using Constants::Language;

using Decode = std::function<void(const QByteArray &)>;
// The function type hides which model is decoded, so one table column can hold decoders for
// different models. QtTest moves column values through the meta-type system, which is why this
// type and the optional below are declared to it.
Q_DECLARE_METATYPE(Decode)
Q_DECLARE_METATYPE(std::optional<Constants::TextMimeType>)

namespace {

// JSON fixtures are written with single quotes to keep them readable in C++ literals.
QByteArray js(const char *text)
{
    // Every single quote becomes a double quote, so a fixture cannot hold an apostrophe inside a
    // text value: 'it's' would end the string early. {'a': 1} turns into {"a": 1}.
    return QByteArray(text).replace('\'', '"');
}

template <typename T> Decode decoderOf()
{
    // The decoded value is dropped on purpose: callers only look at whether decoding throws. A
    // type that decodes without complaint makes the returned function do nothing.
    return [](const QByteArray &json) { JSONCoding::decode<T>(json); };
}

QJsonObject objectOf(const QJsonValue &value)
{
    // A value of another kind gives an empty object here, so looking up a member in the result
    // yields an undefined value and does not stop the test.
    return value.toObject();
}

// A valid stored session with one unit; tests replace or remove members of it.
QJsonObject sessionJson()
{
    // Several details matter to the tests: progress is a whole number although the field is
    // fractional, targetText is null while lastError is missing, and xliffData has a fr entry
    // although fr is not among the selected languages. Keep them when changing the fixture. Each
    // call parses afresh, so a test may alter its object freely.
    return QJsonDocument::fromJson(
               js("{"
                  "        'id': '0F4C7E4A-6A43-4A70-9E8B-3C2D1B0A9F88',"
                  "        'createdAt': 786000000.25, 'updatedAt': 786000100,"
                  "        'files': [{'id': 'F1', 'name': 'a.txt', 'url': 'file:///tmp/a.txt'}],"
                  "        'selectedLanguages': ['de', 'zh-Hans'],"
                  "        'units': [{'id': '5B0B3F1E-1111-4222-8333-944455556666', 'fileId': 'F1',"
                  "                   'sourceLanguage': 'en-US', 'targetLanguage': 'de', 'xliffFileIndex': 0,"
                  "                   'unitIndex': 3, 'sourceText': 'Hello', 'state': 'inProgress',"
                  "                   'targetText': null, 'attemptCount': 1, 'lastAttemptAt': 786000050.5}],"
                  "        'xliffData': {'F1-de': 'PHhsaWZmLz4=', 'F1-fr': ''},"
                  "        'isComplete': false, 'progress': 1"
                  "    }"))
        .object();
}

QJsonObject resultJson()
{
    // The second score has no backTranslation and a score of -1, the first has both a translation
    // and a real score. The member extra is there to show that unknown members are tolerated.
    // scoreWith() below relies on there being a second score at index 1.
    return QJsonDocument::fromJson(
               js("{"
                  "        'outputPath': '/tmp/out.xliff', 'outputXliff': '<xliff/>', 'extra': [1, 2],"
                  "        'totalUnits': 3, 'completedUnits': 2, 'failedUnits': 1, 'failedUnitIds': ['3'],"
                  "        'unitScores': ["
                  "            {'unitId': '1', 'score': 8, 'feedback': 'good', 'reasoning': 'fluent', "
                  "'attemptCount': 1,"
                  "             'backTranslation': 'Hello'},"
                  "            {'unitId': '2', 'score': -1, 'feedback': '', 'reasoning': '', 'attemptCount': "
                  "2}"
                  "        ]"
                  "    }"))
        .object();
}

// A glossary holding one entry that starts with a valid id and term; the rest comes from the test.
QByteArray glossaryWith(const QByteArray &entryRest)
{
    // Only the parts written here go through js(), so the caller must pass entryRest already
    // converted. It must also end with the closing brace of the entry, because only the list and
    // the glossary are closed here.
    return js("{'sourceLanguage': 'en-US', 'updatedAt': 1, 'entries': [") +
           js("{'id': '0F4C7E4A-6A43-4A70-9E8B-3C2D1B0A9F88', 'sourceTerm': 'a', ") + entryRest + "]}";
}

QByteArray bytes(const QJsonObject &object)
{
    // Tests that alter a fixture as an object use this to get back to the bytes that decode()
    // takes.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

// QtTest runs each private slot as a test, except that a slot ending in _data fills the table for
// the test of the same name, which then runs once per row.
class TestRecordCoding : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void glossaryDefaults()
    {
        const GlossaryEntry entry;
        QVERIFY(!entry.id.isNull());
        QVERIFY(entry.sourceTerm.isEmpty() && entry.translations.isEmpty() && !entry.caseSensitive &&
                entry.note.isEmpty());
        // An entry without translations must still write the member as an empty array. A missing
        // member would come back as an undefined value and fail this comparison.
        QCOMPARE(objectOf(JSONCoding::encodeValue(entry)).value(u"translations"_s), QJsonValue(QJsonArray()));
        // Each default-constructed entry draws its own id, so two blank entries are never mistaken
        // for the same one.
        QVERIFY(GlossaryEntry().id != entry.id);

        // Taken before the glossary is made, so its timestamp can be bracketed between two
        // readings of the clock. The lower bound is loosened by one second.
        const QDateTime before = QDateTime::currentDateTimeUtc();
        const Glossary glossary;
        QCOMPARE(glossary.sourceLanguage, Language::enUS);
        QVERIFY(glossary.entries.isEmpty());
        QVERIFY(glossary.updatedAt >= before.addSecs(-1) &&
                glossary.updatedAt <= QDateTime::currentDateTimeUtc());
    }

    void glossaryEntryEquality()
    {
        GlossaryEntry a;
        a.translations.insert(Language::de, u"Haus"_s);
        a.translations.insert(Language::fr, u"maison"_s);
        GlossaryEntry b;
        // The ids have to be made equal first, since default construction gives a and b different
        // ones and the comparison would fail for that reason alone.
        b.id = a.id;
        // Inserted in the opposite order to a: the translations are a map sorted by language, so
        // insertion order must not affect equality.
        b.translations.insert(Language::fr, u"maison"_s);
        b.translations.insert(Language::de, u"Haus"_s);
        QVERIFY(a == b);
        b.caseSensitive = true;
        QVERIFY(!(a == b));
    }

    void glossaryRoundTrip()
    {
        Glossary glossary;
        glossary.sourceLanguage = Language::enGB;
        GlossaryEntry entry;
        entry.sourceTerm = u"house"_s;
        entry.translations = {{Language::de, u"Haus"_s}, {Language::fr, u"maison"_s}};
        entry.caseSensitive = true;
        entry.note = u"noun"_s;
        // The second entry is left at its defaults, so the round trip also covers empty texts and
        // an empty translation map.
        glossary.entries = {entry, GlossaryEntry()};

        const QJsonObject json = objectOf(JSONCoding::encodeValue(glossary));
        // QJsonObject returns its keys sorted, so the expected list is alphabetical and says
        // nothing about the order in which members were written. Comparing the whole list also
        // catches an unexpected extra member.
        QCOMPARE(json.keys(), (QStringList{u"entries"_s, u"sourceLanguage"_s, u"updatedAt"_s}));
        QCOMPARE(json.value(u"sourceLanguage"_s), QJsonValue(u"en-GB"_s));
        // Dates are stored as seconds since the start of 2001 in UTC, not since 1970. The
        // subtracted number is the distance between the two, and dividing by 1000.0 keeps the
        // milliseconds as a fraction.
        const double seconds = glossary.updatedAt.toMSecsSinceEpoch() / 1000.0 - 978307200.0;
        QCOMPARE(json.value(u"updatedAt"_s).toDouble(), seconds);
        const QJsonObject first = json.value(u"entries"_s).toArray().at(0).toObject();
        // Ids are written in upper case and without braces, whereas QUuid::toString() gives lower
        // case, hence the conversion.
        QCOMPARE(first.value(u"id"_s).toString(), entry.id.toString(QUuid::WithoutBraces).toUpper());
        const QJsonArray pairs = first.value(u"translations"_s).toArray();
        // The translation map is written as one flat list in which each language code is followed
        // by its text, so two translations make four elements: for example de, Haus, fr, maison.
        // The next check leaves the order of the pairs open.
        QCOMPARE(pairs.size(), 4);
        QVERIFY(pairs.contains(u"de"_s) && pairs.contains(u"Haus"_s));

        const Glossary decoded = JSONCoding::decode<Glossary>(JSONCoding::encode(glossary));
        QCOMPARE(decoded.sourceLanguage, Language::enGB);
        QCOMPARE(decoded.entries, glossary.entries);
        // Holds only if the date survives to the millisecond, so the fraction of a second must not
        // be rounded away on either side.
        QCOMPARE(decoded.updatedAt, glossary.updatedAt);
    }

    void repeatedCodeKeepsLastText()
    {
        // The fixture the failure cases below break decodes when whole.
        const Glossary whole = JSONCoding::decode<Glossary>(
            glossaryWith(js("'translations': ['de', 'x'], 'caseSensitive': false, 'note': ''}")));
        QCOMPARE(whole.entries.size(), 1);
        // A stored 1 means one second after midnight on 1 January 2001 UTC, which pins down the
        // reference date independently of the encoder.
        QCOMPARE(whole.updatedAt, QDateTime(QDate(2001, 1, 1), QTime(0, 0, 1), QTimeZone::utc()));

        // The list is read pair by pair into a map: de gets eins first and then zwei, so zwei
        // replaces it and no error is raised. The member named ignored shows that unknown members
        // do not make decoding fail.
        const GlossaryEntry entry = JSONCoding::decode<GlossaryEntry>(
            js("{'id': '0F4C7E4A-6A43-4A70-9E8B-3C2D1B0A9F88', 'sourceTerm': 'a', 'caseSensitive': false,"
               "                'note': '', 'translations': ['de', 'eins', 'de', 'zwei'], 'ignored': 1}"));
        QCOMPARE(entry.translations, (QMap<Language, QString>{{Language::de, u"zwei"_s}}));
    }

    void manifestForms()
    {
        const ManifestEntry plain{u"7"_s, {u"body"_s, u"content"_s, u"3"_s}, std::nullopt, std::nullopt};
        const QJsonObject json = objectOf(JSONCoding::encodeValue(plain));
        // Optional members without a value are left out altogether and not written as null.
        QCOMPARE(json.keys(), (QStringList{u"jsonPath"_s, u"unitId"_s}));

        // An explicit null reads the same as a missing member. Encoding the result again drops the
        // key, so null does not survive a round trip.
        const ManifestEntry nullKey =
            JSONCoding::decode<ManifestEntry>(js("{'unitId': '1', 'jsonPath': [], 'key': null}"));
        QVERIFY(!nullKey.key && nullKey.jsonPath.isEmpty());
        QVERIFY(!objectOf(JSONCoding::encodeValue(nullKey)).contains(u"key"_s));

        const QList<ManifestEntry> entries = JSONCoding::decode<QList<ManifestEntry>>(
            js("[{'unitId': '1', 'jsonPath': ['a', '0'], 'key': 'k', 'variationPath': 'plural.one'}]"));
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.first().key, u"k"_s);
        QCOMPARE(entries.first().variationPath, u"plural.one"_s);
    }

    void sessionRoundTrip()
    {
        TranslationSession session({{u"F1"_s, u"a.txt"_s, QUrl::fromLocalFile(u"/tmp/a b.txt"_s)}},
                                   {Language::de, Language::ptBR});
        TranslationUnit unit(u"F1"_s, Language::enUS, Language::de, 0, 4, u"Hi"_s);
        // The list takes a copy here, before unit is changed. The first stored unit therefore
        // stays pending with no text, while the one appended below is completed, and one session
        // covers both forms.
        session.units = {unit};
        unit.state = UnitTranslationState::completed;
        unit.targetText = u"Hallo"_s;
        unit.lastAttemptAt = QDateTime::currentDateTimeUtc();
        session.units.append(unit);
        // The length is given explicitly because the data holds a zero byte, where the plain
        // constructor would stop. The ten bytes are eight of text, the zero and 0xff, the last of
        // which is not valid UTF-8, so the data can only survive JSON in an encoded form.
        session.xliffData.insert(TranslationSession::xliffDataKey(u"F1"_s, Language::de),
                                 QByteArray("<xliff/>\0\xff", 10));
        session.progress = 0.5;

        const QJsonObject json = objectOf(JSONCoding::encodeValue(session));
        QCOMPARE(json.value(u"id"_s).toString(), session.id.toString(QUuid::WithoutBraces).toUpper());
        QVERIFY(json.value(u"createdAt"_s).isDouble());
        // The key joins file id and language code with a hyphen, so stored data depends on
        // xliffDataKey() keeping this form.
        QCOMPARE(json.value(u"xliffData"_s).toObject().keys(), QStringList{u"F1-de"_s});
        // The URL is written fully percent-encoded, with the space as %20, so that it reads back
        // as the same URL.
        QCOMPARE(json.value(u"files"_s).toArray().at(0).toObject().value(u"url"_s),
                 QJsonValue(u"file:///tmp/a%20b.txt"_s));
        const QJsonObject pending = json.value(u"units"_s).toArray().at(0).toObject();
        // Empty optionals of a unit are omitted, so a reader must accept their absence.
        QVERIFY(!pending.contains(u"targetText"_s) && !pending.contains(u"lastError"_s) &&
                !pending.contains(u"lastAttemptAt"_s));
        QCOMPARE(pending.value(u"state"_s), QJsonValue(u"pending"_s));

        const auto decoded = JSONCoding::decode<TranslationSession>(JSONCoding::encode(session));
        QCOMPARE(decoded.id, session.id);
        QCOMPARE(decoded.createdAt, session.createdAt);
        QCOMPARE(decoded.files.first().url, session.files.first().url);
        QCOMPARE(decoded.selectedLanguages, session.selectedLanguages);
        QCOMPARE(decoded.xliffData, session.xliffData);
        QCOMPARE(decoded.progress, 0.5);
        QCOMPARE(decoded.units.size(), 2);
        QCOMPARE(decoded.units.at(1).targetText, u"Hallo"_s);
        // The current time was set on the unit, so this fails if milliseconds are lost on the way
        // through JSON.
        QCOMPARE(decoded.units.at(1).lastAttemptAt, unit.lastAttemptAt);
        QCOMPARE(decoded.units.at(1).state, UnitTranslationState::completed);
    }

    void storedSessionDecodes()
    {
        const auto session = JSONCoding::decode<TranslationSession>(bytes(sessionJson()));
        // The fixture stores a whole number, so the decoder must accept an integer where the field
        // is a double.
        QCOMPARE(session.progress, 1.0);
        QCOMPARE(session.xliffData.value(u"F1-de"_s), QByteArray("<xliff/>"));
        QVERIFY(session.xliffData.contains(u"F1-fr"_s)); // kept although fr is not selected
        // Worked through: 786000000 seconds are 9097 whole days after 1 January 2001, which is 28
        // November 2025, plus 19200 seconds, which is 5:20. The .25 becomes 250 milliseconds.
        QCOMPARE(session.createdAt, QDateTime(QDate(2025, 11, 28), QTime(5, 20, 0, 250), QTimeZone::utc()));
        const TranslationUnit &unit = session.units.first();
        QCOMPARE(unit.state, UnitTranslationState::inProgress);
        // targetText is null in the fixture and lastError is not there at all; both have to end up
        // as empty optionals.
        QVERIFY(!unit.targetText && !unit.lastError);
        QCOMPARE(unit.unitIndex, 3);

        // An empty list is accepted, while the failure table below shows that a session without
        // the member is refused.
        QJsonObject noUnits = sessionJson();
        noUnits.insert(u"units"_s, QJsonArray());
        QVERIFY(JSONCoding::decode<TranslationSession>(bytes(noUnits)).units.isEmpty());
        // State names are matched with regard to case: pending is known, Pending is not and gives
        // no value instead of throwing.
        QCOMPARE(unitTranslationStateFromRawValue(u"Pending"_s), std::nullopt);
    }

    // What the export step sent or saved goes with the session; a session stored before it was,
    // or with a record of it that cannot be read, opens with nothing gone out, its run whole.
    void exportsGoWithTheSession()
    {
        // Three situations are set up: a push still under way beside a finished file export, a
        // file export that kept back one key, and a push without an answer. Each fills different
        // members, so the comparison after decoding covers filled as well as empty ones.
        RowExports pushed;
        pushed.appStoreConnect =
            RowExports::Sent{RowExports::Outcome::sending, {}, true, u"00ff"_s, {}, 0, -1, {}};
        pushed.file = RowExports::Sent{RowExports::Outcome::sent,
                                       u"/out/App Store Metadata_German.json"_s,
                                       true,
                                       u"00ff"_s,
                                       {},
                                       0,
                                       42,
                                       u"9f86"_s};
        RowExports written;
        written.file = RowExports::Sent{RowExports::Outcome::sent,
                                        u"/out/Localizable_German.xcstrings"_s,
                                        false,
                                        u"0a0b"_s,
                                        {u"greeting"_s},
                                        2,
                                        -1,
                                        {}};
        RowExports unanswered;
        unanswered.appStoreConnect =
            RowExports::Sent{RowExports::Outcome::unanswered, {}, false, u"0c0d"_s, {}, 0, -1, {}};
        TranslationSession session = JSONCoding::decode<TranslationSession>(bytes(sessionJson()));
        // The stored fixture has no exports member, which must read as an empty map. An empty map
        // is in turn not written, so such a session keeps its earlier form when saved.
        QVERIFY(session.exports.isEmpty());
        QVERIFY(!objectOf(JSONCoding::encodeValue(session)).contains(u"exports"_s));
        session.exports = {{u"asc-de"_s, pushed}, {u"F1-de"_s, written}, {u"asc-fr"_s, unanswered}};

        const QJsonObject json = objectOf(JSONCoding::encodeValue(session));
        const QJsonObject push = json[u"exports"_s][u"asc-de"_s][u"appStoreConnect"_s].toObject();
        QCOMPARE(push.value(u"outcome"_s), QJsonValue(u"sending"_s));
        // Members of an export record that hold nothing are left out, here the location and the
        // kept keys.
        QVERIFY(!push.contains(u"location"_s) && !push.contains(u"keptKeys"_s));
        const auto decoded = JSONCoding::decode<TranslationSession>(JSONCoding::encode(session));
        QCOMPARE(decoded.exports, session.exports);
        // Taken up by a later start, what was under way has an outcome not known.
        const RowExports continued = decoded.exports.value(u"asc-de"_s).continued();
        // continued() returns a changed copy: sending becomes unknown, the finished file export
        // stays as it was, and the decoded record itself still says sending.
        QCOMPARE(continued.appStoreConnect->outcome, RowExports::Outcome::unknown);
        QCOMPARE(continued.file, pushed.file);
        QVERIFY(!continued.isSending() && decoded.exports.value(u"asc-de"_s).isSending());
        // A push the store did not answer in time stays as it was.
        QCOMPARE(json[u"exports"_s][u"asc-fr"_s][u"appStoreConnect"_s][u"outcome"_s],
                 QJsonValue(u"unanswered"_s));
        QCOMPARE(decoded.exports.value(u"asc-fr"_s).continued(), unanswered);

        // Only the outcome name is unknown here, which tests the lookup of the name and not the
        // shape of the record.
        const QJsonObject unknownOutcome{
            {u"outcome"_s, u"arrived"_s}, {u"incomplete"_s, false}, {u"content"_s, u""_s}};
        // The damage goes one level deeper each time: a text or a list in place of the map, a
        // number in place of an export record, and a record with an unknown outcome.
        const QList<QJsonValue> damagedForms{
            QJsonValue(u"sent"_s), QJsonValue(QJsonArray{1}),
            QJsonValue(QJsonObject{{u"F1-de"_s, QJsonObject{{u"file"_s, 5}}}}),
            QJsonValue(QJsonObject{{u"F1-de"_s, QJsonObject{{u"file"_s, unknownOutcome}}}})};
        // Unlike other members of a session, a broken exports member must not throw. It is dropped
        // as a whole, and the id and files show that the rest was still read.
        for (const QJsonValue &damaged : damagedForms) {
            QJsonObject stored = json;
            stored.insert(u"exports"_s, damaged);
            const auto opened = JSONCoding::decode<TranslationSession>(bytes(stored));
            QVERIFY(opened.exports.isEmpty());
            QCOMPARE(opened.id, session.id);
            QCOMPARE(opened.files.size(), session.files.size());
        }
    }

    void restoredFilesKeepTheirKindDocumentAndSettings_data()
    {
        // The rows cover a type alone, a type with a document id, and neither of the two. Optional
        // columns let a row say that nothing was set.
        QTest::addColumn<QString>("name");
        QTest::addColumn<std::optional<Constants::TextMimeType>>("type");
        QTest::addColumn<std::optional<QString>>("documentId");
        QTest::newRow("App Store field")
            << u"App Store - Keywords"_s << std::optional(Constants::TextMimeType::appStoreConnect)
            << std::optional<QString>();
        QTest::newRow("Google document")
            << u"Roadmap.json"_s << std::optional(Constants::TextMimeType::googleDoc)
            << std::optional(u"doc-1"_s);
        QTest::newRow("catalogue") << u"Localizable.xcstrings"_s << std::optional<Constants::TextMimeType>()
                                   << std::optional<QString>();
    }

    void restoredFilesKeepTheirKindDocumentAndSettings()
    {
        QFETCH(QString, name);
        QFETCH(std::optional<Constants::TextMimeType>, type);
        QFETCH(std::optional<QString>, documentId);
        File file(name, QUrl::fromLocalFile(u"/run/texts/"_s + name));
        file.setType(type);
        file.setGoogleDocId(documentId);
        file.configuration()->setSourceLanguage(Language::de);
        // The parameters have to be built for the file's type before they can be changed below.
        // The list is reached by reference and its items by pointer, so the changes land in the
        // file that is saved.
        file.configuration()->buildTranslationParameters(file.type());
        const auto &parameters = file.configuration()->translationParameters();
        parameters.first()->setSelectedIndex(1);
        parameters.last()->setTextValue(u"For children"_s);
        // The failures differ in kind, and only the German one has the flag for stopping part way
        // set. A decoder that lost the flag or mixed up the languages would therefore fail the
        // comparison at the end.
        file.jobFailures().insert(Language::fr, {u"OpenAI quota exceeded"_s,
                                                 TranslationErrorType::Kind::insufficientCredits, false});
        file.jobFailures().insert(
            Language::de, {u"The model did not answer"_s, TranslationErrorType::Kind::noAnswer, true});
        file.jobFailures().insert(Language::ja, {u"Could not connect to OpenAI"_s,
                                                 TranslationErrorType::Kind::connectionError, false});
        file.jobFailures().insert(Language::it, {u"The helper stopped"_s, TranslationErrorType::Kind::unknown, false});

        TranslationSession session({SerializableFile::from(file)}, {Language::fr});
        const auto decoded = JSONCoding::decode<TranslationSession>(JSONCoding::encode(session));
        const FilePtr restored = decoded.files.first().makeFile();
        QCOMPARE(restored->id(), file.id());
        QCOMPARE(restored->name(), name);
        // Compared with what the original file reports and not with the table column, because the
        // catalogue row sets no type and has no expected value of its own.
        QCOMPARE(restored->type(), file.type());
        QCOMPARE(restored->googleDocId(), documentId);
        QCOMPARE(restored->configuration()->sourceLanguage(), Language::de);
        // Comparing titles in order shows that the restored file got the same set of parameters,
        // which the checks on the first and last one below depend on.
        QStringList titles, restoredTitles;
        for (const auto &parameter : parameters)
            titles << parameter->title();
        for (const auto &parameter : restored->configuration()->translationParameters())
            restoredTitles << parameter->title();
        QCOMPARE(restoredTitles, titles);
        QCOMPARE(restored->configuration()->translationParameters().first()->selectedIndex(), 1);
        QCOMPARE(restored->configuration()->translationParameters().last()->textValue(), u"For children"_s);
        QCOMPARE(restored->jobFailures(), file.jobFailures());
    }

    void aRecordWithoutKindIsReadAsBefore()
    {
        // Records written before the kind was kept: the extension tells it, settings start fresh.
        const auto file =
            JSONCoding::decode<SerializableFile>(js("{'id':'F1','name':'guide.md','url':'file:///tmp/"
                                                    "guide.md','parameters':{'Translation Tone':99}}"));
        const FilePtr restored = file.makeFile();
        QCOMPARE(restored->type(), std::optional(Constants::TextMimeType::markdown));
        QCOMPARE(restored->googleDocId(), std::nullopt);
        QVERIFY(restored->jobFailures().isEmpty());
        QCOMPARE(restored->configuration()->sourceLanguage(), Language::enUS);
        QVERIFY(!restored->configuration()->translationParameters().isEmpty());
        // An index past the choices is not taken: the default stays.
        Configuration fresh;
        // A fresh configuration built for the same type supplies the expected default, so the test
        // does not break when that default is changed.
        fresh.buildTranslationParameters(Constants::TextMimeType::markdown);
        QCOMPARE(restored->configuration()->translationParameters().first()->selectedIndex(),
                 fresh.translationParameters().first()->selectedIndex());
    }

    // Records of earlier builds keep a failed job's reason alone: it is a failure of the whole
    // job, of no class of its own; a class a later build stored and this one does not know reads
    // the same.
    void aFailedJobOfAnEarlierRecordIsReadAsAFailureOfTheWholeJob()
    {
        // Both lists are flat pairs led by the language code. French has a reason but no entry
        // among the kinds, and German has a kind that is not known, so the two ways of ending up
        // at unknown are both covered.
        const auto file = JSONCoding::decode<SerializableFile>(
            js("{'id':'F1','name':'guide.md','url':'file:///tmp/guide.md','jobFailures':['fr','Quota gone',"
               "'de','Gone'],'jobFailureKinds':['de','somethingNew']}"));
        const FilePtr restored = file.makeFile();
        QCOMPARE(restored->jobFailures().size(), 2);
        for (const File::JobFailure &failure : restored->jobFailures()) {
            QCOMPARE(failure.kind, TranslationErrorType::Kind::unknown);
            QVERIFY(!failure.stoppedPartWay);
        }
        QCOMPARE(restored->jobFailures().value(Language::fr).reason, u"Quota gone"_s);
    }

    void resultPayload()
    {
        const auto result = JSONCoding::decode<TranslationResultPayload>(bytes(resultJson()));
        // The payload still decodes although the fixture holds the member extra, and the one
        // failed id matches the failedUnits count of 1.
        QCOMPARE(result.failedUnitIds, QStringList{u"3"_s});
        QCOMPARE(result.unitScores->size(), 2);
        QCOMPARE(result.unitScores->at(0).backTranslation, u"Hello"_s);
        // A missing back-translation reads as an empty text. QString treats null and empty as
        // equal, so this does not tell the two apart.
        QCOMPARE(result.unitScores->at(1).backTranslation, QString());
        QCOMPARE(result.unitScores->at(1).score, -1);

        // Re-encoding writes the empty back-translation and leaves an absent list out.
        const QJsonObject encoded = objectOf(JSONCoding::encodeValue(result));
        QCOMPARE(encoded.value(u"unitScores"_s).toArray().at(1).toObject().value(u"backTranslation"_s),
                 QJsonValue(u""_s));
        // The fixture does contain outputXliff, but it is not written back, so a decode followed
        // by an encode does not reproduce the input exactly.
        QVERIFY(!encoded.contains(u"outputXliff"_s));

        // The same object is altered step by step: member removed, then null, then an empty list.
        // The first two mean that there are no scores at all; the last gives a list that is
        // present and empty, and callers can tell the difference.
        QJsonObject none = resultJson();
        none.remove(u"unitScores"_s);
        const auto absent = JSONCoding::decode<TranslationResultPayload>(bytes(none));
        QVERIFY(!absent.unitScores);
        QVERIFY(!objectOf(JSONCoding::encodeValue(absent)).contains(u"unitScores"_s));
        none.insert(u"unitScores"_s, QJsonValue::Null);
        QVERIFY(!JSONCoding::decode<TranslationResultPayload>(bytes(none)).unitScores);
        none.insert(u"unitScores"_s, QJsonArray());
        const auto empty = JSONCoding::decode<TranslationResultPayload>(bytes(none));
        QVERIFY(empty.unitScores && empty.unitScores->isEmpty());
    }

    void qualityScoreJudged()
    {
        const auto judged = JSONCoding::decode<UnitQualityScore>(
            js("{'unitId': '1', 'score': 0, 'feedback': '', 'reasoning': '', 'attemptCount': 1, "
               "'backTranslation': null}"));
        // A score of 0 still counts as judged, and only the -1 below marks a unit that was not. A
        // test for greater than zero would get this wrong.
        QVERIFY(judged.isJudged());
        QCOMPARE(judged.backTranslation, QString());
        const UnitQualityScore notJudged(u"2"_s, -1, {}, {}, 1);
        QVERIFY(!notJudged.isJudged());
        // The back-translation is written even when it is empty, unlike the optional members of
        // other records.
        QVERIFY(objectOf(JSONCoding::encodeValue(notJudged)).contains(u"backTranslation"_s));
    }

    void decodingFailures_data()
    {
        QTest::addColumn<Decode>("decode");
        QTest::addColumn<QByteArray>("json");

        // Each glossary row spoils one thing in an entry that is otherwise valid. Here the
        // translations are a JSON object, but only the flat list of pairs is accepted.
        QTest::newRow("translations as object")
            << decoderOf<Glossary>()
            << glossaryWith(js("'translations': {'de': 'x'}, 'caseSensitive': false, 'note': ''}"));
        QTest::newRow("entry without note")
            << decoderOf<Glossary>() << glossaryWith(js("'translations': [], 'caseSensitive': false}"));
        QTest::newRow("entry without caseSensitive")
            << decoderOf<Glossary>() << glossaryWith(js("'translations': [], 'note': ''}"));
        // Three elements leave fr without a text, so the list is refused as a whole and the valid
        // de pair is not kept.
        QTest::newRow("odd translations")
            << decoderOf<Glossary>()
            << glossaryWith(js("'translations': ['de', 'x', 'fr'], 'caseSensitive': false, 'note': ''}"));
        QTest::newRow("bare code en")
            << decoderOf<Glossary>()
            << glossaryWith(js("'translations': ['en', 'x'], 'caseSensitive': false, 'note': ''}"));
        QTest::newRow("invalid entry id")
            << decoderOf<Glossary>()
            << js("{'sourceLanguage': 'en-US', 'updatedAt': 1, 'entries': [{'id': 'nope', 'sourceTerm': '', "
                  "'translations': [], 'caseSensitive': false, 'note': ''}]}");
        QTest::newRow("unknown source language")
            << decoderOf<Glossary>()
            << QByteArray(js("{'sourceLanguage': 'en', 'updatedAt': 1, 'entries': []}"));

        // The first entry is valid and the second lacks its path: one bad element makes the whole
        // list fail. The same goes for a key of the wrong type, although null would be accepted
        // there.
        QTest::newRow("manifest without jsonPath")
            << decoderOf<QList<ManifestEntry>>()
            << QByteArray(js("[{'unitId': '1', 'jsonPath': []}, {'unitId': '2'}]"));
        QTest::newRow("manifest key of wrong type")
            << decoderOf<ManifestEntry>() << QByteArray(js("{'unitId': '1', 'jsonPath': [], 'key': 5}"));

        // An undefined value stands for removing the member; any other value, null included,
        // replaces it. This lets one helper build both the missing and the wrong-type cases.
        const auto sessionWith = [](const QString &key, const QJsonValue &value) {
            QJsonObject json = sessionJson();
            if (value.isUndefined())
                json.remove(key);
            else
                json.insert(key, value);
            return bytes(json);
        };
        // JSON values are copied when read, so the changed unit has to be put into a new list and
        // that list back into the session.
        const auto unitWith = [&](const QString &key, const QJsonValue &value) {
            QJsonObject unit = sessionJson().value(u"units"_s).toArray().at(0).toObject();
            unit.insert(key, value);
            return sessionWith(u"units"_s, QJsonArray{unit});
        };
        const Decode session = decoderOf<TranslationSession>();
        QTest::newRow("session without units") << session << sessionWith(u"units"_s, QJsonValue::Undefined);
        QTest::newRow("session without xliffData")
            << session << sessionWith(u"xliffData"_s, QJsonValue::Undefined);
        QTest::newRow("session date as text")
            << session << sessionWith(u"createdAt"_s, u"2025-01-01T00:00:00Z"_s);
        // Null is fine for optional members such as targetText, but progress is required and must
        // be a number.
        QTest::newRow("session null progress") << session << sessionWith(u"progress"_s, QJsonValue::Null);
        QTest::newRow("session unknown language")
            << session << sessionWith(u"selectedLanguages"_s, QJsonArray{u"de"_s, u"xx"_s});
        // Neither character belongs to the base64 alphabet. Qt's default decoding skips such
        // characters, so the failure expected here needs a strict check.
        QTest::newRow("session bad base64")
            << session << sessionWith(u"xliffData"_s, QJsonObject{{u"F1-de"_s, u"*?"_s}});
        QTest::newRow("session bad url")
            << session
            << sessionWith(u"files"_s, QJsonArray{QJsonObject{
                                           {u"id"_s, u"F"_s}, {u"name"_s, u"n"_s}, {u"url"_s, u""_s}}});
        // The same name with a small first letter is accepted in the session fixture, so only the
        // case is wrong.
        QTest::newRow("unit state InProgress") << session << unitWith(u"state"_s, u"InProgress"_s);
        // A fraction in a whole-number member is an error and must not be cut down to 1.
        QTest::newRow("unit fractional index") << session << unitWith(u"unitIndex"_s, 1.5);

        // Changes the second score and leaves the first valid, so a decoder that looked only at
        // the first element would be caught. The changed object must be put back into the array
        // and the array into the payload, since both were taken out as copies.
        const auto scoreWith = [](const QString &key, const QJsonValue &value) {
            QJsonObject json = resultJson();
            QJsonArray scores = json.value(u"unitScores"_s).toArray();
            QJsonObject second = scores.at(1).toObject();
            if (value.isUndefined())
                second.remove(key);
            else
                second.insert(key, value);
            scores.replace(1, second);
            json.insert(u"unitScores"_s, scores);
            return bytes(json);
        };
        const Decode result = decoderOf<TranslationResultPayload>();
        QTest::newRow("backTranslation number") << result << scoreWith(u"backTranslation"_s, 5);
        QTest::newRow("score without feedback") << result << scoreWith(u"feedback"_s, QJsonValue::Undefined);
        QTest::newRow("score without reasoning")
            << result << scoreWith(u"reasoning"_s, QJsonValue::Undefined);
        QTest::newRow("fractional score") << result << scoreWith(u"score"_s, 8.5);
        QTest::newRow("second score without unitId")
            << result << scoreWith(u"unitId"_s, QJsonValue::Undefined);
        QJsonObject noIds = resultJson();
        noIds.remove(u"failedUnitIds"_s);
        // With the count at 0 an absent list might seem natural, but the member is required even
        // when no unit failed.
        noIds.insert(u"failedUnits"_s, 0);
        QTest::newRow("result without failedUnitIds") << result << bytes(noIds);
    }

    void decodingFailures()
    {
        QFETCH(Decode, decode);
        QFETCH(QByteArray, json);
        // Without this check a typing mistake in a fixture would also make decoding fail, and the
        // row would pass without testing the member it is named after.
        QVERIFY2(!QJsonDocument::fromJson(json).isNull(), "the fixture itself must be valid JSON");
        // The test fails when nothing is thrown and also when the exception is of another type.
        QVERIFY_THROWS_EXCEPTION(JSONDecodingError, decode(json));
    }
};

// Starts the tests with a core application only, so no display is needed. The include that follows
// brings in the moc output, which a Q_OBJECT class defined in a .cpp file needs after its
// definition.
QTEST_GUILESS_MAIN(TestRecordCoding)
#include "tst_RecordCoding.moc"
