#pragma once

#include "Parlvane/SetupStatusPayload.h"
#include "Platform/LirnError.h"

#include <QHash>
#include <QLoggingCategory>
#include <QMutex>
#include <QProcessEnvironment>
#include <QStringList>

#include <functional>
#include <optional>

Q_DECLARE_LOGGING_CATEGORY(lcPythonSetup)

namespace parlvane {

// Builds the Python environment the workers run in (~/.lirn/venv) with the `uv` tool, and
// rebuilds it when the shipped requirements.txt changes; one run at a time per process.
class PythonSetupCoordinator
{
public:
    static PythonSetupCoordinator &shared();

    // Starts a run unless the environment is done or a run is under way; returns at once.
    void start();
    bool isRunning();
    QString currentStatusJSON();

    static QString lirnDir();
    static QString venvDir();
    static QString pythonDir();
    static QString binDir();
    static QString requirementsPath();

private:
    PythonSetupCoordinator();

    void runSetup();
    bool isVenvCurrent();
    std::optional<QString> requirementsHash();
    QString findOrInstallUV(); // throws LirnError
    QProcessEnvironment uvEnv() const;
    void parseUVVenvLine(const QString &line);
    void parseUVPipLine(const QString &line);
    void set(const QString &phase, const QString &text, double progress);
    void setDone();
    void fail(const LirnError &error);
    // Both throw a LirnError on a launch failure or a status other than 0.
    void runProcess(const QString &program, const QStringList &args,
                    const std::optional<QProcessEnvironment> &environment);
    void runProcessWithOutput(const QString &program, const QStringList &args,
                              const std::optional<QProcessEnvironment> &environment, bool readStderr,
                              const std::function<void(const QString &line)> &onLine);

    QMutex m_lock; // guards m_hasTask and m_status
    bool m_hasTask{false};
    SetupStatusPayload m_status;
};

} // namespace parlvane
