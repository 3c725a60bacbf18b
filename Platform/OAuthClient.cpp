/*
 * Carries out the client side of an OAuth sign-in with a code verifier (PKCE), from finding the
 * endpoints to reading the tokens. discoverConfiguration() supplies the endpoints, and
 * OAuthAuthorizationRequest turns them into the address the user visits. The parameters that come
 * back become an OAuthAuthorizationResponse, whose tokenExchangeRequest() feeds
 * performTokenRequest(); a refresh enters at that last step with a request of its own. The
 * authorization request travels inside the response, because the exchange needs the same verifier,
 * redirect address and client. Network results arrive through completions, with failures as error
 * values.
 */
#include "Platform/OAuthClient.h"

#include "Platform/HttpTransport.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace {

// 32 bytes from the system's cryptographic source, as unpadded base64url text.
QString randomToken()
{
    // fillRange() counts in 32-bit words, hence the division: 32 bytes are 8 words. Their base64
    // text is 44 characters with padding and 43 without, the shortest length PKCE allows for a
    // verifier.
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString formEncoded(const QString &text)
{
    // Everything but letters, digits and "-._~" is escaped, so a value cannot break the
    // name=value&name=value form: "a b&c" becomes "a%20b%26c". The result is pure ASCII, which
    // makes the Latin-1 conversion lossless.
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

std::optional<QString> stringMember(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

QString errorAnswerDescription(int statusCode, const QByteArray &body)
{
    // A body that is not JSON, such as a proxy's HTML page, parses to an empty object and leaves
    // only the status: "HTTP status 502". With both members present the text reads like
    // "invalid_grant: Token expired".
    const QJsonObject object = QJsonDocument::fromJson(body).object();
    const QString error = object.value(u"error").toString();
    const QString description = object.value(u"error_description").toString();
    if (error.isEmpty())
        return u"HTTP status "_s + QString::number(statusCode);
    return description.isEmpty() ? error : error + u": "_s + description;
}

} // namespace

OAuthProtocolError::OAuthProtocolError(Code code, QString description)
    : LirnError(u"OAuthProtocolError"_s, int(code), std::move(description))
{}

OAuthAuthorizationRequest
OAuthAuthorizationRequest::make(const OAuthServiceConfiguration &configuration, const QString &clientID,
                                const QString &clientSecret, const QStringList &scopes,
                                const QUrl &redirectURL, const QString &responseType,
                                const QList<QPair<QString, QString>> &additionalParameters)
{
    // The two random values are drawn separately for each request, one as its state and one as its
    // code verifier. They stay with the request, since the later token exchange has to present
    // this same verifier.
    return {configuration,        clientID,      clientSecret, scopes, redirectURL, responseType,
            additionalParameters, randomToken(), randomToken()};
}

QString OAuthAuthorizationRequest::codeChallenge() const
{
    // Hashes the verifier's text, not the bytes it was encoded from, because the server repeats
    // the calculation on the text it receives in the exchange. Only this digest goes into the
    // authorization address.
    return QString::fromLatin1(QCryptographicHash::hash(codeVerifier.toLatin1(), QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QUrl OAuthAuthorizationRequest::authorizationRequestURL() const
{
    QList<QPair<QString, QString>> parameters{{u"response_type"_s, responseType},
                                              {u"client_id"_s, clientID},
                                              {u"redirect_uri"_s, redirectURL.toString(QUrl::FullyEncoded)},
                                              {u"scope"_s, scopes.join(u' ')},
                                              {u"state"_s, state},
                                              {u"code_challenge"_s, codeChallenge()},
                                              {u"code_challenge_method"_s, u"S256"_s}};
    // Extra parameters are appended, not merged: a name already in the list would appear twice in
    // the address.
    parameters += additionalParameters;
    QUrl url = configuration.authorizationEndpoint;
    // Keeps a query the endpoint already has: "a=1" grows to "a=1&response_type=...". The "&" is
    // left out only while the query is empty. Names and values are already escaped when the query
    // is set.
    QString query = url.query(QUrl::FullyEncoded);
    for (const auto &[name, value] : parameters)
        query += (query.isEmpty() ? QString() : u"&"_s) + formEncoded(name) + u'=' + formEncoded(value);
    url.setQuery(query, QUrl::StrictMode);
    return url;
}

QByteArray OAuthTokenRequest::formBody() const
{
    // One body serves both grants, as unset fields are left out. A refresh with no code, no
    // verifier and an empty redirect address sends grant_type, refresh_token and client_id, plus
    // client_secret when there is one.
    QList<QPair<QString, QString>> fields{{u"grant_type"_s, grantType}};
    if (authorizationCode)
        fields.append({u"code"_s, *authorizationCode});
    if (codeVerifier)
        fields.append({u"code_verifier"_s, *codeVerifier});
    if (refreshToken)
        fields.append({u"refresh_token"_s, *refreshToken});
    if (!redirectURL.isEmpty())
        fields.append({u"redirect_uri"_s, redirectURL.toString(QUrl::FullyEncoded)});
    fields.append({u"client_id"_s, clientID});
    if (!clientSecret.isEmpty())
        fields.append({u"client_secret"_s, clientSecret});
    QStringList encoded;
    for (const auto &[name, value] : fields)
        encoded.append(formEncoded(name) + u'=' + formEncoded(value));
    return encoded.join(u'&').toLatin1();
}

OAuthAuthorizationResponse OAuthAuthorizationResponse::make(const OAuthAuthorizationRequest &request,
                                                            const QMap<QString, QString> &parameters)
{
    // Parameters without a member of their own, an "error" from the server for example, are kept
    // in additionalParameters for the caller to inspect.
    OAuthAuthorizationResponse response{request, std::nullopt, std::nullopt, std::nullopt, {}};
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it) {
        if (it.key() == u"code")
            response.authorizationCode = it.value();
        else if (it.key() == u"state")
            response.state = it.value();
        else if (it.key() == u"scope")
            response.scope = it.value();
        else
            response.additionalParameters.insert(it.key(), it.value());
    }
    return response;
}

std::optional<OAuthTokenRequest> OAuthAuthorizationResponse::tokenExchangeRequest() const
{
    // Without a code there is nothing to exchange, as when the server answered with an error; the
    // caller has to handle the empty result.
    if (!authorizationCode || authorizationCode->isEmpty())
        return std::nullopt;
    // The redirect address is sent again because the server compares it with the one the code was
    // issued for.
    return OAuthTokenRequest{request.configuration.tokenEndpoint,
                             u"authorization_code"_s,
                             authorizationCode,
                             request.codeVerifier,
                             std::nullopt,
                             request.redirectURL,
                             request.clientID,
                             request.clientSecret};
}

OAuthTokenResponse OAuthTokenResponse::fromJSON(const QByteArray &body, const QDateTime &receivedAt)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    const QJsonObject object = document.object();
    const std::optional<QString> accessToken = stringMember(object, u"access_token"_s);
    // The access token is the one required member; the others stay unset when they are missing or
    // not strings.
    if (!document.isObject() || !accessToken)
        throw OAuthProtocolError(OAuthProtocolError::Code::invalidResponse,
                                 u"The token endpoint's answer holds no access token."_s);
    OAuthTokenResponse response;
    response.accessToken = *accessToken;
    // The lifetime is relative, so it is fixed to a date at once: 3600 received at 12:00:00 gives
    // 13:00:00. A lifetime sent as a string is ignored and leaves no date, which OAuthAuthState
    // takes as not expiring.
    if (object.value(u"expires_in").isDouble())
        response.accessTokenExpirationDate =
            receivedAt.addSecs(qint64(object.value(u"expires_in").toDouble()));
    response.refreshToken = stringMember(object, u"refresh_token"_s);
    response.idToken = stringMember(object, u"id_token"_s);
    response.tokenType = stringMember(object, u"token_type"_s);
    response.scope = stringMember(object, u"scope"_s);
    return response;
}

namespace OAuthClient {

void discoverConfiguration(const QUrl &issuer, Completion<OAuthServiceConfiguration> completion)
{
    QUrl url = issuer;
    QString path = url.path();
    // Drops one trailing slash so that the joined path has no double one: "/tenant/" and "/tenant"
    // both give "/tenant/.well-known/openid-configuration".
    if (path.endsWith(u'/'))
        path.chop(1);
    url.setPath(path + u"/.well-known/openid-configuration"_s);
    QNetworkRequest request(url);
    request.setRawHeader("Accept", "application/json");
    HttpTransport::send(
        request, "GET", std::nullopt, [completion = std::move(completion)](AsyncResult<HttpResponse> result) {
            // A transport error is passed on as it is, so the caller can tell it from a document
            // that arrived but was unusable.
            if (!result.isSuccess()) {
                completion(AsyncResult<OAuthServiceConfiguration>::failure(result.sharedError()));
                return;
            }
            const QJsonObject object = QJsonDocument::fromJson(result.value().body).object();
            const QUrl authorization(object.value(u"authorization_endpoint").toString());
            const QUrl token(object.value(u"token_endpoint").toString());
            // An unreadable body yields an empty object and so empty addresses, which fail here
            // together with an HTTP error status or a missing endpoint.
            if (!result.value().isSuccess() || !authorization.isValid() || authorization.isEmpty() ||
                !token.isValid() || token.isEmpty()) {
                completion(AsyncResult<OAuthServiceConfiguration>::failure(
                    OAuthProtocolError(OAuthProtocolError::Code::discoveryFailed,
                                       u"The discovery document of the issuer could not be read."_s)));
                return;
            }
            completion(AsyncResult<OAuthServiceConfiguration>::success({authorization, token}));
        });
}

void performTokenRequest(const OAuthTokenRequest &tokenRequest, Completion<OAuthTokenResponse> completion)
{
    QNetworkRequest request(tokenRequest.tokenEndpoint);
    request.setRawHeader("Content-Type", "application/x-www-form-urlencoded");
    request.setRawHeader("Accept", "application/json");
    HttpTransport::send(
        request, "POST", tokenRequest.formBody(),
        [completion = std::move(completion)](AsyncResult<HttpResponse> result) {
            if (!result.isSuccess()) {
                completion(AsyncResult<OAuthTokenResponse>::failure(result.sharedError()));
                return;
            }
            const HttpResponse &response = result.value();
            // An error status is handled before parsing, since its body describes the refusal and
            // holds no tokens.
            if (!response.isSuccess()) {
                completion(AsyncResult<OAuthTokenResponse>::failure(
                    OAuthProtocolError(OAuthProtocolError::Code::tokenRequestFailed,
                                       errorAnswerDescription(response.statusCode, response.body))));
                return;
            }
            // The result is stored and completion() is called after the try block. Called inside
            // it, a completion that throws OAuthProtocolError would be caught here and run a
            // second time with a failure.
            std::optional<AsyncResult<OAuthTokenResponse>> parsed;
            try {
                parsed = AsyncResult<OAuthTokenResponse>::success(
                    OAuthTokenResponse::fromJSON(response.body, QDateTime::currentDateTimeUtc()));
            } catch (const OAuthProtocolError &error) {
                parsed = AsyncResult<OAuthTokenResponse>::failure(error);
            }
            completion(std::move(*parsed));
        });
}

} // namespace OAuthClient
