#include "TranslationMemoryManager.h"
#include "Drellin/Utilities/ConsoleOutput.h"

#include "Drellin/Services/ApplicationSupport.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Drellin/Utilities/XLIFFStrategies/XcStringsCatalogue.h"

#include <QDir>
#include <QSet>

#include <openssl/evp.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>

namespace {

const char *const schemaScript = "CREATE TABLE IF NOT EXISTS translation_memory (\n"
                                 "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
                                 "    source_language TEXT NOT NULL,\n"
                                 "    target_language TEXT NOT NULL,\n"
                                 "    source_text TEXT NOT NULL,\n"
                                 "    source_hash TEXT NOT NULL,\n"
                                 "    target_text TEXT NOT NULL,\n"
                                 "    created_at REAL NOT NULL DEFAULT (julianday('now')),\n"
                                 "    updated_at REAL NOT NULL DEFAULT (julianday('now')),\n"
                                 "    use_count INTEGER NOT NULL DEFAULT 1\n"
                                 ");\n"
                                 "CREATE UNIQUE INDEX IF NOT EXISTS idx_tm_lookup\n"
                                 "    ON translation_memory(source_language, target_language, source_hash);";

struct MigrationColumn
{
    const char *name;
    const char *definition;
};

const MigrationColumn migrationColumns[] = {
    {"score", "INTEGER NOT NULL DEFAULT -1"},        {"feedback", "TEXT NOT NULL DEFAULT ''"},
    {"reasoning", "TEXT NOT NULL DEFAULT ''"},       {"back_translation", "TEXT NOT NULL DEFAULT ''"},
    {"attempt_count", "INTEGER NOT NULL DEFAULT 0"},
};

const char *const lookupSql =
    "SELECT target_text, score, feedback, reasoning, back_translation, attempt_count\n"
    "FROM translation_memory\n"
    "WHERE source_language = ? AND target_language = ? AND source_hash = ?\n"
    "LIMIT 1";

// The lookup of many keys at once; the placeholders of the keys follow.
const char *const batchLookupSql =
    "SELECT source_hash, target_text, score, feedback, reasoning, back_translation, attempt_count\n"
    "FROM translation_memory\n"
    "WHERE source_language = ? AND target_language = ? AND source_hash IN (";

// Keys asked for in one query: far below SQLite's limit of bound values, and short enough that a
// caller on another thread holds the database for a moment only.
constexpr qsizetype keysPerQuery = 500;
// Units stored in one transaction: each commit waits for the disk, so more than a query's keys.
constexpr qsizetype entriesPerStore = 2000;

const char *const storeSql =
    "INSERT INTO translation_memory (source_language, target_language, source_text, source_hash, "
    "target_text, score, feedback, reasoning, back_translation, attempt_count, use_count)\n"
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1)\n"
    "ON CONFLICT(source_language, target_language, source_hash) DO UPDATE SET\n"
    "    target_text = excluded.target_text,\n"
    "    score = excluded.score,\n"
    "    feedback = excluded.feedback,\n"
    "    reasoning = excluded.reasoning,\n"
    "    back_translation = excluded.back_translation,\n"
    "    attempt_count = excluded.attempt_count,\n"
    "    updated_at = julianday('now'),\n"
    "    use_count = use_count + 1\n"
    // A copy of the stored text without a verdict (a unit kept as it was, a text the user saved
    // unchanged) leaves the judgement of that text as it is.
    "WHERE excluded.score >= 0 OR translation_memory.score < 0\n"
    "    OR translation_memory.target_text <> excluded.target_text";

void bindText(sqlite3_stmt *statement, int index, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    sqlite3_bind_text(statement, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
}

QString columnText(sqlite3_stmt *statement, int column)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
    if (!text)
        return {};
    return QString::fromUtf8(text, sqlite3_column_bytes(statement, column));
}

// Finalises a one-off statement whichever way the caller leaves.
struct Statement
{
    sqlite3_stmt *handle{nullptr};
    Statement(sqlite3 *db, const char *sql) { sqlite3_prepare_v2(db, sql, -1, &handle, nullptr); }
    ~Statement() { sqlite3_finalize(handle); }
    explicit operator bool() const { return handle != nullptr; }
};

bool isBlankEntry(const QString &text)
{
    return text.trimmed().isEmpty();
}

QStringList sortedReferences(const QString &text)
{
    QStringList names = XcStringsCatalogue::substitutionReferences(text);
    names.sort();
    return names;
}

} // namespace

TranslationMemoryManager &TranslationMemoryManager::shared()
{
    static TranslationMemoryManager manager(defaultDatabasePath());
    return manager;
}

QString TranslationMemoryManager::defaultDatabasePath()
{
    return QDir(ApplicationSupport::directory()).filePath(QStringLiteral("translation_memory.db"));
}

TranslationMemoryManager::TranslationMemoryManager(const QString &databasePath)
{
    openDatabase(databasePath);
    createTable();
}

TranslationMemoryManager::~TranslationMemoryManager()
{
    sqlite3_finalize(m_lookupStatement);
    sqlite3_finalize(m_storeStatement);
    if (m_db)
        sqlite3_close(m_db);
}

void TranslationMemoryManager::openDatabase(const QString &databasePath)
{
    FileAccess::makePrivateFolder(QFileInfo(databasePath).absolutePath());
    sqlite3 *db = nullptr;
    const QByteArray path = QFile::encodeName(databasePath);
    if (sqlite3_open(path.constData(), &db) != SQLITE_OK) {
        // The file is left as it is: a memory that cannot be opened is reported, never replaced.
        printLine(QStringLiteral("[TM] Failed to open database at ") + databasePath);
        sqlite3_close(db);
        return;
    }
    // The memory holds the user's texts: theirs alone. SQLite gives its journals the same mode.
    QFile::setPermissions(databasePath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    m_db = db;
}

void TranslationMemoryManager::createTable()
{
    if (!m_db)
        return;
    char *message = nullptr;
    if (sqlite3_exec(m_db, schemaScript, nullptr, nullptr, &message) != SQLITE_OK && message)
        printLine(QStringLiteral("[TM] Table creation error: ") + QString::fromUtf8(message));
    sqlite3_free(message);
    migrateSchema();
}

void TranslationMemoryManager::migrateSchema()
{
    if (!m_db)
        return;
    QSet<QString> columns;
    {
        Statement info(m_db, "PRAGMA table_info(translation_memory)");
        if (info) {
            while (sqlite3_step(info.handle) == SQLITE_ROW) {
                if (sqlite3_column_type(info.handle, 1) != SQLITE_NULL)
                    columns.insert(columnText(info.handle, 1));
            }
        }
    }
    for (const MigrationColumn &column : migrationColumns) {
        if (columns.contains(QLatin1String(column.name)))
            continue;
        const QByteArray alter =
            QByteArray("ALTER TABLE translation_memory ADD COLUMN ") + column.name + ' ' + column.definition;
        sqlite3_exec(m_db, alter.constData(), nullptr, nullptr, nullptr);
    }
}

sqlite3_stmt *TranslationMemoryManager::cachedStatement(sqlite3_stmt *&slot, const char *sql)
{
    if (!slot) {
        if (sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &slot, nullptr) != SQLITE_OK) {
            sqlite3_finalize(slot);
            slot = nullptr;
        }
        return slot;
    }
    sqlite3_reset(slot);
    sqlite3_clear_bindings(slot);
    return slot;
}

bool TranslationMemoryManager::sharesByText(const QString &unitId, const QString &sourceText,
                                            const QString &targetText)
{
    return !XcStringsCatalogue::isPluralCase(unitId) &&
           sortedReferences(sourceText) == sortedReferences(targetText);
}

QString TranslationMemoryManager::hash(const QString &text)
{
    const QByteArray bytes = text.trimmed().toLower().toUtf8();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.constData(), size_t(bytes.size()), digest, &length, EVP_sha256(), nullptr);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex());
}

std::optional<TMEntry> TranslationMemoryManager::lookup(const QString &sourceText,
                                                        const QString &sourceLanguage,
                                                        const QString &targetLanguage)
{
    if (!m_db)
        return std::nullopt;
    const QString key = hash(sourceText);
    const QMutexLocker locker(&m_lock);
    sqlite3_stmt *statement = cachedStatement(m_lookupStatement, lookupSql);
    if (!statement)
        return std::nullopt;
    bindText(statement, 1, sourceLanguage);
    bindText(statement, 2, targetLanguage);
    bindText(statement, 3, key);
    std::optional<TMEntry> entry;
    if (sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_type(statement, 0) != SQLITE_NULL) {
        entry = TMEntry{columnText(statement, 0), sqlite3_column_int(statement, 1),
                        columnText(statement, 2), columnText(statement, 3),
                        columnText(statement, 4), sqlite3_column_int(statement, 5)};
    }
    sqlite3_reset(statement);
    return entry;
}

QHash<QString, TMEntry> TranslationMemoryManager::batchLookup(const QStringList &sourceTexts,
                                                              const QString &sourceLanguage,
                                                              const QString &targetLanguage)
{
    QHash<QString, TMEntry> found;
    if (!m_db)
        return found;
    // Texts that share a key are asked for once.
    QHash<QString, QStringList> textsByKey;
    for (const QString &text : sourceTexts)
        textsByKey[hash(text)].append(text);
    const QStringList keys = textsByKey.keys();
    for (qsizetype start = 0; start < keys.size(); start += keysPerQuery) {
        const qsizetype count = std::min(keysPerQuery, keys.size() - start);
        QByteArray sql = batchLookupSql;
        sql.append(QByteArray("?,").repeated(count - 1)).append("?)");
        const QMutexLocker locker(&m_lock);
        const Statement statement(m_db, sql.constData());
        if (!statement)
            return found;
        bindText(statement.handle, 1, sourceLanguage);
        bindText(statement.handle, 2, targetLanguage);
        for (qsizetype n = 0; n < count; ++n)
            bindText(statement.handle, int(n) + 3, keys.at(start + n));
        while (sqlite3_step(statement.handle) == SQLITE_ROW) {
            if (sqlite3_column_type(statement.handle, 1) == SQLITE_NULL)
                continue;
            const TMEntry entry{columnText(statement.handle, 1), sqlite3_column_int(statement.handle, 2),
                                columnText(statement.handle, 3), columnText(statement.handle, 4),
                                columnText(statement.handle, 5), sqlite3_column_int(statement.handle, 6)};
            for (const QString &text : textsByKey.value(columnText(statement.handle, 0)))
                found.insert(text, entry);
        }
    }
    return found;
}

void TranslationMemoryManager::store(const QString &sourceText, const QString &targetText,
                                     const QString &sourceLanguage, const QString &targetLanguage, int score,
                                     const QString &feedback, const QString &reasoning,
                                     const QString &backTranslation, int attemptCount)
{
    const QMutexLocker locker(&m_lock);
    storeLocked(sourceText, targetText, sourceLanguage, targetLanguage, score, feedback, reasoning,
                backTranslation, attemptCount);
}

void TranslationMemoryManager::storeLocked(const QString &sourceText, const QString &targetText,
                                           const QString &sourceLanguage, const QString &targetLanguage,
                                           int score, const QString &feedback, const QString &reasoning,
                                           const QString &backTranslation, int attemptCount)
{
    if (!m_db || isBlankEntry(sourceText) || isBlankEntry(targetText))
        return;
    const QString key = hash(sourceText);
    sqlite3_stmt *statement = cachedStatement(m_storeStatement, storeSql);
    if (!statement)
        return;
    bindText(statement, 1, sourceLanguage);
    bindText(statement, 2, targetLanguage);
    bindText(statement, 3, sourceText);
    bindText(statement, 4, key);
    bindText(statement, 5, targetText);
    sqlite3_bind_int(statement, 6, score);
    bindText(statement, 7, feedback);
    bindText(statement, 8, reasoning);
    bindText(statement, 9, backTranslation);
    sqlite3_bind_int(statement, 10, attemptCount);
    sqlite3_step(statement);
    sqlite3_reset(statement);
}

void TranslationMemoryManager::batchStore(const QList<TMStoreEntry> &entries, const QString &sourceLanguage,
                                          const QString &targetLanguage)
{
    if (!m_db)
        return;
    // One transaction per chunk: a job's store on another thread leaves the database free in
    // between, so a call from the window's thread waits for one chunk at most.
    for (qsizetype start = 0; start < entries.size(); start += entriesPerStore) {
        const qsizetype end = std::min(start + entriesPerStore, entries.size());
        const QMutexLocker locker(&m_lock);
        sqlite3_exec(m_db, "BEGIN TRANSACTION", nullptr, nullptr, nullptr);
        for (qsizetype n = start; n < end; ++n) {
            const TMStoreEntry &entry = entries.at(n);
            storeLocked(entry.source, entry.target, sourceLanguage, targetLanguage, entry.score, entry.feedback,
                        entry.reasoning, entry.backTranslation, entry.attemptCount);
        }
        sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
    }
}

TMStats TranslationMemoryManager::stats()
{
    TMStats result;
    if (!m_db)
        return result;
    const QMutexLocker locker(&m_lock);
    {
        Statement count(m_db, "SELECT COUNT(*) FROM translation_memory");
        if (count && sqlite3_step(count.handle) == SQLITE_ROW)
            result.totalEntries = sqlite3_column_int(count.handle, 0);
    }
    Statement pairs(m_db, "SELECT source_language, target_language, COUNT(*) as cnt\n"
                          "FROM translation_memory\n"
                          "GROUP BY source_language, target_language\n"
                          "ORDER BY cnt DESC");
    if (!pairs)
        return result;
    while (sqlite3_step(pairs.handle) == SQLITE_ROW) {
        if (sqlite3_column_type(pairs.handle, 0) == SQLITE_NULL ||
            sqlite3_column_type(pairs.handle, 1) == SQLITE_NULL)
            continue;
        result.languagePairs.append(
            {columnText(pairs.handle, 0), columnText(pairs.handle, 1), sqlite3_column_int(pairs.handle, 2)});
    }
    return result;
}

void TranslationMemoryManager::clearAll()
{
    if (!m_db)
        return;
    const QMutexLocker locker(&m_lock);
    sqlite3_exec(m_db, "DELETE FROM translation_memory", nullptr, nullptr, nullptr);
    sqlite3_exec(m_db, "VACUUM", nullptr, nullptr, nullptr);
}

void TranslationMemoryManager::clear(const QString &sourceLanguage, const QString &targetLanguage)
{
    if (!m_db)
        return;
    const QMutexLocker locker(&m_lock);
    Statement statement(m_db,
                        "DELETE FROM translation_memory WHERE source_language = ? AND target_language = ?");
    if (!statement)
        return;
    bindText(statement.handle, 1, sourceLanguage);
    bindText(statement.handle, 2, targetLanguage);
    sqlite3_step(statement.handle);
}
