/*
 * Tests FileAccess on real files: where a write through a link lands, and how bytes are read as
 * UTF-8, whole or from the start only. Each of these tests makes its own ScratchFolder, puts a
 * file or links there, calls FileAccess and compares the result or the kind of the error thrown.
 * The last test touches no file: it has XLIFFMarkup write sample markup and works out from its
 * size whether the limits in FileAccess fit together.
 */
#include "Drellin/Models/XLIFFMarkup.h"
#include "Drellin/Utilities/FileAccess.h"

#include "support/ScratchFolder.h"

#include <QtTest>

using namespace Qt::StringLiterals;

class TestFileAccess : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Where a write to a name lands, told before the write, is where writeAtomically puts it.
    void aLinkNamesWhereAWriteLands_data()
    {
        // A row gives the names the chain of links runs through after "name", whether a file
        // stands at its end, and what is expected. An empty destination means that
        // linkDestination() must return nothing, as it does for a plain file.
        QTest::addColumn<QStringList>("links");
        QTest::addColumn<bool>("fileAtTheEnd");
        QTest::addColumn<bool>("occupied");
        QTest::addColumn<QString>("destination");
        QTest::newRow("nothing") << QStringList{} << false << false << QString();
        QTest::newRow("a file") << QStringList{} << true << true << QString();
        QTest::newRow("a link to a file")
            << QStringList{u"out/notes.txt"_s} << true << true << u"out/notes.txt"_s;
        QTest::newRow("a link to a link to a file")
            << QStringList{u"out/step"_s, u"out/notes.txt"_s} << true << true << u"out/notes.txt"_s;
        QTest::newRow("a link to no file yet")
            << QStringList{u"out/notes.txt"_s} << false << true << u"out/notes.txt"_s;
        // Here name leads to out/step and that leads back to name: an entry is there, so the name
        // is occupied, but no destination can be told.
        QTest::newRow("a link in a loop")
            << QStringList{u"out/step"_s, u"name"_s} << false << true << QString();
    }
    void aLinkNamesWhereAWriteLands()
    {
        QFETCH(QStringList, links);
        QFETCH(bool, fileAtTheEnd);
        QFETCH(bool, occupied);
        QFETCH(QString, destination);
        ScratchFolder folder;
        QVERIFY(QDir(folder.path()).mkpath(u"out"_s));
        const QString name = folder.filePath(u"name"_s);
        // Each link names the next relative to its own folder, as a link in a document tree does.
        QString from = name;
        for (const QString &next : links) {
            const QString to = folder.filePath(next);
            // For the row with two links, name gets the target out/step, and out/step gets
            // notes.txt, because a relative target is resolved from the link's folder, out.
            QVERIFY(QFile::link(QDir(QFileInfo(from).absolutePath()).relativeFilePath(to), from));
            from = to;
        }
        if (fileAtTheEnd && !QFileInfo(from).isSymLink())
            folder.write(QDir(folder.path()).relativeFilePath(from), "before");

        // A link whose target is missing still takes up the name, where QFileInfo::exists() would
        // follow it and say false.
        QCOMPARE(FileAccess::occupied(name), occupied);
        const std::optional<QString> lands = FileAccess::linkDestination(name);
        QCOMPARE(lands, destination.isEmpty() ? std::nullopt : std::optional(folder.filePath(destination)));
        if (!lands)
            return;
        FileAccess::writeAtomically(name, "after", FileAccess::Readers::usual);
        // The name must still be a link after the write. Replacing the link itself would leave a
        // plain file here and the old text at the target.
        QVERIFY(QFileInfo(name).isSymLink());
        QFile written(*lands);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), QByteArray("after"));
    }

    void readsOnlyWholeUtf8Text_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << QByteArray("Hello\nworld") << QStringLiteral("Hello\nworld") << true;
        // The literal is split because a hex escape runs on over hex digits: the c, a and f of the
        // word would be taken into the escape before them.
        QTest::newRow("byte-order mark dropped") << QByteArray("\xef\xbb\xbf"
                                                               "caf\xc3\xa9")
                                                 << QStringLiteral("caf\u00e9") << true;
        QTest::newRow("empty") << QByteArray() << QString() << true;
        QTest::newRow("Latin-1 byte") << QByteArray("caf\xe9") << QString() << false;
        QTest::newRow("sequence cut off at the end") << QByteArray("abc\xe2\x82") << QString() << false;
    }

    void readsOnlyWholeUtf8Text()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QFETCH(bool, valid);
        ScratchFolder folder;
        const QString path = folder.write(QStringLiteral("text.txt"), bytes).toLocalFile();
        // Both ways out are checked: an invalid row that returns text fails at once, and a valid
        // row that throws fails in the catch with the error's description.
        try {
            const QString read = FileAccess::readUtf8Text(path);
            QVERIFY2(valid, qPrintable(read));
            QCOMPARE(read, text);
        } catch (const FileAccessError &error) {
            QVERIFY2(!valid, qPrintable(error.description()));
            QCOMPARE(error.kind(), FileAccessError::Code::notUtf8);
        }
    }

    void previewReadsOnlyTheStart_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("maxBytes");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("truncated");
        QTest::newRow("shorter than the start")
            << QByteArray("Hi") << qint64(8) << QStringLiteral("Hi") << false;
        QTest::newRow("exactly the start")
            << QByteArray("abcd") << qint64(4) << QStringLiteral("abcd") << false;
        QTest::newRow("longer") << QByteArray("abcdef") << qint64(4) << QStringLiteral("abcd") << true;
        // The euro sign is cut after its second byte: it is left out, not called invalid.
        QTest::newRow("character cut by the end")
            << QByteArray("ab\xe2\x82\xac") << qint64(4) << QStringLiteral("ab") << true;
        // The first four bytes are a, 0xFF, c and d, so the bad byte is in view and the read has
        // to throw. The null text marks that, and the truncated column is then not compared.
        QTest::newRow("invalid within the start")
            << QByteArray("a\xff" "cdef") << qint64(4) << QString() << true;
        QTest::newRow("invalid only past the start")
            << QByteArray("abcd\xff") << qint64(4) << QStringLiteral("abcd") << true;
    }

    void previewReadsOnlyTheStart()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, maxBytes);
        QFETCH(QString, text);
        QFETCH(bool, truncated);
        ScratchFolder folder;
        const QString path = folder.write(QStringLiteral("text.txt"), bytes).toLocalFile();
        try {
            const FileAccess::TextStart start = FileAccess::readUtf8Start(path, maxBytes);
            QVERIFY2(!text.isNull(), qPrintable(start.text));
            QCOMPARE(start.text, text);
            QCOMPARE(start.truncated, truncated);
        } catch (const FileAccessError &error) {
            QVERIFY2(text.isNull(), qPrintable(error.description()));
            QCOMPARE(error.kind(), FileAccessError::Code::notUtf8);
        }
    }

    // A text at the intake's limit that makes the most units a text may, translated into a script
    // of three bytes a character (a Latin text into Bengali, Hindi, Tamil or Thai), makes a
    // working file that the job's result and every later step read: nothing paid for is refused
    // at the end.
    void aTextAtTheIntakeLimitComesBackTranslated()
    {
        // One unit of the widest id, its target the source's characters in Bengali.
        const QString source = QStringLiteral("Save the file.");
        // U+0995 takes three bytes in UTF-8, so for the 14 characters of the source, 14 bytes, the
        // target has 42.
        const QString target(source.size(), QChar(0x0995));
        QCOMPARE(target.toUtf8().size(), 3 * source.toUtf8().size());
        QByteArray unit;
        XLIFFMarkup::appendUnit(unit, QString::number(FileAccess::documentUnitLimit), source, target, std::nullopt);
        // What is left is the cost of one unit without its texts: the tags and the widest id.
        // Neither text has a character that XML escapes, so taking off their plain sizes is exact.
        const qint64 markup = unit.size() - source.toUtf8().size() - target.toUtf8().size();
        // The rest of the file, with a name and a skeleton reference as long as a name may be.
        const QString longest(FileAccess::longestFileName, QLatin1Char('n'));
        QByteArray frame;
        XLIFFMarkup::appendDocumentStart(frame);
        XLIFFMarkup::appendFileStart(frame, longest, u"en-US", u"bn", u"/skeletons/"_s + longest);
        XLIFFMarkup::appendFileEnd(frame);
        XLIFFMarkup::appendDocumentEnd(frame);

        // The texts take the source's bytes once and three times again for the target, as 14 + 42
        // is 4 times 14 above. To that come the markup of as many units as are allowed, and the
        // frame, which is there once.
        const qint64 largest = FileAccess::documentLimit.bytes * (1 + 3) +
                               FileAccess::documentUnitLimit * markup + frame.size();
        QVERIFY2(largest <= FileAccess::storedDataLimit.bytes,
                 qPrintable(u"%1 bytes; working files are read up to %2"_s.arg(largest).arg(
                     FileAccess::storedDataLimit.bytes)));
    }
};

QTEST_APPLESS_MAIN(TestFileAccess)
#include "tst_FileAccess.moc"
