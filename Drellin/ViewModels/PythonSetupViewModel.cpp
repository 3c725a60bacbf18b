/*
 * Drives the environment setup through a chain of replies: start() takes the phase off idle and
 * calls run(), whose reply begins poll(), and poll() calls itself again by timer until the setup
 * is complete or failed. Replies and timers are bound to the model, so they run on its thread and
 * are dropped once it is gone. applyStatus() turns one JSON status into phase, text, progress and
 * flags through setters that notify only on a change. A setup that completes or fails also drops
 * the service connection.
 */
#include "PythonSetupViewModel.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTimer>

Q_LOGGING_CATEGORY(lcPythonSetup, "com.quelvorn.app.PythonSetupViewModel")

namespace {

struct PhaseRow
{
    PythonSetupViewModel::Phase phase;
    const char *raw;
};

// Both lookups below walk this table, so a phase without a row here would turn into idle in either
// direction.
constexpr PhaseRow phaseTable[] = {
    {PythonSetupViewModel::Phase::idle, "idle"},
    {PythonSetupViewModel::Phase::checking, "checking"},
    {PythonSetupViewModel::Phase::findingPython, "findingPython"},
    {PythonSetupViewModel::Phase::creatingVenv, "creatingVenv"},
    {PythonSetupViewModel::Phase::installingPackages, "installingPackages"},
    {PythonSetupViewModel::Phase::done, "done"},
    {PythonSetupViewModel::Phase::failed, "failed"},
};

QString describeFailure(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// Gives null when the call succeeded. waitForFinished() rethrows the exception a future carries;
// the callers pass futures that have already finished, so it does not block.
template <typename T> std::exception_ptr failureOf(QFuture<T> &future)
{
    try {
        future.waitForFinished();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// A service that keeps failing the status call is asked less and less often, and after this
// many failures in a row the setup shows as failed, with the way to try again.
constexpr int maxFailedPolls = 5;
// The delay doubles with each failure in a row: 500, 1000, 2000 and 4000 ms after the first four,
// and the fifth ends the setup.
constexpr int firstPollDelayMs = 500;
constexpr int longestPollDelayMs = 8000;

} // namespace

QString PythonSetupViewModel::rawValue(Phase phase)
{
    for (const auto &row : phaseTable) {
        if (row.phase == phase)
            return QString::fromLatin1(row.raw);
    }
    return QStringLiteral("idle");
}

PythonSetupViewModel::Phase PythonSetupViewModel::phaseFromRawValue(const QString &rawValue)
{
    for (const auto &row : phaseTable) {
        if (rawValue == QLatin1String(row.raw))
            return row.phase;
    }
    return Phase::idle;
}

PythonSetupViewModel::PythonSetupViewModel(std::unique_ptr<PythonSetupClient> service, QObject *parent)
    : QObject(parent)
    , m_service(std::move(service))
{}

PythonSetupViewModel::~PythonSetupViewModel()
{
    // The client goes first, and the call it has under way fails as it goes: with no client
    // left, the model is known to be going, and what that failure would set reaches nobody (the
    // window the model belongs to is going too).
    m_service.reset();
}

bool PythonSetupViewModel::isRunning() const
{
    return m_phase != Phase::idle && m_phase != Phase::done && m_phase != Phase::failed;
}

void PythonSetupViewModel::start()
{
    if (m_phase != Phase::idle)
        return;
    setPhase(Phase::checking);
    run();
}

void PythonSetupViewModel::retry()
{
    if (m_phase != Phase::failed)
        return;
    setFailureMessage(std::nullopt);
    setStatusText(QStringLiteral("Checking environment..."));
    setProgress(0);
    // start() acts only from idle, so the phase has to pass through it. Message, text and progress
    // are reset before, so a slot of this phase change does not read the failed run's values.
    setPhase(Phase::idle);
    start();
}

void PythonSetupViewModel::run()
{
    m_service->startPythonSetup().then(this, [this](QFuture<void> reply) {
        // unique_ptr::reset() clears the pointer before it destroys the client, so a reply that
        // comes in while the destructor runs finds null here and stops.
        if (!m_service)
            return;
        if (const auto error = failureOf(reply)) {
            const QString reason = describeFailure(error);
            qCCritical(lcPythonSetup, "startPythonSetup failed: %s", qUtf8Printable(reason));
            // Without the service nothing can be translated: the set-up screen says why, with
            // the way to try again or to go on without translation.
            setNeedsSetup(true);
            setFailed(reason);
            m_service->invalidateConnection();
            return;
        }
        poll(std::make_shared<PollCounts>());
    });
}

void PythonSetupViewModel::poll(std::shared_ptr<PollCounts> counts)
{
    m_service->getPythonSetupStatus().then(this, [this, counts](QFuture<QString> reply) {
        if (!m_service)
            return;
        int delayMs = firstPollDelayMs;
        if (const auto error = failureOf(reply)) {
            const QString reason = describeFailure(error);
            qCCritical(lcPythonSetup, "getPythonSetupStatus error (will retry): %s", qUtf8Printable(reason));
            if (++counts->failedInARow >= maxFailedPolls) {
                setNeedsSetup(true);
                setFailed(QStringLiteral("The translation service does not report how its setup is going: ") +
                          reason);
                m_service->invalidateConnection();
                return;
            }
            delayMs = std::min(firstPollDelayMs << (counts->failedInARow - 1), longestPollDelayMs);
        } else {
            // Only failures in a row count: four failures, one success and four more failures keep
            // the polling going.
            counts->failedInARow = 0;
            const QString json = reply.result();
            if (counts->successful % 4 == 0)
                qCInfo(lcPythonSetup, "status poll: %s", qUtf8Printable(json));
            ++counts->successful;
            applyStatus(json);
            // Right after the first done status m_isComplete is still false, because applyStatus()
            // sets it 400 ms later. The chain therefore polls once more, and a successful reply
            // then finds it set and ends here.
            if (m_isComplete || m_phase == Phase::failed) {
                m_service->invalidateConnection();
                return;
            }
        }
        // Armed only once the reply has been handled, so one chain never has two status calls
        // under way.
        QTimer::singleShot(delayMs, this, [this, counts] { poll(counts); });
    });
}

void PythonSetupViewModel::applyStatus(const QString &json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8());
    // Text that is not a JSON object leaves everything as it was; the poll still counts as
    // successful and the next one follows.
    if (!document.isObject())
        return;
    const QJsonObject status = document.object();
    const QJsonValue phase = status.value(QStringLiteral("phase"));
    const Phase newPhase = phase.isString() ? phaseFromRawValue(phase.toString()) : Phase::idle;
    const QJsonValue text = status.value(QStringLiteral("statusText"));
    const QJsonValue progress = status.value(QStringLiteral("progress"));
    const QJsonValue done = status.value(QStringLiteral("isDone"));
    const QJsonValue error = status.value(QStringLiteral("error"));

    const bool isDone = done.isBool() && done.toBool();
    // A status that says done while it carries an error is a failure: the environment cannot
    // be trusted to be ready.
    if (isDone && !error.isString()) {
        setProgress(1.0);
        QTimer::singleShot(400, this, [this] { setIsComplete(true); });
        return;
    }
    // A service whose first status is already done returns above, so needsSetup stays false for
    // it. From here on an error text outranks the reported phase.
    setNeedsSetup(true);
    if (error.isString()) {
        setFailed(error.toString());
        return;
    }
    setPhase(newPhase);
    if (text.isString())
        setStatusText(text.toString());
    if (progress.isDouble())
        setProgress(progress.toDouble());
}

void PythonSetupViewModel::setFailed(const QString &error)
{
    setPhase(Phase::failed);
    setFailureMessage(error);
    setStatusText(QStringLiteral("Setup failed"));
}

// Like the setters after it, stores the value before it emits, so a slot that reads the model back
// sees the new one. Polls that repeat the same status notify nobody.
void PythonSetupViewModel::setPhase(Phase phase)
{
    if (m_phase == phase)
        return;
    m_phase = phase;
    Q_EMIT phaseChanged();
}

void PythonSetupViewModel::setStatusText(const QString &text)
{
    if (m_statusText == text)
        return;
    m_statusText = text;
    Q_EMIT statusTextChanged();
}

void PythonSetupViewModel::setProgress(double progress)
{
    if (m_progress == progress)
        return;
    m_progress = progress;
    Q_EMIT progressChanged();
}

void PythonSetupViewModel::setIsComplete(bool complete)
{
    if (m_isComplete == complete)
        return;
    m_isComplete = complete;
    Q_EMIT isCompleteChanged();
}

void PythonSetupViewModel::setNeedsSetup(bool needed)
{
    if (m_needsSetup == needed)
        return;
    m_needsSetup = needed;
    Q_EMIT needsSetupChanged();
}

void PythonSetupViewModel::setFailureMessage(const std::optional<QString> &message)
{
    if (m_failureMessage == message)
        return;
    m_failureMessage = message;
    Q_EMIT failureMessageChanged();
}
