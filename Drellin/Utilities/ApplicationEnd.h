#pragma once

#include <functional>

// The application's end, in one order whatever order its parts were first used in. A part with
// work to finish as the application ends hands it over at its first use; the parts that were used
// finish in the order of these steps, as the application object is destroyed, while everything
// the process made is still there. A part first used during the end (by another's finishing) hands
// its work over then: it runs in its step's turn among those still to finish, so after the step
// that used it even when its own step comes earlier.
class ApplicationEnd
{
public:
    enum class Step {
        // First what may still hand the memory a store: the work pool (the end of a job stores
        // what it learnt there), the writes of working files (which hand it what they wrote),
        // then the session saves and the glossary's writes.
        workPool,
        workingFileWrites,
        sessionSaves,
        glossaryWrites,
        // The memory stores what waits and closes, once nothing can hand it more.
        memory,
        // Last: a call of the keyring or into the export folder that has not come back ends the
        // process, rather than come back while its objects are destroyed.
        callsLeftOut,
    };

    // Runs `finish` in its step's turn as the application ends, once.
    static void add(Step step, std::function<void()> finish);
};
