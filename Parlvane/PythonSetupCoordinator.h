#pragma once

#include "Parlvane/SetupStatusPayload.h"
#include "Platform/LirnError.h"

#include <QHash>
#include <QLoggingCategory>
#include <QMutex>
#include <QProcessEnvironment>
#include <QStringList>

#include <atomic>
#include <functional>
#include <optional>

Q_DECLARE_LOGGING_CATEGORY(lcPythonSetup)

class QProcess;

namespace parlvane {

// Builds the Python environment the workers run in (~/.lirn/venv) with the `uv` tool, or with the
// system's `python3 -m venv` where no uv is found and none may be installed, or where uv cannot
// provide its Python; rebuilds it when the shipped requirements.txt changes; one run at a time
// per process.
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

    // Whether a requirements file names anything to install (blank lines and comments do not).
    static bool listsPackages(const QByteArray &requirements);
    static bool requirementsListPackages(const QString &path);
    // Ends the tool the setup is running, with whatever it started; for the service's exit.
    void endRunningTool();
    // The progress after one line of pip's output, or nothing when the line changes nothing.
    static std::optional<double> pipProgress(const QString &line, double progress);

private:
    PythonSetupCoordinator();

    void runSetup();
    bool isVenvCurrent();
    std::optional<QString> requirementsHash();
    // Nothing when uv is missing and no verified installer is configured; throws LirnError.
    std::optional<QString> findOrInstallUV();
    void buildWithUV(const QString &uv, const QString &requirements);
    void buildWithSystemPython(const QString &requirements);
    QString findSystemPython(); // throws LirnError
    QProcessEnvironment uvEnv() const;
    void parseUVVenvLine(const QString &line);
    void parseUVPipLine(const QString &line);
    void parsePipLine(const QString &line);
    // Applies the new progress a rule gives for the current one, if any.
    void advanceInstallProgress(const std::function<std::optional<double>(double progress)> &rule);
    void set(const QString &phase, const QString &text, double progress);
    void setDone();
    void fail(const LirnError &error);
    // Both throw a LirnError on a launch failure or a status other than 0.
    void runProcess(const QString &program, const QStringList &args,
                    const std::optional<QProcessEnvironment> &environment);
    void runProcessWithOutput(const QString &program, const QStringList &args,
                              const std::optional<QProcessEnvironment> &environment, bool readStderr,
                              const std::function<void(const QString &line)> &onLine);
    enum class Stream { standardOutput, standardError, both };
    // Follows one stream (or both, merged) line by line; a failure is explained by the end of
    // what was followed, or by standard error when only standard output was.
    QString followProcess(const QString &program, const QStringList &args,
                          const std::optional<QProcessEnvironment> &environment, Stream stream,
                          const std::function<void(const QString &line)> &onLine);

    // Starts a tool in a process group of its own and records it as the running tool.
    void startOrThrow(QProcess &process);
    void stopTool(QProcess &process);
    // Stops a tool that has run past the time limit of a step, and throws the failure.
    [[noreturn]] void stopAtTimeLimit(QProcess &process);

    // The process group of the tool running now; 0 when none runs.
    std::atomic<qint64> m_runningTool{0};
    QMutex m_lock; // guards m_hasTask and m_status
    bool m_hasTask{false};
    SetupStatusPayload m_status;
};

} // namespace parlvane
