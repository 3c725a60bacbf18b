/*
 * Checks how text is cut into sentences, paragraphs or a whole document, first on strings and then
 * on files. A table of texts and expected tokens drives the string checks, while the file checks
 * write small files into a temporary folder and read the tokens back through the service.
 */
#include "Drellin/Services/PlainTextTokenizer.h"
#include "Drellin/Services/TokenizationService.h"
#include "Drellin/Utilities/FileAccess.h"

#include <QTemporaryDir>
#include <QtTest>

using Constants::TokenUnit;

Q_DECLARE_METATYPE(TokenUnit)

class TestTokenizationService : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Writing a name again replaces the earlier file in the shared folder, so a test that reuses a
    // name sees only its latest bytes.
    QUrl write(const QString &name, const QByteArray &bytes)
    {
        FileAccess::writeAtomically(m_dir.filePath(name), bytes);
        return QUrl::fromLocalFile(m_dir.filePath(name));
    }

private Q_SLOTS:
    void tokenize_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<TokenUnit>("unit");
        QTest::addColumn<QStringList>("tokens");
        // In the sentence rows the tokens joined together give back the text exactly, so no white
        // space may be lost.
        QTest::newRow("sentences keep their trailing space")
            << "One. Two? Three!" << TokenUnit::sentence << QStringList{"One. ", "Two? ", "Three!"};
        QTest::newRow("blank lines join the sentence before")
            << "One.\n\n\nTwo." << TokenUnit::sentence << QStringList{"One.\n\n\n", "Two."};
        QTest::newRow("leading blank lines join the first sentence")
            << "\n\nOne. Two." << TokenUnit::sentence << QStringList{"\n\nOne. ", "Two."};
        // A line holding only a space separates paragraphs just as an empty one does. The indent
        // before "a" stays, but the line ends around the separator and after "c" go.
        QTest::newRow("paragraphs") << "  a\nb\n \nc\n" << TokenUnit::paragraph << QStringList{"  a\nb", "c"};
        // A CR alone ends a line as in old files; a line end is never part of a paragraph's end.
        QTest::newRow("paragraphs, CR alone")
            << "  a\rb\r \rc\r" << TokenUnit::paragraph << QStringList{"  a\rb", "c"};
        QTest::newRow("paragraphs, CR LF") << "  a\r\nb\r\n\r\nc\r\n"
                                           << TokenUnit::paragraph << QStringList{"  a\r\nb", "c"};
        QTest::newRow("document") << " whole\n\ntext " << TokenUnit::document
                                  << QStringList{" whole\n\ntext "};
        // Empty text gives no token at all, even as a document, rather than one empty token.
        for (TokenUnit unit : {TokenUnit::sentence, TokenUnit::paragraph, TokenUnit::document}) {
            QTest::addRow("empty %d", int(unit)) << QString() << unit << QStringList{};
        }
    }

    void tokenize()
    {
        QFETCH(QString, text);
        QFETCH(TokenUnit, unit);
        QFETCH(QStringList, tokens);
        // The static call and the plain text tokenizer must agree on every row.
        QCOMPARE(TokenizationService::tokenize(text, unit), tokens);
        QCOMPARE(PlainTextTokenizer().extractTokens(text, unit), tokens);
    }

    void filesByExtension()
    {
        TokenizationService service;
        const QByteArray text = "Hello there. Bye.";
        // With no unit given, the text is cut into sentences; the extension counts in upper case
        // too.
        QCOMPARE(service.extractTokens(write("a.TXT", text)).result(),
                 (QStringList{"Hello there. ", "Bye."}));
        QCOMPARE(service.extractTokens(write("a.txt", text), TokenUnit::document).result(),
                 QStringList{text});
        // The same text yields nothing here, so the extension decides, not the content.
        for (const char *name : {"a.md", "a.xcstrings", "noextension"}) {
            QCOMPARE(service.extractTokens(write(QString::fromUtf8(name), text)).result(), QStringList{});
        }
        QCOMPARE(service.extractTokens(write("empty.txt", "")).result(), QStringList{});
        QCOMPARE(service.extractTokens(QUrl::fromLocalFile(m_dir.filePath("missing.txt"))).result(),
                 QStringList{});
        // The byte 0xFF never occurs in UTF-8. Such a file gives the same empty list as an empty
        // or missing one, so callers cannot tell these apart by the result.
        QCOMPARE(service.extractTokens(write("bad.txt", "\xFF")).result(), QStringList{});
    }
};

QTEST_GUILESS_MAIN(TestTokenizationService)
#include "tst_TokenizationService.moc"
