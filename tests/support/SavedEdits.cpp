/*
 * Turns a save into its outcome, or into a failure text when there is no outcome to read.
 */
#include "SavedEdits.h"

#include <QTest>

UnifiedReviewViewModel::SaveFailure savedOutcome(const UnifiedReviewViewModel::Save &save)
{
    if (!QTest::qWaitFor([&] { return save.isFinished(); }, 30000))
        return QStringLiteral("The save did not end");
    // A save can finish without a result, and result() needs one.
    if (save.resultCount() < 1)
        return QStringLiteral("The save ended without an outcome");
    return save.result();
}
