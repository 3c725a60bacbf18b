/*
 * Checks that an attribute value with line breaks, tabs, quotes or spaces comes back unchanged
 * after an XLIFF file is written and read again. Each data row pairs a value with the escaped
 * bytes it must be written as. The test puts that value in three attributes of one document, looks
 * for the bytes, has the streaming writer produce the same content for comparison, and then parses
 * the bytes back.
 */
#include "Drellin/Models/XLIFFDocument.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Drellin/Utilities/XLIFFStreamWriter.h"

#include <QTemporaryDir>
#include <QtTest>

// Attribute values must read back exactly: a unit id is how a translation finds its way home,
// and catalogue keys are often whole sentences with line breaks and tabs.
class TestXLIFFMarkup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void attributeValuesReadBackExactly_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("line feed") << QStringLiteral("First line\nSecond line")
                                   << QByteArray("First line&#10;Second line");
        // An XML reader turns a literal line break or tab in an attribute into a space, so each
        // one has to be written as a reference; the pair \r\n becomes two of them, &#13;&#10;.
        QTest::newRow("crlf and lone cr") << QStringLiteral("a\r\nb\rc") << QByteArray("a&#13;&#10;b&#13;c");
        QTest::newRow("tab") << QStringLiteral("Name:\t%@") << QByteArray("Name:&#9;%@");
        QTest::newRow("surrounding and double spaces")
            << QStringLiteral("  two  spaces ") << QByteArray("  two  spaces ");
        QTest::newRow("quotes and ampersand")
            << QStringLiteral("\"Done\" & 'saved'\n") << QByteArray("&quot;Done&quot; &amp; &apos;saved&apos;&#10;");
        QTest::newRow("non-breaking space and emoji")
            << QStringLiteral("10\u00A0km \U0001F697") << QStringLiteral("10\u00A0km \U0001F697").toUtf8();
    }

    void attributeValuesReadBackExactly()
    {
        QFETCH(QString, value);
        QFETCH(QByteArray, written);
        const QString text = QStringLiteral("line\none\ttab\r");
        const XLIFFFile file{value, QStringLiteral("en-US"), QStringLiteral("de"),
                             XLIFFBody{{XLIFFTranslationUnit{value, text, text, text}}}, value};
        const QByteArray bytes = XLIFFDocument({file}).xmlData();
        // The needles run on past the closing quote, so extra characters at the end of a value are
        // caught too.
        for (const QByteArray &attribute : QByteArrayList{"<trans-unit id=\"" + written + "\" xml:space",
                                            "original=\"" + written + "\" source-language",
                                            "<external-file href=\"" + written + "\"/>"})
            QVERIFY2(bytes.contains(attribute), bytes.constData());
        // Element texts keep their characters as they are, but for a carriage return, which a
        // reader would take for a line feed.
        QVERIFY(bytes.contains("<source>line\none\ttab&#13;</source>"));

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("F_de.xliff"));
        // The skeleton is set after the unit is written but before finalize, and the file must
        // still equal the document's bytes.
        XLIFFStreamWriter writer(QUrl::fromLocalFile(path), value, file.sourceLanguage, file.targetLanguage);
        writer.writeUnit(value, text, text, text);
        writer.setExternalSkeleton(value);
        writer.finalize();
        QCOMPARE(FileAccess::readAll(path), bytes);

        // value(0) gives a default-constructed item for an empty list, so a lost file or unit
        // shows as a failed comparison, not as an access out of range.
        const XLIFFFile read = XLIFFDocument(bytes).files.value(0);
        QCOMPARE(read.original, value);
        QCOMPARE(read.externalSkeletonHref, std::optional<QString>(value));
        QCOMPARE(read.body.translationUnits.value(0).id, value);
        QCOMPARE(read.body.translationUnits.value(0).source, text);
    }
};

QTEST_GUILESS_MAIN(TestXLIFFMarkup)
#include "tst_XLIFFMarkup.moc"
