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

    bool operator==(const TMEntry &) const = default;
};

// One unit to store.
struct TMStoreEntry
{
    QString source;
    QString target;
    int score{-1};
    QString feedback;
    QString reasoning;
    QString backTranslation;
    int attemptCount{0};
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
// for no longer. No operation reports a failure to its caller.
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
    // those name the cases of its own catalogue, which no other catalogue holds under them.
    static bool sharesByText(const QString &unitId, const QString &sourceText, const QString &targetText);

    std::optional<TMEntry> lookup(const QString &sourceText, const QString &sourceLanguage,
                                  const QString &targetLanguage);
    // The entries of the texts found, keyed by the text as given; one query per chunk of texts.
    QHash<QString, TMEntry> batchLookup(const QStringList &sourceTexts, const QString &sourceLanguage,
                                        const QString &targetLanguage);
    // Replaces the entry of the source text, except that an unjudged copy (score below 0) of the
    // text stored leaves its judgement as it is.
    void store(const QString &sourceText, const QString &targetText, const QString &sourceLanguage,
               const QString &targetLanguage, int score, const QString &feedback, const QString &reasoning,
               const QString &backTranslation, int attemptCount);
    void batchStore(const QList<TMStoreEntry> &entries, const QString &sourceLanguage,
                    const QString &targetLanguage);
    TMStats stats();
    void clearAll();
    void clear(const QString &sourceLanguage, const QString &targetLanguage);

private:
    void openDatabase(const QString &databasePath);
    void createTable();
    void migrateSchema();
    sqlite3_stmt *cachedStatement(sqlite3_stmt *&slot, const char *sql);
    void storeLocked(const QString &sourceText, const QString &targetText, const QString &sourceLanguage,
                     const QString &targetLanguage, int score, const QString &feedback,
                     const QString &reasoning, const QString &backTranslation, int attemptCount);

    QMutex m_lock;
    sqlite3 *m_db{nullptr};
    // Lookups and stores run once per unit of a job; their statements are prepared once.
    sqlite3_stmt *m_lookupStatement{nullptr};
    sqlite3_stmt *m_storeStatement{nullptr};
};
