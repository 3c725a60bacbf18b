#pragma once

#include "Platform/LirnError.h"

#include <QJsonValue>

#include <optional>

namespace parlvane {

// The failures of one worker request. The code is the position of the case.
class PythonHelperError : public LirnError
{
public:
    enum class Case { launchFailed = 0, ioError = 1, helperError = 2, invalidResponse = 3 };

    PythonHelperError(Case errorCase, const QString &message = {});

    Case errorCase() const { return m_case; }
    static QString errorDomain() { return QStringLiteral("Parlvane.PythonHelperError"); }

    static PythonHelperError launchFailed(const QString &message) { return {Case::launchFailed, message}; }
    static PythonHelperError ioError(const QString &message) { return {Case::ioError, message}; }
    static PythonHelperError helperError(const QString &message) { return {Case::helperError, message}; }
    static PythonHelperError invalidResponse() { return {Case::invalidResponse}; }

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
