/*
 * Signs in to Google together with the file picker, and sends requests as the signed-in user.
 * Preparing a pick leaves an authorization request pending; the deep link that answers it must
 * match its state, uses it up and ends the wait, after exchanging its code for tokens if it
 * carries one. The sign-in lives in m_authState, is stored through KeyringWrites, and is read back
 * on the keyring's thread when a request first needs it. m_authStateUnread tells "not read yet"
 * from "signed out", so that a late read does not replace a newer sign-in or sign-out.
 */
#include "Drellin/Services/OAuthService.h"

#include "BuildConfig.h"
#include "Drellin/Services/KeyringWrites.h"
#include "Drellin/Utilities/BackgroundWork.h"
#include "Drellin/Utilities/GoogleError.h"
#include "Drellin/Utilities/OAuthError.h"
#include "Platform/Keychain.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTextStream>

using namespace Qt::StringLiterals;

namespace {

// Qt::endl flushes the stream, so each line is out at once even when stdout is a pipe or a file.
void consoleLine(const QString &line)
{
    QTextStream(stdout) << line << Qt::endl;
}

// Query items that carry a value; an item without "=" is skipped and a later item of the same
// name replaces an earlier one. No "+" is read as a space: the link's text is taken as it is.
std::optional<QMap<QString, QString>> queryParameters(const QUrl &url)
{
    if (!url.isValid() || !url.hasQuery())
        return std::nullopt;
    QMap<QString, QString> parameters;
    // The query is split while still encoded, and names and values are decoded one by one
    // afterwards: an "&" or "=" written as %26 or %3D inside a value does not cut it. For example
    // "a=1&b&a=x%26y" gives one entry, a with the value "x&y".
    const QString query = url.query(QUrl::FullyEncoded);
    for (const QString &item : query.split(u'&')) {
        const qsizetype equals = item.indexOf(u'=');
        if (equals < 0)
            continue;
        parameters.insert(QUrl::fromPercentEncoding(item.left(equals).toUtf8()),
                          QUrl::fromPercentEncoding(item.mid(equals + 1).toUtf8()));
    }
    return parameters;
}

// Takes the text before the first comma: " f1 ,f2" gives "f1". An empty value gives an empty
// string, not an absent one.
QString firstPickedID(const QString &value)
{
    return value.section(u',', 0, 0).trimmed();
}

// Gives the ids in the link's order, keeping duplicates and dropping pieces that are blank: "f1,
// ,f2" gives f1 and f2. The name is matched in lower case only, and a link without it gives an
// empty list.
QStringList pickedFileIDs(const QMap<QString, QString> &parameters)
{
    QStringList ids;
    const auto found = parameters.constFind(u"picked_file_ids"_s);
    if (found == parameters.constEnd())
        return ids;
    for (const QString &piece : found->split(u',')) {
        // Spaces and tabs only: the picker's list never holds other white space.
        qsizetype start = 0;
        qsizetype end = piece.size();
        while (start < end && (piece.at(start) == u' ' || piece.at(start) == u'\t'))
            ++start;
        while (end > start && (piece.at(end - 1) == u' ' || piece.at(end - 1) == u'\t'))
            --end;
        if (end > start)
            ids.append(piece.mid(start, end - start));
    }
    return ids;
}

std::optional<QString> parameter(const QMap<QString, QString> &parameters, const QString &name)
{
    const auto found = parameters.constFind(name);
    return found == parameters.constEnd() ? std::nullopt : std::optional<QString>(*found);
}

// Google's error answers carry {"error": {"message": ...}}; anything else gives no message.
std::optional<QString> googleErrorMessage(const QByteArray &body)
{
    // A body that is not JSON, or lacks one of the levels, yields empty objects and an undefined
    // value on the way down, so no step needs a check of its own and only the last value is
    // tested.
    const QJsonValue message =
        QJsonDocument::fromJson(body).object().value(u"error").toObject().value(u"message");
    return message.isString() ? std::optional<QString>(message.toString()) : std::nullopt;
}

// Stores the archived sign-in, replacing the one stored. Waits for the keychain; hands back why
// it refused, or none.
std::optional<KeychainError> storeAuthState(const QString &service, const QString &account,
                                            const QString &archived)
{
    const Keychain keychain(service);
    bool existed = false;
    try {
        // The earlier read only chooses the wording of the console lines. It can throw as well, in
        // which case nothing is stored and the read's error is handed back as the refusal.
        existed = keychain.read(account).has_value();
        keychain.store(account, archived);
    } catch (const KeychainError &error) {
        consoleLine((existed ? u"Failed to update auth state in keychain: "_s
                             : u"Failed to add auth state to keychain: "_s) +
                    error.description());
        return error;
    }
    consoleLine(existed ? u"Auth state updated in keychain"_s : u"Auth state added to keychain"_s);
    return std::nullopt;
}

// The keyring writes of the sign-in: a sign-out's deletion replaces a sign-in still waiting.
const QString signInItem = u"googleSignIn"_s;

} // namespace

// The case's number serves both as the error code and in the description, so a case of value 2
// reads "(Drellin.OAuthError error 2.)". The keychain status is kept beside it and does not appear
// in the text.
OAuthError::OAuthError(Case kind, int keychainStatus)
    : LirnError(u"Drellin.OAuthError"_s, int(kind),
                u"The operation couldn\u2019t be completed. (Drellin.OAuthError error "_s +
                    QString::number(int(kind)) + u".)"_s)
    , m_case(kind)
    , m_keychainStatus(keychainStatus)
{}

// Made on the first call and kept until the process ends, which is why the callbacks in this class
// can capture `this` without a guard.
OAuthService &OAuthService::shared()
{
    static OAuthService instance;
    return instance;
}

// The scheme a deep link must have to be accepted; acceptedRequest() compares it without regard to
// case.
QString OAuthService::applicationURLScheme()
{
    return u"lirn"_s;
}

// This scope covers only the files the user picks or the application itself creates, not the whole
// Drive.
QString OAuthService::driveFileScope()
{
    return u"https://www.googleapis.com/auth/drive.file"_s;
}

OAuthService::OAuthService()
    : m_clientIDValue(QString::fromUtf8(LIRN_GOOGLE_CLIENT_ID))
    , m_clientSecretValue(QString::fromUtf8(LIRN_GOOGLE_CLIENT_SECRET))
    , m_issuerURL(qEnvironmentVariable("LIRN_GOOGLE_ISSUER_URL", u"https://accounts.google.com"_s))
    , m_redirectURL(QString::fromUtf8(LIRN_GOOGLE_REDIRECT_URI))
    , m_keychainService(u"com.lirn.drellin.oauth"_s)
    , m_keychainAccount(u"authState"_s)
{
    // The stored sign-in is read when a request first needs it, off the window's thread.
}

// Finds the issuer's endpoints first, then builds the request and hands back its page. Until the
// discovery succeeds the earlier pending request, if there is one, stays in place, and a failed
// discovery leaves it there.
void OAuthService::prepareFilePickerAuthorization(bool allowMultiple, const std::optional<QString> &mimeTypes,
                                                  const std::optional<QString> &fileIds,
                                                  Completion<QUrl> completion)
{
    // Offline access asks Google for a refresh token, so that the sign-in outlasts the first
    // access token; asking for consent again makes Google issue one even to a user who agreed
    // before.
    QList<QPair<QString, QString>> parameters{
        {u"prompt"_s, u"consent"_s}, {u"trigger_onepick"_s, u"true"_s}, {u"access_type"_s, u"offline"_s}};
    // The optional parameters are left out altogether when not wanted, rather than sent empty or
    // as false.
    if (allowMultiple)
        parameters.append({u"allow_multiple"_s, u"true"_s});
    if (mimeTypes)
        parameters.append({u"mimetypes"_s, *mimeTypes});
    if (fileIds)
        parameters.append({u"file_ids"_s, *fileIds});

    OAuthClient::discoverConfiguration(m_issuerURL, [this, parameters, completion = std::move(completion)](
                                                        AsyncResult<OAuthServiceConfiguration> result) {
        if (!result.isSuccess()) {
            completion(AsyncResult<QUrl>::failure(result.sharedError()));
            return;
        }
        // Kept before the page's address is handed out, so that the link which answers the page
        // finds its request. It replaces an earlier one: from here on a link is checked against
        // the new request's state.
        m_currentAuthorizationRequest =
            OAuthAuthorizationRequest::make(result.value(), m_clientIDValue, m_clientSecretValue,
                                            {driveFileScope()}, m_redirectURL, u"code"_s, parameters);
        completion(AsyncResult<QUrl>::success(m_currentAuthorizationRequest->authorizationRequestURL()));
    });
}

void OAuthService::waitForGooglePickerCallback(Completion<Constants::GooglePickerCallback> completion)
{
    // One wait at a time: an earlier waiter is ended rather than left suspended for ever.
    if (m_callbackContinuation)
        resumeWait(AsyncResult<Constants::GooglePickerCallback>::failure(CancellationError()));
    // Must come after the earlier waiter is ended, since resumeWait() empties this member; set
    // first, the new completion would be the one cancelled.
    m_callbackContinuation = std::move(completion);
}

// Ends the wait with cancellation and does nothing when nobody waits. The pending authorization
// request is not touched.
void OAuthService::cancelPendingCallback()
{
    if (m_callbackContinuation)
        resumeWait(AsyncResult<Constants::GooglePickerCallback>::failure(CancellationError()));
}

void OAuthService::resumeWait(AsyncResult<Constants::GooglePickerCallback> result)
{
    // An answer can come when no one waits, for instance after a cancellation, and is then
    // dropped.
    if (!m_callbackContinuation)
        return;
    // The completion is moved out and the member cleared before the call, because the completion
    // may start a new wait. Clearing afterwards would wipe out that new wait.
    const Completion<Constants::GooglePickerCallback> continuation = std::move(*m_callbackContinuation);
    m_callbackContinuation.reset();
    continuation(std::move(result));
}

// Decides whether a link answers the pending sign-in, and takes the request out of
// m_currentAuthorizationRequest if it does. A refused link changes nothing: the request stays
// pending and the waiter goes on waiting for the right link.
std::optional<OAuthAuthorizationRequest>
OAuthService::acceptedRequest(const QUrl &url, const QMap<QString, QString> &parameters)
{
    if (url.scheme().compare(applicationURLScheme(), Qt::CaseInsensitive) != 0) {
        consoleLine(u"Ignored a link of the scheme \""_s + url.scheme() + u"\""_s);
        return std::nullopt;
    }
    if (!m_currentAuthorizationRequest) {
        consoleLine(u"Ignored a deep link: no Google sign-in is pending"_s);
        return std::nullopt;
    }
    // The state was sent with the request and comes back in its answer, so a link made for another
    // sign-in, or by another program, does not match here.
    if (parameter(parameters, u"state"_s) != m_currentAuthorizationRequest->state) {
        consoleLine(u"Ignored a deep link whose state does not match the pending sign-in"_s);
        return std::nullopt;
    }
    // The request is answered: the same link, or another one for it, is not taken twice.
    return std::exchange(m_currentAuthorizationRequest, std::nullopt);
}

// Every link is checked by acceptedRequest() before its contents are used; links it refuses are
// only reported on the console. An accepted one ends the wait in one of three ways: with its
// error, after the code exchange, or at once when it has neither error nor code.
void OAuthService::handleDeepLink(const QUrl &url)
{
    const std::optional<QMap<QString, QString>> parameters = queryParameters(url);
    if (!parameters) {
        consoleLine(u"Ignored a deep link without a query"_s);
        return;
    }
    const std::optional<OAuthAuthorizationRequest> request = acceptedRequest(url, *parameters);
    if (!request)
        return;

    const Constants::GooglePickerCallback callback{pickedFileIDs(*parameters),
                                                   parameter(*parameters, u"code"_s),
                                                   parameter(*parameters, u"scope"_s), std::nullopt};
    // Looked at before the code, so a link that carries both counts as failed and its code is not
    // exchanged.
    if (const std::optional<QString> error = parameter(*parameters, u"error"_s)) {
        consoleLine(u"Google sign-in answered with the error \""_s + *error + u"\""_s);
        // Google answers access_denied when the user declines, which is passed on as a
        // cancellation rather than as a failure of the picker.
        if (*error == u"access_denied")
            resumeWait(AsyncResult<Constants::GooglePickerCallback>::failure(
                Constants::OAuthError(Constants::OAuthError::Kind::callbackCancelled)));
        else
            // The picker's own error value is the whole description of the underlying error.
            resumeWait(AsyncResult<Constants::GooglePickerCallback>::failure(
                Constants::GoogleError(Constants::GoogleError::Kind::filePickerFailed, *error)));
        return;
    }
    if (callback.authorizationCode) {
        consoleLine(u"Deep link accepted; exchanging the authorization code"_s);
        // The waiter is resumed only when the exchange has ended, so that a request it makes next
        // for the picked files can use the new sign-in.
        exchangeCodeThenResume(url, *request, callback);
        return;
    }
    consoleLine(u"Deep link accepted"_s);
    resumeWait(AsyncResult<Constants::GooglePickerCallback>::success(callback));
}

void OAuthService::exchangeCodeThenResume(const QUrl &url, const OAuthAuthorizationRequest &request,
                                          const Constants::GooglePickerCallback &callback)
{
    const std::optional<QMap<QString, QString>> parameters = queryParameters(url);
    if (!parameters) {
        resumeWait(AsyncResult<Constants::GooglePickerCallback>::success(callback));
        return;
    }
    m_authorizationResponse = OAuthAuthorizationResponse::make(request, *parameters);
    // The callback is copied into the continuation, as the exchange ends after this method has
    // returned. The continuation runs after a failed exchange too, so the picked ids reach the
    // waiter either way.
    performCodeExchange(*m_authorizationResponse, [this, callback] {
        resumeWait(AsyncResult<Constants::GooglePickerCallback>::success(callback));
    });
}

// Turns the response's code into tokens and, on success, into the stored sign-in. `then` runs on
// every path, and gets no word of a failure: that is only reported on the console, with
// m_authState left as it was.
void OAuthService::performCodeExchange(const OAuthAuthorizationResponse &response, std::function<void()> then)
{
    const std::optional<OAuthTokenRequest> exchange = response.tokenExchangeRequest();
    if (!exchange) {
        consoleLine(u"Failed to create token exchange request"_s);
        then();
        return;
    }
    OAuthClient::performTokenRequest(
        *exchange, [this, response, then = std::move(then)](AsyncResult<OAuthTokenResponse> result) {
            if (!result.isSuccess()) {
                consoleLine(u"Token exchange failed: "_s + result.error().description());
            } else {
                m_authState = OAuthAuthState::make(response, result.value());
                // A read of the stored sign-in may still be under way. With this flag cleared,
                // readStoredSignIn() discards what that read gives instead of putting the older
                // sign-in over this one.
                m_authStateUnread = false;
                saveAuthStateToKeychain(*m_authState);
                consoleLine(u"Auth state created and stored"_s);
            }
            then();
        });
}

// Like handleDeepLink(), but ends no wait: it keeps the link's parameters for getPickedFileID()
// and exchanges the code with nothing to run afterwards.
void OAuthService::handleAuthorizationCallback(const QUrl &url)
{
    if (!m_currentAuthorizationRequest) {
        consoleLine(u"No current authorization request found"_s);
        return;
    }
    const std::optional<QMap<QString, QString>> parameters = queryParameters(url);
    if (!parameters) {
        consoleLine(u"Failed to parse URL components"_s);
        return;
    }
    const std::optional<OAuthAuthorizationRequest> request = acceptedRequest(url, *parameters);
    if (!request)
        return;
    // Kept only once the link is accepted, so a refused one leaves the parameters of the last
    // accepted link in place.
    m_callbackParameters = *parameters;
    m_authorizationResponse = OAuthAuthorizationResponse::make(*request, *parameters);
    performCodeExchange(*m_authorizationResponse, [] {});
}

// Looks for the first picked id in the kept callback parameters, then in the last authorization
// response, which is also set by links that came through handleDeepLink(). Of a list "f1,f2" it
// gives "f1".
std::optional<QString> OAuthService::getPickedFileID() const
{
    const auto findIn = [](const QMap<QString, QString> &parameters) -> std::optional<QString> {
        for (auto it = parameters.cbegin(); it != parameters.cend(); ++it) {
            // The name is matched in any case here, unlike in pickedFileIDs(), so
            // "PICKED_FILE_IDS" is found as well.
            if (it.key().toLower() == u"picked_file_ids")
                return firstPickedID(it.value());
        }
        return std::nullopt;
    };
    if (const std::optional<QString> id = findIn(m_callbackParameters)) {
        consoleLine(u"Found PICKED_FILE_IDS in callback parameters: "_s + *id);
        return id;
    }
    if (m_authorizationResponse) {
        if (const std::optional<QString> id = findIn(m_authorizationResponse->additionalParameters)) {
            consoleLine(u"Found PICKED_FILE_IDS in authorization response: "_s + *id);
            return id;
        }
    }
    consoleLine(u"PICKED_FILE_IDS not found in callback parameters or authorization response"_s);
    return std::nullopt;
}

// Sends a request with the user's access token, in up to three steps: read the stored sign-in if
// it is not known yet, get a fresh token, then send. A failure at any step goes to the completion,
// and the later steps are not made.
void OAuthService::performAuthenticatedRequest(const QUrl &to, const QByteArray &method,
                                               const std::optional<QByteArray> &body,
                                               const std::optional<QString> &contentType,
                                               Completion<HttpResponse> completion)
{
    if (!isAuthStateKnown()) {
        // The request waits for the stored sign-in, then goes on.
        readStoredSignIn(QCoreApplication::instance(),
                         [this, to, method, body, contentType, completion = std::move(completion)](
                             const std::optional<KeychainError> &error) mutable {
                             // A failed read ends this request instead of starting the method
                             // again, so a keyring that keeps refusing is not asked in a loop. The
                             // next request tries the read afresh.
                             if (error) {
                                 completion(AsyncResult<HttpResponse>::failure(*error));
                                 return;
                             }
                             performAuthenticatedRequest(to, method, body, contentType,
                                                         std::move(completion));
                         });
        return;
    }
    // The sign-in is known by now, so none here means signed out, and nothing is sent.
    if (!m_authState) {
        completeLater(std::move(completion),
                      AsyncResult<HttpResponse>::failure(OAuthError(OAuthError::Case::missingAuthState)));
        return;
    }
    m_authState->performActionWithFreshTokens([to, method, body, contentType,
                                               completion = std::move(completion)](
                                                  std::optional<QString> accessToken, std::optional<QString>,
                                                  std::shared_ptr<const LirnError> error) {
        if (error) {
            completion(AsyncResult<HttpResponse>::failure(error));
            return;
        }
        // Without this check a missing or empty token would go out as a bare "Bearer " header, to
        // be refused by the server with a less telling error.
        if (!accessToken || accessToken->isEmpty()) {
            completion(AsyncResult<HttpResponse>::failure(OAuthError(OAuthError::Case::missingAccessToken)));
            return;
        }
        QNetworkRequest request(to);
        request.setRawHeader("Authorization", "Bearer " + accessToken->toUtf8());
        if (contentType)
            request.setRawHeader("Content-Type", contentType->toUtf8());
        HttpTransport::send(request, method, body, [completion](AsyncResult<HttpResponse> result) {
            // An HTTP answer that reports a failure still arrives as a successful result of the
            // transport. It is turned into an error here, with Google's message if the body has
            // one and the status code; a failure of the transport itself passes through unchanged.
            if (result.isSuccess() && !result.value().isSuccess()) {
                completion(AsyncResult<HttpResponse>::failure(Constants::GoogleError(
                    Constants::GoogleError::Kind::apiRequestFailed, googleErrorMessage(result.value().body),
                    result.value().statusCode)));
                return;
            }
            completion(std::move(result));
        });
    });
}

// Makes the stored sign-in known and then calls `then`, with the read's error or none. When it is
// known already the call is made at once, before this method returns; otherwise it follows the
// read, and is left out if `context` has been destroyed by then.
void OAuthService::readStoredSignIn(QObject *context,
                                    std::function<void(const std::optional<KeychainError> &)> then)
{
    if (isAuthStateKnown()) {
        then(std::nullopt);
        return;
    }
    // What is read is kept even when the one who asked has gone meanwhile.
    runInBackground(
        keyringThread(), QCoreApplication::instance(),
        [service = m_keychainService, account = m_keychainAccount]() -> StoredAuthState {
            try {
                return {Keychain(service).read(account), std::nullopt};
            } catch (const KeychainError &error) {
                return {std::nullopt, error};
            }
        },
        [this, context = QPointer<QObject>(context), then = std::move(then)](const StoredAuthState &stored) {
            // A sign-in or sign-out meanwhile is newer than what was read.
            if (m_authStateUnread)
                takeStoredAuthState(stored);
            if (context)
                then(m_authStateUnread ? stored.readError : std::nullopt);
        });
}

// Forgets the sign-in here at once, while the deletion from the keyring follows on its own thread.
void OAuthService::signOut()
{
    m_authState.reset();
    // Signed out is a known state: a read still under way must not bring the old sign-in back, and
    // later requests fail without asking the keyring.
    m_authStateUnread = false;
    deleteAuthStateFromKeychain();
    // With the pending request gone, a link that still arrives for it is ignored and cannot sign
    // the user in again.
    m_currentAuthorizationRequest.reset();
    m_authorizationResponse.reset();
    m_callbackParameters.clear();
}

// The state is archived now, on the caller's side, so the write holds plain copies: a later change
// of m_authState does not reach it, and a retry offers the same text again.
void OAuthService::saveAuthStateToKeychain(const OAuthAuthState &state)
{
    // On the keychain's thread, after every read and write asked for before: the window does not
    // wait for a keyring that does not answer, and the quit waits for the write or asks.
    KeyringWrites::shared().write(
        signInItem, u"Your Google sign-in"_s,
        [service = m_keychainService, account = m_keychainAccount,
         archived = QString::fromUtf8(state.archivedData())] { return storeAuthState(service, account, archived); });
}

// Reads on the calling thread and waits for the keyring, unlike readStoredSignIn(). An error is
// handed on as part of the result, not thrown to the caller.
void OAuthService::loadAuthStateFromKeychain()
{
    try {
        takeStoredAuthState({Keychain(m_keychainService).read(m_keychainAccount), std::nullopt});
    } catch (const KeychainError &error) {
        takeStoredAuthState({std::nullopt, error});
    }
}

// Puts the result of a read into effect, for both ways of reading. There are three outcomes: an
// error leaves the state unread, nothing usable leaves it known with m_authState untouched, and a
// readable archive becomes the sign-in.
void OAuthService::takeStoredAuthState(const StoredAuthState &stored)
{
    if (stored.readError) {
        // Not known, which is not signed out: the stored sign-in stays as it is, and is read
        // again when next needed.
        m_authStateUnread = true;
        consoleLine(u"The stored Google sign-in could not be read from the keychain: "_s +
                    stored.readError->description());
        return;
    }
    m_authStateUnread = false;
    std::shared_ptr<OAuthAuthState> state =
        stored.text ? OAuthAuthState::fromArchivedData(stored.text->toUtf8(), m_clientSecretValue) : nullptr;
    // Covers both an item that is not there and one whose text gives no sign-in. Since the flag is
    // already cleared, the keyring is not read again for it.
    if (!state) {
        consoleLine(u"No auth state found in keychain"_s);
        return;
    }
    m_authState = std::move(state);
    // Stored again as this version writes it, when an earlier one wrote it otherwise: a read
    // alone gives the keyring nothing to take, and the quit nothing to wait for.
    if (QString::fromUtf8(m_authState->archivedData()) != *stored.text)
        saveAuthStateToKeychain(*m_authState);
    consoleLine(u"Auth state loaded from keychain"_s);
}

void OAuthService::reloadAuthStateFromKeychain()
{
    // Reset first because takeStoredAuthState() sets m_authState only when it has a sign-in to put
    // there; the old one would otherwise survive a failed or empty read.
    m_authState.reset();
    loadAuthStateFromKeychain();
}

// Uses the same item as the saving of a sign-in, so whichever of the two was asked for last is the
// one that holds when the keyring is slow.
void OAuthService::deleteAuthStateFromKeychain()
{
    // After the writes asked for before it, as they are.
    KeyringWrites::shared().write(
        signInItem, u"Your Google sign-out"_s,
        [service = m_keychainService, account = m_keychainAccount]() -> std::optional<KeychainError> {
            try {
                Keychain(service).remove(account);
            } catch (const KeychainError &error) {
                consoleLine(u"Failed to delete auth state from keychain: "_s + error.description());
                // Handing the error back keeps the deletion among the unsaved writes, where it can
                // be offered again; handing back none removes it from there.
                return error;
            }
            consoleLine(u"Auth state deleted from keychain"_s);
            return std::nullopt;
        });
}
