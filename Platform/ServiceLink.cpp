/*
 * Supplies what both ends of a service link must agree on: where the socket lies, how a message
 * becomes bytes, how a started service reports back, and how link failures are worded. Messages
 * travel as compact JSON behind a four-byte length, built either in one go or first without an id
 * that is added later. A start report runs through a pipe whose descriptor number is handed over
 * in the environment. No state is kept between calls here; paths and limits are read from the
 * environment each time, so both processes need matching settings to meet.
 */
#include "ServiceLink.h"

#include "Platform/BundleIdentifiers.h"

#include <QDir>
#include <QJsonDocument>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcServiceLink, "com.quelvorn.app.ServiceLink")

namespace ServiceLink {

QString socketDirectory()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        return QDir(runtime).filePath(QStringLiteral("lirn"));
    return QDir(QDir::homePath()).filePath(QStringLiteral(".lirn/run"));
}

// Only builds the path and creates nothing. QDir::filePath returns an absolute name unchanged, so
// a relative service name is needed to stay inside the socket folder.
QString socketPath(const QString &serviceName)
{
    return QDir(socketDirectory()).filePath(serviceName);
}

std::optional<QString> prepareSocketDirectory(QString *error)
{
    const QString dir = socketDirectory();
    const QByteArray native = QFile::encodeName(dir);
    // Only the parent is made here. The folder itself comes from mkdir below, so that it never
    // exists with wider rights than 0700; a failure here shows up there as its errno.
    QDir().mkpath(QFileInfo(dir).absolutePath());
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        if (error)
            *error = QStringLiteral("Cannot create %1: %2").arg(dir, QString::fromLocal8Bit(strerror(errno)));
        return std::nullopt;
    }
    // lstat, so that a symbolic link planted in place of the folder is refused, not followed.
    struct stat info
    {
    };
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        if (error)
            *error = QStringLiteral("%1 is not a folder").arg(dir);
        return std::nullopt;
    }
    // Ownership is settled before the mode is touched: an existing folder passes mkdir as EEXIST,
    // so its owner is still unknown up to this point.
    if (info.st_uid != ::geteuid()) {
        if (error)
            *error = QStringLiteral("%1 belongs to another user").arg(dir);
        return std::nullopt;
    }
    // An existing folder with mode 0755, for example, is narrowed to 0700; one already at 0700 is
    // left alone.
    if ((info.st_mode & 0777) != 0700 && ::chmod(native.constData(), 0700) != 0) {
        if (error)
            *error = QStringLiteral("Cannot make %1 private: %2")
                         .arg(dir, QString::fromLocal8Bit(strerror(errno)));
        return std::nullopt;
    }
    return dir;
}

qint64 messageSizeLimit()
{
    bool valid = false;
    const qint64 lower = qEnvironmentVariable("LIRN_TEST_LINK_MESSAGE_LIMIT").toLongLong(&valid);
    // The variable can only lower the limit: a larger, zero, negative or unreadable value leaves
    // maxMessageSize in force.
    return valid && lower > 0 ? std::min(lower, maxMessageSize) : maxMessageSize;
}

int writePatienceMs()
{
    bool valid = false;
    const int shorter = qEnvironmentVariableIntValue("LIRN_TEST_LINK_WRITE_PATIENCE_MS", &valid);
    // Any positive number replaces the default, a longer wait included.
    return valid && shorter > 0 ? shorter : 120 * 1000;
}

int firstConnectionPatienceMs()
{
    bool valid = false;
    const int shorter = qEnvironmentVariableIntValue("LIRN_TEST_SERVICE_FIRST_CONNECTION_MS", &valid);
    return valid && shorter > 0 ? shorter : 30 * 1000;
}

QByteArray frame(const QJsonObject &message)
{
    const QByteArray body = QJsonDocument(message).toJson(QJsonDocument::Compact);
    char header[4];
    // The length counts the body alone, without these four bytes, and is big-endian whatever the
    // machine.
    qToBigEndian<quint32>(quint32(body.size()), header);
    QByteArray out;
    out.reserve(4 + body.size());
    out.append(header, 4);
    out.append(body);
    return out;
}

QByteArray frameWithoutId(const QJsonObject &message)
{
    // Room for `,"id":` and the digits of any id.
    constexpr qsizetype idRoom = 32;
    const QByteArray body = QJsonDocument(message).toJson(QJsonDocument::Compact);
    QByteArray out;
    out.reserve(4 + body.size() + idRoom);
    // Holds the place of the length, which stays zero until addId() fills it in; the frame must
    // not be sent before that.
    out.append(4, '\0');
    out.append(body);
    return out;
}

// Completes a frame from frameWithoutId(), once only, without serializing the message again. The
// message needs at least one member, since the id is joined on with a comma, and no id of its own.
// With id 7, the 14-byte body {"method":"x"} becomes {"method":"x","id":7}, 21 bytes, and 21 goes
// into the header.
void addId(QByteArray &frame, qint64 id)
{
    frame.chop(1); // the object's closing brace
    frame.append(",\"id\":").append(QByteArray::number(id)).append('}');
    qToBigEndian<quint32>(quint32(frame.size() - 4), frame.data());
}

QJsonObject greeting()
{
    return QJsonObject{{QStringLiteral("method"), QStringLiteral("hello")},
                       {QStringLiteral("args"), QJsonObject()}};
}

bool isGreeting(const QJsonObject &message)
{
    // A "hello" that carries an id is an ordinary call awaiting a reply, not the greeting.
    return message.value(QStringLiteral("method")) == QLatin1String("hello") &&
           !message.contains(QStringLiteral("id"));
}

void reportStart(const QString &text)
{
    bool valid = false;
    const int descriptor = qEnvironmentVariableIntValue(startReportVariable, &valid);
    // Removed before any check, so a second call finds nothing to report to and programs started
    // later don't inherit a stale number.
    qunsetenv(startReportVariable);
    if (!valid || descriptor < 0 || ::fcntl(descriptor, F_GETFD) < 0)
        return;
    const QByteArray line = text.toUtf8() + '\n';
    // A client that has gone away leaves nobody to read: the write may fail, and that is all.
    [[maybe_unused]] const ssize_t written = ::write(descriptor, line.constData(), size_t(line.size()));
    ::close(descriptor);
}

StartReportPipe openStartReport(QProcessEnvironment &environment)
{
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return {};
    // The write end goes to the service alone: only this copy of it survives exec.
    const int handed = ::fcntl(ends[1], F_DUPFD, 3);
    ::close(ends[1]);
    if (handed < 0) {
        ::close(ends[0]);
        return {};
    }
    environment.insert(QString::fromLatin1(startReportVariable), QString::number(handed));
    // Both descriptors now belong to the caller. The read end sees end of file only after every
    // copy of the write end is closed, the caller's own included.
    return {ends[0], handed};
}

static int codeFor(ServiceLinkError::Case errorCase)
{
    switch (errorCase) {
    case ServiceLinkError::Case::connectionInterrupted:
        return 4097;
    case ServiceLinkError::Case::connectionInvalidated:
        return 4099;
    case ServiceLinkError::Case::serviceUnavailable:
        return 4100;
    case ServiceLinkError::Case::unhandledMethod:
        return 4101;
    }
    return 0;
}

// How a service is named where a person reads the error.
static QString shownName(const QString &service)
{
    return service == BundleIdentifiers::service() ? QStringLiteral("the translation service")
                                                   : QStringLiteral("the service named %1").arg(service);
}

static QString textFor(ServiceLinkError::Case errorCase, const QString &service, const QString &detail)
{
    const QString name = shownName(service);
    // Capitalized for use at the start of a sentence; at(0) relies on shownName() never returning
    // an empty string.
    const QString sentenceName = name.at(0).toUpper() + name.mid(1);
    switch (errorCase) {
    case ServiceLinkError::Case::connectionInterrupted:
        return QStringLiteral("%1 stopped before it answered (%2).")
            .arg(sentenceName, detail.isEmpty() ? QStringLiteral("its connection was interrupted") : detail);
    case ServiceLinkError::Case::connectionInvalidated:
        return QStringLiteral("The connection to %1 was closed.").arg(name);
    case ServiceLinkError::Case::serviceUnavailable:
        return QStringLiteral("%1 could not start: %2").arg(sentenceName, detail);
    case ServiceLinkError::Case::unhandledMethod:
        return QStringLiteral("%1 does not handle \"%2\".").arg(sentenceName, detail);
    }
    return {};
}

ServiceLinkError::ServiceLinkError(Case errorCase, const QString &serviceName, const QString &detail)
    : LirnError(errorDomain(), codeFor(errorCase), textFor(errorCase, serviceName, detail))
    , m_case(errorCase)
{}

} // namespace ServiceLink
