/*
 * Checks the case-insensitive search of review units, first on UnitSearch alone, over a table of
 * texts and queries and then over the Unicode code points, and afterwards through the two review
 * view models. Qt Test runs a slot once for each row its _data slot adds, and QFETCH looks the
 * columns up by name, so names and types must agree in both. The last test writes one small
 * working file, loads it into both view models and compares the unit ids each of them leaves for
 * the same query.
 */
#include "Drellin/ViewModels/ReviewTranslationsViewModel.h"
#include "Drellin/ViewModels/UnifiedReviewViewModel.h"
#include "Drellin/ViewModels/UnitSearch.h"
#include "ViewModels/ReviewFixtures.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace ReviewFixtures;
using Language = Constants::Language;

class TestUnitSearch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A text matches when its lower case holds the query's lower case, as QString::toLower makes
    // both: letters of any script, nothing folded further than that.
    void matchesAsLowerCasing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("matches");
        QTest::newRow("empty query") << u"Apfel"_s << QString() << true;
        QTest::newRow("empty text") << QString() << u"a"_s << false;
        QTest::newRow("ASCII, either case") << u"Apple PIE"_s << u"aPPLE pie"_s << true;
        QTest::newRow("ASCII, not held") << u"Apple pie"_s << u"apples"_s << false;
        QTest::newRow("umlaut upper in text") << u"\u00C4pfel und Birnen"_s << u"\u00E4pfel"_s << true;
        QTest::newRow("umlaut upper in query") << u"s\u00E4mtliche \u00E4pfel"_s << u"\u00C4PFEL"_s << true;
        QTest::newRow("umlaut is not its base letter") << u"\u00C4pfel"_s << u"apfel"_s << false;
        QTest::newRow("sharp s is not ss") << u"Stra\u00DFe"_s << u"STRASSE"_s << false;
        // U+1E9E lowers to U+00DF, one letter to one letter, so this matches. The row above would
        // need the sharp s expanded to "ss", which is case folding and not lower-casing.
        QTest::newRow("capital sharp s") << u"STRA\u1E9EE"_s << u"stra\u00DFe"_s << true;
        QTest::newRow("non-breaking space") << u"10\u00A0KM"_s << u"10\u00A0km"_s << true;
        QTest::newRow("non-breaking space is no space") << u"10\u00A0km"_s << u"10 km"_s << false;
        QTest::newRow("space is no non-breaking space") << u"10 km"_s << u"10\u00A0km"_s << false;
        QTest::newRow("Greek") << u"\u039F\u0394\u03A5\u03A3\u03A3\u0395\u03A5\u03A3"_s
                               << u"\u03BF\u03B4\u03C5\u03C3\u03C3"_s << true;
        QTest::newRow("final sigma stays its own letter") << u"\u03A3"_s << u"\u03C2"_s << false;
        QTest::newRow("Cyrillic") << u"\u041C\u041E\u0421\u041A\u0412\u0410"_s
                                  << u"\u043C\u043E\u0441\u043A"_s << true;
        // U+0130 lowers to two characters, i and the combining dot U+0307, so the lowered text is
        // longer than the text. In the next row the dot stands between the i and the s, and plain
        // "istanbul" is not held.
        QTest::newRow("dotted capital I") << u"\u0130stanbul"_s << u"i\u0307stanbul"_s << true;
        QTest::newRow("dotted capital I lowers to two") << u"\u0130stanbul"_s << u"istanbul"_s << false;
        // The text lowers to i, U+0307, i, U+0307, x. The query is found from the second of these
        // on, so a match may begin inside what a single letter lowered to.
        QTest::newRow("after a dotted capital I") << u"\u0130\u0130x"_s << u"\u0307i\u0307X"_s << true;
        // These letters take two UTF-16 units each, which have to be lowered as a pair: U+10400
        // becomes U+10428.
        QTest::newRow("beyond the basic plane")
            << u"\U00010400\U00010401"_s << u"\U00010428\U00010429"_s << true;
        // U+10400 lowers to D801 DC28 while the query is D801 DC29, so only the second unit of the
        // pair tells them apart.
        QTest::newRow("beyond the basic plane, other letter") << u"\U00010400"_s << u"\U00010429"_s << false;
        // The only match starts at the last of the 2000 repeats, at offset 11994, and runs into
        // the heading. At each repeat before it the query fails on its seventh character.
        QTest::newRow("long text") << QString(u"Satz. "_s.repeated(2000) + u"\u00DCBERSCHRIFT"_s)
                                   << u"satz. \u00FCber"_s << true;
    }

    void matchesAsLowerCasing()
    {
        QFETCH(QString, text);
        QFETCH(QString, query);
        QFETCH(bool, matches);
        QCOMPARE(UnitSearch(query).matches(text), matches);
    }

    // Every code point lowers as QString::toLower lowers it: between two marks the lowered text
    // holds exactly that and nothing else.
    void everyCodePointLowersAsToLower()
    {
        for (char32_t code = 0; code <= 0x10FFFF; ++code) {
            // A lone surrogate is not a code point that fromUcs4 could turn into a letter.
            if (QChar::isSurrogate(code))
                continue;
            const QString letter = QString::fromUcs4(&code, 1);
            // The same string serves as text and query. Without the closing mark, a text lowered
            // to more characters than the query would still hold it and pass.
            const QString text = u'<' + letter + u'>';
            // QFAIL leaves the slot, so the first code point that differs is the one reported.
            if (!UnitSearch(text).matches(text))
                QFAIL(qPrintable(
                    u"U+%1 does not lower as QString::toLower"_s.arg(quint32(code), 4, 16, QChar(u'0'))));
        }
    }

    // Both review lists search source, translation and back-translation alike, and find the same
    // units.
    void reviewListsSearchAlike_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("none") << QString() << QStringList{u"1"_s, u"2"_s, u"3"_s, u"4"_s};
        QTest::newRow("source, other case") << u"\u00C4PFEL"_s << QStringList{u"1"_s};
        // "pomme" is held by "Pommes" in unit 1 and by "Une pomme mûre" in unit 2.
        QTest::newRow("translation") << u"pomme"_s << QStringList{u"1"_s, u"2"_s};
        QTest::newRow("back-translation") << u"ripe apple"_s << QStringList{u"2"_s};
        QTest::newRow("non-breaking space") << u"10\u00A0KM"_s << QStringList{u"3"_s};
        QTest::newRow("space") << u"10 km"_s << QStringList{u"4"_s};
        QTest::newRow("not feedback") << u"feedback"_s << QStringList{};
    }

    void reviewListsSearchAlike()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, found);
        QTemporaryDir dir;
        auto file = std::make_shared<File>(u"a.txt"_s, QUrl::fromLocalFile(dir.filePath(u"a.txt"_s)));
        // Each unit is id, source and translation. Units 3 and 4 differ only in the kind of space,
        // which the two space rows rely on.
        file->xliffPaths().insert(
            Language::fr,
            writeWorkingFile(dir.filePath(u"a_fr.xliff"_s), {{{u"1"_s, u"\u00C4pfel"_s, u"Pommes"_s},
                                                              {u"2"_s, u"Birne"_s, u"Une pomme m\u00FBre"_s},
                                                              {u"3"_s, u"10\u00A0km"_s, u"10\u00A0km"_s},
                                                              {u"4"_s, u"10 km"_s, u"10 km"_s}}}));
        // "ripe apple" occurs in this verdict and nowhere in the working file, so that row passes
        // only if both lists search the verdicts too.
        file->qualityScores()[Language::fr].insert(u"2"_s, verdict(u"2"_s, 8, u"A ripe apple"_s));
        auto state = std::make_shared<WizardState>();
        state->setFiles({file});
        state->setSelectedLanguages({Language::fr});

        ReviewTranslationsViewModel list(state, {});
        list.loadUnits();
        UnifiedReviewViewModel review(state);
        review.loadUnits();
        // Both lists load in the background, so the event loop has to turn until they are done.
        // The sizes are compared before a query is set, so that a load that found nothing cannot
        // pass for a search that did.
        QTRY_VERIFY(!list.isLoadingUnits() && !review.isLoadingUnits());
        QCOMPARE(list.allUnits().size(), 4);
        QCOMPARE(review.allUnits().size(), 4);

        list.setSearchQuery(query);
        review.setSearchQuery(query);
        // Ids are kept in list order, so the comparisons below check the order of the units as
        // well.
        const auto idsOf = [](const QList<XLIFFUnitContext> &units) {
            QStringList ids;
            for (const XLIFFUnitContext &unit : units)
                ids.append(unit.xliffUnitId());
            return ids;
        };
        QCOMPARE(idsOf(list.filteredUnits()), found);
        QCOMPARE(idsOf(review.unitsForFile(XLIFFUnitContext::fileIdOf(*file))), found);
    }
};

QTEST_MAIN(TestUnitSearch)
#include "tst_UnitSearch.moc"
