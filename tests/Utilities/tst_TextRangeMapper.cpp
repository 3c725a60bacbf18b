/*
 * Checks how translation units become one text plus a range (unit id, start, length) for each unit
 * shown in it. Plain text and Markdown join the units, while the Google Docs mapper also adds
 * list, bullet and heading prefixes and leaves titles out. A flag selects source or target text,
 * and a general entry point picks the mapper by the kind of text. The ranges must fit the joined
 * text exactly, prefixes included, as their positions are worked out by hand here.
 */
#include "Drellin/Utilities/TextRangeMapper.h"

#include <QtTest>

namespace {

XLIFFTranslationUnit unit(const QString &id, const QString &source,
                          std::optional<QString> target = std::nullopt,
                          std::optional<QString> note = std::nullopt)
{
    return XLIFFTranslationUnit{id, source, std::move(target), std::move(note)};
}

// Builds the note through which a unit carries its Google Docs style, such as "gdoc-style:list:0".
std::optional<QString> style(const char *rest)
{
    return QStringLiteral("gdoc-style:") + QLatin1StringView(rest);
}

} // namespace

class TestTextRangeMapper : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void concatenatingMappers()
    {
        // The empty unit 2 keeps a range of length 0 in plain text, but gets no range at all in
        // Markdown.
        const QList units{unit("1", "a"), unit("2", ""), unit("3", "b")};
        QCOMPARE(
            TextRangeMapper::mapPlainText(units, true),
            (TextRangeMapping{"ab", {UnitRange{"1", 0, 1}, UnitRange{"2", 1, 0}, UnitRange{"3", 1, 1}}}));
        QCOMPARE(TextRangeMapper::mapMarkdown(units, true),
                 (TextRangeMapping{"ab", {UnitRange{"1", 0, 1}, UnitRange{"3", 1, 1}}}));
        for (bool useSource : {true, false}) {
            QCOMPARE(TextRangeMapper::mapPlainText({}, useSource), TextRangeMapping{});
            QCOMPARE(TextRangeMapper::mapMarkdown({}, useSource), TextRangeMapping{});
            QCOMPARE(TextRangeMapper::mapGoogleDoc({}, QStringLiteral("Doc.json"), useSource),
                     TextRangeMapping{});
        }
    }

    void mapPicksTheMapperByKind()
    {
        // One set of units tells the mappers apart: Google Docs drops "Doc" as the title and
        // numbers "x", Markdown gives two ranges, and plain text gives three.
        const QList units{unit("1", "Doc\n"), unit("2", ""), unit("3", "x", std::nullopt, style("list:0"))};
        const std::optional<QString> name = QStringLiteral("Doc.json");
        QCOMPARE(TextRangeMapper::map(units, Constants::TextMimeType::googleDoc, name, true).fullText,
                 QStringLiteral("1. x"));
        QCOMPARE(TextRangeMapper::map(units, Constants::TextMimeType::markdown, name, true).unitRanges.size(),
                 2);
        // Kinds without a mapper of their own, and a missing kind, fall back to plain text.
        for (auto kind :
             {std::optional(Constants::TextMimeType::plain),
              std::optional(Constants::TextMimeType::xcstrings), std::optional<Constants::TextMimeType>()}) {
            QCOMPARE(TextRangeMapper::map(units, kind, name, true),
                     TextRangeMapper::mapPlainText(units, true));
        }
    }

    void rangesCountUtf16CodeUnits()
    {
        // Each emoji code point takes two UTF-16 code units. The source of unit 1 is 2 + 1 + 2 = 5
        // long and its target 2 + 2 = 4, so "x" starts at 5 or 4. Unit 2 has no target and shows
        // its source.
        const QList units{unit("1", "\U0001F600 ok", QStringLiteral("\U0001F44D\U0001F3FD")), unit("2", "x")};
        QCOMPARE(TextRangeMapper::mapPlainText(units, true),
                 (TextRangeMapping{"\U0001F600 okx", {UnitRange{"1", 0, 5}, UnitRange{"2", 5, 1}}}));
        QCOMPARE(TextRangeMapper::mapMarkdown(units, false),
                 (TextRangeMapping{"\U0001F44D\U0001F3FDx", {UnitRange{"1", 0, 4}, UnitRange{"2", 4, 1}}}));
    }

    void untranslatedUnits()
    {
        const QList units{unit("1", "src"), unit("2", "x", QStringLiteral("y"), style("list:0"))};
        QCOMPARE(TextRangeMapper::mapPlainText(units, false).fullText, QStringLiteral("srcy"));
        // Where plain text falls back to the source, the Google Docs mapper leaves an untranslated
        // unit out. The range of unit 2 covers the prefix too: "1. " and "y" make 4.
        QCOMPARE(TextRangeMapper::mapGoogleDoc(units, std::nullopt, false),
                 (TextRangeMapping{"1. y", {UnitRange{"2", 0, 4}}}));
    }

    void googleDocPrefixes()
    {
        // Numbers are counted per nesting level. The nested "c" starts at 1 and "d" goes on with
        // 3, but the heading resets the count, so "e" is 1 again. The bullet and the out-of-range
        // heading level 7 do not reset it, so "h" is 2; level 7 also gets no prefix.
        const QList units{unit("1", "a\n", std::nullopt, style("list:0")),
                          unit("2", "b\n", std::nullopt, style("list:0")),
                          unit("3", "c\n", std::nullopt, style("list:1")),
                          unit("4", "d\n", std::nullopt, style("list:0")),
                          unit("5", "H\n", std::nullopt, style("heading:2")),
                          unit("6", "e\n", std::nullopt, style("list:0")),
                          unit("7", "f\n", std::nullopt, style("bullet:1")),
                          unit("8", "g\n", std::nullopt, style("heading:7")),
                          unit("9", "h\n", std::nullopt, style("list:0"))};
        const TextRangeMapping mapping = TextRangeMapper::mapGoogleDoc(units, std::nullopt, true);
        QCOMPARE(mapping.fullText,
                 QStringLiteral("1. a\n2. b\n  1. c\n3. d\n## H\n1. e\n  \u2022 f\ng\n2. h\n"));
        QCOMPARE(mapping.unitRanges.first(), (UnitRange{"1", 0, 5}));
        // The four lines before the heading take 5 + 5 + 7 + 5 = 22 code units, the nested one
        // being longer by its two spaces.
        QCOMPARE(mapping.unitRanges.at(4), (UnitRange{"5", 22, 5}));
    }

    // A level from outside is clamped: a huge one must not make a string of that many spaces.
    void googleDocNestingLevelsAreClamped_data()
    {
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("text");
        QTest::newRow("huge bullet") << "bullet:300000000" << QString(16, u' ') + QStringLiteral("\u2022 x");
        // This number does not fit a 32-bit integer, yet it must end at the deepest level, 8 with
        // two spaces each, and not fall back to 0.
        QTest::newRow("beyond int") << "list:99999999999" << QString(16, u' ') + QStringLiteral("1. x");
        QTest::newRow("negative") << "bullet:-4" << QStringLiteral("\u2022 x");
        QTest::newRow("deepest") << "bullet:8" << QString(16, u' ') + QStringLiteral("\u2022 x");
    }

    void googleDocNestingLevelsAreClamped()
    {
        QFETCH(QString, note);
        QFETCH(QString, text);
        QCOMPARE(TextRangeMapper::mapGoogleDoc({unit("1", "x", std::nullopt, "gdoc-style:" + note)}, std::nullopt, true)
                     .fullText,
                 text);
    }

    void googleDocTitles()
    {
        // Only the first unit is dropped for matching the document name without ".json"; the same
        // text further down is body text and stays.
        const QList units{unit("1", "Report\n"), unit("2", "Body\n"), unit("3", "Report\n")};
        QCOMPARE(TextRangeMapper::mapGoogleDoc(units, QStringLiteral("Report.json"), true).fullText,
                 QStringLiteral("Body\nReport\n"));

        // A unit styled as title also takes the unstyled units after it along, until the heading
        // ends the title. Unstyled text after that heading is kept.
        const QList titled{unit("1", "T", std::nullopt, style("title")), unit("2", "rest of title"),
                           unit("3", "more"), unit("4", "H", std::nullopt, style("heading:1")),
                           unit("5", "after")};
        QCOMPARE(TextRangeMapper::mapGoogleDoc(titled, std::nullopt, true),
                 (TextRangeMapping{"# Hafter", {UnitRange{"4", 0, 3}, UnitRange{"5", 3, 5}}}));
    }
};

QTEST_GUILESS_MAIN(TestTextRangeMapper)
#include "tst_TextRangeMapper.moc"
