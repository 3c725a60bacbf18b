/*
 * Drives the shared export service end to end: each test builds source files and German working
 * files in one temporary folder, runs an export, then checks the file on disk, the JSON, or the
 * requests that reached a local HTTP server. Asynchronous exports go through two helpers that wait
 * for the callback and hand back its result, while the App Store JSON export is called directly
 * and throws on failure. The services and credentials are process-wide, so the base URLs are set
 * once before any test, and tests that push set their own credentials first.
 */
#include "Drellin/Models/AppStoreConnectCredentials.h"
#include "Drellin/Models/XLIFFDocument.h"
#include "Drellin/Models/XLIFFParseError.h"
#include "Drellin/Services/AppStoreConnectService.h"
#include "Drellin/Services/ExportService.h"
#include "Drellin/Services/GoogleDocService.h"
#include "Drellin/Utilities/FileAccess.h"
#include "support/AppStoreStandIn.h"
#include "support/FakeHttpServer.h"
#include "support/StoredGoogleSignIn.h"
#include "support/TestECKey.h"
#include "support/TranslatedFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;
using Constants::Language;
using Constants::TextMimeType;

// Lets the document kind travel through a test data column, which holds its values by metatype.
// The macro has to stand at namespace scope, before the class whose rows use the type.
Q_DECLARE_METATYPE(std::optional<TextMimeType>)

// Export of translated working files: documents into a folder under their generated names, App
// Store texts as a JSON file or pushed to a local stand-in of App Store Connect.
class TestExportService : public QObject
{
    Q_OBJECT

private:
    // Holds the sources, the working files and most export folders of the whole run, and is
    // deleted with its contents when the test object goes. Tests share it, so those that list a
    // folder's contents export into a subfolder of their own.
    QTemporaryDir m_dir;
    FakeHttpServer m_api{QStringLiteral("fake_appstore.py")};
    FakeHttpServer m_google{QStringLiteral("fake_google.py")};
    TestECKey m_key;

    ExportService &exporter() { return ExportService::shared(); }

    // Marks a text as translated in a way that shows unit boundaries: "Hello world. Bye now."
    // split into two units comes back as "DE(Hello world.) DE(Bye now.)", so a change in splitting
    // shows up in the expected bytes.
    static QString translated(const QString &source) { return QStringLiteral("DE(") + source + u')'; }

    // A source file of the kind, with its working file for German built by the kind's converter
    // and every unit translated.
    FilePtr translatedFile(const QString &name, const QByteArray &content, std::optional<TextMimeType> type)
    {
        const FilePtr file = TranslatedFiles::source(m_dir.path(), name, content, type);
        // Only German gets a working file. Tests rely on this when they ask for French to provoke
        // a missing translation.
        TranslatedFiles::translate(file, m_dir.path(), Language::de, &translated);
        return file;
    }

    // A file that stands for one App Store text, with its German working file. The field name
    // becomes the key in the exported JSON and in the pushed attributes, so "description" with "A
    // great app." ends as "description": "DE(A great app.)".
    FilePtr storeField(const QString &field, const QString &text)
    {
        const FilePtr file = TranslatedFiles::appStoreField(m_dir.path(), field, text);
        TranslatedFiles::translate(file, m_dir.path(), Language::de, &translated);
        return file;
    }

    // Runs one export and waits for its callback. The outer optional is empty if the callback did
    // not come in time, so callers test it before looking inside; the inner one is empty when the
    // export succeeded without producing a document.
    std::optional<AsyncResult<std::optional<QUrl>>> exportTo(const FilePtr &file, Language language,
                                                             const std::optional<QUrl> &folder)
    {
        std::optional<AsyncResult<std::optional<QUrl>>> result;
        exporter().exportFile(file, language, folder, [&result](auto r) { result = std::move(r); });
        // QTRY_VERIFY runs the event loop until the condition holds or its timeout passes. On
        // failure it executes a bare return, which would not compile in a function that returns a
        // value, so the lambda takes that return and the outer function goes on to hand back an
        // empty result.
        [&] { QTRY_VERIFY(result.has_value()); }();
        return result;
    }

    // The counterpart of exportTo for pushes: same waiting, same empty optional on timeout, but
    // success carries no location, only that the push is done.
    std::optional<AsyncResult<Done>> push(const QList<FilePtr> &files, Language language)
    {
        std::optional<AsyncResult<Done>> result;
        exporter().exportToAppStoreConnect(files, language, [&result](auto r) { result = std::move(r); });
        [&] { QTRY_VERIFY(result.has_value()); }();
        return result;
    }

    // Replaces the shared credentials as a whole. They stay in force for later tests, so each test
    // that pushes calls this first; an empty app ID gives credentials that are complete except for
    // the chosen app.
    void setCredentials(const QString &appID)
    {
        AppStoreConnectCredentials credentials;
        credentials.issuerID = QStringLiteral("issuer");
        credentials.keyID = QStringLiteral("key");
        credentials.privateKeyPEM = m_key.pem();
        credentials.selectedAppID = appID;
        AppStoreConnectCredentials::setShared(credentials);
    }

private Q_SLOTS:
    // Each server is started before its base URL is read and handed to the service. A failed check
    // here makes Qt Test skip the test functions, so none of them runs against an address that was
    // not replaced.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY2(m_api.start(), qPrintable(m_api.errorString()));
        AppStoreConnectService::shared().setBaseURL(m_api.baseURL() + QStringLiteral("/v1"));
        QVERIFY2(m_google.start(), qPrintable(m_google.errorString()));
        GoogleDocService::shared().setAPIBaseURL(m_google.baseURL());
        storeGoogleSignIn(m_google.baseURL());
    }

    // Qt Test calls this before each test function and each data row, so request counts on the App
    // Store server cover the current test alone. The Google server is not reset and keeps its
    // requests for the whole run.
    void init() { m_api.reset(); }

    void fileNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<Language>("language");
        QTest::addColumn<QString>("expected");
        QTest::newRow("markdown") << QStringLiteral("notes.md") << Language::ptBR
                                  << QStringLiteral("notes_Portuguese (Brazil).md");
        // A name without an extension gets ".txt", while only the last dot of a name starts its
        // extension: "notes.final.md" keeps "notes.final" and the language goes in front of ".md".
        QTest::newRow("no extension")
            << QStringLiteral("README") << Language::ptBR << QStringLiteral("README_Portuguese (Brazil).txt");
        QTest::newRow("two dots") << QStringLiteral("notes.final.md") << Language::de
                                  << QStringLiteral("notes.final_German.md");
        // Each ".." and each slash turns into one underscore, so "../../" gives four and the
        // result can no longer point out of the chosen folder.
        QTest::newRow("parent folders")
            << QStringLiteral("../../escape.md") << Language::de << QStringLiteral("____escape_German.md");
        QTest::newRow("backslash") << QStringLiteral("a\\b.txt") << Language::de
                                   << QStringLiteral("a_b_German.txt");
    }

    void fileNames()
    {
        QFETCH(QString, name);
        QFETCH(Language, language);
        QFETCH(QString, expected);
        // The URL has nothing in common with the name, which shows that the generated name comes
        // from the file's name. No list of files is passed, so clashes within a run play no part
        // here.
        QCOMPARE(
            exporter().generateFileName(File(name, QUrl::fromLocalFile(QStringLiteral("/tmp/x"))), language),
            expected);
    }

    // The names the files of one run get, in run order; each file is "<folder>/<name>".
    void namesWithinARun_data()
    {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("distinct names stay plain")
            << QStringList{u"/a/notes.md"_s, u"/a/guide.md"_s}
            << QStringList{u"notes_German.md"_s, u"guide_German.md"_s};
        // The first README keeps the plain name. The second takes its folder, "api". The third
        // also lies in a folder called "api", so that name is taken and it falls back to the
        // number 2.
        QTest::newRow("same name: its folder, then a number")
            << QStringList{u"/docs/guide/README.md"_s, u"/docs/api/README.md"_s, u"/old/api/README.md"_s}
            << QStringList{u"README_German.md"_s, u"README (api)_German.md"_s, u"README (2)_German.md"_s};
        // Names that differ only in case count as the same, since on a file system that ignores
        // case the second file would overwrite the first.
        QTest::newRow("names apart only in case")
            << QStringList{u"/a/Notes.md"_s, u"/b/notes.md"_s}
            << QStringList{u"Notes_German.md"_s, u"notes (b)_German.md"_s};
        QTest::newRow("another extension is another name")
            << QStringList{u"/a/notes.md"_s, u"/b/notes.txt"_s}
            << QStringList{u"notes_German.md"_s, u"notes_German.txt"_s};
        // The limit counts UTF-8 bytes, and this letter takes two. All 124 letters plus
        // "_German.md" would need 248 + 10 = 258 bytes, over 255; 122 letters give 244 + 10 = 254,
        // and 123 would already give 256. The cut falls between letters and spares the language
        // and extension.
        QTest::newRow("too long for the file system")
            << QStringList{u"/a/"_s + QString(124, QChar(0x0434)) + u".md"_s}
            << QStringList{QString(122, QChar(0x0434)) + u"_German.md"_s};
    }

    void namesWithinARun()
    {
        QFETCH(QStringList, paths);
        QFETCH(QStringList, expected);
        QList<FilePtr> files;
        // The paths need not exist, as only their text is used. The list is completed before the
        // first name is asked for, because each call below gets the whole run to settle clashes.
        for (const QString &path : paths)
            files.append(std::make_shared<File>(QFileInfo(path).fileName(), QUrl::fromLocalFile(path)));
        QStringList names;
        for (const FilePtr &file : files)
            names.append(exporter().generateFileName(*file, Language::de, files));
        QCOMPARE(names, expected);
    }

    void translatedDocumentIsWrittenUnderItsName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<std::optional<TextMimeType>>("type");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("plain text") << QStringLiteral("notes.txt") << QByteArray("Hello world. Bye now.\n")
                                    << std::optional<TextMimeType>() << QStringLiteral("notes_German.txt")
                                    << QByteArray("DE(Hello world.) DE(Bye now.)\n");
        // The heading mark belongs to the translated unit, hence "DE(# Title)", while the blank
        // line between the blocks and the final newline are kept outside the units.
        QTest::newRow("markdown") << QStringLiteral("guide.md") << QByteArray("# Title\n\nSome text.\n")
                                  << std::optional<TextMimeType>(TextMimeType::markdown)
                                  << QStringLiteral("guide_German.md")
                                  << QByteArray("DE(# Title)\n\nDE(Some text.)\n");
        QTest::newRow("title leaving the folder")
            << QStringLiteral("../escape.txt") << QByteArray("Hi.") << std::optional<TextMimeType>()
            << QStringLiteral("__escape_German.txt") << QByteArray("DE(Hi.)");
        // Written and then replaced under a name as long as the file system takes (255 bytes), and
        // under one that fits whole: a staged copy never needs a longer name.
        QTest::newRow("name shortened to fit")
            << QString(124, QChar(0x0434)) + u".txt"_s << QByteArray("Hi.") << std::optional<TextMimeType>()
            << QString(122, QChar(0x0434)) + u"_German.txt"_s << QByteArray("DE(Hi.)");
        // This character takes three bytes in UTF-8, so the full name needs 81 * 3 + 11 = 254
        // bytes and must come through uncut. The row above needs 122 * 2 + 11 = 255, exactly the
        // limit.
        QTest::newRow("long name that fits")
            << QString(81, QChar(0x4E2D)) + u".txt"_s << QByteArray("Hi.") << std::optional<TextMimeType>()
            << QString(81, QChar(0x4E2D)) + u"_German.txt"_s << QByteArray("DE(Hi.)");
    }

    void translatedDocumentIsWrittenUnderItsName()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(std::optional<TextMimeType>, type);
        QFETCH(QString, fileName);
        QFETCH(QByteArray, expected);
        const FilePtr file = translatedFile(name, content, type);
        // Each row gets its own folder, named after its tag, with the export going one level
        // deeper. The level above then holds nothing but "nested", so a file that escaped by one
        // step would be noticed there.
        const QString folder =
            m_dir.filePath(QStringLiteral("out/") + QString::fromLatin1(QTest::currentDataTag()) +
                           QStringLiteral("/nested"));
        QVERIFY(QDir().mkpath(folder));
        // The second round finds the document already in place and must replace it under the same
        // name, neither failing nor choosing a numbered one.
        for (int round = 0; round < 2; ++round) {
            const auto result = exportTo(file, Language::de, QUrl::fromLocalFile(folder));
            QVERIFY2(result && result->isSuccess(),
                     result && !result->isSuccess() ? qPrintable(result->error().description()) : "");
            QCOMPARE(result->value(),
                     std::optional<QUrl>(QUrl::fromLocalFile(QDir(folder).filePath(fileName))));
        }
        // Written aside and renamed: nothing but the document is left, and nothing outside the folder.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{fileName});
        // Only files are listed, so "nested" itself does not count and the list has to be empty.
        QCOMPARE(QDir(folder + QStringLiteral("/..")).entryList(QDir::Files | QDir::Hidden), QStringList{});
        QCOMPARE(FileAccess::readAll(QDir(folder).filePath(fileName)), expected);
    }

    void stringCatalogueIsWrittenWithTheLanguage()
    {
        // The catalogue starts with English only. The export has to add German beside it under the
        // same key.
        const QByteArray catalogue =
            R"({"sourceLanguage":"en","strings":{"Hello":{"localizations":{"en":)"
            R"({"stringUnit":{"state":"translated","value":"Hello"}}}}},"version":"1.0"})";
        const FilePtr file =
            translatedFile(QStringLiteral("Localizable.xcstrings"), catalogue, TextMimeType::xcstrings);
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("catalogue")));
        const auto result =
            exportTo(file, Language::de, QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("catalogue"))));
        QVERIFY(result && result->isSuccess());
        QCOMPARE(result->value()->fileName(), QStringLiteral("Localizable_German.xcstrings"));
        const QJsonObject written =
            QJsonDocument::fromJson(FileAccess::readAll(result->value()->toLocalFile())).object();
        // The value is looked up in the parsed JSON, so layout and key order are free to change. A
        // missing step on the way yields an undefined value and then an empty string, which fails
        // the comparison instead of crashing.
        QCOMPARE(written[QStringLiteral("strings")][QStringLiteral("Hello")][QStringLiteral("localizations")]
                        [QStringLiteral("de")][QStringLiteral("stringUnit")][QStringLiteral("value")]
                            .toString(),
                 translated(QStringLiteral("Hello")));
    }

    void missingTranslationOrFolderWritesNothing()
    {
        const FilePtr file = translatedFile(QStringLiteral("notes.md"), "Hello.", TextMimeType::markdown);
        auto result = exportTo(file, Language::fr, QUrl::fromLocalFile(m_dir.path()));
        QVERIFY(result && !result->isSuccess());
        QCOMPARE(result->error().description(),
                 QStringLiteral("Missing translation document for 'notes.md'"));
        // Now as a Google document and without a folder: the missing translation must still be
        // what is reported.
        file->setType(TextMimeType::googleDoc);
        result = exportTo(file, Language::fr, std::nullopt);
        QCOMPARE(result->error().description(),
                 QStringLiteral("Missing translation document for 'notes.md'"));
        // Set back to Markdown so that the last export depends on a folder again. With a
        // translation but no folder it succeeds and returns no location, which tells callers that
        // nothing was written.
        file->setType(TextMimeType::markdown);
        result = exportTo(file, Language::de, std::nullopt);
        QVERIFY(result && result->isSuccess());
        QCOMPARE(result->value(), std::optional<QUrl>());
        QCOMPARE(m_api.requests().size(), 0);
    }

    void converterErrorKeepsItsTypeAndWritesNothing()
    {
        const FilePtr file = translatedFile(QStringLiteral("broken.txt"), "Hello.", std::nullopt);
        // Overwrites the German working file with XML that breaks off inside its first tag. The
        // path comes from the file's own table, the one the export reads, so the failure arises
        // while converting and not from a missing translation.
        FileAccess::writeAtomically(file->xliffPaths().value(Language::de).toLocalFile(), "<xliff");
        const QString folder = m_dir.filePath(QStringLiteral("broken"));
        QVERIFY(QDir().mkpath(folder));
        const auto result = exportTo(file, Language::de, QUrl::fromLocalFile(folder));
        QVERIFY(result && result->errorAs<XLIFFParseError>());
        // Hidden entries and folders are listed too, so a staged copy left behind by the failed
        // export would also fail the test.
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    }

    // The folder the user chose is never made: one that went away (a share unmounted, a folder
    // moved) fails the export, saying so and what to do, and nothing is written elsewhere.
    void aFolderThatIsGoneIsNotMade()
    {
        const FilePtr file = translatedFile(QStringLiteral("gone.txt"), "Hello.", std::nullopt);
        const QString folder = m_dir.filePath(QStringLiteral("unmounted/share"));
        const auto result = exportTo(file, Language::de, QUrl::fromLocalFile(folder));
        QVERIFY(result && !result->isSuccess());
        QVERIFY2(result->error().description().contains(u"the export folder is not there. Choose an export "
                                                        u"folder in Settings"_s),
                 qPrintable(result->error().description()));
        // The App Store JSON export has no callback; it reports the same missing folder by
        // throwing.
        QVERIFY_THROWS_EXCEPTION(FileAccessError, exporter().exportAppStoreConnectToFile(
                                                      {storeField(u"name"_s, u"Lirn"_s)}, Language::de,
                                                      QUrl::fromLocalFile(folder)));
        // Checks the outer folder, not the full path, so creating even a part of the path would be
        // noticed.
        QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("unmounted"))));
    }

    void googleDocumentBecomesANewDocument()
    {
        auto file = std::make_shared<File>(QStringLiteral("Roadmap"),
                                           QUrl(QStringLiteral("https://docs.google.com/d/1")));
        file->setType(TextMimeType::googleDoc);
        // The working file is made by hand with one unit, "Plan" to "Plan DE", because a Google
        // document has no local source to convert. Its path must be entered in the file's table
        // below before the export can find it.
        XLIFFFile xliff{
            QStringLiteral("Roadmap"), QStringLiteral("en-US"), QStringLiteral("de"), {}, std::nullopt};
        xliff.body.translationUnits.append(
            {QStringLiteral("1"), QStringLiteral("Plan"), QStringLiteral("Plan DE"), std::nullopt});
        const QString working = m_dir.filePath(file->id() + QStringLiteral("_de.xliff"));
        FileAccess::writeAtomically(working, XLIFFDocument({xliff}).xmlData());
        file->xliffPaths().insert(Language::de, QUrl::fromLocalFile(working));
        // This folder is passed but never created. The export must succeed all the same, as the
        // result goes to Google, and the last check makes sure the folder was not made on the way.
        const QString folder = m_dir.filePath(QStringLiteral("unused"));

        const auto result = exportTo(file, Language::de, QUrl::fromLocalFile(folder));
        QVERIFY2(result && result->isSuccess(),
                 result && !result->isSuccess() ? qPrintable(result->error().description()) : "");
        // Taking the first creation works because this is the only test here that creates a Google
        // document; the server's requests are not cleared between tests.
        const QJsonArray creations =
            m_google.requests(QStringLiteral("POST"), QStringLiteral("/v1/documents"));
        // The new document is created with a title alone. Its text follows in the batchUpdate
        // request checked below, which must therefore be the last one sent.
        QCOMPARE(
            QJsonDocument::fromJson(creations.first()[QStringLiteral("body")].toString().toUtf8()).object(),
            (QJsonObject{{QStringLiteral("title"), QStringLiteral("Roadmap_German - Translations")}}));
        // The stand-in names its first new document "created-1".
        QCOMPARE(result->value(),
                 std::optional<QUrl>(QUrl(GoogleDocService::webLink(QStringLiteral("created-1")))));
        const QJsonObject update = m_google.requests().last().toObject();
        QCOMPARE(update[QStringLiteral("path")].toString(),
                 QStringLiteral("/v1/documents/created-1:batchUpdate"));
        QVERIFY(update[QStringLiteral("body")].toString().contains(QStringLiteral("Plan DE")));
        QVERIFY(!QFileInfo::exists(folder));
    }

    void appStoreTextsAreWrittenAsSortedJSON()
    {
        const QList<FilePtr> files{storeField(QStringLiteral("keywords"), QStringLiteral("notes, todo")),
                                   storeField(QStringLiteral("description"), QStringLiteral("A great app.")),
                                   storeField(QStringLiteral("keywords"), QStringLiteral("later"))};
        const ExportService::WrittenDocument saved =
            exporter().exportAppStoreConnectToFile(files, Language::de, QUrl::fromLocalFile(m_dir.path()));
        const QUrl &written = saved.location;
        QCOMPARE(written.fileName(), QStringLiteral("App Store Metadata_German.json"));
        const QByteArray text = FileAccess::readAll(written.toLocalFile());
        // What it holds is kept, to tell later whether the file still holds it.
        QCOMPARE(saved.written.size, text.size());
        QCOMPARE(saved.written.digest,
                 QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex()));
        QCOMPARE(QJsonDocument::fromJson(text).object(),
                 (QJsonObject{{QStringLiteral("description"), translated(QStringLiteral("A great app."))},
                              {QStringLiteral("keywords"), translated(QStringLiteral("later"))}}));
        // Comparing parsed objects ignores order and layout, so the raw start is checked as well:
        // two spaces of indent, and "description" first although a "keywords" file leads the list.
        QVERIFY(text.startsWith("{\n  \"description\" : "));
    }

    void appStoreTextsArePushedToTheEditableVersion()
    {
        setCredentials(QStringLiteral("app-1"));
        // The routed listing and the credentials have to name the same app, "app-1", or the push
        // would ask for a listing the server was not given.
        routeEditableGermanListing(m_api, QStringLiteral("app-1"));
        const QList<FilePtr> files{storeField(QStringLiteral("description"), QStringLiteral("A great app.")),
                                   storeField(QStringLiteral("whatsNew"), QStringLiteral("Fixes."))};
        const auto result = push(files, Language::de);
        QVERIFY2(result && result->isSuccess(),
                 result && !result->isSuccess() ? qPrintable(result->error().description()) : "");
        const QJsonArray patches = m_api.requests(QStringLiteral("PATCH"));
        // Both fields must travel in one PATCH. The comparison below covers the whole attributes
        // object, so an extra attribute would fail it too.
        QCOMPARE(patches.size(), 1);
        QCOMPARE(QJsonDocument::fromJson(patches.first()[QStringLiteral("body")].toString().toUtf8())
                     .object()[QStringLiteral("data")][QStringLiteral("attributes")]
                     .toObject(),
                 (QJsonObject{{QStringLiteral("description"), translated(QStringLiteral("A great app."))},
                              {QStringLiteral("whatsNew"), translated(QStringLiteral("Fixes."))}}));
    }

    void appStorePushNeedsAnAppAndATranslation()
    {
        const QList<FilePtr> files{storeField(QStringLiteral("description"), QStringLiteral("A great app."))};
        setCredentials(QString());
        auto result = push(files, Language::de);
        // The error's type is checked before its kind is read, since errorAs gives nothing to
        // dereference when the error is of another type.
        QVERIFY(result && result->errorAs<AppStoreConnectError>());
        QCOMPARE(result->errorAs<AppStoreConnectError>()->kind(), AppStoreConnectError::Case::notConfigured);

        // Nothing translated for the language: an error, never a push reported as done.
        setCredentials(QStringLiteral("app-1"));
        result = push(files, Language::fr);
        QVERIFY(result && result->errorAs<ExportServiceError>());
        QCOMPARE(result->errorAs<ExportServiceError>()->kind(), ExportServiceError::Case::missingTranslation);
        // Covers both attempts above, as the count is reset only before the test function: a
        // missing app and a missing translation are both found before anything is sent.
        QCOMPARE(m_api.requests().size(), 0);
    }
};

// Runs the tests under a QCoreApplication, which supplies the event loop the waiting helpers need
// without requiring a display. The generated moc source is included afterwards because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestExportService)
#include "tst_ExportService.moc"
