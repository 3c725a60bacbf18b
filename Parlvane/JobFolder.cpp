#include "Parlvane/JobFolder.h"

#include "Parlvane/Console.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace parlvane {

namespace {

const QString folderPrefix = QStringLiteral("parlvane-job-");
// The end of the name that mkdtemp replaces with as many letters and digits of its own.
const QByteArray madeEnd = "XXXXXX";

// Written into a job folder before anything else: a start removes only what holds it, never a
// folder of the user's or of anyone else that merely has the name.
const char markName[] = ".parlvane-job";
const QByteArray markText = "A job folder of the translation service; removed once no service holds it.\n";

bool isMadeName(const QString &name)
{
    if (name.size() != folderPrefix.size() + madeEnd.size() || !name.startsWith(folderPrefix))
        return false;
    const QStringView made = QStringView(name).sliced(folderPrefix.size());
    return std::all_of(made.begin(), made.end(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    });
}

// Where jobs keep their files: the temporary folder, or the system's own when TMPDIR names one
// that does not exist (Qt then gives no path at all, and a job would land in the working folder).
QString jobsFolder()
{
    const QString folder = QDir::tempPath();
    if (!folder.isEmpty())
        return folder;
    Console::print(QStringLiteral("[Parlvane] TMPDIR names a folder that does not exist (") +
                   qEnvironmentVariable("TMPDIR") + QStringLiteral("); job files go to /tmp"));
    return QStringLiteral("/tmp");
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

int openFolder(const QByteArray &path)
{
    return ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool lockFolder(int descriptor, int operation)
{
    int locked = 0;
    do {
        locked = ::flock(descriptor, operation);
    } while (locked != 0 && errno == EINTR);
    return locked == 0;
}

// Whether `path` still names the folder open at `descriptor`: one that a start removed before
// its lock was taken does not.
bool stillNames(const QByteArray &path, int descriptor)
{
    struct stat named = {};
    struct stat held = {};
    return ::lstat(path.constData(), &named) == 0 && ::fstat(descriptor, &held) == 0 &&
           named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

bool writeMark(int folder)
{
    const int descriptor =
        ::openat(folder, markName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return false;
    const bool written =
        ::write(descriptor, markText.constData(), size_t(markText.size())) == markText.size();
    return ::close(descriptor) == 0 && written;
}

// Whether the folder open at `folder` holds the mark, as a file of this user's own.
bool hasMark(int folder)
{
    const int descriptor = ::openat(folder, markName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    struct stat info = {};
    QByteArray text(markText.size() + 1, Qt::Uninitialized);
    const bool marked =
        ::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
        ::read(descriptor, text.data(), size_t(text.size())) == markText.size() && text.startsWith(markText);
    ::close(descriptor);
    return marked;
}

} // namespace

JobFolder::JobFolder()
{
    const QByteArray pattern = QFile::encodeName(QDir(jobsFolder()).filePath(folderPrefix)) + madeEnd;
    // A folder that goes before it is held (a sweep that does not know this one's mark, a cleaner
    // of the temporary folder) is made again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        QByteArray path = pattern;
        if (!::mkdtemp(path.data())) {
            m_error = systemError();
            return;
        }
        const int descriptor = openFolder(path);
        if (descriptor < 0) {
            if (errno == ENOENT)
                continue;
            m_error = systemError();
            ::rmdir(path.constData());
            return;
        }
        // Where the file system takes no lock on a folder, no start can take one either, and none
        // removes the folder. Once held, it is marked as the job's before anything goes in, and
        // only then can a start take it for one left behind.
        lockFolder(descriptor, LOCK_EX);
        struct stat info = {};
        if (!stillNames(path, descriptor) || ::fstat(descriptor, &info) != 0 || info.st_uid != ::geteuid()) {
            ::close(descriptor);
            continue;
        }
        if (!writeMark(descriptor)) {
            m_error = systemError();
            ::close(descriptor);
            QDir(QFile::decodeName(path)).removeRecursively();
            return;
        }
        m_path = QFile::decodeName(path);
        m_lock = descriptor;
        return;
    }
    m_error = QStringLiteral("the folder went as soon as it was made");
}

JobFolder::~JobFolder()
{
    remove();
}

QString JobFolder::filePath(const QString &name) const
{
    return QDir(m_path).filePath(name);
}

void JobFolder::remove()
{
    if (m_lock < 0)
        return;
    // Let go of only once it is gone: until then no start takes it for one left behind.
    QDir(m_path).removeRecursively();
    ::close(m_lock);
    m_lock = -1;
}

int JobFolder::removeAbandoned()
{
    const QDir folder(jobsFolder());
    const uid_t user = ::geteuid();
    int removed = 0;
    const QStringList names = folder.entryList(
        {folderPrefix + u'*'}, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        if (!isMadeName(name))
            continue;
        const QByteArray path = QFile::encodeName(folder.filePath(name));
        struct stat named = {};
        if (::lstat(path.constData(), &named) != 0 || !S_ISDIR(named.st_mode) || named.st_uid != user)
            continue;
        const int descriptor = openFolder(path);
        if (descriptor < 0)
            continue;
        // Only a folder a job marked is one; a folder whose lock is held belongs to a job that
        // runs, and one whose lock cannot be taken for another reason is left alone too.
        if (hasMark(descriptor) && lockFolder(descriptor, LOCK_EX | LOCK_NB) &&
            stillNames(path, descriptor) && QDir(QFile::decodeName(path)).removeRecursively())
            ++removed;
        ::close(descriptor);
    }
    if (removed > 0)
        Console::print(
            QStringLiteral("[Parlvane] Removed %1 job folder(s) left behind by a service that ended "
                           "in the middle of a job")
                .arg(removed));
    return removed;
}

} // namespace parlvane
