#include "PythonHelper.h"

#include "Parlvane/ChildSignals.h"
#include "Parlvane/Console.h"
#include "Parlvane/MainThreadDisposal.h"
#include "Parlvane/SecretMask.h"
#include "Parlvane/Utf8.h"
#include "Parlvane/XPCLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringDecoder>

#include <thread>
#include <unistd.h>

namespace parlvane {

namespace {

constexpr int gracefulExitMs = 2000;
constexpr int terminateExitMs = 1000;
constexpr int crashTextLimit = 500;
// What a crashed worker wrote during its request that goes into the error: its last lines, and
// at most this many characters of them.
constexpr qsizetype keptStderrLines = 20;
constexpr qsizetype keptStderrCharacters = 2000;
// How much of a reply line that cannot be read goes into the error.
constexpr qsizetype shownReplyCharacters = 200;

// How a child ended, as the error of its request tells it.
QString howItEnded(const QProcess &process)
{
    return process.exitStatus() == QProcess::CrashExit
               ? QStringLiteral("killed by signal %1").arg(process.exitCode())
               : QStringLiteral("exit status %1").arg(process.exitCode());
}

} // namespace

PythonHelper::PythonHelper(int workerId)
    : m_workerId(workerId)
{
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("python.helper.queue.%1").arg(workerId));
    m_context = new QObject;
    m_context->moveToThread(m_thread);
    m_thread->start();
}

PythonHelper::~PythonHelper()
{
    terminate();
    QThread *thread = m_thread;
    QObject *context = m_context;
    thread->quit();
    if (QThread::currentThread() == thread) {
        // The last owner let go from inside this worker's own thread, which cannot wait for
        // itself: a short-lived thread reaps it once it has ended.
        std::thread([thread, context] {
            thread->wait();
            delete context;
            delete thread;
        }).detach();
        return;
    }
    thread->wait();
    delete context;
    delete thread;
}

QString PythonHelper::scriptPath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("helper.py"));
}

QString PythonHelper::venvDir()
{
    return QDir(QDir::homePath()).filePath(QStringLiteral(".lirn/venv"));
}

QString PythonHelper::pythonBinary()
{
    return QDir(venvDir()).filePath(QStringLiteral("bin/python3"));
}

void PythonHelper::print(const QString &text) const
{
    Console::print(QStringLiteral("[PythonHelper:%1").arg(m_workerId) + text);
}

void PythonHelper::requestAsync(const QString &method, const QJsonArray &args, Completion completion)
{
    submit({method, args, ResultKind::string, {}, std::move(completion)});
}

void PythonHelper::requestAsyncArray(const QString &method, const QJsonArray &args, Completion completion)
{
    submit({method, args, ResultKind::stringArray, {}, std::move(completion)});
}

void PythonHelper::requestAsyncWithProgress(const QString &method, const QJsonArray &args,
                                            ProgressHandler onProgress, Completion completion)
{
    submit({method, args, ResultKind::string, std::move(onProgress), std::move(completion)});
}

void PythonHelper::submit(Request request)
{
    QMetaObject::invokeMethod(
        m_context,
        [this, request = std::move(request)]() mutable {
            m_queue.append(std::move(request));
            startNext();
        },
        Qt::QueuedConnection);
}

void PythonHelper::startNext()
{
    while (!m_current && !m_queue.isEmpty()) {
        m_current = m_queue.takeFirst();
        if (auto error = ensureLaunched()) {
            complete(WorkerReply::failure(*error));
            continue;
        }
        // A crash explains itself by what the child writes from here on, not by earlier requests.
        m_stderrTail.clear();
        m_stderrPartialLine.clear();
        const QJsonObject request{{QStringLiteral("method"), m_current->method},
                                  {QStringLiteral("args"), m_current->args}};
        const QByteArray line = QJsonDocument(request).toJson(QJsonDocument::Compact);
        if (m_process->write(line) < 0 || m_process->write("\n", 1) < 0) {
            complete(WorkerReply::failure(PythonHelperError::ioError(QStringLiteral("stdin missing"))));
            continue;
        }
        // A reply may already wait in the buffer (a worker that wrote more than one line).
        readReply();
    }
}

std::optional<LirnError> PythonHelper::ensureLaunched()
{
    if (m_isTerminated)
        return PythonHelperError::launchFailed(QStringLiteral("Worker has been terminated"));
    if (m_process) {
        if (m_process->state() != QProcess::NotRunning)
            return std::nullopt;
        // A worker whose child has died starts a fresh one instead of failing every request.
        m_process->disconnect(m_context);
        m_process->deleteLater();
        m_process = nullptr;
        m_replyBuffer.clear();
    }
    const QString appDir = QCoreApplication::applicationDirPath();
    print(QStringLiteral("] Starting Python process..."));
    print(QStringLiteral("] Bundle path: ") + appDir);
    print(QStringLiteral("] Resources path: ") + appDir);
    const QString script = scriptPath();
    if (!QFileInfo(script).isFile())
        return PythonHelperError::launchFailed(QStringLiteral("helper.py not found in Resources"));
    print(QStringLiteral("] helper.py path: ") + script);
    const QString python = pythonBinary();
    const QFileInfo pythonInfo(python);
    if (!pythonInfo.isFile() || !pythonInfo.isExecutable()) {
        print(QStringLiteral("] Venv not found at ") + python +
              QStringLiteral(" — run scripts/setup-python.sh"));
        XPCLog::shared().send(XPCLog::errorLevel, QStringLiteral("python.not_found"),
                              {{QStringLiteral("worker"), QString::number(m_workerId)}});
        return PythonHelperError::launchFailed(QStringLiteral("Python not found"));
    }
    print(QStringLiteral("] Found venv Python: ") + python);
    print(QStringLiteral("] Python path: ") + python);

    const QString folder = QFileInfo(script).absolutePath();
    auto *process = new QProcess(m_context);
    process->setProgram(python);
    process->setArguments({QStringLiteral("-u"), script});
    process->setWorkingDirectory(folder);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PYTHONPATH"), folder);
    process->setProcessEnvironment(environment);
    // A worker stops at SIGTERM: the service's blocked mask is not its own. It never outlives
    // the service, which alone reads its answers.
    process->setChildProcessModifier([service = ::getpid()] {
        ChildSignals::endWithParent(service);
        ChildSignals::restore();
    });
    print(QStringLiteral("] Working directory: ") + folder);
    print(QStringLiteral("] PYTHONPATH: ") + folder);

    process->start();
    if (!process->waitForStarted(-1)) {
        const QString reason = process->errorString();
        delete process;
        XPCLog::shared().send(
            XPCLog::errorLevel, QStringLiteral("python.launch_failed"),
            {{QStringLiteral("worker"), QString::number(m_workerId)}, {QStringLiteral("error"), reason}});
        return PythonHelperError::launchFailed(QStringLiteral("Failed to start Python: ") + reason);
    }
    m_process = process;
    const QString pid = QString::number(process->processId());
    print(QStringLiteral("] Python process started (PID: ") + pid + QLatin1Char(')'));
    XPCLog::shared().send(
        XPCLog::information, QStringLiteral("python.process.started"),
        {{QStringLiteral("worker"), QString::number(m_workerId)}, {QStringLiteral("pid"), pid}});
    QObject::connect(process, &QProcess::readyReadStandardOutput, m_context, [this] { readReply(); });
    QObject::connect(process, &QProcess::readyReadStandardError, m_context, [this] { readStandardError(); });
    QObject::connect(process, &QProcess::finished, m_context, [this] { processEnded(); });
    return std::nullopt;
}

void PythonHelper::readReply()
{
    if (m_process)
        m_replyBuffer += m_process->readAllStandardOutput();
    if (!m_current)
        return;
    const qsizetype end = m_replyBuffer.indexOf('\n');
    if (end < 0)
        return;
    const QByteArray line = m_replyBuffer.left(end);
    m_replyBuffer.remove(0, end + 1);
    complete(judge(line, m_current->kind));
}

WorkerReply PythonHelper::judge(const QByteArray &line, ResultKind kind)
{
    // A line that is no reply is the worker's fault, and it is told by what the worker wrote:
    // a code of the parser's would read as one of the service's own.
    const auto unreadable = [&line] {
        QString text = SecretMask::apply(QString::fromUtf8(line).trimmed());
        if (text.size() > shownReplyCharacters)
            text = text.left(shownReplyCharacters) + QStringLiteral("\u2026");
        return WorkerReply::failure(PythonHelperError::invalidResponse(text));
    };
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(line, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return unreadable();
    const QJsonObject reply = document.object();
    const QJsonValue error = reply.value(QStringLiteral("error"));
    if (error.isString())
        return WorkerReply::failure(PythonHelperError::fromReply(
            SecretMask::apply(error.toString()), reply.value(QStringLiteral("kind")).toString()));
    const QJsonValue result = reply.value(QStringLiteral("result"));
    if (kind == ResultKind::string && result.isString())
        return {result, std::nullopt};
    if (kind == ResultKind::stringArray && result.isArray()) {
        const QJsonArray items = result.toArray();
        if (std::all_of(items.begin(), items.end(), [](const QJsonValue &item) { return item.isString(); }))
            return {result, std::nullopt};
    }
    return unreadable();
}

void PythonHelper::readStandardError()
{
    if (!m_process)
        return;
    const QByteArray chunk = m_process->readAllStandardError();
    if (chunk.isEmpty())
        return;
    const std::optional<QString> decoded = strictUtf8(chunk);
    if (!decoded)
        return;
    const QString text = SecretMask::apply(*decoded);
    Console::printRaw(QStringLiteral("[Python stderr:%1] ").arg(m_workerId) + text);
    keepStandardErrorTail(text);
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return;
    // A traceback spreads over several lines; keep its indented lines and error line at error level.
    bool traceback = false;
    for (const QString &piece : trimmed.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (m_current && m_current->onProgress && piece.startsWith(QLatin1String("@@PROGRESS@@"))) {
            m_current->onProgress(piece.mid(12));
            continue;
        }
        const QString lower = piece.toLower();
        if (lower.contains(QLatin1String("traceback")))
            traceback = true;
        else if (traceback)
            traceback = piece.startsWith(QLatin1Char(' ')) || piece.startsWith(QLatin1Char('\t')) ||
                        lower.contains(QLatin1String("error")) || lower.contains(QLatin1String("exception"));
        forwardPythonLine(piece, m_workerId, traceback);
    }
}

void PythonHelper::keepStandardErrorTail(const QString &text)
{
    QStringList lines = QString(m_stderrPartialLine + text).split(QLatin1Char('\n'));
    m_stderrPartialLine = lines.takeLast(); // a line still being written
    for (const QString &line : std::as_const(lines)) {
        if (!line.trimmed().isEmpty() && !line.startsWith(QLatin1String("@@PROGRESS@@")))
            m_stderrTail.append(line);
    }
    if (m_stderrTail.size() > keptStderrLines)
        m_stderrTail.remove(0, m_stderrTail.size() - keptStderrLines);
}

void forwardPythonLine(const QString &line, int worker, bool forceError)
{
    QString event = QStringLiteral("python.stderr");
    const qsizetype close = line.indexOf(QLatin1Char(']'));
    if (line.startsWith(QLatin1Char('[')) && close > 0) {
        QString tag = line.mid(1, close - 1).toLower();
        qsizetype first = 0;
        qsizetype last = tag.size();
        while (first < last && (tag[first] == QLatin1Char(' ') || tag[first] == QLatin1Char('\t')))
            ++first;
        while (last > first && (tag[last - 1] == QLatin1Char(' ') || tag[last - 1] == QLatin1Char('\t')))
            --last;
        event = QStringLiteral("python.") + tag.mid(first, last - first);
    }
    const QString lower = line.toLower();
    const bool isError =
        forceError || lower.contains(QLatin1String("error")) || lower.contains(QLatin1String("exception")) ||
        lower.contains(QLatin1String("traceback")) || lower.contains(QLatin1String("exited -"));
    XPCLog::shared().send(
        isError ? XPCLog::errorLevel : XPCLog::information, event,
        {{QStringLiteral("worker"), QString::number(worker)}, {QStringLiteral("line"), line}});
}

void PythonHelper::processEnded()
{
    // Whatever the child wrote before it ended is read first: it may hold the reply.
    readReply();
    readStandardError();
    if (m_current) {
        // What the child last wrote to standard error says why it ended (a traceback's last
        // line, say); the pump above has already taken it all, so it comes from the kept tail.
        QStringList tail = m_stderrTail;
        if (!m_stderrPartialLine.trimmed().isEmpty())
            tail.append(m_stderrPartialLine);
        // Masked again as a whole: a key may have been split between two chunks.
        QString text = SecretMask::apply(tail.join(QLatin1Char('\n')).trimmed()).right(keptStderrCharacters);
        if (!text.isEmpty() && text.front().isLowSurrogate())
            text.remove(0, 1); // the other half of a character cut off above
        const QString ending = howItEnded(*m_process);
        if (!m_isTerminated)
            XPCLog::shared().send(XPCLog::errorLevel, QStringLiteral("python.process.crashed"),
                                  {{QStringLiteral("worker"), QString::number(m_workerId)},
                                   {QStringLiteral("stderr"),
                                    text.isEmpty() ? QStringLiteral("(none)") : text.left(crashTextLimit)}});
        complete(WorkerReply::failure(PythonHelperError::ioError(
            text.isEmpty()
                ? QStringLiteral("EOF from Python worker (process ended unexpectedly: %1)").arg(ending)
                : QStringLiteral("Python worker crashed (%1): ").arg(ending) + text)));
    }
    if (!m_isTerminated)
        XPCLog::shared().send(XPCLog::errorLevel, QStringLiteral("python.process.crashed"),
                              {{QStringLiteral("worker"), QString::number(m_workerId)},
                               {QStringLiteral("reason"), QStringLiteral("unexpected exit")}});
}

void PythonHelper::complete(const WorkerReply &reply)
{
    std::optional<Request> finished = std::exchange(m_current, std::nullopt);
    if (finished && finished->completion) {
        finished->completion(reply);
        disposeOnMainThread(std::move(finished->completion));
    }
    // Continue with a waiting request on a later turn, so completions never nest.
    if (!m_queue.isEmpty())
        QMetaObject::invokeMethod(
            m_context, [this] { startNext(); }, Qt::QueuedConnection);
}

void PythonHelper::terminate()
{
    if (QThread::currentThread() == m_thread) {
        terminateOnThread();
        return;
    }
    if (!m_thread->isRunning())
        return;
    QMetaObject::invokeMethod(
        m_context, [this] { terminateOnThread(); }, Qt::BlockingQueuedConnection);
}

void PythonHelper::terminateOnThread()
{
    if (m_isTerminated.exchange(true))
        return;
    const PythonHelperError terminated =
        PythonHelperError::launchFailed(QStringLiteral("Worker has been terminated"));
    for (Request &request : std::exchange(m_queue, {})) {
        if (request.completion) {
            request.completion(WorkerReply::failure(terminated));
            disposeOnMainThread(std::move(request.completion));
        }
    }
    if (!m_process)
        return;
    print(QStringLiteral("] Terminating Python process (PID: %1)").arg(m_process->processId()));
    m_process->closeWriteChannel();
    // Nobody is left to read the answer of a request under way, and a worker in the middle of a
    // job would go on asking the model for it all through its grace: it stops at once.
    if (m_current) {
        print(QStringLiteral("] Python is busy with a request nobody waits for, sending SIGTERM"));
        m_process->terminate();
    }
    if (!m_process->waitForFinished(gracefulExitMs) && m_process->state() != QProcess::NotRunning) {
        print(QStringLiteral("] Python didn't exit gracefully, sending SIGTERM"));
        m_process->terminate();
        if (!m_process->waitForFinished(terminateExitMs) && m_process->state() != QProcess::NotRunning) {
            print(QStringLiteral("] Force killing Python process"));
            m_process->kill();
            m_process->waitForFinished(-1);
        }
    }
    // A request still waiting when the child was stopped fails with the end of its output.
    if (m_current)
        processEnded();
    m_process->disconnect(m_context);
    delete m_process;
    m_process = nullptr;
    print(QStringLiteral("] Cleanup complete"));
}

} // namespace parlvane
