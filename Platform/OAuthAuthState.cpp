/*
 * Keeps the tokens of one sign-in, saves and restores them as JSON, and renews the access token on
 * demand. A state starts from make() or fromArchivedData(); both return it in a shared pointer,
 * which shared_from_this() needs later. performActionWithFreshTokens() answers from the stored
 * token, fails when there is no refresh token, or queues the action in m_waitingForRefresh and has
 * OAuthClient fetch new tokens. finishRefresh() then updates the members and empties that queue.
 * No lock guards the members, so calls and completions have to stay on one thread.
 */
#include "Platform/OAuthAuthState.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace {

// A token this close to its end is renewed first, so it does not run out on its way.
constexpr qint64 expiryToleranceSeconds = 60;

std::optional<QString> optionalString(const QJsonObject &object, const QString &key)
{
    // A missing key, a JSON null or a number gives no value, while an empty string stays a
    // present, empty value.
    const QJsonValue value = object.value(key);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

} // namespace

std::shared_ptr<OAuthAuthState> OAuthAuthState::make(const OAuthAuthorizationResponse &authorizationResponse,
                                                     const OAuthTokenResponse &tokenResponse)
{
    std::shared_ptr<OAuthAuthState> state(new OAuthAuthState);
    const OAuthAuthorizationRequest &request = authorizationResponse.request;
    state->m_tokenEndpoint = request.configuration.tokenEndpoint;
    state->m_clientID = request.clientID;
    state->m_clientSecret = request.clientSecret;
    state->m_redirectURL = request.redirectURL;
    // The scope named with the tokens wins; the one from the authorization answer stands in when
    // the token answer names none.
    state->m_scope = tokenResponse.scope ? tokenResponse.scope : authorizationResponse.scope;
    state->m_accessToken = tokenResponse.accessToken;
    state->m_expiresAt = tokenResponse.accessTokenExpirationDate;
    state->m_refreshToken = tokenResponse.refreshToken;
    state->m_idToken = tokenResponse.idToken;
    return state;
}

QByteArray OAuthAuthState::archivedData() const
{
    QJsonObject object{{u"tokenEndpoint"_s, m_tokenEndpoint.toString(QUrl::FullyEncoded)},
                       {u"clientID"_s, m_clientID},
                       {u"redirectURL"_s, m_redirectURL.toString(QUrl::FullyEncoded)}};
    // Unset values leave their key out altogether, so that restoring finds them unset again
    // instead of empty.
    const auto put = [&object](const QString &key, const std::optional<QString> &value) {
        if (value)
            object.insert(key, *value);
    };
    put(u"scope"_s, m_scope);
    put(u"accessToken"_s, m_accessToken);
    put(u"refreshToken"_s, m_refreshToken);
    put(u"idToken"_s, m_idToken);
    if (m_expiresAt)
        object.insert(u"accessTokenExpiration"_s, double(m_expiresAt->toSecsSinceEpoch()));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::shared_ptr<OAuthAuthState> OAuthAuthState::fromArchivedData(const QByteArray &data,
                                                                 const QString &clientSecret)
{
    const QJsonDocument document = QJsonDocument::fromJson(data);
    const QJsonObject object = document.object();
    const QUrl tokenEndpoint(object.value(u"tokenEndpoint").toString(), QUrl::StrictMode);
    // A document that is not an object yields an empty object above, so the reads before this
    // check are harmless. Only the endpoint and the client are required; tokens may be missing,
    // and the state then asks for a refresh on first use.
    if (!document.isObject() || !tokenEndpoint.isValid() || tokenEndpoint.isEmpty() ||
        !object.value(u"clientID").isString())
        return nullptr;
    std::shared_ptr<OAuthAuthState> state(new OAuthAuthState);
    state->m_tokenEndpoint = tokenEndpoint;
    state->m_clientID = object.value(u"clientID").toString();
    state->m_clientSecret = clientSecret;
    state->m_redirectURL = QUrl(object.value(u"redirectURL").toString());
    state->m_scope = optionalString(object, u"scope"_s);
    state->m_accessToken = optionalString(object, u"accessToken"_s);
    state->m_refreshToken = optionalString(object, u"refreshToken"_s);
    state->m_idToken = optionalString(object, u"idToken"_s);
    if (object.value(u"accessTokenExpiration").isDouble())
        state->m_expiresAt =
            QDateTime::fromSecsSinceEpoch(qint64(object.value(u"accessTokenExpiration").toDouble()), Qt::UTC);
    return state;
}

bool OAuthAuthState::needsRefresh() const
{
    // A token without an expiry date counts as good for as long as it is held. With one, the
    // tolerance is added to the current time: a token ending at 12:01:00 is renewed from 12:00:00
    // on, but not yet at 11:59:59.
    if (!m_accessToken || m_accessToken->isEmpty())
        return true;
    return m_expiresAt && QDateTime::currentDateTimeUtc().addSecs(expiryToleranceSeconds) >= *m_expiresAt;
}

void OAuthAuthState::performActionWithFreshTokens(FreshTokensAction action)
{
    if (!needsRefresh()) {
        const std::optional<QString> accessToken = m_accessToken;
        const std::optional<QString> idToken = m_idToken;
        // Answers from the event loop, so the action does not run before this call returns, just
        // as with a refresh. The tokens are copied now, and a refresh finishing in between does
        // not change what the action receives.
        QTimer::singleShot(
            0, QCoreApplication::instance(),
            [action = std::move(action), accessToken, idToken] { action(accessToken, idToken, nullptr); });
        return;
    }
    if (!m_refreshToken) {
        QTimer::singleShot(0, QCoreApplication::instance(), [action = std::move(action)] {
            action(std::nullopt, std::nullopt,
                   std::make_shared<OAuthProtocolError>(
                       OAuthProtocolError::Code::tokenRequestFailed,
                       u"The access token has expired and there is no refresh token."_s));
        });
        return;
    }
    // The queue doubles as the sign that a refresh is running: the action that makes it one long
    // starts the request, later ones only wait. It must therefore be emptied on success and
    // failure alike, or no further refresh would ever start.
    m_waitingForRefresh.append(std::move(action));
    if (m_waitingForRefresh.size() > 1)
        return;
    const OAuthTokenRequest request{m_tokenEndpoint, u"refresh_token"_s, std::nullopt,
                                    std::nullopt,    m_refreshToken,     QUrl(),
                                    m_clientID,      m_clientSecret};
    OAuthClient::performTokenRequest(
        request,
        [self = shared_from_this()](AsyncResult<OAuthTokenResponse> result) { self->finishRefresh(result); });
}

void OAuthAuthState::finishRefresh(const AsyncResult<OAuthTokenResponse> &result)
{
    if (result.isSuccess()) {
        const OAuthTokenResponse &tokens = result.value();
        // The expiry is replaced even by no value, since the old date belongs to the old token.
        // The refresh token, ID token and scope are kept when the answer omits them. A failed
        // refresh changes nothing here, so the next call can try again with the same refresh
        // token.
        m_accessToken = tokens.accessToken;
        m_expiresAt = tokens.accessTokenExpirationDate;
        if (tokens.refreshToken)
            m_refreshToken = tokens.refreshToken;
        if (tokens.idToken)
            m_idToken = tokens.idToken;
        if (tokens.scope)
            m_scope = tokens.scope;
    }
    // Empties the queue before any action runs: an action that asks for tokens again may append to
    // it, and must find it empty to start a new refresh.
    const QList<FreshTokensAction> waiting = std::exchange(m_waitingForRefresh, {});
    for (const FreshTokensAction &action : waiting) {
        if (result.isSuccess())
            action(m_accessToken, m_idToken, nullptr);
        else
            action(std::nullopt, std::nullopt, result.sharedError());
    }
}
