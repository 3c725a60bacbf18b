/*
 * Turns calls for translation, back-translation and Python setup into JSON requests to a separate
 * service process, and hands each answer back as a QFuture. A request that needs the model and API
 * key first waits for them in sendWithKey, and only then does ensureConnected open the service
 * connection or reuse the one at hand. The reply callback checks the JSON and finishes the shared
 * promise, with a result or with a LirnError. Whole-file translation is handed to TranslationJob
 * instead. The connection and its proxy are set and cleared as a pair, so that a dropped
 * connection is replaced at the next request.
 */
#include "ParlvaneClient.h"

#include "Drellin/Models/Settings.h"
#include "Drellin/Services/AppMonitoring.h"
#include "Drellin/Services/GlossaryManager.h"
#include "Drellin/Services/SettingsWithKey.h"
#include "Drellin/Services/TranslationJob.h"
#include "Drellin/Services/XPCParlvaneProxy.h"
#include "Platform/BundleIdentifiers.h"
#include "Platform/ServiceConnection.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QPromise>

#include <utility>

namespace {

// The promise is shared because QPromise can only be moved, while the std::function callbacks that
// capture it must be copyable. If every callback is dropped without running, the last copy
// destroys the promise and the future ends as cancelled instead of hanging.
template <typename T> std::shared_ptr<QPromise<T>> startedPromise()
{
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    return promise;
}

// Ends the future with an error that a waiter catches as a LirnError. The exception has to be set
// before finish, since a finished promise takes no more; on a promise already cancelled it is
// ignored and only the finish counts.
template <typename T> void fail(const std::shared_ptr<QPromise<T>> &promise, const LirnError &error)
{
    promise->setException(std::make_exception_ptr(error));
    promise->finish();
}

// Parses a reply text as a JSON object; none when it is not one.
std::optional<QJsonObject> replyObject(const QString &text)
{
    // Text that parses but has another top level, such as "[1]", gives none just as broken or
    // empty text does, so callers need a single check.
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

} // namespace

ParlvaneClient::ParlvaneClient(QObject *parent)
    : QObject(parent)
{}

ParlvaneClient::~ParlvaneClient()
{
    // Null when nothing was ever sent, or when the connection was dropped and not opened again.
    if (m_connectionToService)
        m_connectionToService->invalidate();
}

// The error for a reply that did arrive but does not have the expected shape; errors reported by
// the service itself are passed on unchanged.
LirnError ParlvaneClient::clientError(const QString &description)
{
    return LirnError(QStringLiteral("Parlvane"), -1, description);
}

QString ParlvaneClient::configurationText(const QJsonObject &configuration)
{
    return QString::fromUtf8(QJsonDocument(configuration).toJson(QJsonDocument::Compact));
}

// Completes the configuration with the model and key, then sends it. Exactly one of three things
// happens: the promise is finished as cancelled, it fails with the keyring's error, or `send` runs
// and takes over the duty to finish it. The template is defined here, so only this source file can
// instantiate it.
template <typename T>
void ParlvaneClient::sendWithKey(const std::shared_ptr<QPromise<T>> &promise, QJsonObject configuration,
                                 std::function<void()> keyGiven, std::function<void(const QString &)> send)
{
    // The lambda is mutable because the captured configuration is still added to once the settings
    // have been read.
    SettingsWithKey::read(this, [promise, configuration = std::move(configuration), keyGiven = std::move(keyGiven),
                                 send = std::move(send)](const SettingsWithKey &read) mutable {
        // A request cancelled while it waited for the keyring goes nowhere.
        if (promise->isCanceled()) {
            promise->finish();
            return;
        }
        if (read.keyringError) {
            promise->setException(read.keyringError);
            promise->finish();
            return;
        }
        // Added only now, so the request carries the model and key as they were read together, not
        // as they were when the call was made.
        configuration.insert(QStringLiteral("model"), read.settings.model);
        configuration.insert(QStringLiteral("apiKey"), read.settings.apiKey);
        // Runs just before the request leaves, and not at all for a cancelled request or a failed
        // key read. The test matters: calling an empty std::function throws.
        if (keyGiven)
            keyGiven();
        send(configurationText(configuration));
    });
}

// Returns the proxy, opening the connection first if there is none. The pointer stays owned by
// this client and is good only until the connection is dropped, so use it at once and do not store
// it.
XPCParlvaneProtocol *ParlvaneClient::ensureConnected()
{
    if (m_remoteObject)
        return m_remoteObject.get();

    auto connection = ServiceConnection::toService(BundleIdentifiers::service());
    // The handlers below are held by the connection and may run after this client is gone; the
    // QPointer is null by then.
    QPointer<ParlvaneClient> self(this);
    connection->setExportedHandler(
        [self](const QString &method, const QJsonObject &args, const ServiceConnection::Reply &) {
            if (!self || method != QLatin1String("receiveLog"))
                return;
            QHash<QString, QString> attributes;
            // Values that are not strings arrive as empty text: an attribute 5 becomes "". A
            // missing level is read as 0.
            const QJsonObject received = args.value(QStringLiteral("attributes")).toObject();
            for (auto it = received.begin(); it != received.end(); ++it)
                attributes.insert(it.key(), it.value().toString());
            self->receiveLog(args.value(QStringLiteral("level")).toInteger(),
                             args.value(QStringLiteral("message")).toString(), attributes);
        });
    // The handler runs in the connection's thread, which is this client's (the GUI thread).
    std::weak_ptr<ServiceConnection> weakConnection = connection;
    // The weak pointer keeps the connection from owning itself through its own handler. The
    // comparison guards a newer connection: if A is dropped and B opened before A's handler runs,
    // A does not equal the current B, so B stays in use.
    connection->setInvalidationHandler([self, weakConnection] {
        AppMonitoring::log(QStringLiteral("xpc.connection.invalidated"), 3);
        if (self && self->m_connectionToService && self->m_connectionToService == weakConnection.lock()) {
            self->m_connectionToService.reset();
            self->m_remoteObject.reset();
        }
    });
    // Errors are only reported here; the fields stay as they are, and it is the invalidation
    // handler that clears them.
    connection->setErrorHandler([](const LirnError &error) {
        AppMonitoring::capture(error,
                               {{QStringLiteral("layer"), QStringLiteral("xpc")},
                                {QStringLiteral("direction"), QStringLiteral("client")}},
                               {{QStringLiteral("service"), BundleIdentifiers::service()}});
    });
    // Resumed only after all three handlers are set, so that nothing arriving from then on finds
    // one missing.
    connection->resume();
    m_connectionToService = connection;
    m_remoteObject = std::make_shared<XPCParlvaneProxy>(connection);
    AppMonitoring::log(QStringLiteral("xpc.started"), 2);
    return m_remoteObject.get();
}

// Drops the connection on purpose; the next request opens a new one through ensureConnected.
// Calling it with no connection open does nothing but write the log line.
void ParlvaneClient::invalidateConnection()
{
    // Taken out first: the connection's invalidation handler then finds both fields empty.
    auto connection = std::move(m_connectionToService);
    m_connectionToService.reset();
    m_remoteObject.reset();
    // The local copy keeps the connection alive through its own invalidation, now that the fields
    // no longer hold it.
    if (connection)
        connection->invalidate();
    AppMonitoring::log(QStringLiteral("xpc.disconnected"), 2);
}

void ParlvaneClient::receiveLog(qint64 level, const QString &message,
                                const QHash<QString, QString> &attributes)
{
    QVariantMap widened;
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
        widened.insert(it.key(), it.value());
    // A negative level is raised to 0, so -3 is logged as 0 while 2 stays 2.
    AppMonitoring::log(QStringLiteral("[xpc] ") + message, int(qMax<qint64>(0, level)), widened);
}

QFuture<void> ParlvaneClient::translate(const QUrl &xliffPath, int totalUnits, const FilePtr &file,
                                        const TranslationProgressHandler &onProgress,
                                        bool skipTranslationMemory, bool onlyUntranslated, bool keepEmptied,
                                        const std::optional<Settings> &settings)
{
    // The settings go on as given, none included, and sendWithKey is not used on this path.
    return TranslationJob::run(this, xliffPath.toLocalFile(), totalUnits, file, onProgress,
                               skipTranslationMemory, onlyUntranslated, keepEmptied, settings);
}

QFuture<ParlvaneClient::RetranslationResult>
ParlvaneClient::retranslateUnit(const QString &sourceText, const QString &currentTarget,
                                Constants::Language sourceLanguage, Constants::Language targetLanguage,
                                const QString &parameters, const QString &feedback, const QUrl &xliffPath,
                                const QString &unitId, std::function<void()> keyGiven)
{
    auto promise = startedPromise<RetranslationResult>();
    // The glossary and the back-translation switch are taken at the time of the call, before any
    // wait for the key; the model comes from the later read.
    const QString glossary = GlossaryManager::shared().formatForPrompt(sourceLanguage, targetLanguage);
    const QString path = xliffPath.toLocalFile();
    const bool skipBack = !Settings::stored().backtranslationEnabled;
    QJsonObject configuration{{QStringLiteral("sourceText"), sourceText},
                              {QStringLiteral("currentTarget"), currentTarget},
                              {QStringLiteral("sourceLanguage"), Constants::rawValue(sourceLanguage)},
                              {QStringLiteral("targetLanguage"), Constants::rawValue(targetLanguage)},
                              {QStringLiteral("parameters"), parameters},
                              {QStringLiteral("feedback"), feedback},
                              {QStringLiteral("xliffPath"), path},
                              {QStringLiteral("unitId"), unitId},
                              {QStringLiteral("glossary"), glossary},
                              {QStringLiteral("skipJudging"), false},
                              {QStringLiteral("skipBacktranslation"), skipBack}};
    // The connection is asked for inside `send`, so a request that is cancelled or gets no key
    // does not open one.
    auto send = [this, promise](const QString &text) {
        ensureConnected()->retranslateUnit(
            text, [promise](const QString &result, const std::optional<LirnError> &error) {
                if (error)
                    return fail(promise, *error);
                const auto object = replyObject(result);
                // The translation is the one field a reply must have, though it may be an empty
                // string; the fields after it may be missing without failing the request.
                if (!object || !object->value(QStringLiteral("translation")).isString())
                    return fail(promise, clientError(QStringLiteral("Invalid retranslation result")));
                RetranslationResult answer;
                answer.translation = object->value(QStringLiteral("translation")).toString();
                // toInteger gives 0 for a number with a fraction, so 7.5 is compared with 0 and
                // dropped, while 8.0 equals 8 and is kept. Without the isDouble test a missing or
                // textual score would pass as 0, because both conversions then give 0.
                const QJsonValue score = object->value(QStringLiteral("score"));
                // Only an integral number is a score; 7.5 is none.
                if (score.isDouble() && score.toDouble() == double(score.toInteger()))
                    answer.score = int(score.toInteger());
                // Feedback and reasoning keep their initial value when the reply has no text for
                // them, whereas the back-translation and structure issues below become empty
                // strings.
                if (object->value(QStringLiteral("feedback")).isString())
                    answer.feedback = object->value(QStringLiteral("feedback")).toString();
                if (object->value(QStringLiteral("reasoning")).isString())
                    answer.reasoning = object->value(QStringLiteral("reasoning")).toString();
                answer.backTranslation = object->value(QStringLiteral("backTranslation")).toString();
                answer.structureIssues = object->value(QStringLiteral("structureIssues")).toString();
                promise->addResult(answer);
                promise->finish();
            });
    };
    sendWithKey(promise, std::move(configuration), std::move(keyGiven), std::move(send));
    return promise->future();
}

QFuture<QStringList> ParlvaneClient::backtranslateTexts(const QStringList &texts,
                                                        Constants::Language sourceLanguage,
                                                        Constants::Language targetLanguage,
                                                        std::function<void()> keyGiven)
{
    auto promise = startedPromise<QStringList>();
    // The model and key travel with the request: a worker that has served nothing yet knows
    // neither.
    QJsonObject configuration{{QStringLiteral("texts"), QJsonArray::fromStringList(texts)},
                              {QStringLiteral("sourceLanguage"), Constants::rawValue(sourceLanguage)},
                              {QStringLiteral("targetLanguage"), Constants::rawValue(targetLanguage)}};
    sendWithKey(promise, std::move(configuration), std::move(keyGiven), [this, promise](const QString &text) {
        ensureConnected()->backtranslateTexts(text, [promise](const QString &result,
                                                              const std::optional<LirnError> &error) {
            if (error)
                return fail(promise, *error);
            const auto object = replyObject(result);
            // A reply that is no object gives a null value here, so the array test below covers
            // both a malformed reply and a missing list.
            const QJsonValue list = object ? object->value(QStringLiteral("backtranslations")) : QJsonValue();
            if (!list.isArray())
                return fail(promise, clientError(QStringLiteral("Invalid backtranslation result")));
            QStringList backtranslations;
            for (const QJsonValue &value : list.toArray()) {
                // One entry that is not a string fails the whole request; skipping it would move
                // every later entry up a place.
                if (!value.isString())
                    return fail(promise, clientError(QStringLiteral("Invalid backtranslation result")));
                backtranslations << value.toString();
            }
            promise->addResult(backtranslations);
            promise->finish();
        });
    });
    return promise->future();
}

QFuture<void> ParlvaneClient::startPythonSetup()
{
    auto promise = startedPromise<void>();
    // Setup needs neither model nor key, so the request goes straight to the service without
    // sendWithKey.
    ensureConnected()->startPythonSetup([promise](const std::optional<LirnError> &error) {
        if (error)
            return fail(promise, *error);
        // A void promise has no result to add; finishing it without an exception is the success.
        promise->finish();
    });
    return promise->future();
}

QFuture<QString> ParlvaneClient::getPythonSetupStatus()
{
    auto promise = startedPromise<QString>();
    ensureConnected()->getPythonSetupStatus(
        [promise](const QString &result, const std::optional<LirnError> &error) {
            if (error)
                return fail(promise, *error);
            // The status text is handed on as received, without being parsed or checked.
            promise->addResult(result);
            promise->finish();
        });
    return promise->future();
}
