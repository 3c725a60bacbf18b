/*
 * Prepares SQLite files that put a translation memory into awkward states: locked by another
 * connection, or written with an older table layout. MemoryHold opens its own connection and keeps
 * a transaction open on it until letGo() rolls it back. The two writers create the file from a
 * script, the second by extending what the first has made.
 */
#include "support/HeldMemory.h"

#include "Drellin/Services/TranslationMemoryManager.h"

#include <sqlite3.h>

MemoryHold::MemoryHold(const QString &path, Kind kind)
{
    if (sqlite3_open(path.toUtf8().constData(), &m_db) != SQLITE_OK)
        return;
    // A plain BEGIN takes no lock until something is read, hence the SELECT. BEGIN IMMEDIATE takes
    // the write lock at once, and the UPDATE leaves changes uncommitted behind it.
    const char *hold = kind == Kind::reading ? "BEGIN; SELECT COUNT(*) FROM translation_memory;"
                       : kind == Kind::writing
                           ? "BEGIN IMMEDIATE; UPDATE translation_memory SET use_count = use_count + 1;"
                           : "BEGIN EXCLUSIVE;";
    // Stays false when the lock was refused; the connection is still open then, and letGo() closes
    // it.
    m_held = sqlite3_exec(m_db, hold, nullptr, nullptr, nullptr) == SQLITE_OK;
}

void MemoryHold::letGo()
{
    // The pointer is cleared below, so the destructor does nothing after an explicit letGo().
    if (!m_db)
        return;
    // What the other program changed goes with it.
    sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(m_db);
    m_db = nullptr;
    m_held = false;
}

bool writeMemoryBeforeApproval(const QString &path,
                               const QList<std::tuple<QByteArray, QByteArray, int, int>> &rows)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK) {
        // SQLite can hand out a connection even when opening fails, and it has to be closed as
        // well.
        sqlite3_close(db);
        return false;
    }
    // The table is created without IF NOT EXISTS, so the path must not already hold one.
    QByteArray script =
        "CREATE TABLE translation_memory (id INTEGER PRIMARY KEY AUTOINCREMENT, source_language TEXT NOT "
        "NULL, "
        "target_language TEXT NOT NULL, source_text TEXT NOT NULL, source_hash TEXT NOT NULL, target_text "
        "TEXT "
        "NOT NULL, created_at REAL NOT NULL DEFAULT (julianday('now')), updated_at REAL NOT NULL DEFAULT "
        "(julianday('now')), use_count INTEGER NOT NULL DEFAULT 1, score INTEGER NOT NULL DEFAULT -1, "
        "feedback "
        "TEXT NOT NULL DEFAULT '', reasoning TEXT NOT NULL DEFAULT '', back_translation TEXT NOT NULL "
        "DEFAULT '', "
        "attempt_count INTEGER NOT NULL DEFAULT 0);"
        "CREATE UNIQUE INDEX idx_tm_lookup ON translation_memory(source_language, target_language, "
        "source_hash);";
    for (const auto &[source, target, score, attempts] : rows) {
        // The hash comes from the application's own function, so its lookups can find these rows.
        // Two rows with the same source share a hash, which the unique index refuses, and the
        // result is false.
        script +=
            "INSERT INTO translation_memory (source_language, target_language, source_text, source_hash, "
            "target_text, score, attempt_count) VALUES ('en-US', 'de', '" +
            source + "', '" + TranslationMemoryManager::hash(QString::fromUtf8(source)).toLatin1() + "', '" +
            target + "', " + QByteArray::number(score) + ", " + QByteArray::number(attempts) + ");";
    }
    const bool written = sqlite3_exec(db, script.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return written;
}

bool writeMemoryApprovingRetranslations(const QString &path,
                                        const QList<std::tuple<QByteArray, QByteArray, int, int, bool>> &rows)
{
    QList<std::tuple<QByteArray, QByteArray, int, int>> plain;
    // The new column starts at 0 for every row, and the updates added below set it to 1 for the
    // approved sources. The column has to come first in the script, since the updates name it.
    QByteArray approve = "ALTER TABLE translation_memory ADD COLUMN approved INTEGER NOT NULL DEFAULT 0;";
    for (const auto &[source, target, score, attempts, approved] : rows) {
        plain.append({source, target, score, attempts});
        if (approved)
            approve += "UPDATE translation_memory SET approved = 1 WHERE source_text = '" + source + "';";
    }
    if (!writeMemoryBeforeApproval(path, plain))
        return false;
    sqlite3 *db = nullptr;
    // A failed open skips the script, and the connection is closed either way.
    const bool written = sqlite3_open(path.toUtf8().constData(), &db) == SQLITE_OK &&
                         sqlite3_exec(db, approve.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return written;
}
