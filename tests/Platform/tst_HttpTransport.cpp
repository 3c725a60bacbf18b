#include "Platform/HttpTransport.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <cstdio>
#include <cstdlib>

namespace {

bool g_sessionEnded = false;

// Runs after the application object is gone: the session must have ended before, while the
// application still stood, or its thread could deliver an event to a half-destroyed application.
void checkSessionEnded()
{
    if (!g_sessionEnded) {
        std::fputs("FAIL: the HTTP session outlived the application object\n", stderr);
        std::_Exit(1);
    }
}

} // namespace

// The one HTTP session against a server in this process: every HTTP status is an answer, a refused
// connection is a failure, and the session ends before the application does.
class TestHttpTransport : public QObject
{
    Q_OBJECT

private:
    QTcpServer m_server;
    QByteArray m_answer;

    std::optional<AsyncResult<HttpResponse>> send(const QUrl &url)
    {
        std::optional<AsyncResult<HttpResponse>> result;
        HttpTransport::send(QNetworkRequest(url), "POST", QByteArray("{}"),
                            [&result](AsyncResult<HttpResponse> r) { result = std::move(r); });
        [&] { QTRY_VERIFY(result.has_value()); }();
        return result;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_server.listen(QHostAddress::LocalHost));
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            QTcpSocket *socket = m_server.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                socket->readAll();
                socket->write(m_answer);
            });
        });
        connect(&HttpTransport::manager(), &QObject::destroyed, [] {
            g_sessionEnded = QCoreApplication::instance() != nullptr;
        });
        std::atexit(checkSessionEnded);
    }

    void everyStatusIsAnAnswer_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("success") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok") << 200
                                 << QByteArray("ok");
        QTest::newRow("refused by the server")
            << QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 7\r\n\r\nmissing") << 404
            << QByteArray("missing");
    }

    void everyStatusIsAnAnswer()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        m_answer = answer;
        const auto result = send(QUrl(QStringLiteral("http://127.0.0.1:%1/v1/x").arg(m_server.serverPort())));
        QVERIFY(result && result->isSuccess());
        QCOMPARE(result->value().statusCode, status);
        QCOMPARE(result->value().body, body);
    }

    // A request whose answer does not come within the transfer time is a time-out in words; one
    // ended by its sender is a cancel, as before.
    void noAnswerInTimeIsNoCancel_data()
    {
        QTest::addColumn<bool>("cancelled");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("description");
        QTest::newRow("no answer in time") << false << int(QNetworkReply::TimeoutError)
                                           << QStringLiteral("The server did not answer in time.");
        QTest::newRow("cancelled") << true << int(QNetworkReply::OperationCanceledError)
                                   << QStringLiteral("Operation canceled");
    }
    void noAnswerInTimeIsNoCancel()
    {
        QFETCH(bool, cancelled);
        QFETCH(int, code);
        QFETCH(QString, description);
        // The server takes the request and never answers.
        m_answer.clear();
        const int before = HttpTransport::transferTimeoutMs();
        HttpTransport::setTransferTimeoutMs(cancelled ? before : 200);
        std::optional<AsyncResult<HttpResponse>> result;
        HttpTransport::send(
            QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/v1/x").arg(m_server.serverPort()))),
            "PATCH", QByteArray("{}"), [&result](AsyncResult<HttpResponse> r) { result = std::move(r); });
        HttpTransport::setTransferTimeoutMs(before);
        if (cancelled) {
            // The request just sent is the session's newest reply.
            const auto replies = HttpTransport::manager().findChildren<QNetworkReply *>();
            QVERIFY(!replies.isEmpty());
            replies.last()->abort();
        }
        QTRY_VERIFY(result.has_value());
        QVERIFY(!result->isSuccess());
        const auto *error = result->errorAs<NetworkError>();
        QVERIFY(error);
        QCOMPARE(error->code(), code);
        QCOMPARE(error->isTimeout(), !cancelled);
        QCOMPARE(error->description(), description);
    }

    void aRefusedConnectionIsAFailure()
    {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        const auto result = send(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)));
        QVERIFY(result && !result->isSuccess());
        QCOMPARE(result->error().domain(), QStringLiteral("NetworkError"));
    }
};

QTEST_GUILESS_MAIN(TestHttpTransport)
#include "tst_HttpTransport.moc"
