/*
 * Converts Google Docs JSON into XLIFF working files and back, checking each stage against a
 * hand-written list of expected units. Conversion is judged by the returned count, by the working
 * file read back from disk and by the manifest that ties each unit id to a JSON path. The rebuild
 * test sets targets by unit id and finds the exported texts by the same paths, so list order, ids
 * and manifest have to agree. The last test changes a file's content and its modification time
 * separately to show when a parsed document is used again.
 */
#include "Drellin/Utilities/XLIFFStrategies/GoogleDocXLIFFStrategy.h"
#include "JSONFormatsTestSupport.h"

#include <QJsonArray>

using namespace JSONFormatsTestSupport;
using Constants::Language;

namespace {

// An unset `note` means the unit must carry no note at all. `path` serves twice: as the path
// expected in the manifest and as the route valueAt follows through the rebuilt JSON.
struct ExpectedUnit
{
    QString source;
    std::optional<QString> note;
    QStringList path;
};

QStringList bodyPath(int element, const QStringList &rest)
{
    return QStringList{"body", "content", QString::number(element), "paragraph"} + rest;
}

// runPath(3, 1) gives body, content, 3, paragraph, elements, 1, textRun, content. The link style
// check in the rebuild test cuts this path by position, so it depends on these eight pieces.
QStringList runPath(int element, int run)
{
    return bodyPath(element, {"elements", QString::number(run), "textRun", "content"});
}

QJsonValue valueAt(QJsonValue value, const QStringList &path)
{
    // The current value decides how a piece is read: "0" is an index in an array but a key in an
    // object. A piece that leads nowhere gives an undefined value, whose toString() is empty, so a
    // wrong path shows up as a failed comparison of texts.
    for (const QString &piece : path)
        value = value.isArray() ? value.toArray().at(piece.toInt()) : value.toObject().value(piece);
    return value;
}

} // namespace

class TestGoogleDocXLIFFStrategy : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    // Entry i stands for unit id i + 1. The rebuild test picks ids 4 and 5 by number, here "fast"
    // and " this year.\n", so an entry added above them shifts its special cases. Where a
    // paragraph has several runs, the style note belongs to the first: of the three runs in
    // paragraph 3, run 0 has it and runs 1 and 2 have none.
    static QList<ExpectedUnit> documentUnits()
    {
        const QStringList cell{"table", "tableRows", "0", "tableCells"};
        const QStringList cellRun{"content", "0", "paragraph", "elements", "0", "textRun", "content"};
        return {
            {"Quarterly report\n", "gdoc-style:title", runPath(1, 0)},
            {"Overview\n", "gdoc-style:heading:2", runPath(2, 0)},
            {"Sales grew ", "gdoc-style:subtitle", runPath(3, 0)},
            {"fast", std::nullopt, runPath(3, 1)},
            {" this year.\n", std::nullopt, runPath(3, 2)},
            {"First step\n", "gdoc-style:list:0", runPath(4, 0)},
            {"Nested step\n", "gdoc-style:list:1", runPath(5, 0)},
            {"A point\n", "gdoc-style:bullet:0", runPath(6, 0)},
            {"\n", std::nullopt, runPath(7, 0)},
            {"Ada Lovelace", std::nullopt,
             bodyPath(8, {"elements", "1", "person", "personProperties", "name"})},
            {"Roadmap", std::nullopt,
             bodyPath(8, {"elements", "3", "richLink", "richLinkProperties", "title"})},
            {"\n", std::nullopt, runPath(8, 5)},
            {"Cell A\n", std::nullopt,
             QStringList{"body", "content", "9"} + cell + QStringList{"0"} + cellRun},
            {"Cell B\n", std::nullopt,
             QStringList{"body", "content", "9"} + cell + QStringList{"1"} + cellRun},
            {"Confidential\n",
             std::nullopt,
             {"headers", "kix.h1", "content", "0", "paragraph", "elements", "0", "textRun", "content"}},
        };
    }

private Q_SLOTS:
    void convertsTextPiecesWithStyleNotesAndManifest_data()
    {
        QTest::addColumn<QString>("fixtureName");
        QTest::addColumn<QList<ExpectedUnit>>("expected");
        QTest::newRow("document") << QStringLiteral("document.json") << documentUnits();
        // The tab's text is expected as unit 1, ahead of the text from the top-level body.
        QTest::newRow("tabs") << QStringLiteral("tabs.json")
                              << QList<ExpectedUnit>{{"Tab text\n",
                                                      "gdoc-style:list:2",
                                                      {"tabs", "0", "documentTab", "body", "content", "0",
                                                       "paragraph", "elements", "0", "textRun", "content"}},
                                                     {"Body text\n", "gdoc-style:heading:6", runPath(0, 0)}};
    }

    void convertsTextPiecesWithStyleNotesAndManifest()
    {
        QFETCH(QString, fixtureName);
        QFETCH(QList<ExpectedUnit>, expected);
        const QString source = copyFixture(m_dir, fixtureName);
        // The row tag goes into the file id, giving DOC-document and DOC-tabs, so each row reads
        // back its own skeleton and manifest.
        const QString fileId = QStringLiteral("DOC-") + QTest::currentDataTag();
        const QString output = workingFile(m_dir, fileId, Language::fr);
        GoogleDocXLIFFStrategy strategy;
        QCOMPARE(strategy.writeXLIFF(QUrl::fromLocalFile(source), QUrl::fromLocalFile(output), Language::enUS,
                                     Language::fr, Constants::TokenUnit::sentence),
                 int(expected.size()));

        const XLIFFFile file = readWorkingFile(output);
        QCOMPARE(file.original, fixtureName);
        QCOMPARE(file.externalSkeletonHref, std::optional<QString>(fileId + QStringLiteral(".json")));
        const QList<ManifestEntry> manifest =
            SkeletonService::shared().loadManifest(*SkeletonService::shared().manifestURL(fileId));
        // Both sizes are compared before the loop because a failed QCOMPARE leaves the function,
        // which keeps the indexing below within range.
        QCOMPARE(file.body.translationUnits.size(), expected.size());
        QCOMPARE(manifest.size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i) {
            const XLIFFTranslationUnit &unit = file.body.translationUnits[i];
            QCOMPARE(unit.id, QString::number(i + 1));
            QCOMPARE(unit.source, expected[i].source);
            QCOMPARE(unit.note, expected[i].note);
            QVERIFY(!unit.target);
            QCOMPARE(manifest[i].unitId, unit.id);
            QCOMPARE(manifest[i].jsonPath, expected[i].path);
            QVERIFY(!manifest[i].key && !manifest[i].variationPath);
        }
        QCOMPARE(skeletonFiles(fileId), (QStringList{fileId + ".json", fileId + ".manifest.json"}));
    }

    void translatedDocumentIsRebuiltAtTheManifestPaths()
    {
        const QString source = copyFixture(m_dir, QStringLiteral("document.json"));
        const QString output = workingFile(m_dir, QStringLiteral("REBUILD"), Language::de);
        GoogleDocXLIFFStrategy().writeXLIFF(QUrl::fromLocalFile(source), QUrl::fromLocalFile(output),
                                            Language::enUS, Language::de, std::nullopt);
        QHash<QString, QString> targets;
        const QList<ExpectedUnit> units = documentUnits();
        for (qsizetype i = 0; i < units.size(); ++i)
            targets.insert(QString::number(i + 1), QStringLiteral("DE:") + units[i].source);
        targets.insert(QStringLiteral("4"), QString()); // empty: the source text stays
        targets.remove(QStringLiteral("5"));            // untranslated: the source text stays
        setTargets(output, targets);

        // A new strategy object does the export, so it cannot lean on members the writing object
        // may have set.
        const QByteArray bytes = GoogleDocXLIFFStrategy().exportContents(QUrl::fromLocalFile(output));
        const QJsonObject original = parseObject(FileAccess::readAll(source));
        const QJsonObject rebuilt = parseObject(bytes);
        for (qsizetype i = 0; i < units.size(); ++i) {
            const QString id = QString::number(i + 1);
            const QString expected =
                id == "4" || id == "5" ? units[i].source : QStringLiteral("DE:") + units[i].source;
            QCOMPARE(valueAt(rebuilt, units[i].path).toString(), expected);
        }
        // Everything but the texts is as it was.
        QCOMPARE(rebuilt.value("documentStyle"), original.value("documentStyle"));
        QCOMPARE(rebuilt.value("lists"), original.value("lists"));
        QCOMPARE(rebuilt.value("documentId").toString(), QStringLiteral("1AbC/xyz"));
        // This looks at the raw bytes because parsing would hide the difference: "/" and "\/" read
        // back as the same string, and the space before the colon is lost.
        QVERIFY(bytes.contains("\"documentId\" : \"1AbC\\/xyz\""));
        // Keeping the first seven pieces drops the final "content" and leaves the textRun object,
        // whose textStyle is the sibling of the replaced text.
        const QStringList linkStyle = runPath(3, 2).mid(0, 7) + QStringList{"textStyle"};
        QCOMPARE(valueAt(rebuilt, linkStyle), valueAt(original, linkStyle));
        // Without this check the comparison above would also pass if the path led nowhere in both
        // documents, as two undefined values are equal.
        QVERIFY(valueAt(rebuilt, linkStyle).toObject().contains("link"));
    }

    void reusesTheParsedDocumentUntilItChanges()
    {
        const QString source = copyFixture(m_dir, QStringLiteral("tabs.json"), QStringLiteral("cached.json"));
        const QDateTime stamp = QDateTime::fromSecsSinceEpoch(1700000000);
        const auto setTime = [&](const QDateTime &time) {
            QFile file(source);
            QVERIFY(file.open(QIODevice::ReadWrite) &&
                    file.setFileTime(time, QFileDevice::FileModificationTime));
        };
        setTime(stamp);
        const QString first = workingFile(m_dir, QStringLiteral("C1"), Language::de);
        const QString second = workingFile(m_dir, QStringLiteral("C1"), Language::fr);
        QCOMPARE(GoogleDocXLIFFStrategy().writeXLIFF(QUrl::fromLocalFile(source), QUrl::fromLocalFile(first),
                                                     Language::enUS, Language::de, std::nullopt),
                 2);
        // The new content has no text and would give 0 units if parsed. With the old time stamp
        // put back, the call below must still return 2, although the strategy object is new and
        // the file's length has changed.
        writeFile(m_dir, QStringLiteral("cached.json"), "{\"body\":{\"content\":[]}}");
        setTime(stamp);
        QCOMPARE(GoogleDocXLIFFStrategy().writeXLIFF(QUrl::fromLocalFile(source), QUrl::fromLocalFile(second),
                                                     Language::enUS, Language::fr, std::nullopt),
                 2);
        QCOMPARE(readWorkingFile(second).body.translationUnits, readWorkingFile(first).body.translationUnits);
        // One second on the modification time is enough to have the file parsed again, and its
        // empty body now gives 0 units.
        setTime(stamp.addSecs(1));
        QCOMPARE(GoogleDocXLIFFStrategy().writeXLIFF(QUrl::fromLocalFile(source), QUrl::fromLocalFile(second),
                                                     Language::enUS, Language::fr, std::nullopt),
                 0);
    }
};

QTEST_GUILESS_MAIN(TestGoogleDocXLIFFStrategy)
#include "tst_GoogleDocXLIFFStrategy.moc"
