/*
 * Answers the calls of a client link by turning a method name and JSON arguments into requests to
 * a pool of Python workers. A call enters through handle(), which checks the argument types on a
 * thread-pool task and passes a callback down; the pool calls it later with a WorkerReply, which
 * becomes the answer on the link. The object has to be owned by the shared pointer from create(),
 * since handle() takes a further reference to keep it alive during the call. Shutting down waits
 * for the pool only a limited time, then lets go of the finished whole-file jobs, which a mutex
 * guards.
 */
#include "Parlvane.h"

#include "Parlvane/ConfigJSON.h"
#include "Parlvane/Console.h"
#include "Parlvane/PythonHelper.h"
#include "Parlvane/PythonSetupCoordinator.h"
#include "Parlvane/PythonWorkerPool.h"
#include "Parlvane/SecretMask.h"
#include "Parlvane/XPCLog.h"
#include "Platform/ServiceLink.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <thread>

namespace parlvane {

namespace {

// In milliseconds, so 10000 is 10 s. The warning in shutdown() spells the same figure out as text,
// so the two have to change together.
constexpr int poolShutdownPatienceMs = 10000;

// The message names the method but not the argument: a bad call of processXLIFF gives "Invalid
// arguments for processXLIFF", whichever of its arguments is missing or of the wrong type.
LirnError invalidArguments(const QString &method)
{
    return LirnError(QStringLiteral("Parlvane"), -1, QStringLiteral("Invalid arguments for %1").arg(method));
}

} // namespace

std::shared_ptr<Parlvane> Parlvane::create()
{
    // The last reference may be let go by a request's callback on a worker thread; the object
    // is then destroyed on the main thread, since its shutdown stops those worker threads.
    return std::shared_ptr<Parlvane>(new Parlvane, [](Parlvane *service) {
        // Without an application there is no event loop to post to, so the object is deleted on
        // the spot. The queued lambda can carry the bare pointer because the reference count has
        // already reached zero and this deleter alone still holds the object.
        auto *app = QCoreApplication::instance();
        if (!app || QThread::currentThread() == app->thread())
            delete service;
        else
            QMetaObject::invokeMethod(
                app, [service] { delete service; }, Qt::QueuedConnection);
    });
}

// The pool is held by a shared pointer so that the thread started in shutdown() can keep it alive
// after this object is gone.
Parlvane::Parlvane()
    : m_workerPool(std::make_shared<PythonWorkerPool>(8))
{}

// Can hold up the thread it runs on for as long as shutdown() waits, even if shutdown() was called
// before.
Parlvane::~Parlvane()
{
    Console::print(QStringLiteral("[Parlvane] deinit - shutting down worker pool"));
    shutdown();
}

QString Parlvane::venvDir()
{
    return PythonHelper::venvDir();
}

QString Parlvane::pythonBinary()
{
    return PythonHelper::pythonBinary();
}

void Parlvane::shutdown()
{
    // Shared by both threads: when the wait below gives up and this function returns, the late
    // release() still needs a semaphore that exists.
    auto finished = std::make_shared<QSemaphore>(0);
    // The pool's own shutdown is called without a time limit, so it runs on a separate thread and
    // only the wait for it is limited. The thread captures the pool and the semaphore but not this
    // object, which it may outlive.
    std::thread([pool = m_workerPool, finished] {
        pool->shutdown();
        finished->release();
    }).detach();
    // After a timeout the pool goes on shutting down on its own thread. The sessions lock is taken
    // only after this wait, because callbacks of whole-file jobs need it to finish and would
    // otherwise be held up until the patience ran out.
    if (!finished->tryAcquire(1, poolShutdownPatienceMs))
        Console::print(QStringLiteral("[Parlvane] Warning: Worker pool shutdown timed out after 10s"));
    // Results nobody will read now: their folders go with their last reference.
    QMutexLocker locker(&m_sessionsLock);
    m_keptJobs.clear();
}

// Requests run as separate thread-pool tasks, so two calls made one after the other may overlap or
// be answered in the other order.
void Parlvane::handle(const QString &method, const QJsonObject &args, const ServiceConnection::Reply &reply)
{
    auto self = shared_from_this();
    QThreadPool::globalInstance()->start([self, method, args, reply] {
        // Takes its own copy of the reply, as the pool may call it long after this task has
        // returned. The helpers below capture by reference and must stay within the task.
        const Result done = [reply](const WorkerReply &outcome) {
            if (outcome.error)
                reply.fail(*outcome.error);
            else
                reply(outcome.result);
        };
        const auto text = [&](const char *label) { return args.value(QLatin1String(label)); };
        // A missing key gives an undefined value, which is not a string, so missing and wrongly
        // typed arguments are both refused. An empty string passes.
        const auto allStrings = [&](std::initializer_list<const char *> labels) {
            return std::all_of(labels.begin(), labels.end(),
                               [&](const char *label) { return text(label).isString(); });
        };
        const auto str = [&](const char *label) { return text(label).toString(); };

        if (method == QLatin1String("performTranslation")) {
            if (!allStrings(
                    {"sourceLanguage", "targetLanguage", "sourceText", "parameters", "model", "apiKey"}))
                return done(WorkerReply::failure(invalidArguments(method)));
            self->performTranslation(str("sourceLanguage"), str("targetLanguage"), str("sourceText"),
                                     str("parameters"), str("model"), str("apiKey"), done);
        } else if (method == QLatin1String("performBatchTranslation")) {
            const QJsonValue texts = text("sourceTexts");
            const QJsonArray items = texts.toArray();
            // toArray() gives an empty array for anything that is not one, and all_of is true for
            // an empty range, so only the isArray() test refuses such a value. An empty list, [],
            // does pass and goes on as a batch of no texts.
            if (!allStrings({"sourceLanguage", "targetLanguage", "parameters", "model", "apiKey"}) ||
                !texts.isArray() || !std::all_of(items.begin(), items.end(), [](const QJsonValue &item) {
                    return item.isString();
                }))
                return done(WorkerReply::failure(invalidArguments(method)));
            QStringList sourceTexts;
            for (const QJsonValue &item : items)
                sourceTexts.append(item.toString());
            self->performBatchTranslation(str("sourceLanguage"), str("targetLanguage"), sourceTexts,
                                          str("parameters"), str("model"), str("apiKey"), done);
        } else if (method == QLatin1String("processXLIFF")) {
            // Only the outer types are checked here; the method itself parses the configuration
            // and reports an unusable one.
            if (!allStrings({"xliffFile", "configJSON"}))
                return done(WorkerReply::failure(invalidArguments(method)));
            self->processXLIFF(str("xliffFile"), str("configJSON"), done);
        } else if (method == QLatin1String("retranslateUnit") ||
                   method == QLatin1String("backtranslateTexts")) {
            if (!allStrings({"configJSON"}))
                return done(WorkerReply::failure(invalidArguments(method)));
            if (method == QLatin1String("retranslateUnit"))
                self->retranslateUnit(str("configJSON"), done);
            else
                self->backtranslateTexts(str("configJSON"), done);
        } else if (method == QLatin1String("releaseJob")) {
            // Unlike the other methods, a missing job id is no error: the call does nothing and is
            // answered as usual, as it is for an id that is not kept.
            if (allStrings({"jobId"}))
                self->releaseJob(str("jobId"));
            reply();
        } else if (method == QLatin1String("readProgressLines")) {
            if (!allStrings({"sessionId"}))
                return done(WorkerReply::failure(invalidArguments(method)));
            // The text is empty both for an unknown session and when no complete new line has been
            // written yet.
            done({self->readProgressLines(str("sessionId")), std::nullopt});
        } else if (method == QLatin1String("startPythonSetup")) {
            self->startPythonSetup();
            reply();
        } else if (method == QLatin1String("getPythonSetupStatus")) {
            done({self->getPythonSetupStatus(), std::nullopt});
        } else {
            // An unknown method is answered with an error too, so the caller is not left waiting
            // for a reply.
            reply.fail(ServiceLink::ServiceLinkError(ServiceLink::ServiceLinkError::Case::unhandledMethod,
                                                     QStringLiteral("com.quelvorn.app.Parlvane"), method));
        }
    });
}

// The worker gets its arguments by position, so their order in the array is part of the contract
// with the Python side. The key goes to SecretMask before the request that carries it is sent.
void Parlvane::performTranslation(const QString &sourceLanguage, const QString &targetLanguage,
                                  const QString &sourceText, const QString &parameters, const QString &model,
                                  const QString &apiKey, Result done)
{
    Console::print(QStringLiteral("[Parlvane] performTranslation model=") + model + QLatin1Char(' ') +
                   sourceLanguage + QStringLiteral("->") + targetLanguage);
    SecretMask::remember(apiKey);
    m_workerPool->execute(QStringLiteral("performTranslation"),
                          {sourceLanguage, targetLanguage, sourceText, parameters, model, apiKey},
                          std::move(done));
}

void Parlvane::performBatchTranslation(const QString &sourceLanguage, const QString &targetLanguage,
                                       const QStringList &sourceTexts, const QString &parameters,
                                       const QString &model, const QString &apiKey, Result done)
{
    Console::print(QStringLiteral("[Parlvane] performBatchTranslation model=") + model + QLatin1Char(' ') +
                   sourceLanguage + QStringLiteral("->") + targetLanguage +
                   QStringLiteral(" count=%1").arg(sourceTexts.size()));
    SecretMask::remember(apiKey);
    // The texts travel as one nested array: for "a" and "b" the third of the six arguments is
    // ["a","b"], not two further arguments.
    m_workerPool->executeWithArrayResult(
        QStringLiteral("perform_batch_translation"),
        {sourceLanguage, targetLanguage, QJsonArray::fromStringList(sourceTexts), parameters, model, apiKey},
        std::move(done));
}

void Parlvane::retranslateUnit(const QString &configJSON, Result done)
{
    const std::optional<ConfigJSON> config = ConfigJSON::parse(configJSON);
    if (!config)
        return done(WorkerReply::failure(ConfigJSON::invalidConfig()));
    // The second argument stands in for a value the configuration lacks. The "?" fallbacks are not
    // just for the log: they are sent to the worker as well.
    const QString sourceText = config->string(QStringLiteral("sourceText"), {});
    const QString currentTarget = config->string(QStringLiteral("currentTarget"), {});
    const QString source = config->string(QStringLiteral("sourceLanguage"), QStringLiteral("?"));
    const QString target = config->string(QStringLiteral("targetLanguage"), QStringLiteral("?"));
    const QString parameters = config->string(QStringLiteral("parameters"), {});
    const QString feedback = config->string(QStringLiteral("feedback"), {});
    const QString model = config->string(QStringLiteral("model"), QStringLiteral("?"));
    const QString apiKey = config->string(QStringLiteral("apiKey"), {});
    const QString xliffPath = config->string(QStringLiteral("xliffPath"), {});
    const QString unitId = config->string(QStringLiteral("unitId"), QStringLiteral("?"));
    const QString glossary = config->string(QStringLiteral("glossary"), {});
    const bool skipJudging = config->boolean(QStringLiteral("skipJudging"), false);
    // Back-translation is skipped here unless the configuration asks for it, whereas
    // processXLIFF() performs it by default.
    const bool skipBacktranslation = config->boolean(QStringLiteral("skipBacktranslation"), true);

    Console::print(QStringLiteral("[Parlvane] retranslateUnit model=") + model + QLatin1Char(' ') + source +
                   QStringLiteral("->") + target);
    SecretMask::remember(apiKey);
    // Feedback is the user's own text, so the log records only whether there was some.
    XPCLog::info(
        QStringLiteral("retranslation.started"),
        {{QStringLiteral("source"), source},
         {QStringLiteral("target"), target},
         {QStringLiteral("model"), model},
         {QStringLiteral("unitId"), unitId},
         {QStringLiteral("hasFeedback"), feedback.isEmpty() ? QStringLiteral("no") : QStringLiteral("yes")}});
    // The callback runs after this method has returned, so it owns copies of the strings it logs.
    // It passes the worker's reply on unchanged, whether it is an error or a result.
    m_workerPool->execute(QStringLiteral("retranslate_unit"),
                          {sourceText, currentTarget, source, target, parameters, feedback, model, apiKey,
                           xliffPath, unitId, glossary, skipJudging, skipBacktranslation},
                          [source, target, unitId, done = std::move(done)](const WorkerReply &reply) {
                              if (reply.error) {
                                  XPCLog::error(QStringLiteral("retranslation.failed"),
                                                {{QStringLiteral("source"), source},
                                                 {QStringLiteral("target"), target},
                                                 {QStringLiteral("unitId"), unitId},
                                                 {QStringLiteral("error"), reply.error->description()}});
                                  // Returning here keeps done to a single call, since the success
                                  // path below calls it too.
                                  return done(reply);
                              }
                              XPCLog::info(QStringLiteral("retranslation.completed"),
                                           {{QStringLiteral("source"), source},
                                            {QStringLiteral("target"), target},
                                            {QStringLiteral("unitId"), unitId}});
                              done(reply);
                          });
}

void Parlvane::backtranslateTexts(const QString &configJSON, Result done)
{
    const std::optional<ConfigJSON> config = ConfigJSON::parse(configJSON);
    if (!config)
        return done(WorkerReply::failure(ConfigJSON::invalidConfig()));
    const QString source = config->string(QStringLiteral("sourceLanguage"), QStringLiteral("?"));
    const QString target = config->string(QStringLiteral("targetLanguage"), QStringLiteral("?"));
    const QStringList texts = config->stringArray(QStringLiteral("texts"));
    const QString count = QString::number(texts.size());
    // The texts are nested as the first element, so the array starts with three arguments and
    // grows to five when a key is given.
    QJsonArray workerArgs{QJsonArray::fromStringList(texts), source, target};
    // The model and key are optional: without them the worker falls back to what it last used.
    const QString model = config->string(QStringLiteral("model"), {});
    const QString apiKey = config->string(QStringLiteral("apiKey"), {});
    // The key decides for both: a model given without a key is not sent, because the worker would
    // otherwise get four arguments.
    if (!apiKey.isEmpty()) {
        SecretMask::remember(apiKey);
        workerArgs << model << apiKey;
    }
    XPCLog::info(QStringLiteral("backtranslation.started"), {{QStringLiteral("source"), source},
                                                             {QStringLiteral("target"), target},
                                                             {QStringLiteral("count"), count}});
    // Follows the pattern of retranslateUnit(): log the outcome, then hand the reply on as it
    // came.
    m_workerPool->execute(
        QStringLiteral("backtranslate_texts"), workerArgs,
        [source, target, count, done = std::move(done)](const WorkerReply &reply) {
            if (reply.error) {
                XPCLog::error(QStringLiteral("backtranslation.failed"),
                              {{QStringLiteral("source"), source},
                               {QStringLiteral("target"), target},
                               {QStringLiteral("error"), reply.error->description()}});
                return done(reply);
            }
            XPCLog::info(QStringLiteral("backtranslation.completed"), {{QStringLiteral("source"), source},
                                                                       {QStringLiteral("target"), target},
                                                                       {QStringLiteral("count"), count}});
            done(reply);
        });
}

// Setup belongs to the shared coordinator rather than to this object. handle() answers as soon as
// start() returns, and the client follows the state through getPythonSetupStatus().
void Parlvane::startPythonSetup()
{
    PythonSetupCoordinator::shared().start();
}

QString Parlvane::getPythonSetupStatus()
{
    return PythonSetupCoordinator::shared().currentStatusJSON();
}

} // namespace parlvane
