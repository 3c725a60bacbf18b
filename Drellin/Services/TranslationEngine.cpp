/*
 * Sends translation requests to the service and follows each unit until it is completed or has
 * failed for good. translateUnits puts its input in a BatchRun, and runBatch passes each unit of a
 * batch to performTranslationWithRetry, which waits for a permit of the semaphore and then calls
 * attempt. The reply either finishes the unit's promise or sets a timer that queues the unit
 * again. Callbacks share ownership of the run objects, which keeps them alive between steps. Each
 * permit obtained from wait has to be matched by one signal.
 */
#include "TranslationEngine.h"

#include "Drellin/Models/Settings.h"
#include "Drellin/Services/TranslationSessionManager.h"
#include "Drellin/Services/XPCParlvaneProxy.h"
#include "Platform/BundleIdentifiers.h"
#include "Platform/ServiceConnection.h"

#include <QPromise>
#include <QTimer>

#include <cstdio>

// The state of one unit across its attempts, which are counted from 1. An event copies the unit as
// it stands, so its fields must be set before emitEvent is called.
struct TranslationEngine::UnitRun
{
    TranslationUnit unit;
    QString parameters;
    EventHandler onEvent;
    int attemptNumber{1};
    QPromise<TranslationUnit> promise;

    void emitEvent(TranslationEvent::Kind kind, qint64 attempt = 0, qint64 maxAttempts = 0,
                   const QString &error = {})
    {
        if (onEvent)
            onEvent(TranslationEvent{kind, unit, attempt, maxAttempts, error});
    }
};

// Stands outside the unnamed namespace and the class because the header's "struct BatchRun"
// parameter declares it at namespace scope. The index next points at the first unit not yet taken
// up.
struct BatchRun
{
    QList<TranslationUnit> units;
    QString parameters;
    TranslationEngine::EventHandler onEvent;
    qsizetype next{0};
    QList<TranslationUnit> result;
    QPromise<QList<TranslationUnit>> promise;
};

TranslationEngine &TranslationEngine::shared()
{
    static TranslationEngine engine;
    return engine;
}

// The concurrency limit is read once, here. A caller's remote object is used as it is, and then
// there is no connection for the destructor to invalidate.
TranslationEngine::TranslationEngine(std::shared_ptr<XPCParlvaneProtocol> remoteObject,
                                     RetryPolicy retryPolicy, QObject *parent)
    : QObject(parent)
    , m_semaphore(std::make_unique<AsyncSemaphore>(Settings::stored().concurrencyLimit))
    , m_retryPolicy(retryPolicy)
    , m_sessionManager(&TranslationSessionManager::shared())
    , m_remoteObject(std::move(remoteObject))
{
    if (m_remoteObject)
        return;
    m_connectionToService = ServiceConnection::toService(BundleIdentifiers::service());
    m_connectionToService->setErrorHandler([](const LirnError &error) {
        std::fputs(("XPC Connection Error: " + error.description() + QLatin1Char('\n')).toUtf8().constData(),
                   stdout);
        std::fflush(stdout);
    });
    m_connectionToService->resume();
    m_remoteObject = std::make_shared<XPCParlvaneProxy>(m_connectionToService);
}

TranslationEngine::~TranslationEngine()
{
    if (m_connectionToService)
        m_connectionToService->invalidate();
}

// The handler can be called before this returns, since the first batch reports its units as
// started at once. An empty list finishes with an empty result.
QFuture<QList<TranslationUnit>> TranslationEngine::translateUnits(const QList<TranslationUnit> &units,
                                                                  const QString &parameters,
                                                                  const EventHandler &onEvent)
{
    auto run = std::make_shared<BatchRun>();
    run->units = units;
    run->parameters = parameters;
    run->onEvent = onEvent;
    run->promise.start();
    QFuture<QList<TranslationUnit>> future = run->promise.future();
    runBatch(run);
    return future;
}

// Takes one batch per call: for 23 units next goes 10, 20, 23, and the fourth call finds nothing
// left and delivers the result.
void TranslationEngine::runBatch(const std::shared_ptr<BatchRun> &run)
{
    if (run->next >= run->units.size()) {
        run->promise.addResult(run->result);
        run->promise.finish();
        return;
    }
    // The next batch starts only when every unit of this one has finished.
    const QList<TranslationUnit> batch = run->units.mid(run->next, batchSize);
    run->next += batch.size();
    // Shared by the continuations of this batch. They run on the engine's thread because of the
    // context object, so the plain counter needs no lock, and the one that brings it to 0 starts
    // the next batch.
    auto remaining = std::make_shared<qsizetype>(batch.size());
    for (const TranslationUnit &unit : batch) {
        performTranslationWithRetry(unit, run->parameters, run->onEvent)
            .then(this, [this, run, remaining](const TranslationUnit &done) {
                run->result.append(done);
                if (--*remaining == 0)
                    runBatch(run);
            });
    }
}

QFuture<TranslationUnit> TranslationEngine::performTranslationWithRetry(const TranslationUnit &unit,
                                                                        const QString &parameters,
                                                                        const EventHandler &onEvent)
{
    auto run = std::make_shared<UnitRun>();
    run->unit = unit;
    run->parameters = parameters;
    run->onEvent = onEvent;
    run->promise.start();
    QFuture<TranslationUnit> future = run->promise.future();

    run->unit.state = UnitTranslationState::inProgress;
    // Sent before a permit is asked for, so a unit may be reported as started while it still
    // queues.
    run->emitEvent(TranslationEvent::Kind::started);
    m_semaphore->wait().then(this, [this, run] { attempt(run); });
    return future;
}

QFuture<TranslationUnit> TranslationEngine::retryUnit(const TranslationUnit &unit, const QString &parameters)
{
    return performTranslationWithRetry(unit, parameters, {});
}

// Must be entered with a permit held; the reply or the back-off timer gives it back.
void TranslationEngine::attempt(const std::shared_ptr<UnitRun> &run)
{
    run->unit.lastAttemptAt = QDateTime::currentDateTimeUtc();
    run->unit.attemptCount = run->attemptNumber;
    const Settings settings = Settings::shared();
    m_remoteObject->performTranslation(
        Constants::rawValue(run->unit.sourceLanguage), Constants::rawValue(run->unit.targetLanguage),
        run->unit.sourceText, run->parameters, settings.model, settings.apiKey,
        [this, run](const QString &result, const std::optional<LirnError> &error) {
            if (!error) {
                run->unit.targetText = result;
                run->unit.state = UnitTranslationState::completed;
                // An earlier attempt may have left its error on the unit.
                run->unit.lastError.reset();
                run->emitEvent(TranslationEvent::Kind::completed);
                // The permit is returned before the promise finishes, ahead of whatever the finish
                // sets off.
                m_semaphore->signal();
                run->promise.addResult(run->unit);
                run->promise.finish();
                return;
            }
            run->unit.lastError = error->description();
            const int maxAttempts = m_retryPolicy.maxAttempts;
            // attemptNumber includes the first try: with a maximum of 3, failures 1 and 2 may be
            // repeated and the third is final.
            if (!m_retryPolicy.shouldRetry(*error) || run->attemptNumber >= maxAttempts) {
                run->unit.state = UnitTranslationState::failed;
                run->emitEvent(TranslationEvent::Kind::failed, 0, 0, error->description());
                m_semaphore->signal();
                // A result, not an exception: an exception would skip the continuation in
                // runBatch, and its batch would never count down to 0.
                run->promise.addResult(run->unit);
                run->promise.finish();
                return;
            }
            // The permit is held through the back-off, then given back before queueing again.
            const int delayMs = int(m_retryPolicy.delay(run->attemptNumber) * 1000);
            QTimer::singleShot(delayMs, this, [this, run, maxAttempts] {
                m_semaphore->signal();
                // Raised before the event, which therefore names the attempt to come: 2 after the
                // first failure. The unit's own attemptCount follows when that attempt begins.
                ++run->attemptNumber;
                run->emitEvent(TranslationEvent::Kind::retrying, run->attemptNumber, maxAttempts);
                m_semaphore->wait().then(this, [this, run] { attempt(run); });
            });
        });
}
