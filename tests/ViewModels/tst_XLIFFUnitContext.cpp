/*
 * Checks how a translation row names itself, when its score counts as a verdict, and which label
 * its unit id yields. The first test fills one row step by step, then feeds the row's own id to
 * the static parser, so building and parsing an id are checked against each other. The label test
 * is data driven and makes a fresh row for each unit id.
 */
#include "Drellin/ViewModels/XLIFFUnitContext.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestXLIFFUnitContext : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void newRowIsNotJudgedAndIdNamesItsPlace()
    {
        const auto file =
            std::make_shared<File>(u"My Doc.txt"_s, QUrl::fromLocalFile(u"/tmp/a-b/My Doc.txt"_s));
        XLIFFUnitContext row(file, Constants::Language::zhHans, 0, 7, u"Hello"_s, u""_s, u"u7"_s);

        // The id joins the file's encoded URL, the language tag, the file index and the unit index
        // with "-"; the space in the file name becomes %20.
        QCOMPARE(row.id(), u"file:///tmp/a-b/My%20Doc.txt-zh-Hans-0-7"_s);
        QCOMPARE(row.fileId(), u"file:///tmp/a-b/My%20Doc.txt"_s);
        QCOMPARE(row.fileName(), u"My Doc.txt"_s);
        QCOMPARE(row.score, -1);
        QVERIFY(!row.isJudged());
        QVERIFY(row.backTranslation.isEmpty() && row.feedback.isEmpty() && row.reasoning.isEmpty());
        QCOMPARE(row.attemptCount, 0);
        row.score = 0;
        // A verdict of a unit that holds no translation is none.
        QVERIFY(!row.isJudged());
        // Blanks alone do not count as a translation, so the score of 0 still gives no verdict.
        row.translatedText = u"  "_s;
        QVERIFY(!row.isJudged());
        row.translatedText = u"Hallo"_s;
        // A score of 0 is a real verdict; it is the initial -1 that means not judged.
        QVERIFY(row.isJudged());

        // The indices are read back from the end, although the URL and the tag hold "-".
        const auto indices = XLIFFUnitContext::indicesFromId(row.id(), Constants::Language::zhHans);
        QVERIFY(indices);
        QCOMPARE(indices->fileIndex, 0);
        QCOMPARE(indices->unitIndex, 7);
        // The parser must be given the language the id was built with; another one yields no
        // indices.
        QVERIFY(!XLIFFUnitContext::indicesFromId(row.id(), Constants::Language::de));
    }

    void variationLabel_data()
    {
        QTest::addColumn<QString>("unitId");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("label");

        // Without "::" there is no label at all, while "::" with nothing usable after it gives a
        // label that is present but empty.
        QTest::newRow("no variation") << u"greeting"_s << false << u""_s;
        QTest::newRow("ends in ::") << u"greeting::"_s << true << u""_s;
        QTest::newRow("plural.one") << u"k::plural.one"_s << true << u"Plural: One"_s;
        // The part after "::" is read as pairs of kind and value, and the resulting labels are
        // joined in order by U+203A.
        QTest::newRow("device then plural")
            << u"k::device.iphone.plural.other"_s << true << u"Device: iPhone \u203A Plural: Other"_s;
        QTest::newRow("device.applewatch") << u"k::device.applewatch"_s << true << u"Device: Apple Watch"_s;
        QTest::newRow("sub._template") << u"k::sub._template"_s << true << u"Template"_s;
        // "sub" uses up the next segment, here "count", as a name that is not shown; reading then
        // goes on with "plural.few".
        QTest::newRow("substitution name consumed")
            << u"k::sub.count.plural.few"_s << true << u"Plural: Few"_s;
        QTest::newRow("plural alone") << u"k::plural"_s << true << u""_s;
        QTest::newRow("device alone") << u"k::device"_s << true << u""_s;
        QTest::newRow("sub alone") << u"k::sub"_s << true << u""_s;
        QTest::newRow("unrecognised") << u"k::variations"_s << true << u""_s;
        // Kinds are matched with their case, so "Plural" is not recognised.
        QTest::newRow("capitalised") << u"k::Plural.One"_s << true << u""_s;
        QTest::newRow("unknown device kept") << u"k::device.vision"_s << true << u"Device: vision"_s;
        QTest::newRow("unknown category kept") << u"k::plural.several"_s << true << u"Plural: several"_s;
        // The empty segment between the two dots is skipped, so "one" still belongs to "plural".
        QTest::newRow("repeated dots") << u"k::plural..one"_s << true << u"Plural: One"_s;
    }

    void variationLabel()
    {
        QFETCH(QString, unitId);
        QFETCH(bool, present);
        QFETCH(QString, label);
        const auto file =
            std::make_shared<File>(u"L.xcstrings"_s, QUrl::fromLocalFile(u"/tmp/L.xcstrings"_s));
        const XLIFFUnitContext row(file, Constants::Language::de, 0, 0, u"s"_s, u"t"_s, unitId);
        const std::optional<QString> result = row.variationLabel();
        QCOMPARE(result.has_value(), present);
        if (present)
            QCOMPARE(*result, label);
    }
};

QTEST_GUILESS_MAIN(TestXLIFFUnitContext)
#include "tst_XLIFFUnitContext.moc"
