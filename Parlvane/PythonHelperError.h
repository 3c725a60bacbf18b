#pragma once

#include "Platform/LirnError.h"

#include <QJsonValue>

#include <optional>

namespace parlvane {

// The failures of one worker request. The code is the position of the case. A worker's error
// that OpenAI's answer explains has a case of its own from `apiKeyRejected` on, so that the
// application tells these apart by the code rather than by reading the text, which may quote
// the user's documents.
class PythonHelperError : public LirnError
{
public:
    enum class Case {
        launchFailed = 0,
        ioError = 1,
        helperError = 2,
        invalidResponse = 3,
        apiKeyRejected = 4,
        creditsExhausted = 5,
        rateLimited = 6,
        serverError = 7,
        // No connection to OpenAI could be made.
        connectionFailed = 8,
        // OpenAI took the request and never answered it.
        noAnswer = 9
    };

    PythonHelperError(Case errorCase, const QString &message = {});

    Case errorCase() const { return m_case; }
    static QString errorDomain() { return QStringLiteral("Parlvane.PythonHelperError"); }

    static PythonHelperError launchFailed(const QString &message) { return {Case::launchFailed, message}; }
    static PythonHelperError ioError(const QString &message) { return {Case::ioError, message}; }
    static PythonHelperError helperError(const QString &message) { return {Case::helperError, message}; }
    // A worker's error reply: its "kind" (empty when it has none) picks the case.
    static PythonHelperError fromReply(const QString &message, const QString &kind);
    // A reply line that is not a reply of the expected shape; `line` is what the worker wrote.
    static PythonHelperError invalidResponse(const QString &line) { return {Case::invalidResponse, line}; }

private:
    Case m_case;
};

// The outcome of one worker request: the reply's "result", or the error.
struct WorkerReply
{
    QJsonValue result;
    std::optional<LirnError> error;

    static WorkerReply failure(const LirnError &error) { return {QJsonValue(), error}; }
};

} // namespace parlvane
