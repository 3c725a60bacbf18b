#pragma once

#include "Drellin/Utilities/BackgroundWork.h"

#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <QWaitCondition>

#include <functional>
#include <memory>
#include <utility>

// The writes of working files once the run has built them: saved edits, a unit's new translation
// and the end of a whole-file retranslation. They run on a thread of their own, one after another
// in the order they were asked for, so that the window's thread never waits for a file of hundreds
// of megabytes and each write starts from the file the one before it left: the user's later edit
// always lands after an earlier one. What reads the files for the user (an export, the session's
// last save) waits for the writes asked for before it. One queue serves the whole process.
class WorkingFileWrites
{
public:
    static WorkingFileWrites &shared();

    // A queue of its own, for a test of the queue itself.
    WorkingFileWrites();
    // Waits for the write that runs and those still queued before anything they use goes.
    ~WorkingFileWrites();
    WorkingFileWrites(const WorkingFileWrites &) = delete;
    WorkingFileWrites &operator=(const WorkingFileWrites &) = delete;

    // The units that writes of one unit (a saved edit, a unit's new translation) put into one
    // working file since a job read it: what the job puts back keeps them as they are, and what
    // it reports of them is not kept beside the file (read on the session's saving thread).
    class UnitsWritten
    {
    public:
        explicit UnitsWritten(QString path)
            : path(std::move(path))
        {}
        const QString path;
        QSet<QString> unitIds() const
        {
            const QMutexLocker lock(&m_mutex);
            return m_unitIds;
        }
        void insert(const QString &unitId)
        {
            const QMutexLocker lock(&m_mutex);
            m_unitIds.insert(unitId);
        }

    private:
        mutable QMutex m_mutex;
        QSet<QString> m_unitIds;
    };
    // Within a write: the units written into the working file at `path` from now on, as long as
    // what is returned is held.
    std::shared_ptr<UnitsWritten> followUnitsWritten(const QString &path);
    // Within a write: the unit `unitId` of the working file at `path` was written.
    void noteUnitWritten(const QString &path, const QString &unitId);

    // Runs `write` once every write queued before it is done, and hands its result to `deliver` on
    // the thread of `context` (dropped when the context is gone by then). Called on the window's
    // thread.
    template <typename Write, typename Deliver> void enqueue(QObject *context, Write write, Deliver deliver)
    {
        ++m_queued;
        runInBackground(
            &m_pool, context,
            [this, write = std::move(write)]() mutable {
                const Done done(*this);
                return write();
            },
            [this, deliver = std::move(deliver)](auto &&...result) mutable {
                announced();
                deliver(std::forward<decltype(result)>(result)...);
            });
    }

    // The same for a write whose end nobody waits for.
    template <typename Write> void enqueue(Write write)
    {
        ++m_queued;
        m_pool.start([this, write = std::move(write)]() mutable {
            {
                const Done done(*this);
                write();
            }
            announced();
        });
    }

    // Runs `next` on the thread of `context` once every write queued so far is done: at once when
    // they are.
    void afterQueued(QObject *context, std::function<void()> next);

    // How many writes were queued so far: waitFor() of it waits for each of them.
    quint64 ticket() const { return m_queued; }
    // Blocks until the writes counted by `ticket` are done; for threads other than the window's,
    // and for the window's thread when the application ends.
    void waitFor(quint64 ticket);
    // Blocks until every write queued so far is done.
    void waitForQueued();
    // True when a write is still to be done, or was done without its result handed on (it is
    // still to come, or its context went): whoever follows the files (the session's record) has
    // not heard of it. Counts each done write once.
    bool takeUnheard();

private:
    // Marks a write done when it leaves the queue's thread, however it ends.
    struct Done
    {
        explicit Done(WorkingFileWrites &writes)
            : writes(writes)
        {}
        ~Done() { writes.markDone(); }
        WorkingFileWrites &writes;
    };
    void markDone();
    void announced();

    QThreadPool m_pool;
    // Queued on the window's thread only.
    quint64 m_queued{0};
    QMutex m_mutex;
    QWaitCondition m_progress;
    quint64 m_done{0};
    // Writes done whose results have not reached their `deliver`.
    QAtomicInt m_unannounced{0};
    // Touched by writes only, one after another.
    QList<std::weak_ptr<UnitsWritten>> m_followed;
};
