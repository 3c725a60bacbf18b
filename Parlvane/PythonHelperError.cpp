/*
 * Builds the errors of a worker request: a fixed domain, the case's position as the code, and a
 * sentence made from the case and the message. Construction passes through describe, so the prefix
 * depends on the case alone, while fromReply first picks the case from the kind a worker sent
 * along.
 */
#include "PythonHelperError.h"

namespace parlvane {

static QString describe(PythonHelperError::Case errorCase, const QString &message)
{
    switch (errorCase) {
    case PythonHelperError::Case::launchFailed:
        return QStringLiteral("Python launch failed: ") + message;
    case PythonHelperError::Case::ioError:
        return QStringLiteral("Python I/O error: ") + message;
    // These share one prefix, so a reader tells them apart by the code, 6 for rateLimited for
    // instance, and not by the text.
    case PythonHelperError::Case::helperError:
    case PythonHelperError::Case::apiKeyRejected:
    case PythonHelperError::Case::creditsExhausted:
    case PythonHelperError::Case::rateLimited:
    case PythonHelperError::Case::serverError:
    case PythonHelperError::Case::connectionFailed:
    case PythonHelperError::Case::noAnswer:
        return QStringLiteral("Python helper error: ") + message;
    case PythonHelperError::Case::invalidResponse:
        return QStringLiteral("The worker wrote a line that is not a reply (expected JSON with a 'result'): ") +
               (message.isEmpty() ? QStringLiteral("(an empty line)") : message);
    }
    // Reached only with a value cast from outside the enumeration; without a default label, a
    // compiler can warn when a new case has no text.
    return {};
}

PythonHelperError::PythonHelperError(Case errorCase, const QString &message)
    : LirnError(errorDomain(), int(errorCase), describe(errorCase, message))
    , m_case(errorCase)
{}

PythonHelperError PythonHelperError::fromReply(const QString &message, const QString &kind)
{
    // Matched exactly and with case: "rateLimited" gives code 6, while an empty or unknown kind
    // ends as helperError, code 2.
    static const std::pair<QLatin1String, Case> kinds[] = {
        {QLatin1String("apiKey"), Case::apiKeyRejected},
        {QLatin1String("insufficientCredits"), Case::creditsExhausted},
        {QLatin1String("rateLimited"), Case::rateLimited},
        {QLatin1String("serverError"), Case::serverError},
        {QLatin1String("connectionError"), Case::connectionFailed},
        {QLatin1String("noAnswer"), Case::noAnswer}};
    for (const auto &[name, errorCase] : kinds) {
        if (kind == name)
            return {errorCase, message};
    }
    return helperError(message);
}

} // namespace parlvane
