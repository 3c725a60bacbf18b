#include "Parlvane/ChildSignals.h"

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace parlvane::ChildSignals {

void restore()
{
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction standard = {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    ::sigaction(SIGTERM, &standard, nullptr);
}

void endWithParent(pid_t parent)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The service may have ended between the fork and the line above, and then no signal comes.
    if (::getppid() != parent)
        ::_exit(1);
}

} // namespace parlvane::ChildSignals
