/*
 * Drives export cards whose texts leave the machine, pressing their buttons by click or key
 * against two local HTTP servers. initTestCase() points the process-wide services at those servers
 * and stores a Google sign-in; init() then clears the store's server, the settings and the
 * credentials before each data row, but neither the Google server nor the export folder. A typical
 * test sets routes, holds and credentials first, builds an ExportRun and an ExportScreen over it,
 * waits for its one row and presses. The outcome is then read from the card and the view, from the
 * run's state, which outlives the screen, and from the requests the servers received.
 */
#include "Drellin/App/AppTheme.h"
#include "Drellin/Models/AppStoreConnectCredentials.h"
#include "Drellin/Models/XLIFFDocument.h"
#include "Drellin/Services/AppStoreConnectService.h"
#include "Drellin/Services/GoogleDocService.h"
#include "Drellin/Services/OAuthService.h"
#include "Drellin/Utilities/BackgroundWork.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Drellin/Views/Components/ActivityIndicator.h"
#include "Drellin/Views/Components/SymbolIcon.h"
#include "Drellin/Views/Wizard/ExportErrorSheet.h"
#include "Platform/HttpTransport.h"
#include "Platform/PrivateKeyringSession.h"

#include "support/AppStoreStandIn.h"
#include "support/FakeHttpServer.h"
#include "support/StdoutCapture.h"
#include "support/StoredGoogleSignIn.h"
#include "support/TestECKey.h"
#include "support/TranslatedFiles.h"
#include "support/WizardTestSupport.h"

#include "Views/Wizard/ExportFixture.h"

#include <QApplication>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QSemaphore>

using Constants::Language;
using namespace ExportTest;
using namespace Qt::StringLiterals;

// Rows that leave the machine: App Store texts pushed to (a local stand-in of) App Store
// Connect or saved as JSON, and Google documents made through a stand-in of the Docs API.
class TestExportRemoteRows : public QObject
{
    Q_OBJECT

private:
    // Started before anything of the process talks to the Secret Service.
    PrivateKeyringSession m_keyring;
    // A server apart from the Google one, so that a bare m_api.requests().size() of 0 proves
    // nothing went to the store, whatever the Google tests sent.
    FakeHttpServer m_api{QStringLiteral("fake_appstore.py")};
    // Serves both as the Docs API and as the base address of the stored sign-in. init() does not
    // reset it, so a test that counts documents either resets it first or compares with a count
    // taken before its press.
    FakeHttpServer m_google{QStringLiteral("fake_google.py")};
    TestECKey m_key;
    // Shared by the tests that save a file. init() leaves it alone, so each of them calls
    // startAfresh() on it before choosing it as the export folder; a file left by an earlier row
    // would bring up the overwrite question where none is expected.
    QTemporaryDir m_folder;

    // Replaces the whole shared set of credentials. The issuer and the key id are filled in each
    // time, so that a test can take away just the private key (withKey false) or just the selected
    // app (an empty appID). A test that goes on to push must set its routes for the same app id,
    // as the id is part of the request path.
    void setCredentials(const QString &appID, bool withKey = true)
    {
        AppStoreConnectCredentials credentials;
        credentials.issuerID = QStringLiteral("issuer");
        credentials.keyID = QStringLiteral("key");
        credentials.privateKeyPEM = withKey ? m_key.pem() : QString();
        credentials.selectedAppID = appID;
        AppStoreConnectCredentials::setShared(credentials);
    }

private Q_SLOTS:
    // The order matters: the keyring session comes first, as the sign-in stored at the end goes
    // into it, and each server must have started before its base address is handed to a service.
    void initTestCase()
    {
        QVERIFY(m_keyring.start());
        AppTheme::apply(*qApp);
        QVERIFY2(m_api.start(), qPrintable(m_api.errorString()));
        // The version prefix belongs to the store's base address, while the Google one below is
        // given without it: requests reach both servers under /v1, but the Docs service adds that
        // part itself.
        AppStoreConnectService::shared().setBaseURL(m_api.baseURL() + QStringLiteral("/v1"));
        QVERIFY2(m_google.start(), qPrintable(m_google.errorString()));
        GoogleDocService::shared().setAPIBaseURL(m_google.baseURL());
        storeGoogleSignIn(m_google.baseURL());
    }

    // Runs before each data row too, not just before each test. Tests below rely on it for
    // absolute counts, such as one PATCH or no request at all, and for credentials:
    // aPushedRowLeadsToTheAppsPage, for one, leaves another app selected when it ends.
    void init()
    {
        m_api.reset();
        Settings::setShared(Settings());
        AppStoreConnectCredentials::setShared(AppStoreConnectCredentials());
    }

    // Each row lacks exactly one of the two things a push needs, so a check that looked at the key
    // alone or at the app alone would let one of the rows through. Both must end in the same
    // alert.
    void pushingNeedsCredentialsAndAnApp_data()
    {
        QTest::addColumn<QString>("appID");
        QTest::addColumn<bool>("withKey");
        QTest::newRow("no private key") << QStringLiteral("app-1") << false;
        QTest::newRow("no app selected") << QString() << true;
    }
    // Holds the keyring thread on a semaphore, presses the push twice while its read of the key
    // cannot finish, then lets the thread go and counts the alerts: two presses must end in one
    // alert and no request.
    void pushingNeedsCredentialsAndAnApp()
    {
        QFETCH(QString, appID);
        QFETCH(bool, withKey);
        setCredentials(appID, withKey);
        ExportRun run;
        run.addAppStoreTexts();
        ExportScreen screen(run);
        QTRY_COMPARE(screen.view.exportItems().size(), 1);
        ExportCard *row = card(screen.view, QStringLiteral("App Store Metadata"));
        QVERIFY(row);
        QCOMPARE(row->findChild<QLabel *>(QStringLiteral("exportCardSubtitle"))->text(),
                 QStringLiteral("2 translated fields \u2022 DE"));
        QSignalSpy openSettings(&screen.view, &ExportSummaryView::openSettingsRequested);

        // Pressed again while the keyring is still being asked for the key, the push asks once.
        QSemaphore keyring;
        // A failed check returns from the function at once. Without this guard the keyring thread
        // would then stay blocked on a semaphore that is being destroyed; declared after the
        // semaphore, the guard runs before it goes. It is dismissed once the test has released the
        // semaphore itself.
        auto answer = qScopeGuard([&keyring] { keyring.release(); });
        // Must be queued before the first click, so that the push's own read of the key waits
        // behind it.
        keyringThread()->start([&keyring] { keyring.acquire(); });
        WizardTestSupport::click(action(row, QStringLiteral("pushButton")));
        // The card says at once what the push waits for.
        QCOMPARE(actionText(action(row, QStringLiteral("pushButton"))), QStringLiteral("Waiting for the keyring..."));
        WizardTestSupport::click(action(row, QStringLiteral("pushButton")));
        keyring.release();
        answer.dismiss();
        // Returns once the blocking job and what was queued behind it are done. The alert still
        // needs the window's event loop, which the QTRY below runs.
        keyringThread()->waitForDone();
        QMessageBox *alert = nullptr;
        QTRY_VERIFY((alert = openBox(screen.view, QStringLiteral("missingASCAlert"))));
        // Gives a second alert, had the second press asked for one, the chance to open before the
        // alerts are counted.
        QCoreApplication::processEvents();
        QCOMPARE(screen.view.findChildren<QMessageBox *>(QStringLiteral("missingASCAlert")).size(), 1);
        QCOMPARE(alert->windowTitle(), QStringLiteral("App Store Connect Not Configured"));
        QCOMPARE(alert->text(),
                 QStringLiteral("Configure your App Store Connect credentials and select an app in "
                                "Settings before pushing translations."));
        QVERIFY(!screen.view.isExporting(row->item().id()));
        press(alert, QStringLiteral("Open Settings"));
        QCOMPARE(openSettings.count(), 1);
        // The missing key or app is found before anything is sent, so the store's server has seen
        // no request at all.
        QCOMPARE(m_api.requests().size(), 0);
    }

    void aPushedRowLeadsToTheAppsPage()
    {
        setCredentials(QStringLiteral("app-1"));
        // Lets the push find a German listing of app-1 that it can edit. It names the app set in
        // the credentials above and must be in place before the click.
        routeEditableGermanListing(m_api, QStringLiteral("app-1"));
        ExportRun run;
        run.addAppStoreTexts();
        ExportScreen screen(run);
        QTRY_COMPARE(screen.view.exportItems().size(), 1);
        ExportCard *row = card(screen.view, QStringLiteral("App Store Metadata"));
        WizardTestSupport::grab(&screen.view, QStringLiteral("export-step-app-store"));

        WizardTestSupport::click(action(row, QStringLiteral("pushButton")));
        QTRY_COMPARE(actionText(action(row, QStringLiteral("pushButton"))), QStringLiteral("Pushing..."));
        QVERIFY(!action(row, QStringLiteral("exportAsFileButton"))->isEnabled());
        QTRY_VERIFY(screen.view.isPushed(row->item().id()));
        // The row counts two translated fields but makes a single PATCH, as the request goes to
        // the language's listing and not to a field. The body is searched for the marked text,
        // which proves the German went out and not the source.
        const QJsonArray patches = m_api.requests(QStringLiteral("PATCH"));
        QCOMPARE(patches.size(), 1);
        QVERIFY(patches.first()[QStringLiteral("body")].toString().contains(
            ExportRun::marked(Language::de, QStringLiteral("A great app."))));

        QCOMPARE(row->findChild<ElidedLabel *>(QStringLiteral("exportCardStatus"))->text(),
                 QStringLiteral("Pushed to App Store Connect"));
        // A push that is up to date takes the file button away and brings a view button. Once the
        // texts change after the push, the file button is there again, as
        // aCardTellsOfEveryExportOfItsRow relies on.
        QVERIFY(!action(row, QStringLiteral("exportAsFileButton")));
        QAbstractButton *view = action(row, QStringLiteral("viewButton"));
        QCOMPARE(view->findChild<SymbolView *>()->name(), QStringLiteral("link"));
        WizardTestSupport::grab(&screen.view, QStringLiteral("export-step-app-store-pushed"));
        // The app selected at the moment of the click.
        AppStoreConnectCredentials::updateShared([](AppStoreConnectCredentials &credentials) {
            credentials.selectedAppID = QStringLiteral("app-2");
        });
        WizardTestSupport::click(view);
        QCOMPARE(screen.opened,
                 QList<QUrl>{QUrl(QStringLiteral("https://appstoreconnect.apple.com/apps/app-2/appstore"))});
    }

    // What the store, or something in front of it, answered is said in words: its error with the
    // whole answer beneath, the status when nothing came with it, and a web page where the
    // store's data should have been.
    void aRefusedPushShowsTheResponse_data()
    {
        // The status alone does not decide a failure: the last row answers 200 and must still
        // fail, because what came is a web page.
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<QString>("message");
        // What the details beneath hold; none are shown when empty.
        QTest::addColumn<QString>("detail");
        QTest::newRow("the store's error")
            << 409
            << u"{\"errors\":[{\"code\":\"ENTITY_ERROR\",\"title\":\"Conflict\",\"detail\":\"Version is locked\"}]}"_s
            << u"application/json"_s << u"API error (409): [ENTITY_ERROR] Conflict \u2014 Version is locked"_s
            << u"Version is locked"_s;
        // With an empty body there is nothing to quote, so the message falls back on the standard
        // phrase for status 500, and no details are offered.
        QTest::newRow("an error with nothing said")
            << 500 << QString() << QString() << u"API error (500): Internal Server Error"_s << QString();
        QTest::newRow("a network's sign-in page")
            << 200 << u"<!DOCTYPE html><html><body><form>Sign in</form></body></html>"_s << u"text/html"_s
            << u"App Store Connect answered with a web page instead of data; is the network asking you to sign in?"_s
            << QString();
    }
    // Presses the push against one prepared answer, then checks that the view and the sheet say
    // the same, that the row is offered again with its usual words, and that OK clears the message
    // and the details together.
    void aRefusedPushShowsTheResponse()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, contentType);
        QFETCH(QString, message);
        QFETCH(QString, detail);
        setCredentials(QStringLiteral("app-1"));
        // The answer is set on the look-up of the app's versions, which comes before the push
        // writes anything. A failure here is therefore a plain one, with an error sheet, and not a
        // push whose outcome is unknown.
        m_api.setRoute(QStringLiteral("GET"), QStringLiteral("/v1/apps/app-1/appStoreVersions?limit=5"),
                       status, body, contentType);
        ExportRun run;
        run.addAppStoreTexts();
        ExportScreen screen(run);
        QTRY_COMPARE(screen.view.exportItems().size(), 1);
        ExportCard *row = card(screen.view, QStringLiteral("App Store Metadata"));

        WizardTestSupport::click(action(row, QStringLiteral("pushButton")));
        QTRY_VERIFY(screen.view.errorSheet());
        QCOMPARE(*screen.view.exportErrorMessage(), message);
        ExportErrorSheet *sheet = screen.view.errorSheet();
        QCOMPARE(sheet->message(), message);
        // An answer without a body leaves the detail unset, not set to an empty string, so the
        // check is on whether the optional holds a value.
        QCOMPARE(screen.view.exportErrorDetail().has_value(), !detail.isEmpty());
        if (!detail.isEmpty()) {
            QVERIFY(screen.view.exportErrorDetail()->contains(detail));
            QCOMPARE(sheet->detail(), *screen.view.exportErrorDetail());
            WizardTestSupport::click(
                sheet->findChild<QAbstractButton *>(QStringLiteral("responseDetailsButton")));
            WizardTestSupport::grab(sheet, QStringLiteral("export-error-sheet-app-store"));
        }
        QVERIFY(!screen.view.isPushed(row->item().id()));
        QCOMPARE(actionText(action(row, QStringLiteral("pushButton"))), QStringLiteral("Push to App Store"));

        // The view drops its message and its detail with the sheet; a detail left behind could
        // turn up beneath the next error.
        WizardTestSupport::click(sheet->findChild<QAbstractButton *>(QStringLiteral("exportErrorOK")));
        QVERIFY(!screen.view.exportErrorMessage());
        QVERIFY(!screen.view.exportErrorDetail());
    }

    // A push whose write the store does not answer in time may have arrived: it is not known,
    // kept so, and offered again; one that got no answer before it wrote anything failed.
    void aPushWithoutAnAnswerInTime_data()
    {
        // The held call decides the outcome. An unanswered PATCH may have changed the listing, so
        // the push is kept as not known; an unanswered GET has changed nothing, so the push simply
        // failed. The "written" column tells the two apart.
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("written");
        QTest::newRow("the write unanswered")
            << QStringLiteral("PATCH") << QStringLiteral("/v1/appStoreVersionLocalizations/loc-de") << true;
        QTest::newRow("the version unanswered")
            << QStringLiteral("GET") << QStringLiteral("/v1/apps/app-1/appStoreVersions?limit=5") << false;
    }
    // Holds one call of the push past a shortened transfer timeout, checks what the card and the
    // run's state make of it, then lets the server answer and pushes again from the same card.
    void aPushWithoutAnAnswerInTime()
    {
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(bool, written);
        setCredentials(QStringLiteral("app-1"));
        routeEditableGermanListing(m_api, QStringLiteral("app-1"));
        // Set over the routes above: just this call is kept waiting, and the others of the push
        // are still answered. That is how the PATCH row gets as far as its write.
        m_api.hold(method, path);
        const int transferTimeout = HttpTransport::transferTimeoutMs();
        // The timeout belongs to the whole process and init() does not set it back, so it must be
        // restored on each way out, a failed check included. The held request is released there
        // too, or the server would go on holding it into the next test.
        const auto restore = qScopeGuard([&] {
            HttpTransport::setTransferTimeoutMs(transferTimeout);
            m_api.release();
        });
        // Short enough to run out well within the five seconds the QTRY macros wait by default, so
        // the end of the push is seen by the plain QTRY_VERIFY below.
        HttpTransport::setTransferTimeoutMs(1500);
        ExportRun run;
        run.addAppStoreTexts();
        ExportScreen screen(run);
        QTRY_COMPARE(screen.view.exportItems().size(), 1);
        ExportCard *row = card(screen.view, QStringLiteral("App Store Metadata"));
        const QString id = row->item().id();

        WizardTestSupport::click(action(row, QStringLiteral("pushButton")));
        // Waits until the held request has reached the server, so that the end of the export seen
        // next is the timeout of that request and not a push that stopped before sending it.
        QTRY_COMPARE(m_api.requests(method).size(), 1);
        QTRY_VERIFY(!screen.view.isExporting(id));
        QVERIFY(!screen.view.isPushed(id));
        // Empty when the run has nothing to remember of a push; otherwise its outcome says how the
        // push ended. The GET row must leave it empty, the PATCH row must leave "unanswered" in
        // it.
        const std::optional<RowExports::Sent> push = run.state->exports().value(id).appStoreConnect;
        const auto *status = row->findChild<ElidedLabel *>(QStringLiteral("exportCardStatus"));
        if (written) {
            QVERIFY2(!screen.view.errorSheet(),
                     qPrintable(screen.view.exportErrorMessage().value_or(QString())));
            QVERIFY(push && push->outcome == RowExports::Outcome::unanswered);
            QCOMPARE(status->text(),
                     QStringLiteral("Not known whether the push reached App Store Connect: it "
                                    "did not answer in time"));
            QCOMPARE(row->findChild<SymbolView *>(QStringLiteral("exportCardSymbol"))->name(),
                     QStringLiteral("exclamationmark.triangle.fill"));
            QVERIFY(action(row, QStringLiteral("viewButton")));
            WizardTestSupport::grab(&screen.view, QStringLiteral("export-step-push-not-answered"));
        } else {
            QVERIFY(screen.view.errorSheet());
            QCOMPARE(*screen.view.exportErrorMessage(),
                     QStringLiteral("App Store Connect did not answer in time."));
            QVERIFY(!push);
            QVERIFY(!status->isVisible());
            screen.view.dismissError();
        }
        // Neither ending counts as exported: a push that may have arrived is not added to the
        // progress until a later one is confirmed.
        QCOMPARE(screen.view.exportedCount(), 0);
        QAbstractButton *again = action(row, QStringLiteral("pushButton"));
        QCOMPARE(actionText(again), QStringLiteral("Push to App Store"));
        QVERIFY(again->isEnabled());

        // Pushed again once the store answers, the store is known to hold the texts.
        m_api.release();
        // Both the release and the usual timeout must be back before the next click, or the second
        // push could be held or cut short like the first.
        HttpTransport::setTransferTimeoutMs(transferTimeout);
        WizardTestSupport::click(again);
        QTRY_VERIFY(screen.view.isPushed(id));
        QCOMPARE(status->text(), QStringLiteral("Pushed to App Store Connect"));
    }

    // A write the store answered with a success that holds none of its data may have been taken:
    // it is said in words, logged with what came, kept as not known and offered again.
    void aPushAnsweredWithoutTheDataIsNotKnown()
    {
        // Differs from a push that got no answer: here the store did answer, so an error sheet
        // opens and the outcome is answeredWithoutData, while an unanswered write shows its doubt
        // on the card alone.
        setCredentials(u"app-1"_s);
        routeEditableGermanListing(m_api, u"app-1"_s);
        // Replaces the PATCH route set just above, so it must come after it. The answer is
        // well-formed JSON with status 200 but has no "data" member: neither the status nor the
        // parsing fails, just the content.
        m_api.setRoute(u"PATCH"_s, u"/v1/appStoreVersionLocalizations/loc-de"_s, 200,
                       QJsonDocument::fromJson(R"({"meta":{"paging":{}}})").object());
        ExportRun run;
        run.addAppStoreTexts();
        ExportScreen screen(run);
        QTRY_COMPARE(screen.view.exportItems().size(), 1);
        ExportCard *row = card(screen.view, u"App Store Metadata"_s);
        const QString id = row->item().id();

        // Started before the click, so that the line logged when the answer comes is caught.
        StdoutCapture output;
        WizardTestSupport::click(action(row, u"pushButton"_s));
        QTRY_VERIFY(screen.view.errorSheet());
        QCOMPARE(*screen.view.exportErrorMessage(),
                 u"App Store Connect answered without the data Lirn Translate expected: whether it took the "
                 u"texts is not known."_s);
        const QString logged = output.text();
        // The logged path has no /v1, as that is part of the base address. The word "paging"
        // occurs in the body alone, so finding it shows that the answer itself was logged.
        QVERIFY2(logged.contains(u"[AppStoreConnect] PATCH /appStoreVersionLocalizations/loc-de answered 200: "_s) &&
                     logged.contains(u"paging"_s),
                 qPrintable(logged));
        QVERIFY(!screen.view.isExporting(id));
        QVERIFY(!screen.view.isPushed(id));
        const std::optional<RowExports::Sent> push = run.state->exports().value(id).appStoreConnect;
        QVERIFY(push && push->outcome == RowExports::Outcome::answeredWithoutData);
        QCOMPARE(row->findChild<ElidedLabel *>(u"exportCardStatus"_s)->text(),
                 u"Not known whether the push reached App Store Connect: it answered without the data Lirn "
                 u"Translate expected"_s);
        QCOMPARE(row->findChild<SymbolView *>(u"exportCardSymbol"_s)->name(), u"exclamationmark.triangle.fill"_s);
        // The view button is there although the push is in doubt, so the user can go and see what
        // the store holds.
        QVERIFY(action(row, u"viewButton"_s));
        QCOMPARE(screen.view.exportedCount(), 0);
        WizardTestSupport::grabWithDialog(&screen.view, screen.view.errorSheet(),
                                          u"export-step-push-answered-without-data"_s);
        QCOMPARE(screen.view.errorSheet()->title(), u"Push Not Confirmed"_s);
        // Return answers the sheet, as OK does.
        WizardTestSupport::pressReturn(screen.view.errorSheet());
        QVERIFY(!screen.view.errorSheet());

        // Pushed again once the store answers with its data, the store is known to hold the texts.
        routeEditableGermanListing(m_api, u"app-1"_s);
        QAbstractButton *again = action(row, u"pushButton"_s);
        QCOMPARE(actionText(again), u"Push to App Store"_s);
        WizardTestSupport::click(again);
        QTRY_VERIFY(screen.view.isPushed(id));
    }

    // An earlier file of the language is replaced only when the user says so, as a document is.
    void appStoreTextsReplaceAFileOnlyAfterTheQuestion_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("overwrite") << QStringLiteral("Overwrite");
        QTest::newRow("cancel") << QStringLiteral("Cancel");
    }
    // Puts a file of the row's name in the folder before the screen is built, presses the file
    // button, and follows either answer: Cancel must leave the old bytes, Overwrite must replace
    // them and still send nothing to the store.
    void appStoreTextsReplaceAFileOnlyAfterTheQuestion()
    {
        QFETCH(QString, answer);
        startAfresh(m_folder);
        useExportFolder(m_folder.path());
        const QString target =
            QDir(m_folder.path()).filePath(QStringLiteral("App Store Metadata_German.json"));
        write(target, "{}");
        ExportRun run;
        run.addAppStoreTexts();
        ExportScreen screen(run);
        QTRY_COMPARE(screen.view.exportItems().size(), 1);
        ExportCard *row = card(screen.view, QStringLiteral("App Store Metadata"));
        QCOMPARE(action(row, QStringLiteral("exportAsFileButton"))->toolTip(),
                 QStringLiteral("Export as file"));

        WizardTestSupport::click(action(row, QStringLiteral("exportAsFileButton")));
        QMessageBox *question = askedBox(screen.view, QStringLiteral("overwriteQuestion"));
        QVERIFY(question);
        QCOMPARE(question->text(),
                 QStringLiteral("The file \"App Store Metadata_German.json\" already exists. "
                                "Do you want to overwrite it?"));
        // Read while the question is still open: the earlier file must not be touched before the
        // user has answered.
        QCOMPARE(read(target), QStringLiteral("{}"));
        // Nothing is pushed while the file waits: the push keeps its words, only unavailable, and
        // the file's button shows the work.
        QAbstractButton *push = action(row, QStringLiteral("pushButton"));
        QCOMPARE(actionText(push), QStringLiteral("Push to App Store"));
        QVERIFY(!push->isEnabled());
        QVERIFY(!push->findChild<ActivityIndicator *>());
        QVERIFY(action(row, QStringLiteral("exportAsFileButton"))->findChild<ActivityIndicator *>());
        WizardTestSupport::grab(row, QStringLiteral("export-app-store-saving-file"));
        press(question, answer);
        // Cancel ends the work within the press itself, so these checks need no waiting, unlike
        // the write below.
        if (answer == QStringLiteral("Cancel")) {
            QVERIFY(!screen.view.isExporting(row->item().id()));
            QVERIFY(!screen.view.exportedFile(row->item().id()));
            QCOMPARE(read(target), QStringLiteral("{}"));
            return;
        }
        QTRY_COMPARE(screen.view.exportedFile(row->item().id()),
                     std::optional<QUrl>(QUrl::fromLocalFile(target)));
        // Compares the whole object, so a field too many fails as well as one missing: the file is
        // a flat object from field name to translated text.
        QCOMPARE(QJsonDocument::fromJson(read(target).toUtf8()).object(),
                 (QJsonObject{{QStringLiteral("description"),
                               ExportRun::marked(Language::de, QStringLiteral("A great app."))},
                              {QStringLiteral("keywords"),
                               ExportRun::marked(Language::de, QStringLiteral("notes"))}}));
        // A file is not a push: the push stays offered, the file is not offered again.
        QVERIFY(action(row, QStringLiteral("pushButton")));
        QVERIFY(!action(row, QStringLiteral("exportAsFileButton")));
        QAbstractButton *view = action(row, QStringLiteral("viewButton"));
        QCOMPARE(view->findChild<SymbolView *>()->name(), QStringLiteral("folder"));
        WizardTestSupport::click(view);
        QCOMPARE(screen.revealed, QStringList{target});
        // Covers the whole test: neither saving the file nor viewing it asked the store for
        // anything.
        QCOMPARE(m_api.requests().size(), 0);
    }

    // A language with text not translated goes to the store or to a file only after a question
    // that names what would go out in English, and which field, with nothing translated, would
    // not go out at all; once out, its card shows no check and does not read "Pushed", and says
    // which field the store keeps its own text for.
    void anIncompleteLanguageGoesOutOnlyAfterTheQuestion_data()
    {
        // "push" chooses the button, "goOn" the answer, and "keywordsLeftOut" which texts the run
        // gets.
        QTest::addColumn<bool>("push");
        QTest::addColumn<bool>("goOn");
        // Nothing of the keywords is translated; else half of the description, and no keywords.
        QTest::addColumn<bool>("keywordsLeftOut");
        QTest::addColumn<QString>("question");
        // The card's line once pushed.
        QTest::addColumn<QString>("pushed");
        // The %1 is filled in per row: "pushed" or "saved" here, a whole clause in the text below,
        // because a field that is left out fares differently in the store, which keeps its own
        // text, and in a file, which just lacks it.
        const QString half = QStringLiteral("Not all of the German App Store text is translated:\n"
                                            "\u201Cdescription.json\u201D: 1 of 2 units not translated; it "
                                            "would be %1 in English (U.S.)");
        const QString leftOut = QStringLiteral("Not all of the German App Store text is "
                                               "translated:\n\u201Ckeywords.json\u201D: not translated; %1");
        // Stands in the last column where no push goes out; the test compares that column for
        // pushes alone.
        const QString none;
        QTest::newRow("push, cancel") << true << false << false << half.arg(u"pushed"_s) << none;
        QTest::newRow("push anyway") << true << true << false << half.arg(u"pushed"_s)
                                     << u"Sent to App Store Connect with text not translated"_s;
        QTest::newRow("file, cancel") << false << false << false << half.arg(u"saved"_s) << none;
        QTest::newRow("file anyway") << false << true << false << half.arg(u"saved"_s) << none;
        QTest::newRow("push without the keywords")
            << true << true << true
            << leftOut.arg(u"it is not sent, and App Store Connect keeps whatever text it has for it"_s)
            << u"Sent to App Store Connect without \u201Ckeywords.json\u201D: the store keeps whatever text "
               u"it "
               u"had for it"_s;
        QTest::newRow("file without the keywords")
            << false << true << true << leftOut.arg(u"it is left out of the file"_s) << none;
    }
    // Checks the question, then either that nothing left the machine or wrote to the folder, or
    // that the description went out without the keywords and that the summary and the card both
    // admit the gap.
    void anIncompleteLanguageGoesOutOnlyAfterTheQuestion()
    {
        QFETCH(bool, push);
        QFETCH(bool, goOn);
        QFETCH(bool, keywordsLeftOut);
        QFETCH(QString, question);
        QFETCH(QString, pushed);
        startAfresh(m_folder);
        setCredentials(QStringLiteral("app-1"));
        routeEditableGermanListing(m_api, QStringLiteral("app-1"));
        useExportFolder(m_folder.path());
        ExportRun run;
        if (keywordsLeftOut)
            run.addDescriptionWithoutKeywords();
        else
            run.addHalfTranslatedDescription();
        ExportScreen screen(run);
        QTRY_COMPARE(screen.view.exportItems().size(), 1);
        ExportCard *row = card(screen.view, QStringLiteral("App Store Metadata"));
        QVERIFY(!row->item().isComplete());
        const QString id = row->item().id();

        WizardTestSupport::click(
            action(row, push ? QStringLiteral("pushButton") : QStringLiteral("exportAsFileButton")));
        QMessageBox *asked = nullptr;
        QTRY_VERIFY((asked = openBox(screen.view, QStringLiteral("incompleteTranslationQuestion"))));
        QCOMPARE(asked->windowTitle(), push ? QStringLiteral("Push Incomplete Translation?")
                                            : QStringLiteral("Export Incomplete Translation?"));
        QCOMPARE(asked->text(), question);
        WizardTestSupport::grabWithDialog(&screen.view, asked,
                                          QStringLiteral("export-incomplete-question-") +
                                              (push ? u"push"_s : u"file"_s) +
                                              (keywordsLeftOut ? u"-field-left-out"_s : QString()));
        QCOMPARE(m_api.requests().size(), 0);
        // The row is not yet under way while this question is open. The overwrite question is
        // different: it comes with the row already marked as exporting.
        QVERIFY(!screen.view.isExporting(id));
        press(asked, goOn ? (push ? QStringLiteral("Push Anyway") : QStringLiteral("Export Anyway"))
                          : QStringLiteral("Cancel"));
        if (!goOn) {
            QVERIFY(!screen.view.isExporting(id));
            QCOMPARE(m_api.requests().size(), 0);
            // Holds for the push rows too: a cancelled export leaves the folder as empty as
            // startAfresh() made it and the store without a request.
            QVERIFY(QDir(m_folder.path()).isEmpty());
            return;
        }
        if (push)
            QTRY_VERIFY(screen.view.isPushed(id));
        else
            QTRY_VERIFY(screen.view.exportedFile(id));
        // What went out holds the description, and no keywords.
        const QJsonArray patches = m_api.requests(QStringLiteral("PATCH"));
        // Brings both ways out to one shape, field name to text, so the checks below serve both. A
        // push wraps the fields in data.attributes, a file has them at its root. patches is empty
        // in the file rows, and last() is taken of it just when pushing.
        const QJsonObject sent =
            push ? QJsonDocument::fromJson(patches.last()[u"body"_s].toString().toUtf8())
                       .object()[u"data"_s][u"attributes"_s]
                       .toObject()
                 : QJsonDocument::fromJson(
                       read(QDir(m_folder.path()).filePath(QStringLiteral("App Store Metadata_German.json")))
                           .toUtf8())
                       .object();
        // Compares the start alone: in the half-translated runs the marked first sentence is
        // followed by one that stayed in English.
        QVERIFY2(sent.value(u"description"_s)
                     .toString()
                     .startsWith(ExportRun::marked(Language::de, QStringLiteral("A great app."))),
                 QJsonDocument(sent).toJson().constData());
        QVERIFY(!sent.contains(u"keywords"_s));
        // The summary agrees: what went out is counted, and said to be incomplete.
        QCOMPARE(screen.view.findChild<QLabel *>(u"exportProgressText"_s)->text(),
                 u"1 of 1 file exported, 1 incomplete"_s);
        // Progress counts rows that went out, not how much of them is translated: 1 of 1 gives
        // 100%. That the row is incomplete is told by the words beside it and by the warning
        // symbol.
        QCOMPARE(screen.view.progressPercentageString(), u"100%"_s);
        QCOMPARE(screen.view.findChild<QLabel *>(u"exportProgressPercent"_s)->text(), u"100%"_s);
        QCOMPARE(screen.view.findChild<SymbolView *>(u"exportProgressSymbol"_s)->name(),
                 u"exclamationmark.triangle.fill"_s);
        const QString status = row->findChild<ElidedLabel *>(QStringLiteral("exportCardStatus"))->text();
        // The lines for incomplete pushes start with "Sent to", so the word "Pushed" must not show
        // up in any row, the file rows included.
        QVERIFY2(!status.contains(QStringLiteral("Pushed")), qPrintable(status));
        if (push)
            QCOMPARE(status, pushed);
        QVERIFY(row->findChild<SymbolView *>(QStringLiteral("exportCardSymbol"))->name() !=
                QStringLiteral("checkmark"));
        WizardTestSupport::grab(&screen.view, QStringLiteral("export-incomplete-sent-") +
                                                  (push ? u"push"_s : u"file"_s) +
                                                  (keywordsLeftOut ? u"-field-left-out"_s : QString()));
    }

    // A listing saved as a file after its push went out of date: the card tells of both, the file
    // as it stands and the push as out of date, offers the push again, and the summary counts the
    // row as the card shows it, exported.
    void aCardTellsOfEveryExportOfItsRow()
    {
        // Pushes from one screen, changes a translation by hand, then saves a file from a second
        // screen over the same run. The push is known to the second screen through the run's state
        // alone.
        setCredentials(QStringLiteral("app-1"));
        routeEditableGermanListing(m_api, QStringLiteral("app-1"));
        startAfresh(m_folder);
        useExportFolder(m_folder.path());
        ExportRun run;
        run.addAppStoreTexts();
        {
            // The first screen lives just within this block, so it is gone before the text is
            // changed and the next screen is built.
            ExportScreen screen(run);
            QTRY_COMPARE(screen.view.exportItems().size(), 1);
            ExportCard *row = card(screen.view, u"App Store Metadata"_s);
            WizardTestSupport::click(action(row, u"pushButton"_s));
            QTRY_VERIFY(screen.view.isPushed(row->item().id()));
        }
        // Changes a text the push has already sent, which is what makes that push out of date.
        QVERIFY(
            saveFirstUnitByHand(run.state, run.state->files().first(), Language::de, u"Eine tolle App."_s));

        ExportScreen screen(run);
        QTRY_COMPARE(screen.view.exportItems().size(), 1);
        ExportCard *row = card(screen.view, u"App Store Metadata"_s);
        WizardTestSupport::click(action(row, u"exportAsFileButton"_s));
        const QString saved = QDir(m_folder.path()).filePath(u"App Store Metadata_German.json"_s);
        QTRY_VERIFY(screen.view.exportedFile(row->item().id()));
        QStringList lines;
        // The card can hold more than one status line. Those hidden from the row are skipped, so
        // the list has what the user reads, here the push first and the file's path second.
        for (ElidedLabel *line : row->findChildren<ElidedLabel *>(u"exportCardStatus"_s)) {
            if (line->isVisibleTo(row))
                lines.append(line->text());
        }
        QCOMPARE(lines, (QStringList{u"Pushed to App Store Connect before the latest changes"_s, saved}));
        QCOMPARE(actionText(action(row, u"pushButton"_s)), u"Push to App Store"_s);
        QVERIFY(!action(row, u"exportAsFileButton"_s));
        // Two exports of one row count once, and the file, which is up to date, is what makes the
        // row count as exported despite the stale push.
        QCOMPARE(screen.view.exportedCount(), 1);
        QCOMPARE(screen.view.findChild<QLabel *>(u"exportProgressText"_s)->text(), u"1 of 1 file exported"_s);
        WizardTestSupport::grab(&screen.view, u"export-step-file-beside-out-of-date-push"_s);
    }

    // Chooses no export folder, unlike the tests that save a file: the document must be made
    // without one being asked for.
    void aGoogleDocumentNeedsNoFolder()
    {
        ExportRun run;
        run.addGoogleDocument();
        ExportScreen screen(run);
        QTRY_COMPARE(screen.view.exportItems().size(), 1);
        ExportCard *row = card(screen.view, QStringLiteral("Roadmap_German.txt"));
        QVERIFY(row);
        QAbstractButton *exportButton = action(row, QStringLiteral("exportButton"));
        QCOMPARE(exportButton->findChild<SymbolView *>()->name(), QStringLiteral("doc.text.fill"));

        WizardTestSupport::click(exportButton);
        // Expects the id the server gives here. No test declared above makes a document and this
        // one does not reset m_google, so a test added earlier that makes one can change the id.
        const QString address = GoogleDocService::webLink(QStringLiteral("created-1"));
        QTRY_COMPARE(screen.view.exportedGoogleDoc(row->item().id()), std::optional<QString>(address));
        QCOMPARE(row->findChild<ElidedLabel *>(QStringLiteral("exportCardStatus"))->text(),
                 QStringLiteral("Google Doc"));
        QAbstractButton *view = action(row, QStringLiteral("viewButton"));
        QCOMPARE(view->findChild<SymbolView *>()->name(), QStringLiteral("link"));
        WizardTestSupport::click(view);
        QCOMPARE(screen.opened, QList<QUrl>{QUrl(address)});
    }

    // The Google sign-in is read from a keyring that is stopped (as one whose unlock prompt nobody
    // answers is) or locked: the row says at once that it waits for the keyring, and nothing is
    // under way meanwhile (a quit or a step left then leaves no document that may have been
    // made); pressed again, it asks no more. What the keyring did is said in its own words, never
    // as a Google failure or a missing sign-in, and Try Again makes the document once it answers.
    // All of it with the keyboard alone. The silent row waits out the keyring's D-Bus timeout.
    void aGoogleDocumentWaitsForTheKeyringInItsWords_data()
    {
        // The test compares this word at several points to choose its steps, so a new row must be
        // followed through each of those branches. "locked" leaves the keyring running but shut;
        // the other rows stop it while it is unlocked.
        QTest::addColumn<QString>("keyring");
        QTest::newRow("answers") << u"answers"_s;
        QTest::newRow("silent") << u"silent"_s;
        QTest::newRow("locked") << u"locked"_s;
        QTest::newRow("signed out meanwhile") << u"signed out"_s;
        QTest::newRow("step left meanwhile") << u"left"_s;
    }
    void aGoogleDocumentWaitsForTheKeyringInItsWords()
    {
        QFETCH(QString, keyring);
        OAuthService &oauth = OAuthService::shared();
        ExportRun run;
        run.addGoogleDocument();
        // Held by pointer so that the "left" row can destroy the screen while the keyring is still
        // being waited for.
        auto screen = std::make_unique<ExportScreen>(run);
        QTRY_COMPARE(screen->view.exportItems().size(), 1);
        // Stored again for each row, as the "signed out" row removes it. The wait after it lets
        // the write finish before the keyring is locked below.
        storeGoogleSignIn(m_google.baseURL());
        keyringThread()->waitForDone();
        // The keyring serves the whole process, so it must be running and unlocked again however a
        // row ends. It is resumed first, since a stopped one could not answer the unlocking.
        const auto unlock = qScopeGuard([this] {
            m_keyring.resume();
            m_keyring.unlock();
        });
        // As a start with the keyring locked leaves it: stored, and not known.
        QVERIFY(m_keyring.lockAll());
        // Read while locked, the sign-in becomes "not known", which is the state each row starts
        // from. With a known sign-in the press would have no reason to wait for the keyring.
        oauth.reloadAuthStateFromKeychain();
        // Unlocked only once that read is answered: the test keyring's daemon was seen to crash
        // when unlocked while it answered a read of the locked collection.
        keyringThread()->waitForDone();
        QVERIFY(!oauth.isAuthStateKnown());
        // The lock was needed just to make the sign-in unknown. These rows open the keyring again
        // and then stop it, so that the next read hangs and succeeds as soon as it is resumed.
        if (keyring != u"locked") {
            QVERIFY(m_keyring.unlock());
            QVERIFY(m_keyring.suspend());
        }
        m_google.reset();
        // The documents made: each is asked for, then filled.
        const auto made = [this] {
            // Filling a document is a POST beneath the same path, so the exact path is compared to
            // count documents and not the requests that fill them.
            QJsonArray created;
            for (const QJsonValue &request : m_google.requests(u"POST"_s, u"/v1/documents"_s)) {
                if (request[u"path"_s].toString() == u"/v1/documents")
                    created.append(request);
            }
            return created;
        };
        ExportCard *row = card(screen->view, u"Roadmap_German.txt"_s);
        QVERIFY(row);
        const QString id = row->item().id();
        screen->view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&screen->view));
        // Walks the focus with Tab, ten steps at most, so a button that cannot be reached by
        // keyboard fails the check below and does not loop forever. The view gets the key when
        // nothing has the focus yet.
        for (int tab = 0; tab < 10 && QApplication::focusWidget() != action(row, u"exportButton"_s); ++tab)
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &screen->view,
                            Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), action(row, u"exportButton"_s));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);

        QAbstractButton *waiting = action(row, u"exportButton"_s);
        QCOMPARE(actionText(waiting), u"Waiting for the keyring..."_s);
        QVERIFY(waiting->findChild<ActivityIndicator *>());
        QVERIFY(!waiting->isEnabled());
        // The pressed button is now disabled and cannot keep the focus; it must pass to something
        // within the same card, so that a keyboard user does not lose the place.
        QVERIFY(row->isAncestorOf(QApplication::focusWidget()));
        QVERIFY(!run.state->exports().value(id).googleDocument);
        // The second press while waiting. It must not queue a second document, which the count of
        // one at the end confirms.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        if (keyring == u"signed out") {
            oauth.signOut();
        } else if (keyring == u"left") {
            // Leaves the step while the read is pending, then lets the keyring answer. Once the
            // sign-in is known and the waiting events have run, no document may have been made:
            // the wait must end with the screen that asked.
            screen.reset();
            QVERIFY(m_keyring.resume());
            keyringThread()->waitForDone();
            QTRY_VERIFY(oauth.isAuthenticated());
            QCoreApplication::processEvents();
            QVERIFY(!run.state->exports().value(id).googleDocument);
            QCOMPARE(made().size(), 0);
            return;
        }
        // The silent row stays stopped until its alert has come, and the locked row was never
        // stopped.
        if (keyring == u"answers" || keyring == u"signed out")
            QVERIFY(m_keyring.resume());

        if (keyring == u"signed out") {
            // The keyring answered; the sign-in is gone as the user asked: no keyring words.
            QTRY_VERIFY_WITH_TIMEOUT(screen->view.errorSheet(), 60000);
            QVERIFY(!openBox(screen->view, u"keyringAlert"_s));
            QCOMPARE(made().size(), 0);
            // Lets the removal of the sign-in finish before the keyring is asked what it holds:
            // signing out during the wait must clear the stored item too, not just the state in
            // memory.
            keyringThread()->waitForDone();
            QCOMPARE(PrivateKeyringSession::itemCount(qPrintable(oauth.keychainService()),
                                                      qPrintable(oauth.keychainAccount())),
                     0);
            return;
        }
        if (keyring != u"answers") {
            QMessageBox *alert = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((alert = openBox(screen->view, u"keyringAlert"_s)), 60000);
            QCOMPARE(alert->windowTitle(), u"Keyring Unavailable"_s);
            QVERIFY2(alert->text().startsWith(u"The keyring did not give Lirn Translate your Google sign-in. "
                                              u"Unlock it, then press Try Again.\n\n"_s),
                     qPrintable(alert->text()));
            QVERIFY(!screen->view.errorSheet());
            QCOMPARE(made().size(), 0);
            QVERIFY(!run.state->exports().value(id).googleDocument);
            QCOMPARE(actionText(action(row, u"exportButton"_s)), u"Export"_s);
            // A keyring that gave no answer says nothing about the sign-in: it stays not known and
            // is not taken for signed out.
            QVERIFY(oauth.isAuthStateKnown() == false);
            // The cause must be gone before Return is pressed, as Return chooses Try Again and
            // that reads the keyring anew.
            QVERIFY(keyring == u"locked" ? m_keyring.unlock() : m_keyring.resume());
            WizardTestSupport::pressReturn(alert);
        }
        QTRY_VERIFY_WITH_TIMEOUT(screen->view.exportedGoogleDoc(id), 60000);
        // One document, although Space was pressed twice and, in the silent and locked rows, the
        // export was tried again.
        QCOMPARE(made().size(), 1);
        // The token is the one from the stored sign-in, so the request was made with what the
        // keyring gave and not with a fresh sign-in.
        QCOMPARE(made().first()[u"headers"_s][u"authorization"_s].toString(), u"Bearer access-stored"_s);
        QVERIFY(!screen->view.errorSheet());
        QVERIFY(row->isAncestorOf(QApplication::focusWidget()));
    }

    // A document asked for and not answered in time may have been made: it is not known, kept so,
    // and offered again, never said to have failed.
    void aGoogleDocumentWithoutAnAnswerInTime()
    {
        // Holds the request that creates the document. The sign-in is not stored here: the test
        // uses the one left by the last row above, which ends signed in.
        m_google.hold(QStringLiteral("POST"), QStringLiteral("/v1/documents"));
        const int transferTimeout = HttpTransport::transferTimeoutMs();
        const auto restore = qScopeGuard([&] {
            HttpTransport::setTransferTimeoutMs(transferTimeout);
            m_google.release();
        });
        HttpTransport::setTransferTimeoutMs(1500);
        ExportRun run;
        run.addGoogleDocument();
        ExportScreen screen(run);
        QTRY_COMPARE(screen.view.exportItems().size(), 1);
        ExportCard *row = card(screen.view, QStringLiteral("Roadmap_German.txt"));
        const QString id = row->item().id();

        const auto made = [this] {
            return m_google.requests(QStringLiteral("POST"), QStringLiteral("/v1/documents"));
        };
        // Documents made by earlier tests are still in the server's record, so the press is
        // measured as one more than this count.
        const qsizetype before = made().size();
        WizardTestSupport::click(action(row, QStringLiteral("exportButton")));
        QTRY_COMPARE(made().size(), before + 1);
        QTRY_VERIFY(!screen.view.isExporting(id));
        QVERIFY2(!screen.view.errorSheet(), qPrintable(screen.view.exportErrorMessage().value_or(QString())));
        // Kept in the run's state and not just on the card. The outcome is "unanswered" and no
        // error sheet opens, just as for a push whose write got no answer.
        const std::optional<RowExports::Sent> document = run.state->exports().value(id).googleDocument;
        QVERIFY(document && document->outcome == RowExports::Outcome::unanswered);
        QCOMPARE(
            row->findChild<ElidedLabel *>(QStringLiteral("exportCardStatus"))->text(),
            QStringLiteral("Not known whether the Google document was made: Google did not answer in time"));
        QCOMPARE(row->findChild<SymbolView *>(QStringLiteral("exportCardSymbol"))->name(),
                 QStringLiteral("exclamationmark.triangle.fill"));
        QCOMPARE(screen.view.exportedCount(), 0);

        // Made again once Google answers, the document is known.
        m_google.release();
        HttpTransport::setTransferTimeoutMs(transferTimeout);
        QAbstractButton *again = action(row, QStringLiteral("exportButton"));
        QVERIFY(again && again->isEnabled());
        WizardTestSupport::click(again);
        QTRY_VERIFY(screen.view.exportedGoogleDoc(id));
        QCOMPARE(row->findChild<ElidedLabel *>(QStringLiteral("exportCardStatus"))->text(),
                 QStringLiteral("Google Doc"));
    }

    // A null text means "not there": no app, no document address, or, in the last column, nothing
    // opened.
    void viewOpensOnlyWebPagesWithEncodedIds_data()
    {
        QTest::addColumn<QString>("appID");
        QTest::addColumn<QString>("documentAddress");
        QTest::addColumn<QString>("opened");
        const QString none;
        QTest::newRow("app page") << "1234" << none << "https://appstoreconnect.apple.com/apps/1234/appstore";
        // The id is encoded as one path segment: in "../x?y#z" the slash becomes %2F, the question
        // mark %3F and the hash %23, while the dots stay. Left as they are, they would change the
        // path or start a query or a fragment.
        QTest::newRow("app id that would leave its segment")
            << "../x?y#z" << none << "https://appstoreconnect.apple.com/apps/..%2Fx%3Fy%23z/appstore";
        QTest::newRow("document") << none << "https://docs.google.com/document/d/a/edit"
                                  << "https://docs.google.com/document/d/a/edit";
        QTest::newRow("local file") << none << "file:///etc/passwd" << none;
        // The same host and path as the accepted document, with http in place of https: the scheme
        // alone makes the difference.
        QTest::newRow("plain http") << none << "http://docs.google.com/document/d/a/edit" << none;
        QTest::newRow("script") << none << "javascript:alert(1)" << none;
        QTest::newRow("other program") << none << "smb://host/share" << none;
    }

    // Calls handleView() directly with a made-up item, as the run has no rows, and compares what
    // the screen recorded as opened.
    void viewOpensOnlyWebPagesWithEncodedIds()
    {
        QFETCH(QString, appID);
        QFETCH(QString, documentAddress);
        QFETCH(QString, opened);
        setCredentials(appID);
        ExportRun run;
        ExportScreen screen(run);
        const auto file = std::make_shared<File>(QStringLiteral("Roadmap"), QUrl());
        // The last argument is true just when the row gives an app id. No row gives both an app id
        // and a document address, so each one tests a single way to an address.
        screen.view.handleView(
            ReviewTranslationExportItem(QStringLiteral("1"), file, Language::de, 1), std::nullopt,
            documentAddress.isNull() ? std::nullopt : std::optional(documentAddress), !appID.isNull());
        // The expected address is parsed strictly, so that QUrl does not quietly correct a badly
        // escaped one and make the comparison pass.
        QCOMPARE(screen.opened,
                 opened.isNull() ? QList<QUrl>{} : QList<QUrl>{QUrl(opened, QUrl::StrictMode)});
        // Compared as text as well, fully encoded, so that the escapes are checked character by
        // character.
        if (!opened.isNull())
            QCOMPARE(screen.opened.first().toString(QUrl::FullyEncoded), opened);
    }
};

// The slots run in the order they are declared, and the Google tests lean on that order: for the
// first document's id, and for the sign-in left stored by the keyring test.
QTEST_MAIN(TestExportRemoteRows)
#include "tst_ExportRemoteRows.moc"
