/*
 * Judges from an error's text whether repeating a request could help, and computes the growing
 * wait between attempts. Neither step looks at maxAttempts.
 */
#include "RetryPolicy.h"

#include "Platform/LirnError.h"

#include <cmath>

bool RetryPolicy::shouldRetry(const LirnError &error) const
{
    // The printable form of an error names its domain and code as well as its message.
    return shouldRetry(error.domain() + QStringLiteral(" Code=") + QString::number(error.code()) +
                       QStringLiteral(" \"") + error.description() + QLatin1Char('"'));
}

bool RetryPolicy::shouldRetry(const QString &errorDescription) const
{
    static const char *const permanent[] = {"api key",        "unauthorized",      "invalid_api_key",
                                            "authentication", "incorrect api key", "forbidden",
                                            "not found"};
    // The text is lowered once, so the phrases must be in lower case. They match anywhere,
    // including the domain and code.
    const QString text = errorDescription.toLower();
    for (const char *phrase : permanent) {
        if (text.contains(QLatin1String(phrase)))
            return false;
    }
    return true;
}

double RetryPolicy::delay(int attempt) const
{
    if (attempt < 1)
        return 0.0;
    // With a base of 1.0, attempts 1, 2 and 3 wait 1, 2 and 4 seconds.
    return baseDelay * std::pow(2.0, attempt - 1);
}
