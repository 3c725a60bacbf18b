#include "Platform/HttpTransport.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>

NetworkError::NetworkError(int code, QString description)
    : LirnError(QStringLiteral("NetworkError"), code, std::move(description))
{}

namespace {

QNetworkAccessManager *g_manager = nullptr;

// The session's own thread may still deliver events while the session is torn down, and that
// needs a whole application object: the session goes in the application's first step of quitting
// rather than with its children, which go after the application has stopped being one.
void endSession()
{
    delete g_manager;
    g_manager = nullptr;
}

} // namespace

QNetworkAccessManager &HttpTransport::manager()
{
    if (!g_manager) {
        g_manager = new QNetworkAccessManager;
        g_manager->setAutoDeleteReplies(false);
        qAddPostRoutine(endSession);
    }
    return *g_manager;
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
