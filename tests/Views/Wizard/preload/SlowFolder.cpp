// Loaded into a test with LD_PRELOAD: a folder named "slow-share" stands for a network share
// that does not answer. While a file "slow-share.hold" is beside it, opening a file in it waits,
// as a read of a share that does not answer does; once the file is gone it goes on.
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

void waitWhileHeld(const char *path)
{
    const char *marker = path ? std::strstr(path, "/slow-share/") : nullptr;
    if (!marker)
        return;
    const std::string hold = std::string(path, marker) + "/slow-share.hold";
    while (::access(hold.c_str(), F_OK) == 0)
        ::usleep(20000);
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

// Each of the calls that open a file by name waits while the folder is held, then opens it.
#define LIRN_OPEN_AFTER_HOLD(name, ...)                                                           \
    int name(__VA_ARGS__ const char *path, int flags, ...)                                         \
    {                                                                                              \
        using Open = int (*)(__VA_ARGS__ const char *, int, ...);                                  \
        static const auto real = reinterpret_cast<Open>(::dlsym(RTLD_NEXT, #name));                \
        va_list arguments;                                                                         \
        va_start(arguments, flags);                                                                \
        const mode_t mode = modeOf(flags, arguments);                                              \
        va_end(arguments);                                                                         \
        waitWhileHeld(path);                                                                       \
        return real(LIRN_FOLDER_ARGUMENT path, flags, mode);                                       \
    }

#define LIRN_FOLDER_ARGUMENT
LIRN_OPEN_AFTER_HOLD(open)
LIRN_OPEN_AFTER_HOLD(open64)
#undef LIRN_FOLDER_ARGUMENT
#define LIRN_FOLDER_ARGUMENT folder,
LIRN_OPEN_AFTER_HOLD(openat, int folder, )
LIRN_OPEN_AFTER_HOLD(openat64, int folder, )
#undef LIRN_FOLDER_ARGUMENT

} // extern "C"

// The processes the test starts are left as they are.
__attribute__((constructor)) static void loadIntoThisProcessOnly()
{
    ::unsetenv("LD_PRELOAD");
}
