#pragma once

// The peak memory of this process and of the processes it started: the translation service
// (`parlvane`) and its workers (Python running helper.py). A peak is a process's high-water mark
// of resident memory (VmHWM in /proc/<pid>/status). A thread of its own reads the marks every
// tenth of a second and keeps the highest, so that a worker that ends before the last reading
// still counts with what it held a moment before it ended.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <unistd.h>

namespace ProcessMemory {

enum class Role { window, service, worker, other };

struct Peaks
{
    qint64 windowKiB{0};
    qint64 serviceKiB{0};
    qint64 workersKiB{0}; // every worker's own peak, added up
    qint64 largestWorkerKiB{0};
    int workers{0};

    qint64 togetherKiB() const { return windowKiB + serviceKiB + workersKiB; }
};

inline QByteArray procFile(qint64 pid, const char *name)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The high-water mark of `pid` in KiB, or 0 when it has gone.
inline qint64 highWaterKiB(qint64 pid)
{
    const QByteArray status = procFile(pid, "status");
    const qsizetype at = status.indexOf("VmHWM:");
    if (at < 0)
        return 0;
    const qsizetype end = status.indexOf('\n', at);
    return status.mid(at + 6, end - at - 6).trimmed().split(' ').value(0).toLongLong();
}

inline qint64 parentOf(qint64 pid)
{
    // "<pid> (<name>) <state> <parent> ...": the name may hold spaces, so read after its ')'.
    const QByteArray stat = procFile(pid, "stat");
    const qsizetype close = stat.lastIndexOf(')');
    return close < 0 ? 0 : stat.mid(close + 2).split(' ').value(1).toLongLong();
}

inline Role roleOf(qint64 pid)
{
    if (pid == qint64(::getpid()))
        return Role::window;
    const QList<QByteArray> arguments = procFile(pid, "cmdline").split('\0');
    if (arguments.value(0).endsWith("parlvane"))
        return Role::service;
    for (const QByteArray &argument : arguments) {
        if (argument.endsWith("helper.py"))
            return Role::worker;
    }
    return Role::other;
}

// This process and every process below it.
inline QList<qint64> processTree()
{
    QHash<qint64, qint64> parents;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isNumber = false;
        const qint64 pid = entry.toLongLong(&isNumber);
        if (isNumber)
            parents.insert(pid, parentOf(pid));
    }
    QList<qint64> tree{qint64(::getpid())};
    for (qsizetype index = 0; index < tree.size(); ++index) {
        for (auto it = parents.cbegin(); it != parents.cend(); ++it) {
            if (it.value() == tree.at(index))
                tree.append(it.key());
        }
    }
    return tree;
}

class Sampler
{
public:
    Sampler()
        : m_thread([this] { run(); })
    {
    }

    ~Sampler()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

    // Starts the peaks over: each living process's mark is set back to what it holds now
    // (writing 5 to clear_refs), and the processes seen so far are forgotten.
    void restart()
    {
        std::lock_guard lock(m_mutex);
        for (const qint64 pid : processTree()) {
            QFile clear(QStringLiteral("/proc/%1/clear_refs").arg(pid));
            if (clear.open(QIODevice::WriteOnly))
                clear.write("5");
        }
        m_marks.clear();
        sampleLocked();
    }

    // The peaks since the last restart, read once more now.
    Peaks peaks()
    {
        std::lock_guard lock(m_mutex);
        sampleLocked();
        Peaks peaks;
        for (auto it = m_marks.cbegin(); it != m_marks.cend(); ++it) {
            switch (it->role) {
            case Role::window:
                peaks.windowKiB = std::max(peaks.windowKiB, it->kib);
                break;
            case Role::service:
                peaks.serviceKiB += it->kib;
                break;
            case Role::worker:
                peaks.workersKiB += it->kib;
                peaks.largestWorkerKiB = std::max(peaks.largestWorkerKiB, it->kib);
                ++peaks.workers;
                break;
            case Role::other:
                break;
            }
        }
        return peaks;
    }

private:
    struct Mark
    {
        Role role{Role::other};
        qint64 kib{0};
    };

    void sampleLocked()
    {
        for (const qint64 pid : processTree()) {
            // Between its fork and its exec a child still reads as its parent: a mark starts
            // over when the process turns out to be something else.
            // A process that has ended (a zombie included) has no mark left to read.
            const qint64 kib = highWaterKiB(pid);
            if (kib == 0)
                continue;
            const Role role = roleOf(pid);
            auto it = m_marks.find(pid);
            if (it == m_marks.end() || it->role != role)
                it = m_marks.insert(pid, Mark{role, 0});
            it->kib = std::max(it->kib, kib);
        }
    }

    void run()
    {
        std::unique_lock lock(m_mutex);
        while (!m_stopping) {
            sampleLocked();
            m_wake.wait_for(lock, std::chrono::milliseconds(100), [this] { return m_stopping; });
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping{false};
    QHash<qint64, Mark> m_marks;
    std::thread m_thread;
};

} // namespace ProcessMemory
