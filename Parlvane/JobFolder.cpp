#include "Parlvane/JobFolder.h"

#include "Parlvane/Console.h"

#include <QDir>
#include <QFile>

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

} // namespace

JobFolder::JobFolder()
{
    const QByteArray pattern =
        QFile::encodeName(QDir(jobsFolder()).filePath(folderPrefix + QStringLiteral("XXXXXX")));
    // Between its making and its lock, a folder looks left behind to a service starting at that
    // moment (one of another runtime folder sharing this temporary folder), which may remove it:
    // then another is made.
    for (int attempt = 0; attempt < 5; ++attempt) {
        QByteArray path = pattern;
        if (!::mkdtemp(path.data())) {
            m_error = systemError();
            return;
        }
        const int descriptor = openFolder(path);
        if (descriptor < 0) {
            m_error = systemError();
            ::rmdir(path.constData());
            return;
        }
        // Where the file system takes no lock on a folder, no start can take one either, and none
        // removes the folder.
        if (!lockFolder(descriptor, LOCK_EX) || stillNames(path, descriptor)) {
            m_path = QFile::decodeName(path);
            m_lock = descriptor;
            return;
        }
        ::close(descriptor);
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
        const QByteArray path = QFile::encodeName(folder.filePath(name));
        struct stat named = {};
        if (::lstat(path.constData(), &named) != 0 || !S_ISDIR(named.st_mode) || named.st_uid != user)
            continue;
        const int descriptor = openFolder(path);
        if (descriptor < 0)
            continue;
        // A folder whose lock is held belongs to a job that runs; one whose lock cannot be taken
        // for another reason is left alone too.
        if (lockFolder(descriptor, LOCK_EX | LOCK_NB) && stillNames(path, descriptor) &&
            QDir(QFile::decodeName(path)).removeRecursively())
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
