/*
 * Sends real HTTP requests from the shared document service to a scripted local server and checks
 * both ends: the result given to the callback and the requests the server recorded. The server has
 * to run before the service and the stored sign-in are pointed at its address, and its documents
 * are set anew before each test. Translations reach the service as XLIFF files written to a
 * temporary folder, as it reads them from disk. The expected update requests are built as JSON and
 * compared whole, so a wrong index, range or order fails the test.
 */
#include "Drellin/Models/XLIFFDocument.h"
#include "Drellin/Services/GoogleDocService.h"
#include "Drellin/Services/OAuthService.h"
#include "Drellin/Utilities/FileAccess.h"
#include "support/FakeHttpServer.h"
#include "support/StoredGoogleSignIn.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

using Constants::Language;

// The Google Docs client against a local stand-in of the API, signed in with a stored auth state:
// a document read, one created, and translated text appended at the right indexes.
class TestGoogleDocService : public QObject
{
    Q_OBJECT

private:
    // Keeps a record of the requests it receives, which the tests read back.
    FakeHttpServer m_google{QStringLiteral("fake_google.py")};
    QTemporaryDir m_folder;

    // One instance serves the whole process, so the base URL set in initTestCase holds for all
    // tests.
    GoogleDocService &docs() { return GoogleDocService::shared(); }

    // Turns a call that answers through a callback into one that returns its result. The caller
    // names T, since it cannot be deduced from the callable. If no answer comes in time the
    // optional stays empty, so callers test it before looking inside.
    template <typename T, typename Start> std::optional<AsyncResult<T>> run(Start start)
    {
        std::optional<AsyncResult<T>> result;
        start([&result](AsyncResult<T> r) { result = std::move(r); });
        // QTRY_VERIFY leaves its function with a plain return when it fails, which is allowed only
        // in a function returning void; hence the lambda around it.
        [&] { QTRY_VERIFY(result.has_value()); }();
        return result;
    }

    // A working file of the language whose units have these targets (none: not translated).
    FilePtr fileWithTargets(const QString &name, const QMap<Language, QList<std::optional<QString>>> &targets)
    {
        auto file = std::make_shared<File>(name, QUrl::fromLocalFile(m_folder.filePath(name)));
        for (auto it = targets.cbegin(); it != targets.cend(); ++it) {
            // Each language gets an XLIFF document of its own, with the language's code as target.
            XLIFFFile xliff{name, QStringLiteral("en-US"), Constants::rawValue(it.key()), {}, std::nullopt};
            for (qsizetype i = 0; i < it.value().size(); ++i)
                xliff.body.translationUnits.append(
                    {QString::number(i), QStringLiteral("source"), it.value().at(i), std::nullopt});
            // File "a" in German becomes "a_de.xliff". All files share one folder, so two with the
            // same name and language would overwrite each other.
            const QString path =
                m_folder.filePath(name + u'_' + Constants::rawValue(it.key()) + QStringLiteral(".xliff"));
            FileAccess::writeAtomically(path, XLIFFDocument({xliff}).xmlData());
            file->xliffPaths().insert(it.key(), QUrl::fromLocalFile(path));
        }
        return file;
    }

    // Collects the bodies of the updates sent to one document, in the order the server lists them.
    // The server records a body as text, so each is parsed again to compare it as JSON.
    QJsonArray batchUpdates(const QString &documentId)
    {
        QJsonArray bodies;
        for (const QJsonValue &request :
             m_google.requests(QStringLiteral("POST"), QStringLiteral("/v1/documents/") + documentId +
                                                           QStringLiteral(":batchUpdate")))
            bodies.append(
                QJsonDocument::fromJson(request[QStringLiteral("body")].toString().toUtf8()).object());
        return bodies;
    }

    // The request expected for putting text in at an index.
    static QJsonObject insert(qint64 index, const QString &text)
    {
        return {{QStringLiteral("insertText"),
                 QJsonObject{{QStringLiteral("location"), QJsonObject{{QStringLiteral("index"), index}}},
                             {QStringLiteral("text"), text}}}};
    }

    // The request expected for giving a range the normal paragraph style. The end index is
    // exclusive, and "fields" limits the change to the named style.
    static QJsonObject style(qint64 start, qint64 end)
    {
        return {{QStringLiteral("updateParagraphStyle"),
                 QJsonObject{{QStringLiteral("range"), QJsonObject{{QStringLiteral("startIndex"), start},
                                                                   {QStringLiteral("endIndex"), end}}},
                             {QStringLiteral("paragraphStyle"),
                              QJsonObject{{QStringLiteral("namedStyleType"), QStringLiteral("NORMAL_TEXT")}}},
                             {QStringLiteral("fields"), QStringLiteral("namedStyleType")}}}};
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        QVERIFY2(m_google.start(), qPrintable(m_google.errorString()));
        docs().setAPIBaseURL(m_google.baseURL());
        // The stored sign-in points at the local server too, so it must be running by now to have
        // an address.
        storeGoogleSignIn(m_google.baseURL());
        QVERIFY(OAuthService::shared().isAuthenticated());
    }

    // Runs before each test and each data row. Requests left from an earlier row would spoil the
    // check that no update was sent to doc-1.
    void init()
    {
        m_google.reset();
        m_google.setState(QStringLiteral("documents"),
                          QJsonDocument::fromJson(R"({"doc-1":{"documentId":"doc-1","title":"Notes",
                              "body":{"content":[{"endIndex":1},{"startIndex":1,"endIndex":42}]}}})")
                              .object());
    }

    void documentIsReadCreatedAndFilled()
    {
        const auto fetched =
            run<QByteArray>([this](auto done) { docs().fetchDocument(QStringLiteral("doc-1"), done); });
        QVERIFY(fetched && fetched->isSuccess());
        QCOMPARE(QJsonDocument::fromJson(fetched->value()).object()[QStringLiteral("title")].toString(),
                 QStringLiteral("Notes"));
        // The token comes from the stored sign-in, which shows that the service uses it without
        // signing in again.
        QCOMPARE(
            m_google.requests().last()[QStringLiteral("headers")][QStringLiteral("authorization")].toString(),
            QStringLiteral("Bearer access-stored"));

        const auto created = run<QString>([this](auto done) {
            docs().createDocument(QStringLiteral("notes_German - Translations"), done);
        });
        QVERIFY(created && created->isSuccess());
        // The upload below writes to the document just created, so these steps cannot be
        // reordered.
        const QString id = created->value();
        const QJsonObject creation =
            m_google.requests(QStringLiteral("POST"), QStringLiteral("/v1/documents")).last().toObject();
        QCOMPARE(creation[QStringLiteral("headers")][QStringLiteral("content-type")].toString(),
                 QStringLiteral("application/json"));
        QCOMPARE(QJsonDocument::fromJson(creation[QStringLiteral("body")].toString().toUtf8()).object(),
                 (QJsonObject{{QStringLiteral("title"), QStringLiteral("notes_German - Translations")}}));

        // German leads (codes in order: de, es-ES, fr); Spanish has no text; French follows
        // after a separator. The emoji counts two UTF-16 units.
        const QString german = QStringLiteral(" Grüße \U0001F600");
        // Blank and absent targets add nothing to the document, while the blank at the start of
        // the German text is kept.
        const QList<FilePtr> files{
            fileWithTargets(QStringLiteral("a"),
                            {{Language::de, {german, QStringLiteral("  \n "), std::nullopt}},
                             {Language::esES, {QStringLiteral("\t")}},
                             {Language::fr, {QStringLiteral("Bonjour")}}}),
            fileWithTargets(QStringLiteral("b"), {{Language::de, {QStringLiteral("Zwei")}}})};
        // Its XLIFF file does not exist. The upload is still expected to succeed, with the French
        // text of the other files alone.
        auto unreadable = std::make_shared<File>(QStringLiteral("c"),
                                                 QUrl::fromLocalFile(m_folder.filePath(QStringLiteral("c"))));
        unreadable->xliffPaths().insert(
            Language::fr, QUrl::fromLocalFile(m_folder.filePath(QStringLiteral("missing.xliff"))));

        const auto link = run<QString>([&](auto done) {
            docs().uploadTranslatedContent(id, files + QList<FilePtr>{unreadable},
                                           {Language::fr, Language::esES, Language::de}, done);
        });
        QVERIFY(link && link->isSuccess());
        QCOMPARE(link->value(),
                 QStringLiteral("https://docs.google.com/document/d/") + id + QStringLiteral("/edit"));

        // Each text is followed by an empty line, and the German of both files is joined into one
        // insertion.
        const QString germanText = german + QStringLiteral("\n\nZwei\n\n");
        const qint64 start = 1; // the new document's body ends at index 2
        // The German text has 9 UTF-16 units and the rest adds 2 + 4 + 2 = 8, so the insertion is
        // 17 long and ends at 1 + 17 = 18.
        const qint64 germanEnd = start + germanText.size();
        QCOMPARE(germanText.size(), german.size() + 8);
        const QJsonArray updates = batchUpdates(id);
        // One update for German and one for French; Spanish, with nothing but a tab, sends none.
        QCOMPARE(updates.size(), 2);
        QCOMPARE(updates[0].toObject(),
                 (QJsonObject{{QStringLiteral("requests"),
                               QJsonArray{insert(start, germanText), style(start, germanEnd)}}}));
        const QString frenchText = QStringLiteral("Bonjour\n\n");
        // The separator goes in at 18 and moves the French text to 20. That text has 9 units, so
        // the style covers 20 to 29 and leaves the separator out.
        QCOMPARE(updates[1].toObject(),
                 (QJsonObject{
                     {QStringLiteral("requests"),
                      QJsonArray{insert(germanEnd, QStringLiteral("\n\n")), insert(germanEnd + 2, frenchText),
                                 style(germanEnd + 2, germanEnd + 2 + frenchText.size())}}}));
    }

    void failuresAreErrors_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        // The document is read normally here and only the writing step fails.
        QTest::newRow("batch update refused")
            << QStringLiteral("POST") << QStringLiteral("/v1/documents/doc-1:batchUpdate") << 500
            << QByteArray(R"({"error":{"code":500,"message":"Internal error"}})")
            << QStringLiteral("Google API request failed with status 500: Internal error");
        // The answer has status 200 but no content element to take an end index from, so there is
        // no place to insert at.
        QTest::newRow("document without end index")
            << QStringLiteral("GET") << QStringLiteral("/v1/documents/doc-1") << 200
            << QByteArray(R"({"body":{"content":[]}})")
            << GoogleDocError(GoogleDocError::Case::invalidResponse).description();
        // The body carries no code, so the 404 in the message has to come from the HTTP status.
        QTest::newRow("document read refused")
            << QStringLiteral("GET") << QStringLiteral("/v1/documents/doc-1") << 404
            << QByteArray(R"({"error":{"message":"Not found"}})")
            << QStringLiteral("Google API request failed with status 404: Not found");
    }

    void failuresAreErrors()
    {
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        // Replaces the answer for this one method and path; the other requests of the upload are
        // answered from the documents set in init.
        m_google.setRoute(method, path, status, QJsonDocument::fromJson(body).object());
        const QList<FilePtr> files{
            fileWithTargets(QStringLiteral("d"), {{Language::de, {QStringLiteral("Hallo")}}})};
        const auto link = run<QString>([&](auto done) {
            docs().uploadTranslatedContent(QStringLiteral("doc-1"), files, {Language::de}, done);
        });
        QVERIFY(link && !link->isSuccess());
        QCOMPARE(link->error().description(), message);
        // When the document cannot be read, nothing may be written to it. The row that refuses the
        // update is left out, since there the request was sent.
        if (method == u"GET")
            QCOMPARE(batchUpdates(QStringLiteral("doc-1")).size(), 0);
    }

    // The answer even carries a document id, but creation accepts status 200 alone, so 201 is
    // reported as an invalid response.
    void creationAnsweredOtherThan200IsInvalid()
    {
        m_google.setRoute(QStringLiteral("POST"), QStringLiteral("/v1/documents"), 201,
                          QJsonObject{{QStringLiteral("documentId"), QStringLiteral("x")}});
        const auto created =
            run<QString>([this](auto done) { docs().createDocument(QStringLiteral("t"), done); });
        // errorAs gives nothing when the error is of another type, so this has to pass before the
        // kind is read.
        QVERIFY(created && created->errorAs<GoogleDocError>());
        QCOMPARE(created->errorAs<GoogleDocError>()->kind(), GoogleDocError::Case::invalidResponse);
    }
};

QTEST_GUILESS_MAIN(TestGoogleDocService)
#include "tst_GoogleDocService.moc"
