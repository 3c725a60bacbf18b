/*
 * Turns each kind of sign-in failure into the message shown to the user, adding the wrapped
 * error's text where that kind carries one. The constructor passes the message and the kind's
 * number to LirnError.
 */
#include "Drellin/Utilities/OAuthError.h"

using namespace Qt::StringLiterals;

namespace Constants {
namespace {

// With "timeout" as the underlying text, "Token refresh failed" becomes "Token refresh failed:
// timeout"; without one the opening stands alone.
QString withUnderlying(const QString &opening, const std::optional<QString> &underlying)
{
    return underlying ? opening % u": "_s % *underlying : opening;
}

QString describeOAuthError(OAuthError::Kind kind, const std::optional<QString> &underlying)
{
    using Kind = OAuthError::Kind;
    switch (kind) {
    case Kind::configurationDiscoveryFailed:
        return withUnderlying(u"Failed to discover OAuth configuration"_s, underlying);
    case Kind::authorizationFailed:
        return withUnderlying(u"Authorization failed"_s, underlying);
    case Kind::tokenRefreshFailed:
        return withUnderlying(u"Token refresh failed"_s, underlying);
    case Kind::keychainError:
        // This kind is expected to carry an underlying text, so the colon is written even when
        // none is given.
        return u"Keyring error: "_s + underlying.value_or(QString());
    case Kind::callbackServerFailed:
        return withUnderlying(u"Failed to start callback server"_s, underlying);
    case Kind::invalidIssuerURL:
        return u"Invalid issuer URL"_s;
    case Kind::windowNotFound:
        return u"No window available for authorization"_s;
    case Kind::redirectListenerFailed:
        return u"Failed to start redirect HTTP listener"_s;
    case Kind::invalidAuthState:
        return u"Invalid authentication state"_s;
    case Kind::callbackTimeout:
        return u"Callback timeout - no response received"_s;
    case Kind::callbackCancelled:
        return u"Callback was cancelled by user"_s;
    case Kind::invalidRedirectURI:
        return u"Invalid redirect URI"_s;
    }
    // Reached only by a number outside the enumeration.
    return {};
}

} // namespace

// The base class is initialised before the members, so the message is built before underlying is
// moved away. The error code is the enumerator's position, so reordering Kind changes the codes.
OAuthError::OAuthError(Kind kind, std::optional<QString> underlying)
    : LirnError(u"OAuthError"_s, static_cast<int>(kind), describeOAuthError(kind, underlying))
    , m_kind(kind)
    , m_underlying(std::move(underlying))
{}

} // namespace Constants
