#pragma once

namespace parlvane::ChildSignals {

// The service blocks SIGTERM in every thread to take it from a descriptor of its own, and a
// child keeps a blocked mask across exec. Called in a child between fork and exec (a QProcess
// child process modifier), this gives it an empty mask and the default action for SIGTERM, so
// that the child can be asked to stop. Async-signal-safe.
void restore();

} // namespace parlvane::ChildSignals
