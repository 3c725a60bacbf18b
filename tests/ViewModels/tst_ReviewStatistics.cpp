/*
 * Checks the functions that turn translation units into review figures and export rows: average
 * scores, the failed rule, whole percentages, the folding and order of rows, and the content text
 * that tells whether a row has changed. The helpers build units in memory, so no working file is
 * read. A row's id joins the document's id and the language tag, as in "MD-de", and the expected
 * lists name rows that way. The content test also feeds the same units piece by piece through
 * ExportTally, to hold that path to what exportItems gives for the whole list.
 */
#include "Drellin/ViewModels/ReviewStatistics.h"

#include <QTest>

using namespace Qt::StringLiterals;
using Language = Constants::Language;

namespace {

// The index doubles as the unit's id. A score of -1 stands for "not judged", while 0 is a real
// score that counts in averages. The score is set on the finished row because the constructor call
// does not carry one.
XLIFFUnitContext unit(const FilePtr &file, Language language, qint64 index, const QString &translation,
                      qint64 score = -1)
{
    XLIFFUnitContext row(file, language, 0, index, u"source"_s, translation, QString::number(index));
    row.score = score;
    return row;
}

// The path only gives the document a URL; nothing is written there. Without a type the document
// gets rows of its own, while appStoreConnect makes its units fold into one row per language with
// those of other such documents.
FilePtr file(const QString &name, const QString &id,
             std::optional<Constants::TextMimeType> type = std::nullopt)
{
    auto result = std::make_shared<File>(name, QUrl::fromLocalFile(u"/tmp/"_s + name), nullptr, id);
    result->setType(type);
    return result;
}

// Keeps the order of the rows, so comparing the result checks the sorting along with the ids.
QStringList ids(const QList<ReviewTranslationExportItem> &rows)
{
    QStringList result;
    for (const ReviewTranslationExportItem &row : rows)
        result.append(row.id());
    return result;
}

} // namespace

class TestReviewStatistics : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void averagesCountOnlyJudgedUnits()
    {
        const FilePtr doc = file(u"a.txt"_s, u"A"_s);
        // French holds three judged units and one without a score. The German unit is judged 0,
        // which must not be mistaken for no score.
        const QList<XLIFFUnitContext> units{
            unit(doc, Language::fr, 0, u"x"_s, 7), unit(doc, Language::fr, 1, u"x"_s, 8),
            unit(doc, Language::fr, 2, u"x"_s, 10), unit(doc, Language::fr, 3, u"x"_s),
            unit(doc, Language::de, 4, u"x"_s, 0)};
        // Without a judged unit there is no value at all, so an average of 0 stays distinct from
        // "nothing to average".
        QVERIFY(!ReviewStatistics::averageScore({}));
        // mid(0, 4) takes the French units: (7 + 8 + 10) / 3. The unjudged one enters neither the
        // sum nor the divisor; counted with its -1 the result would be 24 / 4 = 6.
        QCOMPARE(ReviewStatistics::averageScore(units.mid(0, 4)), std::optional(25.0 / 3.0));
        // A unit emptied or left blank counts in no average, whatever score it kept.
        QCOMPARE(ReviewStatistics::averageScore({unit(doc, Language::fr, 0, u"x"_s, 8),
                                                 unit(doc, Language::fr, 1, u" "_s, 0),
                                                 unit(doc, Language::fr, 2, QString(), 2)}),
                 std::optional(8.0));
        const auto stats = ReviewStatistics::perLanguageStats(units);
        QCOMPARE(stats.size(), 2);
        // German comes first although its unit stands last in the input, so the entries do not
        // follow the order of the units.
        QCOMPARE(stats.at(0).language, Language::de);
        QCOMPARE(stats.at(0).avgScore, 0.0);
        // Four French units went in, and the count covers the three with a score.
        QCOMPARE(stats.at(1).count, 3);
        // A language with no judged unit gets no entry, so a reader of the entries needs no case
        // for a missing average.
        QVERIFY(ReviewStatistics::perLanguageStats({unit(doc, Language::fr, 0, u"x"_s)}).isEmpty());
    }

    void failedRule()
    {
        const FilePtr doc = file(u"a.txt"_s, u"A"_s);
        // An untranslated unit fails without any score. For translated ones the threshold itself
        // passes: against 8, a score of 7 fails and 8 does not.
        QVERIFY(ReviewStatistics::isFailed(unit(doc, Language::de, 0, QString()), 8));
        QVERIFY(ReviewStatistics::isFailed(unit(doc, Language::de, 0, u"x"_s, 7), 8));
        QVERIFY(!ReviewStatistics::isFailed(unit(doc, Language::de, 0, u"x"_s, 8), 8));
        // A blank translation is none, whatever score it kept.
        QVERIFY(ReviewStatistics::isFailed(unit(doc, Language::de, 0, u" "_s, 9), 8));
    }

    void percentagesAreExact_data()
    {
        QTest::addColumn<qint64>("part");
        QTest::addColumn<qint64>("whole");
        QTest::addColumn<qint64>("rounded");
        QTest::addColumn<qint64>("truncated");
        // 0.575 and 0.29 have no exact binary form: through floating point they lose a per cent.
        QTest::newRow("23 of 40") << qint64(23) << qint64(40) << qint64(58) << qint64(57);
        QTest::newRow("29 of 100") << qint64(29) << qint64(100) << qint64(29) << qint64(29);
        // 1 of 200 is 0.5 per cent: the half is rounded up to 1 and cut off to 0.
        QTest::newRow("a half of one per cent") << qint64(1) << qint64(200) << qint64(1) << qint64(0);
        QTest::newRow("one third") << qint64(1) << qint64(3) << qint64(33) << qint64(33);
        QTest::newRow("two thirds") << qint64(2) << qint64(3) << qint64(67) << qint64(66);
        // 99.9 per cent rounds to 100 though one unit is left; only the truncated figure, 99,
        // still shows that the whole is not reached.
        QTest::newRow("all but one of many") << qint64(999) << qint64(1000) << qint64(100) << qint64(99);
        QTest::newRow("all") << qint64(40) << qint64(40) << qint64(100) << qint64(100);
        // A whole of 0 gives 0 in both functions instead of a division by zero.
        QTest::newRow("nothing to count") << qint64(0) << qint64(0) << qint64(0) << qint64(0);
    }
    // Qt Test pairs this slot with percentagesAreExact_data by name and runs it once per row. The
    // fetched names and types must match the columns declared there.
    void percentagesAreExact()
    {
        QFETCH(qint64, part);
        QFETCH(qint64, whole);
        QFETCH(qint64, rounded);
        QFETCH(qint64, truncated);
        QCOMPARE(ReviewStatistics::roundedPercentage(part, whole), rounded);
        QCOMPARE(ReviewStatistics::truncatedPercentage(part, whole), truncated);
    }

    void exportRowsFoldAppStoreFieldsAndSort()
    {
        const FilePtr markdown = file(u"notes.md"_s, u"MD"_s);
        const FilePtr description =
            file(u"description.json"_s, u"DESC"_s, Constants::TextMimeType::appStoreConnect);
        const FilePtr keywords = file(u"keywords.json"_s, u"KEY"_s, Constants::TextMimeType::appStoreConnect);
        // German has two description units and one for the keywords, which makes the 3 expected of
        // the asc-de row. The second Markdown unit is blank, so that row counts 1 of its 2 units
        // as translated.
        const QList<XLIFFUnitContext> units{
            unit(description, Language::de, 0, u"Toll"_s),  unit(description, Language::de, 1, u"App"_s),
            unit(description, Language::fr, 0, u"Super"_s), unit(markdown, Language::de, 0, u"Titel"_s),
            unit(markdown, Language::de, 1, u"   "_s),      unit(keywords, Language::de, 0, u"schnell"_s),
            unit(keywords, Language::fr, 0, QString())};

        const QList<ReviewTranslationExportItem> rows = ReviewStatistics::exportItems(units);
        // The App Store rows come last although a description unit opens the list.
        QCOMPARE(ids(rows), QStringList({u"MD-de"_s, u"asc-de"_s, u"asc-fr"_s}));
        QCOMPARE(rows.at(0).unitCount(), 1);
        QCOMPARE(rows.at(1).unitCount(), 3);
        // ascFiles is an optional, set on grouped rows. The lists compare shared pointers, so the
        // row must hold these very File objects and not equal copies.
        QCOMPARE(*rows.at(1).ascFiles, QList<FilePtr>({description, keywords}));
        // The keywords hold no French translation: the French texts are one row, incomplete.
        QCOMPARE(*rows.at(2).ascFiles, QList<FilePtr>({description, keywords}));
        QCOMPARE(rows.at(2).unitCount(), 1);
        QCOMPARE(rows.at(2).untranslatedCount, 1);
        QCOMPARE(rows.at(1).displayName(), u"App Store Metadata"_s);
        QCOMPARE(rows.at(0).displayName(), u"notes_German.md"_s);

        // Sorted by file name, byte order first, then by language tag.
        const FilePtr b = file(u"b.txt"_s, u"B"_s);
        const FilePtr a = file(u"a.md"_s, u"A"_s);
        // Documents and languages are interleaved, so leaving the input order as it is would not
        // pass.
        const QList<XLIFFUnitContext> plain{
            unit(b, Language::fr, 0, u"x"_s), unit(a, Language::fr, 0, u"x"_s),
            unit(b, Language::de, 0, u"x"_s), unit(a, Language::de, 0, u"x"_s)};
        QCOMPARE(ids(ReviewStatistics::sortedExportItems(plain)),
                 QStringList({u"A-de"_s, u"A-fr"_s, u"B-de"_s, u"B-fr"_s}));
        // "Z" has a lower code than "a" (0x5A against 0x61), so "Zeta" comes first; a comparison
        // by locale or without case would put "alpha" first. A text that is the start of another,
        // as "fr" is of "fr-CA", comes before it.
        QVERIFY(ReviewStatistics::exactTextLess(u"Zeta"_s, u"alpha"_s));
        QVERIFY(ReviewStatistics::exactTextLess(u"fr"_s, u"fr-CA"_s));
    }

    // A row's content is what its translations are: the same however the units were counted and
    // whatever else changed, another once a translation does. It is stored to be compared in a
    // later start, so it is the same in every build.
    void exportRowsTellTheirContent()
    {
        const FilePtr notes = file(u"notes.txt"_s, u"N"_s);
        const FilePtr description =
            file(u"description.json"_s, u"DESC"_s, Constants::TextMimeType::appStoreConnect);
        const FilePtr keywords = file(u"keywords.json"_s, u"KEY"_s, Constants::TextMimeType::appStoreConnect);
        // The positions matter below: 0 and 1 make the notes row, which comes first, and 2 and 3
        // make the App Store row, which comes last, with the keywords still untranslated.
        const QList<XLIFFUnitContext> units{
            unit(notes, Language::de, 0, u"Hallo"_s), unit(notes, Language::de, 1, u"Welt"_s),
            unit(description, Language::de, 0, u"Toll"_s), unit(keywords, Language::de, 0, QString())};
        const auto contents = [](const QList<ReviewTranslationExportItem> &rows) {
            QStringList result;
            for (const ReviewTranslationExportItem &row : rows)
                result.append(row.content);
            return result;
        };
        const QStringList before = contents(ReviewStatistics::exportItems(units));
        QCOMPARE(before.size(), 2);
        QVERIFY(!before.first().isEmpty() && before.first() != before.last());

        // Counted file by file as the export step reads them, the fields in another order.
        ReviewStatistics::ExportTally tally;
        // Each inner list is one read with a tally of its own, merged into the total afterwards.
        // The keywords (3) come before the description (2), so the App Store row's content must
        // not depend on which field was counted first.
        for (const QList<qsizetype> &read :
             {QList<qsizetype>{3}, QList<qsizetype>{2}, QList<qsizetype>{0, 1}}) {
            ReviewStatistics::ExportTally one;
            for (const qsizetype index : read) {
                const XLIFFUnitContext &row = units.at(index);
                one.add(row.file(), row.targetLanguage(), row.originalText, row.translatedText, row.failure,
                        row.failedChecks);
            }
            tally.add(one);
        }
        QStringList counted = contents(tally.items());
        // The tally met the rows in another order than exportItems did, so both sides are sorted
        // and only the contents are compared.
        counted.sort();
        QStringList sorted = before;
        sorted.sort();
        QCOMPARE(counted, sorted);

        // A score is not content; a translation is, and so is a translation no longer failed.
        QList<XLIFFUnitContext> judged = units;
        judged[0].score = 3;
        QCOMPARE(contents(ReviewStatistics::exportItems(judged)), before);
        for (const auto &[index, translation] : {std::pair{1, u"Welt!"_s}, std::pair{3, u"schnell"_s}}) {
            QList<XLIFFUnitContext> edited = units;
            edited[index].translatedText = translation;
            const QStringList after = contents(ReviewStatistics::exportItems(edited));
            // Editing unit 1 must change the first row and leave the last alone; editing unit 3
            // must do the reverse. Both checks compare "unchanged" with what the index leads one
            // to expect.
            QCOMPARE(after.first() == before.first(), index != 1);
            QCOMPARE(after.last() == before.last(), index == 1);
        }
        QList<XLIFFUnitContext> failed = units;
        // The unit keeps its text "Welt" and gains only a failure, and that alone must give the
        // row another content.
        failed[1].failure = u"quota"_s;
        QVERIFY(contents(ReviewStatistics::exportItems(failed)).first() != before.first());

        ContentHash hash;
        hash.add(u"Hallo Welt"_s);
        // The value is fixed because stored contents are compared with new ones: a change to the
        // hash would make unchanged rows look changed.
        QCOMPARE(hash.text(), u"577e03e88bbf15a6"_s);
        // Both sequences join to "abc". The hash must take in where one text ends, or words moving
        // from one field to the next would go unnoticed.
        ContentHash joined;
        joined.add(u"ab"_s);
        joined.add(u"c"_s);
        ContentHash split;
        split.add(u"a"_s);
        split.add(u"bc"_s);
        QVERIFY(joined.value() != split.value());
    }

    // A document whose job failed as a whole, or whose every unit failed, keeps its row as not
    // translated, with each distinct reason once; units with nothing to translate make no row.
    void exportRowsKeepDocumentsWithoutTranslation()
    {
        const FilePtr guide = file(u"guide.md"_s, u"G"_s);
        const FilePtr notes = file(u"notes.txt"_s, u"N"_s);
        const FilePtr blank = file(u"blank.txt"_s, u"B"_s);
        XLIFFUnitContext quota = unit(guide, Language::fr, 1, QString());
        quota.failure = u"quota"_s;
        // A failed unit that still holds an earlier text counts as untranslated: the failure
        // outweighs the text.
        XLIFFUnitContext stale = unit(guide, Language::fr, 2, u"earlier text"_s);
        stale.failure = u"quota"_s;
        XLIFFUnitContext cut = unit(guide, Language::fr, 3, QString());
        cut.failure = u"cut off"_s;
        // Built directly because unit() would give it the source "source"; here the source is
        // blank.
        XLIFFUnitContext empty(blank, Language::de, 0, 0, u"  "_s, QString(), u"0"_s);
        const QList<XLIFFUnitContext> units{unit(guide, Language::de, 0, QString()),
                                            unit(guide, Language::de, 1, QString()),
                                            unit(notes, Language::de, 0, u"Hallo"_s),
                                            quota,
                                            stale,
                                            cut,
                                            empty};

        const QList<ReviewTranslationExportItem> rows = ReviewStatistics::exportItems(units);
        // Rows stand in the order their units first came; sorting by file name would put G-fr
        // before N-de. The blank document has no row.
        QCOMPARE(ids(rows), QStringList({u"G-de"_s, u"N-de"_s, u"G-fr"_s}));
        struct Expected
        {
            qint64 translated;
            qint64 untranslated;
            QStringList failures;
        };
        // The French guide has three failed units but two reasons, since "quota" occurs twice. The
        // German guide has no translation and no reason recorded, so its list is empty.
        const QList<Expected> expected{{0, 2, {}}, {1, 0, {}}, {0, 3, {u"quota"_s, u"cut off"_s}}};
        // The comparison of ids above ends the test when the number of rows differs, so
        // expected.at(i) stays in range here.
        for (qsizetype i = 0; i < rows.size(); ++i) {
            QCOMPARE(rows.at(i).unitCount(), expected.at(i).translated);
            QCOMPARE(rows.at(i).untranslatedCount, expected.at(i).untranslated);
            QCOMPARE(rows.at(i).totalCount(), expected.at(i).translated + expected.at(i).untranslated);
            QCOMPARE(rows.at(i).isComplete(), expected.at(i).untranslated == 0);
            QCOMPARE(rows.at(i).failures, expected.at(i).failures);
        }
    }
};

QTEST_GUILESS_MAIN(TestReviewStatistics)
#include "tst_ReviewStatistics.moc"
