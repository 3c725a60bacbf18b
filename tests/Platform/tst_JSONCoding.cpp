/*
 * Checks a JSON coder through a sample record that holds one member of each supported shape, from
 * UUIDs and dates to nested lists and maps. The record writes itself to a writer and reads itself
 * back from a reader, and the tests compare the two directions. Expected output is read with Qt's
 * own JSON parser, so a mistake shared by encoder and decoder cannot hide in a round trip.
 * Malformed input is made by changing a single member of a valid record, and the tests then check
 * the error's kind and the path to the failing member.
 */
#include "Platform/JSONCoding.h"

#include <QJsonDocument>
#include <QTest>
#include <QTimeZone>

namespace {

enum class Shade { Light, Dark };

QString shadeRawValue(Shade shade)
{
    return shade == Shade::Light ? QStringLiteral("light") : QStringLiteral("dark");
}

// Returns no value for an unknown text instead of picking a default; the "unknown raw value" row
// relies on this to get DataCorrupted at the path "shade".
std::optional<Shade> shadeFromRawValue(const QString &raw)
{
    if (raw == u"light")
        return Shade::Light;
    if (raw == u"dark")
        return Shade::Dark;
    return std::nullopt;
}

struct Tag
{
    QString name;
    // An unset weight leaves its key out of the object altogether; it is not written as null.
    std::optional<qint64> weight;

    bool operator==(const Tag &) const = default;

    void encode(JSONCoding::Writer &writer) const
    {
        writer.set(QStringLiteral("name"), name);
        writer.set(QStringLiteral("weight"), weight);
    }
    // The braces evaluate left to right, so a missing name is reported before the weight is looked
    // at.
    static Tag decode(const JSONCoding::Reader &reader)
    {
        return {reader.required<QString>(QStringLiteral("name")),
                reader.optional<qint64>(QStringLiteral("weight"))};
    }
};

} // namespace

// Ties Shade to its two conversion functions, so that plain set and required calls accept it. A
// specialization must stand in a namespace enclosing its template, hence the break in the unnamed
// namespace, and it must come before the first use that would instantiate Coder<Shade>, which is
// in Sample below.
template <>
struct JSONCoding::Coder<Shade>
    : JSONCoding::RawValueCoder<Shade, QString, &shadeRawValue, &shadeFromRawValue>
{
};

namespace {

using NotesCoder = JSONCoding::PairListMapCoder<QMap<Shade, QString>>;

// A new member needs a line in both encode and decode. The round trip notices a forgotten one only
// if makeSample gives it a value other than its default.
struct Sample
{
    QUuid id;
    QDateTime createdAt;
    QByteArray payload;
    QUrl location;
    int count{0};
    bool enabled{false};
    double ratio{0};
    Shade shade{Shade::Light};
    QList<Tag> tags;
    QHash<QString, QByteArray> blobs;
    QMap<Shade, QString> notes;
    std::optional<QString> comment;

    // Compares all members, which is what lets one QCOMPARE in roundTrips cover the whole record.
    bool operator==(const Sample &) const = default;

    void encode(JSONCoding::Writer &writer) const
    {
        writer.set(QStringLiteral("id"), id);
        writer.set(QStringLiteral("createdAt"), createdAt);
        writer.set(QStringLiteral("payload"), payload);
        writer.set(QStringLiteral("location"), location);
        writer.set(QStringLiteral("count"), count);
        writer.set(QStringLiteral("enabled"), enabled);
        writer.set(QStringLiteral("ratio"), ratio);
        writer.set(QStringLiteral("shade"), shade);
        writer.set(QStringLiteral("tags"), tags);
        writer.set(QStringLiteral("blobs"), blobs);
        // The coder is named here because this map is written as a flat list of alternating keys
        // and values, such as ["light","pale"]. Decode must name the same coder, since an object
        // in this place is a type mismatch.
        writer.setWith<NotesCoder>(QStringLiteral("notes"), notes);
        writer.set(QStringLiteral("comment"), comment);
    }
    static Sample decode(const JSONCoding::Reader &reader)
    {
        Sample sample;
        sample.id = reader.required<QUuid>(QStringLiteral("id"));
        sample.createdAt = reader.required<QDateTime>(QStringLiteral("createdAt"));
        sample.payload = reader.required<QByteArray>(QStringLiteral("payload"));
        sample.location = reader.required<QUrl>(QStringLiteral("location"));
        sample.count = reader.required<int>(QStringLiteral("count"));
        // The fallback true differs from the member's initial false, so a test can tell an absent
        // key (true) from a member that was never assigned (false).
        sample.enabled = reader.value(QStringLiteral("enabled"), true);
        sample.ratio = reader.required<double>(QStringLiteral("ratio"));
        sample.shade = reader.required<Shade>(QStringLiteral("shade"));
        sample.tags = reader.required<QList<Tag>>(QStringLiteral("tags"));
        sample.blobs = reader.required<QHash<QString, QByteArray>>(QStringLiteral("blobs"));
        sample.notes = reader.required<QMap<Shade, QString>, NotesCoder>(QStringLiteral("notes"));
        sample.comment = reader.optional<QString>(QStringLiteral("comment"));
        return sample;
    }
};

// The valid record the tests start from. The comment and the second tag's weight stay unset on
// purpose of the absence checks, and enabled is false so that a stored value is seen to win over
// the fallback true.
Sample makeSample()
{
    Sample sample;
    sample.id = QUuid::fromString(QStringLiteral("6f1c2a4e-90ab-4cde-8f01-23456789abcd"));
    sample.createdAt = QDateTime(QDate(2001, 1, 2), QTime(0, 0, 1, 500), QTimeZone::utc());
    // The explicit length is needed because the first byte is zero; without it the array would end
    // there and be empty.
    sample.payload = QByteArray("\x00\xffhi", 4);
    sample.location = QUrl(QStringLiteral("file:///tmp/a%20b.txt"));
    sample.count = 7;
    sample.enabled = false;
    sample.ratio = 0.4;
    sample.shade = Shade::Dark;
    sample.tags = {{QStringLiteral("a"), 3}, {QStringLiteral("b"), std::nullopt}};
    sample.blobs = {{QStringLiteral("k"), QByteArray("xy")}};
    sample.notes = {{Shade::Light, QStringLiteral("pale")}};
    return sample;
}

QJsonObject objectOf(const Sample &sample)
{
    return QJsonDocument::fromJson(JSONCoding::encode(sample)).object();
}

// Returns the valid record as JSON with one member replaced. An undefined value removes the key,
// while a null value stays in the object as JSON null, so both cases can be tested apart.
QByteArray withMember(const QString &key, const QJsonValue &value)
{
    QJsonObject object = objectOf(makeSample());
    if (value.isUndefined())
        object.remove(key);
    else
        object.insert(key, value);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

class TestJSONCoding : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void writesThePlatformForms()
    {
        const QJsonObject object = objectOf(makeSample());
        QCOMPARE(object.value(u"id").toString(), QStringLiteral("6F1C2A4E-90AB-4CDE-8F01-23456789ABCD"));
        // Dates are written as seconds since 2001-01-01 00:00 UTC: one day is 86400, plus 1.5
        // seconds gives 86401.5.
        QCOMPARE(object.value(u"createdAt").toDouble(), 86401.5);
        // The four bytes 00 FF 68 69 in Base64, with padding.
        QCOMPARE(object.value(u"payload").toString(), QStringLiteral("AP9oaQ=="));
        QCOMPARE(object.value(u"location").toString(), QStringLiteral("file:///tmp/a%20b.txt"));
        QCOMPARE(object.value(u"shade").toString(), QStringLiteral("dark"));
        QCOMPARE(object.value(u"blobs").toObject().value(u"k").toString(), QStringLiteral("eHk="));
        QCOMPARE(object.value(u"notes").toArray(),
                 (QJsonArray{QStringLiteral("light"), QStringLiteral("pale")}));
        QVERIFY(object.value(u"count").isDouble());
        QVERIFY(!object.contains(u"comment"));
        QVERIFY(!object.value(u"tags").toArray().at(1).toObject().contains(u"weight"));
    }

    void roundTrips()
    {
        Sample sample = makeSample();
        QCOMPARE(JSONCoding::decode<Sample>(JSONCoding::encode(sample)), sample);
        sample.comment = QStringLiteral("note");
        // An empty map must come back as an empty map, and the comment is now set, so both states
        // of the optional are covered.
        sample.notes.clear();
        QCOMPARE(JSONCoding::decode<Sample>(JSONCoding::encode(sample)), sample);
    }

    void absentAndNullOptionalsTakeTheirFallback()
    {
        QVERIFY(!JSONCoding::decode<Sample>(withMember(QStringLiteral("comment"), QJsonValue::Null)).comment);
        QCOMPARE(
            JSONCoding::decode<Sample>(withMember(QStringLiteral("enabled"), QJsonValue::Undefined)).enabled,
            true);
        // A number given as a double is accepted for an integer member when it is whole; 7.5 is
        // refused in the malformed rows.
        QCOMPARE(JSONCoding::decode<Sample>(withMember(QStringLiteral("count"), 12.0)).count, 12);
        // Identifiers are written in upper case but read in lower case too.
        QCOMPARE(JSONCoding::decode<Sample>(
                     withMember(QStringLiteral("id"), QStringLiteral("6f1c2a4e-90ab-4cde-8f01-23456789abcd")))
                     .id,
                 makeSample().id);
    }

    // The path names the containers down to the failing value. A missing key is not part of it,
    // because there is no value to point at, whereas a null value is: ratio removed gives an empty
    // path, ratio null gives "ratio".
    void rejectsMalformedMembers_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("path");
        using K = JSONDecodingError::Kind;
        const auto row = [](const char *name, const QByteArray &json, K kind, const QStringList &path) {
            QTest::newRow(name) << json << int(kind) << path;
        };
        row("not JSON", "{\"id\":", K::DataCorrupted, {});
        row("not an object", "[1]", K::TypeMismatch, {});
        row("missing required key", withMember(QStringLiteral("ratio"), QJsonValue::Undefined),
            K::KeyNotFound, {});
        row("null required value", withMember(QStringLiteral("ratio"), QJsonValue::Null), K::ValueNotFound,
            {QStringLiteral("ratio")});
        row("integer as text", withMember(QStringLiteral("count"), QStringLiteral("7")), K::TypeMismatch,
            {QStringLiteral("count")});
        row("fractional integer", withMember(QStringLiteral("count"), 7.5), K::DataCorrupted,
            {QStringLiteral("count")});
        // 4294967296 is 2 to the power of 32, one more than even an unsigned 32-bit integer holds,
        // so it must be refused and not wrapped to 0.
        row("integer out of range", withMember(QStringLiteral("count"), 4294967296.0), K::DataCorrupted,
            {QStringLiteral("count")});
        row("boolean as number", withMember(QStringLiteral("enabled"), 1), K::TypeMismatch,
            {QStringLiteral("enabled")});
        row("number as text", withMember(QStringLiteral("ratio"), QStringLiteral("0.4")), K::TypeMismatch,
            {QStringLiteral("ratio")});
        row("date as ISO text",
            withMember(QStringLiteral("createdAt"), QStringLiteral("2001-01-01T00:00:00Z")), K::TypeMismatch,
            {QStringLiteral("createdAt")});
        row("invalid UUID", withMember(QStringLiteral("id"), QStringLiteral("not-a-uuid")), K::DataCorrupted,
            {QStringLiteral("id")});
        row("invalid Base64", withMember(QStringLiteral("payload"), QStringLiteral("a*b=")), K::DataCorrupted,
            {QStringLiteral("payload")});
        row("empty URL", withMember(QStringLiteral("location"), QString()), K::DataCorrupted,
            {QStringLiteral("location")});
        row("unknown raw value", withMember(QStringLiteral("shade"), QStringLiteral("grey")),
            K::DataCorrupted, {QStringLiteral("shade")});
        row("nested key missing",
            withMember(QStringLiteral("tags"), QJsonArray{QJsonObject{{QStringLiteral("weight"), 1}}}),
            K::KeyNotFound, {QStringLiteral("tags"), QStringLiteral("Index 0")});
        // The first tag is valid without a weight, so the error must come from the second, at
        // "Index 1".
        row("nested wrong type",
            withMember(QStringLiteral("tags"),
                       QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("a")}},
                                  QJsonObject{{QStringLiteral("name"), QStringLiteral("b")},
                                              {QStringLiteral("weight"), true}}}),
            K::TypeMismatch, {QStringLiteral("tags"), QStringLiteral("Index 1"), QStringLiteral("weight")});
        row("map value wrong type",
            withMember(QStringLiteral("blobs"), QJsonObject{{QStringLiteral("k"), 1}}), K::TypeMismatch,
            {QStringLiteral("blobs"), QStringLiteral("k")});
        // A key with no value after it.
        row("odd pair list", withMember(QStringLiteral("notes"), QJsonArray{QStringLiteral("light")}),
            K::DataCorrupted, {QStringLiteral("notes")});
        row("pair list as object",
            withMember(QStringLiteral("notes"), QJsonObject{{QStringLiteral("light"), QStringLiteral("x")}}),
            K::TypeMismatch, {QStringLiteral("notes")});
    }

    void rejectsMalformedMembers()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, kind);
        QFETCH(QStringList, path);
        try {
            JSONCoding::decode<Sample>(json);
            // Reached only when nothing was thrown. An exception of another type is not caught
            // below and so does not pass either.
            QFAIL("decoding succeeded");
        } catch (const JSONDecodingError &error) {
            QCOMPARE(int(error.kind()), kind);
            QCOMPARE(error.codingPath(), path);
            QCOMPARE(error.domain(), QStringLiteral("JSONDecodingError"));
            QVERIFY(!error.description().isEmpty());
        }
    }

    void refusesValuesWithoutJSONForm()
    {
        Sample sample = makeSample();
        sample.ratio = std::numeric_limits<double>::quiet_NaN();
        QVERIFY_THROWS_EXCEPTION(JSONEncodingError, JSONCoding::encode(sample));
        // Replaces the NaN, so the second check depends on infinity alone.
        sample.ratio = std::numeric_limits<double>::infinity();
        QVERIFY_THROWS_EXCEPTION(JSONEncodingError, JSONCoding::encode(sample));
    }

    void codesTopLevelValuesAndLargeIntegers()
    {
        QCOMPARE(JSONCoding::encode(QStringLiteral("a\"b")), QByteArray("\"a\\\"b\""));
        QCOMPARE(JSONCoding::decode<QString>("\"x\""), QStringLiteral("x"));
        // This is 2 to the power of 53 plus 1, the first whole number a double cannot hold; a
        // detour through double would give 9007199254740992.
        QCOMPARE(JSONCoding::decode<qint64>("9007199254740993"), Q_INT64_C(9007199254740993));
        QCOMPARE(JSONCoding::decode<QList<int>>("[1, 2]"), (QList<int>{1, 2}));
        QVERIFY_THROWS_EXCEPTION(JSONDecodingError, JSONCoding::decode<QList<int>>("[1, null]"));
        // Text after a complete value is an error; the leading 1 is not taken as the result.
        QVERIFY_THROWS_EXCEPTION(JSONDecodingError, JSONCoding::decode<int>("1 2"));
    }
};

// Supplies main with a QCoreApplication, so no display is needed. The moc output is included below
// because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestJSONCoding)
#include "tst_JSONCoding.moc"
