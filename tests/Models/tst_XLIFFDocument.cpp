#include "Drellin/Models/XLIFFDocument.h"
#include "Drellin/Models/XLIFFParseError.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Drellin/Utilities/XLIFFStreamWriter.h"
#include "support/TestEnvironment.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

QByteArray wrap(const QByteArray &body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<xliff version=\"1.2\" xmlns=\"urn:oasis:names:tc:xliff:document:1.2\">\n"
           "<file original=\"a.txt\" source-language=\"en-US\" target-language=\"de\">" +
           body + "</file></xliff>";
}

XLIFFTranslationUnit unit(const QString &id, const QString &source,
                          std::optional<QString> target = std::nullopt,
                          std::optional<QString> note = std::nullopt)
{
    return XLIFFTranslationUnit{id, source, std::move(target), std::move(note)};
}

// What the golden working file holds, with characters that XML cannot carry mixed in: the
// writers must leave exactly those out.
QList<XLIFFTranslationUnit> goldenUnits(bool withControls)
{
    const QString controls = withControls ? QStringLiteral("\u0001\u000C\uFFFF") : QString();
    return {unit(QStringLiteral("1"), QStringLiteral("a < b && c > d: \"x\" 'y'"), QStringLiteral("a < b")),
            unit(QStringLiteral("2"), QStringLiteral("  leading and trailing  "), QString(),
                 QStringLiteral("gdoc-style:heading:2")),
            unit(QStringLiteral("3"), QStringLiteral("tab\tand\nline feed, carriage return\r\nline feed,") +
                                          controls +
                                          QStringLiteral(" no controls, emoji \U0001F600 and \u00FC"))};
}

XLIFFFile goldenFile(bool withControls)
{
    return XLIFFFile{QStringLiteral("Tom & Jerry's \"notes\".txt"), QStringLiteral("en-US"),
                     QStringLiteral("de"), XLIFFBody{goldenUnits(withControls)}, QStringLiteral("F&1.txt")};
}

QByteArray streamWritten(const QString &path, const XLIFFFile &file)
{
    XLIFFStreamWriter writer(QUrl::fromLocalFile(path), file.original, file.sourceLanguage,
                             file.targetLanguage);
    for (const XLIFFTranslationUnit &u : file.body.translationUnits) {
        writer.writeUnit(u.id, u.source, u.target, u.note);
    }
    if (file.externalSkeletonHref) {
        writer.setExternalSkeleton(*file.externalSkeletonHref);
    }
    const int written = writer.finalize();
    if (written != file.body.translationUnits.size()) {
        qWarning("finalize returned %d", written);
        return {};
    }
    return FileAccess::readAll(path);
}

} // namespace

class TestXLIFFDocument : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void bothWritersGiveTheGoldenBytes()
    {
        const QByteArray golden =
            FileAccess::readAll(TestEnvironment::fixture(QStringLiteral("formats/golden.xliff")));
        const XLIFFDocument document({goldenFile(true)});
        QCOMPARE(document.xmlData(), golden);

        QTemporaryDir dir;
        QCOMPARE(streamWritten(dir.filePath(QStringLiteral("F_de.xliff")), goldenFile(true)), golden);

        const XLIFFDocument read(golden);
        QCOMPARE(read, XLIFFDocument({goldenFile(false)}));
        QCOMPARE(read.xmlData(), golden);
        QCOMPARE(XLIFFDocument::read(
                     QUrl::fromLocalFile(TestEnvironment::fixture(QStringLiteral("formats/golden.xliff")))),
                 read);
    }

    void streamWriterSpillsLargeDocumentsWithoutChangingBytes()
    {
        XLIFFFile file{
            QStringLiteral("big.txt"), QStringLiteral("en-US"), QStringLiteral("fr"), {}, std::nullopt};
        for (int i = 1; i <= 30000; ++i) {
            file.body.translationUnits.append(
                unit(QString::number(i), QStringLiteral("Sentence number %1 & more.").arg(i),
                     i % 3 ? std::optional<QString>(QStringLiteral("Phrase %1").arg(i)) : std::nullopt));
        }
        QTemporaryDir dir;
        const QByteArray expected = XLIFFDocument({file}).xmlData();
        QVERIFY(expected.size() > 2 * XLIFFStreamWriter::spillThreshold);
        QCOMPARE(streamWritten(dir.filePath(QStringLiteral("big_fr.xliff")), file), expected);
        // The spill file goes away with the writer.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("big_fr.xliff")});
    }

    // The reader feeds the parser in slices: texts, entities and multi-byte characters that
    // straddle a slice boundary must come through whole.
    void longTextsCrossingSliceBoundaries()
    {
        const QString longText = QString(40000, QChar(0x00E9)) + QStringLiteral("&<\U0001F600>") +
                                 QString(70001, u'x') + QStringLiteral("\u20AC");
        XLIFFFile file{
            QStringLiteral("l.txt"), QStringLiteral("en-US"), QStringLiteral("de"), {}, std::nullopt};
        for (int i = 0; i < 3; ++i) {
            file.body.translationUnits.append(
                unit(QString::number(i), longText.mid(i), longText.left(i + 1)));
        }
        const XLIFFDocument document({file});
        const QByteArray bytes = document.xmlData();
        QCOMPARE(XLIFFDocument(bytes), document);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("l_de.xliff"));
        FileAccess::writeAtomically(path, bytes);
        QCOMPARE(XLIFFDocument::read(QUrl::fromLocalFile(path)), document);
        QCOMPARE(XLIFFDocument::unitCount(QUrl::fromLocalFile(path)), 3);
    }

    void writerLayoutOfEmptyDocuments()
    {
        QCOMPARE(XLIFFDocument().xmlData(),
                 QByteArray(
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<xliff version=\"1.2\" xmlns=\"urn:oasis:names:tc:xliff:document:1.2\">\n</xliff>\n"));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("e_de.xliff"));
        XLIFFStreamWriter writer(QUrl::fromLocalFile(path), QStringLiteral("e.txt"), QStringLiteral("en-US"),
                                 QStringLiteral("de"));
        QCOMPARE(writer.finalize(), 0);
        QVERIFY(FileAccess::readAll(path).contains("    <body>\n    </body>\n"));
    }

    void escapeXML_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << QStringLiteral("nothing to do") << QStringLiteral("nothing to do");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("specials") << QStringLiteral("&<>\"'") << QStringLiteral("&amp;&lt;&gt;&quot;&apos;");
        QTest::newRow("entity not escaped twice") << QStringLiteral("&amp;") << QStringLiteral("&amp;amp;");
        QTest::newRow("controls") << QStringLiteral("a\u0000b\u0001c\u000Cd\u001Fe\uFFFEf\uFFFF")
                                  << QStringLiteral("abcdef");
        // A literal CR would read back as LF.
        QTest::newRow("kept whitespace") << QStringLiteral("\t\n\r") << QStringLiteral("\t\n&#13;");
        QTest::newRow("unpaired surrogate") << QString(QChar(0xD800)) + u'x' << QStringLiteral("x");
        QTest::newRow("emoji") << QStringLiteral("\U0001F600") << QStringLiteral("\U0001F600");
    }

    void escapeXML()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(XLIFFStreamWriter::escapeXML(text), expected);
    }

    void readerSubset_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QList<XLIFFTranslationUnit>>("units");
        QTest::newRow("empty-element target")
            << QByteArray("<body><trans-unit id=\"1\"><source>s</source><target/></trans-unit></body>")
            << QList{unit("1", "s", QString())};
        QTest::newRow("no target") << QByteArray(
                                          "<body><trans-unit id=\"1\"><source>s</source></trans-unit></body>")
                                   << QList{unit("1", "s")};
        QTest::newRow("second note wins")
            << QByteArray("<trans-unit id=\"1\"><source>s</source><note>a</note><note>b</note></trans-unit>")
            << QList{unit("1", "s", std::nullopt, QStringLiteral("b"))};
        QTest::newRow("missing id and source") << QByteArray("<trans-unit><target>t</target></trans-unit>")
                                               << QList{unit("", "", QStringLiteral("t"))};
        QTest::newRow("whitespace kept inside, dropped between")
            << QByteArray(
                   "\n  <body>\n <trans-unit id=\"1\">\n <source> \n s \n</source>\n</trans-unit>\n</body>")
            << QList{unit("1", " \n s \n")};
        QTest::newRow("white space only")
            << QByteArray("<trans-unit id=\"1\"><source>  </source><target>\n</target></trans-unit>")
            << QList{unit("1", "  ", QStringLiteral("\n"))};
        QTest::newRow("carriage return reads as line feed")
            << QByteArray("<trans-unit id=\"1\"><source>a\r\nb\rc</source></trans-unit>")
            << QList{unit("1", "a\nb\nc")};
        QTest::newRow("character references")
            << QByteArray("<trans-unit id=\"1\"><source>&#xE9;&#233;&amp;</source></trans-unit>")
            << QList{unit("1", "\u00E9\u00E9&")};
        QTest::newRow("cdata and comments contribute nothing")
            << QByteArray("<trans-unit id=\"1\"><source>a<![CDATA[x]]><!-- c -->b</source></trans-unit>")
            << QList{unit("1", "ab")};
        QTest::newRow("target the user emptied")
            << QByteArray("<trans-unit id=\"1\"><source>s</source><target "
                          "state=\"needs-translation\"/></trans-unit>")
            << QList{XLIFFTranslationUnit{"1", "s", QString(), std::nullopt, true}};
        QTest::newRow("emptied target translated since")
            << QByteArray(
                   "<trans-unit id=\"1\"><source>s</source><target state=\"needs-translation\">t</target>"
                   "</trans-unit>")
            << QList{unit("1", "s", QStringLiteral("t"))};
        QTest::newRow("prefixed namespace")
            << QByteArray("<x:trans-unit xmlns:x=\"urn:x\" id=\"1\"><x:source>s</x:source></x:trans-unit>")
            << QList{unit("1", "s")};
    }

    void readerSubset()
    {
        QFETCH(QByteArray, body);
        QFETCH(QList<XLIFFTranslationUnit>, units);
        const XLIFFDocument document(wrap(body));
        QCOMPARE(document.files.size(), 1);
        QCOMPARE(document.files.first().body.translationUnits, units);
    }

    void aTargetTheUserEmptiedIsMarkedWhileItIsBlank_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QByteArray>("element");
        QTest::newRow("emptied") << QString() << QByteArray("<target state=\"needs-translation\"></target>");
        QTest::newRow("white space only")
            << QStringLiteral(" \n") << QByteArray("<target state=\"needs-translation\"> \n</target>");
        QTest::newRow("translated since") << QStringLiteral("Löwen") << QByteArray("<target>Löwen</target>");
    }

    // The mark of a target the user emptied is written, and read back, only while the target is
    // blank: a translation takes it away.
    void aTargetTheUserEmptiedIsMarkedWhileItIsBlank()
    {
        QFETCH(QString, target);
        QFETCH(QByteArray, element);
        const XLIFFTranslationUnit emptied{QStringLiteral("1"), QStringLiteral("Lions."), target,
                                           std::nullopt, true};
        const QByteArray bytes =
            XLIFFDocument({XLIFFFile{QStringLiteral("a.txt"), QStringLiteral("en-US"), QStringLiteral("de"),
                                     XLIFFBody{{emptied}}, std::nullopt}})
                .xmlData();
        QVERIFY2(bytes.contains(element), bytes.constData());
        XLIFFTranslationUnit expected = emptied;
        expected.emptiedByUser = target.trimmed().isEmpty();
        QCOMPARE(XLIFFDocument(bytes).files.value(0).body.translationUnits, QList{expected});
    }

    void readerFilesAndSkeletonReference()
    {
        const QByteArray data =
            "<xliff><trans-unit id=\"0\"><source>outside</source></trans-unit>"
            "<file original=\"a\"><header><skl><external-file href=\"a.txt\"/></skl></header>"
            "<body><trans-unit id=\"1\"><source>a</source></trans-unit></body></file>"
            "<file><skl><external-file/></skl><body/></file></xliff>";
        const XLIFFDocument document(data);
        QCOMPARE(document.files.size(), 2);
        QCOMPARE(document.files[0].original, QStringLiteral("a"));
        QCOMPARE(document.files[0].externalSkeletonHref, std::optional<QString>(QStringLiteral("a.txt")));
        QCOMPARE(document.files[0].body.translationUnits, QList{unit("1", "a")});
        QCOMPARE(document.files[1].sourceLanguage, QString());
        QCOMPARE(document.files[1].externalSkeletonHref, std::nullopt);
        QCOMPARE(XLIFFDocument(document.xmlData()), document);
    }

    void readerRefusesBadInput_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not xml") << QByteArray("hello");
        QTest::newRow("cut off") << wrap("<trans-unit id=\"1\"><source>a</source>").left(200);
        QTest::newRow("mismatched end") << wrap("<trans-unit id=\"1\"><source>a</target></trans-unit>");
        // Working files carry no document type declaration: one is refused before any entity
        // in it is declared or expanded.
        QTest::newRow("document type declaration")
            << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE xliff>"
                          "<xliff><file><trans-unit id=\"1\"><source>s</source></trans-unit></file></xliff>");
        QTest::newRow("entity declared in the document") << QByteArray(
            "<?xml version=\"1.0\"?><!DOCTYPE xliff [<!ENTITY tj \"Tom &amp; Jerry\">]>"
            "<xliff><file original=\"&tj;.txt\"><trans-unit id=\"1\"><source>&tj; &#x21;</source>"
            "</trans-unit></file></xliff>");
        QTest::newRow("undeclared entity")
            << wrap("<trans-unit id=\"1\"><source>&secret;</source></trans-unit>");
        QTest::newRow("external entity") << QByteArray(
            "<?xml version=\"1.0\"?><!DOCTYPE xliff [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
            "<xliff><file><trans-unit id=\"1\"><source>&x;</source></trans-unit></file></xliff>");
        QTest::newRow("external parameter entity") << QByteArray(
            "<?xml version=\"1.0\"?><!DOCTYPE xliff [<!ENTITY % p SYSTEM \"http://127.0.0.1:9/p\"> %p;]>"
            "<xliff><file><trans-unit id=\"1\"><source>s</source></trans-unit></file></xliff>");
        // The external subset is never read, so its entities cannot be expanded.
        QTest::newRow("entity of an unread external subset") << QByteArray(
            "<?xml version=\"1.0\"?><!DOCTYPE xliff SYSTEM \"xliff.dtd\">"
            "<xliff><file><trans-unit id=\"1\"><source>&x;</source></trans-unit></file></xliff>");
        QTest::newRow("entity expansion bomb") << QByteArray(
            "<?xml version=\"1.0\"?><!DOCTYPE xliff [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">"
            "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
            "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
            "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]>"
            "<xliff><file><trans-unit id=\"1\"><source>&d;</source></trans-unit></file></xliff>");
    }

    void readerRefusesBadInput()
    {
        QFETCH(QByteArray, data);
        QVERIFY_THROWS_EXCEPTION(XLIFFParseError, XLIFFDocument{data});
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("bad.xliff"));
        FileAccess::writeAtomically(path, data);
        QVERIFY_THROWS_EXCEPTION(XLIFFParseError, XLIFFDocument::read(QUrl::fromLocalFile(path)));
    }

    void unitCountSeesUnitsBeforeAnError()
    {
        QTemporaryDir dir;
        const QByteArray whole = XLIFFDocument({goldenFile(false)}).xmlData();
        const QString path = dir.filePath(QStringLiteral("cut.xliff"));
        FileAccess::writeAtomically(path, whole.left(whole.indexOf("tab")));
        QCOMPARE(XLIFFDocument::unitCount(QUrl::fromLocalFile(path)), 3);
        FileAccess::writeAtomically(path, whole);
        QCOMPARE(XLIFFDocument::unitCount(QUrl::fromLocalFile(path)), 3);
        QVERIFY_THROWS_EXCEPTION(FileAccessError,
                                 XLIFFDocument::read(QUrl::fromLocalFile(dir.filePath("missing"))));
        QVERIFY_THROWS_EXCEPTION(FileAccessError, XLIFFDocument::unitCount(QUrl::fromLocalFile(
                                                      dir.filePath(QStringLiteral("missing")))));
    }

    // A sieve keeps units as it slimmed them and leaves others out; one that stops ends the read
    // there as a success, the rest of the file neither read nor checked. Without the stop, the
    // same file is refused.
    void aSieveSlimsLeavesOutAndStops()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("two.xliff"));
        XLIFFFile second = goldenFile(false);
        second.original = QStringLiteral("b.txt");
        const QByteArray whole = XLIFFDocument({goldenFile(false), second}).xmlData();
        FileAccess::writeAtomically(path, whole);
        QList<qsizetype> seen;
        const XLIFFDocument slimmed = XLIFFDocument::read(
            QUrl::fromLocalFile(path), [&seen](qsizetype fileIndex, XLIFFTranslationUnit &unit) {
                seen.append(fileIndex);
                if (fileIndex > 0 || unit.id == QStringLiteral("2"))
                    return XLIFFDocument::Sieved::leaveOut;
                unit.source.clear();
                return XLIFFDocument::Sieved::keep;
            });
        QCOMPARE(seen, (QList<qsizetype>{0, 0, 0, 1, 1, 1}));
        QCOMPARE(slimmed.files.size(), 2);
        QCOMPARE(slimmed.files[0].externalSkeletonHref, goldenFile(false).externalSkeletonHref);
        QCOMPARE(slimmed.files[0].body.translationUnits,
                 (QList{unit("1", "", QStringLiteral("a < b")), unit("3", "")}));
        QCOMPARE(slimmed.files[1].original, QStringLiteral("b.txt"));
        QVERIFY(slimmed.files[1].body.translationUnits.isEmpty());

        // Cut off in the third unit: stopped at the second, the read never gets there.
        FileAccess::writeAtomically(path, whole.left(whole.indexOf("tab")));
        const auto stopAt = [](const QString &id) {
            return [id](qsizetype, XLIFFTranslationUnit &unit) {
                return unit.id == id ? XLIFFDocument::Sieved::stop : XLIFFDocument::Sieved::keep;
            };
        };
        const XLIFFDocument stopped = XLIFFDocument::read(QUrl::fromLocalFile(path), stopAt(QStringLiteral("2")));
        QCOMPARE(stopped.files.size(), 1);
        QCOMPARE(stopped.files[0].original, goldenFile(false).original);
        QCOMPARE(stopped.files[0].body.translationUnits, QList{goldenUnits(false).first()});
        QVERIFY_THROWS_EXCEPTION(XLIFFParseError, XLIFFDocument::read(QUrl::fromLocalFile(path), stopAt(QStringLiteral("3"))));
    }

    void streamWriterFailureKeepsNothing()
    {
        QTemporaryDir dir;
        XLIFFStreamWriter writer(
            QUrl::fromLocalFile(dir.filePath(QStringLiteral("no/such/folder/a_de.xliff"))),
            QStringLiteral("a.txt"), QStringLiteral("en-US"), QStringLiteral("de"));
        writer.writeUnit(QStringLiteral("1"), QStringLiteral("s"));
        QCOMPARE(writer.unitCount(), 1);
        QVERIFY_THROWS_EXCEPTION(FileAccessError, writer.finalize());
    }
};

QTEST_GUILESS_MAIN(TestXLIFFDocument)
#include "tst_XLIFFDocument.moc"
