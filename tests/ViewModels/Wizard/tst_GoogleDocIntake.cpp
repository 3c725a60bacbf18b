/*
 * Drives complete imports and checks what they leave behind: a file in the wizard's state, a
 * document on disk, an error text, or nothing. startGoogleDocUpload leads to a page that openPage
 * collects, answerPicker replies with a link bearing that page's state, and the model then goes on
 * to fetch and store the document. The steps run asynchronously, so the tests wait with QTRY
 * macros, which keep the event loop turning. The sign-in and document services are shared by all
 * tests; init therefore signs out and empties the server, the page list and the texts folder
 * before each one.
 */
#include "Drellin/Services/GoogleDocService.h"
#include "Drellin/Services/OAuthService.h"
#include "Drellin/Services/OwnFiles.h"
#include "Drellin/Utilities/ApplicationActivation.h"
#include "Drellin/Utilities/BackgroundWork.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Drellin/Utilities/XLIFFStrategies/XLIFFStrategyFactory.h"
#include "Drellin/ViewModels/Wizard/FileSelectionViewModel.h"
#include "support/FakeHttpServer.h"
#include "support/StdoutCapture.h"
#include "support/TestEnvironment.h"

#include <QDesktopServices>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

using Constants::TextMimeType;

// The import of one Google Docs document through the intake model, against a local stand-in of
// Google's sign-in and Docs API: the browser page it opens is caught, and the picker's answer
// comes back as the deep link the redirect page would open.
class TestGoogleDocIntake : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    // Stands in for the default browser.
    void openPage(const QUrl &url) { m_pages.append(url); }

private:
    // Plays both the sign-in issuer and the document API, as initTestCase points both services at
    // its address. It also records requests, which lets a test prove that a document was not read.
    FakeHttpServer m_google{QStringLiteral("fake_google.py")};
    // Pages in the order they were opened. A test that runs two imports must clear the list in
    // between, because answerPicker waits for exactly one page and reads the first.
    QList<QUrl> m_pages;

    static OAuthService &oauth() { return OAuthService::shared(); }

    // Text that is not valid JSON would give an empty object here and no error, so a damaged
    // fixture shows up later as a document without a title.
    static QJsonObject fixtureDocument()
    {
        return QJsonDocument::fromJson(
                   FileAccess::readAll(TestEnvironment::fixture(QStringLiteral("jsonformats/document.json"))))
            .object();
    }

    // Waits for the picker page of the running import and answers it as the redirect page does.
    void answerPicker(const QString &query)
    {
        // A wait that times out leaves this helper only. The calling test carries on and fails at
        // its own next check.
        QTRY_COMPARE(m_pages.size(), 1);
        // The answer must carry the state of the page that asked. For the query "code=good-code"
        // the link ends in "callback?state=S&code=good-code", where S is the value read here.
        const QString state = QUrlQuery(m_pages.first()).queryItemValue(QStringLiteral("state"));
        oauth().handleDeepLink(QUrl(QStringLiteral("lirn://oauth/callback?state=") + state + u'&' + query));
    }

    // An empty list means that no document was requested since init last reset the server.
    QStringList documentReads() { return paths(m_google.requests(QStringLiteral("GET"), "/v1/documents/")); }

    // Keeps the order of the requests, so a comparison covers their sequence as well as their
    // number.
    static QStringList paths(const QJsonArray &requests)
    {
        QStringList result;
        for (const QJsonValue &request : requests)
            result << request[QStringLiteral("path")].toString();
        return result;
    }

    // The documents kept in the texts folder, each in a folder of its own.
    static QStringList keptDocuments()
    {
        // QDirIterator promises no order. The tests compare this list as a whole when one path or
        // none is expected, and otherwise look at its size.
        QStringList paths;
        QDirIterator it(OwnFiles::textsFolder(), {"*.json"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            paths << it.next();
        return paths;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A failure in initTestCase makes QtTest skip the tests, so none of them runs without its
        // server.
        QVERIFY2(m_google.start(), qPrintable(m_google.errorString()));
        oauth().setIssuerURL(QUrl(m_google.baseURL()));
        GoogleDocService::shared().setAPIBaseURL(m_google.baseURL());
        // Qt calls the handler by name, so openPage has to remain a slot with a QUrl parameter.
        // Without the handler the pages would go to the real browser and the waits on m_pages
        // would time out.
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "openPage");
    }

    // The registration holds a pointer to this object and must not outlive it.
    void cleanupTestCase() { QDesktopServices::unsetUrlHandler(QStringLiteral("http")); }

    void init()
    {
        // Signing out comes first, and then the work queued on the keyring thread is waited for,
        // so none of it runs on into the test about to start.
        oauth().signOut();
        keyringThread()->waitForDone();
        m_google.reset();
        m_pages.clear();
        // Several tests compare the whole content of the texts folder, so documents left by
        // earlier tests would make them fail.
        for (const QString &path : keptDocuments())
            OwnFiles::removeText(path);
        // A title that is a number, beside a document with no title and one whose title is a path.
        // The id "gone" used further down is deliberately absent here.
        QJsonObject numbered{{"documentId", "numbered"}, {"title", 7}};
        m_google.setState(QStringLiteral("documents"),
                          QJsonObject{{"doc-1", fixtureDocument()},
                                      {"doc-2", QJsonObject{{"documentId", "doc-2"}, {"title", "Second"}}},
                                      {"untitled", QJsonObject{{"documentId", "untitled"}}},
                                      {"numbered", numbered},
                                      {"slashed", QJsonObject{{"title", "../escape"}}}});
        // Back to no delay, since answerTimeAgainstActivation raises both values. A test that
        // needs a slow server sets them after this point.
        m_google.setState(QStringLiteral("tokenDelay"), 0);
        m_google.setState(QStringLiteral("documentDelay"), 0);
    }

    // First of all: the application becomes active when its first window does.
    void comingBackToTheWindowGivesUpAnUnansweredPick()
    {
        // The pick is given up when the application turns active, and an application that is
        // active already makes no such change when the window opens.
        if (QGuiApplication::applicationState() == Qt::ApplicationActive)
            QSKIP("the application is active already");
        WizardState state;
        FileSelectionViewModel model(&state);
        model.startGoogleDocUpload();
        QTRY_COMPARE(m_pages.size(), 1);
        QWidget window;
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Activation alone does not end the import at once. There is a grace period in which the
        // answer may still arrive, and the longer wait below covers it.
        QVERIFY(model.isProcessingGoogleDoc());
        QTRY_VERIFY_WITH_TIMEOUT(!model.isProcessingGoogleDoc(), 10000);
        QCOMPARE(model.googleDocError(), std::nullopt);
        QVERIFY(state.files().isEmpty());
    }

    void pickedDocumentBecomesAFile()
    {
        WizardState state;
        FileSelectionViewModel model(&state);
        // Created before the start, so the two changes expected later are the switch to processing
        // and the switch back.
        QSignalSpy processing(&model, &FileSelectionViewModel::isProcessingGoogleDocChanged);
        model.startGoogleDocUpload();
        QVERIFY(model.isProcessingGoogleDoc());

        answerPicker(QStringLiteral("code=good-code&picked_file_ids=doc-1,doc-2"));
        QTRY_VERIFY(!model.isProcessingGoogleDoc());
        QCOMPARE(processing.count(), 2);
        QCOMPARE(model.googleDocError(), std::nullopt);

        // The page asked for one Google document.
        const QUrlQuery page(m_pages.first());
        // Fully decoded, so that a slash written as %2F in the page's address still compares
        // equal.
        QCOMPARE(page.queryItemValue(QStringLiteral("mimetypes"), QUrl::FullyDecoded),
                 QStringLiteral("application/vnd.google-apps.document"));
        QVERIFY(!page.hasQueryItem(QStringLiteral("allow_multiple")));
        QVERIFY(!page.hasQueryItem(QStringLiteral("file_ids")));

        // Only the first picked document is read.
        QCOMPARE(documentReads(), QStringList{"/v1/documents/doc-1"});
        QCOMPARE(state.files().size(), 1);
        const FilePtr file = state.files().first();
        // The name is the document's title with ".json" added, and the stored file bears the same
        // name.
        QCOMPARE(file->name(), QStringLiteral("Quarterly report.json"));
        // The folder holds this one document and the file's URL points at it, so nothing else was
        // written along the way.
        QCOMPARE(keptDocuments(), QStringList{file->url().toLocalFile()});
        QCOMPARE(file->url().fileName(), QStringLiteral("Quarterly report.json"));
        QCOMPARE(file->type(), std::optional(TextMimeType::googleDoc));
        QCOMPARE(file->googleDocId(), std::optional<QString>(QStringLiteral("doc-1")));
        QCOMPARE(file->id().size(), 36);
        // The parameter titles are gathered in order, so a missing, additional or moved parameter
        // fails the comparison.
        QStringList parameters;
        for (const auto &parameter : file->configuration()->translationParameters())
            parameters << parameter->title();
        QCOMPARE(parameters, (QStringList{"Translation Tone", "Content Domain", "Additional Context"}));

        // The document's bytes are kept as the API sent them, and the converter takes them.
        std::optional<AsyncResult<QByteArray>> sent;
        // Fetches the document a second time, straight from the service, to have the raw bytes to
        // compare with. This has to come after the check of documentReads, which would otherwise
        // see two reads. Comparing bytes also catches a document that was parsed and written out
        // again.
        GoogleDocService::shared().fetchDocument(QStringLiteral("doc-1"),
                                                 [&sent](AsyncResult<QByteArray> r) { sent = std::move(r); });
        QTRY_VERIFY(sent.has_value());
        QCOMPARE(FileAccess::readAll(file->url().toLocalFile()), sent->value());
        QTemporaryDir working;
        // The return value is the number of translation units written. Any count above zero shows
        // that the stored document can be converted.
        const int units = XLIFFStrategyFactory::strategy(file->type(), file->configuration())
                              ->writeXLIFF(file->url(), QUrl::fromLocalFile(working.filePath("doc_de.xliff")),
                                           Constants::Language::enUS, Constants::Language::de, std::nullopt);
        QVERIFY(units > 0);
    }

    void documentsOfOneTitleAreKeptApartInPrivateAndGoWithTheirFile()
    {
        WizardState state;
        FileSelectionViewModel model(&state);
        // Both rounds import doc-1, so title and file name are the same. With one common folder
        // the second document would overwrite the first or be refused.
        for (int round = 0; round < 2; ++round) {
            m_pages.clear();
            model.startGoogleDocUpload();
            answerPicker(QStringLiteral("code=good-code&picked_file_ids=doc-1"));
            QTRY_VERIFY(!model.isProcessingGoogleDoc());
        }
        QCOMPARE(state.files().size(), 2);
        const QString first = state.files().at(0)->url().toLocalFile();
        const QString second = state.files().at(1)->url().toLocalFile();
        QVERIFY(first != second);
        QCOMPARE(keptDocuments().size(), 2);

        // Nothing of the documents lies in the shared temporary folder, and only the user may
        // enter the folder that holds them.
        QVERIFY(QDir(QDir::tempPath()).entryList({"*.json"}, QDir::Files).isEmpty());
        // In QFileDevice's flags 0x0070 covers the group and 0x0007 everyone else. A folder the
        // group may read would leave 0x0040 here, and the comparison expects nothing. The
        // document's own folder and the document itself must pass the same test.
        QCOMPARE(QFileInfo(OwnFiles::textsFolder()).permissions() & 0x0077, QFileDevice::Permissions());
        QCOMPARE(QFileInfo(QFileInfo(first).absolutePath()).permissions() & 0x0077, QFileDevice::Permissions());
        QCOMPARE(QFileInfo(first).permissions() & 0x0077, QFileDevice::Permissions());
        // The added slash keeps a neighbouring folder whose name merely begins like the texts
        // folder from passing.
        QVERIFY(first.startsWith(OwnFiles::textsFolder() + u'/'));

        // Removing the file from the wizard deletes the document and the folder made for it, while
        // the other document of the same name remains.
        model.removeFile(state.files().at(0)->id());
        QVERIFY(!QFileInfo::exists(first));
        QVERIFY(!QFileInfo::exists(QFileInfo(first).absolutePath()));
        QCOMPARE(keptDocuments(), QStringList{second});
    }

    void nothingPickedEndsQuietlyAndANewStartClearsTheError()
    {
        WizardState state;
        FileSelectionViewModel model(&state);
        // This first import is refused on purpose, to leave an error for the second start to
        // clear.
        model.startGoogleDocUpload();
        answerPicker(QStringLiteral("error=access_denied"));
        QTRY_VERIFY(!model.isProcessingGoogleDoc());
        QVERIFY(model.googleDocError());

        m_pages.clear();
        model.startGoogleDocUpload();
        // Checked before any answer is given, so the start itself must clear the error.
        QCOMPARE(model.googleDocError(), std::nullopt);
        // A code without picked_file_ids means the user signed in but chose nothing. That is no
        // error, and no document is requested.
        answerPicker(QStringLiteral("code=good-code"));
        QTRY_VERIFY(!model.isProcessingGoogleDoc());
        QCOMPARE(model.googleDocError(), std::nullopt);
        QVERIFY(state.files().isEmpty());
        QVERIFY(documentReads().isEmpty());
    }

    // The rows fail one stage after another: in the picker, at the sign-in, at the document
    // request, on reading the title, and on storing under that title. A missing title and a
    // numeric one give the same error.
    void failuresLeaveAnErrorTextAndNoFile_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("error");
        QTest::newRow("access denied in the picker")
            << "error=access_denied" << QStringLiteral("Callback was cancelled by user");
        QTest::newRow("sign-in refused")
            << "code=bad-code&picked_file_ids=doc-1"
            << QStringLiteral("The operation couldn\u2019t be completed. (Drellin.OAuthError error 1.)");
        QTest::newRow("document not found")
            << "code=good-code&picked_file_ids=gone"
            << QStringLiteral("Google API request failed with status 404: Requested entity was not found.");
        QTest::newRow("no title")
            << "code=good-code&picked_file_ids=untitled"
            << QStringLiteral("The operation couldn\u2019t be completed. (Drellin.GoogleDocError error 2.)");
        QTest::newRow("title not text")
            << "code=good-code&picked_file_ids=numbered"
            << QStringLiteral("The operation couldn\u2019t be completed. (Drellin.GoogleDocError error 2.)");
        QTest::newRow("title not a file name")
            << "code=good-code&picked_file_ids=slashed"
            << QStringLiteral(
                   "Could not write \"../escape.json\": the document title is not a valid file name");
    }

    void failuresLeaveAnErrorTextAndNoFile()
    {
        QFETCH(QString, answer);
        QFETCH(QString, error);
        WizardState state;
        FileSelectionViewModel model(&state);
        // A new model has no error, so the start has nothing to clear and the single change
        // expected is the failure itself.
        QSignalSpy errors(&model, &FileSelectionViewModel::googleDocErrorChanged);
        StdoutCapture printed;
        model.startGoogleDocUpload();
        answerPicker(answer);
        QTRY_VERIFY(!model.isProcessingGoogleDoc());
        const QString lines = printed.text();

        QCOMPARE(model.googleDocError(), std::optional(error));
        QCOMPARE(errors.count(), 1);
        // Looked for within the output, not compared with all of it, so other lines may be printed
        // during the import.
        QVERIFY2(lines.contains(QStringLiteral("Google Doc error: ") + error + u'\n'), qPrintable(lines));
        QVERIFY(state.files().isEmpty());
        QVERIFY(keptDocuments().isEmpty());
        // The two places a title of "../escape" could reach: one level above the texts folder, and
        // one level above a folder inside the temporary directory.
        QVERIFY(!QFileInfo::exists(QDir(OwnFiles::textsFolder()).filePath("../escape.json")));
        QVERIFY(!QFileInfo::exists(QDir(QDir::tempPath()).filePath("escape.json")));
    }

    void returningWithoutPickingEndsTheImportTwoSecondsLater()
    {
        WizardState state;
        FileSelectionViewModel model(&state);
        model.startGoogleDocUpload();
        QTRY_COMPARE(m_pages.size(), 1);

        // Started before the activation is posted, so the time measured cannot come out shorter
        // than the model's wait. The limit of 1900 leaves 100 ms below two seconds for timers that
        // fire a little early.
        QElapsedTimer sinceActivation;
        sinceActivation.start();
        ApplicationActivation::shared().postDidBecomeActive();
        QVERIFY(model.isProcessingGoogleDoc());
        QTRY_VERIFY_WITH_TIMEOUT(!model.isProcessingGoogleDoc(), 10000);
        QVERIFY(sinceActivation.elapsed() >= 1900);
        QCOMPARE(model.googleDocError(), std::nullopt);

        // The given-up pick's late answer adds nothing.
        answerPicker(QStringLiteral("code=good-code&picked_file_ids=doc-1"));
        // The late answer still completes the sign-in. Waiting for that gives a wrongly continued
        // import the chance to show before the list is checked.
        QTRY_VERIFY(oauth().isAuthenticated());
        QVERIFY(state.files().isEmpty());
        QVERIFY(documentReads().isEmpty());
    }

    // The activation's two seconds stop only the wait for the picker's answer.
    void answerTimeAgainstActivation_data()
    {
        // A delay of 3 outlasts the two-second wait. On the document it does no harm, as the
        // answer is in by then; on the token it holds the answer back too long and nothing is
        // added. The first row has the same slow token but is activated before the start, so a
        // countdown begun while idle would wrongly end it.
        QTest::addColumn<bool>("activateWhileIdle");
        QTest::addColumn<bool>("activateDuringImport");
        QTest::addColumn<int>("tokenDelay");
        QTest::addColumn<int>("documentDelay");
        QTest::addColumn<bool>("added");
        QTest::newRow("activation while idle is ignored") << true << false << 3 << 0 << true;
        QTest::newRow("answer in time, slow fetch") << false << true << 0 << 3 << true;
        QTest::newRow("answer late through a slow sign-in") << false << true << 3 << 0 << false;
    }

    void answerTimeAgainstActivation()
    {
        QFETCH(bool, activateWhileIdle);
        QFETCH(bool, activateDuringImport);
        QFETCH(int, tokenDelay);
        QFETCH(int, documentDelay);
        QFETCH(bool, added);
        // Set after init has put both to zero, and before the import sends its first request.
        m_google.setState(QStringLiteral("tokenDelay"), tokenDelay);
        m_google.setState(QStringLiteral("documentDelay"), documentDelay);
        WizardState state;
        FileSelectionViewModel model(&state);
        if (activateWhileIdle)
            ApplicationActivation::shared().postDidBecomeActive();
        model.startGoogleDocUpload();
        QTRY_COMPARE(m_pages.size(), 1);
        // Posted before the answer, so the countdown is already running when the sign-in begins.
        if (activateDuringImport)
            ApplicationActivation::shared().postDidBecomeActive();
        answerPicker(QStringLiteral("code=good-code&picked_file_ids=doc-2"));

        QTRY_VERIFY_WITH_TIMEOUT(!model.isProcessingGoogleDoc(), 15000);
        QCOMPARE(model.googleDocError(), std::nullopt);
        QCOMPARE(state.files().size(), added ? 1 : 0);
        if (added)
            QCOMPARE(state.files().first()->name(), QStringLiteral("Second.json"));
        // The sign-in finishes either way; later tests start from a settled service.
        QTRY_VERIFY_WITH_TIMEOUT(oauth().isAuthenticated(), 15000);
    }

    void secondStartWhileRunningChangesNothing()
    {
        WizardState state;
        FileSelectionViewModel model(&state);
        model.startGoogleDocUpload();
        QTRY_COMPARE(m_pages.size(), 1);
        // Created after the first start, so one change is left to count, the end of the import. A
        // second start that was accepted would add more.
        QSignalSpy processing(&model, &FileSelectionViewModel::isProcessingGoogleDocChanged);
        model.startGoogleDocUpload();
        answerPicker(QStringLiteral("code=good-code&picked_file_ids=doc-2"));
        QTRY_VERIFY(!model.isProcessingGoogleDoc());
        QCOMPARE(processing.count(), 1);
        QCOMPARE(state.files().size(), 1);
        QCOMPARE(m_pages.size(), 1);
        // A single discovery request shows that the second start did not begin another sign-in
        // behind the first.
        QCOMPARE(paths(m_google.requests(QStringLiteral("GET"), "/.well-known/")).size(), 1);
    }

    void modelGoneBeforeTheAnswerDropsTheImport()
    {
        WizardState state;
        // Held by a plain pointer so that it can be deleted in the middle of the import, while the
        // page still waits for its answer.
        auto *model = new FileSelectionViewModel(&state);
        model->startGoogleDocUpload();
        QTRY_COMPARE(m_pages.size(), 1);
        delete model;
        answerPicker(QStringLiteral("code=good-code&picked_file_ids=doc-2"));
        QTRY_VERIFY(oauth().isAuthenticated());
        // Sent after the model is gone: a connection or callback that outlived it would act on a
        // deleted object here. The state is still alive and must stay empty.
        ApplicationActivation::shared().postDidBecomeActive();
        QVERIFY(state.files().isEmpty());
        QVERIFY(documentReads().isEmpty());
    }
};

// The window in the first test is a QWidget, which needs a QApplication, so the variant without a
// user interface would not do.
QTEST_MAIN(TestGoogleDocIntake)
#include "tst_GoogleDocIntake.moc"
