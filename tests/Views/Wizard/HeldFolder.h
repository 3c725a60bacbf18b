#pragma once

#include <QString>

#include <dlfcn.h>

// The export folder as a network share that does not answer, where the slow-folder stand-in is
// preloaded (ctest runs the tests of TESTS_ON_A_SLOW_FOLDER so): from construction until
// release(), every call naming a path in `folder` (or only each that names a file) waits, each at
// most `boundMs`.
class HeldFolder
{
public:
    static bool isLoaded() { return ::dlsym(RTLD_DEFAULT, "lirnSlowFolderLoaded") != nullptr; }
    // The stand-in's file, to preload into a process the test starts: it keeps itself from the
    // processes this one starts.
    static QString library()
    {
        Dl_info found{};
        if (!::dladdr(::dlsym(RTLD_DEFAULT, "lirnSlowFolderLoaded"), &found) || !found.dli_fname)
            return QString();
        return QString::fromLocal8Bit(found.dli_fname);
    }

    // Which calls of the folder wait: all, or only those that name a file (renames and links), as
    // on a share that took a file's bytes and holds the name it is given.
    enum class Calls { all, naming };

    explicit HeldFolder(const QString &folder, int boundMs = 60000, Calls calls = Calls::all)
    {
        call<void (*)(const char *, int, bool)>("lirnSlowFolderHold")(folder.toLocal8Bit().constData(),
                                                                      boundMs, calls == Calls::naming);
    }
    ~HeldFolder() { release(); }
    HeldFolder(const HeldFolder &) = delete;
    HeldFolder &operator=(const HeldFolder &) = delete;

    void release() { releaseAll(); }
    static void releaseAll() { call<void (*)()>("lirnSlowFolderRelease")(); }
    // From now on the file system of `folder` refuses a file with no name and a rename that
    // replaces nothing, as NFS does, and, with `links`, a second name of a file too; an empty
    // folder ends that.
    static void refuse(const QString &folder, bool links)
    {
        call<void (*)(const char *, bool)>("lirnSlowFolderRefuse")(folder.toLocal8Bit().constData(), links);
    }
    // How the file system of a folder fails (see fail()).
    enum Failure { fills = 1, refusesModes = 2, dropsNames = 4, refusesLocks = 8 };
    // From now on the file system of `folder` fails as `failures` says: with `fills`, its files take
    // `room` bytes more in all, the write that reaches the end takes what fits and the next is
    // refused (ENOSPC), as on a disk that fills part way; with `refusesModes`, a change of a file's
    // mode is refused (EOPNOTSUPP); with `dropsNames`, renames and removals fail (EIO), as on a
    // share whose connection dropped after the bytes went out; with `refusesLocks`, a lock on a file
    // is refused (ENOLCK), as on a share that keeps none. An empty folder ends that.
    static void fail(const QString &folder, int failures, qint64 room = 0)
    {
        call<void (*)(const char *, int, long long)>("lirnSlowFolderFail")(folder.toLocal8Bit().constData(),
                                                                           failures, room);
    }
    // The calls waiting for the folder now.
    static int waiting() { return call<int (*)()>("lirnSlowFolderWaiting")(); }
    // The calls in the folder the window's thread made since it was held.
    static int onWindowThread() { return call<int (*)()>("lirnSlowFolderOnWindowThread")(); }

private:
    template <typename Function> static Function call(const char *name)
    {
        return reinterpret_cast<Function>(::dlsym(RTLD_DEFAULT, name));
    }
};
