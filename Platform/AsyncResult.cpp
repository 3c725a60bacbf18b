/*
 * Builds each cancellation error with the same text and code 0.
 */
#include "Platform/AsyncResult.h"

CancellationError::CancellationError()
    : LirnError(QStringLiteral("Cancellation"), 0, QStringLiteral("The operation was cancelled."))
{}
