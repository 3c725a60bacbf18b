#include "Platform/HttpTransport.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>

NetworkError::NetworkError(int code, QString description)
    : LirnError(QStringLiteral("NetworkError"), code, std::move(description))
{}

QNetworkAccessManager &HttpTransport::manager()
{
    static QNetworkAccessManager *shared = [] {
        auto *nam = new QNetworkAccessManager(QCoreApplication::instance());
        nam->setAutoDeleteReplies(false);
        return nam;
    }();
    return *shared;
}

void HttpTransport::send(QNetworkRequest request, const QByteArray &method,
                         const std::optional<QByteArray> &body, Completion<HttpResponse> completion)
{
    request.setTransferTimeout(requestTimeoutMs);
    QNetworkReply *reply = body ? manager().sendCustomRequest(request, method, *body)
                                : manager().sendCustomRequest(request, method);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, completion = std::move(completion)] {
        reply->deleteLater();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // An HTTP error status also sets an error on the reply; only a reply without any status
        // is a transport failure.
        if (!status.isValid() && reply->error() != QNetworkReply::NoError) {
            completion(
                AsyncResult<HttpResponse>::failure(NetworkError(reply->error(), reply->errorString())));
            return;
        }
        HttpResponse response;
        response.statusCode = status.isValid() ? status.toInt() : 0;
        response.body = reply->readAll();
        completion(AsyncResult<HttpResponse>::success(std::move(response)));
    });
}
