#pragma once

#include "Drellin/Services/AppStoreConnectError.h"
#include "Drellin/Services/AppStoreConnectTypes.h"
#include "Platform/AsyncResult.h"
#include "Platform/HttpTransport.h"

#include <QJsonDocument>
#include <QMap>
#include <QSet>
#include <QString>

// The client of the App Store Connect API: every request carries a freshly signed token made
// from the credentials as they are stored at that moment. Used from the main thread.
class AppStoreConnectService
{
public:
    static AppStoreConnectService &shared();

    // The API's base address; LIRN_ASC_BASE_URL points it elsewhere (a local stand-in in tests).
    const QString &baseURL() const { return m_baseURL; }
    void setBaseURL(const QString &baseURL) { m_baseURL = baseURL; }

    // The version states in which a version's listing texts can still be written.
    static const QSet<QString> &editableStates();

    static QByteArray base64URLEncoded(const QByteArray &data);
    // The text of a ".p8" file holds a P-256 private key in PEM form, as the token signing needs.
    static bool isSigningKey(const QString &pem);

    void listApps(Completion<QList<ASCApp>> completion);
    // The first of the app's five latest versions whose state allows editing.
    void getLatestEditableVersion(const QString &appID, Completion<QString> completion);
    void getLocalizations(const QString &versionID, Completion<QList<ASCLocalization>> completion);
    // Updates the version's localisation of the locale, or creates it when there is none.
    void pushLocalization(const QString &versionID, const QString &locale,
                          const QMap<QString, QString> &fields, Completion<Done> completion);

private:
    AppStoreConnectService();

    QString generateJWT() const;

    template <typename Response>
    void apiRequest(const QByteArray &method, const QString &path, const std::optional<QByteArray> &body,
                    Completion<Response> completion)
    {
        sendRequest(method, path, body, [completion = std::move(completion)](AsyncResult<QJsonValue> result) {
            if (!result.isSuccess()) {
                completion(AsyncResult<Response>::failure(result.sharedError()));
                return;
            }
            std::optional<AsyncResult<Response>> decoded;
            try {
                decoded = AsyncResult<Response>::success(Response::fromJSON(result.value()));
            } catch (const ASCDecodingError &error) {
                decoded = AsyncResult<Response>::failure(error);
            }
            completion(std::move(*decoded));
        });
    }

    // Signs and sends one request; hands back the JSON of a 2xx answer.
    void sendRequest(const QByteArray &method, const QString &path, const std::optional<QByteArray> &body,
                     Completion<QJsonValue> completion) const;

    void updateLocalization(const QString &id, const QMap<QString, QString> &fields,
                            Completion<Done> completion);
    void createLocalization(const QString &versionID, const QString &locale,
                            const QMap<QString, QString> &fields, Completion<Done> completion);

    QString m_baseURL;
};
