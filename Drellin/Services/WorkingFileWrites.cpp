#include "Drellin/Services/WorkingFileWrites.h"
#include "Drellin/Utilities/ApplicationEnd.h"

#include <QFileInfo>
#include <QMutexLocker>

WorkingFileWrites &WorkingFileWrites::shared()
{
    // Ends with the process, after waiting for the writes still queued: a quit right after a save
    // does not cut the save short. They are waited for as the application ends, while all they
    // may use is still there: what the process made after this is destroyed before it.
    static WorkingFileWrites writes;
    static const bool waitedForAtEnd =
        (ApplicationEnd::add(ApplicationEnd::Step::workingFileWrites, [] { shared().waitForQueued(); }),
         true);
    Q_UNUSED(waitedForAtEnd);
    return writes;
}

WorkingFileWrites::WorkingFileWrites()
{
    m_pool.setMaxThreadCount(1);
}

WorkingFileWrites::~WorkingFileWrites()
{
    // Before the members go: a write that ends marks itself done with them.
    m_pool.waitForDone();
}

std::shared_ptr<WorkingFileWrites::UnitsWritten> WorkingFileWrites::followUnitsWritten(const QString &path)
{
    auto followed = std::make_shared<UnitsWritten>(QFileInfo(path).absoluteFilePath());
    m_followed.removeIf([](const std::weak_ptr<UnitsWritten> &each) { return each.expired(); });
    m_followed.append(followed);
    return followed;
}

void WorkingFileWrites::noteUnitWritten(const QString &path, const QString &unitId)
{
    if (m_followed.isEmpty())
        return;
    const QString absolute = QFileInfo(path).absoluteFilePath();
    for (const std::weak_ptr<UnitsWritten> &each : std::as_const(m_followed)) {
        if (const std::shared_ptr<UnitsWritten> followed = each.lock();
            followed && followed->path == absolute)
            followed->insert(unitId);
    }
}

void WorkingFileWrites::afterQueued(QObject *context, std::function<void()> next)
{
    {
        QMutexLocker locker(&m_mutex);
        // Every write asked for is on disk: at once.
        if (m_done == m_queued) {
            locker.unlock();
            next();
            return;
        }
    }
    // A write of nothing: the queue hands it on in its turn.
    enqueue(context, [] {}, [next = std::move(next)] { next(); });
}

void WorkingFileWrites::waitFor(quint64 ticket)
{
    QMutexLocker locker(&m_mutex);
    while (m_done < ticket)
        m_progress.wait(&m_mutex);
}

void WorkingFileWrites::waitForQueued()
{
    waitFor(ticket());
}

bool WorkingFileWrites::takeUnheard()
{
    bool waiting = false;
    {
        QMutexLocker locker(&m_mutex);
        waiting = m_done < m_queued;
    }
    return m_unannounced.fetchAndStoreOrdered(0) > 0 || waiting;
}

void WorkingFileWrites::markDone()
{
    m_unannounced.fetchAndAddOrdered(1);
    QMutexLocker locker(&m_mutex);
    ++m_done;
    m_progress.wakeAll();
}

void WorkingFileWrites::announced()
{
    // Never below none: waitForQueued() may have counted this write already.
    for (int left = m_unannounced.loadAcquire(); left > 0; left = m_unannounced.loadAcquire()) {
        if (m_unannounced.testAndSetOrdered(left, left - 1))
            return;
    }
}
