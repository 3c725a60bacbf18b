#include "Drellin/Utilities/FileAccess.h"

#include "Drellin/Utilities/ShownName.h"

#include "Platform/ServiceLink.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

FileAccessError::FileAccessError(Code code, const QString &path, const QString &reason)
    : LirnError(QStringLiteral("FileAccess"), static_cast<int>(code),
                (code == Code::writeFailed    ? QStringLiteral("Could not write \"%1\": %2")
                 : code == Code::removeFailed ? QStringLiteral("Could not remove \"%1\": %2")
                                              : QStringLiteral("Could not read \"%1\": %2"))
                    .arg(ShownName::of(path), reason))
{}

namespace FileAccess {

namespace {

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString megabytes(qint64 bytes)
{
    return QString::number(double(bytes) / double(1 << 20), 'f', bytes % (1 << 20) ? 1 : 0) + u" MB"_s;
}

// Refuses what the status tells is not a regular file within the limit.
void requireRegular(const QString &path, const struct stat &status, SizeLimit limit)
{
    using Code = FileAccessError::Code;
    if (S_ISDIR(status.st_mode))
        throw FileAccessError(Code::notRegularFile, path, u"it is a folder, not a file"_s);
    if (!S_ISREG(status.st_mode)) {
        const QString what = S_ISFIFO(status.st_mode)   ? u"a pipe"_s
                             : S_ISSOCK(status.st_mode) ? u"a socket"_s
                                                        : u"a device"_s;
        throw FileAccessError(Code::notRegularFile, path, u"it is "_s + what + u", not a regular file"_s);
    }
    if (status.st_size > limit.bytes) {
        throw FileAccessError(
            Code::tooLarge, path,
            u"it is %1, more than the %2 allowed for %3"_s.arg(
                megabytes(status.st_size), megabytes(limit.bytes), QLatin1StringView(limit.use)));
    }
}

// An open descriptor, closed when it goes out of scope.
class Descriptor
{
public:
    explicit Descriptor(int fd)
        : m_fd(fd)
    {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(Descriptor &&other) noexcept
        : m_fd(std::exchange(other.m_fd, -1))
    {}
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    Descriptor &operator=(Descriptor &&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Opens without waiting (a pipe with no writer would block a plain open) and checks what was
// opened, so a file swapped for a pipe after a check is still refused.
Descriptor openChecked(const QString &path, SizeLimit limit, struct stat &status)
{
    Descriptor fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0)
        throw FileAccessError(FileAccessError::Code::readFailed, path, systemReason(errno));
    if (::fstat(fd.get(), &status) != 0)
        throw FileAccessError(FileAccessError::Code::readFailed, path, systemReason(errno));
    requireRegular(path, status, limit);
    return fd;
}

// Reads at most `maxBytes` from the descriptor; stops early at the end of the file. Room for
// the size the status gave is taken at once, so a large file is not copied as it grows.
QByteArray readUpTo(int fd, const QString &path, qint64 maxBytes, qint64 expected)
{
    QByteArray bytes;
    bytes.reserve(std::min(maxBytes, expected + 1));
    qint64 done = 0;
    while (done < maxBytes) {
        const qint64 chunk = std::min<qint64>(maxBytes - done, qint64(1) << 20);
        bytes.resize(done + chunk);
        const ssize_t got = ::read(fd, bytes.data() + done, size_t(chunk));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw FileAccessError(FileAccessError::Code::readFailed, path, systemReason(errno));
        }
        if (got == 0)
            break;
        done += got;
    }
    bytes.resize(done);
    return bytes;
}

QString decodeUtf8(const QString &path, const QByteArray &bytes)
{
    // Stateless, so that a sequence cut off at the end of the file is an error rather than
    // bytes kept back for input that never comes.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        throw FileAccessError(FileAccessError::Code::notUtf8, path, u"the text is not valid UTF-8"_s);
    }
    return text;
}

} // namespace

qint64 checkReadable(const QString &path, SizeLimit limit)
{
    struct stat status
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        throw FileAccessError(FileAccessError::Code::readFailed, path, systemReason(errno));
    requireRegular(path, status, limit);
    if (::access(QFile::encodeName(path).constData(), R_OK) != 0)
        throw FileAccessError(FileAccessError::Code::readFailed, path, systemReason(errno));
    return status.st_size;
}

std::optional<QString> refusalOf(const QUrl &url, SizeLimit limit)
{
    if (!url.isLocalFile()) {
        return FileAccessError(FileAccessError::Code::readFailed, url.toString(), u"it is not a local file"_s)
            .description();
    }
    try {
        checkReadable(url.toLocalFile(), limit);
        return std::nullopt;
    } catch (const FileAccessError &error) {
        return error.description();
    }
}

QByteArray readAll(const QString &path, SizeLimit limit)
{
    struct stat status
    {
    };
    const Descriptor fd = openChecked(path, limit, status);
    // One byte past the limit tells a file that grew after its status was taken.
    QByteArray bytes = readUpTo(fd.get(), path, limit.bytes + 1, status.st_size);
    if (bytes.size() > limit.bytes) {
        status.st_size = bytes.size();
        requireRegular(path, status, limit);
    }
    return bytes;
}

QString readUtf8Text(const QString &path, SizeLimit limit)
{
    return decodeUtf8(path, readAll(path, limit));
}

TextStart readUtf8Start(const QString &path, qint64 maxBytes)
{
    struct stat status
    {
    };
    // A preview reads only its start, so any size of document may be previewed.
    const Descriptor fd = openChecked(path, {std::numeric_limits<qint64>::max(), ""}, status);
    const QByteArray bytes = readUpTo(fd.get(), path, maxBytes + 1, status.st_size);
    TextStart start;
    start.truncated = bytes.size() > maxBytes;
    if (!start.truncated)
        start.text = decodeUtf8(path, bytes);
    else {
        // Kept state holds back a character cut off at the end instead of calling it invalid.
        QStringDecoder decoder(QStringConverter::Utf8);
        start.text = decoder.decode(bytes.first(maxBytes));
        if (decoder.hasError())
            throw FileAccessError(FileAccessError::Code::notUtf8, path, u"the text is not valid UTF-8"_s);
    }
    return start;
}

void writeAtomically(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        throw FileAccessError(FileAccessError::Code::writeFailed, path, file.errorString());
    }
}

QString temporaryFolder()
{
    const QString folder = QDir::tempPath();
    if (folder.isEmpty()) {
        throw FileAccessError(FileAccessError::Code::writeFailed, qEnvironmentVariable("TMPDIR"),
                              QStringLiteral("the temporary folder does not exist"));
    }
    return folder;
}

QString privateTextFolder()
{
    // Made on first use on the GUI thread; its destructor removes it when the process ends.
    static std::unique_ptr<QTemporaryDir> folder;
    // Made again when it went away under a running application.
    if (!folder || !folder->isValid() || !QFileInfo(folder->path()).isDir()) {
        QString error;
        const std::optional<QString> base = ServiceLink::prepareSocketDirectory(&error);
        if (!base)
            throw FileAccessError(FileAccessError::Code::writeFailed, ServiceLink::socketDirectory(), error);
        folder = std::make_unique<QTemporaryDir>(QDir(*base).filePath(u"texts-XXXXXX"_s));
        if (!folder->isValid()) {
            const QString reason = folder->errorString();
            folder.reset();
            throw FileAccessError(FileAccessError::Code::writeFailed, *base, reason);
        }
    }
    return folder->path();
}

void removePrivateText(const QString &path)
{
    QString root;
    try {
        root = QDir(privateTextFolder()).canonicalPath();
    } catch (const FileAccessError &) {
        return;
    }
    const QFileInfo info(path);
    const QString parent = info.absoluteDir().canonicalPath();
    if (parent.isEmpty() || !(parent == root || parent.startsWith(root + u'/')))
        return;
    QFile::remove(info.absoluteFilePath());
    if (parent != root)
        QDir(root).rmdir(parent);
}

} // namespace FileAccess
