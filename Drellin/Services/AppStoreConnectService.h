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
// from the credentials as they are at that moment (AppStoreConnectCredentials::read), with the
// key imported in this start or else the stored one, read off the window's thread. Used from
// the main thread.
struct AppStoreConnectCredentials;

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

    static QString generateJWT(const AppStoreConnectCredentials &credentials);

    // A 2xx answer: its status and body, and its JSON.
    struct Answer
    {
        qint64 statusCode{0};
        QByteArray body;
        QJsonValue json;
    };

    template <typename Response>
    void apiRequest(const QByteArray &method, const QString &path, const std::optional<QByteArray> &body,
                    Completion<Response> completion)
    {
        sendRequest(method, path, body, [method, path, completion = std::move(completion)](AsyncResult<Answer> result) {
            if (!result.isSuccess()) {
                completion(AsyncResult<Response>::failure(result.sharedError()));
                return;
            }
            std::optional<AsyncResult<Response>> decoded;
            try {
                decoded = AsyncResult<Response>::success(Response::fromJSON(result.value().json));
            } catch (const ASCDecodingError &) {
                // A success that holds no data of the store's: a write it answered may have been taken.
                logAnswer(method, path, result.value().statusCode, result.value().body);
                decoded = AsyncResult<Response>::failure(AppStoreConnectError::answeredWithoutData(method != "GET"));
            }
            completion(std::move(*decoded));
        });
    }

    // Puts what the server answered to a request in the log: the message may say it in words only.
    static void logAnswer(const QByteArray &method, const QString &path, qint64 statusCode, const QByteArray &body);
    // Signs and sends one request; hands back a 2xx answer that is JSON.
    void sendRequest(const QByteArray &method, const QString &path, const std::optional<QByteArray> &body,
                     Completion<Answer> completion) const;
    void sendSigned(const QByteArray &method, const QString &path, const std::optional<QByteArray> &body,
                    const QString &token, Completion<Answer> completion) const;

    void updateLocalization(const QString &id, const QMap<QString, QString> &fields,
                            Completion<Done> completion);
    void createLocalization(const QString &versionID, const QString &locale,
                            const QMap<QString, QString> &fields, Completion<Done> completion);

    QString m_baseURL;
};
