#pragma once

#include "Platform/LirnError.h"

#include <optional>

namespace Constants {

// Failures of the OAuth sign-in; the description is the text the user sees. Two errors are
// equal when their cases match and their underlying errors read the same, whatever objects
// they came from.
class OAuthError : public LirnError
{
public:
    enum class Kind : quint8 {
        configurationDiscoveryFailed, // underlying: optional
        authorizationFailed,          // underlying: optional
        tokenRefreshFailed,           // underlying: optional
        keychainError,                // underlying: required
        callbackServerFailed,         // underlying: optional
        invalidIssuerURL,
        windowNotFound,
        redirectListenerFailed,
        invalidAuthState,
        callbackTimeout,
        callbackCancelled,
        invalidRedirectURI,
    };

    // `underlying` is the description of the wrapped error, when there is one.
    explicit OAuthError(Kind kind, std::optional<QString> underlying = std::nullopt);

    Kind kind() const { return m_kind; }
    const std::optional<QString> &underlying() const { return m_underlying; }
    QString errorDescription() const { return description(); }

    bool operator==(const OAuthError &other) const
    {
        return m_kind == other.m_kind && m_underlying == other.m_underlying;
    }

private:
    Kind m_kind;
    std::optional<QString> m_underlying;
};

// The Google sign-in state.
struct AuthState
{
    enum class Kind : quint8 { error, unauthenticated, authenticating, authenticated };

    AuthState(Kind kind = Kind::unauthenticated, std::optional<OAuthError> error = std::nullopt)
        : kind(kind)
        , error(std::move(error))
    {}

    Kind kind{Kind::unauthenticated};
    std::optional<OAuthError> error; // only for Kind::error

    static AuthState failed(OAuthError error) { return {Kind::error, std::move(error)}; }
    bool isAuthenticated() const { return kind == Kind::authenticated; }
    bool operator==(const AuthState &other) const { return kind == other.kind && error == other.error; }
};

} // namespace Constants
