/*
 * Checks a reader that takes a text file in chunks and hands lines or paragraphs to a callback.
 * Each test writes its bytes to a file in a temporary directory, opens a reader on it and collects
 * what the callback receives. The reader keeps its position between calls, which several tests
 * rely on when they read a second time.
 */
#include "Drellin/Utilities/FileAccess.h"
#include "Drellin/Utilities/StreamingTextReader.h"

#include <QTemporaryDir>
#include <QtTest>

class TestStreamingTextReader : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // The path is the same on each call, so a new call replaces the file of the one before. Open a
    // reader only after writing its content.
    QUrl write(const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(QStringLiteral("in.txt"));
        FileAccess::writeAtomically(path, bytes);
        return QUrl::fromLocalFile(path);
    }

private Q_SLOTS:
    void lines_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qsizetype>("chunk");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("empty") << QByteArray() << qsizetype(4) << QStringList{};
        QTest::newRow("crlf") << QByteArray("a\r\nb") << qsizetype(4) << QStringList{"a", "b"};
        // The empty line in the middle is delivered, but the final line feed only ends "b" and
        // does not open another empty line.
        QTest::newRow("empty line, final lf")
            << QByteArray("a\n\nb\n") << qsizetype(4) << QStringList{"a", "", "b"};
        // With chunks of 3 bytes the 16-character line arrives in pieces and must be joined before
        // the callback sees it.
        QTest::newRow("line longer than a chunk")
            << QByteArray("0123456789abcdef\nx") << qsizetype(3) << QStringList{"0123456789abcdef", "x"};
        // "é" is two bytes and the chunk boundary falls between them.
        QTest::newRow("character split across chunks")
            << QByteArray("a\xC3\xA9\n") << qsizetype(2) << QStringList{"a\u00E9"};
        // Bytes that are not valid UTF-8 cost only their own line; reading goes on with the next
        // one.
        QTest::newRow("invalid line skipped")
            << QByteArray("a\n\xFF\xFE\nb") << qsizetype(64) << QStringList{"a", "b"};
        QTest::newRow("invalid last line dropped")
            << QByteArray("a\n\xFF") << qsizetype(64) << QStringList{"a"};
    }

    void lines()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qsizetype, chunk);
        QFETCH(QStringList, lines);
        StreamingTextReader reader(write(bytes), QStringConverter::Utf8, chunk);
        QStringList seen;
        reader.readLines([&](const QString &line) { seen.append(line); });
        QCOMPARE(seen, lines);
        // The first pass reached the end, so a second one delivers nothing and the list stays as
        // it was.
        reader.readLines([&](const QString &line) { seen.append(line); });
        QCOMPARE(seen, lines);
    }

    void paragraphs()
    {
        // Lines holding only white space separate paragraphs just as empty ones do, and several in
        // a row yield no empty paragraph. The last paragraph needs no closing line feed.
        StreamingTextReader reader(write("one\ntwo\n  \nthree\n\n\n\t\nfour"));
        QStringList seen;
        reader.readParagraphs([&](const QString &paragraph) { seen.append(paragraph); });
        QCOMPARE(seen, (QStringList{"one\ntwo", "three", "four"}));
    }

    void longParagraphIsFlushedAtTheThreshold()
    {
        // Each line counts 1000 bytes (999 + 1): the 33rd line reaches 33000 >= 32768.
        const QByteArray line = QByteArray(999, 'x') + '\n';
        StreamingTextReader reader(write(line.repeated(40)));
        QList<qsizetype> lineCounts;
        // Lines within a paragraph are joined by line feeds without a final one, hence the + 1.
        // The 40 lines arrive as 33 and the remaining 7.
        reader.readParagraphs(
            [&](const QString &paragraph) { lineCounts.append(paragraph.count(u'\n') + 1); });
        QCOMPARE(lineCounts, (QList<qsizetype>{33, 7}));
    }

    void bodyErrorsStopReading()
    {
        StreamingTextReader reader(write("a\nb\nc\n"));
        QStringList seen;
        auto body = [&](const QString &line) {
            seen.append(line);
            if (line == u"b") {
                throw std::runtime_error("stop");
            }
        };
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, reader.readLines(body));
        QCOMPARE(seen, (QStringList{"a", "b"}));
        // The line "b" counted as read before the callback threw, so reading resumes at "c" and
        // neither repeats nor loses a line.
        reader.readLines(body);
        QCOMPARE(seen, (QStringList{"a", "b", "c"}));
    }

    void missingFileThrows()
    {
        // The constructor itself throws, before a read is attempted.
        QVERIFY_THROWS_EXCEPTION(FileAccessError, StreamingTextReader(QUrl::fromLocalFile(
                                                      m_dir.filePath(QStringLiteral("none.txt")))));
    }
};

QTEST_GUILESS_MAIN(TestStreamingTextReader)
#include "tst_StreamingTextReader.moc"
