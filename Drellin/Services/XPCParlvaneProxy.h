/*
 * Declares a proxy that carries out the translation protocol over one service connection. Answers
 * come through the reply callback handed to each call rather than as return values; releaseJob()
 * alone takes none.
 */
#pragma once

#include "Drellin/XPCParlvaneProtocol.h"

#include <QJsonObject>

#include <memory>

// A forward declaration is enough, since a shared_ptr may hold an incomplete type.
class ServiceConnection;

// The remote proxy of a connection to the translation service: each operation becomes one
// call on the link, named and labelled as the service expects.
class XPCParlvaneProxy : public XPCParlvaneProtocol
{
public:
    // The connection must not be null: the operations use it without a check.
    explicit XPCParlvaneProxy(std::shared_ptr<ServiceConnection> connection);

    void performTranslation(const QString &sourceLanguage, const QString &targetLanguage,
                            const QString &sourceText, const QString &parameters, const QString &model,
                            const QString &apiKey, StringReply reply) override;
    void performBatchTranslation(const QString &sourceLanguage, const QString &targetLanguage,
                                 const QStringList &sourceTexts, const QString &parameters,
                                 const QString &model, const QString &apiKey, StringListReply reply) override;
    void processXLIFF(const QString &xliffFile, const QString &configJSON, StringReply reply) override;
    void retranslateUnit(const QString &configJSON, StringReply reply) override;
    void backtranslateTexts(const QString &configJSON, StringReply reply) override;
    void readProgressLines(const QString &sessionId, StringReply reply) override;
    void releaseJob(const QString &jobId) override;
    void startPythonSetup(ErrorReply reply) override;
    void getPythonSetupStatus(StringReply reply) override;

private:
    // Common path of the operations answered with one string.
    void callForString(const QString &method, const QJsonObject &args, StringReply reply);

    // Shared, so the connection lives at least as long as the proxy.
    std::shared_ptr<ServiceConnection> m_connection;
};
