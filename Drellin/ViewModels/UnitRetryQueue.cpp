/*
 * Holds a first-in, first-out list of units to retranslate: retry() filters and appends, pump()
 * hands entries to the start callback while the running count leaves room, and the removals touch
 * waiting entries only.
 */
#include "Drellin/ViewModels/UnitRetryQueue.h"

#include "Drellin/Models/Settings.h"

#include <algorithm>

UnitRetryQueue::UnitRetryQueue(Running running, Start start)
    : m_running(std::move(running))
    , m_start(std::move(start))
{}

void UnitRetryQueue::retry(const QList<XLIFFUnitContext> &units)
{
    const qint64 threshold = Settings::stored().scoreThreshold;
    for (const XLIFFUnitContext &unit : units) {
        if (!needsRetry(unit, threshold))
            continue;
        const UnitKey key = unit.key();
        const bool waiting = std::any_of(m_entries.cbegin(), m_entries.cend(),
                                         [&key](const Entry &entry) { return entry.key == key; });
        if (!waiting)
            m_entries.append({key, unit.id()});
    }
    pump();
}

void UnitRetryQueue::pump()
{
    // The settings are read only when something waits: every end of a retranslation pumps.
    if (m_entries.isEmpty())
        return;
    // A stored limit of 0 or less counts as 1; otherwise nothing could start and the queue would
    // never drain.
    const qsizetype limit = qMax(1, Settings::stored().concurrencyLimit);
    // takeFirst() removes the entry before the callback runs, so each pass shortens the list and
    // the loop ends even if no start raises the count.
    while (!m_entries.isEmpty() && m_running() < limit)
        m_start(m_entries.takeFirst());
}

void UnitRetryQueue::remove(const UnitKey &unit)
{
    m_entries.removeIf([&unit](const Entry &entry) { return entry.key == unit; });
}

void UnitRetryQueue::remove(const QString &fileId, Constants::Language language)
{
    m_entries.removeIf(
        [&](const Entry &entry) { return entry.key.fileId == fileId && entry.key.language == language; });
}

bool UnitRetryQueue::needsRetry(const XLIFFUnitContext &unit, qint64 threshold)
{
    // A negative score means not judged: with threshold 70, a translated unit at 69 is retried, at
    // 70 or -1 it is not.
    return unit.translatedText.isEmpty() || (unit.score >= 0 && unit.score < threshold);
}
