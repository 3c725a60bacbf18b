#pragma once

#include "Drellin/Models/TranslationEvent.h"
#include "Drellin/Models/TranslationUnit.h"
#include "Drellin/Utilities/AsyncSemaphore.h"
#include "Drellin/Utilities/RetryPolicy.h"
#include "Drellin/XPCParlvaneProtocol.h"

#include <QFuture>
#include <QList>
#include <QObject>

#include <functional>
#include <memory>

class ServiceConnection;
class TranslationSessionManager;

// Translates single units, one service request per unit, with at most the user's concurrency
// limit of requests in flight, units taken up in batches of 10, failed requests repeated by the
// retry policy and an event for every step of every unit. Runs on the thread that made it;
// events are delivered there, one at a time. No operation fails: a failure ends in a unit whose
// state is failed.
class TranslationEngine : public QObject
{
    Q_OBJECT

public:
    using EventHandler = std::function<void(const TranslationEvent &event)>;
    static constexpr int batchSize = 10;

    static TranslationEngine &shared();
    // Without a remote object the engine opens its own connection to the service.
    explicit TranslationEngine(std::shared_ptr<XPCParlvaneProtocol> remoteObject = nullptr,
                               RetryPolicy retryPolicy = RetryPolicy::defaultPolicy(),
                               QObject *parent = nullptr);
    ~TranslationEngine() override;

    // Batches in order; the units of one batch in the order they finished.
    QFuture<QList<TranslationUnit>> translateUnits(const QList<TranslationUnit> &units,
                                                   const QString &parameters, const EventHandler &onEvent);
    QFuture<TranslationUnit> performTranslationWithRetry(const TranslationUnit &unit,
                                                         const QString &parameters,
                                                         const EventHandler &onEvent);
    QFuture<TranslationUnit> retryUnit(const TranslationUnit &unit, const QString &parameters);

    const AsyncSemaphore &semaphore() const { return *m_semaphore; }

private:
    struct UnitRun;
    void attempt(const std::shared_ptr<UnitRun> &run);
    void runBatch(const std::shared_ptr<struct BatchRun> &run);

    std::unique_ptr<AsyncSemaphore> m_semaphore;
    RetryPolicy m_retryPolicy;
    TranslationSessionManager *m_sessionManager{nullptr};
    std::shared_ptr<ServiceConnection> m_connectionToService;
    std::shared_ptr<XPCParlvaneProtocol> m_remoteObject;
};
