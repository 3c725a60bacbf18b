#include "Drellin/Utilities/FileAccess.h"

#include "Drellin/Utilities/ShownName.h"

#include "Platform/ServiceLink.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSet>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <atomic>
#include <cerrno>
#include <cstdio>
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
                 // A file too large could be read; what is wrong is its size.
                 : code == Code::tooLarge ? QStringLiteral("\"%1\" %2")
                                          : QStringLiteral("Could not read \"%1\": %2"))
                    .arg(ShownName::of(path), reason))
{}

namespace FileAccess {

namespace {

// How much of a text is read to tell whether it can be used at all.
constexpr qint64 textCheckBytes = 64 * 1024;

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Why a file opened without following a link could not be opened: a link in its place is told
// as such rather than as a loop.
QString openReason(int error, Links links)
{
    return error == ELOOP && links == Links::refuse ? u"it is a link, not a file of its own"_s
                                                    : systemReason(error);
}

// Whole megabytes, or tenths rounded up, so that a size over a limit never reads as the limit.
QString megabytes(qint64 bytes)
{
    const qint64 tenths = (bytes * 10 + (1 << 20) - 1) >> 20;
    return (tenths % 10 ? QString::number(double(tenths) / 10, 'f', 1) : QString::number(tenths / 10)) +
           u" MB"_s;
}

// Refuses a file of `size` bytes when that is more than the limit.
void requireWithin(const QString &path, qint64 size, SizeLimit limit)
{
    if (size > limit.bytes) {
        throw FileAccessError(FileAccessError::Code::tooLarge, path,
                              u"is %1; %2 up to %3 are taken"_s.arg(
                                  megabytes(size), QLatin1StringView(limit.use), megabytes(limit.bytes)));
    }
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
    requireWithin(path, status.st_size, limit);
}

// Reads at most `maxBytes`; stops early at the end of the file. Room for the size the status
// gave is taken at once, so a large file is not copied as it grows.
QByteArray readUpTo(Reader &reader, qint64 maxBytes)
{
    QByteArray bytes;
    bytes.reserve(std::min(maxBytes, reader.size() + 1));
    qint64 done = 0;
    while (done < maxBytes) {
        const qint64 chunk = std::min<qint64>(maxBytes - done, qint64(1) << 20);
        bytes.resize(done + chunk);
        const qint64 got = reader.read(bytes.data() + done, chunk);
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

int writeWhole(int fd, const char *data, qint64 length)
{
    while (length > 0) {
        const ssize_t wrote = ::write(fd, data, size_t(std::min<qint64>(length, qint64(1) << 30)));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote < 0)
            return errno;
        if (wrote == 0)
            return ENOSPC;
        data += wrote;
        length -= wrote;
    }
    return 0;
}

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

std::optional<QString> textRefusalOf(const QUrl &url, SizeLimit limit)
{
    if (auto refusal = refusalOf(url, limit))
        return refusal;
    const QString path = url.toLocalFile();
    try {
        // The start tells a text in another encoding or a binary file; a fault further on is
        // reported when the text is converted.
        const TextStart start = readUtf8Start(path, textCheckBytes);
        if (start.text.contains(QChar(0))) {
            throw FileAccessError(FileAccessError::Code::notUtf8, path,
                                  u"it holds NUL characters, so it is binary or UTF-16, not UTF-8 text"_s);
        }
        // A text of nothing but white space would give no unit and be left out of the run; only
        // a start that is all white space makes reading the rest worth it.
        if (start.text.trimmed().isEmpty() &&
            (!start.truncated || readUtf8Text(path, limit).trimmed().isEmpty()))
            return u"\"%1\" holds nothing to translate"_s.arg(ShownName::of(path));
        return std::nullopt;
    } catch (const FileAccessError &error) {
        return error.description();
    }
}

// Opens without waiting (a pipe with no writer would block a plain open) and checks what was
// opened, so a file swapped for a pipe after a check is still refused.
Reader::Reader(const QString &path, SizeLimit limit, Links links)
    : m_path(path)
    , m_limit(limit)
    , m_fd(::open(QFile::encodeName(path).constData(),
                  O_RDONLY | O_NONBLOCK | O_CLOEXEC | (links == Links::refuse ? O_NOFOLLOW : 0)))
{
    if (m_fd < 0)
        throw FileAccessError(FileAccessError::Code::readFailed, path, openReason(errno, links));
    try {
        struct stat status
        {
        };
        if (::fstat(m_fd, &status) != 0)
            throw FileAccessError(FileAccessError::Code::readFailed, path, systemReason(errno));
        requireRegular(path, status, limit);
        m_size = status.st_size;
    } catch (...) {
        ::close(m_fd);
        throw;
    }
}

Reader::~Reader()
{
    ::close(m_fd);
}

qint64 Reader::read(char *buffer, qint64 length)
{
    ssize_t got = -1;
    do
        got = ::read(m_fd, buffer, size_t(length));
    while (got < 0 && errno == EINTR);
    if (got < 0)
        throw FileAccessError(FileAccessError::Code::readFailed, m_path, systemReason(errno));
    m_read += got;
    requireWithin(m_path, m_read, m_limit);
    return got;
}

QByteArray readAll(const QString &path, SizeLimit limit, Links links)
{
    Reader reader(path, limit, links);
    // One byte past the limit tells a file that grew after its status was taken.
    return readUpTo(reader, limit.bytes + 1);
}

QString readUtf8Text(const QString &path, SizeLimit limit, bool *byteOrderMark)
{
    const QByteArray bytes = readAll(path, limit);
    if (byteOrderMark)
        *byteOrderMark = bytes.startsWith("\xEF\xBB\xBF");
    return decodeUtf8(path, bytes);
}

TextStart readUtf8Start(const QString &path, qint64 maxBytes)
{
    // A preview reads only its start, so any size of document may be previewed.
    Reader reader(path, {std::numeric_limits<qint64>::max(), ""});
    const QByteArray bytes = readUpTo(reader, maxBytes + 1);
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

bool appendLines(const QString &path, const QByteArray &lines, bool create)
{
    using Code = FileAccessError::Code;
    const int fd =
        ::open(QFile::encodeName(path).constData(),
               O_RDWR | O_APPEND | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0), 0600);
    if (fd < 0) {
        if (errno == ENOENT && !create)
            return false;
        throw FileAccessError(Code::writeFailed, path, openReason(errno, Links::refuse));
    }
    const auto closing = qScopeGuard([fd] { ::close(fd); });
    struct stat status
    {
    };
    if (::fstat(fd, &status) != 0)
        throw FileAccessError(Code::writeFailed, path, systemReason(errno));
    if (!S_ISREG(status.st_mode) || status.st_nlink != 1)
        throw FileAccessError(Code::notRegularFile, path, u"it is not a file of its own"_s);
    QByteArray bytes = lines;
    char last = '\n';
    if (status.st_size > 0 && ::pread(fd, &last, 1, status.st_size - 1) != 1)
        last = '\n';
    if (last != '\n')
        bytes.prepend('\n');
    if (const int failure = writeWhole(fd, bytes.constData(), bytes.size()))
        throw FileAccessError(Code::writeFailed, path, systemReason(failure));
    return true;
}

namespace {

// The staged files this process has under a name now, by the letters of their names: the
// clean-ups leave them alone.
QMutex stagedNamesMutex;
QSet<QString> stagedNames;
// The staged names this process noted whose note is still there: where another instance may be
// writing, the clean-ups remove only these.
QSet<QString> notedNames;
// Whether a note this process did not make was left by one that ended (see setSoleInstance).
std::atomic<bool> soleInstance{true};

constexpr QLatin1StringView stagedPrefix(".lirn-");
constexpr qsizetype stagedLetters = 10;

// The letters of a staged file's name, ".lirn-" and ten letters; none for any other name.
std::optional<QString> stagedToken(const QString &name)
{
    if (name.size() != stagedPrefix.size() + stagedLetters || !name.startsWith(stagedPrefix))
        return std::nullopt;
    const QString token = name.mid(stagedPrefix.size());
    for (const QChar letter : token) {
        if (letter.unicode() > 127 || !letter.isLetterOrNumber())
            return std::nullopt;
    }
    return token;
}

// Whether a write of this process has the staged file of `token` out now.
bool inFlight(const QString &token)
{
    const QMutexLocker lock(&stagedNamesMutex);
    return stagedNames.contains(token);
}

// Whether the note of `token` is one to remove with its file: one this process made and no
// write of it has out now, or, while this is the sole instance, any no write has out.
bool leftToRemove(const QString &token)
{
    const QMutexLocker lock(&stagedNamesMutex);
    return !stagedNames.contains(token) && (soleInstance || notedNames.contains(token));
}

// Removes the note of `token`; while it could not be removed, this process still takes it for
// its own.
void removeNote(const QString &token, const QString &note)
{
    if (::unlink(QFile::encodeName(note).constData()) != 0 && errno != ENOENT)
        return;
    const QMutexLocker lock(&stagedNamesMutex);
    notedNames.remove(token);
}

// Whether the file system refuses a file with no name, rather than failing it for this folder.
bool unnamedRefused(int error)
{
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOSYS;
}

// Whether the folder's file system refuses the call itself, rather than failing it for this file.
bool refusedByFileSystem(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == EPERM;
}

// Gives the unnamed file of `fd` the name `path`, only while nothing has it (errno EEXIST).
bool linkUnnamed(int fd, const QString &path)
{
    const QByteArray source = QByteArray("/proc/self/fd/") + QByteArray::number(fd);
    return ::linkat(AT_FDCWD, source.constData(), AT_FDCWD, QFile::encodeName(path).constData(),
                    AT_SYMLINK_FOLLOW) == 0;
}

// Gives the finished file `from` the name `path` only while nothing has it; false when something
// does. A rename that replaces nothing does it in one step; where the file system refuses that
// (NFS does), a second name made only where none is, the first then let go of.
bool placeNamedAsNew(const QByteArray &from, const QString &path)
{
    using Code = FileAccessError::Code;
    const QByteArray to = QFile::encodeName(path);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    if (!refusedByFileSystem(errno))
        throw FileAccessError(Code::writeFailed, path, systemReason(errno));
    if (::link(from.constData(), to.constData()) == 0) {
        if (::unlink(from.constData()) == 0)
            return true;
        // Two names of one file would leave the staged one in the user's folder.
        const int error = errno;
        ::unlink(to.constData());
        throw FileAccessError(Code::writeFailed, path, systemReason(error));
    }
    if (errno == EEXIST)
        return false;
    if (!refusedByFileSystem(errno))
        throw FileAccessError(Code::writeFailed, path, systemReason(errno));
    // A file system that gives neither (some mounts of a user-space driver) leaves only a look
    // right before the rename.
    if (occupied(path))
        return false;
    if (::rename(from.constData(), to.constData()) != 0)
        throw FileAccessError(Code::writeFailed, path, systemReason(errno));
    return true;
}

// The staged file as the writer of its bytes sees it: every byte given reaches the file, or the
// write fails with the file system's reason, and every write after that fails too. Small pieces
// (an XML writer's) are gathered, so that a big file takes few calls.
class StagedFile final : public QIODevice
{
public:
    explicit StagedFile(int fd)
        : m_fd(fd)
    {
        QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }

    // Writes what is still gathered: 0, or the reason of the first failure.
    int finish()
    {
        drain();
        return m_failure;
    }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 length) override
    {
        if (m_gathered.size() + length > gatheredBytes && !drain())
            return -1;
        if (length >= gatheredBytes)
            return writeOut(data, length) ? length : -1;
        if (m_failure)
            return -1;
        m_gathered.append(data, length);
        return length;
    }

private:
    static constexpr qsizetype gatheredBytes = 64 * 1024;

    bool drain()
    {
        const bool written = writeOut(m_gathered.constData(), m_gathered.size());
        m_gathered.clear();
        return written;
    }
    bool writeOut(const char *data, qint64 length)
    {
        if (!m_failure && (m_failure = writeWhole(m_fd, data, length)) != 0)
            setErrorString(systemReason(m_failure));
        return !m_failure;
    }

    int m_fd;
    int m_failure{0};
    QByteArray m_gathered;
};

} // namespace

void writeAtomically(const QString &path, const QByteArray &bytes, Readers readers)
{
    StagedWrite(path, bytes, readers).place();
}

void writeAtomically(const QString &path, const std::function<void(QIODevice &)> &write, Readers readers)
{
    StagedWrite(path, write, readers).place();
}

StagedWrite::StagedWrite(const QString &path, const QByteArray &bytes, Readers readers, const QString &notes)
    : StagedWrite(
          path, [&bytes](QIODevice &file) { file.write(bytes); }, readers, notes)
{}

StagedWrite::StagedWrite(const QString &path, const std::function<void(QIODevice &)> &write, Readers readers,
                         const QString &notes)
    : m_path(path)
    , m_target(linkDestination(path).value_or(path))
    , m_notes(notes)
{
    using Code = FileAccessError::Code;
    // Staged where it lands, so that it gets its name in one step: beside where a link there
    // leads, unless that folder is gone, and a write through the link fails as it is placed.
    m_folder = QFileInfo(m_target).path();
    if (m_target != m_path && !QFileInfo(m_folder).isDir())
        m_folder = QFileInfo(m_path).path();
    const QString &folder = m_folder;
    removeLeftStaged(folder, notes);
    // A file replaced keeps who may read it; a new one is the folder's to decide, through the umask.
    struct stat existing
    {
    };
    const bool keeps = readers == Readers::usual &&
                       ::stat(QFile::encodeName(m_target).constData(), &existing) == 0 &&
                       S_ISREG(existing.st_mode);
    // Made with no more readers than it is to have, so that a file system refusing the change
    // below (some mounts of shares) never leaves it readable by more than the file it replaces.
    const mode_t mode = keeps ? existing.st_mode & 0777 : readers == Readers::usual ? 0666 : 0600;
    // Whatever ends the write before the file has its name takes the staged file with it.
    auto dropping = qScopeGuard([this] { drop(); });
    // The staged name is removed from this folder, wherever it is by then.
    m_folderFd = ::open(QFile::encodeName(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (m_folderFd < 0)
        throw FileAccessError(Code::writeFailed, path, systemReason(errno));
    m_fd = ::open(QFile::encodeName(folder).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (m_fd < 0 && unnamedRefused(errno)) {
        name([mode](const QByteArray &staged) {
            return ::open(staged.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        });
    }
    if (m_fd < 0)
        throw FileAccessError(Code::writeFailed, path, systemReason(errno));
    // The mode exactly, past the umask, where the file system takes it; where it refuses, the file
    // keeps the one it was made with.
    if (keeps || readers == Readers::ownerOnly)
        ::fchmod(m_fd, keeps ? existing.st_mode & 07777 : 0600);
    {
        StagedFile file(m_fd);
        write(file);
        if (const int failure = file.finish())
            throw FileAccessError(Code::writeFailed, path, systemReason(failure));
    }
    // Synced here, so that placing it finds little left to wait for. A file system that cannot
    // sync is no error; one that lost what was written is.
    if (::fsync(m_fd) != 0 && errno != EINVAL)
        throw FileAccessError(Code::writeFailed, path, systemReason(errno));
    // A share may say only as the file is closed that its bytes did not arrive; an unnamed file
    // stays open until it is given its name.
    if (!m_staged.isEmpty() && ::close(std::exchange(m_fd, -1)) != 0)
        throw FileAccessError(Code::writeFailed, path, systemReason(errno));
    dropping.dismiss();
}

StagedWrite::~StagedWrite()
{
    drop();
}

void StagedWrite::drop()
{
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
    forgetName();
    if (m_folderFd >= 0)
        ::close(std::exchange(m_folderFd, -1));
}

void StagedWrite::name(const std::function<int(const QByteArray &)> &make)
{
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const QDir folder(m_folder);
    // A name or note that something else has already is tried no further and left as it is.
    const auto letGo = [](const QString &token, const QString &note) {
        if (!note.isEmpty())
            removeNote(token, note);
        const QMutexLocker lock(&stagedNamesMutex);
        stagedNames.remove(token);
    };
    for (;;) {
        QString token;
        for (int n = 0; n < stagedLetters; ++n)
            token += QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof letters) - 1)]);
        const QByteArray staged = QFile::encodeName(folder.filePath(stagedPrefix + token));
        {
            const QMutexLocker lock(&stagedNamesMutex);
            stagedNames.insert(token);
        }
        // Noted before the file is made: a note whose file never came removes nothing.
        QString note;
        if (!m_notes.isEmpty()) {
            note = QDir(m_notes).filePath(token);
            const int fd = ::open(QFile::encodeName(note).constData(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (fd >= 0) {
                const QMutexLocker lock(&stagedNamesMutex);
                notedNames.insert(token);
            }
            const int error = fd < 0 ? errno : writeWhole(fd, staged.constData(), staged.size());
            if (fd >= 0)
                ::close(fd);
            if (error != 0) {
                letGo(token, fd >= 0 ? note : QString());
                if (error == EEXIST)
                    continue;
                // The application's own data folder is at fault (a full disk there), not the
                // folder written into.
                throw FileAccessError(FileAccessError::Code::writeFailed, m_notes, systemReason(error));
            }
        }
        const int made = make(staged);
        if (made >= 0) {
            m_staged = staged;
            m_note = note;
            if (m_fd < 0)
                m_fd = made;
            return;
        }
        const int error = errno;
        letGo(token, note);
        if (error != EEXIST) {
            errno = error;
            return;
        }
    }
}

void StagedWrite::forgetName(bool placed)
{
    if (m_staged.isEmpty())
        return;
    // The note goes only once the file is gone: a file a share failed to remove stays noted, for
    // the next look into its folder to remove.
    const QByteArray name = m_staged.mid(m_staged.lastIndexOf('/') + 1);
    const QString token = QString::fromLatin1(name.mid(stagedPrefix.size()));
    const bool gone = placed || ::unlinkat(m_folderFd, name.constData(), 0) == 0 || errno == ENOENT;
    if (gone && !m_note.isEmpty())
        removeNote(token, m_note);
    m_note.clear();
    m_staged.clear();
    const QMutexLocker lock(&stagedNamesMutex);
    stagedNames.remove(token);
}

void StagedWrite::place()
{
    using Code = FileAccessError::Code;
    // A file the user may not write is not replaced, though its folder would let it be: it may be
    // kept so on purpose, as version control keeps a file that is not checked out.
    if (::access(QFile::encodeName(m_target).constData(), W_OK) != 0 && errno == EACCES)
        throw FileAccessError(Code::writeFailed, m_path, systemReason(errno));
    if (m_fd >= 0) {
        if (linkUnnamed(m_fd, m_target)) {
            ::close(std::exchange(m_fd, -1));
            return;
        }
        if (errno != EEXIST)
            throw FileAccessError(Code::writeFailed, m_path, systemReason(errno));
        // Only a name is renamed over another: a short one of its own first, noted as any is.
        const int fd = m_fd;
        name([fd](const QByteArray &staged) { return linkUnnamed(fd, QFile::decodeName(staged)) ? 0 : -1; });
        if (m_staged.isEmpty())
            throw FileAccessError(Code::writeFailed, m_path, systemReason(errno));
        ::close(std::exchange(m_fd, -1));
    }
    if (::rename(m_staged.constData(), QFile::encodeName(m_target).constData()) != 0)
        throw FileAccessError(Code::writeFailed, m_path, systemReason(errno));
    forgetName(true);
}

bool StagedWrite::placeAsNew()
{
    if (m_fd >= 0) {
        if (!linkUnnamed(m_fd, m_path)) {
            if (errno == EEXIST)
                return false;
            throw FileAccessError(FileAccessError::Code::writeFailed, m_path, systemReason(errno));
        }
        ::close(std::exchange(m_fd, -1));
        return true;
    }
    if (!placeNamedAsNew(m_staged, m_path))
        return false;
    forgetName(true);
    return true;
}

void removeLeftStaged(const QString &folder, const QString &notes)
{
    if (notes.isEmpty())
        return;
    const QString within = QDir::cleanPath(folder);
    const QDir noted(notes);
    for (const QString &token : noted.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QString note = noted.filePath(token);
        QByteArray staged;
        try {
            staged = readAll(note, {4096, "notes"}, Links::refuse);
        } catch (const FileAccessError &) {
            continue;
        }
        const QString path = QFile::decodeName(staged);
        if (QDir::cleanPath(QFileInfo(path).path()) != within ||
            QFileInfo(path).fileName() != stagedPrefix + token)
            continue;
        if (!leftToRemove(token))
            continue;
        if (::unlink(staged.constData()) == 0 || errno == ENOENT)
            removeNote(token, note);
    }
}

void setSoleInstance(bool sole)
{
    soleInstance = sole;
}

void removeStaged(const QString &folder)
{
    const QDir within(folder);
    const QDir::Filters files = QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks;
    for (const QString &name : within.entryList({stagedPrefix + u'*'}, files)) {
        const std::optional<QString> token = stagedToken(name);
        if (token && !inFlight(*token))
            ::unlink(QFile::encodeName(within.filePath(name)).constData());
    }
}

bool occupied(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

std::optional<QString> linkDestination(const QString &path)
{
    QFileInfo info(path);
    if (!info.isSymLink())
        return std::nullopt;
    // As many links as a write follows before it gives up and replaces the link itself.
    for (int depth = 127; depth > 0 && info.isSymLink(); --depth)
        info.setFile(info.symLinkTarget());
    if (info.isSymLink())
        return std::nullopt;
    return QDir::cleanPath(info.absoluteFilePath());
}

void replaceWith(const QString &path, const QString &from)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(path).constData()) != 0)
        throw FileAccessError(FileAccessError::Code::writeFailed, path, systemReason(errno));
}

bool writeAsNew(const QString &path, const QByteArray &bytes, Readers readers)
{
    return StagedWrite(path, bytes, readers).placeAsNew();
}

bool writeAsNew(const QString &path, const std::function<void(QIODevice &)> &write, Readers readers)
{
    return StagedWrite(path, write, readers).placeAsNew();
}

QByteArray Version::text() const
{
    return QByteArray::number(device) + ':' + QByteArray::number(inode) + ':' + QByteArray::number(size) + ':' +
           QByteArray::number(modifiedNs) + ':' + QByteArray::number(changedNs);
}

std::optional<Version> versionOf(const QString &path)
{
    struct stat info
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return Version{quint64(info.st_dev), quint64(info.st_ino), qint64(info.st_size),
                   qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
                   qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec};
}

bool makePrivateFolder(const QString &path)
{
    const QString absolute = QDir::cleanPath(QDir(path).absolutePath());
    qsizetype next = 0;
    while (next >= 0) {
        next = absolute.indexOf(u'/', next + 1);
        const QByteArray part = QFile::encodeName(next < 0 ? absolute : absolute.left(next));
        if (::mkdir(part.constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    struct stat info
    {
    };
    const QByteArray native = QFile::encodeName(absolute);
    if (::lstat(native.constData(), &info) != 0)
        return false;
    if (S_ISLNK(info.st_mode))
        return QFileInfo(absolute).isDir();
    return S_ISDIR(info.st_mode) && (info.st_uid != ::getuid() || (info.st_mode & 0777) == 0700 ||
                                     ::chmod(native.constData(), 0700) == 0);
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

} // namespace FileAccess
