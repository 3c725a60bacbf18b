#pragma once

#include "Drellin/ViewModels/PythonSetupClient.h"

#include <QStringList>

// Answers the Python setup calls from a script: each status poll takes the next line and the
// last line repeats; an empty line is a failed call. The counters tell what was asked.
class ScriptedSetupClient : public PythonSetupClient
{
public:
    ScriptedSetupClient(bool startFails, QStringList statuses);
    // A service whose environment is ready at once.
    static QString readyStatus();

    QFuture<void> startPythonSetup() override;
    QFuture<QString> getPythonSetupStatus() override;
    void invalidateConnection() override { ++invalidations; }

    // Whether the next start fails; a test may change it between starts.
    bool startFails;
    int starts{0};
    int polls{0};
    int invalidations{0};

private:
    QStringList m_statuses;
};
