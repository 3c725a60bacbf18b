/*
 * Points the application's App Store Connect client at a local HTTP server and loads that server
 * with canned JSON answers. The server has to be started before routes are set, because they are
 * sent over its running process. The base URL and the credentials go into process-wide shared
 * objects, so they stay in force after these functions return.
 */
#include "AppStoreStandIn.h"

#include "Drellin/Models/AppStoreConnectCredentials.h"
#include "Drellin/Services/AppStoreConnectService.h"

#include <QJsonDocument>

bool startAppStoreStandIn(FakeHttpServer &api)
{
    // The address holds the port, which is known only after start(), so a failed start leaves the
    // shared client's address as it was.
    if (!api.start())
        return false;
    AppStoreConnectService::shared().setBaseURL(api.baseURL() + QStringLiteral("/v1"));
    return true;
}

void useStandInCredentials(const QString &privateKeyPEM, const QString &appID)
{
    AppStoreConnectCredentials credentials;
    credentials.issuerID = QStringLiteral("issuer");
    credentials.keyID = QStringLiteral("key");
    credentials.privateKeyPEM = privateKeyPEM;
    credentials.selectedAppID = appID;
    AppStoreConnectCredentials::setShared(credentials);
}

void routeEditableGermanListing(FakeHttpServer &api, const QString &appID)
{
    // Ids chain the answers: "ver-1" from the first is in the second path, "loc-de" from the
    // second in the third.
    api.setRoute(QStringLiteral("GET"),
                 QStringLiteral("/v1/apps/") + appID + QStringLiteral("/appStoreVersions?limit=5"), 200,
                 QJsonDocument::fromJson(R"({"data":[{"id":"ver-1","attributes":{"versionString":"2.0",
                     "appStoreState":"PREPARE_FOR_SUBMISSION"}}]})")
                     .object());
    api.setRoute(
        QStringLiteral("GET"),
        QStringLiteral("/v1/appStoreVersions/ver-1/appStoreVersionLocalizations?limit=200"), 200,
        QJsonDocument::fromJson(R"({"data":[{"id":"loc-de","attributes":{"locale":"de-DE"}}]})").object());
    api.setRoute(
        QStringLiteral("PATCH"), QStringLiteral("/v1/appStoreVersionLocalizations/loc-de"), 200,
        QJsonDocument::fromJson(R"({"data":{"id":"loc-de","attributes":{"locale":"de-DE"}}})").object());
}
