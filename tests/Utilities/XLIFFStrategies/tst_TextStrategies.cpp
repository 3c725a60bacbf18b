/*
 * Runs plain text and Markdown documents through conversion, target editing and export, comparing
 * the results byte for byte. Most tests go through roundTrip, which writes a German and a French
 * working file over one shared skeleton, fills the German targets with a given function and
 * returns the exported bytes. Expected units, skeletons and exports are written out by hand, which
 * pins down where a document is cut, which characters stay in the skeleton and which line ends
 * come back. Later tests cover blank targets, working files that cannot be exported, and how
 * service and factory choose a strategy.
 */
#include "Drellin/Models/XLIFFDocument.h"
#include "Drellin/Models/XLIFFParseError.h"
#include "Drellin/Services/SkeletonService.h"
#include "Drellin/Services/XLIFFService.h"
#include "Drellin/Services/XLIFFServiceError.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Drellin/Utilities/XLIFFStrategies/MarkdownXLIFFStrategy.h"
#include "Drellin/Utilities/XLIFFStrategies/PlainTextXLIFFStrategy.h"
#include "Drellin/Utilities/XLIFFStrategies/XLIFFStrategyFactory.h"
#include "support/TestEnvironment.h"

#include <QBuffer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;
using Constants::Language;
using Constants::TextMimeType;
using Constants::TokenUnit;

// Makes the optional known to Qt's meta-type system, through which the test tables store and fetch
// their columns. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(std::optional<TokenUnit>)

namespace {

// Spells out the folder in which the skeletons are expected, so the tests can read them, or prove
// them absent, without going through the service.
QString skeletonsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/com.quelvorn.app/skeletons");
}

QByteArray readSkeleton(const QString &name)
{
    return FileAccess::readAll(skeletonsFolder() + u'/' + name);
}

XLIFFDocument readTextWorkingFile(const QString &path)
{
    return XLIFFDocument(FileAccess::readAll(path));
}

// Needs a document with at least one file element, as first() must not be called on an empty list.
QStringList sources(const XLIFFDocument &document)
{
    QStringList result;
    for (const XLIFFTranslationUnit &unit : document.files.first().body.translationUnits) {
        result.append(unit.source);
    }
    return result;
}

// Sets every target with `translate` and writes the working file back, as review edits do.
void fillTargets(const QString &path, const std::function<std::optional<QString>(const QString &)> &translate)
{
    XLIFFDocument document = readTextWorkingFile(path);
    for (XLIFFTranslationUnit &unit : document.files.first().body.translationUnits) {
        // A function that returns nullopt leaves the unit without a target, which is how the tests
        // describe an untranslated document.
        unit.target = translate(unit.source);
    }
    FileAccess::writeAtomically(path, document.xmlData());
}

} // namespace

class TestTextStrategies : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Writing under a name that is already in use replaces the earlier file, so tests can reuse
    // names such as blank.txt.
    QString source(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        FileAccess::writeAtomically(path, bytes);
        return path;
    }

    // Converts for German and French, checks the shared skeleton and both working files, and
    // exports the German one with targets from `translate`.
    QByteArray roundTrip(XLIFFStrategy &strategy, const QString &sourcePath, std::optional<TokenUnit> unit,
                         const std::function<std::optional<QString>(const QString &)> &translate)
    {
        XLIFFService service;
        // The strategy belongs to the caller, usually on its stack, so the shared pointer gets a
        // deleter that does nothing. This holds because the service is local and ends before the
        // caller's object does.
        service.setStrategy(std::shared_ptr<XLIFFStrategy>(&strategy, [](XLIFFStrategy *) {}));
        // The file id is the part before the last underscore, so doc_1_de and doc_1_fr both lead
        // to the skeleton doc_1. The French conversion runs second and must leave that skeleton
        // fit for the German export.
        const QString german = m_dir.filePath(QStringLiteral("doc_1_de.xliff"));
        const QString french = m_dir.filePath(QStringLiteral("doc_1_fr.xliff"));
        const int units = service.writeXLIFF(QUrl::fromLocalFile(sourcePath), QUrl::fromLocalFile(german),
                                             Language::enUS, Language::de, unit);
        const int frenchUnits = service.writeXLIFF(
            QUrl::fromLocalFile(sourcePath), QUrl::fromLocalFile(french), Language::enUS, Language::fr, unit);
        if (units != frenchUnits || units != XLIFFDocument::unitCount(QUrl::fromLocalFile(german))) {
            // QCOMPARE returns without a value and cannot be used in this function. A short text
            // is returned instead, which then appears as the actual value when the caller's
            // comparison fails.
            return "unit counts differ";
        }
        const XLIFFFile file = readTextWorkingFile(german).files.first();
        if (file.targetLanguage != u"de" || file.sourceLanguage != u"en-US" ||
            readTextWorkingFile(french).files.first().targetLanguage != u"fr" ||
            file.original != QFileInfo(sourcePath).fileName()) {
            return "wrong file attributes";
        }
        // The German file alone receives targets, so the French one can still be inspected as it
        // was first written.
        fillTargets(german, translate);
        return service.exportContents(QUrl::fromLocalFile(german));
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void plainTextSegmentation_data()
    {
        QTest::addColumn<std::optional<TokenUnit>>("unit");
        QTest::addColumn<QStringList>("units");
        QTest::addColumn<QByteArray>("skeleton");
        // Separators stay in the skeleton: the space between units 1 and 2, the line end before
        // unit 3, the blank line before unit 4 and the tab before unit 5. The two leading spaces
        // of the indented paragraph belong to its unit instead.
        QTest::newRow("sentence") << std::optional(TokenUnit::sentence)
                                  << QStringList{"First sentence.", "Second one!",
                                                 "Same paragraph, new line.", "  Indented paragraph?", "Yes."}
                                  << QByteArray("%%%1%%% %%%2%%%\n%%%3%%%\n\n%%%4%%%\t%%%5%%%\n");
        QTest::newRow("no unit means sentence")
            << std::optional<TokenUnit>()
            << QStringList{"First sentence.", "Second one!", "Same paragraph, new line.",
                           "  Indented paragraph?", "Yes."}
            << QByteArray("%%%1%%% %%%2%%%\n%%%3%%%\n\n%%%4%%%\t%%%5%%%\n");
        // A single line end or a tab inside a paragraph now belongs to the unit, while the blank
        // line between paragraphs and the last line end remain in the skeleton.
        QTest::newRow("paragraph") << std::optional(TokenUnit::paragraph)
                                   << QStringList{"First sentence. Second one!\nSame paragraph, new line.",
                                                  "  Indented paragraph?\tYes."}
                                   << QByteArray("%%%1%%%\n\n%%%2%%%\n");
        // The whole text is one unit, its final line end included, which leaves a skeleton of just
        // one placeholder.
        QTest::newRow("document") << std::optional(TokenUnit::document)
                                  << QStringList{"First sentence. Second one!\nSame paragraph, new line.\n\n"
                                                 "  Indented paragraph?\tYes.\n"}
                                  << QByteArray("%%%1%%%");
    }

    // The CR LF fixture gives the units and skeleton of its LF form (the skeleton led by the
    // document's own line end), and exports in its own CR LF form.
    void plainTextSegmentation()
    {
        QFETCH(std::optional<TokenUnit>, unit);
        QFETCH(QStringList, units);
        QFETCH(QByteArray, skeleton);
        const QString input = TestEnvironment::fixture(QStringLiteral("formats/crlf.txt"));
        const QByteArray original = FileAccess::readAll(input);
        // Guards the fixture itself: had its line ends been converted to LF on the way here, the
        // CR LF checks below would prove nothing.
        QVERIFY(original.contains("\r\n"));
        PlainTextXLIFFStrategy strategy;

        // With no targets at all, the export has to fall back to the sources and give the input
        // back byte for byte.
        QCOMPARE(roundTrip(strategy, input, unit, [](const QString &) { return std::nullopt; }), original);
        QCOMPARE(sources(readTextWorkingFile(m_dir.filePath(QStringLiteral("doc_1_de.xliff")))), units);
        QCOMPARE(readSkeleton(QStringLiteral("doc_1.txt")), "\r\n" + skeleton);
        QCOMPARE(readTextWorkingFile(m_dir.filePath(QStringLiteral("doc_1_fr.xliff")))
                     .files.first()
                     .externalSkeletonHref,
                 std::optional<QString>(QStringLiteral("doc_1.txt")));

        QCOMPARE(roundTrip(strategy, input, unit, [](const QString &s) { return std::optional(s); }),
                 original);
        // The units hold LF, so the expected text is built in LF form and changed to CR LF at the
        // end; otherwise the paragraph unit that spans two lines would not be found. Replaced text
        // is upper case and cannot match a later unit, so "First sentence." simply becomes "<FIRST
        // SENTENCE.>".
        QByteArray translated = QByteArray(original).replace("\r\n", "\n");
        for (const QString &u : units) {
            translated.replace(u.toUtf8(), QByteArray("<" + u.toUpper().toUtf8() + ">"));
        }
        translated.replace("\n", "\r\n");
        QCOMPARE(
            roundTrip(strategy, input, unit,
                      [](const QString &s) { return std::optional(QString(u'<' + s.toUpper() + u'>')); }),
            translated);
    }

    void plainTextDetails()
    {
        PlainTextXLIFFStrategy strategy;
        const auto ids = [](const QList<TextSegment> &segments) {
            QStringList result;
            for (const TextSegment &segment : segments) {
                result.append(segment.id + u'=' + segment.source);
            }
            return result;
        };
        // Ids run on across the blank line: the second paragraph starts with 3, not with 1 again.
        QCOMPARE(
            ids(PlainTextXLIFFStrategy::segments(QStringLiteral("A b. C d.\n\nE f.\n"), TokenUnit::sentence)),
            (QStringList{"1=A b.", "2=C d.", "3=E f."}));
        // Document mode makes a unit even of white space, unlike sentence and paragraph mode,
        // which find nothing to translate in the similar blank file below.
        QCOMPARE(ids(PlainTextXLIFFStrategy::segments(QStringLiteral(" \n\t\n"), TokenUnit::document)),
                 QStringList{"1= \n\t\n"});
        // The emoji takes two QChars in a QString, so this case shows that the cut after "Hi."
        // lands in the right place behind a surrogate pair.
        QCOMPARE(ids(PlainTextXLIFFStrategy::segments(QStringLiteral("\U0001F600 Hi. Yo.\n"),
                                                      TokenUnit::sentence)),
                 (QStringList{"1=\U0001F600 Hi.", "2=Yo."}));

        for (TokenUnit unit : {TokenUnit::sentence, TokenUnit::paragraph}) {
            const QString blank = source(QStringLiteral("blank.txt"), " \n\n\t\n");
            const QString out = m_dir.filePath(QStringLiteral("blank_de.xliff"));
            QCOMPARE(strategy.writeXLIFF(QUrl::fromLocalFile(blank), QUrl::fromLocalFile(out), Language::enUS,
                                         Language::de, unit),
                     0);
            // A count of 0 also means that nothing was written, neither a working file nor a
            // skeleton.
            QVERIFY(!QFileInfo::exists(out));
            QVERIFY(!QFileInfo::exists(skeletonsFolder() + QStringLiteral("/blank.txt")));
        }

        // Everything before the last "_" is the file id.
        const QString text = source(QStringLiteral("x.txt"), "Hi.");
        QCOMPARE(strategy.writeXLIFF(QUrl::fromLocalFile(text),
                                     QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("A_B_zh-Hans.xliff"))),
                                     Language::enUS, Language::zhHans, std::nullopt),
                 1);
        // The input "Hi." holds no line end, so here the skeleton is the bare placeholder with
        // nothing in front of it.
        QCOMPARE(readSkeleton(QStringLiteral("A_B.txt")), QByteArray("%%%1%%%"));
        // The byte 0xFF cannot occur in UTF-8, so the source is refused as a file error and not
        // converted with replacement characters.
        QVERIFY_THROWS_EXCEPTION(
            FileAccessError,
            strategy.writeXLIFF(QUrl::fromLocalFile(source(QStringLiteral("bad.txt"), "\xFF\xFE")),
                                QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("bad_de.xliff"))),
                                Language::enUS, Language::de, std::nullopt));
    }

    void markdownBlocks()
    {
        const QString input = TestEnvironment::fixture(QStringLiteral("formats/sample.md"));
        const QByteArray original = FileAccess::readAll(input);
        MarkdownXLIFFStrategy strategy;
        QCOMPARE(
            roundTrip(strategy, input, TokenUnit::sentence, [](const QString &) { return std::nullopt; }),
            original);
        // Sentence units are asked for, yet whole blocks come back: the heading stays with the
        // line under it, and lists and tables are not split. A fence keeps its blank lines and is
        // not closed by a marker of the other kind, and the unclosed one at the end runs to the
        // last line.
        QCOMPARE(sources(readTextWorkingFile(m_dir.filePath(QStringLiteral("doc_1_de.xliff")))),
                 (QStringList{
                     "---\ntitle: \"Guide\"\n\ntags: [a, b]\n---", "# Heading\nText right under the heading.",
                     "- one\n- two", "| a | b |\n|---|---|\n| 1 | 2 |", "Before the fence",
                     "```python\nx = 1\n\n~~~ not a fence end\ny = 2\n```", "After the fence",
                     "  Indented block stays whole", "---", "~~~\nunclosed\n\nrest of the document"}));
        // A fence ends the block before it even without a blank line, so placeholders 5, 6 and 7
        // are parted by single line ends.
        QCOMPARE(
            readSkeleton(QStringLiteral("doc_1.md")),
            QByteArray("%%%1%%%\n%%%2%%%\n\n%%%3%%%\n\n%%%4%%%\n\n%%%5%%%\n%%%6%%%\n%%%7%%%\n\n%%%8%%%\n\n"
                       "%%%9%%%\n\n%%%10%%%\n"));
        QCOMPARE(roundTrip(strategy, input, std::nullopt, [](const QString &s) { return std::optional(s); }),
                 original);
        // Leaves the block opened with backticks as it is and turns the other nine into "T", so
        // the expected bytes show that each target lands at its own placeholder.
        QCOMPARE(roundTrip(strategy, input, std::nullopt,
                           [](const QString &s) {
                               return s.startsWith(u"```") ? std::optional(s)
                                                           : std::optional(QStringLiteral("T"));
                           }),
                 QByteArray("T\nT\n\nT\n\nT\n\nT\n```python\nx = 1\n\n~~~ not a fence end\ny = "
                            "2\n```\nT\n\nT\n\nT\n\nT\n"));
    }

    // A CR alone ends a line as LF and CR LF do; the units never hold a CR, and the export
    // gives the document back in its own line ends (the first one it holds), translations too.
    void lineEnds_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<std::optional<TokenUnit>>("unit");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("units");
        QTest::addColumn<QByteArray>("translated");
        const QStringList twoLines{"First line", "Second line"};
        // The same four layouts run with each line end. The expected units are spelled with LF
        // throughout, while source and translated bytes use the line end under test.
        for (const auto &[name, end] :
             {std::pair{"LF", QByteArray("\n")}, std::pair{"CR LF", QByteArray("\r\n")},
              std::pair{"CR", QByteArray("\r")}}) {
            const QByteArray text = "First line" + end + "Second line" + end + end + "Third." + end;
            const QByteArray translated =
                "<FIRST LINE>" + end + "<SECOND LINE>" + end + end + "<THIRD.>" + end;
            QTest::addRow("%s, sentences", name)
                << u"txt"_s << std::optional(TokenUnit::sentence) << text
                << QStringList{"First line", "Second line", "Third."} << translated;
            // The bracketed target spans two lines. Its inner LF has to become the document's line
            // end on export, not just the line ends kept in the skeleton.
            QTest::addRow("%s, paragraphs", name)
                << u"txt"_s << std::optional(TokenUnit::paragraph) << text
                << QStringList{"First line\nSecond line", "Third."}
                << QByteArray("<FIRST LINE" + end + "SECOND LINE>" + end + end + "<THIRD.>" + end);
            // This text has no final line end because in document mode it would be part of the
            // unit, and the closing bracket would then follow it.
            QTest::addRow("%s, whole document", name)
                << u"txt"_s << std::optional(TokenUnit::document)
                << QByteArray("First line" + end + "Second line") << QStringList{"First line\nSecond line"}
                << QByteArray("<FIRST LINE" + end + "SECOND LINE>");
            QTest::addRow("%s, Markdown", name)
                << u"md"_s << std::optional<TokenUnit>()
                << QByteArray("# Title" + end + "Text" + end + end + "More")
                << QStringList{"# Title\nText", "More"}
                << QByteArray("<# TITLE" + end + "TEXT>" + end + end + "<MORE>");
        }
        // The byte-order mark stays the file's, never a unit's, with either line end.
        const QByteArray mark("\xEF\xBB\xBF");
        QTest::newRow("byte-order mark, LF")
            << u"txt"_s << std::optional(TokenUnit::sentence) << QByteArray(mark + "One.\nTwo.\n")
            << QStringList{"One.", "Two."} << QByteArray(mark + "<ONE.>\n<TWO.>\n");
        QTest::newRow("byte-order mark, CR LF, Markdown")
            << u"md"_s << std::optional<TokenUnit>() << QByteArray(mark + "# Title\r\n\r\nMore")
            << QStringList{"# Title", "More"} << QByteArray(mark + "<# TITLE>\r\n\r\n<MORE>");
        // The first line end is CR LF, so the lone LF and the lone CR both come out as CR LF.
        QTest::newRow("mixed: the first line end is the document's")
            << u"txt"_s << std::optional(TokenUnit::sentence) << QByteArray("One\r\nTwo\nThree\rFour")
            << QStringList{"One", "Two", "Three", "Four"}
            << QByteArray("<ONE>\r\n<TWO>\r\n<THREE>\r\n<FOUR>");
    }

    void lineEnds()
    {
        QFETCH(QString, kind);
        QFETCH(std::optional<TokenUnit>, unit);
        QFETCH(QByteArray, text);
        QFETCH(QStringList, units);
        QFETCH(QByteArray, translated);
        PlainTextXLIFFStrategy plain;
        MarkdownXLIFFStrategy markdown;
        // The cast gives both branches a common type: the two strategy classes do not convert to
        // each other, so the conditional would not compile without it.
        XLIFFStrategy &strategy = kind == u"md" ? static_cast<XLIFFStrategy &>(markdown) : plain;
        const QString input = source(u"lines."_s + kind, text);
        const auto unchanged = [](const QString &s) { return std::optional(s); };

        const QByteArray exported = roundTrip(strategy, input, unit, unchanged);
        const QString german = m_dir.filePath(QStringLiteral("doc_1_de.xliff"));
        QCOMPARE(sources(readTextWorkingFile(german)), units);
        // The mixed row cannot return its input, since "One\r\nTwo\nThree\rFour" is exported with
        // CR LF in all three places. Its result is covered by the translated comparison below.
        if (!QByteArray(QTest::currentDataTag()).startsWith("mixed"))
            QCOMPARE(exported, text);
        QCOMPARE(
            roundTrip(strategy, input, unit,
                      [](const QString &s) { return std::optional(QString(u'<' + s.toUpper() + u'>')); }),
            translated);

        // The document the review shows has LF line ends, as its units have.
        const XLIFFFile file = readTextWorkingFile(german).files.first();
        SkeletonService &skeletons = SkeletonService::shared();
        const QString shown =
            skeletons
                .reconstruct(skeletons.resolveSkeletonURL(*file.externalSkeletonHref), std::nullopt,
                             kind == u"md" ? TextMimeType::markdown : TextMimeType::plain,
                             file.body.translationUnits, true)
                .fullText;
        QVERIFY2(!shown.contains(u'\r'), qPrintable(shown));
        // Counting LF and CR separately counts each CR LF twice, so the pairs are taken off once.
        // The mixed row has 2 LF, 2 CR and 1 pair, which makes 3 line ends.
        QCOMPARE(shown.count(u'\n'), text.count('\n') + text.count('\r') - text.count("\r\n"));
        // The byte-order mark must not reach the displayed text either, although the export puts
        // it back.
        QVERIFY(!shown.contains(QChar(0xFEFF)));
    }

    void markdownEdges_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("blocks");
        // A line of dashes further down opens no front matter, so the three lines form one
        // ordinary block, without the final line end.
        QTest::newRow("front matter only on the first line") << "Intro\n---\nmore\n"
                                                             << QStringList{"Intro\n---\nmore"};
        // Spaces around the dashes do not stop the line from opening front matter. As no closing
        // line follows, the block runs to the end and takes the blank line with it.
        QTest::newRow("front matter with spaces, unclosed")
            << " --- \na\n\nb" << QStringList{" --- \na\n\nb"};
        // The fence cuts the front matter in two, but the front matter goes on after it: the
        // second "---" still closes it, which is why "c" becomes a block of its own.
        QTest::newRow("fence inside front matter")
            << "---\na\n```\nx\n```\nb\n---\nc" << QStringList{"---\na", "```\nx\n```", "b\n---", "c"};
        QTest::newRow("blank lines only") << "\n  \n\t\n" << QStringList{};
    }

    void markdownEdges()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, blocks);
        QStringList found;
        for (const TextSegment &segment : MarkdownXLIFFStrategy::segments(text)) {
            found.append(segment.source);
        }
        QCOMPARE(found, blocks);
    }

    // A blank target (emptied in review, or white space only) is no translation: the document
    // gets the unit's source there, as for a unit never translated, however it is written out.
    void aBlankTargetIsExportedAsItsSource_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("blank");
        QTest::addColumn<bool>("emptiedByUser");
        QTest::addColumn<QByteArray>("exported");
        // In both texts "Save it." is the middle one of three units and the one that gets the
        // blank target. The expected bytes show its source in place while its neighbours are
        // translated.
        const QByteArray plain = "Open the file. Save it.\n\nClose the app.\n";
        const QByteArray plainExported = "<OPEN THE FILE.> Save it.\n\n<CLOSE THE APP.>\n";
        const QByteArray markdown = "# Files\n\nSave it.\n\n- Close the app.\n";
        const QByteArray markdownExported = "<# FILES>\n\nSave it.\n\n<- CLOSE THE APP.>\n";
        // The first two entries have the same empty target and differ in the flag alone, so they
        // show that the flag does not change the exported bytes.
        const struct
        {
            const char *tag;
            QString blank;
            bool emptiedByUser;
        } blanks[] = {{"emptied in review", QString(), true},
                      {"empty", QString(), false},
                      {"spaces", u"   "_s, false},
                      {"line break and tab", u"\n\t"_s, false}};
        for (const auto &blank : blanks) {
            QTest::addRow("text: %s", blank.tag)
                << u"blank.txt"_s << plain << blank.blank << blank.emptiedByUser << plainExported;
            QTest::addRow("markdown: %s", blank.tag)
                << u"blank.md"_s << markdown << blank.blank << blank.emptiedByUser << markdownExported;
        }
    }

    void aBlankTargetIsExportedAsItsSource()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, text);
        QFETCH(QString, blank);
        QFETCH(bool, emptiedByUser);
        QFETCH(QByteArray, exported);
        const std::shared_ptr<XLIFFStrategy> strategy = XLIFFStrategyFactory::strategy(
            name.endsWith(u".md") ? TextMimeType::markdown : TextMimeType::plain);
        const QString working = m_dir.filePath(QStringLiteral("blank_1_de.xliff"));
        // The unit count is fixed at three because the check on the flag further down reads the
        // middle unit by position.
        QVERIFY(strategy->writeXLIFF(QUrl::fromLocalFile(source(name, text)), QUrl::fromLocalFile(working),
                                     Language::enUS, Language::de, TokenUnit::sentence) == 3);
        XLIFFDocument document = readTextWorkingFile(working);
        for (XLIFFTranslationUnit &unit : document.files.first().body.translationUnits) {
            const bool emptied = unit.source == u"Save it.";
            unit.target = emptied ? blank : u'<' + unit.source.toUpper() + u'>';
            unit.emptiedByUser = emptied && emptiedByUser;
        }
        FileAccess::writeAtomically(working, document.xmlData());
        // Reads the file again to confirm that the flag survives being saved; without this, the
        // rows with and without it could end up testing the same thing.
        QCOMPARE(readTextWorkingFile(working).files.first().body.translationUnits.at(1).emptiedByUser,
                 emptiedByUser);

        QCOMPARE(strategy->exportContents(QUrl::fromLocalFile(working)), exported);
        // The second way out writes to a device through the function that exportWriter returns. It
        // must produce the same bytes as exportContents, fallback to the source included.
        QByteArray written;
        QBuffer out(&written);
        QVERIFY(out.open(QIODevice::WriteOnly));
        strategy->exportWriter(QUrl::fromLocalFile(working))(out);
        QCOMPARE(written, exported);
    }

    void exportNeedsASkeleton()
    {
        const QString path = m_dir.filePath(QStringLiteral("n_de.xliff"));
        // A file element with no skeleton reference: both strategies have to refuse it rather than
        // export an empty document.
        XLIFFFile file{
            QStringLiteral("n.txt"), QStringLiteral("en-US"), QStringLiteral("de"), {}, std::nullopt};
        FileAccess::writeAtomically(path, XLIFFDocument({file}).xmlData());
        PlainTextXLIFFStrategy plain;
        MarkdownXLIFFStrategy markdown;
        for (XLIFFStrategy *strategy : std::initializer_list<XLIFFStrategy *>{&plain, &markdown}) {
            QVERIFY_THROWS_EXCEPTION(XLIFFServiceError, strategy->exportContents(QUrl::fromLocalFile(path)));
        }
        // Overwrites the same path with a document that holds no file element at all, which counts
        // as the same type of error.
        FileAccess::writeAtomically(path, XLIFFDocument().xmlData());
        QVERIFY_THROWS_EXCEPTION(XLIFFServiceError, plain.exportContents(QUrl::fromLocalFile(path)));

        // Now the reference is there but names a skeleton that was not written, so the failure
        // comes from reading the file and has a different type.
        file.externalSkeletonHref = QStringLiteral("gone.txt");
        FileAccess::writeAtomically(path, XLIFFDocument({file}).xmlData());
        QVERIFY_THROWS_EXCEPTION(FileAccessError, plain.exportContents(QUrl::fromLocalFile(path)));
        // Broken XML is reported by the parser's own error type, so the three causes can be told
        // apart by what is thrown.
        FileAccess::writeAtomically(path, "<xliff><file><trans-unit>");
        QVERIFY_THROWS_EXCEPTION(XLIFFParseError, plain.exportContents(QUrl::fromLocalFile(path)));
    }

    void serviceAndFactory()
    {
        XLIFFService service;
        // A try block is used here because the error's code is checked as well as its type. The
        // working file does not exist either, so the missing strategy has to be noticed before any
        // attempt to read it.
        try {
            service.exportContents(QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("none.xliff"))));
            QFAIL("no error");
        } catch (const XLIFFServiceError &error) {
            QCOMPARE(error.kind(), XLIFFServiceError::Code::unsetStrategy);
        }
        QVERIFY_THROWS_EXCEPTION(XLIFFServiceError, service.writeXLIFF(QUrl(), QUrl(), Language::enUS,
                                                                       Language::de, std::nullopt));

        // Without a text type the factory falls back to plain text.
        QVERIFY(dynamic_cast<PlainTextXLIFFStrategy *>(XLIFFStrategyFactory::strategy(std::nullopt).get()));
        QVERIFY(dynamic_cast<PlainTextXLIFFStrategy *>(
            XLIFFStrategyFactory::strategy(TextMimeType::plain).get()));
        QVERIFY(dynamic_cast<MarkdownXLIFFStrategy *>(
            XLIFFStrategyFactory::strategy(TextMimeType::markdown).get()));
        // Both temporary pointers live until the end of the full expression, so the two objects
        // exist side by side and unequal addresses prove that nothing is shared.
        QVERIFY(XLIFFStrategyFactory::strategy(TextMimeType::plain) !=
                XLIFFStrategyFactory::strategy(TextMimeType::plain));
    }
};

// The generated main needs no GUI application. The moc output is included after it because the
// Q_OBJECT class is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestTextStrategies)
#include "tst_TextStrategies.moc"
