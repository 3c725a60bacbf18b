#include "Drellin/ViewModels/UnitRetryQueue.h"

#include "Drellin/Models/Settings.h"

#include <algorithm>

UnitRetryQueue::UnitRetryQueue(Running running, Start start)
    : m_running(std::move(running))
    , m_start(std::move(start))
{}

void UnitRetryQueue::retry(const QList<XLIFFUnitContext> &units)
{
    const qint64 threshold = Settings::shared().scoreThreshold;
    for (const XLIFFUnitContext &unit : units) {
        if (!needsRetry(unit, threshold))
            continue;
        const QString id = unit.id();
        const bool waiting = std::any_of(m_entries.cbegin(), m_entries.cend(),
                                         [&id](const Entry &entry) { return entry.unitId == id; });
        if (!waiting)
            m_entries.append({unit.fileId(), unit.targetLanguage(), id});
    }
    pump();
}

void UnitRetryQueue::pump()
{
    // The settings are read only when something waits: every end of a retranslation pumps.
    if (m_entries.isEmpty())
        return;
    const qsizetype limit = qMax(1, Settings::shared().concurrencyLimit);
    while (!m_entries.isEmpty() && m_running() < limit)
        m_start(m_entries.takeFirst());
}

void UnitRetryQueue::remove(const QString &unitId)
{
    m_entries.removeIf([&unitId](const Entry &entry) { return entry.unitId == unitId; });
}

void UnitRetryQueue::remove(const QString &fileId, Constants::Language language)
{
    m_entries.removeIf(
        [&](const Entry &entry) { return entry.fileId == fileId && entry.language == language; });
}

bool UnitRetryQueue::needsRetry(const XLIFFUnitContext &unit, qint64 threshold)
{
    return unit.translatedText.isEmpty() || (unit.score >= 0 && unit.score < threshold);
}
