/*
 * Drives the Google sign-in and file pick from end to end within one process. A pick is started
 * through GoogleService, whose URL opener records the page instead of launching a browser. The
 * test takes the state from that page's query, hands OAuthService a callback link built around it,
 * and lets the event loop run until the pick's result arrives. The local server keeps the requests
 * it received, so a test can tell which codes and refresh tokens were really sent. The OAuth
 * service is one shared object and its keychain writes happen on another thread, so sign-out,
 * waiting and server reset between tests must keep their order.
 */
#include "Drellin/Services/Integrations/GoogleService.h"
#include "Drellin/Services/KeyringWrites.h"
#include "Drellin/Services/OAuthService.h"
#include "Drellin/Utilities/BackgroundWork.h"
#include "Drellin/Utilities/GoogleError.h"
#include "Drellin/Utilities/OAuthError.h"
#include "Platform/Keychain.h"
#include "support/FakeHttpServer.h"

#include <QCryptographicHash>
#include <QUrlQuery>
#include <QUuid>
#include <QtTest>

// The Google sign-in against a local stand-in for Google's OAuth endpoints and the Docs API:
// a pick through the browser page, the deep link that ends it, the token exchange and refresh,
// and the auth state kept in the keychain.
class TestOAuthService : public QObject
{
    Q_OBJECT

private:
    FakeHttpServer m_google{QStringLiteral("fake_google.py")};
    // Written by the opener that a test installs on its picker; empty means that no page has been
    // opened since the last pick began.
    QUrl m_openedPage;

    // The same instance serves every test, so a sign-in would carry over into the next one if
    // init() did not undo it.
    OAuthService &oauth() { return OAuthService::shared(); }

    // What the keychain holds once the service's writes are done.
    std::optional<QString> storedAuthState()
    {
        // Keychain writes are made on this thread; a read before it has drained could still return
        // the previous value.
        keyringThread()->waitForDone();
        return Keychain(QStringLiteral("com.lirn.drellin.oauth")).read(QStringLiteral("authState"));
    }

    // Starts a pick and waits for its page to be "opened"; its query is what the browser got.
    QUrlQuery startPick(GoogleService &picker, std::optional<AsyncResult<QStringList>> &result,
                        bool allowMultiple = false)
    {
        // Cleared first, or the page of an earlier pick in the same test would satisfy the wait
        // below at once.
        m_openedPage.clear();
        // The callback fills the result by reference after this function has returned, so the
        // result belongs to the caller and must stay alive until the pick ends.
        picker.openFilePicker(allowMultiple, QStringLiteral("application/vnd.google-apps.document"),
                              std::nullopt, [&result](AsyncResult<QStringList> r) { result = std::move(r); });
        // QTRY_VERIFY leaves the enclosing function with a bare return when it fails, which does
        // not compile in a function returning a value; the lambda gives it a void one to leave.
        // After such a timeout the failure is recorded, but this function goes on and returns an
        // empty query.
        [&] { QTRY_VERIFY(!m_openedPage.isEmpty()); }();
        return QUrlQuery(m_openedPage);
    }

    // The query is appended as it stands, so callers do their own percent-encoding, as with the
    // %20 between two file ids.
    static QUrl deepLink(const QString &query)
    {
        return QUrl(QStringLiteral("lirn://oauth/callback?") + query);
    }

    // Bodies of the token requests, one for each exchange or refresh. Tests count them to prove
    // that no further code was sent, and look at the first for the exchange and the last for the
    // refresh.
    QStringList tokenGrants()
    {
        QStringList grants;
        for (const QJsonValue &request : m_google.requests(QStringLiteral("POST"), QStringLiteral("/token")))
            grants.append(request[QStringLiteral("body")].toString());
        return grants;
    }

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("LIRN_KEYCHAIN_SCOPE", QUuid::createUuid().toByteArray());
        QVERIFY2(m_google.start(), qPrintable(m_google.errorString()));
        // Possible only once the server has started, as its base URL is needed here; from then on
        // the sign-in's token requests arrive at the local server.
        oauth().setIssuerURL(QUrl(m_google.baseURL()));
    }

    // Qt Test runs this before each test function and again before each data row, so forged links
    // and picker errors also start signed out.
    void init()
    {
        // The sign-out comes first and its keychain work is waited for, so that it cannot land in
        // the middle of the next test; only then is the server reset.
        oauth().signOut();
        keyringThread()->waitForDone();
        m_google.reset();
        // Set after the reset, which would otherwise discard it. Tests that need a refused code or
        // an expired token override these two values.
        m_google.setState(QStringLiteral("validCode"), QStringLiteral("good-code"));
        m_google.setState(QStringLiteral("expiresIn"), 3600);
    }

    void signInCompletesFromDeepLinkAndSurvivesInKeychain()
    {
        GoogleService picker(oauth());
        picker.setURLOpener([this](const QUrl &url) { m_openedPage = url; });
        std::optional<AsyncResult<QStringList>> result;
        const QUrlQuery page = startPick(picker, result);

        QCOMPARE(m_openedPage.path(), QStringLiteral("/o/oauth2/v2/auth"));
        QCOMPARE(page.queryItemValue(QStringLiteral("response_type")), QStringLiteral("code"));
        QCOMPARE(page.queryItemValue(QStringLiteral("scope"), QUrl::FullyDecoded),
                 QStringLiteral("https://www.googleapis.com/auth/drive.file"));
        QCOMPARE(page.queryItemValue(QStringLiteral("code_challenge_method")), QStringLiteral("S256"));
        QCOMPARE(page.queryItemValue(QStringLiteral("prompt")), QStringLiteral("consent"));
        QCOMPARE(page.queryItemValue(QStringLiteral("trigger_onepick")), QStringLiteral("true"));
        QCOMPARE(page.queryItemValue(QStringLiteral("access_type")), QStringLiteral("offline"));
        QCOMPARE(page.queryItemValue(QStringLiteral("mimetypes"), QUrl::FullyDecoded),
                 QStringLiteral("application/vnd.google-apps.document"));
        // A single pick with no preselected files leaves both parameters out altogether rather
        // than sending them empty or false.
        QVERIFY(!page.hasQueryItem(QStringLiteral("allow_multiple")));
        QVERIFY(!page.hasQueryItem(QStringLiteral("file_ids")));
        const QString state = page.queryItemValue(QStringLiteral("state"));
        QVERIFY(state.size() >= 32);

        // The id list is deliberately untidy: split at the commas it gives "doc-a", " doc-b", an
        // empty entry and "doc-c". The space must be trimmed and the empty entry dropped, which
        // leaves three ids.
        oauth().handleDeepLink(
            deepLink(QStringLiteral("state=") + state +
                     QStringLiteral("&code=good-code&picked_file_ids=doc-a,%20doc-b,,doc-c")));
        QTRY_VERIFY(result.has_value());
        QVERIFY(result->isSuccess());
        QCOMPARE(result->value(),
                 (QStringList{QStringLiteral("doc-a"), QStringLiteral("doc-b"), QStringLiteral("doc-c")}));

        // The exchange proves possession of the verifier behind the page's challenge.
        const QStringList grants = tokenGrants();
        QCOMPARE(grants.size(), 1);
        const QUrlQuery form(grants.first());
        QCOMPARE(form.queryItemValue(QStringLiteral("grant_type")), QStringLiteral("authorization_code"));
        QCOMPARE(form.queryItemValue(QStringLiteral("code")), QStringLiteral("good-code"));
        const QByteArray verifier = form.queryItemValue(QStringLiteral("code_verifier")).toLatin1();
        // S256 compares text, so the encoding must match exactly: the 32-byte digest becomes 43
        // base64url characters, without the closing "=" that padding would add.
        QCOMPARE(QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
                     .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals),
                 page.queryItemValue(QStringLiteral("code_challenge")).toLatin1());

        QVERIFY(oauth().isAuthenticated());
        const std::optional<QString> stored = storedAuthState();
        QVERIFY(stored && stored->contains(QStringLiteral("refresh-1")));
        QVERIFY(!stored->contains(QStringLiteral("client_secret")));

        // A new launch finds the state and signs requests with it, and gives the keyring nothing
        // to write for reading it.
        QTRY_VERIFY(!KeyringWrites::shared().hasUnsaved());
        oauth().reloadAuthStateFromKeychain();
        QVERIFY(oauth().isAuthenticated());
        // Nothing was waiting before the reload, so a pending write seen here could only come from
        // the reload itself.
        QVERIFY(!KeyringWrites::shared().hasUnsaved());
        std::optional<AsyncResult<HttpResponse>> answer;
        m_google.setState(QStringLiteral("documents"), QJsonObject{{QStringLiteral("d1"), QJsonObject{}}});
        oauth().performAuthenticatedRequest(
            QUrl(m_google.baseURL() + QStringLiteral("/v1/documents/d1")),
            [&answer](AsyncResult<HttpResponse> r) { answer = std::move(r); });
        QTRY_VERIFY(answer.has_value());
        // QVERIFY2 may build its message even when the check holds, so the error is asked for only
        // when there is one.
        QVERIFY2(answer->isSuccess(),
                 qPrintable(answer->isSuccess() ? QString() : answer->error().description()));
        const QJsonArray reads = m_google.requests(QStringLiteral("GET"), QStringLiteral("/v1/documents/d1"));
        QVERIFY(
            reads.last()[QStringLiteral("headers")][QStringLiteral("authorization")].toString().startsWith(
                QStringLiteral("Bearer access-")));
        QVERIFY(!reads.last()[QStringLiteral("headers")].toObject().contains(QStringLiteral("content-type")));
    }

    // Only the first row has a %1, which the test replaces with the genuine state: there the
    // scheme and host alone are wrong. The other rows use the right address but carry a guessed
    // state or none.
    void forgedDeepLinkChangesNothing_data()
    {
        QTest::addColumn<QString>("forged");
        QTest::newRow("other scheme")
            << QStringLiteral("https://evil.example/cb?state=%1&code=forged-code&picked_file_ids=evil");
        QTest::newRow("no state") << QStringLiteral(
            "lirn://oauth/callback?code=forged-code&picked_file_ids=evil");
        QTest::newRow("wrong state") << QStringLiteral(
            "lirn://oauth/callback?state=guess&code=forged-code&picked_file_ids=evil");
        QTest::newRow("forged error")
            << QStringLiteral("lirn://oauth/callback?state=guess&error=access_denied");
        QTest::newRow("no query") << QStringLiteral("lirn://oauth/callback");
    }

    void forgedDeepLinkChangesNothing()
    {
        QFETCH(QString, forged);
        GoogleService picker(oauth());
        picker.setURLOpener([this](const QUrl &url) { m_openedPage = url; });
        std::optional<AsyncResult<QStringList>> result;
        const QString state = startPick(picker, result).queryItemValue(QStringLiteral("state"));

        // The state exists only once the pick has started, so it is filled in here; rows without a
        // placeholder are used as they are.
        oauth().handleDeepLink(QUrl(forged.contains(QStringLiteral("%1")) ? forged.arg(state) : forged));
        // Delivers what is already queued, so that a result posted by a wrongly accepted link
        // would show before the checks below.
        QCoreApplication::processEvents();
        QVERIFY(!result.has_value());
        QVERIFY(!oauth().isAuthenticated());

        // The genuine answer is still taken, and only its code is exchanged.
        oauth().handleDeepLink(deepLink(QStringLiteral("state=") + state +
                                        QStringLiteral("&code=good-code&picked_file_ids=real")));
        QTRY_VERIFY(result.has_value());
        QVERIFY(result->isSuccess());
        QCOMPARE(result->value(), QStringList{QStringLiteral("real")});
        const QStringList grants = tokenGrants();
        QCOMPARE(grants.size(), 1);
        QVERIFY(grants.first().contains(QStringLiteral("code=good-code")));
        QVERIFY(oauth().isAuthenticated());

        // An answered request is not answered twice: a replay changes nothing.
        const std::optional<QString> stored = storedAuthState();
        oauth().handleDeepLink(
            deepLink(QStringLiteral("state=") + state + QStringLiteral("&code=good-code")));
        QCoreApplication::processEvents();
        QCOMPARE(tokenGrants().size(), 1);
        QCOMPARE(storedAuthState(), stored);
    }

    // A denial gets a cancellation text of its own; another error code is passed on inside the
    // message.
    void pickerErrorsEndTheWaitWithoutExchange_data()
    {
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("message");
        QTest::newRow("denied") << QStringLiteral("access_denied")
                                << QStringLiteral("Callback was cancelled by user");
        QTest::newRow("other") << QStringLiteral("popup_closed_by_user")
                               << QStringLiteral("File picker failed: popup_closed_by_user");
    }

    void pickerErrorsEndTheWaitWithoutExchange()
    {
        QFETCH(QString, error);
        QFETCH(QString, message);
        GoogleService picker(oauth());
        picker.setURLOpener([this](const QUrl &url) { m_openedPage = url; });
        std::optional<AsyncResult<QStringList>> result;
        const QString state = startPick(picker, result).queryItemValue(QStringLiteral("state"));
        // The link carries an error and a valid code together: the error must win, and the code
        // must not be exchanged.
        oauth().handleDeepLink(
            deepLink(QStringLiteral("state=%1&error=%2&code=good-code").arg(state, error)));
        QTRY_VERIFY(result.has_value());
        QVERIFY(!result->isSuccess());
        QCOMPARE(result->error().description(), message);
        QVERIFY(tokenGrants().isEmpty());
    }

    // Picking files and signing in are separate outcomes: the server refuses "good-code" here, yet
    // the picked ids still reach the caller.
    void failedExchangeStillReturnsFilesAndKeepsSignedOut()
    {
        m_google.setState(QStringLiteral("validCode"), QStringLiteral("another-code"));
        GoogleService picker(oauth());
        picker.setURLOpener([this](const QUrl &url) { m_openedPage = url; });
        std::optional<AsyncResult<QStringList>> result;
        const QString state = startPick(picker, result, true).queryItemValue(QStringLiteral("state"));
        QCOMPARE(QUrlQuery(m_openedPage).queryItemValue(QStringLiteral("allow_multiple")),
                 QStringLiteral("true"));
        oauth().handleDeepLink(deepLink(QStringLiteral("state=") + state +
                                        QStringLiteral("&code=good-code&picked_file_ids=x,y")));
        QTRY_VERIFY(result.has_value());
        QCOMPARE(result->value(), (QStringList{QStringLiteral("x"), QStringLiteral("y")}));
        QVERIFY(!oauth().isAuthenticated());
        QVERIFY(!storedAuthState());

        std::optional<AsyncResult<HttpResponse>> answer;
        oauth().performAuthenticatedRequest(
            QUrl(m_google.baseURL() + QStringLiteral("/v1/documents/d1")),
            [&answer](AsyncResult<HttpResponse> r) { answer = std::move(r); });
        QTRY_VERIFY(answer.has_value());
        QVERIFY(answer->errorAs<OAuthError>());
        QCOMPARE(answer->errorAs<OAuthError>()->kind(), OAuthError::Case::missingAuthState);
        // Without an auth state the request fails before anything is sent, so the server has seen
        // no document read.
        QCOMPARE(m_google.requests(QStringLiteral("GET"), QStringLiteral("/v1/")).size(), 0);
    }

    void cancellingThePickEndsTheWait()
    {
        GoogleService picker(oauth());
        picker.setURLOpener([this](const QUrl &url) { m_openedPage = url; });
        std::optional<AsyncResult<QStringList>> result;
        startPick(picker, result);
        // No link arrives in this test; the cancel alone has to deliver the result, as a
        // CancellationError.
        picker.cancelFilePicker();
        QTRY_VERIFY(result.has_value());
        QVERIFY(result->errorAs<CancellationError>());
    }

    void expiredTokenIsRefreshedAndErrorStatusFails()
    {
        // A lifetime of zero makes the access token stale as soon as it is issued, so the first
        // API request has to refresh it.
        m_google.setState(QStringLiteral("expiresIn"), 0);
        GoogleService picker(oauth());
        picker.setURLOpener([this](const QUrl &url) { m_openedPage = url; });
        std::optional<AsyncResult<QStringList>> result;
        const QString state = startPick(picker, result).queryItemValue(QStringLiteral("state"));
        oauth().handleDeepLink(
            deepLink(QStringLiteral("state=") + state + QStringLiteral("&code=good-code")));
        QTRY_VERIFY(result.has_value());
        QVERIFY(oauth().isAuthenticated());

        std::optional<AsyncResult<HttpResponse>> answer;
        oauth().performAuthenticatedRequest(
            QUrl(m_google.baseURL() + QStringLiteral("/v1/documents/missing")),
            [&answer](AsyncResult<HttpResponse> r) { answer = std::move(r); });
        QTRY_VERIFY(answer.has_value());
        const QStringList grants = tokenGrants();
        // One grant from the sign-in and one from the refresh; a third would mean that the 404
        // answer had set off another refresh.
        QCOMPARE(grants.size(), 2);
        QVERIFY(grants.last().contains(QStringLiteral("grant_type=refresh_token")));
        QVERIFY(grants.last().contains(QStringLiteral("refresh_token=refresh-1")));
        // Only a 2xx answer is a success: Google's error text reaches the caller.
        QVERIFY(!answer->isSuccess());
        QCOMPARE(
            answer->error().description(),
            QStringLiteral("Google API request failed with status 404: Requested entity was not found."));
    }
};

// No GUI application is needed, as the opener stands in for the browser; the core event loop is
// enough for the QTRY waits.
QTEST_GUILESS_MAIN(TestOAuthService)
#include "tst_OAuthService.moc"
