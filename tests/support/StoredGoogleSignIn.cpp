/*
 * Seeds the keychain with a sign-in and makes the shared sign-in service read it. The order
 * matters: pending keychain work ends first, then the entry is stored, and the reload comes last.
 */
#include "StoredGoogleSignIn.h"

#include "Drellin/Services/OAuthService.h"
#include "Drellin/Utilities/BackgroundWork.h"
#include "Platform/Keychain.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

void storeGoogleSignIn(const QString &googleBaseURL)
{
    // The expiry is in seconds since the epoch: stored at 1000, it would read 4600.
    const QJsonObject stored{
        {QStringLiteral("tokenEndpoint"), QString(googleBaseURL + QStringLiteral("/token"))},
        {QStringLiteral("clientID"), QStringLiteral("client")},
        {QStringLiteral("accessToken"), QStringLiteral("access-stored")},
        {QStringLiteral("refreshToken"), QStringLiteral("refresh-1")},
        {QStringLiteral("accessTokenExpiration"), double(QDateTime::currentSecsSinceEpoch() + 3600)}};
    // After what the service asked of the keychain before (a sign-out's deletion among them).
    keyringThread()->waitForDone();
    // Takes the service and account names from the sign-in service itself, so the entry lies under
    // the names it reports.
    Keychain(OAuthService::shared().keychainService())
        .store(OAuthService::shared().keychainAccount(),
               QString::fromUtf8(QJsonDocument(stored).toJson(QJsonDocument::Compact)));
    OAuthService::shared().reloadAuthStateFromKeychain();
}
