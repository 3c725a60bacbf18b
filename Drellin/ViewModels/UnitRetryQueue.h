#pragma once

#include "Drellin/Utilities/Language.h"
#include "Drellin/ViewModels/XLIFFUnitContext.h"

#include <QList>
#include <QString>

#include <functional>

// The units that "retry all failed" has still to start. They start as earlier retranslations
// end, so that the service never has more of them at once than the user's concurrency limit.
class UnitRetryQueue
{
public:
    struct Entry
    {
        UnitKey key;
        // The unit's row id, for a model that names units by their row.
        QString rowId;
    };
    // How many retranslations run now, and how one waiting unit is started.
    using Running = std::function<qsizetype()>;
    using Start = std::function<void(const Entry &)>;

    UnitRetryQueue(Running running, Start start);

    // Queues, in order, every unit worth another try that is not waiting already (no translation
    // at all, or judged below the threshold of the settings), then starts what the limit allows.
    void retry(const QList<XLIFFUnitContext> &units);

    // Starts waiting entries in order while fewer retranslations run than the concurrency limit
    // of the settings. The count is taken again after each start, since a start may fail its
    // checks and start nothing. Called whenever a retranslation ends.
    void pump();

    void remove(const UnitKey &unit);
    // Every waiting unit of that file and language.
    void remove(const QString &fileId, Constants::Language language);
    void clear() { m_entries.clear(); }
    bool isEmpty() const { return m_entries.isEmpty(); }

    static bool needsRetry(const XLIFFUnitContext &unit, qint64 threshold);

private:
    Running m_running;
    Start m_start;
    QList<Entry> m_entries;
};
