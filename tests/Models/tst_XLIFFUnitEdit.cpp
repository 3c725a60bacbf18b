/*
 * Tests changing the source or target of one unit in an XLIFF file on disk, taking as the
 * reference what reading, changing and writing the whole document gives. Helpers build a fixture
 * file, age it, and make the same change twice: once in memory through the whole document for the
 * expected bytes, once through XLIFFUnitEdit::apply on the file. The tests then compare bytes,
 * outcome, errors and, where nothing may be written, inode and modification time. They cover files
 * in the writers' own layout, files in other layouts, edits that change nothing, symbolic links
 * and unreadable files.
 */
#include "Drellin/Models/XLIFFDocument.h"
#include "Drellin/Models/XLIFFMarkup.h"
#include "Drellin/Models/XLIFFUnitEdit.h"
#include "Drellin/Utilities/FileAccess.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <utime.h>

using Outcome = XLIFFUnitEdit::Outcome;

namespace {

// An id and texts that need every kind of escaping a working file knows.
const QString escapedId = QStringLiteral("menu & <file> \"save\"\r\t\u00A0\U0001F4BE");
const QString escapedText = QStringLiteral("Save & <close> \"now\"\r\n\tand\u00A0wait \U0001F60A");

// A target of nullopt leaves the unit without a target, while an empty QString gives it one that
// is present but empty. The fixtures need both, as "untranslated" and "empty" show.
XLIFFTranslationUnit makeUnit(const QString &id, const QString &source,
                              std::optional<QString> target = std::nullopt,
                              std::optional<QString> note = std::nullopt)
{
    return XLIFFTranslationUnit{id, source, std::move(target), std::move(note)};
}

// A working file as both writers write it.
QByteArray workingFile(const QList<XLIFFTranslationUnit> &units)
{
    // The ampersand in the file names makes the attributes outside the units need escaping as
    // well.
    const XLIFFFile file{QStringLiteral("notes & plans.txt"), QStringLiteral("en-US"), QStringLiteral("de"),
                         XLIFFBody{units}, QStringLiteral("notes & plans.txt.skl")};
    return XLIFFDocument({file}).xmlData();
}

// The order counts: other tests take "noted" by its index 2 and insert a unit at that index. Ids
// must stay unique here, since a repeated id belongs to the files that are written whole.
QList<XLIFFTranslationUnit> fixtureUnits()
{
    return {
        makeUnit(QStringLiteral("first"), QStringLiteral("Open the file."), QStringLiteral("Datei öffnen.")),
        makeUnit(QStringLiteral("untranslated"), QStringLiteral("Save your work.")),
        makeUnit(QStringLiteral("noted"), QStringLiteral("Print."), QStringLiteral("Drucken."),
                 QStringLiteral("Shown on the toolbar.")),
        makeUnit(escapedId, escapedText, escapedText, escapedText),
        makeUnit(QStringLiteral("empty"), QStringLiteral("Nothing."), QString()),
        XLIFFTranslationUnit{QStringLiteral("emptied"), QStringLiteral("Close."), QString(), std::nullopt,
                             true},
        makeUnit(QStringLiteral("lines"), QStringLiteral("One line\nand another"),
                 QStringLiteral("Eine Zeile\nund noch eine")),
        makeUnit(QStringLiteral("last"), QStringLiteral("Quit."), QStringLiteral("Beenden."))};
}

// Gives the exact bytes the tests look for in a working file in order to swap one unit's element
// for another layout. The fifth member of the unit is not passed on, so use this for units that
// leave it unset.
QByteArray unitElement(const XLIFFTranslationUnit &unit)
{
    QByteArray element;
    XLIFFMarkup::appendUnit(element, unit.id, unit.source, unit.target, unit.note);
    return element;
}

// Both the expected and the tested edit go through this function, so their results can differ only
// in how the file is read and written. A target is present afterwards even when the text is empty,
// and the other members of the unit are left alone.
void setText(XLIFFTranslationUnit &unit, bool source, const QString &text)
{
    if (source)
        unit.source = text;
    else
        unit.target = text;
}

// What writing the whole document gives: every unit of that id changed.
QByteArray wholeDocumentEdit(const QByteArray &bytes, const QString &id, bool source, const QString &text)
{
    XLIFFDocument document(bytes);
    for (XLIFFFile &file : document.files) {
        // There is no break after a match: with two units of the id "twice", both get the new
        // text, in whichever file element they stand.
        for (XLIFFTranslationUnit &unit : file.body.translationUnits) {
            if (unit.id == id)
                setText(unit, source, text);
        }
    }
    return document.xmlData();
}

// The lambda holds the text by reference, so it must not be called after this function has
// returned.
Outcome edit(const QString &path, const QString &id, bool source, const QString &text)
{
    return XLIFFUnitEdit::apply(path, id,
                                [source, &text](XLIFFTranslationUnit &unit) { setText(unit, source, text); });
}

struct Written
{
    QByteArray bytes;
    // Differs when the file was replaced by a new one, even if the new one holds the same bytes.
    ino_t inode{0};
    // Whole seconds only, which is why writeAged moves the time well into the past.
    qint64 modified{0};
};

// Does not fail for a missing file: the bytes are then empty, and the struct zeroed before stat
// leaves the inode and time at 0.
Written writtenState(const QString &path)
{
    struct stat info
    {
    };
    ::stat(QFile::encodeName(path).constData(), &info);
    return {QFile::exists(path) ? FileAccess::readAll(path) : QByteArray(), info.st_ino,
            qint64(info.st_mtime)};
}

// Writes `bytes` with a modification time a day in the past, so that a rewrite shows in it.
QString writeAged(const QTemporaryDir &dir, const QByteArray &bytes)
{
    // The name is fixed, so a second call with the same folder overwrites the first file. A test
    // that writes twice has to finish its checks on the first file before that.
    const QString path = dir.filePath(QStringLiteral("notes & plans.txt.de.xliff"));
    QFile file(path);
    // Callers get an empty path when the file cannot be opened or takes fewer bytes than given.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return QString();
    // Closing comes before the time is set, because QFile buffers its writes and a later flush
    // would move the time back to now.
    file.close();
    // A day is 86400 seconds. Without it, a rewrite within the second in which the file was made
    // would leave the same time.
    const time_t dayAgo = time(nullptr) - 86400;
    const utimbuf times{dayAgo, dayAgo};
    ::utime(QFile::encodeName(path).constData(), &times);
    return path;
}

} // namespace

// Saving one edited unit rewrites only that unit's element, and gives the very bytes writing the
// whole document would; files in any other shape are still written whole, as before.
class TestXLIFFUnitEdit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row has to change its unit, as the test refuses an edit whose expected bytes equal the
    // file it starts from.
    void spliceGivesTheBytesOfTheWholeDocument_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("source");
        QTest::addColumn<QString>("text");
        QTest::newRow("target added where there was none")
            << QStringLiteral("untranslated") << false << QStringLiteral("Speichern & <schließen>");
        // This unit has a note after its target, so the note must survive the change of the
        // element around it.
        QTest::newRow("target changed") << QStringLiteral("noted") << false << QStringLiteral("Ausdrucken.");
        QTest::newRow("source changed") << QStringLiteral("noted") << true << QStringLiteral("Print it.");
        QTest::newRow("first unit") << QStringLiteral("first") << false << QStringLiteral("Öffnen.");
        QTest::newRow("last unit") << QStringLiteral("last") << true << QStringLiteral("Quit now.");
        // The id stands in the file in its escaped form, so the unit is found only if the search
        // takes the escaping into account. The doubled text also makes the element longer than
        // before.
        QTest::newRow("escaped id and texts") << escapedId << false << escapedText + escapedText;
        QTest::newRow("source of the escaped id") << escapedId << true << QStringLiteral("\u00A0\r\n");
        // The target goes from "Datei öffnen." to present but empty, which is not the same as
        // having none.
        QTest::newRow("target emptied") << QStringLiteral("first") << false << QString();
        QTest::newRow("empty target filled") << QStringLiteral("empty") << false << QStringLiteral("Nichts.");
        // The unit starts with its fifth member set to true, and filling the target must give what
        // the whole document gives from that same start.
        QTest::newRow("target the user emptied filled")
            << QStringLiteral("emptied") << false << QStringLiteral("Schließen.");
        QTest::newRow("several lines")
            << QStringLiteral("lines") << false << QStringLiteral("Zeile\n\nZeile\n");
    }

    void spliceGivesTheBytesOfTheWholeDocument()
    {
        QFETCH(QString, id);
        QFETCH(bool, source);
        QFETCH(QString, text);
        QTemporaryDir dir;
        const QByteArray before = workingFile(fixtureUnits());
        const QByteArray expected = wholeDocumentEdit(before, id, source, text);
        // Guards the row itself: if the edit changed nothing, the comparison below would pass
        // without testing a write.
        QVERIFY(expected != before);
        const QString path = writeAged(dir, before);
        QCOMPARE(edit(path, id, source, text), Outcome::changed);
        QCOMPARE(writtenState(path).bytes, expected);

        // Only the unit's element is rewritten: another unit written by hand keeps its layout,
        // where writing the whole document would have changed it.
        const XLIFFTranslationUnit other =
            makeUnit(QStringLiteral("by hand"), QStringLiteral("Kept as written."));
        // Reads as the same unit as the one built above, but with a tab before the source where
        // the writers put eight spaces.
        const QByteArray byHand = "      <trans-unit id=\"by hand\" xml:space=\"preserve\">\n"
                                  "\t<source>Kept as written.</source>\n      </trans-unit>\n";
        QList<XLIFFTranslationUnit> units = fixtureUnits();
        // At index 2 the new unit stands between "untranslated" and "noted", so the rows edit
        // units on both sides of it.
        units.insert(2, other);
        const QByteArray canonical = workingFile(units);
        QByteArray mixed = canonical;
        mixed.replace(unitElement(other), byHand);
        // replace() leaves the bytes alone when it finds no match, so this shows that the layout
        // by hand really went in.
        QVERIFY(mixed != canonical);
        const QString mixedPath = writeAged(dir, mixed);
        QCOMPARE(edit(mixedPath, id, source, text), Outcome::changed);
        // The expected bytes come from editing the canonical file and only then swapping in the
        // layout by hand. Had the whole mixed file been written, that unit would have come out in
        // the writers' layout and the comparison would fail.
        QCOMPARE(
            writtenState(mixedPath).bytes,
            QByteArray(wholeDocumentEdit(canonical, id, source, text)).replace(unitElement(other), byHand));
    }

    // Anything but one unit of that id in the layout of the writers is written whole, as before.
    void otherFilesAreWrittenWhole_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("id");
        const QByteArray canonical = workingFile(fixtureUnits());
        const QByteArray noted = unitElement(fixtureUnits().at(2));
        // Only lines indented by eight spaces, those of the child elements, get a tab; the unit's
        // own tags are indented by six and stay as they are.
        QTest::newRow("unit indented by hand")
            << QByteArray(canonical).replace(noted, QByteArray(noted).replace("        <", "\t<"))
            << QStringLiteral("noted");
        QTest::newRow("attributes in another order")
            << QByteArray(canonical).replace("<trans-unit id=\"noted\" xml:space=\"preserve\">",
                                             "<trans-unit xml:space=\"preserve\" id=\"noted\">")
            << QStringLiteral("noted");
        QTest::newRow("note before target")
            << QByteArray(canonical).replace(
                   "<target>Drucken.</target>\n        <note>Shown on the toolbar.</note>",
                   "<note>Shown on the toolbar.</note>\n        <target>Drucken.</target>")
            << QStringLiteral("noted");
        // Both units are in the writers' layout and both must get the new target, so changing only
        // the first one found would fail.
        QTest::newRow("id twice") << workingFile({makeUnit(QStringLiteral("twice"), QStringLiteral("One.")),
                                                  makeUnit(QStringLiteral("twice"), QStringLiteral("Two."))})
                                  << QStringLiteral("twice");
        // In single quotes the id escapes a search for id="twice", which then finds one unit where
        // a reader finds two.
        QTest::newRow("id twice, once in another layout")
            << workingFile({makeUnit(QStringLiteral("a"), QStringLiteral("One.")),
                            makeUnit(QStringLiteral("twice"), QStringLiteral("Two."))})
                   .replace("id=\"a\"", "id='twice'")
            << QStringLiteral("twice");
        // The id of a unit written as the writers write it, and once more in another form that an
        // XML reader reads as the same id.
        const auto twoForms = [](const QString &id, const QByteArray &otherForm) {
            // The placeholder id is swapped in the finished bytes, because a form passed in as an
            // id would be escaped by the writer and no longer read as intended.
            return workingFile({makeUnit(QStringLiteral("other"), QStringLiteral("One.")),
                                makeUnit(id, QStringLiteral("Two."))})
                .replace("id=\"other\"", QByteArray("id=\"" + otherForm + '"'));
        };
        // Character 98 is "b", so a&#98; reads as "ab"; in the next row hexadecimal 61 is "a",
        // with the same result.
        QTest::newRow("id as a character reference") << twoForms(QStringLiteral("ab"), "a&#98;")
                                                     << QStringLiteral("ab");
        QTest::newRow("id as a hexadecimal reference") << twoForms(QStringLiteral("ab"), "&#x61;b")
                                                       << QStringLiteral("ab");
        QTest::newRow("id with a literal '>'") << twoForms(QStringLiteral("a>b"), "a>b") << QStringLiteral("a>b");
        QTest::newRow("id with a literal apostrophe")
            << twoForms(QStringLiteral("it's"), "it's") << QStringLiteral("it's");
        // A reader turns the literal tab into a space, so this id reads as "a b" and matches the
        // second unit.
        QTest::newRow("id with a literal tab") << twoForms(QStringLiteral("a b"), "a\tb") << QStringLiteral("a b");
        QTest::newRow("id with a reference to a space")
            << twoForms(QStringLiteral("a b"), "a&#32;b") << QStringLiteral("a b");
        // A comment holding the unit as the writers write it, and the unit itself in another form.
        QTest::newRow("unit's layout in a comment")
            << QByteArray(canonical).replace(
                   noted, QByteArray("<!--\n" + noted + "-->\n" +
                                     QByteArray(noted).replace("id=\"noted\"", "id='noted'")))
            << QStringLiteral("noted");
        // Files written before carriage returns were written as references.
        QTest::newRow("literal carriage return")
            << QByteArray(canonical).replace("<source>Print.</source>", "<source>Print\r now.</source>")
            << QStringLiteral("noted");
        // An XML reader takes \r\n for a single line feed, so the expected file has plain line
        // feeds throughout, not just in the edited unit.
        QTest::newRow("windows line breaks")
            << QByteArray(canonical).replace("\n", "\r\n") << QStringLiteral("noted");
        QTest::newRow("byte-order mark") << "\xEF\xBB\xBF" + canonical << QStringLiteral("noted");
        // A string catalogue's key in two file elements.
        QTest::newRow("id in two file elements")
            << QByteArray(canonical).replace(
                   "    </body>\n  </file>\n",
                   QByteArray("    </body>\n  </file>\n  <file original=\"b\" source-language=\"en-US\" "
                              "target-language=\"de\" datatype=\"plaintext\">\n    <body>\n" +
                              unitElement(makeUnit(QStringLiteral("noted"), QStringLiteral("B."))) +
                              "    </body>\n  </file>\n"))
            << QStringLiteral("noted");
    }

    void otherFilesAreWrittenWhole()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, id);
        const QString text = QStringLiteral("Neu & <anders>");
        const QByteArray expected = wholeDocumentEdit(file, id, false, text);
        QVERIFY(expected != file);
        QTemporaryDir dir;
        const QString path = writeAged(dir, file);
        // The outcome is the same as for a spliced unit, so a caller cannot tell from it which way
        // the file was written.
        QCOMPARE(edit(path, id, false, text), Outcome::changed);
        QCOMPARE(writtenState(path).bytes, expected);
    }

    // What the file already holds, a unit it does not hold, and a file that cannot be read leave
    // the file as it was: not written, nor its time changed.
    void theFileIsLeftAlone_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("source");
        QTest::addColumn<QString>("text");
        QTest::addColumn<Outcome>("outcome");
        const QByteArray canonical = workingFile(fixtureUnits());
        QTest::newRow("same target") << canonical << QStringLiteral("noted") << false
                                     << QStringLiteral("Drucken.") << Outcome::unchanged;
        QTest::newRow("same source") << canonical << escapedId << true << escapedText << Outcome::unchanged;
        QTest::newRow("same empty target")
            << canonical << QStringLiteral("empty") << false << QString() << Outcome::unchanged;
        // Writing this document back would turn each \r\n into \n, so comparing whole files would
        // wrongly show a change. What counts is whether the unit itself changed.
        QTest::newRow("same target, written whole")
            << QByteArray(canonical).replace("\n", "\r\n") << QStringLiteral("noted") << false
            << QStringLiteral("Drucken.") << Outcome::unchanged;
        QTest::newRow("unit not in the file")
            << canonical << QStringLiteral("gone") << false << QStringLiteral("Weg.") << Outcome::notInFile;
        // An id the file cannot carry is not the id of the unit its escaping leaves.
        QTest::newRow("id with a character left out")
            << workingFile({makeUnit(QStringLiteral("ab"), QStringLiteral("A."))})
            << QStringLiteral("a\u0001b") << false << QStringLiteral("B.") << Outcome::notInFile;
    }

    void theFileIsLeftAlone()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, id);
        QFETCH(bool, source);
        QFETCH(QString, text);
        QFETCH(Outcome, outcome);
        QTemporaryDir dir;
        const QString path = writeAged(dir, file);
        // Taken after the file is aged, so the old time is the one compared below.
        const Written before = writtenState(path);
        QCOMPARE(edit(path, id, source, text), outcome);
        const Written after = writtenState(path);
        QCOMPARE(after.bytes, file);
        // Equal bytes alone would not show a rewrite with the same content: the inode gives away a
        // replaced file, the time one written in place.
        QCOMPARE(after.inode, before.inode);
        QCOMPARE(after.modified, before.modified);
    }

    // A working file reached through a link is written as writing the whole document writes it.
    void aLinkedFileIsWrittenAsBefore()
    {
        QTemporaryDir dir;
        const QByteArray before = workingFile(fixtureUnits());
        QStringList links;
        // Two equal files, each with its own link: "whole" is written through its link as a full
        // document, "unit" through its link by the edit. The test compares the pairs and so does
        // not fix whether a link survives, only that both ways agree.
        for (const QString &name : {QStringLiteral("whole"), QStringLiteral("unit")}) {
            const QString target = dir.filePath(name + QStringLiteral(".xliff"));
            FileAccess::writeAtomically(target, before);
            links << dir.filePath(name + QStringLiteral("-link.xliff"));
            QVERIFY(QFile::link(target, links.last()));
        }
        FileAccess::writeAtomically(
            links.first(), wholeDocumentEdit(before, QStringLiteral("noted"), false, QStringLiteral("Neu.")));
        QCOMPARE(edit(links.last(), QStringLiteral("noted"), false, QStringLiteral("Neu.")),
                 Outcome::changed);
        for (const QString &suffix : {QStringLiteral(".xliff"), QStringLiteral("-link.xliff")}) {
            const QFileInfo whole(dir.filePath(QStringLiteral("whole") + suffix));
            const QFileInfo unit(dir.filePath(QStringLiteral("unit") + suffix));
            QCOMPARE(unit.isSymLink(), whole.isSymLink());
            QCOMPARE(FileAccess::readAll(unit.filePath()), FileAccess::readAll(whole.filePath()));
        }
    }

    // A file that cannot be read gives the error reading the whole document gives, and stays as
    // it was.
    void unreadableFilesFailAsBefore_data()
    {
        // Without a value the row stands for a file that does not exist, as opposed to an empty
        // array, which is a file of zero bytes.
        QTest::addColumn<std::optional<QByteArray>>("file");
        const QByteArray canonical = workingFile(fixtureUnits());
        // The cut comes after "noted", the unit to be edited, which is still complete and in the
        // writers' layout. The edit must fail all the same, so finding the unit is not enough
        // without reading on to the end.
        QTest::newRow("cut short after the unit")
            << std::optional(canonical.first(canonical.indexOf("<trans-unit id=\"last\"")));
        // The first closing target tag belongs to the unit "first", so "noted" is no longer in
        // these bytes. The result must be the reading error, not the outcome notInFile.
        QTest::newRow("cut short in the unit")
            << std::optional(canonical.first(canonical.indexOf("</target>")));
        QTest::newRow("not XML") << std::optional(QByteArray("Datei öffnen.\n"));
        // The entity is declared but not used anywhere, so it is the declaration alone that has to
        // give the error.
        QTest::newRow("document type declaration") << std::optional(QByteArray(canonical).insert(
            canonical.indexOf("<xliff"), "<!DOCTYPE xliff [<!ENTITY e \"x\">]>\n"));
        QTest::newRow("empty") << std::optional(QByteArray());
        QTest::newRow("missing") << std::optional<QByteArray>();
    }

    void unreadableFilesFailAsBefore()
    {
        QFETCH(std::optional<QByteArray>, file);
        QTemporaryDir dir;
        const QString path = file ? writeAged(dir, *file) : dir.filePath(QStringLiteral("gone.xliff"));
        std::optional<LirnError> expected;
        try {
            XLIFFDocument document(FileAccess::readAll(path));
        } catch (const LirnError &error) {
            expected = error;
        }
        // A row whose file reads without an error would have nothing to compare with, so it fails
        // here.
        QVERIFY(expected);
        try {
            edit(path, QStringLiteral("noted"), false, QStringLiteral("Neu."));
            // Reached only when the edit returned without throwing.
            QFAIL("a file that cannot be read was edited");
        } catch (const LirnError &error) {
            QCOMPARE(error.domain(), expected->domain());
            QCOMPARE(error.code(), expected->code());
            QCOMPARE(error.description(), expected->description());
        }
        // For the missing file this also checks that the failed edit did not create one.
        QCOMPARE(QFileInfo::exists(path), bool(file));
        if (file)
            QCOMPARE(writtenState(path).bytes, *file);
    }
};

// Runs with a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestXLIFFUnitEdit)
#include "tst_XLIFFUnitEdit.moc"
