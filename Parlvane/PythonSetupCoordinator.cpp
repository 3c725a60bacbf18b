/*
 * Builds the Python environment the workers run in, on a thread of its own, and publishes its
 * progress as a status readable as JSON. runSetup stops early when the stored hash of
 * requirements.txt still matches; otherwise it builds with uv or the system's python3 and saves
 * the hash last. Tools run one at a time through runProcess or followProcess, and their failures
 * travel as a thrown LirnError to runSetup, which publishes them. m_lock guards the status and the
 * task flag, and m_runningTool holds the process group to kill.
 */
#include "PythonSetupCoordinator.h"

#include "BuildConfig.h"
#include "Parlvane/ChildSignals.h"
#include "Parlvane/SecretMask.h"
#include "Parlvane/Utf8.h"
#include "Parlvane/XPCLog.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcPythonSetup, "com.quelvorn.app.Parlvane.PythonSetup")

namespace parlvane {

namespace {

// Codes below zero are the setup's own, except that -1 also stands for a tool ended by a signal; a
// positive code is a tool's exit status, as passed on by checkExit.
LirnError setupError(int code, const QString &description)
{
    return LirnError(QStringLiteral("PythonSetup"), code, description);
}

// QFileInfo follows links here, so the python3 link of an environment counts only while the
// interpreter it leads to still exists.
bool isExecutableFile(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

// How much of a followed tool's output is kept to explain its failure, and how many lines of
// its error report reach the message.
constexpr qsizetype keptOutputBytes = 64 * 1024;
constexpr qsizetype reportedErrorLines = 12;

// Ends a tool run: status 0 is success, anything else fails with the tool's error text (keys
// masked), or "exit" and the status when it wrote none.
void checkExit(const QProcess &process, const QString &errorText)
{
    // A tool ended by a signal has no meaningful exit code, so it is given -1 and can't pass for a
    // success.
    const int status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    if (status == 0)
        return;
    // Masked once, ahead of both uses: the log line below, and the exception, whose text fail
    // later puts into the status.
    const QString text = SecretMask::apply(errorText);
    qCCritical(lcPythonSetup).noquote() << "Process exited" << status << ":" << text;
    throw setupError(status, text.isEmpty() ? QStringLiteral("exit %1").arg(status) : text);
}

// Keeps the end of a tool's output, cut at a character start. Only the first kept line can be
// cut short, and a line longer than all that is kept still leaves its end.
void keepTail(QByteArray &kept, const QByteArray &chunk)
{
    // The limit is 65,536 bytes: a buffer that has grown to 70,000 is cut at offset 4,464, or up
    // to three bytes later when that falls inside a character of valid UTF-8.
    kept += chunk;
    if (kept.size() <= keptOutputBytes)
        return;
    qsizetype cut = kept.size() - keptOutputBytes;
    // The bound on cut matters for output that isn't UTF-8: a run of such bytes up to the end
    // would otherwise be read past the buffer.
    while (cut < kept.size() && (uchar(kept.at(cut)) & 0xC0) == 0x80)
        ++cut; // a UTF-8 continuation byte
    kept.remove(0, cut);
}

// The lines of a tool's output that explain its failure: its last error report (from the last
// line that opens one, "error..." or uv's "×", to the end), else its last line.
QString errorReport(const QByteArray &output)
{
    // Blank lines are dropped first, so that they neither use up the reported lines nor stand as
    // the last line.
    QStringList lines;
    for (const QString &line : QString::fromUtf8(output).split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            lines.append(trimmed);
    }
    if (lines.isEmpty())
        return {};
    // Stays in force when no line opens a report, so that at least the last line is told.
    qsizetype start = lines.size() - 1;
    // Searched from the end, so the latest report wins: for "Resolved", "error: a", "hint: b" the
    // start becomes 1 and the last two lines are returned.
    for (qsizetype index = lines.size() - 1; index >= 0; --index) {
        if (lines[index].startsWith(QLatin1String("error"), Qt::CaseInsensitive) ||
            lines[index].startsWith(u'\u00d7')) {
            start = index;
            break;
        }
    }
    // A longer report loses its end rather than its beginning, since the opening line names the
    // error.
    return lines.mid(start, reportedErrorLines).join(QLatin1Char('\n'));
}

// How long one tool run of the setup may take; LIRN_SETUP_STEP_SECONDS sets another limit.
qint64 stepLimitMs()
{
    // An unset or unreadable variable leaves valid false, and zero or a negative number is refused
    // as well; each gives 600,000 ms. A value of 45 gives 45,000 ms, computed in 64 bits so that a
    // large number of seconds cannot overflow.
    bool valid = false;
    const int seconds = qEnvironmentVariableIntValue("LIRN_SETUP_STEP_SECONDS", &valid);
    return valid && seconds > 0 ? qint64(seconds) * 1000 : qint64(10) * 60 * 1000;
}

QString spokenDuration(qint64 milliseconds)
{
    const qint64 seconds = milliseconds / 1000;
    // Only whole minutes are told as minutes: 120,000 ms reads "2 minutes", but 90,000 ms reads
    // "90 seconds".
    if (seconds % 60 == 0)
        return seconds == 60 ? QStringLiteral("1 minute") : QStringLiteral("%1 minutes").arg(seconds / 60);
    return seconds == 1 ? QStringLiteral("1 second") : QStringLiteral("%1 seconds").arg(seconds);
}

// The oldest interpreter the worker script runs under (it relies on postponed annotations).
constexpr std::pair<int, int> minimumPython{3, 7};

QString debianPackagesHint()
{
    return QStringLiteral("On Debian, install the packages python3 and python3-venv "
                          "(sudo apt install python3 python3-venv) and try again.");
}

// What Python says when the venv module, or the ensurepip that Debian ships apart, is missing.
bool saysModuleMissing(const QString &report)
{
    // Judged by the text because the exit status does not say what was missing. The text comes
    // through errorReport, so only the lines that one picks are searched.
    return report.contains(QLatin1String("No module named")) || report.contains(QLatin1String("ensurepip"));
}

// What stands at the environment's place and keeps it from being made there, said with the
// path; nothing when the place is free or a folder the service can write to.
std::optional<QString> venvPlaceProblem(const QString &path)
{
    const QFileInfo info(path);
    const QString cannot = QStringLiteral("The translation environment cannot be made at %1: ").arg(path);
    // exists() follows the link, so a dangling link looks like a free place to the checks below
    // and has to be caught before them.
    if (info.isSymLink() && !info.exists())
        return cannot +
               QStringLiteral("a link that leads nowhere is in its place. Remove the link and try again.");
    if (info.exists() && !info.isDir())
        return cannot + QStringLiteral("a file is in its place. Move the file away and try again.");
    // When nothing is there yet, the parent folder has to accept the new entry. A parent that is
    // missing too is no problem here, since the build steps create it. Adding an entry needs both
    // write and search permission, hence the two flags.
    const QString folder = info.exists() ? path : info.absolutePath();
    if (QFileInfo(folder).isDir() && ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0)
        return cannot +
               QStringLiteral("the folder %1 cannot be written to. Give yourself write access to it, "
                              "or move it away, and try again.")
                   .arg(folder);
    return std::nullopt;
}

const char *yesNo(bool value)
{
    return value ? "1" : "0";
}

} // namespace

// The program, its arguments and its channels must be set before the call. On return the tool is
// running and registered in m_runningTool; a tool that could not be started is reported as -6.
void PythonSetupCoordinator::startOrThrow(QProcess &process)
{
    // Each tool runs in a process group of its own, so that a tool stopped at its time limit or
    // with the service takes what it started along; and it ends when the service ends, however.
    process.setChildProcessModifier([service = ::getpid()] {
        ::setpgid(0, 0);
        // This runs in the child before the tool's program takes over, so the service's process id
        // has to be captured beforehand, in the parent.
        ChildSignals::endWithParent(service);
        ChildSignals::restore();
    });
    process.start();
    if (!process.waitForStarted(-1)) {
        qCCritical(lcPythonSetup).noquote() << "Process launch failed:" << process.errorString();
        throw setupError(-6, process.errorString());
    }
    // The child made itself leader of its group, so its process id is also the group id that
    // stopTool and endRunningTool signal. Zero means that no tool is registered.
    m_runningTool = process.processId();
}

// Kills the tool with its whole group and returns once it has ended. If endRunningTool took the
// group id first, only the waiting is left to do.
void PythonSetupCoordinator::stopTool(QProcess &process)
{
    // The exchange gives the id to one caller only, so the group is not signalled twice. The test
    // for a positive id is essential: kill with 0 would hit the service's own process group.
    if (const qint64 group = m_runningTool.exchange(0); group > 0)
        ::kill(-pid_t(group), SIGKILL);
    process.waitForFinished(-1);
}

// Works on m_runningTool alone and leaves the QProcess to the setup's thread, which then sees its
// tool end by a signal and gets -1 from checkExit.
void PythonSetupCoordinator::endRunningTool()
{
    if (const qint64 group = m_runningTool.exchange(0); group > 0)
        ::kill(-pid_t(group), SIGKILL);
}

// Never returns normally: the exception it throws is what takes runProcess and followProcess out
// of their waiting loops.
void PythonSetupCoordinator::stopAtTimeLimit(QProcess &process)
{
    stopTool(process);
    // The program appears by its file name only, so /usr/bin/curl reads "curl" followed by its
    // arguments.
    const QString command =
        (QStringList{QFileInfo(process.program()).fileName()} + process.arguments()).join(QLatin1Char(' '));
    // Both values go in through a single arg call, so a "%2" inside the command is not taken for a
    // placeholder.
    const QString text = QStringLiteral("\u201C%1\u201D did not finish within %2 and was stopped.")
                             .arg(SecretMask::apply(command), spokenDuration(stepLimitMs()));
    qCCritical(lcPythonSetup).noquote() << text;
    throw setupError(-9, text);
}

PythonSetupCoordinator &PythonSetupCoordinator::shared()
{
    // The language makes this initialisation thread-safe, so simultaneous first calls get the same
    // object. The setup's thread holds a pointer to it, which stays valid because nothing deletes
    // the object.
    static auto *instance = new PythonSetupCoordinator; // kept for the life of the process
    return *instance;
}

PythonSetupCoordinator::PythonSetupCoordinator()
    : m_status{QStringLiteral("idle"), 0, QStringLiteral("Checking environment..."), false, std::nullopt}
{}

QString PythonSetupCoordinator::lirnDir()
{
    return QDir(QDir::homePath()).filePath(QStringLiteral(".lirn"));
}

QString PythonSetupCoordinator::venvDir()
{
    return QDir(lirnDir()).filePath(QStringLiteral("venv"));
}

QString PythonSetupCoordinator::pythonDir()
{
    return QDir(lirnDir()).filePath(QStringLiteral("python"));
}

QString PythonSetupCoordinator::binDir()
{
    return QDir(lirnDir()).filePath(QStringLiteral("bin"));
}

// Found beside the service's executable, not under ~/.lirn, so an application that brings a
// different list also changes the hash and causes a new build.
QString PythonSetupCoordinator::requirementsPath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("requirements.txt"));
}

void PythonSetupCoordinator::start()
{
    QMutexLocker locker(&m_lock);
    qCInfo(lcPythonSetup, "start() called — isDone=%s taskNil=%s", yesNo(m_status.isDone), yesNo(!m_hasTask));
    // Repeated calls are harmless: a finished setup is not run again, and one under way is left
    // alone.
    if (m_status.isDone || m_hasTask)
        return;
    // Set under the same lock as the test above, so two callers at once cannot both start a
    // thread.
    m_hasTask = true;
    QThread *thread = QThread::create([this] { runSetup(); });
    // Nobody keeps the pointer, so the thread object has to delete itself. That deletion is
    // carried out by the event loop of the thread that called start.
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

bool PythonSetupCoordinator::isRunning()
{
    QMutexLocker locker(&m_lock);
    return m_hasTask && !m_status.isDone && m_status.phase != QLatin1String("failed");
}

QString PythonSetupCoordinator::currentStatusJSON()
{
    QMutexLocker locker(&m_lock);
    // Serialised while the lock is held, so phase, progress and text belong to the same step.
    return QString::fromUtf8(m_status.toJson());
}

void PythonSetupCoordinator::set(const QString &phase, const QString &text, double progress)
{
    qCInfo(lcPythonSetup).noquote() << "phase →" << phase + QStringLiteral(":") << text;
    QMutexLocker locker(&m_lock);
    // The whole payload is replaced, which also removes the error text left by an earlier failed
    // attempt.
    m_status = SetupStatusPayload{phase, progress, text, false, std::nullopt};
}

void PythonSetupCoordinator::setDone()
{
    qCInfo(lcPythonSetup) << "setDone()";
    QMutexLocker locker(&m_lock);
    // The flag and the done status change under one lock; between two separate changes, a call of
    // start could find neither and launch a second setup.
    m_hasTask = false;
    m_status = SetupStatusPayload{QStringLiteral("done"), 1.0, QStringLiteral("Ready"), true, std::nullopt};
}

void PythonSetupCoordinator::fail(const LirnError &error)
{
    qCCritical(lcPythonSetup).noquote() << "Setup failed:" << error.description();
    XPCLog::error(QStringLiteral("setup.failed"), {{QStringLiteral("error"), error.description()}});
    QMutexLocker locker(&m_lock);
    // Clearing the flag while isDone stays false is what lets a later start try the setup again.
    m_hasTask = false;
    m_status = SetupStatusPayload{QStringLiteral("failed"), 0, QStringLiteral("Setup failed"), false,
                                  error.description()};
}

void PythonSetupCoordinator::runSetup()
{
    // Any step may throw a LirnError and needs no cleanup of the status itself. It has to be
    // caught here, because an exception leaving the thread's function would end the whole service.
    try {
        qCInfo(lcPythonSetup).noquote() << "runSetup() begin — venvDir=" + venvDir();
        set(QStringLiteral("checking"), QStringLiteral("Checking environment..."), 0.05);
        const QString requirements = requirementsPath();
        qCInfo(lcPythonSetup).noquote()
            << "requirements.txt URL ="
            << (QFileInfo::exists(requirements) ? requirements : QStringLiteral("NOT FOUND"));
        // Tested before the place is examined: an environment that is already current needs no
        // writing, so a read-only folder does not matter to it.
        if (isVenvCurrent()) {
            XPCLog::info(QStringLiteral("setup.skipped"),
                         {{QStringLiteral("reason"), QStringLiteral("venv current")}});
            setDone();
            return;
        }
        // Checked before uv is looked for, so that an unusable place is reported without
        // downloading anything first.
        if (const std::optional<QString> problem = venvPlaceProblem(venvDir()))
            throw setupError(-2, *problem);
        set(QStringLiteral("findingPython"), QStringLiteral("Initializing..."), 0.1);
        XPCLog::info(QStringLiteral("setup.find_uv"));
        // No value means that uv is absent and no installer is configured. An installation that
        // was tried and failed throws instead, and does not lead to the system's Python.
        if (const std::optional<QString> uv = findOrInstallUV())
            buildWithUV(*uv, requirements);
        else
            buildWithSystemPython(requirements);

        // Saved only after the build has succeeded, since isVenvCurrent takes a matching hash as
        // proof that the packages are in place. QSaveFile replaces the file as a whole on commit,
        // so no half-written hash can appear. Failing to save it does not fail the setup.
        if (const auto hash = requirementsHash()) {
            QSaveFile file(QDir(venvDir()).filePath(QStringLiteral(".deps-hash")));
            if (file.open(QIODevice::WriteOnly)) {
                file.write(hash->toUtf8());
                file.commit();
            }
        }
        XPCLog::info(QStringLiteral("setup.completed"));
        setDone();
        qCInfo(lcPythonSetup) << "Setup complete";
    } catch (const LirnError &error) {
        fail(error);
    }
}

void PythonSetupCoordinator::buildWithUV(const QString &uv, const QString &requirements)
{
    qCInfo(lcPythonSetup).noquote() << "Using uv at" << uv;
    set(QStringLiteral("creatingVenv"), QStringLiteral("Setting up environment..."), 0.25);
    if (!QDir().mkpath(lirnDir()))
        throw setupError(-2, QStringLiteral("Cannot create the folder %1").arg(lirnDir()));

    qCInfo(lcPythonSetup) << "Creating venv with uv";
    // Only this step falls back to the system's Python; a failure of the later package
    // installation goes straight up to runSetup.
    try {
        // uv writes its progress to standard error, so that is the stream followed. If uv has to
        // fetch Python 3.12, uvEnv decides where it is put.
        runProcessWithOutput(
            uv, {QStringLiteral("venv"), QStringLiteral("--python"), QStringLiteral("3.12"), venvDir()},
            uvEnv(), true, [this](const QString &line) { parseUVVenvLine(line); });
    } catch (const LirnError &error) {
        // Most often uv has no Python 3.12 and cannot download one (no network); the system's
        // Python builds the environment just as well.
        qCWarning(lcPythonSetup).noquote()
            << "uv could not create the environment with Python 3.12; building it with the system's "
               "python3 -m venv instead. uv said:"
            << error.description();
        XPCLog::info(QStringLiteral("setup.uv_fallback"), {{QStringLiteral("error"), error.description()}});
        try {
            buildWithSystemPython(requirements);
        } catch (const LirnError &fallback) {
            // Both causes go into one message, because the second alone would hide why uv was
            // given up. The code is that of the fallback, the last thing tried.
            throw setupError(fallback.code(), QStringLiteral("uv could not provide Python 3.12 (") +
                                                  error.description() + QStringLiteral("), and ") +
                                                  fallback.description());
        }
        // The fallback has already installed the packages as well, so the uv steps below must not
        // run.
        return;
    }
    qCInfo(lcPythonSetup) << "Venv created";
    set(QStringLiteral("installingPackages"), QStringLiteral("Installing dependencies..."), 0.45);

    // requirementsListPackages answers false for a missing file too, so without this test it would
    // pass for an empty list and the setup would succeed.
    if (!QFileInfo::exists(requirements))
        throw setupError(-1, QStringLiteral("requirements.txt not found in XPC bundle"));
    if (!requirementsListPackages(requirements)) {
        qCInfo(lcPythonSetup) << "requirements.txt lists no package; nothing to install";
        return;
    }
    qCInfo(lcPythonSetup) << "Installing packages with uv pip";
    // Naming the new environment's interpreter makes uv install there, and not into an environment
    // it would find by itself.
    runProcessWithOutput(uv,
                         {QStringLiteral("pip"), QStringLiteral("install"), QStringLiteral("--python"),
                          QDir(venvDir()).filePath(QStringLiteral("bin/python3")),
                          QStringLiteral("--no-cache"), QStringLiteral("-r"), requirements},
                         uvEnv(), true, [this](const QString &line) { parseUVPipLine(line); });
    qCInfo(lcPythonSetup) << "uv pip install complete";
    // Downloads carry no quarantine mark on Linux, so there is nothing to clear here.
}

void PythonSetupCoordinator::buildWithSystemPython(const QString &requirements)
{
    // Comes first because it throws when there is no suitable interpreter, before any folder is
    // created or status changed.
    const QString python = findSystemPython();
    qCInfo(lcPythonSetup).noquote() << "Using the system's Python at" << python;
    set(QStringLiteral("creatingVenv"), QStringLiteral("Setting up environment..."), 0.25);
    if (!QDir().mkpath(lirnDir()))
        throw setupError(-2, QStringLiteral("Cannot create the folder %1").arg(lirnDir()));

    // Needed this early because it decides whether the environment gets pip. A missing list gives
    // false here as well and is reported after the environment has been made.
    const bool needsPip = requirementsListPackages(requirements);
    // --clear: links left by an environment of another interpreter would otherwise be kept.
    QStringList args{QStringLiteral("-m"), QStringLiteral("venv"), QStringLiteral("--clear")};
    // Without packages to install the environment needs no pip, and Debian's venv then needs no
    // python3-venv either.
    if (!needsPip)
        args.append(QStringLiteral("--without-pip"));
    args.append(venvDir());
    qCInfo(lcPythonSetup) << "Creating venv with python3 -m venv";
    try {
        // Both streams are followed, so the report is found whichever one Python writes it to; the
        // test for a missing module below depends on that text.
        followProcess(python, args, std::nullopt, Stream::both,
                      [](const QString &line) { qCDebug(lcPythonSetup).noquote() << "venv:" << line; });
    } catch (const LirnError &error) {
        // Other failures, such as a full disk, go on unchanged, since installing Debian's packages
        // would not cure them.
        if (!saysModuleMissing(error.description()))
            throw;
        throw setupError(error.code(), error.description() + QLatin1Char('\n') + debianPackagesHint());
    }
    qCInfo(lcPythonSetup) << "Venv created";
    set(QStringLiteral("installingPackages"), QStringLiteral("Installing dependencies..."), 0.45);

    if (!QFileInfo::exists(requirements))
        throw setupError(-1, QStringLiteral("requirements.txt not found in XPC bundle"));
    if (!needsPip) {
        qCInfo(lcPythonSetup) << "requirements.txt lists no package; nothing to install";
        return;
    }
    qCInfo(lcPythonSetup) << "Installing packages with pip";
    // Run through the new environment's own interpreter, so pip installs into that environment and
    // not into the system's.
    followProcess(QDir(venvDir()).filePath(QStringLiteral("bin/python3")),
                  {QStringLiteral("-m"), QStringLiteral("pip"), QStringLiteral("install"),
                   QStringLiteral("--no-cache-dir"), QStringLiteral("--disable-pip-version-check"),
                   QStringLiteral("-r"), requirements},
                  std::nullopt, Stream::both, [this](const QString &line) { parsePipLine(line); });
    qCInfo(lcPythonSetup) << "pip install complete";
}

QString PythonSetupCoordinator::findSystemPython()
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        throw setupError(-7, QStringLiteral("No usable uv, and no python3 was found to build the "
                                            "translation environment with. ") +
                                 debianPackagesHint());
    // The interpreter is asked itself, and only the returned output counts, so the line handler
    // does nothing. Python 3.12 answers "3.12" and a line break, which is trimmed off for the
    // pattern below.
    const QString version =
        followProcess(
            python,
            {QStringLiteral("-c"), QStringLiteral("import sys; print('%d.%d' % sys.version_info[:2])")},
            std::nullopt, Stream::standardOutput, [](const QString &) {})
            .trimmed();
    static const QRegularExpression shape(QStringLiteral(R"(^(\d+)\.(\d+)$)"));
    const QRegularExpressionMatch match = shape.match(version);
    // Compared as two numbers, major before minor, so 3.10 is rightly newer than 3.7. Without a
    // match the captures are empty and both numbers become 0.
    const std::pair<int, int> found{match.captured(1).toInt(), match.captured(2).toInt()};
    if (!match.hasMatch() || found < minimumPython)
        throw setupError(
            -8, QStringLiteral("%1 is Python %2, but the translation worker needs Python "
                               "%3.%4 or newer. ")
                        .arg(python, match.hasMatch() ? version : QStringLiteral("(version unknown)"))
                        .arg(minimumPython.first)
                        .arg(minimumPython.second) +
                    debianPackagesHint());
    return python;
}

bool PythonSetupCoordinator::isVenvCurrent()
{
    const QString python = QDir(venvDir()).filePath(QStringLiteral("bin/python3"));
    const bool executable = isExecutableFile(python);
    qCInfo(lcPythonSetup, "python3 at %s — executable=%s", qUtf8Printable(python), yesNo(executable));
    if (!executable)
        return false;
    const auto current = requirementsHash();
    // Without a readable list nothing can be compared, so the build goes ahead, and its own check
    // reports the missing file.
    if (!current) {
        qCCritical(lcPythonSetup) << "requirementsHash returned nil";
        return false;
    }
    std::optional<QString> stored;
    QFile file(QDir(venvDir()).filePath(QStringLiteral(".deps-hash")));
    // If the file cannot be opened, stored keeps no value and the environment counts as outdated,
    // even though its interpreter works.
    if (file.open(QIODevice::ReadOnly))
        stored = QString::fromUtf8(file.readAll()).trimmed();
    qCInfo(lcPythonSetup, "hash match: stored=%s current=%s",
           qUtf8Printable(stored.value_or(QStringLiteral("nil"))), qUtf8Printable(*current));
    return stored && *stored == *current;
}

std::optional<QString> PythonSetupCoordinator::requirementsHash()
{
    QFile file(requirementsPath());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Taken over the raw bytes, so even a changed comment or line ending in the list causes a new
    // build.
    return QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
}

std::optional<QString> PythonSetupCoordinator::findOrInstallUV()
{
    const QString home = QDir::homePath();
    // Searched in this order, with the setup's own folder first, so a copy installed by an earlier
    // run is preferred. PATH is not consulted.
    const QStringList candidates{QDir(binDir()).filePath(QStringLiteral("uv")),
                                 QDir(home).filePath(QStringLiteral(".local/bin/uv")),
                                 QDir(home).filePath(QStringLiteral(".cargo/bin/uv")),
                                 QStringLiteral("/opt/homebrew/bin/uv"), QStringLiteral("/usr/local/bin/uv")};
    for (const QString &candidate : candidates) {
        if (isExecutableFile(candidate)) {
            qCInfo(lcPythonSetup).noquote() << "Found uv at" << candidate;
            return candidate;
        }
    }
    // Brought to lower case because toHex writes lower-case digits and the comparison below is
    // byte by byte.
    const QByteArray pinnedDigest = QByteArray(LIRN_UV_INSTALLER_SHA256).trimmed().toLower();
    if (pinnedDigest.isEmpty()) {
        qCInfo(lcPythonSetup)
            << "uv not found and no verified installer configured — using the system's python3";
        return std::nullopt;
    }
    qCInfo(lcPythonSetup).noquote() << "uv not found — installing to" << binDir();
    set(QStringLiteral("findingPython"), QStringLiteral("Installing uv..."), 0.15);

    // The installer is fetched into a private file and run only when it matches the digest
    // pinned at build time; it is never piped from the network into a shell.
    if (!QDir().mkpath(binDir()))
        throw setupError(-2, QStringLiteral("Cannot create the folder %1").arg(binDir()));
    // Removes itself and the installer when the function is left, whether by return or by
    // exception.
    QTemporaryDir download; // mode 0700
    if (!download.isValid())
        throw setupError(-2, QStringLiteral("Cannot create a private folder for the uv installer"));
    const QString installer = download.filePath(QStringLiteral("install.sh"));
    // With -f an HTTP error makes curl fail instead of saving the error page as the script; -S
    // keeps the error message despite -s, and checkExit reports it.
    runProcess(
        QStringLiteral("/usr/bin/curl"),
        {QStringLiteral("-LsSf"), QStringLiteral("-o"), installer, QString::fromUtf8(LIRN_UV_INSTALLER_URL)},
        std::nullopt);
    QFile script(installer);
    if (!script.open(QIODevice::ReadOnly))
        throw setupError(-3, QStringLiteral("uv installation failed"));
    const QByteArray digest = QCryptographicHash::hash(script.readAll(), QCryptographicHash::Sha256).toHex();
    // Must stay ahead of the shell call below: a script that differs by a single byte ends the
    // setup here.
    if (digest != pinnedDigest)
        throw setupError(-5, QStringLiteral("The downloaded uv installer does not match its pinned checksum; "
                                            "it was not run."));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Directs the installer to the first folder searched above, so the next setup finds uv there
    // without a download.
    environment.insert(QStringLiteral("UV_INSTALL_DIR"), binDir());
    runProcess(QStringLiteral("/bin/sh"), {installer}, environment);

    const QString installed = QDir(binDir()).filePath(QStringLiteral("uv"));
    // A successful exit of the installer is not enough, since the path returned is run next and
    // must hold an executable.
    if (!isExecutableFile(installed))
        throw setupError(-3, QStringLiteral("uv installation failed"));
    qCInfo(lcPythonSetup).noquote() << "Installed uv at" << installed;
    return installed;
}

QProcessEnvironment PythonSetupCoordinator::uvEnv() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Keeps the interpreters uv downloads under ~/.lirn, next to the environment that links to
    // them, instead of in uv's default folder.
    environment.insert(QStringLiteral("UV_PYTHON_INSTALL_DIR"), pythonDir());
    return environment;
}

void PythonSetupCoordinator::parseUVVenvLine(const QString &line)
{
    const QString lower = line.toLower();
    // The fixed 0.3 lies between the 0.25 of creating the environment and the 0.45 of installing,
    // and repeated lines just set it again. Other lines are only logged.
    if (lower.contains(QLatin1String("downloading cpython")) ||
        lower.contains(QLatin1String("installing cpython")))
        set(QStringLiteral("creatingVenv"), QStringLiteral("Downloading Python..."), 0.3);
    qCDebug(lcPythonSetup).noquote() << "uv venv:" << line;
}

void PythonSetupCoordinator::parseUVPipLine(const QString &line)
{
    // Starting from the 0.45 set by buildWithUV, a "Resolved" line gives 0.46 and a "Prepared"
    // line after it 0.49. The limits keep both kinds below the 0.95 of "Installed".
    advanceInstallProgress([&line](double progress) -> std::optional<double> {
        const QString lower = line.toLower();
        if (lower.startsWith(QLatin1String("resolved")))
            return std::min(progress + 0.01, 0.55);
        if (lower.startsWith(QLatin1String("prepared")) || lower.startsWith(QLatin1String("building")))
            return std::min(progress + 0.03, 0.92);
        if (lower.startsWith(QLatin1String("installed")))
            return 0.95;
        return std::nullopt;
    });
    qCDebug(lcPythonSetup).noquote() << "uv pip:" << line;
}

void PythonSetupCoordinator::advanceInstallProgress(const std::function<std::optional<double>(double)> &rule)
{
    double progress = 0;
    {
        // Held only for the read, because set takes m_lock itself. The value cannot change in
        // between: the status is written by the setup's thread, and only one runs at a time.
        QMutexLocker locker(&m_lock);
        progress = m_status.progress;
    }
    // A rule that returns no value leaves the status as it was, so unrecognised output does not
    // move the progress.
    if (const auto next = rule(progress))
        set(QStringLiteral("installingPackages"), QStringLiteral("Installing dependencies..."), *next);
}

bool PythonSetupCoordinator::requirementsListPackages(const QString &path)
{
    QFile list(path);
    return list.open(QIODevice::ReadOnly) && listsPackages(list.readAll());
}

bool PythonSetupCoordinator::listsPackages(const QByteArray &requirements)
{
    for (const QByteArray &line : requirements.split('\n')) {
        // pip's comments: from a "#" at the start of a line or after white space.
        qsizetype comment = line.startsWith('#') ? 0 : -1;
        // In "name#1" the sign follows a letter and belongs to the entry, while in "name # note"
        // the comment starts at index 5. Setting comment ends the loop at the first such sign.
        for (qsizetype index = 1; comment < 0 && index < line.size(); ++index)
            if (line.at(index) == '#' && (line.at(index - 1) == ' ' || line.at(index - 1) == '\t'))
                comment = index;
        // Whatever is left counts, including an option line such as "-r other.txt", because pip
        // has work to do for that as well. Trimming also removes the carriage return of a Windows
        // line ending.
        if (!line.left(comment < 0 ? line.size() : comment).trimmed().isEmpty())
            return true;
    }
    return false;
}

// Depends on its arguments alone and leaves the status to advanceInstallProgress. No value means
// that the line says nothing about progress.
std::optional<double> PythonSetupCoordinator::pipProgress(const QString &line, double progress)
{
    // The same steps as uv's output: resolving, then fetching or building, then installed.
    const QString lower = line.trimmed().toLower();
    // pip indents some of these lines, hence the trimming above. Each one adds a hundredth, 0.45
    // to 0.46 for example, up to 0.55.
    if (lower.startsWith(QLatin1String("collecting")) ||
        lower.startsWith(QLatin1String("requirement already satisfied")))
        return std::min(progress + 0.01, 0.55);
    // The limit takes effect near the end: from 0.91 a further line gives 0.92, not 0.94.
    if (lower.startsWith(QLatin1String("downloading")) || lower.startsWith(QLatin1String("building")) ||
        lower.startsWith(QLatin1String("installing collected packages")))
        return std::min(progress + 0.03, 0.92);
    if (lower.startsWith(QLatin1String("successfully installed")))
        return 0.95;
    return std::nullopt;
}

void PythonSetupCoordinator::parsePipLine(const QString &line)
{
    advanceInstallProgress([&line](double progress) { return pipProgress(line, progress); });
    qCDebug(lcPythonSetup).noquote() << "pip:" << line;
}

void PythonSetupCoordinator::runProcess(const QString &program, const QStringList &args,
                                        const std::optional<QProcessEnvironment> &environment)
{
    qCInfo(lcPythonSetup).noquote() << "runProcess:" << program << args.join(QLatin1Char(' '));
    QProcess process;
    process.setProgram(program);
    process.setArguments(args);
    // Without an environment of its own, the tool inherits the service's.
    if (environment)
        process.setProcessEnvironment(*environment);
    // Standard output passes through to the service's own, while standard error stays captured,
    // since checkExit needs it to explain a failure.
    process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    process.setInputChannelMode(QProcess::ForwardedInputChannel);
    startOrThrow(process);
    QElapsedTimer clock;
    clock.start();
    // Waiting in steps of 200 ms lets the time limit be checked while the tool is silent.
    // waitForFinished can also return false for a process that has already ended, so the state is
    // asked as well.
    while (!process.waitForFinished(200) && process.state() != QProcess::NotRunning) {
        if (clock.elapsed() > stepLimitMs())
            stopAtTimeLimit(process);
    }
    // The tool is gone and the system may give its id to another process, which a later
    // endRunningTool would then kill.
    m_runningTool = 0;
    checkExit(process, strictUtf8(process.readAllStandardError()).value_or(QString()));
}

void PythonSetupCoordinator::runProcessWithOutput(const QString &program, const QStringList &args,
                                                  const std::optional<QProcessEnvironment> &environment,
                                                  bool readStderr,
                                                  const std::function<void(const QString &line)> &onLine)
{
    followProcess(program, args, environment, readStderr ? Stream::standardError : Stream::standardOutput,
                  onLine);
}

// Returns the end of the followed stream, at most 64 KiB, once the tool has succeeded, and throws
// otherwise. onLine is called on the caller's own thread, while the tool is running and once more
// for the remaining output.
QString PythonSetupCoordinator::followProcess(const QString &program, const QStringList &args,
                                              const std::optional<QProcessEnvironment> &environment,
                                              Stream stream,
                                              const std::function<void(const QString &line)> &onLine)
{
    qCInfo(lcPythonSetup).noquote() << "runProcessWithOutput:" << program << args.join(QLatin1Char(' '));
    QProcess process;
    process.setProgram(program);
    process.setArguments(args);
    if (environment)
        process.setProcessEnvironment(*environment);
    // Merging sends standard error into standard output, so reading standard output below yields
    // both.
    if (stream == Stream::both)
        process.setProcessChannelMode(QProcess::MergedChannels);
    const bool readStderr = stream == Stream::standardError;
    // waitForReadyRead wakes up for the current read channel only; with the wrong one, each round
    // would sleep its full time despite waiting output.
    process.setReadChannel(readStderr ? QProcess::StandardError : QProcess::StandardOutput);
    startOrThrow(process);
    // Lines are handled here, one after another, so none arrives after its step has ended.
    QByteArray followed;
    auto handle = [&](const QByteArray &chunk) {
        if (chunk.isEmpty())
            return;
        // Kept before decoding, so a chunk that strictUtf8 rejects never reaches onLine but can
        // still appear in the error report.
        keepTail(followed, chunk);
        const std::optional<QString> text = strictUtf8(chunk);
        if (!text)
            return;
        for (const QString &piece : text->split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            onLine(piece);
    };
    QElapsedTimer clock;
    clock.start();
    while (process.state() != QProcess::NotRunning) {
        // Measures the whole run rather than the silence, so a tool that keeps writing is stopped
        // at the limit too.
        if (clock.elapsed() > stepLimitMs())
            stopAtTimeLimit(process);
        // Returns as soon as output arrives and after 200 ms at the latest, which bounds how late
        // the limit is noticed.
        process.waitForReadyRead(200);
        handle(readStderr ? process.readAllStandardError() : process.readAllStandardOutput());
    }
    process.waitForFinished(-1);
    m_runningTool = 0;
    // Output that arrived between the last read and the end of the tool is still buffered, and it
    // often holds the error itself.
    handle(readStderr ? process.readAllStandardError() : process.readAllStandardOutput());
    // The followed stream has gone to the line handler, so a failure is explained by the end of
    // it; uv and pip report their errors there.
    checkExit(process, stream == Stream::standardOutput
                           ? strictUtf8(process.readAllStandardError()).value_or(QString())
                           : errorReport(followed));
    // Decoded leniently, unlike the chunks above, so stray bytes become replacement characters
    // instead of emptying the result.
    return QString::fromUtf8(followed);
}

} // namespace parlvane
