#pragma once

#include "Drellin/Utilities/GooglePickerCallback.h"
#include "Platform/AsyncResult.h"
#include "Platform/HttpTransport.h"
#include "Platform/Keychain.h"
#include "Platform/OAuthAuthState.h"
#include "Platform/OAuthClient.h"

#include <QMap>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

// The Google sign-in service's own failures. They carry no text of their own: the user sees the
// generic description of an error value.
class OAuthError : public LirnError
{
public:
    enum class Case {
        keychainError = 0,
        missingAuthState = 1,
        missingAccessToken = 2,
        tokenExchangeFailed = 3,
        noAuthorizationRequest = 4,
        missingFileID = 5,
    };

    explicit OAuthError(Case kind, int keychainStatus = 0);

    Case kind() const { return m_case; }
    int keychainStatus() const { return m_keychainStatus; }

private:
    Case m_case;
    int m_keychainStatus{0};
};

// The application's one Google sign-in: the authorisation-code flow with PKCE joined to Google's
// file picker page, whose answer comes back as an application URL (the deep link). It exchanges
// the code for tokens, keeps the auth state in the keychain and signs every Docs request.
// Everything here runs on the main thread.
class OAuthService
{
public:
    static OAuthService &shared();

    // The scheme of the application URLs the redirect page opens; registered by the desktop file.
    static QString applicationURLScheme();
    static QString driveFileScope();

    const QString &clientId() const { return m_clientIDValue; }
    const QString &keychainService() const { return m_keychainService; }
    const QString &keychainAccount() const { return m_keychainAccount; }
    const QUrl &issuerURL() const { return m_issuerURL; }
    // LIRN_GOOGLE_ISSUER_URL does the same at start; tests point the issuer at a local stand-in.
    void setIssuerURL(const QUrl &issuerURL) { m_issuerURL = issuerURL; }

    // Discovers the issuer, makes a new authorisation request with the picker's parameters, keeps
    // it as the pending one and hands back the address of its page.
    void prepareFilePickerAuthorization(bool allowMultiple, const std::optional<QString> &mimeTypes,
                                        const std::optional<QString> &fileIds, Completion<QUrl> completion);
    // Waits, without time-out, for the picker's deep link. A second wait ends the first with cancellation.
    void waitForGooglePickerCallback(Completion<Constants::GooglePickerCallback> completion);
    // Every URL opened into the application comes here. Only a link of our scheme that answers
    // the pending request (its "state" matches) is acted on; anything else is ignored with a log line.
    void handleDeepLink(const QUrl &url);
    // Sends a request with a fresh bearer token. Only a 2xx answer is a success; any other status
    // fails with Constants::GoogleError::apiRequestFailed.
    void performAuthenticatedRequest(const QUrl &to, const QByteArray &method,
                                     const std::optional<QByteArray> &body,
                                     const std::optional<QString> &contentType,
                                     Completion<HttpResponse> completion);
    void performAuthenticatedRequest(const QUrl &to, Completion<HttpResponse> completion)
    {
        performAuthenticatedRequest(to, "GET", std::nullopt, std::nullopt, std::move(completion));
    }

    // Reads the stored sign-in off the window's thread when it is not known yet (the keyring may
    // take as long as its user does to unlock it), then calls `then` on the window's thread: with
    // why the keyring gave nothing, or with none once it is known whether one is stored. At once
    // when it is known; never once `context` has gone.
    void readStoredSignIn(QObject *context, std::function<void(const std::optional<KeychainError> &)> then);

    void signOut();
    bool isAuthenticated() const { return m_authState != nullptr; }
    // Whether a stored sign-in is known to be there or not: false until it is first needed, and
    // while the keychain does not give it (no answer, locked), which is not being signed out.
    bool isAuthStateKnown() const { return m_authState || !m_authStateUnread; }
    // A token exchange for a callback URL, without the picker wait.
    void handleAuthorizationCallback(const QUrl &url);
    std::optional<QString> getPickedFileID() const;
    void cancelPendingCallback();

    // Re-reads the stored auth state, as a new launch does.
    void reloadAuthStateFromKeychain();

private:
    OAuthService();

    // The pending request the link answers, or none (with the reason logged) when it answers none.
    std::optional<OAuthAuthorizationRequest> acceptedRequest(const QUrl &url,
                                                             const QMap<QString, QString> &parameters);
    void exchangeCodeThenResume(const QUrl &url, const OAuthAuthorizationRequest &request,
                                const Constants::GooglePickerCallback &callback);
    void performCodeExchange(const OAuthAuthorizationResponse &response, std::function<void()> then);
    void resumeWait(AsyncResult<Constants::GooglePickerCallback> result);
    // What the keychain gave for the stored sign-in, or why it gave nothing.
    struct StoredAuthState
    {
        std::optional<QString> text;
        std::optional<KeychainError> readError;
    };
    void takeStoredAuthState(const StoredAuthState &stored);
    void saveAuthStateToKeychain(const OAuthAuthState &state);
    void loadAuthStateFromKeychain();
    void deleteAuthStateFromKeychain();

    QString m_clientIDValue;
    QString m_clientSecretValue;
    QUrl m_issuerURL;
    QUrl m_redirectURL;
    QString m_keychainService;
    QString m_keychainAccount;
    std::optional<OAuthAuthorizationRequest> m_currentAuthorizationRequest;
    std::optional<OAuthAuthorizationResponse> m_authorizationResponse;
    QMap<QString, QString> m_callbackParameters;
    std::optional<Completion<Constants::GooglePickerCallback>> m_callbackContinuation;
    std::shared_ptr<OAuthAuthState> m_authState;
    // The stored sign-in has not been read, or the keychain could not give it.
    bool m_authStateUnread{true};
};
