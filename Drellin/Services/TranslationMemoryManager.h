#pragma once

#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <optional>

struct sqlite3;
struct sqlite3_stmt;

// A stored translation as a lookup answers it.
struct TMEntry
{
    QString targetText;
    int score{-1};
    QString feedback;
    QString reasoning;
    QString backTranslation;
    int attemptCount{0};
    // The user's own text for the source (saved in review, or a retranslation they asked for):
    // given back whatever a judge made of it.
    bool approved{false};

    bool operator==(const TMEntry &) const = default;
};

// One unit to store; a brace list may name its source and target alone.
struct TMStoreEntry
{
    QString source;
    QString target;
    int score{-1};
    QString feedback{};
    QString reasoning{};
    QString backTranslation{};
    int attemptCount{0};
    // Stored as the user's own text (approve()).
    bool approved{false};
};

struct TMLanguagePair
{
    QString source;
    QString target;
    int count{0};

    bool operator==(const TMLanguagePair &) const = default;
};

struct TMStats
{
    int totalEntries{0};
    QList<TMLanguagePair> languagePairs;
};

// Keeps every translated unit in a local SQLite database and gives it back when the same source
// text (after trimming and lower-casing) comes again for the same language pair. Callable from
// any thread: one lock guards the database for the length of a call, or of one chunk of a batch
// lookup or store, so that a job's look-ups and stores off the window's thread hold the window up
// for no longer. No operation reports a failure to its caller: a memory that cannot be opened (its
// lookups miss) or a store that fails is told on the console and by notice().
class TranslationMemoryManager
{
public:
    static TranslationMemoryManager &shared();
    // The database file in the application's support folder.
    static QString defaultDatabasePath();

    explicit TranslationMemoryManager(const QString &databasePath);
    ~TranslationMemoryManager();
    TranslationMemoryManager(const TranslationMemoryManager &) = delete;
    TranslationMemoryManager &operator=(const TranslationMemoryManager &) = delete;

    bool isOpen() const { return m_db != nullptr; }

    // 64 lowercase hexadecimal digits of the SHA-256 of the trimmed, lower-cased text.
    static QString hash(const QString &text);

    // Whether a unit's translation may be kept here and given to another unit of the same source
    // text, the only key. Not a case of a plural variation: its text depends on the number it is
    // for. Not a catalogue template that refers to substitutions by names other than its source's:
    // those name the cases of its own catalogue, which no other catalogue holds under them. Not a
    // translation that spells a placeholder of the source otherwise: sources that differ only in
    // case share a key, and "{Name}" or "%D" must not come back as another source's "{name}" or "%d".
    static bool sharesByText(const QString &unitId, const QString &sourceText, const QString &targetText);

    std::optional<TMEntry> lookup(const QString &sourceText, const QString &sourceLanguage,
                                  const QString &targetLanguage);
    // The entries of the texts found, keyed by the text as given; one query per chunk of texts.
    QHash<QString, TMEntry> batchLookup(const QStringList &sourceTexts, const QString &sourceLanguage,
                                        const QString &targetLanguage);
    // Replaces the entry of the source text, except that an unjudged copy (score below 0) of the
    // text stored leaves its judgement as it is, and that an approved entry stays as it is.
    void store(const QString &sourceText, const QString &targetText, const QString &sourceLanguage,
               const QString &targetLanguage, int score, const QString &feedback, const QString &reasoning,
               const QString &backTranslation, int attemptCount);
    // Stores the entries as store() does, each as approved or not as it says.
    void batchStore(const QList<TMStoreEntry> &entries, const QString &sourceLanguage,
                    const QString &targetLanguage);
    // A text the user wrote, or kept, for the source: its approved translation, which only the
    // next text the user approves for the source replaces. It carries its own judgement or none,
    // never that of the text it replaced.
    void approve(TMStoreEntry entry, const QString &sourceLanguage, const QString &targetLanguage);
    // The user removed `removedText` from a unit of the source: the entry goes if it holds that
    // text, so that the memory does not put it back.
    void forget(const QString &sourceText, const QString &removedText, const QString &sourceLanguage,
                const QString &targetLanguage);
    // Why the memory cannot be used, or why its last store failed, in the user's words; empty
    // while it works.
    QString notice() const;
    TMStats stats();
    void clearAll();
    void clear(const QString &sourceLanguage, const QString &targetLanguage);

private:
    void openDatabase(const QString &databasePath);
    void createTable();
    void migrateSchema();
    sqlite3_stmt *cachedStatement(sqlite3_stmt *&slot, const char *sql);
    // The SQLite result of storing one entry; SQLITE_DONE when it is stored (or left as it was).
    int storeLocked(const TMStoreEntry &entry, const QString &sourceLanguage, const QString &targetLanguage);
    // Stores the entries from `start` to `end` in one transaction: SQLITE_OK, or the SQLite error
    // (with its message in `error`) and nothing of them stored.
    int storeChunk(const QList<TMStoreEntry> &entries, qsizetype start, qsizetype end,
                   const QString &sourceLanguage, const QString &targetLanguage, QString &error);
    void setStoreFailure(const QString &reason);

    QMutex m_lock;
    sqlite3 *m_db{nullptr};
    QString m_path;
    mutable QMutex m_noticeLock;
    // Why the database could not be opened; for the life of the process.
    QString m_openFailure;
    // Why the last store failed; gone once a store succeeds.
    QString m_storeFailure;
    // Lookups and stores run once per unit of a job; their statements are prepared once.
    sqlite3_stmt *m_lookupStatement{nullptr};
    sqlite3_stmt *m_storeStatement{nullptr};
};
