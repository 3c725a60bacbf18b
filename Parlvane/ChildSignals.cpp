#include "Parlvane/ChildSignals.h"

#include <csignal>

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

} // namespace parlvane::ChildSignals
