/*
 * Runs AppStoreConnectXLIFFStrategy over small JSON files that hold one store field each, and
 * checks the whole round trip. writeXLIFF cuts the field's text into translation units, writes
 * them to a working file and leaves a skeleton with a placeholder for each unit. The tests then
 * edit targets in that working file and read the result back in two ways: exportContents gives
 * JSON bytes, while assembleField gives the field name and plain text. Both put the source where a
 * unit has no translation, but assembleField returns nothing when no unit has one.
 */
#include "Drellin/Models/File.h"
#include "Drellin/Utilities/SortedJSONWriter.h"
#include "Drellin/Utilities/XLIFFStrategies/AppStoreConnectXLIFFStrategy.h"
#include "JSONFormatsTestSupport.h"

#include <QUrl>

using namespace JSONFormatsTestSupport;
using Constants::Language;
using Constants::TokenUnit;

namespace {

using Units = QList<std::pair<QString, QString>>; // id, source

// Builds the input shape, an object with a "field" and a "text" member. The same helper builds the
// expected skeleton, because a skeleton is this JSON with placeholders in its text, so the two can
// be compared byte for byte.
QByteArray fieldFile(const QString &field, const QString &text)
{
    return SortedJSONWriter::write(QJsonObject{{"field", field}, {"text", text}});
}

} // namespace

class TestAppStoreConnectXLIFFStrategy : public QObject
{
    Q_OBJECT

private:
    // Holds the sources and working files of all tests in this class, so names must not clash
    // between tests. Skeletons go to the folder of SkeletonService instead.
    QTemporaryDir m_dir;
    // Raised before each use to give every data row its own file id, and with it its own working
    // file and skeleton.
    int m_sequence{0};

private Q_SLOTS:
    void cutsTheFieldIntoUnits_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        // An empty optional leaves the choice of unit to the strategy; the whatsNew row shows that
        // it then cuts into sentences.
        QTest::addColumn<std::optional<TokenUnit>>("tokenUnit");
        QTest::addColumn<Units>("expected");
        QTest::addColumn<QString>("skeleton");

        // The document unit skips trimming: both spaces on either side of "Word" stay in the
        // source, so the skeleton is the bare placeholder.
        QTest::newRow("document keeps the text as read")
            << "description"
            << "  Word  " << std::optional(TokenUnit::document) << Units{{"description:1", "  Word  "}}
            << "%%%description:1%%%";
        // The paragraph of white space between "Two" and "Three" is dropped without using up a
        // number, so "Three" gets 3. Whatever the number of line breaks in the input, the skeleton
        // joins paragraphs with exactly two.
        QTest::newRow("paragraphs trimmed, one empty line between")
            << "promotionalText"
            << " One \n\n\nTwo\n\n\n  \n\n\nThree " << std::optional(TokenUnit::paragraph)
            << Units{{"promotionalText:1", "One"},
                     {"promotionalText:2", "Two"},
                     {"promotionalText:3", "Three"}}
            << "%%%promotionalText:1%%%\n\n%%%promotionalText:2%%%\n\n%%%promotionalText:3%%%";
        // Ids are paragraph.sentence. A single line break does not start a paragraph, so "New
        // icons." is 1.3, and the break stays inside unit 1.2, which is why no separator stands
        // between those two placeholders. The space after "Fixed a crash." and the two trailing
        // spaces belong to no unit and are kept in the skeleton.
        QTest::newRow("sentences count on across the lines of a paragraph")
            << "whatsNew"
            << "Fixed a crash. Faster sync.\nNew icons.\n\n  \n\nThanks!  " << std::optional<TokenUnit>()
            << Units{{"whatsNew:1.1", "Fixed a crash."},
                     {"whatsNew:1.2", "Faster sync.\n"},
                     {"whatsNew:1.3", "New icons."},
                     {"whatsNew:2.1", "Thanks!"}}
            << "%%%whatsNew:1.1%%% %%%whatsNew:1.2%%%%%%whatsNew:1.3%%%\n\n%%%whatsNew:2.1%%%  ";
        QTest::newRow("unknown field key has no note")
            << "subtitle"
            << "Hi." << std::optional(TokenUnit::sentence) << Units{{"subtitle:1.1", "Hi."}}
            << "%%%subtitle:1.1%%%";
    }

    void cutsTheFieldIntoUnits()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(std::optional<TokenUnit>, tokenUnit);
        QFETCH(Units, expected);
        QFETCH(QString, skeleton);

        const QString fileId = QStringLiteral("ASC%1").arg(++m_sequence);
        const QString source =
            writeFile(m_dir, QStringLiteral("AppStore-%1-abcd1234.json").arg(field), fieldFile(field, text));
        const QString output = workingFile(m_dir, fileId, Language::de);
        QCOMPARE(AppStoreConnectXLIFFStrategy().writeXLIFF(QUrl::fromLocalFile(source),
                                                           QUrl::fromLocalFile(output), Language::enUS,
                                                           Language::de, tokenUnit),
                 int(expected.size()));

        const XLIFFFile file = readWorkingFile(output);
        QCOMPARE(file.original, QFileInfo(source).fileName());
        // The strategy is given only the two URLs, so the id must come from the output name:
        // ASC1_de.xliff leads to the skeleton ASC1.json.
        QCOMPARE(file.externalSkeletonHref, std::optional<QString>(fileId + QStringLiteral(".json")));
        QCOMPARE(file.body.translationUnits.size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i) {
            QCOMPARE(file.body.translationUnits[i].id, expected[i].first);
            QCOMPARE(file.body.translationUnits[i].source, expected[i].second);
            QCOMPARE(file.body.translationUnits[i].note, AppStoreConnectXLIFFStrategy::fieldNote(field));
        }
        const QString skeletonPath =
            SkeletonService::shared().resolveSkeletonURL(*file.externalSkeletonHref).toLocalFile();
        QCOMPARE(FileAccess::readAll(skeletonPath), fieldFile(field, skeleton));

        // Untranslated, the export rebuilds the field from its sources.
        const QJsonObject exported =
            parseObject(AppStoreConnectXLIFFStrategy().exportContents(QUrl::fromLocalFile(output)));
        // The export has the field's own name as its single key, unlike the input with its "field"
        // and "text" members.
        QCOMPARE(exported.keys(), QStringList{field});
    }

    void notesNameTheField()
    {
        QCOMPARE(AppStoreConnectXLIFFStrategy::fieldNote("keywords"),
                 std::optional<QString>(
                     "App Store keywords. Comma-separated keywords for App Store search optimization."));
        QCOMPARE(AppStoreConnectXLIFFStrategy::fieldNote("whatsNew"),
                 std::optional<QString>(
                     "App Store 'What's New' text. Release notes describing changes in this version."));
        QCOMPARE(AppStoreConnectXLIFFStrategy::fieldNote("subtitle"), std::optional<QString>());
    }

    // Text of nothing but white space yields zero units, and then neither a working file nor a
    // skeleton may be left behind.
    void blankTextGivesNothing()
    {
        const QString source =
            writeFile(m_dir, "AppStore-keywords-blank.json", fieldFile("keywords", " \n\n \n"));
        const QString output = workingFile(m_dir, "BLANK", Language::de);
        QCOMPARE(AppStoreConnectXLIFFStrategy().writeXLIFF(QUrl::fromLocalFile(source),
                                                           QUrl::fromLocalFile(output), Language::enUS,
                                                           Language::de, std::nullopt),
                 0);
        QVERIFY(!QFile::exists(output));
        // The lookup matches by prefix, so ids such as BLANKTARGET1 would be found too. Qt Test
        // runs slots in the order they are declared, so this test has to stay above
        // aBlankTargetIsNoTranslation.
        QVERIFY(skeletonFiles("BLANK").isEmpty());
    }

    void exportsAndAssemblesTheTranslatedField()
    {
        const QString source =
            writeFile(m_dir, "AppStore-description-1.json",
                      fieldFile("description", "Plan trips. Share them.\n\nWorks offline/online."));
        const QString output = workingFile(m_dir, "FIELD", Language::ja);
        QCOMPARE(AppStoreConnectXLIFFStrategy().writeXLIFF(QUrl::fromLocalFile(source),
                                                           QUrl::fromLocalFile(output), Language::enUS,
                                                           Language::ja, std::nullopt),
                 3);

        File file("AppStore-description-1.json", QUrl::fromLocalFile(source));
        file.setType(Constants::TextMimeType::appStoreConnect);
        file.xliffPaths().insert(Language::ja, QUrl::fromLocalFile(output));
        // Nothing translated yet: nothing to push.
        QCOMPARE(AppStoreConnectXLIFFStrategy::assembleField(file, Language::ja),
                 std::optional<AppStoreConnectXLIFFStrategy::AssembledField>());

        // Unit 1.2 is left out on purpose, so "Share them." must show up in its source form
        // between the two translations.
        setTargets(output,
                   {{"description:1.1", "旅行を計画。"}, {"description:2.1", "オフライン/オンライン。"}});
        const QByteArray exported =
            AppStoreConnectXLIFFStrategy().exportContents(QUrl::fromLocalFile(output));
        // Pins the exact bytes, including the spaces around the colon, the escaped slash and the
        // missing final line break. The assembled text below has a plain slash, since it is not
        // JSON.
        QCOMPARE(
            exported,
            QByteArray(
                "{\n  \"description\" : \"旅行を計画。 Share them.\\n\\nオフライン\\/オンライン。\"\n}"));

        const auto assembled = AppStoreConnectXLIFFStrategy::assembleField(file, Language::ja);
        QVERIFY(assembled);
        QCOMPARE(assembled->field, QStringLiteral("description"));
        QCOMPARE(assembled->text, QStringLiteral("旅行を計画。 Share them.\n\nオフライン/オンライン。"));

        // No working file is registered for Korean, so there is nothing to assemble.
        QCOMPARE(AppStoreConnectXLIFFStrategy::assembleField(file, Language::ko),
                 std::optional<AppStoreConnectXLIFFStrategy::AssembledField>());
        // Same source and same translated working file as above; only the type differs, and that
        // alone makes assembleField return nothing.
        File plain("notes.txt", QUrl::fromLocalFile(source));
        plain.setType(Constants::TextMimeType::plain);
        plain.xliffPaths().insert(Language::ja, QUrl::fromLocalFile(output));
        QCOMPARE(AppStoreConnectXLIFFStrategy::assembleField(plain, Language::ja),
                 std::optional<AppStoreConnectXLIFFStrategy::AssembledField>());
    }

    // A blank target (emptied in review, or white space only) is no translation: a field none of
    // whose units holds one is not sent, and a field sent or exported has the source in its place.
    void aBlankTargetIsNoTranslation_data()
    {
        QTest::addColumn<QString>("blank");
        QTest::newRow("empty") << QString();
        QTest::newRow("space") << QStringLiteral(" ");
        QTest::newRow("line breaks") << QStringLiteral("\n\n");
    }

    void aBlankTargetIsNoTranslation()
    {
        QFETCH(QString, blank);
        const QString fileId = QStringLiteral("BLANKTARGET") + QString::number(++m_sequence);
        const QString source = writeFile(m_dir, "AppStore-promotionalText-" + fileId + ".json",
                                         fieldFile("promotionalText", "Plan trips. Share them."));
        const QString output = workingFile(m_dir, fileId, Language::de);
        QCOMPARE(AppStoreConnectXLIFFStrategy().writeXLIFF(QUrl::fromLocalFile(source),
                                                           QUrl::fromLocalFile(output), Language::enUS,
                                                           Language::de, std::nullopt),
                 2);
        File file("AppStore-promotionalText.json", QUrl::fromLocalFile(source));
        file.setType(Constants::TextMimeType::appStoreConnect);
        file.xliffPaths().insert(Language::de, QUrl::fromLocalFile(output));

        setTargets(output, {{"promotionalText:1.1", blank}, {"promotionalText:1.2", blank}});
        QCOMPARE(AppStoreConnectXLIFFStrategy::assembleField(file, Language::de),
                 std::optional<AppStoreConnectXLIFFStrategy::AssembledField>());

        // setTargets leaves units it is not given as they are, so 1.1 still has the blank target
        // from the step before. One real translation is enough for the field to be assembled, with
        // "Plan trips." standing in for the blank.
        setTargets(output, {{"promotionalText:1.2", QStringLiteral("Teile sie.")}});
        const auto assembled = AppStoreConnectXLIFFStrategy::assembleField(file, Language::de);
        QVERIFY(assembled);
        QCOMPARE(assembled->text, QStringLiteral("Plan trips. Teile sie."));
        QCOMPARE(AppStoreConnectXLIFFStrategy().exportContents(QUrl::fromLocalFile(output)),
                 QByteArray("{\n  \"promotionalText\" : \"Plan trips. Teile sie.\"\n}"));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The .moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestAppStoreConnectXLIFFStrategy)
#include "tst_AppStoreConnectXLIFFStrategy.moc"
