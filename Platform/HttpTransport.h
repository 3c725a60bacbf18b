#pragma once

#include "Platform/AsyncResult.h"

#include <QByteArray>
#include <QNetworkRequest>

#include <optional>

class QNetworkAccessManager;

// What came back for a request: the HTTP status (0 when the answer was not HTTP) and the body.
struct HttpResponse
{
    int statusCode{0};
    QByteArray body;

    bool isHTTP() const { return statusCode > 0; }
    bool isSuccess() const { return statusCode >= 200 && statusCode <= 299; }
};

// A failure below HTTP: no connection, a time-out, a cancelled transfer.
class NetworkError : public LirnError
{
public:
    NetworkError(int code, QString description);

    // No answer came within the transfer time: what was sent may have arrived.
    bool isTimeout() const;
};

// The application's one HTTP session, used from the main thread by every outside-service client.
class HttpTransport
{
public:
    static QNetworkAccessManager &manager();

    // A request that transfers nothing for this long gets no answer: 60 s unless set (tests).
    static int transferTimeoutMs();
    static void setTransferTimeoutMs(int milliseconds);

    // Sends the request and hands back the whole answer once, on the main thread. Any HTTP status
    // is an answer here; what counts as success is the caller's affair.
    static void send(QNetworkRequest request, const QByteArray &method, const std::optional<QByteArray> &body,
                     Completion<HttpResponse> completion);
};
