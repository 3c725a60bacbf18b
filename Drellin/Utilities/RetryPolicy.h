#pragma once

#include <QString>

class LirnError;

// Whether a failed request is worth repeating, and how long to wait before the next attempt.
struct RetryPolicy
{
    int maxAttempts{3};
    double baseDelay{1.0};

    static RetryPolicy defaultPolicy() { return {3, 1.0}; }

    // Failures of the key, the authorisation or a missing resource are not repeated.
    bool shouldRetry(const LirnError &error) const;
    bool shouldRetry(const QString &errorDescription) const;
    // Seconds to wait after the given attempt (1 for the first); 0 below 1.
    double delay(int attempt) const;
};
