/*
 * Tests the service that keeps skeletons, texts with placeholders such as %%%1%%%, in one folder
 * on disk and fills them in again from translation units. The service is a shared object and its
 * state lies in that folder, so the folder is emptied before each test, and the tests judge
 * results by the file names and bytes found there. Input files are written to a separate temporary
 * directory and handed over as URLs. Failures are told apart by exception type, and for the
 * service's own errors by their code.
 */
#include "Drellin/Services/SkeletonError.h"
#include "Drellin/Services/SkeletonService.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Platform/JSONCoding.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using Constants::TextMimeType;

// The macro has to stand at global scope, so it comes before the anonymous namespace; it lets a
// data table carry an optional kind as a column.
Q_DECLARE_METATYPE(std::optional<TextMimeType>)

namespace {

// Without a target the unit counts as untranslated, which the rebuild tests use to reach the
// fallback to the source text.
XLIFFTranslationUnit skeletonUnit(const QString &id, const QString &source,
                          std::optional<QString> target = std::nullopt)
{
    return XLIFFTranslationUnit{id, source, std::move(target), std::nullopt};
}

// Gives the code of the SkeletonError that the operation throws. Exceptions of other types pass
// through and fail the test.
SkeletonError::Code skeletonErrorOf(const std::function<void()> &operation)
{
    try {
        operation();
    } catch (const SkeletonError &error) {
        return error.kind();
    }
    // Reached when nothing was thrown: -1 matches no code the tests expect, so a missing error
    // shows up as a failed comparison.
    return SkeletonError::Code(-1);
}

} // namespace

class TestSkeletonService : public QObject
{
    Q_OBJECT

    SkeletonService &m_service = SkeletonService::shared();
    // Holds input files only, so that the listing of the skeletons folder shows nothing but what a
    // test put there. It lives as long as the test object, and a name used twice is overwritten.
    QTemporaryDir m_dir;

    QString folder() { return m_service.skeletonsDirectory().toLocalFile(); }

    // Sorted by name, so that tests can compare whole lists. Hidden files are asked for
    // explicitly, as a plain file listing would pass over .hidden in the deletion test.
    QStringList stored() { return QDir(folder()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

    QUrl write(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        FileAccess::writeAtomically(path, bytes);
        return QUrl::fromLocalFile(path);
    }

private Q_SLOTS:
    // Qt Test calls this before every test function and again before every data row, so no row
    // sees files of the one before.
    void init() { m_service.cleanupAllSkeletons(); }

    void folderIsInTheApplicationData()
    {
        QCOMPARE(folder(), QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                               QStringLiteral("/com.quelvorn.app/skeletons"));
        QVERIFY(QFileInfo(folder()).isDir());
    }

    void storing()
    {
        const QUrl first = m_service.storeSkeletonContent(QStringLiteral("one %%%1%%%"), QStringLiteral("F"),
                                                          QStringLiteral("txt"));
        QCOMPARE(first, QUrl::fromLocalFile(folder() + QStringLiteral("/F.txt")));
        // The same id and extension give the same path, so the second store replaces the first;
        // the ü comes out as the two UTF-8 bytes C3 BC.
        m_service.storeSkeletonContent(QStringLiteral("two \u00FC"), QStringLiteral("F"),
                                       QStringLiteral("txt"));
        QCOMPARE(FileAccess::readAll(first.toLocalFile()), QByteArray("two \xC3\xBC"));
        // An empty extension adds no dot: the file is G, not "G.".
        QCOMPARE(m_service.storeSkeletonContent(QStringLiteral("x"), QStringLiteral("G"), QString()),
                 QUrl::fromLocalFile(folder() + QStringLiteral("/G")));

        const QUrl copy = m_service.storeSkeletonFile(write(QStringLiteral("cat.xcstrings"), "{\"a\":1}"),
                                                      QStringLiteral("H"));
        QCOMPARE(FileAccess::readAll(copy.toLocalFile()), QByteArray("{\"a\":1}"));
        // A copied file takes its extension from the source file. This source has none, so the
        // copy is named H and stands beside H.xcstrings instead of replacing it.
        m_service.storeSkeletonFile(write(QStringLiteral("noext"), "raw"), QStringLiteral("H"));
        QCOMPARE(stored(), (QStringList{"F.txt", "G", "H", "H.xcstrings"}));
        QVERIFY_THROWS_EXCEPTION(
            FileAccessError, m_service.storeSkeletonFile(QUrl::fromLocalFile(m_dir.filePath("missing.json")),
                                                         QStringLiteral("H")));
        // The failed copy of a missing source must leave the earlier copy under the same id
        // untouched.
        QCOMPARE(FileAccess::readAll(folder() + QStringLiteral("/H.xcstrings")), QByteArray("{\"a\":1}"));
    }

    void manifests()
    {
        QCOMPARE(m_service.manifestURL(QStringLiteral("D")), std::nullopt);
        const QList<ManifestEntry> entries{
            ManifestEntry{QStringLiteral("1"),
                          {QStringLiteral("body"), QStringLiteral("0")},
                          std::nullopt,
                          std::nullopt},
            ManifestEntry{QStringLiteral("2"), {}, QStringLiteral("k"), QStringLiteral("plural.one")}};
        const QUrl url = m_service.storeManifest(QStringLiteral("D"), entries);
        QCOMPARE(m_service.manifestURL(QStringLiteral("D")), std::optional(url));
        // The exact bytes matter here: members come in alphabetical order, absent optionals are
        // left out, and an empty path is still written as [].
        QCOMPARE(
            FileAccess::readAll(url.toLocalFile()),
            QByteArray("[{\"jsonPath\":[\"body\",\"0\"],\"unitId\":\"1\"},{\"jsonPath\":[],\"key\":\"k\","
                       "\"unitId\":\"2\",\"variationPath\":\"plural.one\"}]"));
        const QList<ManifestEntry> loaded = m_service.loadManifest(url);
        QCOMPARE(loaded.size(), 2);
        QCOMPARE(loaded[0].jsonPath, entries[0].jsonPath);
        QCOMPARE(loaded[1].key, entries[1].key);
        QCOMPARE(loaded[1].variationPath, entries[1].variationPath);

        QCOMPARE(m_service.loadManifest(m_service.storeManifest(QStringLiteral("E"), {})).size(), 0);
        QCOMPARE(FileAccess::readAll(folder() + QStringLiteral("/E.manifest.json")), QByteArray("[]"));
        // An entry without jsonPath is refused, although an empty path is valid; text that is no
        // JSON at all gives the same exception type.
        QVERIFY_THROWS_EXCEPTION(JSONDecodingError,
                                 m_service.loadManifest(write("m.json", "[{\"unitId\":\"1\"}]")));
        QVERIFY_THROWS_EXCEPTION(JSONDecodingError, m_service.loadManifest(write("m.json", "nope")));
    }

    void deleting()
    {
        for (const char *name :
             {"F", "F.txt", "F.md", "F.json", "F.manifest.json", "F_2.txt", "Fx.json", ".hidden"}) {
            FileAccess::writeAtomically(folder() + u'/' + QLatin1StringView(name), "x");
        }
        // These three names must neither throw nor delete anything: all eight files are still
        // there afterwards.
        m_service.deleteSkeletonFiles(QString());
        m_service.deleteSkeletonFiles(QStringLiteral("."));
        m_service.deleteSkeletonFiles(QStringLiteral("../skeletons"));
        QCOMPARE(stored().size(), 8);
        m_service.deleteSkeletonFiles(QStringLiteral("F"));
        // Deleting F takes F itself and the files whose name goes on with a dot, F.manifest.json
        // among them: five of the eight. F_2.txt and Fx.json merely begin with the same letter and
        // stay.
        QCOMPARE(stored(), (QStringList{".hidden", "F_2.txt", "Fx.json"}));
        QDir(folder()).removeRecursively();
        // With the folder gone, deleting must still return without an exception.
        m_service.deleteSkeletonFiles(QStringLiteral("F"));
    }

    void namesStayInsideTheFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << QString();
        QTest::newRow("dot") << ".";
        QTest::newRow("dot dot") << "..";
        QTest::newRow("parent") << "../escape.txt";
        QTest::newRow("absolute") << "/etc/passwd";
        QTest::newRow("sub folder") << "a/b";
        QTest::newRow("backslash") << "a\\b";
    }

    void namesStayInsideTheFolder()
    {
        QFETCH(QString, name);
        const auto invalid = SkeletonError::Code::invalidName;
        QCOMPARE(skeletonErrorOf([&] { m_service.resolveSkeletonURL(name); }), invalid);
        QCOMPARE(
            skeletonErrorOf([&] { m_service.storeSkeletonContent(QStringLiteral("x"), name, QString()); }),
            invalid);
        QCOMPARE(skeletonErrorOf([&] { m_service.storeManifest(name, {}); }), invalid);
        QCOMPARE(skeletonErrorOf([&] { m_service.storeSkeletonFile(write("s.txt", "x"), name); }), invalid);
        // Looking up a manifest answers a bad name with no URL, where the storing and resolving
        // calls throw.
        QCOMPARE(m_service.manifestURL(name), std::nullopt);
        // The extension becomes part of the path too, so a valid id does not excuse a bad
        // extension.
        QCOMPARE(
            skeletonErrorOf([&] { m_service.storeSkeletonContent("x", "F", QStringLiteral("/../../x")); }),
            invalid);
        QCOMPARE(stored(), QStringList{});
    }

    void textRebuild_data()
    {
        QTest::addColumn<std::optional<TextMimeType>>("kind");
        QTest::newRow("plain") << std::optional(TextMimeType::plain);
        QTest::newRow("markdown") << std::optional(TextMimeType::markdown);
        QTest::newRow("no kind") << std::optional<TextMimeType>();
    }

    void textRebuild()
    {
        QFETCH(std::optional<TextMimeType>, kind);
        const QUrl skeleton = m_service.storeSkeletonContent(QStringLiteral("Hello %%%1%%% world %%%2%%%"),
                                                             QStringLiteral("T"), QStringLiteral("txt"));
        const QList units{skeletonUnit("1", "there", QStringLiteral("dort")), skeletonUnit("2", "\U0001F600")};
        const TextRangeMapping preview = m_service.reconstruct(skeleton, std::nullopt, kind, units, false);
        QCOMPARE(preview.fullText, QStringLiteral("Hello dort world \U0001F600"));
        // Ranges are start and length in UTF-16 units. "Hello " takes 6, so "dort" is at 6 with
        // length 4 and ends at 10; " world " adds 7, which puts the second unit at 17, where the
        // emoji counts 2. That unit has no target, so its source stands in.
        QCOMPARE(preview.unitRanges, (QList{UnitRange{"1", 6, 4}, UnitRange{"2", 17, 2}}));
        // The last argument set to true puts the sources in, even where a target exists.
        QCOMPARE(m_service.reconstruct(skeleton, std::nullopt, kind, units, true).fullText,
                 QStringLiteral("Hello there world \U0001F600"));
        QCOMPARE(m_service.reconstructForExport(skeleton, std::nullopt, kind, units, QString(), QString()),
                 QByteArray("Hello dort world \xF0\x9F\x98\x80"));
        // Resolving a name does not ask whether the file exists; the error comes only when the
        // rebuild reads it.
        QVERIFY_THROWS_EXCEPTION(
            FileAccessError, m_service.reconstruct(m_service.resolveSkeletonURL(QStringLiteral("gone.txt")),
                                                   std::nullopt, kind, units, false));
    }

    void jsonKinds()
    {
        const QList units{skeletonUnit("1", "a\n", QStringLiteral("b\n"))};
        const QUrl missing = m_service.resolveSkeletonURL(QStringLiteral("missing.json"));
        // For these two kinds the preview is made from the units alone, so a skeleton that does
        // not exist causes no error.
        QCOMPARE(m_service.reconstruct(missing, std::nullopt, TextMimeType::googleDoc, units, false).fullText,
                 QStringLiteral("b\n"));
        QCOMPARE(m_service.reconstruct(missing, std::nullopt, TextMimeType::xcstrings, units, true).fullText,
                 QStringLiteral("a\n"));

        const QUrl field =
            m_service.storeSkeletonContent("{\"field\":\"keywords\",\"text\":\"%%%1%%%!\"}", "A", "json");
        // Only the value of "text" is rebuilt, not the JSON around it. The range covers the unit's
        // two characters, "b" and the line break, without the "!" that follows.
        QCOMPARE(m_service.reconstruct(field, std::nullopt, TextMimeType::appStoreConnect, units, false),
                 (TextRangeMapping{"b\n!", {UnitRange{"1", 0, 2}}}));
        const auto format = SkeletonError::Code::invalidSkeletonFormat;
        for (const char *bad : {"{\"field\":\"keywords\"}", "{}", "{\"text\":1}", "[]"}) {
            const QUrl url = m_service.storeSkeletonContent(QString::fromUtf8(bad), "B", "json");
            QCOMPARE(skeletonErrorOf([&] {
                         m_service.reconstruct(url, std::nullopt, TextMimeType::appStoreConnect, units,
                                               false);
                     }),
                     format);
        }
        // A bare JSON string fails earlier than the cases above, as a decoding error and not as a
        // wrong format.
        QVERIFY_THROWS_EXCEPTION(
            JSONDecodingError,
            m_service.reconstruct(m_service.storeSkeletonContent("\"text\"", "C", "json"), std::nullopt,
                                  TextMimeType::appStoreConnect, units, false));

        const QUrl array = m_service.storeSkeletonContent("[]", "G", "json");
        const QUrl object = m_service.storeSkeletonContent("{\"body\":{}}", "G2", "json");
        // Both exports go without a manifest. The array is refused for its format, while the
        // object gets past that check and fails for want of the manifest.
        QCOMPARE(skeletonErrorOf([&] {
                     m_service.reconstructForExport(array, std::nullopt, TextMimeType::googleDoc, units, "",
                                                    "");
                 }),
                 format);
        QCOMPARE(skeletonErrorOf([&] {
                     m_service.reconstructForExport(object, std::nullopt, TextMimeType::googleDoc, units, "",
                                                    "");
                 }),
                 SkeletonError::Code::manifestNotFound);
    }

    void extractFileId_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("fileId");
        QTest::newRow("language") << "F_de.xliff"
                                  << "F";
        QTest::newRow("two underscores") << "A_B_zh-Hans.xliff"
                                         << "A_B";
        QTest::newRow("no underscore") << "F.xliff"
                                       << "F";
    }

    void extractFileId()
    {
        QFETCH(QString, name);
        QFETCH(QString, fileId);
        // The folder y_z has an underscore of its own, which must not count: only the file name is
        // cut, at its last underscore, so A_B_zh-Hans.xliff gives A_B. Without an underscore just
        // the extension goes.
        QCOMPARE(SkeletonService::extractFileId(QUrl::fromLocalFile(QStringLiteral("/x/y_z/") + name)),
                 fileId);
    }
};

QTEST_GUILESS_MAIN(TestSkeletonService)
#include "tst_SkeletonService.moc"
