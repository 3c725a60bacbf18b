// The preview's document after one unit's text was saved: changed in place of being built again
// from the working file, it must be the document a build from the changed units gives.
#include "Drellin/Services/SkeletonService.h"
#include "Drellin/ViewModels/PreviewDocument.h"
#include "Drellin/Utilities/FileAccess.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using Constants::TextMimeType;

namespace {

const QList<XLIFFTranslationUnit> units{
    {u"1"_s, u"First sentence. "_s, u"Erster Satz. "_s, std::nullopt},
    {u"2"_s, u"Second. "_s, std::nullopt, std::nullopt},
    {u"3"_s, u"Third."_s, u"Dritter."_s, std::nullopt},
    // Not in the skeleton: a document with one shows it nowhere.
    {u"4"_s, u"Left out."_s, u"Weggelassen."_s, std::nullopt},
};

PreviewDocument::UnitTexts textsOf(const QString &id)
{
    for (const XLIFFTranslationUnit &unit : units) {
        if (unit.id == id)
            return {unit.source, unit.target};
    }
    return {};
}

} // namespace

class TestPreviewDocument : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        const QString skeleton = SkeletonService::shared().skeletonsDirectory().toLocalFile() + u"/notes.skl"_s;
        QVERIFY(QDir().mkpath(QFileInfo(skeleton).path()));
        FileAccess::writeAtomically(skeleton, "# Notes\n\n%%%1%%%%%%2%%%\n\n%%%3%%%\n");
    }

    void aChangedUnitGivesTheDocumentItsUnitsBuild_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("skeleton");
        QTest::addColumn<QString>("unitId");
        QTest::addColumn<bool>("source");
        QTest::addColumn<QString>("text");
        // Whether the document can be changed in place; when not, it is built again.
        QTest::addColumn<bool>("changed");
        const int plain = int(TextMimeType::plain);
        const int markdown = int(TextMimeType::markdown);
        QTest::newRow("translation") << plain << false << u"1"_s << false << u"Ganz neu\u00a0gesagt. "_s << true;
        QTest::newRow("a first translation") << plain << false << u"2"_s << false << u"Zweitens."_s << true;
        QTest::newRow("the source of an untranslated unit") << plain << false << u"2"_s << true << u"Two. "_s << true;
        QTest::newRow("the source of a translated unit") << plain << false << u"1"_s << true << u"One."_s << true;
        QTest::newRow("the same translation") << plain << false << u"3"_s << false << u"Dritter."_s << true;
        QTest::newRow("skeleton: translation") << plain << true << u"3"_s << false << u"Der dritte."_s << true;
        QTest::newRow("skeleton: a first translation") << plain << true << u"2"_s << false << u"Zwei."_s << true;
        QTest::newRow("skeleton: a unit it leaves out") << plain << true << u"4"_s << false << u"Fort."_s << true;
        QTest::newRow("markdown: source") << markdown << false << u"3"_s << true << u"The third one."_s << true;
        QTest::newRow("app store fields") << int(TextMimeType::appStoreConnect) << false << u"1"_s << false
                                          << u"Eins."_s << true;
        // An emptied or blank translation is none: the unit shows its source, as the export writes it.
        QTest::newRow("translation emptied") << plain << false << u"1"_s << false << QString() << true;
        QTest::newRow("skeleton: translation made blank")
            << plain << true << u"3"_s << false << u"  "_s << true;
        // An empty source has a range or none by the kind's rules.
        QTest::newRow("markdown: source emptied") << markdown << false << u"2"_s << true << QString() << false;
        // A Google Docs document prefixes its units and leaves some out by their source.
        QTest::newRow("google doc") << int(TextMimeType::googleDoc) << false << u"1"_s << false << u"Eins."_s
                                    << false;
    }

    void aChangedUnitGivesTheDocumentItsUnitsBuild()
    {
        QFETCH(int, kind);
        QFETCH(bool, skeleton);
        QFETCH(QString, unitId);
        QFETCH(bool, source);
        QFETCH(QString, text);
        QFETCH(bool, changed);
        const auto fileType = TextMimeType(kind);
        const std::optional<QString> href = skeleton ? std::optional(u"notes.skl"_s) : std::nullopt;
        const auto shown = PreviewDocument::build(units, fileType, u"notes.txt"_s, href);
        QCOMPARE(shown->translation.fullText.startsWith(u"# Notes"_s), skeleton);

        QList<XLIFFTranslationUnit> after = units;
        for (XLIFFTranslationUnit &unit : after) {
            if (unit.id == unitId)
                (source ? unit.source : unit.target.emplace()) = text;
        }
        PreviewDocument::UnitTexts texts = textsOf(unitId);
        (source ? texts.source : texts.target.emplace()) = text;
        const auto document = shown->withUnitTexts(fileType, unitId, textsOf(unitId), texts);
        QCOMPARE(bool(document), changed);
        if (!document)
            return;
        const auto built = PreviewDocument::build(after, fileType, u"notes.txt"_s, href);
        QCOMPARE(document->translation, built->translation);
        QCOMPARE(document->source, built->source);
        QCOMPARE(document->untranslated, built->untranslated);
        QCOMPARE(document->unitCount, built->unitCount);
        // What the change leaves as it was is the shown document's, not a copy.
        for (const bool useSource : {false, true}) {
            if (document->reading(useSource) == shown->reading(useSource))
                QVERIFY(document->reading(useSource).fullText.isSharedWith(shown->reading(useSource).fullText));
        }
    }

    // Told a unit held a text its range does not show, the document cannot be changed in place.
    void aRangeHoldingAnotherTextIsNotChanged()
    {
        const auto shown = PreviewDocument::build(units, TextMimeType::plain, u"notes.txt"_s, std::nullopt);
        PreviewDocument::UnitTexts before{u"First sentence. "_s, u"Ein anderer Satz. "_s};
        PreviewDocument::UnitTexts after{before.source, u"Neu."_s};
        QVERIFY(!shown->withUnitTexts(TextMimeType::plain, u"1"_s, before, after));
        // Without a translation the unit shows its source, so the shown one is not its text.
        before.target.reset();
        QVERIFY(!shown->withUnitTexts(TextMimeType::plain, u"1"_s, before, after));
    }
};

QTEST_MAIN(TestPreviewDocument)
#include "tst_PreviewDocument.moc"
