#pragma once

#include "Platform/LirnError.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The operations the translation service offers its clients. Every operation replies exactly
// once, with a result or an error; a reply with neither counts as the empty result.
class XPCParlvaneProtocol
{
public:
    using StringReply = std::function<void(const QString &result, const std::optional<LirnError> &error)>;
    using StringListReply =
        std::function<void(const QStringList &result, const std::optional<LirnError> &error)>;
    using ErrorReply = std::function<void(const std::optional<LirnError> &error)>;

    virtual ~XPCParlvaneProtocol() = default;

    virtual void performTranslation(const QString &sourceLanguage, const QString &targetLanguage,
                                    const QString &sourceText, const QString &parameters,
                                    const QString &model, const QString &apiKey, StringReply reply) = 0;
    virtual void performBatchTranslation(const QString &sourceLanguage, const QString &targetLanguage,
                                         const QStringList &sourceTexts, const QString &parameters,
                                         const QString &model, const QString &apiKey,
                                         StringListReply reply) = 0;
    // The job's input goes by file, however large: the service works on a copy of `xliffFile`
    // (an absolute path) made when the call arrives.
    virtual void processXLIFF(const QString &xliffFile, const QString &configJSON, StringReply reply) = 0;
    virtual void retranslateUnit(const QString &configJSON, StringReply reply) = 0;
    virtual void backtranslateTexts(const QString &configJSON, StringReply reply) = 0;
    virtual void readProgressLines(const QString &sessionId, StringReply reply) = 0;
    // The files a finished whole-file job left for the client have been read (one-way).
    virtual void releaseJob(const QString &jobId) = 0;
    virtual void startPythonSetup(ErrorReply reply) = 0;
    virtual void getPythonSetupStatus(StringReply reply) = 0;
};
