/*
 * Turns each operation into a named JSON request on the shared connection, and the JSON answer
 * back into the type its reply takes. Operations answered with a single string go through
 * callForString(); the batch, the start of the setup and the release of a job use the connection
 * directly, because their answers have another shape or are not awaited. Method names and argument
 * keys are agreed with the service, so one changed here must change there too. Errors are handed
 * to the reply, beside the value where it takes one.
 */
#include "XPCParlvaneProxy.h"

#include "Platform/ServiceConnection.h"

#include <QJsonArray>
#include <QJsonObject>

XPCParlvaneProxy::XPCParlvaneProxy(std::shared_ptr<ServiceConnection> connection)
    : m_connection(std::move(connection))
{}

// A result that is not a string, such as a number or null, arrives as an empty string without an
// error. An empty answer therefore does not by itself mean failure; the error argument does.
void XPCParlvaneProxy::callForString(const QString &method, const QJsonObject &args, StringReply reply)
{
    // The handler owns the reply and captures nothing of the proxy, so an answer may arrive after
    // the proxy is gone.
    m_connection->call(
        method, args,
        [reply = std::move(reply)](const QJsonValue &result, const std::optional<LirnError> &error) {
            if (error)
                reply(QString(), error);
            else
                reply(result.isString() ? result.toString() : QString(), std::nullopt);
        });
}

void XPCParlvaneProxy::performTranslation(const QString &sourceLanguage, const QString &targetLanguage,
                                          const QString &sourceText, const QString &parameters,
                                          const QString &model, const QString &apiKey, StringReply reply)
{
    callForString(QStringLiteral("performTranslation"),
                  {{QStringLiteral("sourceLanguage"), sourceLanguage},
                   {QStringLiteral("targetLanguage"), targetLanguage},
                   {QStringLiteral("sourceText"), sourceText},
                   {QStringLiteral("parameters"), parameters},
                   {QStringLiteral("model"), model},
                   {QStringLiteral("apiKey"), apiKey}},
                  std::move(reply));
}

void XPCParlvaneProxy::performBatchTranslation(const QString &sourceLanguage, const QString &targetLanguage,
                                               const QStringList &sourceTexts, const QString &parameters,
                                               const QString &model, const QString &apiKey,
                                               StringListReply reply)
{
    m_connection->call(
        QStringLiteral("performBatchTranslation"),
        {{QStringLiteral("sourceLanguage"), sourceLanguage},
         {QStringLiteral("targetLanguage"), targetLanguage},
         {QStringLiteral("sourceTexts"), QJsonArray::fromStringList(sourceTexts)},
         {QStringLiteral("parameters"), parameters},
         {QStringLiteral("model"), model},
         {QStringLiteral("apiKey"), apiKey}},
        [reply = std::move(reply)](const QJsonValue &result, const std::optional<LirnError> &error) {
            // toArray() gives an empty array for a result of another kind, and toString() an empty
            // string for an element that is no string. A result of ["a", 5, "b"] becomes "a", "",
            // "b": positions are kept, and the length is the result's own.
            QStringList texts;
            for (const QJsonValue &value : result.toArray())
                texts << value.toString();
            // Unlike in callForString(), the texts are passed on even beside an error, so a reply
            // looks at the error first.
            reply(texts, error);
        });
}

// configJSON travels as one string value, not as a nested object: the service receives JSON text
// inside JSON.
void XPCParlvaneProxy::processXLIFF(const QString &xliffFile, const QString &configJSON, StringReply reply)
{
    callForString(
        QStringLiteral("processXLIFF"),
        {{QStringLiteral("xliffFile"), xliffFile}, {QStringLiteral("configJSON"), configJSON}},
        std::move(reply));
}

void XPCParlvaneProxy::retranslateUnit(const QString &configJSON, StringReply reply)
{
    callForString(QStringLiteral("retranslateUnit"), {{QStringLiteral("configJSON"), configJSON}},
                  std::move(reply));
}

void XPCParlvaneProxy::backtranslateTexts(const QString &configJSON, StringReply reply)
{
    callForString(QStringLiteral("backtranslateTexts"), {{QStringLiteral("configJSON"), configJSON}},
                  std::move(reply));
}

void XPCParlvaneProxy::readProgressLines(const QString &sessionId, StringReply reply)
{
    callForString(QStringLiteral("readProgressLines"), {{QStringLiteral("sessionId"), sessionId}},
                  std::move(reply));
}

void XPCParlvaneProxy::releaseJob(const QString &jobId)
{
    // No handler is given, so the caller hears nothing of the outcome.
    m_connection->send(QStringLiteral("releaseJob"), {{QStringLiteral("jobId"), jobId}});
}

void XPCParlvaneProxy::startPythonSetup(ErrorReply reply)
{
    m_connection->call(QStringLiteral("startPythonSetup"), {},
                       [reply = std::move(reply)](const QJsonValue &, const std::optional<LirnError> &error) {
                           // The returned value is dropped: success is the absence of an error.
                           reply(error);
                       });
}

void XPCParlvaneProxy::getPythonSetupStatus(StringReply reply)
{
    callForString(QStringLiteral("getPythonSetupStatus"), {}, std::move(reply));
}
