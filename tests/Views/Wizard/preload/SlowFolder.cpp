// Loaded into a test with LD_PRELOAD: a folder the test names stands for a network share that
// does not answer. While the test holds it, every call that names a path in it (its metadata,
// access checks, opening, renaming, links and directory reads) waits until the test lets go, or
// until the bound the test gave has passed, as a call on a share that does not answer waits until
// the share answers or the call times out. A call made on the process's first thread, the
// window's, is counted: the window must never wait for the share. A folder the test names may
// also stand for a file system that refuses a file with no name and a rename that replaces
// nothing, as NFS does, and perhaps hard links too; and one may stand for a file system that
// fails: a disk that fills, one that refuses a change of mode, a share whose connection drops, or
// one that keeps no locks.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

std::mutex gate;
std::condition_variable letGo;
// The folder held, without a slash at its end; empty while none is.
std::string held;
std::chrono::milliseconds bound{0};
// While set, only the calls that name a file (renames and links) wait for the held folder: a
// share that took the file's bytes and holds the name it is given.
bool holdingNamesOnly{false};
std::atomic<int> waiting{0};
// The folder whose file system refuses a file with no name and a rename that replaces nothing, as
// NFS does, and, while `refusingLinks`, a second name of a file, as FAT does; empty while none
// does.
std::string refusing;
bool refusingLinks{false};
std::atomic<int> onWindowThread{0};
// The folder whose file system fails as `failures` says (see lirnSlowFolderFail); empty while
// none does. `room` is what its files take yet while it fills.
std::string failing;
int failures{0};
long long room{0};
std::atomic<bool> anyFailing{false};
enum Failure { fills = 1, refusesModes = 2, dropsNames = 4, refusesLocks = 8 };
// The folder streams opened in the held folder, whose reads wait too.
constexpr int streamsKept = 64;
std::atomic<DIR *> streams[streamsKept];

template <typename Function> Function real(const char *name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

bool isWindowThread()
{
    return ::syscall(SYS_gettid) == ::getpid();
}

// The path a descriptor was opened at, as it is now; empty when it cannot be told.
std::string pathOf(int descriptor)
{
    static const auto readLink = real<ssize_t (*)(const char *, char *, size_t)>("readlink");
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
    char target[4096];
    const ssize_t length = readLink(link, target, sizeof target - 1);
    return length <= 0 ? std::string() : std::string(target, size_t(length));
}

// The path named relative to `folder` (a descriptor of a folder, or the working folder).
std::string pathAt(int folder, const char *path)
{
    if (!path)
        return {};
    if (path[0] == '/' || folder == AT_FDCWD)
        return path;
    const std::string at = pathOf(folder);
    return at.empty() ? std::string(path) : at + '/' + path;
}

bool inFolder(const std::string &folder, const std::string &path)
{
    return !folder.empty() && path.compare(0, folder.size(), folder) == 0 &&
           (path.size() == folder.size() || path[folder.size()] == '/');
}

bool inHeldFolder(const std::string &path)
{
    return inFolder(held, path);
}

// Whether the file system of the path's folder refuses the call: a rename with flags, or a link.
bool refused(int folder, const char *path, bool link)
{
    const std::string named = pathAt(folder, path);
    std::lock_guard lock(gate);
    return inFolder(refusing, named) && (!link || refusingLinks);
}

// Whether the file system of the path's folder fails so.
bool failsAt(int folder, const char *path, Failure failure)
{
    if (!anyFailing)
        return false;
    const std::string named = pathAt(folder, path);
    std::lock_guard lock(gate);
    return (failures & failure) && inFolder(failing, named);
}

// Whether the file system of an open file's folder fails so.
bool failsFor(int descriptor, Failure failure)
{
    if (!anyFailing)
        return false;
    const std::string named = pathOf(descriptor);
    std::lock_guard lock(gate);
    return (failures & failure) && inFolder(failing, named);
}

// Waits while the folder of `path` is held, at most the bound; errno is kept for the caller. A
// call that gives no file a name waits only while the whole folder is held.
void waitIfHeld(const std::string &path, bool naming = false)
{
    std::unique_lock lock(gate);
    if (!inHeldFolder(path) || (holdingNamesOnly && !naming))
        return;
    if (isWindowThread())
        ++onWindowThread;
    ++waiting;
    const std::string folder = held;
    letGo.wait_for(lock, bound, [&folder] { return held != folder; });
    --waiting;
}

void waitAt(int folder, const char *path, bool naming = false)
{
    const int saved = errno;
    waitIfHeld(pathAt(folder, path), naming);
    errno = saved;
}

void keepStream(DIR *stream)
{
    for (std::atomic<DIR *> &slot : streams) {
        DIR *empty = nullptr;
        if (slot.compare_exchange_strong(empty, stream))
            return;
    }
}

bool isKeptStream(DIR *stream)
{
    for (const std::atomic<DIR *> &slot : streams) {
        if (slot.load() == stream)
            return true;
    }
    return false;
}

mode_t modeOf(int flags, va_list arguments)
{
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode_t(va_arg(arguments, int)) : 0;
}

} // namespace

extern "C" {

// Tells the test that the folder's stand-in is loaded.
bool lirnSlowFolderLoaded()
{
    return true;
}

// Holds the folder: its calls wait until released, each at most `boundMs`; with `namesOnly`, only
// the calls that name a file. The count of calls made on the window's thread starts again.
void lirnSlowFolderHold(const char *folder, int boundMs, bool namesOnly)
{
    std::lock_guard lock(gate);
    holdingNamesOnly = namesOnly;
    held = folder;
    while (held.size() > 1 && held.back() == '/')
        held.pop_back();
    bound = std::chrono::milliseconds(boundMs);
    onWindowThread = 0;
}

// From now on the folder's file system refuses a file with no name, a rename that replaces
// nothing and, with `links`, a second name of a file; an empty folder ends that.
void lirnSlowFolderRefuse(const char *folder, bool links)
{
    std::lock_guard lock(gate);
    refusing = folder;
    while (refusing.size() > 1 && refusing.back() == '/')
        refusing.pop_back();
    refusingLinks = links;
}

// From now on the file system of `folder` fails as `how` says: with `fills`, its files take
// `bytes` more in all, the write that reaches the end takes what fits and the next is
// refused (ENOSPC), as on a disk that fills part way; with `refusesModes`, a change of a file's
// mode is refused (EOPNOTSUPP); with `dropsNames`, renames and removals fail (EIO), as on a share
// whose connection dropped after the bytes went out; with `refusesLocks`, a lock on a file is
// refused (ENOLCK), as on a share that keeps none. An empty folder ends that.
void lirnSlowFolderFail(const char *folder, int how, long long bytes)
{
    std::lock_guard lock(gate);
    failing = folder;
    while (failing.size() > 1 && failing.back() == '/')
        failing.pop_back();
    failures = failing.empty() ? 0 : how;
    room = bytes;
    anyFailing = failures != 0;
}

void lirnSlowFolderRelease()
{
    {
        std::lock_guard lock(gate);
        held.clear();
    }
    letGo.notify_all();
}

// The calls waiting for the held folder now.
int lirnSlowFolderWaiting()
{
    return waiting;
}

// The calls in the held folder made on the window's thread since it was held.
int lirnSlowFolderOnWindowThread()
{
    return onWindowThread;
}

// Each call that names a path waits while its folder is held, then goes on as it would.
#define LIRN_PATH_CALL(result, name, parameters, arguments, folder, path)                                    \
    result name parameters noexcept                                                                          \
    {                                                                                                        \
        using Real = result(*) parameters noexcept;                                                          \
        static const auto call = real<Real>(#name);                                                          \
        waitAt(folder, path);                                                                                \
        return call arguments;                                                                               \
    }

// A call that names two paths waits for the folder of either, then is refused with `refusal`
// where the folder's file system refuses it (0: it does not).
#define LIRN_TWO_PATH_CALL(name, parameters, arguments, oldFolder, oldPath, newFolder, newPath, refusal)     \
    int name parameters noexcept                                                                             \
    {                                                                                                        \
        using Real = int(*) parameters noexcept;                                                             \
        static const auto call = real<Real>(#name);                                                          \
        waitAt(oldFolder, oldPath, true);                                                                    \
        waitAt(newFolder, newPath, true);                                                                    \
        if (const int refusedWith = (refusal)) {                                                             \
            errno = refusedWith;                                                                             \
            return -1;                                                                                       \
        }                                                                                                    \
        return call arguments;                                                                               \
    }

LIRN_PATH_CALL(int, stat, (const char *p, struct stat *s), (p, s), AT_FDCWD, p)
LIRN_PATH_CALL(int, stat64, (const char *p, struct stat64 *s), (p, s), AT_FDCWD, p)
LIRN_PATH_CALL(int, lstat, (const char *p, struct stat *s), (p, s), AT_FDCWD, p)
LIRN_PATH_CALL(int, lstat64, (const char *p, struct stat64 *s), (p, s), AT_FDCWD, p)
LIRN_PATH_CALL(int, fstatat, (int d, const char *p, struct stat *s, int f), (d, p, s, f), d, p)
LIRN_PATH_CALL(int, fstatat64, (int d, const char *p, struct stat64 *s, int f), (d, p, s, f), d, p)
LIRN_PATH_CALL(int, statx, (int d, const char *p, int f, unsigned int m, struct statx *s), (d, p, f, m, s), d,
               p)
LIRN_PATH_CALL(int, access, (const char *p, int m), (p, m), AT_FDCWD, p)
LIRN_PATH_CALL(int, euidaccess, (const char *p, int m), (p, m), AT_FDCWD, p)
LIRN_PATH_CALL(int, faccessat, (int d, const char *p, int m, int f), (d, p, m, f), d, p)
LIRN_TWO_PATH_CALL(rename, (const char *o, const char *n), (o, n), AT_FDCWD, o, AT_FDCWD, n,
                   failsAt(AT_FDCWD, o, dropsNames) ? EIO : 0)
LIRN_TWO_PATH_CALL(renameat, (int od, const char *o, int nd, const char *n), (od, o, nd, n), od, o, nd, n,
                   failsAt(od, o, dropsNames) ? EIO : 0)
LIRN_TWO_PATH_CALL(renameat2, (int od, const char *o, int nd, const char *n, unsigned int f),
                   (od, o, nd, n, f), od, o, nd, n,
                   f &&refused(nd, n, false)    ? EINVAL
                   : failsAt(od, o, dropsNames) ? EIO
                                                : 0)
LIRN_TWO_PATH_CALL(link, (const char *o, const char *n), (o, n), AT_FDCWD, o, AT_FDCWD, n,
                   refused(AT_FDCWD, n, true) ? EPERM : 0)
LIRN_TWO_PATH_CALL(linkat, (int od, const char *o, int nd, const char *n, int f), (od, o, nd, n, f), od, o,
                   nd, n, refused(nd, n, true) ? EPERM : 0)
LIRN_PATH_CALL(int, mkdir, (const char *p, mode_t m), (p, m), AT_FDCWD, p)
LIRN_PATH_CALL(ssize_t, readlink, (const char *p, char *b, size_t s), (p, b, s), AT_FDCWD, p)
LIRN_PATH_CALL(char *, realpath, (const char *p, char *r), (p, r), AT_FDCWD, p)
#undef LIRN_PATH_CALL
#undef LIRN_TWO_PATH_CALL

// A call that may fail where the folder's file system fails so waits like any, then fails with
// `error` there, or goes on as it would.
#define LIRN_FAILING_CALL(name, parameters, arguments, folder, path, failure, error)                         \
    int name parameters noexcept                                                                             \
    {                                                                                                        \
        using Real = int(*) parameters noexcept;                                                             \
        static const auto call = real<Real>(#name);                                                          \
        waitAt(folder, path);                                                                                \
        if (failsAt(folder, path, failure)) {                                                                \
            errno = error;                                                                                   \
            return -1;                                                                                       \
        }                                                                                                    \
        return call arguments;                                                                               \
    }
LIRN_FAILING_CALL(unlink, (const char *p), (p), AT_FDCWD, p, dropsNames, EIO)
LIRN_FAILING_CALL(unlinkat, (int d, const char *p, int f), (d, p, f), d, p, dropsNames, EIO)
LIRN_FAILING_CALL(chmod, (const char *p, mode_t m), (p, m), AT_FDCWD, p, refusesModes, EOPNOTSUPP)
#undef LIRN_FAILING_CALL

// A call on an open file fails with `error` where the file system of the file's folder fails so,
// or goes on as it would.
#define LIRN_FAILING_FILE_CALL(name, Argument, failure, error)                                               \
    int name(int descriptor, Argument argument) noexcept                                                     \
    {                                                                                                        \
        static const auto call = real<int (*)(int, Argument) noexcept>(#name);                               \
        if (failsFor(descriptor, failure)) {                                                                 \
            errno = error;                                                                                   \
            return -1;                                                                                       \
        }                                                                                                    \
        return call(descriptor, argument);                                                                   \
    }
LIRN_FAILING_FILE_CALL(fchmod, mode_t, refusesModes, EOPNOTSUPP)
LIRN_FAILING_FILE_CALL(flock, int, refusesLocks, ENOLCK)
#undef LIRN_FAILING_FILE_CALL

// A write into a folder that fills takes what room is left; once none is, it is refused.
ssize_t write(int descriptor, const void *data, size_t count)
{
    static const auto call = real<ssize_t (*)(int, const void *, size_t)>("write");
    if (!failsFor(descriptor, fills))
        return call(descriptor, data, count);
    std::lock_guard lock(gate);
    if (room <= 0) {
        errno = ENOSPC;
        return -1;
    }
    const ssize_t wrote = call(descriptor, data, std::min(count, size_t(room)));
    if (wrote > 0)
        room -= wrote;
    return wrote;
}

// Each of the calls that open a file by name waits while its folder is held, then opens it; a file
// with no name is refused where the folder's file system refuses it.
#define LIRN_OPEN_AFTER_HOLD(name, ...)                                                                      \
    int name(__VA_ARGS__ const char *path, int flags, ...)                                                   \
    {                                                                                                        \
        using Open = int (*)(__VA_ARGS__ const char *, int, ...);                                            \
        static const auto open = real<Open>(#name);                                                          \
        va_list arguments;                                                                                   \
        va_start(arguments, flags);                                                                          \
        const mode_t mode = modeOf(flags, arguments);                                                        \
        va_end(arguments);                                                                                   \
        waitAt(LIRN_FOLDER_OF, path);                                                                        \
        if ((flags & O_TMPFILE) == O_TMPFILE && refused(LIRN_FOLDER_OF, path, false)) {                      \
            errno = EOPNOTSUPP;                                                                              \
            return -1;                                                                                       \
        }                                                                                                    \
        return open(LIRN_FOLDER_ARGUMENT path, flags, mode);                                                 \
    }

#define LIRN_FOLDER_ARGUMENT
#define LIRN_FOLDER_OF AT_FDCWD
LIRN_OPEN_AFTER_HOLD(open)
LIRN_OPEN_AFTER_HOLD(open64)
#undef LIRN_FOLDER_ARGUMENT
#undef LIRN_FOLDER_OF
#define LIRN_FOLDER_ARGUMENT folder,
#define LIRN_FOLDER_OF folder
LIRN_OPEN_AFTER_HOLD(openat, int folder, )
LIRN_OPEN_AFTER_HOLD(openat64, int folder, )
#undef LIRN_FOLDER_ARGUMENT
#undef LIRN_FOLDER_OF
#undef LIRN_OPEN_AFTER_HOLD

// A folder of the held one is opened after the hold, and each read of it waits too.
DIR *opendir(const char *path)
{
    static const auto open = real<DIR *(*)(const char *)>("opendir");
    waitAt(AT_FDCWD, path);
    DIR *stream = open(path);
    const std::lock_guard lock(gate);
    if (stream && inHeldFolder(path))
        keepStream(stream);
    return stream;
}

int closedir(DIR *stream)
{
    static const auto close = real<int (*)(DIR *)>("closedir");
    for (std::atomic<DIR *> &slot : streams) {
        DIR *kept = stream;
        slot.compare_exchange_strong(kept, nullptr);
    }
    return close(stream);
}

#define LIRN_READ_AFTER_HOLD(entry, name)                                                                    \
    entry *name(DIR *stream)                                                                                 \
    {                                                                                                        \
        static const auto read = real<entry *(*)(DIR *)>(#name);                                             \
        if (isKeptStream(stream)) {                                                                          \
            const int saved = errno;                                                                         \
            std::string folder;                                                                              \
            {                                                                                                \
                const std::lock_guard lock(gate);                                                            \
                folder = held;                                                                               \
            }                                                                                                \
            waitIfHeld(folder);                                                                              \
            errno = saved;                                                                                   \
        }                                                                                                    \
        return read(stream);                                                                                 \
    }
LIRN_READ_AFTER_HOLD(struct dirent, readdir)
LIRN_READ_AFTER_HOLD(struct dirent64, readdir64)
#undef LIRN_READ_AFTER_HOLD

} // extern "C"

// The processes the test starts are left as they are.
__attribute__((constructor)) static void loadIntoThisProcessOnly()
{
    ::unsetenv("LD_PRELOAD");
}
