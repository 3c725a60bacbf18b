/*
 * Feeds unusable input to the three JSON strategies in both directions and checks that each
 * failure surfaces as a LirnError. Two tables hold the cases: bad source documents for writeXLIFF
 * and incomplete working files for exportContents. A row names its strategy by a string that
 * strategyFor turns into an object, so one test body serves all three formats. Error texts are
 * matched by fragment, and the source tests also check that no working file is left behind.
 */
#include "Drellin/Utilities/XLIFFStrategies/AppStoreConnectXLIFFStrategy.h"
#include "Drellin/Utilities/XLIFFStrategies/GoogleDocXLIFFStrategy.h"
#include "Drellin/Utilities/XLIFFStrategies/XcStringsXLIFFStrategy.h"
#include "JSONFormatsTestSupport.h"

#include <memory>

using namespace JSONFormatsTestSupport;
using Constants::Language;

// A source that cannot be used must be reported, never converted into an empty working file, and
// a working file that cannot be rebuilt must be reported, never exported as an empty document.
class TestJSONSourceErrors : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    // Any kind other than the first two gives the App Store strategy, so a misspelt kind in a
    // table would quietly test that one.
    static std::unique_ptr<XLIFFStrategy> strategyFor(const QString &kind)
    {
        if (kind == QStringLiteral("xcstrings"))
            return std::make_unique<XcStringsXLIFFStrategy>(true);
        if (kind == QStringLiteral("googleDoc"))
            return std::make_unique<GoogleDocXLIFFStrategy>();
        return std::make_unique<AppStoreConnectXLIFFStrategy>();
    }

private Q_SLOTS:
    void badSourceIsAnErrorAndWritesNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");

        // Each text is well-formed JSON and fails because of its members, for instance "strings"
        // as an array or "body" as a plain string. The loop below gives a kind its own entry from
        // this list, since the other entries are meant for other formats.
        const QList<std::pair<QString, QByteArray>> wrongMember{
            {"xcstrings", "{\"strings\":[\"Hello\"]}"},
            {"googleDoc", "{\"title\":\"T\",\"body\":\"text\"}"},
            {"appStore", "{\"field\":\"keywords\",\"text\":\"a,b\",\"limit\":100}"},
        };
        for (const QString kind : {"xcstrings", "googleDoc", "appStore"}) {
            const QByteArray tag = kind.toUtf8();
            QTest::newRow(QByteArray(tag + ": truncated").constData())
                << kind << QByteArray("{\"strings\":{\"A\":") << "is not valid JSON";
            // An empty file has its own, longer message, so this row expects more than the general
            // "is not valid JSON" of the truncated one.
            QTest::newRow(QByteArray(tag + ": empty file").constData())
                << kind << QByteArray() << "is not valid JSON: the file is empty";
            QTest::newRow(QByteArray(tag + ": array at top").constData())
                << kind << QByteArray("[{\"field\":\"x\"}]") << "top level is not a JSON object";
            // The byte 0xE9 opens a multi-byte sequence in UTF-8, but a quotation mark follows it,
            // so the text cannot be decoded. The backslash after it also ends the hex escape in
            // this literal.
            QTest::newRow(QByteArray(tag + ": invalid UTF-8").constData())
                << kind << QByteArray("{\"text\":\"caf\xe9\",\"field\":\"x\"}") << "is not valid JSON";
            for (const auto &[wrongKind, content] : wrongMember) {
                if (wrongKind == kind)
                    QTest::newRow(QByteArray(tag + ": member of the wrong type").constData())
                        << kind << content << "is not valid JSON for this kind of file";
            }
        }
        // This document parses and has an object at the top, so the complaint must be about the
        // absent member and name it.
        QTest::newRow("appStore: field missing")
            << "appStore" << QByteArray("{\"text\":\"Hello\"}") << "\"field\" is missing";
    }

    void badSourceIsAnErrorAndWritesNothing()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, content);
        QFETCH(QString, message);

        // The tag becomes part of the file name, with spaces and colons replaced: "xcstrings:
        // empty file" gives source-xcstrings__empty_file.json. The error has to contain this name,
        // so the user can tell which file failed.
        const QString name = QStringLiteral("source-%1.json")
                                 .arg(QTest::currentDataTag())
                                 .replace(u' ', u'_')
                                 .replace(u':', u'_');
        const QString source = writeFile(m_dir, name, content);
        // Every row shares this id and the same folder, so a file left behind by one row would
        // make the rows after it fail too.
        const QString fileId = QStringLiteral("BAD");
        const QString output = m_dir.filePath(fileId + QStringLiteral("_de.xliff"));
        try {
            strategyFor(kind)->writeXLIFF(QUrl::fromLocalFile(source), QUrl::fromLocalFile(output),
                                          Language::enUS, Language::de, std::nullopt);
            QFAIL("no error");
        } catch (const LirnError &error) {
            QVERIFY2(error.description().contains(name), qPrintable(error.description()));
            QVERIFY2(error.description().contains(message), qPrintable(error.description()));
        }
        // Neither half of a conversion may remain: no working file, and no skeleton or manifest
        // under the id.
        QVERIFY(!QFile::exists(output));
        QVERIFY(skeletonFiles(fileId).isEmpty());
    }

    void workingFileWithoutDocumentIsAnError_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("workingFile");
        QTest::addColumn<QString>("reason");

        const XLIFFTranslationUnit unit{QStringLiteral("1"), QStringLiteral("Hello"), QStringLiteral("Hallo"),
                                        std::nullopt};
        for (const QString kind : {"xcstrings", "googleDoc", "appStore"}) {
            const QByteArray tag = kind.toUtf8();
            QTest::newRow(QByteArray(tag + ": no file element").constData())
                << kind << XLIFFDocument().xmlData() << "holds no file element";
            // The file element and its unit are complete here, which leaves the unset skeleton
            // reference as the reason to refuse.
            QTest::newRow(QByteArray(tag + ": no skeleton reference").constData())
                << kind
                << XLIFFDocument({XLIFFFile{"f.json", "en-US", "de", XLIFFBody{{unit}}, std::nullopt}})
                       .xmlData()
                << "has no skeleton reference";
        }
        // The skeleton reference is filled in for this row, so the check on missing references
        // cannot be what stops the export.
        QTest::newRow("appStore: no units")
            << "appStore" << XLIFFDocument({XLIFFFile{"f.json", "en-US", "de", {}, "f.json"}}).xmlData()
            << "holds no units";
    }

    void workingFileWithoutDocumentIsAnError()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, workingFile);
        QFETCH(QString, reason);
        const QString path = writeFile(m_dir, QStringLiteral("W_de.xliff"), workingFile);
        try {
            const QByteArray exported = strategyFor(kind)->exportContents(QUrl::fromLocalFile(path));
            // Reached when the export returned normally; the byte count in the message tells an
            // empty result from a document that was really built.
            QFAIL(qPrintable(QStringLiteral("exported %1 bytes").arg(exported.size())));
        } catch (const LirnError &error) {
            QVERIFY2(error.description().contains(QStringLiteral("\u201CW_de.xliff\u201D cannot be exported")),
                     qPrintable(error.description()));
            QVERIFY2(error.description().contains(reason), qPrintable(error.description()));
        }
    }

    void unreadableSourceIsAnError()
    {
        const QString missing = m_dir.filePath(QStringLiteral("missing.xcstrings"));
        QVERIFY_THROWS_EXCEPTION(LirnError, XcStringsXLIFFStrategy(true).writeXLIFF(
                                                QUrl::fromLocalFile(missing),
                                                QUrl::fromLocalFile(m_dir.filePath("M_de.xliff")),
                                                Language::enUS, Language::de, std::nullopt));
        QVERIFY(!QFile::exists(m_dir.filePath("M_de.xliff")));
    }
};

QTEST_GUILESS_MAIN(TestJSONSourceErrors)
#include "tst_JSONSourceErrors.moc"
