// A session's units file: what the direct writer and reader make of it, against the general JSON
// coding that wrote and read it before: it writes the units without their texts, which the
// working files hold, and reads files of earlier builds, which held them.
#include "Drellin/Services/SessionUnitsFile.h"
#include "Drellin/Services/TranslationSessionManager.h"
#include "Drellin/Utilities/FileAccess.h"
#include "support/StdoutCapture.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace Qt::StringLiterals;
using Constants::Language;

namespace {

using Units = QList<TranslationUnit>;

// The units file as the record coding writes it, as earlier builds wrote it.
QByteArray generalWrite(const Units &units)
{
    return QJsonDocument(JSONCoding::encodeValue(units).toArray()).toJson(QJsonDocument::Compact);
}

// The members of a unit that the working files hold or no one reads again.
const QStringList kLeftOut{u"id"_s, u"sourceLanguage"_s, u"sourceText"_s, u"targetText"_s};

// The record coding's text without those members: the form the units file has now.
QByteArray compactWrite(const Units &units)
{
    QJsonArray array = JSONCoding::encodeValue(units).toArray();
    for (QJsonValueRef value : array) {
        QJsonObject unit = value.toObject();
        for (const QString &key : kLeftOut)
            unit.remove(key);
        value = unit;
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// The units as the record coding reads them; none when it cannot.
std::optional<Units> generalRead(const QByteArray &bytes)
{
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isArray())
        return std::nullopt;
    try {
        return JSONCoding::decodeValue<Units>(document.array());
    } catch (const LirnError &) {
        return std::nullopt;
    }
}

QByteArray directWrite(const Units &units)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    SessionUnitsFile::write(units, buffer);
    return buffer.data();
}

// The units as the direct reader reads them from a file, `chunkBytes` at a time.
std::optional<Units> directRead(const QByteArray &bytes, qsizetype chunkBytes)
{
    QTemporaryFile file;
    if (!file.open() || file.write(bytes) != bytes.size() || !file.flush())
        return std::nullopt;
    FileAccess::Reader reader(file.fileName());
    return SessionUnitsFile::read(reader, chunkBytes);
}

enum class Texts { compared, leftOut };

// With `leftOut`, the members the file no longer keeps are not compared: the texts must be absent.
void compareUnits(const Units &actual, const Units &expected, Texts texts = Texts::compared)
{
    QCOMPARE(actual.size(), expected.size());
    for (qsizetype i = 0; i < actual.size(); ++i) {
        const TranslationUnit &a = actual.at(i);
        const TranslationUnit &e = expected.at(i);
        if (texts == Texts::compared) {
            QCOMPARE(a.id, e.id);
            QCOMPARE(a.sourceLanguage, e.sourceLanguage);
            QCOMPARE(a.sourceText, e.sourceText);
            QCOMPARE(a.targetText, e.targetText);
        } else {
            QCOMPARE(a.sourceText, QString());
            QCOMPARE(a.targetText, std::nullopt);
        }
        QCOMPARE(a.fileId, e.fileId);
        QCOMPARE(a.targetLanguage, e.targetLanguage);
        QCOMPARE(a.xliffFileIndex, e.xliffFileIndex);
        QCOMPARE(a.unitIndex, e.unitIndex);
        QCOMPARE(a.state, e.state);
        QCOMPARE(a.attemptCount, e.attemptCount);
        QCOMPARE(a.lastError, e.lastError);
        QCOMPARE(a.lastAttemptAt, e.lastAttemptAt);
        QCOMPARE(a.unitId, e.unitId);
        QCOMPARE(a.score, e.score);
        QCOMPARE(a.feedback, e.feedback);
        QCOMPARE(a.reasoning, e.reasoning);
        QCOMPARE(a.backTranslation, e.backTranslation);
    }
}

TranslationUnit unitWith(const QString &source, const std::optional<QString> &target = std::nullopt)
{
    TranslationUnit unit(u"F1"_s, Language::enUS, Language::de, 0, 7, source);
    unit.targetText = target;
    return unit;
}

// Texts a document can hold that JSON must escape or that UTF-8 writes in more than one byte.
QString awkwardText()
{
    QString text = u"\"quoted\" back\\slash /slash \u00a0nbsp\u202fnarrow \u2028line \ufeffmark \uffff "_s;
    for (char16_t c = 0; c < 0x20; ++c)
        text += QChar(c);
    text += QChar(0x7f);
    text += u" clef \U0001D11E smile \U0001F600 end"_s;
    return text;
}

// Surrogates without their partner: the writer keeps them, escaped, and both readers take them
// back as they were.
QString loneSurrogates()
{
    QString text = u"high "_s;
    text += QChar(0xd83d);
    text += u" low "_s;
    text += QChar(0xde00);
    text += u" reversed "_s;
    text += QChar(0xde00);
    text += QChar(0xd83d);
    text += u" at the end "_s;
    text += QChar(0xd834);
    return text;
}

QDateTime at(qint64 msecsSinceEpoch)
{
    return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, QTimeZone::utc());
}

TranslationSessionManager &sessionStore()
{
    return TranslationSessionManager::shared();
}

QString unitsPath(const QUuid &id)
{
    return sessionStore().sessionsDirectory() + u'/' + TranslationSessionManager::idText(id) + u".units"_s;
}

// Places a session whose units file holds `bytes`, and reads its units as Continue does; gives
// the lines printed meanwhile.
QString loadUnitsFrom(const QByteArray &bytes, TranslationSession &session)
{
    sessionStore().saveSession(session);
    FileAccess::writeAtomically(unitsPath(session.id), bytes);
    session.units.clear();
    StdoutCapture output;
    sessionStore().loadUnits(session);
    return output.text();
}

} // namespace

Q_DECLARE_METATYPE(Units)

class TestSessionUnitsFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        QDir(sessionStore().sessionsDirectory()).removeRecursively();
        QDir().mkpath(sessionStore().sessionsDirectory());
    }

    void unitsReadBackWithoutTextsAndFromEarlierBuilds_data()
    {
        QTest::addColumn<Units>("units");

        TranslationUnit everything = unitWith(u"Open the file."_s, u"Öffne die Datei."_s);
        everything.id = QUuid::fromString(u"0A1B2C3D-4E5F-6789-ABCD-EF0123456789"_s);
        everything.xliffFileIndex = 3;
        everything.unitIndex = 9'000'000'000;
        everything.state = UnitTranslationState::completed;
        everything.attemptCount = 2;
        everything.lastError = u"The answer was cut off."_s;
        everything.lastAttemptAt = at(1'765'000'000'123);
        everything.unitId = u"para-3.s1"_s;
        everything.score = 4;
        everything.feedback = u"Too literal."_s;
        everything.reasoning = u"\"Datei\" fits; the verb does not."_s;
        everything.backTranslation = u"Open the file."_s;
        TranslationUnit unjudged = unitWith(u"Skipped judge."_s, u"Übersprungen."_s);
        unjudged.setVerdict(u"7"_s, UnitQualityScore(u"7"_s, -1, {}, {}, 1));
        QTest::newRow("every field set, and a verdict of no judgement") << Units{everything, unjudged};

        QTest::newRow("optional fields absent, no units before it")
            << Units{unitWith(u"Close."_s), unitWith(QString(), QString())};
        QTest::newRow("no units") << Units{};

        Units states;
        for (UnitTranslationState state :
             {UnitTranslationState::pending, UnitTranslationState::inProgress,
              UnitTranslationState::completed, UnitTranslationState::failed, UnitTranslationState::skipped}) {
            TranslationUnit unit = unitWith(u"Stateful."_s);
            unit.state = state;
            states.append(unit);
        }
        QTest::newRow("every state") << states;

        Units files;
        for (const QString &fileId : {u"F1"_s, u"F1"_s, u"F2"_s, u"F1"_s, u"Ä/\"\\"_s})
            for (Language target : {Language::de, Language::fr, Language::de}) {
                TranslationUnit unit(fileId, Language::enUS, target, 1, files.size(), u"Same."_s);
                files.append(unit);
            }
        QTest::newRow("files and languages changing between units") << files;

        QTest::newRow("texts JSON escapes, non-breaking spaces, characters beyond 16 bits")
            << Units{unitWith(awkwardText(), awkwardText()), unitWith(u"\\"_s, u"\""_s)};
        TranslationUnit lone = unitWith(loneSurrogates(), loneSurrogates());
        lone.lastError = loneSurrogates();
        QTest::newRow("surrogates without their partner") << Units{lone};

        Units dates;
        for (qint64 msecs :
             {qint64(978'307'200'000), qint64(978'307'200'001), qint64(978'307'199'999), qint64(0),
              qint64(-62'135'596'800'000), qint64(1'765'000'000'000), qint64(4'102'444'800'123)}) {
            TranslationUnit unit = unitWith(u"Dated."_s);
            unit.lastAttemptAt = at(msecs);
            dates.append(unit);
        }
        QTest::newRow("dates: the reference date, a millisecond around it, long before and ahead") << dates;

        TranslationUnit extremes = unitWith(u"Counted."_s);
        extremes.attemptCount = std::numeric_limits<qint64>::max();
        extremes.unitIndex = std::numeric_limits<qint64>::min();
        extremes.xliffFileIndex = -1;
        QTest::newRow("integers at the ends of their range") << Units{extremes};
    }

    void unitsReadBackWithoutTextsAndFromEarlierBuilds()
    {
        QFETCH(Units, units);
        const QByteArray written = directWrite(units);
        // The record coding's bytes, without the texts.
        QCOMPARE(written, compactWrite(units));
        // Pieces of any size, so that every unit and value is cut somewhere by a piece's end: a
        // file of this build reads back without its texts, one of an earlier build with them.
        for (qsizetype chunkBytes : {1, 7, 1 << 20}) {
            const std::optional<Units> read = directRead(written, chunkBytes);
            QVERIFY(read);
            compareUnits(*read, units, Texts::leftOut);
            const std::optional<Units> earlier = directRead(generalWrite(units), chunkBytes);
            QVERIFY(earlier);
            compareUnits(*earlier, units);
        }
    }

    // JSON in another layout (a file edited by hand, say) is not this reader's form; the session
    // store then reads it as before, to the same units.
    void anotherLayoutIsReadAsBefore_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        TranslationUnit unit = unitWith(u"Open \"this\"."_s, u"Öffnen."_s);
        unit.lastAttemptAt = at(1'765'000'000'500);
        QTest::newRow("indented") << QJsonDocument(JSONCoding::encodeValue(Units{unit}).toArray()).toJson();
        QByteArray reordered = generalWrite({unit});
        reordered.replace("{\"attemptCount\":0,", "{").replace("}]", ",\"attemptCount\":0}]");
        QTest::newRow("members in another order") << reordered;
        QTest::newRow("a member it does not know")
            << QByteArray(generalWrite({unit}))
                   .replace("{\"attemptCount\"", "{\"note\":[1,{}],\"attemptCount\"");
        QTest::newRow("null for an absent text")
            << QByteArray(generalWrite({unit})).replace("\"targetText\":\"Öffnen.\"", "\"targetText\":null");
        QTest::newRow("numbers with a fraction or exponent")
            << QByteArray(generalWrite({unit})).replace("\"unitIndex\":7", "\"unitIndex\":7.0e0");
        QTest::newRow("escapes a writer need not use")
            << QByteArray(generalWrite({unit})).replace("Open", "\\u004fpen\\/");
        QTest::newRow("a member twice")
            << QByteArray(generalWrite({unit}))
                   .replace("{\"attemptCount\":0,", "{\"attemptCount\":4,\"attemptCount\":0,");
        QTest::newRow("a byte order mark") << "\xef\xbb\xbf" + generalWrite({unit});
    }

    void anotherLayoutIsReadAsBefore()
    {
        QFETCH(QByteArray, bytes);
        const std::optional<Units> expected = generalRead(bytes);
        QVERIFY(expected);
        // What the direct reader takes of it, it reads as the general reader does.
        if (const std::optional<Units> direct = directRead(bytes, 7))
            compareUnits(*direct, *expected);
        TranslationSession session;
        const QString lines = loadUnitsFrom(bytes, session);
        QCOMPARE(lines, QString());
        compareUnits(session.units, *expected);
    }

    // A damaged units file reads as before: no units and the general reader's reason on the
    // console; the file is set aside as it was, so that no save writes over it.
    void aDamagedFileGivesTheSameLineAsBefore_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        const QByteArray good = generalWrite({unitWith(u"Good \"text\"."_s, u"Guter Text."_s)});
        QTest::newRow("empty") << QByteArray() << u"illegal value"_s;
        QTest::newRow("cut in a text") << good.left(good.indexOf("Good") + 6) << u"unterminated string"_s;
        QTest::newRow("cut after a unit") << good.chopped(1) + ',' << u"unterminated array"_s;
        QTest::newRow("not an array") << QByteArray("{}") << u"not a JSON array"_s;
        QTest::newRow("garbage after it") << good + "x" << u"garbage at the end of the document"_s;
        QTest::newRow("a unit without its id") << QByteArray(good).replace("\"id\"", "\"ib\"") << QString();
        QTest::newRow("an id of another form")
            << QByteArray(good).replace(good.mid(good.indexOf("\"id\":\"") + 6, 8), "XXXXXXXX") << QString();
        QTest::newRow("a state it does not know")
            << QByteArray(good).replace("\"pending\"", "\"finished\"") << QString();
        QTest::newRow("a language it does not know")
            << QByteArray(good).replace("\"targetLanguage\":\"de\"", "\"targetLanguage\":\"xx\"")
            << QString();
        QTest::newRow("a fraction for an index")
            << QByteArray(good).replace("\"unitIndex\":7", "\"unitIndex\":7.5") << QString();
        QTest::newRow("a date out of range")
            << QByteArray(good).replace("\"state\"", "\"lastAttemptAt\":1e300,\"state\"") << QString();
        QTest::newRow("null for a unit") << QByteArray("[null]") << QString();
        QTest::newRow("invalid UTF-8")
            << QByteArray(good).replace("Good", "Go\xff") << u"invalid UTF8 string"_s;
        QTest::newRow("a surrogate in UTF-8")
            << QByteArray(good).replace("Good", "Go\xed\xa0\x80") << u"invalid UTF8 string"_s;
        QTest::newRow("an overlong UTF-8 form")
            << QByteArray(good).replace("Good", "Go\xc0\xaf") << u"invalid UTF8 string"_s;
    }

    void aDamagedFileGivesTheSameLineAsBefore()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        // What the general reader says of it.
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
        QString expected = parseError.error != QJsonParseError::NoError ? parseError.errorString()
                           : !document.isArray()                        ? u"not a JSON array"_s
                                                                        : QString();
        if (expected.isEmpty()) {
            try {
                JSONCoding::decodeValue<Units>(document.array());
                QFAIL("The general reader reads it");
            } catch (const LirnError &error) {
                expected = error.description();
            }
        }
        if (!reason.isEmpty())
            QCOMPARE(expected, reason);

        TranslationSession session;
        const QString lines = loadUnitsFrom(bytes, session);
        const QString aside = QDir(TranslationSessionManager::shared().sessionsDirectory())
                                  .filePath(TranslationSessionManager::idText(session.id) + u".units.unreadable"_s);
        QCOMPARE(lines, u"Could not read the units of session "_s + TranslationSessionManager::idText(session.id) +
                            u": "_s + expected + u"; set aside as "_s + aside + u'\n');
        // Kept as it was, for nothing to overwrite.
        QCOMPARE(FileAccess::readAll(aside), bytes);
        QVERIFY(session.units.isEmpty());
        QVERIFY(!QFileInfo::exists(unitsPath(session.id)));
    }

    // A session saved by the store reads back with every unit, and the session file itself keeps
    // no units.
    void theStoreSavesAndReadsTheUnitsFile()
    {
        TranslationSession session;
        for (int i = 0; i < 1000; ++i)
            session.units.append(
                unitWith(u"Sentence %1 \"of\" the\u00a0manual."_s.arg(i),
                         i % 3 ? std::optional<QString>(u"Satz %1."_s.arg(i)) : std::nullopt));
        sessionStore().saveSession(session);
        // After the line that names its generation, which each whole write takes anew.
        QCOMPARE(FileAccess::readAll(unitsPath(session.id)),
                 "{\"generation\":1}\n" + compactWrite(session.units));
        TranslationSession listed;
        listed.id = session.id;
        sessionStore().loadUnits(listed);
        compareUnits(listed.units, session.units, Texts::leftOut);
        sessionStore().saveSession(session);
        QVERIFY(FileAccess::readAll(unitsPath(session.id)).startsWith("{\"generation\":2}\n["));

        // The units file an earlier build wrote beside the same session reads with its texts.
        FileAccess::writeAtomically(unitsPath(session.id), generalWrite(session.units));
        listed.units.clear();
        sessionStore().loadUnits(listed);
        compareUnits(listed.units, session.units);
        sessionStore().saveSession(session);

        // A unit that cannot be written, after a megabyte of units went to the file already,
        // fails the save as before and leaves the saved file as it was, with nothing beside it.
        const QByteArray saved = FileAccess::readAll(unitsPath(session.id));
        TranslationSession broken = session;
        while (broken.units.size() < 12000)
            broken.units += session.units;
        broken.units.append(unitWith(u"Undated."_s));
        broken.units.last().lastAttemptAt = QDateTime();
        QString expected;
        try {
            generalWrite(broken.units);
        } catch (const JSONEncodingError &error) {
            expected = error.description();
        }
        QVERIFY(expected.contains(u"Index 12000.lastAttemptAt"_s));
        try {
            sessionStore().saveSession(broken);
            QFAIL("The save went through");
        } catch (const JSONEncodingError &error) {
            QCOMPARE(error.description(), expected);
        }
        QCOMPARE(FileAccess::readAll(unitsPath(session.id)), saved);
        const QString id = TranslationSessionManager::idText(session.id);
        QCOMPARE(QDir(sessionStore().sessionsDirectory()).entryList(QDir::Files, QDir::Name),
                 (QStringList{id + u".json"_s, id + u".units"_s}));
    }
};

QTEST_GUILESS_MAIN(TestSessionUnitsFile)
#include "tst_SessionUnitsFile.moc"
