#pragma once

#include "Platform/LirnError.h"

#include <QByteArray>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QProcessEnvironment>
#include <QString>

#include <optional>

Q_DECLARE_LOGGING_CATEGORY(lcServiceLink)

// What both ends of the link between the application and a service agree on: where the
// socket lives, how one message is framed and the errors of the link itself.
namespace ServiceLink {

// Larger messages are refused: they close the connection that sent them.
inline constexpr qint64 maxMessageSize = 256 * 1024 * 1024;
// The limit in force: maxMessageSize, or a lower one a test sets in LIRN_TEST_LINK_MESSAGE_LIMIT
// (bytes) for both ends, to show that large results never travel in one message.
qint64 messageSizeLimit();

// How long a side waits for its peer to read any of a message it is sending before it gives
// the connection up: two minutes, or what a test sets in LIRN_TEST_LINK_WRITE_PATIENCE_MS.
int writePatienceMs();

// How long a started service waits for its first connection before it ends: as long as a client
// keeps trying to reach a service it started (30 s), or what a test sets in
// LIRN_TEST_SERVICE_FIRST_CONNECTION_MS.
int firstConnectionPatienceMs();

// The private folder that holds the sockets: $XDG_RUNTIME_DIR/lirn, else ~/.lirn/run.
QString socketDirectory();
// The socket of one service, named by its identifier.
QString socketPath(const QString &serviceName);
// Creates the socket folder with mode 0700 (or narrows an existing one of ours to 0700).
// Fails when it is not a real folder or another user owns it.
std::optional<QString> prepareSocketDirectory(QString *error);

// One message on the wire: a 4-byte big-endian length, then the compact UTF-8 JSON object.
QByteArray frame(const QJsonObject &message);
// The same for a call, framed on any thread before its id is known (the message holds at least
// one member); addId then puts the id at the end of the object, in room kept for it, so that
// the thread that gives ids never copies a large message.
QByteArray frameWithoutId(const QJsonObject &message);
void addId(QByteArray &frame, qint64 id);

// The service's first message on every connection it takes in, sent before it reads anything:
// a one-way message, so a client that does not know it may ignore it. A connection that ends
// before its greeting arrived was never read from, so its calls may go out again on a new one.
QJsonObject greeting();
bool isGreeting(const QJsonObject &message);
// How often a client sends its calls again after connections that ended without a greeting
// before it fails them: a service on its way out may take in a connection or two more.
inline constexpr int maxUngreetedResends = 3;

// A service started on demand finds here the descriptor of a pipe on which it says how its start
// went: "ready" once it (or another instance) listens, else why it cannot, before it exits. The
// client then fails its calls with that reason at once instead of knocking for its whole patience.
inline constexpr char startReportVariable[] = "LIRN_SERVICE_START_FD";
inline constexpr char startReady[] = "ready";
// Sends `text` on the start pipe named in the environment, if any, and closes it, so that the
// service's own children never hold it open.
void reportStart(const QString &text);
// The start pipe of a service about to be started: the end its report is read from, and the
// descriptor of the other end, a copy that survives exec, which `environment` now names. The
// starter closes `handed` once the service has started. Both are -1 when no pipe could be made.
struct StartReportPipe
{
    int readEnd{-1};
    int handed{-1};
};
StartReportPipe openStartReport(QProcessEnvironment &environment);

// The errors the link itself reports to the caller of a pending call.
class ServiceLinkError : public LirnError
{
public:
    enum class Case {
        connectionInterrupted, // the peer went away (or stopped reading) while calls were pending
        connectionInvalidated, // this side invalidated the connection
        serviceUnavailable,    // no listener answered, even after starting the service
        unhandledMethod,       // the peer exports nothing that handles the method
    };

    // `detail` is the method for unhandledMethod, why the service could not start for
    // serviceUnavailable, and why the connection was given up for connectionInterrupted
    // (empty when the peer went away).
    ServiceLinkError(Case errorCase, const QString &serviceName, const QString &detail = {});

    Case errorCase() const { return m_case; }

    static QString errorDomain() { return QStringLiteral("ServiceLink"); }

private:
    Case m_case;
};

} // namespace ServiceLink
