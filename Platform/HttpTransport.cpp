#include "Platform/HttpTransport.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

NetworkError::NetworkError(int code, QString description)
    : LirnError(QStringLiteral("NetworkError"), code, std::move(description))
{}

bool NetworkError::isTimeout() const
{
    return code() == QNetworkReply::TimeoutError;
}

namespace {

QNetworkAccessManager *g_manager = nullptr;
int g_transferTimeoutMs = 60000;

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

int HttpTransport::transferTimeoutMs()
{
    return g_transferTimeoutMs;
}

void HttpTransport::setTransferTimeoutMs(int milliseconds)
{
    g_transferTimeoutMs = milliseconds;
}

void HttpTransport::send(QNetworkRequest request, const QByteArray &method,
                         const std::optional<QByteArray> &body, Completion<HttpResponse> completion)
{
    QNetworkReply *reply = body ? manager().sendCustomRequest(request, method, *body)
                                : manager().sendCustomRequest(request, method);
    // The session's own transfer timeout ends a reply as a cancel does: a timer of ours tells the
    // two apart, so that an answer that never came is not taken for a cancel.
    auto *silence = new QTimer(reply);
    silence->setSingleShot(true);
    silence->setInterval(g_transferTimeoutMs);
    QObject::connect(silence, &QTimer::timeout, reply, [reply] {
        reply->setProperty("timedOut", true);
        reply->abort();
    });
    const auto transferred = [silence] { silence->start(); };
    QObject::connect(reply, &QNetworkReply::uploadProgress, silence, transferred);
    QObject::connect(reply, &QNetworkReply::downloadProgress, silence, transferred);
    silence->start();
    QObject::connect(
        reply, &QNetworkReply::finished, reply, [reply, silence, completion = std::move(completion)] {
            silence->stop();
            reply->deleteLater();
            if (reply->property("timedOut").toBool()) {
                completion(AsyncResult<HttpResponse>::failure(NetworkError(
                    QNetworkReply::TimeoutError, QStringLiteral("The server did not answer in time."))));
                return;
            }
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
