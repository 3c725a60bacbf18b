// Loaded into the service with LD_PRELOAD by a test: the first job folder the service makes is
// removed the moment it is made, before the service can hold it, as a sweep of the temporary
// folder running at that moment removes it.
#include <atomic>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <unistd.h>

extern "C" char *mkdtemp(char *pattern)
{
    using Make = char *(*)(char *);
    static const auto make = reinterpret_cast<Make>(::dlsym(RTLD_NEXT, "mkdtemp"));
    static std::atomic<bool> swept{false};
    char *made = make(pattern);
    if (made && std::strstr(made, "/parlvane-job-") && !swept.exchange(true))
        ::rmdir(made);
    return made;
}

// The service's workers are left as they are.
__attribute__((constructor)) static void loadIntoThisProcessOnly()
{
    ::unsetenv("LD_PRELOAD");
}
