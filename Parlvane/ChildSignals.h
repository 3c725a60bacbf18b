#pragma once

#include <sys/types.h>

namespace parlvane::ChildSignals {

// The service blocks SIGTERM in every thread to take it from a descriptor of its own, and a
// child keeps a blocked mask across exec. Called in a child between fork and exec (a QProcess
// child process modifier), this gives it an empty mask and the default action for SIGTERM, so
// that the child can be asked to stop. Async-signal-safe.
void restore();

// Called in a child between fork and exec: the kernel kills the child as soon as the thread that
// started it ends, and so however the service ends, a SIGKILL included; a child whose service is
// already gone ends at once. `parent` is the service's process id, taken before the fork.
// Async-signal-safe.
void endWithParent(pid_t parent);

} // namespace parlvane::ChildSignals
