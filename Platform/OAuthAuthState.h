#pragma once

#include "Platform/OAuthClient.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The tokens of a signed-in user and what is needed to renew them. Held by shared pointer: a
// refresh in flight keeps it alive, and every caller that asks meanwhile is served by that one refresh.
class OAuthAuthState : public std::enable_shared_from_this<OAuthAuthState>
{
public:
    using FreshTokensAction =
        std::function<void(std::optional<QString> accessToken, std::optional<QString> idToken,
                           std::shared_ptr<const LirnError> error)>;

    static std::shared_ptr<OAuthAuthState> make(const OAuthAuthorizationResponse &authorizationResponse,
                                                const OAuthTokenResponse &tokenResponse);

    // The stored form: JSON of the endpoint, client, redirect address and tokens. The client
    // secret is not part of it; the caller gives it back when restoring.
    QByteArray archivedData() const;
    static std::shared_ptr<OAuthAuthState> fromArchivedData(const QByteArray &data,
                                                            const QString &clientSecret);

    // Hands back a valid access token, first renewing it with the refresh token when it has
    // expired or is about to. Completes on the main thread.
    void performActionWithFreshTokens(FreshTokensAction action);

    const std::optional<QString> &accessToken() const { return m_accessToken; }
    const std::optional<QString> &refreshToken() const { return m_refreshToken; }
    const std::optional<QDateTime> &accessTokenExpirationDate() const { return m_expiresAt; }

private:
    OAuthAuthState() = default;
    bool needsRefresh() const;
    void finishRefresh(const AsyncResult<OAuthTokenResponse> &result);

    QUrl m_tokenEndpoint;
    QString m_clientID;
    QString m_clientSecret;
    QUrl m_redirectURL;
    std::optional<QString> m_scope;
    std::optional<QString> m_accessToken;
    std::optional<QDateTime> m_expiresAt;
    std::optional<QString> m_refreshToken;
    std::optional<QString> m_idToken;
    QList<FreshTokensAction> m_waitingForRefresh;
};
