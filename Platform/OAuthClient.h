#pragma once

#include "Platform/AsyncResult.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// An error answer of an authorisation server, or an answer that is not what the protocol says.
class OAuthProtocolError : public LirnError
{
public:
    enum class Code { discoveryFailed = 1, tokenRequestFailed = 2, invalidResponse = 3 };

    OAuthProtocolError(Code code, QString description);
};

// The endpoints of an authorisation server, as its discovery document names them.
struct OAuthServiceConfiguration
{
    QUrl authorizationEndpoint;
    QUrl tokenEndpoint;
};

// One authorisation-code request with PKCE (S256): its own state and code verifier are made
// afresh for every request and never leave the process but in the token exchange.
struct OAuthAuthorizationRequest
{
    OAuthServiceConfiguration configuration;
    QString clientID;
    QString clientSecret;
    QStringList scopes;
    QUrl redirectURL;
    QString responseType;
    QList<QPair<QString, QString>> additionalParameters;
    QString state;
    QString codeVerifier;

    static OAuthAuthorizationRequest make(const OAuthServiceConfiguration &configuration,
                                          const QString &clientID, const QString &clientSecret,
                                          const QStringList &scopes, const QUrl &redirectURL,
                                          const QString &responseType,
                                          const QList<QPair<QString, QString>> &additionalParameters);

    QString codeChallenge() const;
    // The address of the authorisation page, with every parameter of the request.
    QUrl authorizationRequestURL() const;
};

// A token request of the code exchange or of a refresh, sent as a form to the token endpoint.
struct OAuthTokenRequest
{
    QUrl tokenEndpoint;
    QString grantType;
    std::optional<QString> authorizationCode;
    std::optional<QString> codeVerifier;
    std::optional<QString> refreshToken;
    QUrl redirectURL;
    QString clientID;
    QString clientSecret;

    QByteArray formBody() const;
};

// What came back to the redirect address for a request.
struct OAuthAuthorizationResponse
{
    OAuthAuthorizationRequest request;
    std::optional<QString> authorizationCode;
    std::optional<QString> state;
    std::optional<QString> scope;
    // Every parameter the protocol does not name ("picked_file_ids", for one).
    QMap<QString, QString> additionalParameters;

    static OAuthAuthorizationResponse make(const OAuthAuthorizationRequest &request,
                                           const QMap<QString, QString> &parameters);
    // The code exchange for this response; none without a code.
    std::optional<OAuthTokenRequest> tokenExchangeRequest() const;
};

struct OAuthTokenResponse
{
    QString accessToken;
    std::optional<QDateTime> accessTokenExpirationDate;
    std::optional<QString> refreshToken;
    std::optional<QString> idToken;
    std::optional<QString> tokenType;
    std::optional<QString> scope;

    // Reads a 2xx answer of the token endpoint; throws OAuthProtocolError when it is malformed.
    static OAuthTokenResponse fromJSON(const QByteArray &body, const QDateTime &receivedAt);
};

// The network half of the OAuth client: discovery and token requests over the shared HTTP session.
namespace OAuthClient {

void discoverConfiguration(const QUrl &issuer, Completion<OAuthServiceConfiguration> completion);
void performTokenRequest(const OAuthTokenRequest &request, Completion<OAuthTokenResponse> completion);

} // namespace OAuthClient
