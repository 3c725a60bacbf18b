#include "Platform/ServiceConnection.h"
#include "Platform/ServiceLink.h"
#include "Platform/ServiceListener.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <atomic>
#include <cstring>
#include <thread>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using ServiceLink::ServiceLinkError;

namespace {

const QString serviceName = QStringLiteral("com.quelvorn.test.Link");

struct Outcome
{
    bool done{false};
    QJsonValue result;
    std::optional<LirnError> error;
};

ServiceConnection::ReplyHandler recordInto(std::shared_ptr<Outcome> outcome)
{
    return [outcome](const QJsonValue &result, const std::optional<LirnError> &error) {
        outcome->done = true;
        outcome->result = result;
        outcome->error = error;
    };
}

// A stalled message never arrives; a slow one on a loaded machine still does.
constexpr int roundTimeoutMs = 60000;

// A plain listening socket at `path`, for peers that read with blocking calls in a thread of
// their own, as fast as the kernel lets them.
int listenRaw(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    ::unlink(native.constData());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(fd, 1) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool readBlocking(int fd, char *data, qsizetype length)
{
    while (length > 0) {
        const ssize_t count = ::read(fd, data, size_t(length));
        if (count <= 0)
            return false;
        data += count;
        length -= count;
    }
    return true;
}

// One message's body, or a null array once the connection has ended.
QByteArray readFrameBlocking(int fd)
{
    char header[4];
    if (!readBlocking(fd, header, 4))
        return {};
    QByteArray body(qFromBigEndian<quint32>(header), Qt::Uninitialized);
    return readBlocking(fd, body.data(), body.size()) ? body : QByteArray();
}

void writeFrameBlocking(int fd, const QByteArray &frame)
{
    for (qsizetype done = 0; done < frame.size();) {
        const ssize_t count = ::write(fd, frame.constData() + done, size_t(frame.size() - done));
        if (count <= 0)
            return;
        done += count;
    }
}

} // namespace

class tst_ServiceLink : public QObject
{
    Q_OBJECT

private:
    // An in-process service: "echo" answers its arguments, "fail" an error, "hang" never answers,
    // and each new connection is greeted with a one-way "receiveLog" and a call of "ping".
    std::unique_ptr<ServiceListener> m_listener;
    QList<std::shared_ptr<ServiceConnection>> m_accepted;
    QList<ServiceConnection::Reply> m_hanging;
    // Fresh for every test, so that late handlers of an earlier test count elsewhere.
    std::shared_ptr<int> m_serverInvalidations;
    QString m_pingAnswer;

    std::shared_ptr<ServiceConnection> client(QStringList *logs = nullptr)
    {
        auto connection = ServiceConnection::toService(serviceName, QStringLiteral("/nonexistent/parlvane"));
        connection->setExportedHandler(
            [logs](const QString &method, const QJsonObject &args, const ServiceConnection::Reply &reply) {
                if (method == QLatin1String("receiveLog") && logs)
                    logs->append(args.value(QStringLiteral("message")).toString());
                if (method == QLatin1String("ping"))
                    reply(QStringLiteral("pong"));
            });
        connection->resume();
        return connection;
    }

    void startListener()
    {
        m_listener = std::make_unique<ServiceListener>(serviceName);
        m_listener->setAcceptHandler([this](const std::shared_ptr<ServiceConnection> &connection) {
            m_accepted.append(connection);
            connection->setExportedHandler([this](const QString &method, const QJsonObject &args,
                                                  const ServiceConnection::Reply &reply) {
                if (method == QLatin1String("echo"))
                    reply(args);
                else if (method == QLatin1String("fail"))
                    reply.fail(LirnError(QStringLiteral("Test"), 7, QStringLiteral("boom")));
                else if (method == QLatin1String("hang"))
                    m_hanging.append(reply);
            });
            connection->setInvalidationHandler([count = m_serverInvalidations] { ++*count; });
            connection->resume();
            connection->send(
                QStringLiteral("receiveLog"),
                {{QStringLiteral("level"), 2}, {QStringLiteral("message"), QStringLiteral("hello")}});
            connection->call(QStringLiteral("ping"), {},
                             [this](const QJsonValue &result, const std::optional<LirnError> &) {
                                 m_pingAnswer = result.toString();
                             });
            return true;
        });
        QString error;
        QCOMPARE(m_listener->listen(&error), ServiceListener::Outcome::listening);
    }

private Q_SLOTS:
    void init()
    {
        m_accepted.clear();
        m_hanging.clear();
        m_serverInvalidations = std::make_shared<int>(0);
        m_pingAnswer.clear();
        startListener();
    }

    void cleanup()
    {
        for (const auto &connection : std::as_const(m_accepted))
            connection->invalidate();
        m_accepted.clear();
        m_listener.reset();
    }

    void callsAndRepliesTravelBothWays()
    {
        QStringList logs;
        auto connection = client(&logs);
        auto echoed = std::make_shared<Outcome>();
        auto failed = std::make_shared<Outcome>();
        // Big enough to arrive in many pieces.
        const QString big(8 * 1024 * 1024, QLatin1Char('x'));
        const QJsonObject args{{QStringLiteral("text"), big},
                               {QStringLiteral("list"), QJsonArray{1, u"ä"_qs}}};
        connection->call(QStringLiteral("echo"), args, recordInto(echoed));
        connection->call(QStringLiteral("fail"), {}, recordInto(failed));

        QTRY_VERIFY_WITH_TIMEOUT(echoed->done && failed->done, 10000);
        QVERIFY(!echoed->error);
        QCOMPARE(echoed->result.toObject(), args);
        QVERIFY(failed->error);
        QCOMPARE(failed->error->domain(), QStringLiteral("Test"));
        QCOMPARE(failed->error->code(), 7);
        QCOMPARE(failed->error->description(), QStringLiteral("boom"));
        QVERIFY(failed->result.isUndefined());

        // The service's one-way message and its call reach the client on the same connection.
        QTRY_COMPARE(logs, QStringList{QStringLiteral("hello")});
        QTRY_COMPARE(m_pingAnswer, QStringLiteral("pong"));
    }

    void socketFolderIsPrivate_data()
    {
        QTest::addColumn<QString>("prepare");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("missing") << "" << true;
        QTest::newRow("too open") << "0755" << true;
        QTest::newRow("symbolic link") << "link" << false;
        QTest::newRow("another owner") << "chown" << false;
    }

    void socketFolderIsPrivate()
    {
        QFETCH(QString, prepare);
        QFETCH(bool, accepted);
        m_listener.reset();
        QTemporaryDir runtime;
        const QByteArray previous = qgetenv("XDG_RUNTIME_DIR");
        const auto restore = qScopeGuard([&] { qputenv("XDG_RUNTIME_DIR", previous); });
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        const QString folder = runtime.filePath(QStringLiteral("lirn"));
        if (prepare == QLatin1String("0755")) {
            QVERIFY(QDir().mkdir(folder));
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
        } else if (prepare == QLatin1String("link")) {
            QVERIFY(QDir().mkdir(runtime.filePath(QStringLiteral("elsewhere"))));
            QVERIFY(QFile::link(runtime.filePath(QStringLiteral("elsewhere")), folder));
        } else if (prepare == QLatin1String("chown")) {
            if (::geteuid() != 0)
                QSKIP("needs to run as root to hand a folder to another user");
            QVERIFY(QDir().mkdir(folder));
            QVERIFY(::chown(QFile::encodeName(folder).constData(), 65534, 65534) == 0);
        }
        QString error;
        const auto prepared = ServiceLink::prepareSocketDirectory(&error);
        QCOMPARE(bool(prepared), accepted);
        if (accepted) {
            struct stat info
            {
            };
            QVERIFY(::lstat(QFile::encodeName(folder).constData(), &info) == 0);
            QCOMPARE(int(info.st_mode & 0777), 0700);
        } else {
            QVERIFY(!error.isEmpty());
        }
    }

    void onlyOneInstanceListens()
    {
        ServiceListener second(serviceName);
        QCOMPARE(second.listen(), ServiceListener::Outcome::alreadyRunning);
        // The first listener still serves.
        auto outcome = std::make_shared<Outcome>();
        auto connection = client();
        connection->call(QStringLiteral("echo"), {{QStringLiteral("a"), 1}}, recordInto(outcome));
        QTRY_VERIFY(outcome->done);
        QVERIFY(!outcome->error);
    }

    void badMessageClosesOnlyItsConnection_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        auto header = [](quint32 length) {
            char bytes[4];
            qToBigEndian<quint32>(length, bytes);
            return QByteArray(bytes, 4);
        };
        auto framed = [&](const QByteArray &body) -> QByteArray {
            return header(quint32(body.size())) + body;
        };
        QTest::newRow("oversized") << header(quint32(ServiceLink::maxMessageSize + 1));
        QTest::newRow("not JSON") << framed("{\"id\": 1, \"method\": ");
        QTest::newRow("array") << framed("[1, 2]");
        QTest::newRow("id of text") << framed(R"({"id": "1", "method": "echo"})");
        QTest::newRow("arguments of text") << framed(R"({"id": 1, "method": "echo", "args": "x"})");
    }

    void badMessageClosesOnlyItsConnection()
    {
        QFETCH(QByteArray, bytes);
        auto good = client();
        auto first = std::make_shared<Outcome>();
        good->call(QStringLiteral("echo"), {}, recordInto(first));
        QTRY_VERIFY(first->done);

        QLocalSocket raw;
        raw.connectToServer(ServiceLink::socketPath(serviceName));
        QVERIFY(raw.waitForConnected());
        QSignalSpy closed(&raw, &QLocalSocket::disconnected);
        raw.write(bytes);
        QVERIFY(closed.wait());
        QTRY_COMPARE(*m_serverInvalidations, 1);

        auto second = std::make_shared<Outcome>();
        good->call(QStringLiteral("echo"), {{QStringLiteral("still"), true}}, recordInto(second));
        QTRY_VERIFY(second->done);
        QVERIFY(!second->error);
        QCOMPARE(second->result.toObject().value(QStringLiteral("still")), QJsonValue(true));
    }

    // A lone message of several slices on an otherwise idle connection, to a peer that reads as
    // fast as it can: no later slice may wait for a progress report the socket holds back.
    void aLoneBigCallGoesOutWhole()
    {
        const QString fastName = QStringLiteral("com.quelvorn.test.Fast");
        QVERIFY(ServiceLink::prepareSocketDirectory(nullptr));
        const int server = listenRaw(ServiceLink::socketPath(fastName));
        QVERIFY(server >= 0);
        std::thread peer([server] {
            const int fd = ::accept(server, nullptr, nullptr);
            // Answers each call with the size of what it read.
            for (QByteArray body; !(body = readFrameBlocking(fd)).isNull();) {
                const QJsonObject call = QJsonDocument::fromJson(body).object();
                writeFrameBlocking(fd, ServiceLink::frame({{QStringLiteral("id"), call.value(QStringLiteral("id"))},
                                                           {QStringLiteral("result"), body.size()}}));
            }
            ::close(fd);
        });
        auto connection = ServiceConnection::toService(fastName, QStringLiteral("/nonexistent/parlvane"));
        const auto stop = qScopeGuard([&] {
            connection->invalidate();
            QCoreApplication::processEvents();
            ::shutdown(server, SHUT_RDWR);
            peer.join();
            ::close(server);
        });
        connection->resume();
        const QJsonObject args{{QStringLiteral("text"), QString(5 * 1024 * 1024, QLatin1Char('y'))}};
        for (int round = 0; round < 20; ++round) {
            auto taken = std::make_shared<Outcome>();
            connection->call(QStringLiteral("take"), args, recordInto(taken));
            QTRY_VERIFY2_WITH_TIMEOUT(taken->done, qPrintable(QStringLiteral("round %1").arg(round)), roundTimeoutMs);
            QVERIFY(!taken->error);
            QVERIFY(taken->result.toInteger() > 5 * 1024 * 1024);
        }
    }

    // The same for the service's side: its big answers reach a client that reads as fast as it can.
    void aLoneBigReplyGoesOutWhole()
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(ServiceLink::socketPath(serviceName));
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        QCOMPARE(::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        const QByteArray text(5 * 1024 * 1024, 'y');
        std::atomic_int answered{0};
        std::thread client([&] {
            for (int round = 1; round <= 20; ++round) {
                writeFrameBlocking(fd, ServiceLink::frame({{QStringLiteral("id"), round},
                                                           {QStringLiteral("method"), QStringLiteral("echo")},
                                                           {QStringLiteral("args"),
                                                            QJsonObject{{QStringLiteral("text"), QString::fromLatin1(text)}}}}));
                for (QByteArray body; !(body = readFrameBlocking(fd)).isNull();) {
                    const QJsonObject message = QJsonDocument::fromJson(body).object();
                    if (message.value(QStringLiteral("id")) == QJsonValue(round) && message.contains(QStringLiteral("result"))) {
                        if (message.value(QStringLiteral("result"))[QStringLiteral("text")].toString().size() == text.size())
                            ++answered;
                        break;
                    }
                }
            }
        });
        const auto stop = qScopeGuard([&] {
            ::shutdown(fd, SHUT_RDWR);
            client.join();
            ::close(fd);
        });
        for (int round = 1; round <= 20; ++round)
            QTRY_VERIFY2_WITH_TIMEOUT(answered >= round, qPrintable(QStringLiteral("round %1").arg(round)), roundTimeoutMs);
    }

    // A peer that never reads (the connection waits in its backlog): the call fails saying so
    // once the link's patience is over, instead of waiting for ever.
    void aPeerThatStopsReadingFailsTheCall()
    {
        qputenv("LIRN_TEST_LINK_WRITE_PATIENCE_MS", "1000");
        const auto restore = qScopeGuard([] { qunsetenv("LIRN_TEST_LINK_WRITE_PATIENCE_MS"); });
        const QString deafName = QStringLiteral("com.quelvorn.test.Deaf");
        QVERIFY(ServiceLink::prepareSocketDirectory(nullptr));
        const int deaf = listenRaw(ServiceLink::socketPath(deafName));
        QVERIFY(deaf >= 0);
        const auto closeDeaf = qScopeGuard([deaf] { ::close(deaf); });

        auto connection = ServiceConnection::toService(deafName, QStringLiteral("/nonexistent/parlvane"));
        connection->resume();
        auto outcome = std::make_shared<Outcome>();
        connection->call(QStringLiteral("echo"),
                         {{QStringLiteral("text"), QString(8 * 1024 * 1024, QLatin1Char('z'))}},
                         recordInto(outcome));
        QTRY_VERIFY_WITH_TIMEOUT(outcome->done, 10000);
        QVERIFY(outcome->error);
        QCOMPARE(outcome->error->code(),
                 int(ServiceLinkError(ServiceLinkError::Case::connectionInterrupted, {}).code()));
        QVERIFY2(outcome->error->description().contains(QStringLiteral("read nothing of a message for 1 seconds")),
                 qPrintable(outcome->error->description()));
    }

    void lostServiceFailsPendingCallsAndReconnects()
    {
        auto connection = client();
        int interruptions = 0;
        QList<int> handledErrors;
        connection->setInterruptionHandler([&] { ++interruptions; });
        connection->setErrorHandler([&](const LirnError &error) { handledErrors.append(error.code()); });
        auto pending = std::make_shared<Outcome>();
        connection->call(QStringLiteral("hang"), {}, recordInto(pending));
        QTRY_COMPARE(m_hanging.size(), 1);

        m_accepted.first()->invalidate(); // the service drops the connection
        QTRY_VERIFY(pending->done);
        QVERIFY(pending->error);
        QCOMPARE(pending->error->domain(), ServiceLinkError::errorDomain());
        QCOMPARE(pending->error->code(),
                 int(ServiceLinkError(ServiceLinkError::Case::connectionInterrupted, {}).code()));
        QCOMPARE(handledErrors, QList<int>{pending->error->code()});
        QCOMPARE(interruptions, 1);
        // The service had greeted the connection, so the call may have been read: never sent again.
        QCOMPARE(m_hanging.size(), 1);

        // An interrupted connection is not invalid: the next call connects anew.
        auto next = std::make_shared<Outcome>();
        connection->call(QStringLiteral("echo"), {}, recordInto(next));
        QTRY_VERIFY(next->done);
        QVERIFY(!next->error);
        QCOMPARE(m_accepted.size(), 2);
        QCOMPARE(m_hanging.size(), 1);
    }

    // A client that knows nothing of the greeting reads it as a one-way message it may ignore, and
    // its call is answered as before.
    void greetingIsAnIgnorableOneWayMessage()
    {
        QLocalSocket raw;
        raw.connectToServer(ServiceLink::socketPath(serviceName));
        QVERIFY(raw.waitForConnected());
        raw.write(ServiceLink::frame({{QStringLiteral("id"), 1},
                                      {QStringLiteral("method"), QStringLiteral("echo")},
                                      {QStringLiteral("args"), QJsonObject{{QStringLiteral("a"), 1}}}}));
        QList<QJsonObject> received;
        QByteArray buffer;
        const auto replyArrived = [&] {
            buffer += raw.readAll();
            while (buffer.size() >= 4) {
                const quint32 length = qFromBigEndian<quint32>(buffer.constData());
                if (quint32(buffer.size() - 4) < length)
                    break;
                received.append(QJsonDocument::fromJson(buffer.mid(4, length)).object());
                buffer.remove(0, 4 + length);
            }
            return std::any_of(received.begin(), received.end(), [](const QJsonObject &message) {
                return message.contains(QStringLiteral("result"));
            });
        };
        QTRY_VERIFY(replyArrived());
        const QJsonObject first = received.first();
        QVERIFY(first.value(QStringLiteral("method")).isString());
        QVERIFY(!first.contains(QStringLiteral("id")));
        QVERIFY(ServiceLink::isGreeting(first));
        // The test service also calls the client, with an id of its own.
        const auto reply = std::find_if(received.begin(), received.end(), [](const QJsonObject &message) {
            return message.contains(QStringLiteral("result"));
        });
        QCOMPARE(reply->value(QStringLiteral("id")), QJsonValue(1));
        QCOMPARE(reply->value(QStringLiteral("result")).toObject(), (QJsonObject{{QStringLiteral("a"), 1}}));
    }

    void callsOfUngreetedConnectionsGoOutAgain_data()
    {
        QTest::addColumn<int>("drops");
        QTest::addColumn<bool>("answered");
        QTest::newRow("one ended connection") << 1 << true;
        QTest::newRow("as many as allowed") << ServiceLink::maxUngreetedResends << true;
        QTest::newRow("every connection ended") << -1 << false;
    }

    // A service that ends with connections still waiting to be taken in has read nothing of
    // them: the client sends its call again, and it is answered once.
    void callsOfUngreetedConnectionsGoOutAgain()
    {
        QFETCH(int, drops);
        QFETCH(bool, answered);
        m_listener.reset();
        // Takes connections in and ends them without a greeting, as a leaving service does.
        QLocalServer leaving;
        const QString path = ServiceLink::socketPath(serviceName);
        QLocalServer::removeServer(path);
        QVERIFY(leaving.listen(path));
        auto connection = client();
        int interruptions = 0;
        connection->setInterruptionHandler([&] { ++interruptions; });
        auto outcome = std::make_shared<Outcome>();
        connection->call(QStringLiteral("echo"), {{QStringLiteral("n"), 1}}, recordInto(outcome));

        int dropped = 0;
        while (drops < 0 || dropped < drops) {
            QTRY_VERIFY(leaving.hasPendingConnections() || outcome->done);
            if (outcome->done)
                break;
            std::unique_ptr<QLocalSocket> taken(leaving.nextPendingConnection());
            QTRY_VERIFY(taken->bytesAvailable() > 0); // the call was sent on this connection
            if (++dropped == drops)
                startListener(); // the next instance listens before the last drop
            taken->abort();
        }

        QTRY_VERIFY_WITH_TIMEOUT(outcome->done, 15000);
        if (answered) {
            QVERIFY2(!outcome->error, qPrintable(outcome->error ? outcome->error->description() : QString()));
            QCOMPARE(outcome->result.toObject().value(QStringLiteral("n")), QJsonValue(1));
            QCOMPARE(m_accepted.size(), 1);
            QCOMPARE(interruptions, 0);
        } else {
            QVERIFY(outcome->error);
            QCOMPARE(outcome->error->code(),
                     ServiceLinkError(ServiceLinkError::Case::connectionInterrupted, {}).code());
            QCOMPARE(dropped, 1 + ServiceLink::maxUngreetedResends);
            QCOMPARE(interruptions, 1);
        }
    }

    void invalidatedConnectionFailsEveryCall()
    {
        auto connection = client();
        int invalidations = 0;
        connection->setInvalidationHandler([&] { ++invalidations; });
        auto pending = std::make_shared<Outcome>();
        connection->call(QStringLiteral("hang"), {}, recordInto(pending));
        QTRY_COMPARE(m_hanging.size(), 1);

        connection->invalidate();
        connection->invalidate();
        QTRY_VERIFY(pending->done);
        const int invalidCode = ServiceLinkError(ServiceLinkError::Case::connectionInvalidated, {}).code();
        QCOMPARE(pending->error->code(), invalidCode);
        QTRY_COMPARE(invalidations, 1);
        QTRY_COMPARE(*m_serverInvalidations, 1);

        // A late answer to the dropped call goes nowhere; a new call fails at once.
        m_hanging.first()(QStringLiteral("late"));
        auto after = std::make_shared<Outcome>();
        connection->call(QStringLiteral("echo"), {}, recordInto(after));
        QTRY_VERIFY(after->done);
        QCOMPARE(after->error->code(), invalidCode);
        QCOMPARE(invalidations, 1);
    }

    // A service that cannot be started, or ends before it listens, fails the call with why it
    // could not start, as soon as that is known.
    void serviceThatCannotStartSaysWhy_data()
    {
        QTest::addColumn<QByteArray>("program"); // the service's executable; empty: none at all
        QTest::addColumn<QString>("reason");
        QTest::newRow("no executable") << QByteArray() << "could not start: ";
        QTest::newRow("ends saying why")
            << QByteArray("#!/usr/bin/env python3\nimport os\n"
                          "os.write(int(os.environ['LIRN_SERVICE_START_FD']),"
                          " b'Cannot create /home/me/.lirn/run: Read-only file system\\n')\n"
                          "raise SystemExit(1)\n")
            << "could not start: Cannot create /home/me/.lirn/run: Read-only file system";
        QTest::newRow("ends without a word")
            << QByteArray("#!/bin/sh\nexit 3\n") << "could not start: it ended before it took any connection";
    }

    void serviceThatCannotStartSaysWhy()
    {
        QFETCH(QByteArray, program);
        QFETCH(QString, reason);
        m_listener.reset();
        QTemporaryDir folder;
        const QString executable =
            program.isEmpty() ? QStringLiteral("/nonexistent/parlvane") : folder.filePath(QStringLiteral("service"));
        if (!program.isEmpty()) {
            QFile script(executable);
            QVERIFY(script.open(QIODevice::WriteOnly));
            script.write(program);
            script.close();
            QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        auto connection = ServiceConnection::toService(serviceName, executable);
        connection->resume();
        auto outcome = std::make_shared<Outcome>();
        connection->call(QStringLiteral("echo"), {}, recordInto(outcome));
        QTRY_VERIFY_WITH_TIMEOUT(outcome->done, 60000);
        QCOMPARE(outcome->error->code(),
                 ServiceLinkError(ServiceLinkError::Case::serviceUnavailable, {}).code());
        const QString description = outcome->error->description();
        QVERIFY2(description.contains(reason), qPrintable(description));
        // Something follows the colon: the reason itself.
        QVERIFY2(!description.trimmed().endsWith(QLatin1Char(':')), qPrintable(description));

        // The next call tries again, and finds the same.
        auto again = std::make_shared<Outcome>();
        connection->call(QStringLiteral("echo"), {}, recordInto(again));
        QTRY_VERIFY_WITH_TIMEOUT(again->done, 60000);
        QCOMPARE(again->error->description(), description);
        connection->invalidate();
    }
};

QTEST_GUILESS_MAIN(tst_ServiceLink)
#include "tst_ServiceLink.moc"
