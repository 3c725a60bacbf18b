#include "TranslationMemoryManager.h"
#include "Drellin/Utilities/ConsoleOutput.h"

#include "Drellin/Services/ApplicationSupport.h"
#include "Drellin/Utilities/ApplicationEnd.h"
#include "Drellin/Utilities/CountText.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Drellin/Utilities/XLIFFStrategies/XcStringsCatalogue.h"

#include <QCryptographicHash>
#include <QDir>
#include <QRegularExpression>
#include <QSet>

#include <sqlite3.h>

#include <sys/stat.h>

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

// The last column added. A memory of the layout before gains it in the transaction that marks the
// entries it holds that no job wrote: those without a judgement and without an attempt, which only
// the user's saves and the texts a document brought along stored.
const char *const approvedColumn = "approved";
const char *const approveUnjudgedSql =
    "UPDATE translation_memory SET approved = 1 WHERE score < 0 AND attempt_count = 0";

// Whether the entries of a memory were judged: a layout without this column holds none.
const char *const judgedColumn = "attempt_count";

// The version of the layout's meaning, kept as the database's user version. Version 1 approves
// only the user's own texts: the version before also approved each retranslation a user asked
// for, a model's answer, which a judge score or an attempt count tells from a text saved by hand.
constexpr int layoutVersion = 1;
const char *const unapproveAnswersSql =
    "UPDATE translation_memory SET approved = 0 WHERE approved AND (score >= 0 OR attempt_count > 0)";

// The columns added to the first layout, in the order they were added and a look-up reads them,
// each with its definition and the value it has in a memory whose layout lacks it.
struct AddedColumn
{
    const char *name;
    const char *definition;
    const char *fallback;
};
const AddedColumn addedColumns[] = {
    {"score", "INTEGER NOT NULL DEFAULT -1", "-1"},
    {"feedback", "TEXT NOT NULL DEFAULT ''", "''"},
    {"reasoning", "TEXT NOT NULL DEFAULT ''", "''"},
    {"back_translation", "TEXT NOT NULL DEFAULT ''", "''"},
    {"attempt_count", "INTEGER NOT NULL DEFAULT 0", "0"},
    {approvedColumn, "INTEGER NOT NULL DEFAULT 0", "0"},
};

const char *const indexSql = "SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = 'idx_tm_lookup'";
const char *const versionSql = "PRAGMA user_version";

// Keys asked for in one query: far below SQLite's limit of bound values, and short enough that a
// caller on another thread holds the database for a moment only.
constexpr qsizetype keysPerQuery = 500;
// Units stored in one transaction: each commit waits for the disk, so more than a query's keys.
constexpr qsizetype entriesPerStore = 2000;

// How long a store or a look-up waits for another connection (another window, another instance)
// to let go of the database before it fails, looking again at this interval.
constexpr int busyWaitMs = 3000;
constexpr int busyStepMs = 50;

QByteArray makeStoreSql()
{
    // An unjudged copy of the text stored (a unit kept as it was, a text the user saved as the
    // memory has it) keeps the judgement of that text.
    QByteArray judgement;
    for (const char *column : {"score", "feedback", "reasoning", "back_translation", "attempt_count"}) {
        judgement +=
            QByteArray("    ") + column +
            " = CASE WHEN translation_memory.target_text = excluded.target_text AND excluded.score < 0"
            " THEN translation_memory." +
            column + " ELSE excluded." + column + " END,\n";
    }
    return "INSERT INTO translation_memory (source_language, target_language, source_text, source_hash, "
           "target_text, score, feedback, reasoning, back_translation, attempt_count, approved, use_count)\n"
           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1)\n"
           "ON CONFLICT(source_language, target_language, source_hash) DO UPDATE SET\n"
           "    target_text = excluded.target_text,\n" +
           judgement +
           "    approved = excluded.approved,\n"
           "    updated_at = julianday('now'),\n"
           "    use_count = use_count + 1\n"
           // The user's approved text stays until they approve another; of the rest, an unjudged
           // copy leaves the row as it is.
           "WHERE excluded.approved OR (NOT translation_memory.approved AND (excluded.score >= 0\n"
           "    OR translation_memory.score < 0 OR translation_memory.target_text <> excluded.target_text))";
}

const QByteArray &storeSql()
{
    static const QByteArray sql = makeStoreSql();
    return sql;
}

const char *const forgetSql = "DELETE FROM translation_memory\n"
                              "WHERE source_language = ? AND target_language = ? AND source_hash = ?\n"
                              "    AND target_text = ? AND NOT approved";

// What went wrong, as the settings and the console tell it.
QString inUserWords(int code)
{
    switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("another program is using it");
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return QStringLiteral("its file is damaged");
    case SQLITE_FULL:
        return QStringLiteral("the disk is full");
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return QStringLiteral("its file may not be changed");
    case SQLITE_CANTOPEN:
        return QStringLiteral("its file cannot be opened");
    case SQLITE_IOERR:
        return QStringLiteral("its file could not be read or written");
    default:
        // SQLite's own words are for the log.
        return QStringLiteral("its file could not be used");
    }
}

bool isHeld(int code)
{
    return (code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED;
}

// A failure that passes once the file may be written again, or is gone and made again: what met it
// waits to be stored.
bool passes(int code)
{
    switch (code & 0xff) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_CANTOPEN:
    case SQLITE_FULL:
    case SQLITE_IOERR:
        return true;
    default:
        return false;
    }
}

bool isStorable(const TMStoreEntry &entry)
{
    return !entry.source.trimmed().isEmpty() && !entry.target.trimmed().isEmpty();
}

// The status of the file at `path`; none when there is no file.
std::optional<struct stat> fileStatus(const QString &path)
{
    struct stat info{};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return info;
}

// The bytes of a file compared to find it changed: its first page as SQLite writes it by default,
// with the database's header and layout.
constexpr qint64 comparedBytes = 4096;

// What the file at `path` is, down to what writing it in place changes (a backup copied over it):
// its identity, its size, its times to the nanosecond and its first bytes, which tell a copy apart
// even when it has the same size and was made within one tick of the clock; none when there is no
// file.
std::optional<QByteArray> fileState(const QString &path)
{
    const std::optional<struct stat> info = fileStatus(path);
    if (!info)
        return std::nullopt;
    QByteArray state;
    for (const qint64 value :
         {qint64(info->st_dev), qint64(info->st_ino), qint64(info->st_size), qint64(info->st_mtim.tv_sec),
          qint64(info->st_mtim.tv_nsec), qint64(info->st_ctim.tv_sec), qint64(info->st_ctim.tv_nsec)})
        state.append(reinterpret_cast<const char *>(&value), sizeof value);
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        state += file.read(comparedBytes);
    return state;
}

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

// The entry of a row whose columns, from `first` on, are those of a look-up.
TMEntry entryAt(sqlite3_stmt *statement, int first)
{
    return TMEntry{columnText(statement, first),
                   sqlite3_column_int(statement, first + 1),
                   columnText(statement, first + 2),
                   columnText(statement, first + 3),
                   columnText(statement, first + 4),
                   sqlite3_column_int(statement, first + 5),
                   sqlite3_column_int(statement, first + 6) != 0};
}

// Finalises a one-off statement whichever way the caller leaves.
struct Statement
{
    sqlite3_stmt *handle{nullptr};
    Statement(sqlite3 *db, const char *sql) { sqlite3_prepare_v2(db, sql, -1, &handle, nullptr); }
    ~Statement() { sqlite3_finalize(handle); }
    explicit operator bool() const { return handle != nullptr; }
};

QStringList sortedReferences(const QString &text)
{
    QStringList names = XcStringsCatalogue::substitutionReferences(text);
    names.sort();
    return names;
}

// The placeholders of a text as a translation must keep them: substitutions and their argument,
// printf and platform format specifiers, {{name}}, {name}, {0}, ${name} and $(NAME).
QStringList placeholdersOf(const QString &text)
{
    static const QRegularExpression placeholder(
        QStringLiteral("%(?:\\d+\\$)?#@[^@]*@|%arg"
                       "|%(?:\\d+\\$)?[-+0#]*(?:\\d+|\\*)?(?:\\.(?:\\d+|\\*))?(?:hh|h|ll|l|L|z|j|t|q)?[@"
                       "dDiuUxXoOfFeEgGcCsSpaA%]"
                       "|\\{\\{[^{}]*\\}\\}"
                       "|(?<!\\{)\\{(?:[A-Za-z_][\\w.\\-]*|\\d+)?\\}(?!\\})"
                       "|\\$\\{[^{}]+\\}|\\$\\([A-Za-z_]\\w*\\)"));
    QStringList found;
    for (const QRegularExpressionMatch &match : placeholder.globalMatch(text))
        found.append(match.captured());
    return found;
}

// Whether the translation spells each placeholder it shares with the source, letter case aside,
// as the source does.
bool keepsPlaceholderSpelling(const QString &source, const QString &translation)
{
    const QStringList own = placeholdersOf(source);
    QSet<QString> folded;
    for (const QString &name : own)
        folded.insert(name.toLower());
    for (const QString &name : placeholdersOf(translation)) {
        if (!own.contains(name) && folded.contains(name.toLower()))
            return false;
    }
    return true;
}

} // namespace

TranslationMemoryManager &TranslationMemoryManager::shared()
{
    static TranslationMemoryManager manager(defaultDatabasePath());
    // Finished as the application ends, after everything that may still hand it a store, while
    // all its uses may read is still there: what the process made after the memory is destroyed
    // before it.
    static const bool finishedAtEnd =
        (ApplicationEnd::add(ApplicationEnd::Step::memory, [] { shared().finish(); }), true);
    Q_UNUSED(finishedAtEnd);
    return manager;
}

QString TranslationMemoryManager::defaultDatabasePath()
{
    return QDir(ApplicationSupport::directory()).filePath(QStringLiteral("translation_memory.db"));
}

TranslationMemoryManager::TranslationMemoryManager(const QString &databasePath)
    : m_path(databasePath)
{
    m_turns.setMaxThreadCount(1);
}

TranslationMemoryManager::~TranslationMemoryManager()
{
    finish();
}

void TranslationMemoryManager::finish()
{
    if (std::exchange(m_finished, true))
        return;
    // What came after the quit's last try is tried too; what still waits goes with the process:
    // the quit said what it could not store, and nothing claims it stored.
    storeBeforeQuit();
    // Closed under the lock: a use still running on another thread ends its chunk first.
    const QMutexLocker locker(&m_lock);
    if (!m_waiting.isEmpty())
        printLine(QStringLiteral("[TM] %1 not stored before the application quit, the first of \"%2\"")
                      .arg(CountText::of(waitingLocked(), QStringLiteral("translation was"),
                                         QStringLiteral("translations were")),
                           m_waiting.constFirst().entries.constFirst().source));
    closeDatabase();
}

QString TranslationMemoryManager::storeBeforeQuit()
{
    m_hurried = true;
    m_turns.waitForDone();
    storeWaiting();
    m_hurried = false;
    const QMutexLocker locker(&m_lock);
    const qsizetype count = waitingLocked();
    if (count == 0)
        return {};
    const QMutexLocker noticeLocker(&m_noticeLock);
    const QString reason = m_openFailure.isEmpty() ? m_storeFailure : m_openFailure;
    const qsizetype corrections = m_waitingCorrections;
    QString what = CountText::of(count, QStringLiteral("translation"));
    if (corrections == count)
        what = CountText::of(count, QStringLiteral("correction you saved"),
                             QStringLiteral("corrections you saved"));
    else if (corrections == 1)
        what += QStringLiteral(", one of them a correction you saved,");
    else if (corrections > 1)
        what += QStringLiteral(", %1 of them corrections you saved,").arg(corrections);
    return QStringLiteral("%1 %2 not stored in the translation memory yet%3.")
        .arg(what, count == 1 ? QStringLiteral("is") : QStringLiteral("are"),
             reason.isEmpty() ? QString() : QStringLiteral(": ") + reason);
}

void TranslationMemoryManager::inTurn(std::function<void()> use)
{
    m_turns.start(std::move(use));
}

int TranslationMemoryManager::heldWaits() const
{
    const QMutexLocker locker(&m_noticeLock);
    return m_heldWaits;
}

void TranslationMemoryManager::closeDatabase()
{
    sqlite3_finalize(std::exchange(m_lookupStatement, nullptr));
    sqlite3_finalize(std::exchange(m_storeStatement, nullptr));
    sqlite3_close(std::exchange(m_db, nullptr));
    m_columns.clear();
    m_version = 0;
    m_upToDate = false;
    m_reopen = false;
    m_skipping = false;
    m_heldReads = m_heldWrites = false;
}

bool TranslationMemoryManager::isOpen()
{
    const QMutexLocker locker(&m_lock);
    return openLocked() == Use::all;
}

TranslationMemoryManager::Use TranslationMemoryManager::openLocked()
{
    // A file deleted or replaced meanwhile (a user resetting the memory) is not used through the
    // connection to the one that went: it is opened anew, and made again when it is gone.
    if (m_db) {
        const std::optional<struct stat> status = fileStatus(m_path);
        if (!status || quint64(status->st_dev) != m_device || quint64(status->st_ino) != m_inode) {
            printLine(QStringLiteral("[TM] The memory's file was deleted or replaced; it is opened again"));
            closeDatabase();
        } else if (m_reopen) {
            // A connection SQLite opened for reading only stays so: the file may be writable now.
            closeDatabase();
        }
    }
    if (m_upToDate)
        return Use::all;
    if (!m_db && !m_openFailure.isEmpty()) {
        // A file that could not be used is left as it is; once it is gone (the user deleted it) or
        // has changed in any way (a backup copied over it, or renamed over it), the memory is
        // opened, or made, again.
        if (fileState(m_path) == m_failedFile)
            return Use::none;
        printLine(QStringLiteral(
            "[TM] The memory's file that could not be used is gone or has changed; it is opened again"));
        const QMutexLocker locker(&m_noticeLock);
        m_openFailure.clear();
    }
    if (!m_db && !openDatabase())
        return Use::none;
    QString message;
    const int upgraded = upgradeLayout(message);
    noteOutcome(upgraded, true);
    if (upgraded == SQLITE_OK) {
        m_upToDate = true;
        m_upgradeFailure = 0;
        m_upgradeError.clear();
        return Use::all;
    }
    if (isHeld(upgraded) || (upgraded & 0xff) == SQLITE_READONLY) {
        // Read as it is meanwhile, and tried again at the next use, which finds the memory as soon
        // as the other program lets go or the file may be written.
        if (std::exchange(m_upgradeFailure, upgraded) != upgraded)
            printLine(QStringLiteral("[TM] The memory cannot be brought to this layout yet; it is read as it "
                                     "is and tried again at its next use: ") +
                      message);
        m_upgradeError = message;
        return m_columns.isEmpty() ? Use::none : Use::read;
    }
    // A file that is no database is left as it is, and the memory goes without it rather than fail
    // each look-up and store.
    printLine(QStringLiteral("[TM] Table creation error: ") + message);
    {
        const QMutexLocker locker(&m_noticeLock);
        m_openFailure = inUserWords(upgraded);
    }
    closeDatabase();
    m_failedFile = fileState(m_path);
    return Use::none;
}

bool TranslationMemoryManager::openDatabase()
{
    FileAccess::makePrivateFolder(QFileInfo(m_path).absolutePath());
    sqlite3 *db = nullptr;
    const QByteArray path = QFile::encodeName(m_path);
    const int opened = sqlite3_open(path.constData(), &db);
    if (opened != SQLITE_OK) {
        // The file is left as it is: a memory that cannot be opened is reported, never replaced.
        printLine(QStringLiteral("[TM] Failed to open database at ") + m_path);
        sqlite3_close(db);
        m_failedFile = fileState(m_path);
        const QMutexLocker locker(&m_noticeLock);
        m_openFailure = inUserWords(opened);
        return false;
    }
    sqlite3_busy_handler(db, &TranslationMemoryManager::waitForOthers, this);
    // The memory holds the user's texts: theirs alone. SQLite gives its journals the same mode. A
    // file the user made read-only stays so.
    QFile::setPermissions(m_path, QFile::permissions(m_path) & (QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    m_db = db;
    const std::optional<struct stat> status = fileStatus(m_path);
    m_device = status ? quint64(status->st_dev) : 0;
    m_inode = status ? quint64(status->st_ino) : 0;
    return true;
}

int TranslationMemoryManager::upgradeLayout(QString &error)
{
    const auto failed = [&] {
        error = QString::fromUtf8(sqlite3_errmsg(m_db));
        return sqlite3_extended_errcode(m_db);
    };
    QSet<QString> columns;
    bool indexed = false;
    {
        Statement info(m_db, "PRAGMA table_info(translation_memory)");
        int stepped = info ? sqlite3_step(info.handle) : sqlite3_extended_errcode(m_db);
        for (; stepped == SQLITE_ROW; stepped = sqlite3_step(info.handle)) {
            if (sqlite3_column_type(info.handle, 1) != SQLITE_NULL)
                columns.insert(columnText(info.handle, 1));
        }
        if (stepped != SQLITE_DONE)
            return failed();
        Statement index(m_db, indexSql);
        stepped = index ? sqlite3_step(index.handle) : sqlite3_extended_errcode(m_db);
        if (stepped != SQLITE_ROW && stepped != SQLITE_DONE)
            return failed();
        indexed = stepped == SQLITE_ROW;
        Statement version(m_db, versionSql);
        if (!version || sqlite3_step(version.handle) != SQLITE_ROW)
            return failed();
        m_version = sqlite3_column_int(version.handle, 0);
    }
    keepColumns(columns);
    const bool complete =
        std::all_of(std::begin(addedColumns), std::end(addedColumns),
                    [&](const AddedColumn &added) { return columns.contains(QLatin1String(added.name)); });
    if (complete && indexed && m_version >= layoutVersion)
        return SQLITE_OK;

    // Every entry stays; the columns are added, those of the user's own marked and a model's
    // answers unmarked, or nothing is done. The write lock is taken at once, so that a memory
    // another program holds is waited for once.
    const auto run = [this](const char *sql) {
        return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    };
    bool done = run("BEGIN IMMEDIATE") && run(schemaScript);
    for (const AddedColumn &added : addedColumns) {
        if (done && !columns.contains(QLatin1String(added.name)))
            done = run(QByteArray(QByteArray("ALTER TABLE translation_memory ADD COLUMN ") + added.name +
                                  ' ' + added.definition)
                           .constData());
    }
    if (done && !columns.contains(QLatin1String(approvedColumn)) &&
        columns.contains(QLatin1String(judgedColumn)))
        done = run(approveUnjudgedSql);
    if (done)
        done = run(unapproveAnswersSql) &&
               run(QByteArray("PRAGMA user_version = " + QByteArray::number(layoutVersion)).constData());
    if (done && run("COMMIT")) {
        for (const AddedColumn &added : addedColumns)
            columns.insert(QLatin1String(added.name));
        m_version = layoutVersion;
        keepColumns(columns);
        return SQLITE_OK;
    }
    const int failure = failed();
    run("ROLLBACK");
    return failure;
}

void TranslationMemoryManager::keepColumns(const QSet<QString> &columns)
{
    // A look-up prepared for another layout reads it otherwise.
    m_columns = columns;
    sqlite3_finalize(std::exchange(m_lookupStatement, nullptr));
}

QByteArray TranslationMemoryManager::entryColumns() const
{
    const auto has = [this](const char *column) { return m_columns.contains(QLatin1String(column)); };
    QByteArray list = "target_text";
    for (const AddedColumn &added : addedColumns) {
        QByteArray column = has(added.name) ? added.name : added.fallback;
        // A memory not yet brought to this layout is read as the layout would mark it: only the
        // user's own texts approved.
        if (qstrcmp(added.name, approvedColumn) == 0 && m_version < layoutVersion && has("score") && has(judgedColumn))
            column = has(approvedColumn) ? "(approved AND score < 0 AND attempt_count = 0)"
                                         : "(score < 0 AND attempt_count = 0)";
        list += ", " + column;
    }
    return list;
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
           sortedReferences(sourceText) == sortedReferences(targetText) &&
           keepsPlaceholderSpelling(sourceText, targetText);
}

QString TranslationMemoryManager::hash(const QString &text)
{
    // Qt's own digest, which still works while the process ends: what waits is stored then too.
    return QString::fromLatin1(
        QCryptographicHash::hash(text.trimmed().toLower().toUtf8(), QCryptographicHash::Sha256).toHex());
}

std::optional<TMEntry> TranslationMemoryManager::lookup(const QString &sourceText,
                                                        const QString &sourceLanguage,
                                                        const QString &targetLanguage)
{
    const QString key = hash(sourceText);
    // What was handed over or waited is stored first, so that it is found.
    m_turns.waitForDone();
    storeWaiting();
    const QMutexLocker locker(&m_lock);
    if (openLocked() == Use::none)
        return std::nullopt;
    // Made once for the columns the table has.
    QByteArray sql;
    if (!m_lookupStatement)
        sql = "SELECT " + entryColumns() +
              "\nFROM translation_memory\n"
              "WHERE source_language = ? AND target_language = ? AND source_hash = ?\n"
              "LIMIT 1";
    sqlite3_stmt *statement = cachedStatement(m_lookupStatement, sql.constData());
    if (!statement) {
        noteOutcome(sqlite3_errcode(m_db), false);
        return std::nullopt;
    }
    bindText(statement, 1, sourceLanguage);
    bindText(statement, 2, targetLanguage);
    bindText(statement, 3, key);
    std::optional<TMEntry> entry;
    const int stepped = sqlite3_step(statement);
    noteOutcome(stepped == SQLITE_ROW || stepped == SQLITE_DONE ? SQLITE_OK : stepped, false);
    if (stepped == SQLITE_ROW && sqlite3_column_type(statement, 0) != SQLITE_NULL)
        entry = entryAt(statement, 0);
    sqlite3_reset(statement);
    return entry;
}

QHash<QString, TMEntry> TranslationMemoryManager::batchLookup(const QStringList &sourceTexts,
                                                              const QString &sourceLanguage,
                                                              const QString &targetLanguage)
{
    QHash<QString, TMEntry> found;
    m_turns.waitForDone();
    storeWaiting();
    // Texts that share a key are asked for once.
    QHash<QString, QStringList> textsByKey;
    for (const QString &text : sourceTexts)
        textsByKey[hash(text)].append(text);
    const QStringList keys = textsByKey.keys();
    for (qsizetype start = 0; start < keys.size(); start += keysPerQuery) {
        const qsizetype count = std::min(keysPerQuery, keys.size() - start);
        const QMutexLocker locker(&m_lock);
        if (openLocked() == Use::none)
            return found;
        const QByteArray sql = "SELECT source_hash, " + entryColumns() +
                               "\nFROM translation_memory\n"
                               "WHERE source_language = ? AND target_language = ? AND source_hash IN (" +
                               QByteArray("?,").repeated(count - 1) + "?)";
        const Statement statement(m_db, sql.constData());
        if (!statement) {
            noteOutcome(sqlite3_errcode(m_db), false);
            return found;
        }
        bindText(statement.handle, 1, sourceLanguage);
        bindText(statement.handle, 2, targetLanguage);
        for (qsizetype n = 0; n < count; ++n)
            bindText(statement.handle, int(n) + 3, keys.at(start + n));
        int stepped = sqlite3_step(statement.handle);
        for (; stepped == SQLITE_ROW; stepped = sqlite3_step(statement.handle)) {
            if (sqlite3_column_type(statement.handle, 1) == SQLITE_NULL)
                continue;
            const TMEntry entry = entryAt(statement.handle, 1);
            for (const QString &text : textsByKey.value(columnText(statement.handle, 0)))
                found.insert(text, entry);
        }
        noteOutcome(stepped == SQLITE_DONE ? SQLITE_OK : stepped, false);
        if (stepped != SQLITE_DONE)
            return found;
    }
    return found;
}

void TranslationMemoryManager::store(const QString &sourceText, const QString &targetText,
                                     const QString &sourceLanguage, const QString &targetLanguage, int score,
                                     const QString &feedback, const QString &reasoning,
                                     const QString &backTranslation, int attemptCount)
{
    batchStore({{sourceText, targetText, score, feedback, reasoning, backTranslation, attemptCount}},
               sourceLanguage, targetLanguage);
}

void TranslationMemoryManager::approve(TMStoreEntry entry, const QString &sourceLanguage,
                                       const QString &targetLanguage)
{
    entry.approved = true;
    batchStore({entry}, sourceLanguage, targetLanguage);
}

int TranslationMemoryManager::storeLocked(const TMStoreEntry &entry, const QString &sourceLanguage,
                                          const QString &targetLanguage)
{
    sqlite3_stmt *statement = cachedStatement(m_storeStatement, storeSql().constData());
    if (!statement)
        return sqlite3_errcode(m_db);
    bindText(statement, 1, sourceLanguage);
    bindText(statement, 2, targetLanguage);
    bindText(statement, 3, entry.source);
    bindText(statement, 4, hash(entry.source));
    bindText(statement, 5, entry.target);
    sqlite3_bind_int(statement, 6, entry.score);
    bindText(statement, 7, entry.feedback);
    bindText(statement, 8, entry.reasoning);
    bindText(statement, 9, entry.backTranslation);
    sqlite3_bind_int(statement, 10, entry.attemptCount);
    sqlite3_bind_int(statement, 11, entry.approved ? 1 : 0);
    const int stepped = sqlite3_step(statement);
    sqlite3_reset(statement);
    return stepped;
}

int TranslationMemoryManager::storeChunk(const QList<TMStoreEntry> &entries, qsizetype start, qsizetype end,
                                         const QString &sourceLanguage, const QString &targetLanguage,
                                         QString &error)
{
    // The write lock is taken at once, so that a database another program holds is waited for
    // once, not once for each entry.
    int result = sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (result != SQLITE_OK) {
        error = QString::fromUtf8(sqlite3_errmsg(m_db));
        return sqlite3_extended_errcode(m_db);
    }
    for (qsizetype n = start; n < end && result == SQLITE_OK; ++n) {
        if (storeLocked(entries.at(n), sourceLanguage, targetLanguage) != SQLITE_DONE)
            result = SQLITE_ERROR;
    }
    if (result == SQLITE_OK && sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK)
        return SQLITE_OK;
    error = QString::fromUtf8(sqlite3_errmsg(m_db));
    result = sqlite3_extended_errcode(m_db);
    // Nothing of a chunk that failed part way stays, and the connection is left without a
    // transaction.
    sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    return result;
}

int TranslationMemoryManager::writableLocked(QString &error)
{
    if (openLocked() == Use::all)
        return SQLITE_OK;
    if (!m_openFailure.isEmpty())
        return SQLITE_CANTOPEN;
    error = m_upgradeError;
    return m_upgradeFailure;
}

int TranslationMemoryManager::waitForOthers(void *manager, int tries)
{
    auto *self = static_cast<TranslationMemoryManager *>(manager);
    if (self->m_skipping || self->m_hurried || tries * busyStepMs >= busyWaitMs)
        return 0;
    if (tries == 0) {
        const QMutexLocker locker(&self->m_noticeLock);
        ++self->m_heldWaits;
    }
    sqlite3_sleep(busyStepMs);
    return 1;
}

void TranslationMemoryManager::noteOutcome(int code, bool wrote)
{
    if ((code & 0xff) == SQLITE_READONLY)
        m_reopen = true;
    bool &held = wrote ? m_heldWrites : m_heldReads;
    if (isHeld(code)) {
        // This use waited its full time in vain: the next ones try once without waiting.
        held = true;
        m_skipping = true;
    } else if (code == SQLITE_OK) {
        held = false;
    }
    if (!m_heldReads && !m_heldWrites)
        m_skipping = false;
    setHeld(m_heldReads || m_heldWrites);
}

void TranslationMemoryManager::countWaitingLocked()
{
    qsizetype corrections = 0;
    for (const Waiting &waiting : std::as_const(m_waiting))
        corrections += std::count_if(waiting.entries.cbegin(), waiting.entries.cend(),
                                     [](const TMStoreEntry &entry) { return entry.approved; });
    const QMutexLocker locker(&m_noticeLock);
    m_waitingCorrections = corrections;
}

qsizetype TranslationMemoryManager::waitingLocked() const
{
    qsizetype count = 0;
    for (const Waiting &waiting : m_waiting)
        count += waiting.entries.size();
    return count;
}

void TranslationMemoryManager::batchStore(const QList<TMStoreEntry> &entries, const QString &sourceLanguage,
                                          const QString &targetLanguage)
{
    QList<TMStoreEntry> storable;
    std::copy_if(entries.cbegin(), entries.cend(), std::back_inserter(storable), isStorable);
    if (!storable.isEmpty()) {
        const QMutexLocker locker(&m_lock);
        m_waiting.append({sourceLanguage, targetLanguage, std::move(storable)});
        countWaitingLocked();
    }
    storeWaiting();
}

bool TranslationMemoryManager::storeWaiting()
{
    // One transaction per chunk: a job's store on another thread leaves the database free in
    // between, so that another caller waits for one chunk at most.
    for (;;) {
        const QMutexLocker locker(&m_lock);
        if (m_waiting.isEmpty())
            return true;
        QString error;
        int failure = writableLocked(error);
        Waiting &first = m_waiting.first();
        const qsizetype end = std::min(entriesPerStore, first.entries.size());
        if (failure == SQLITE_OK)
            failure = storeChunk(first.entries, 0, end, first.sourceLanguage, first.targetLanguage, error);
        noteOutcome(failure, true);
        if (failure == SQLITE_OK) {
            first.entries.remove(0, end);
            if (first.entries.isEmpty())
                m_waiting.removeFirst();
            if (m_waiting.isEmpty())
                setStoreFailure(QString());
            countWaitingLocked();
            continue;
        }
        // A memory that cannot be opened says why it cannot.
        const QString reason = m_openFailure.isEmpty() ? inUserWords(failure) : m_openFailure;
        setStoreFailure(reason);
        const QString firstSource = first.entries.constFirst().source;
        if (passes(failure)) {
            // Kept, and stored by the next use that can write.
            printLine(
                QStringLiteral("[TM] %1 to be stored once the memory can be written, the first of \"%2\": %3")
                    .arg(CountText::of(waitingLocked(), QStringLiteral("translation waits"),
                                       QStringLiteral("translations wait")),
                         firstSource, error.isEmpty() ? reason : error));
            return false;
        }
        // What failed for itself would fail again: it goes, and what waits behind it stays.
        const qsizetype count = first.entries.size();
        m_waiting.removeFirst();
        countWaitingLocked();
        if (count == 1)
            printLine(QStringLiteral("[TM] The translation of \"%1\" was not stored: %2").arg(firstSource, error));
        else
            printLine(QStringLiteral("[TM] %1 translations were not stored, the first of \"%2\": %3")
                          .arg(count)
                          .arg(firstSource, error));
        return false;
    }
}

void TranslationMemoryManager::forget(const QString &sourceText, const QString &removedText,
                                      const QString &sourceLanguage, const QString &targetLanguage)
{
    if (sourceText.trimmed().isEmpty() || removedText.trimmed().isEmpty())
        return;
    const QString key = hash(sourceText);
    {
        const QMutexLocker locker(&m_lock);
        // A machine's text that still waits to be stored goes too, or it would come back.
        for (Waiting &waiting : m_waiting) {
            if (waiting.sourceLanguage == sourceLanguage && waiting.targetLanguage == targetLanguage)
                waiting.entries.removeIf([&](const TMStoreEntry &entry) {
                    return !entry.approved && entry.target == removedText && hash(entry.source) == key;
                });
        }
        m_waiting.removeIf([](const Waiting &waiting) { return waiting.entries.isEmpty(); });
        QString error;
        const int result = writeLocked(forgetSql, {sourceLanguage, targetLanguage, key, removedText}, error);
        if (result == SQLITE_CANTOPEN && !m_openFailure.isEmpty())
            return;
        if (result != SQLITE_OK) {
            printLine(QStringLiteral("[TM] The removed translation of \"%1\" stays in the memory: %2")
                          .arg(sourceText, error));
            setStoreFailure(inUserWords(result));
            return;
        }
    }
    storeWaiting();
}

void TranslationMemoryManager::setStoreFailure(const QString &reason)
{
    const QMutexLocker locker(&m_noticeLock);
    m_storeFailure = reason;
}

QString TranslationMemoryManager::notice() const
{
    const QMutexLocker locker(&m_noticeLock);
    QString text;
    if (!m_openFailure.isEmpty())
        text = QStringLiteral("The translation memory cannot be used because %1, so no translation is reused "
                              "or stored; once its file is replaced or gone, the memory is used again.")
                   .arg(m_openFailure);
    else if (m_held)
        text = QStringLiteral(
            "Another program has the translation memory open; it will be used again once that "
            "program closes it.");
    else if (!m_storeFailure.isEmpty())
        text = QStringLiteral("The last translations could not be stored in the translation memory because %1. "
                              "Your documents keep them, and the memory takes them once it can be written.")
                   .arg(m_storeFailure);
    // The user's own texts above all: the memory does not give them back until it holds them.
    if (m_waitingCorrections > 0)
        text += QStringLiteral(" %1 you saved %2 to be stored in it.")
                    .arg(CountText::of(m_waitingCorrections, QStringLiteral("correction")),
                         m_waitingCorrections == 1 ? QStringLiteral("waits") : QStringLiteral("wait"));
    if (!m_openFailure.isEmpty())
        text += QStringLiteral(" Its file is left as it is: ") + m_path;
    return text.trimmed();
}

void TranslationMemoryManager::setHeld(bool held)
{
    const QMutexLocker locker(&m_noticeLock);
    m_held = held;
}

TMStats TranslationMemoryManager::stats()
{
    // What was handed over or waited is counted once the memory can take it.
    m_turns.waitForDone();
    storeWaiting();
    TMStats result;
    const QMutexLocker locker(&m_lock);
    // A memory another program holds has figures this one cannot read: none is made up.
    const auto unread = [&](int code) {
        noteOutcome(code, false);
        return TMStats{0, {}, false};
    };
    if (openLocked() == Use::none)
        return m_openFailure.isEmpty() ? TMStats{0, {}, false} : result;
    // Whether a hold on writing that was met is still there, for the notice shown beside the figures.
    if (m_heldWrites && m_upToDate) {
        const int probe = sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        if (probe == SQLITE_OK)
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        noteOutcome(probe, true);
    }
    {
        Statement count(m_db, "SELECT COUNT(*) FROM translation_memory");
        if (!count)
            return unread(sqlite3_errcode(m_db));
        const int stepped = sqlite3_step(count.handle);
        if (stepped != SQLITE_ROW)
            return unread(stepped);
        result.totalEntries = sqlite3_column_int(count.handle, 0);
    }
    Statement pairs(m_db, "SELECT source_language, target_language, COUNT(*) as cnt\n"
                          "FROM translation_memory\n"
                          "GROUP BY source_language, target_language\n"
                          "ORDER BY cnt DESC");
    if (!pairs)
        return unread(sqlite3_errcode(m_db));
    int stepped = sqlite3_step(pairs.handle);
    for (; stepped == SQLITE_ROW; stepped = sqlite3_step(pairs.handle)) {
        if (sqlite3_column_type(pairs.handle, 0) == SQLITE_NULL ||
            sqlite3_column_type(pairs.handle, 1) == SQLITE_NULL)
            continue;
        result.languagePairs.append(
            {columnText(pairs.handle, 0), columnText(pairs.handle, 1), sqlite3_column_int(pairs.handle, 2)});
    }
    if (stepped != SQLITE_DONE)
        return unread(stepped);
    noteOutcome(SQLITE_OK, false);
    return result;
}

int TranslationMemoryManager::writeLocked(const char *sql, const QStringList &values, QString &error)
{
    int result = writableLocked(error);
    if (result != SQLITE_OK)
        return result;
    Statement statement(m_db, sql);
    for (qsizetype n = 0; statement && n < values.size(); ++n)
        bindText(statement.handle, int(n) + 1, values.at(n));
    result = statement && sqlite3_step(statement.handle) == SQLITE_DONE ? SQLITE_OK : sqlite3_extended_errcode(m_db);
    if (result != SQLITE_OK)
        error = QString::fromUtf8(sqlite3_errmsg(m_db));
    noteOutcome(result, true);
    return result;
}

int TranslationMemoryManager::deleteLocked(const char *sql, const QString &sourceLanguage,
                                           const QString &targetLanguage)
{
    QString error;
    const int result = writeLocked(
        sql, sourceLanguage.isNull() ? QStringList() : QStringList{sourceLanguage, targetLanguage}, error);
    // A memory that cannot be used holds nothing this process can clear but what waits for it.
    if (result != SQLITE_OK && !(result == SQLITE_CANTOPEN && !m_openFailure.isEmpty())) {
        printLine(QStringLiteral("[TM] The memory was not cleared: ") + error);
        return result;
    }
    // What waited to be stored was to go with the rest.
    m_waiting.removeIf([&](const Waiting &waiting) {
        return sourceLanguage.isNull() ||
               (waiting.sourceLanguage == sourceLanguage && waiting.targetLanguage == targetLanguage);
    });
    countWaitingLocked();
    if (m_waiting.isEmpty())
        setStoreFailure(QString());
    return result;
}

void TranslationMemoryManager::clearAll()
{
    // What was handed over before goes with the rest.
    m_turns.waitForDone();
    const QMutexLocker locker(&m_lock);
    if (deleteLocked("DELETE FROM translation_memory", QString(), QString()) == SQLITE_OK)
        sqlite3_exec(m_db, "VACUUM", nullptr, nullptr, nullptr);
}

void TranslationMemoryManager::clear(const QString &sourceLanguage, const QString &targetLanguage)
{
    m_turns.waitForDone();
    const QMutexLocker locker(&m_lock);
    deleteLocked("DELETE FROM translation_memory WHERE source_language = ? AND target_language = ?",
                 sourceLanguage, targetLanguage);
}
