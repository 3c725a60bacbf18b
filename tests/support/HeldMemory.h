#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <tuple>

struct sqlite3;

// Another program's hold on a translation memory's file, kept until it lets go: an open read
// transaction, a write lock over changes not committed yet, or the exclusive lock of a commit
// under way, which keeps every other reader out too.
class MemoryHold
{
public:
    enum class Kind { reading, writing, exclusive };

    MemoryHold(const QString &path, Kind kind);
    ~MemoryHold() { letGo(); }
    MemoryHold(const MemoryHold &) = delete;
    MemoryHold &operator=(const MemoryHold &) = delete;

    bool isHeld() const { return m_held; }
    void letGo();

private:
    sqlite3 *m_db{nullptr};
    bool m_held{false};
};

// A memory file of the layout before approved entries: rows of English source, German target,
// score and attempt count.
bool writeMemoryBeforeApproval(const QString &path,
                               const QList<std::tuple<QByteArray, QByteArray, int, int>> &rows);
// A memory file of the version that also approved the retranslations a user asked for: rows of
// English source, German target, score, attempt count and approval.
bool writeMemoryApprovingRetranslations(const QString &path,
                                        const QList<std::tuple<QByteArray, QByteArray, int, int, bool>> &rows);
