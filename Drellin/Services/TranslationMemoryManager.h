#pragma once

#include <QHash>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <atomic>
#include <functional>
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
    // The user's own text for the source, typed and saved in review: given back whatever a judge
    // made of it.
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
    // False when the memory could not be counted (another program holds it): the figures say
    // nothing of what it holds.
    bool counted{true};
};

// Keeps every translated unit in a local SQLite database and gives it back when the same source
// text (after trimming and lower-casing) comes again for the same language pair. Callable from
// any thread: one lock guards the database for the length of a call, or of one chunk of a batch
// lookup or store, so that a job's look-ups and stores off the window's thread hold the window up
// for no longer. A call may wait a moment for another program that holds the database, so none
// is made on the window's thread; once one has waited in vain, the next ones try without waiting
// until a write gets through. No operation reports a failure to its caller: a memory that cannot
// be opened (its lookups miss) is told on the console and by notice(). What could not be stored
// (held, read-only, deleted meanwhile) is kept and stored by the next use that can write, in the
// order it came; the notice counts the user's corrections among it. A memory another program
// holds, or that may not be written, when it is brought to this layout is tried again at its
// next use; meanwhile its entries are read as far as its layout holds them, as the layout would
// have them. A file deleted meanwhile is made again at the next use; one that could not be opened
// (a damaged one) is tried again once it is gone or has changed in any way (a backup copied over
// it); what waited meanwhile is kept and stored in it.
class TranslationMemoryManager
{
public:
    static TranslationMemoryManager &shared();
    // The database file in the application's support folder.
    static QString defaultDatabasePath();

    // Opens nothing yet: the first use does.
    explicit TranslationMemoryManager(const QString &databasePath);
    ~TranslationMemoryManager();
    TranslationMemoryManager(const TranslationMemoryManager &) = delete;
    TranslationMemoryManager &operator=(const TranslationMemoryManager &) = delete;

    // Opens the memory, as any use does, and tells whether it is open and of this layout.
    bool isOpen();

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
    // Stores the entries as store() does, each as approved or not as it says, after those kept
    // from stores that failed before.
    void batchStore(const QList<TMStoreEntry> &entries, const QString &sourceLanguage,
                    const QString &targetLanguage);
    // A text the user typed and saved for the source: its approved translation, which only the
    // next text the user approves for the source replaces. It carries its own judgement or none,
    // never that of the text it replaced.
    void approve(TMStoreEntry entry, const QString &sourceLanguage, const QString &targetLanguage);
    // The user removed `removedText` from a unit of the source: a machine's entry goes if it holds
    // that text, so that the memory does not put it back. The user's approved text stays: they
    // emptied one unit, not the memory.
    void forget(const QString &sourceText, const QString &removedText, const QString &sourceLanguage,
                const QString &targetLanguage);
    // Why the memory cannot be used, or why its last store failed, in the user's words; empty
    // while it works.
    QString notice() const;
    TMStats stats();
    // Empties the memory, the entries still waiting to be stored and the uses handed over before
    // with it; a memory another program holds stays as it is, which notice() then says.
    void clearAll();
    void clear(const QString &sourceLanguage, const QString &targetLanguage);

    // Runs `use` on the memory's own thread after the uses handed over before it: for a caller
    // that must not wait for another program's hold (the working files' writes). Look-ups and
    // statistics find what was handed over before them, and clears take it; `use` itself stores
    // and forgets only.
    void inTurn(std::function<void()> use);
    // How many uses waited for another program's hold and gave up: each waited the full time.
    int heldWaits() const;
    // For the quit: tries once more to store what waits, after the uses handed over, and without
    // waiting for another program's hold; what still waits, in the user's words, or empty.
    QString storeBeforeQuit();
    // At the process's end: tries what waits once more, says what is left, and closes the memory;
    // once.
    void finish();

private:
    // How far the memory can be used: not at all (it cannot be opened, or another program holds
    // it so that not even its layout can be read), for reading its entries only (another program
    // holds it, or its file may not be written, while it is not of this layout yet), or for
    // everything.
    enum class Use { none, read, all };
    // Opens the database and brings it to this layout, unless that is done or cannot be done;
    // with the lock held.
    Use openLocked();
    // Opens the file; false, with the reason kept for the notice, when it cannot be.
    bool openDatabase();
    // Reads the table's layout and adds what it lacks, in one transaction: SQLITE_OK, or the
    // SQLite error (with its message in `error`) and nothing of it done.
    int upgradeLayout(QString &error);
    // With the lock held: SQLITE_OK when the memory can be written; SQLITE_CANTOPEN when it cannot
    // be opened at all, which the notice tells; while it cannot be brought to this layout, why
    // (another program's hold, a file that may not be written), with SQLite's words in `error`.
    int writableLocked(QString &error);
    // SQLite's busy handler: waits for another program's hold, by steps up to its time, unless a
    // use waited in vain before; counts each wait begun.
    static int waitForOthers(void *manager, int tries);
    // Notes what one use met: a hold starts the uses without waiting (the first counted as a
    // wait), a write that got through ends them.
    void noteOutcome(int code, bool wrote);
    // Stores the entries kept waiting, one chunk per hold of the lock; false when they still
    // cannot be stored.
    bool storeWaiting();
    // With the lock held: the user's corrections among the waiting entries, for the notice.
    void countWaitingLocked();
    // With the lock held: how many entries wait.
    qsizetype waitingLocked() const;
    // With the lock held: runs one statement that writes, with the texts bound in order;
    // SQLITE_OK or the failure, with SQLite's words in `error`.
    int writeLocked(const char *sql, const QStringList &values, QString &error);
    // With the lock held: runs a deletion of every entry (null languages) or of one language
    // pair's, and lets the waiting entries it covers go with them; SQLITE_OK or the failure.
    int deleteLocked(const char *sql, const QString &sourceLanguage, const QString &targetLanguage);
    void closeDatabase();
    void keepColumns(const QSet<QString> &columns);
    // The columns of a look-up's entry, those the table lacks as their defaults.
    QByteArray entryColumns() const;
    sqlite3_stmt *cachedStatement(sqlite3_stmt *&slot, const char *sql);
    // The SQLite result of storing one entry; SQLITE_DONE when it is stored (or left as it was).
    int storeLocked(const TMStoreEntry &entry, const QString &sourceLanguage, const QString &targetLanguage);
    // Stores the entries from `start` to `end` in one transaction: SQLITE_OK, or the SQLite error
    // (with its message in `error`) and nothing of them stored.
    int storeChunk(const QList<TMStoreEntry> &entries, qsizetype start, qsizetype end,
                   const QString &sourceLanguage, const QString &targetLanguage, QString &error);
    void setStoreFailure(const QString &reason);
    void setHeld(bool held);

    QMutex m_lock;
    sqlite3 *m_db{nullptr};
    QString m_path;
    // The columns the table has, as the last reading of its layout found them; with every column
    // of this layout, `m_upToDate`.
    QSet<QString> m_columns;
    // The layout's version as the last reading found it.
    int m_version{0};
    bool m_upToDate{false};
    // Why the layout could not be brought up to date (another program held the memory, or its
    // file may not be written): the SQLite code and message.
    int m_upgradeFailure{0};
    QString m_upgradeError;
    // A write met a file that may not be written: the next use opens it again.
    bool m_reopen{false};
    // The file opened, to find it deleted or replaced meanwhile.
    quint64 m_device{0};
    quint64 m_inode{0};
    // A use waited in vain for another program's hold: the next ones do not wait, until a write
    // gets through.
    bool m_skipping{false};
    // The last read, and the last write, met another program's hold.
    bool m_heldReads{false};
    bool m_heldWrites{false};
    // Entries a store could not write, in the order they came, with their language pair; one
    // store's entries are kept together. What is stored or let go leaves at once: no batch in the
    // list is empty.
    struct Waiting
    {
        QString sourceLanguage;
        QString targetLanguage;
        QList<TMStoreEntry> entries;
    };
    QList<Waiting> m_waiting;
    // The quit's last try: no use waits for another program's hold.
    std::atomic<bool> m_hurried{false};
    mutable QMutex m_noticeLock;
    // Why the database could not be opened, as long as the file that could not be is there as it
    // was.
    QString m_openFailure;
    // That file as it was then, to find it gone or changed in any way.
    std::optional<QByteArray> m_failedFile;
    // The last use met another program's hold (a read, or a write, whichever of them was last).
    bool m_held{false};
    int m_heldWaits{0};
    // Why the last store failed; gone once a store succeeds.
    QString m_storeFailure;
    // The user's corrections waiting to be stored.
    qsizetype m_waitingCorrections{0};
    // Lookups and stores run once per unit of a job; their statements are prepared once.
    sqlite3_stmt *m_lookupStatement{nullptr};
    sqlite3_stmt *m_storeStatement{nullptr};
    // One thread for inTurn(), so that the uses handed over keep their order.
    // finish() has run.
    bool m_finished{false};
    QThreadPool m_turns;
};
