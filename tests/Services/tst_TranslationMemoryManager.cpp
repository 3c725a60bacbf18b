#include "Drellin/Services/TranslationMemoryManager.h"
#include "Drellin/Utilities/BackgroundWork.h"

#include "support/HeldMemory.h"
#include "support/StdoutCapture.h"

#include <QProcess>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Reads one row of the memory straight from the database file.
struct Row
{
    QString sourceText;
    QString targetText;
    int useCount{0};
    int score{0};
    QString feedback;
    int rows{0};
};

Row readRow(const QString &path)
{
    Row row;
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT source_text, target_text, use_count, score, feedback FROM translation_memory",
                       -1, &statement, nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        ++row.rows;
        row.sourceText = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
        row.targetText = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 1)));
        row.useCount = sqlite3_column_int(statement, 2);
        row.score = sqlite3_column_int(statement, 3);
        row.feedback = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 4)));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return row;
}

// Another program that holds the memory's write lock for `seconds`, then lets it go.
bool holdMemory(QProcess &holder, const QString &path, double seconds)
{
    holder.start(u"python3"_s, {u"-c"_s,
                                u"import sqlite3, sys, time\n"
                                u"db = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                                u"db.execute('BEGIN EXCLUSIVE')\n"
                                u"print('held', flush=True)\n"
                                u"time.sleep(float(sys.argv[2]))\n"
                                u"db.execute('COMMIT')\n"_s,
                                path, QString::number(seconds)});
    return holder.waitForReadyRead(20000) && holder.readLine().trimmed() == "held";
}

const QString heldNotice = u"Another program has the translation memory open; it will be used again once that "
                           "program closes it."_s;

// Makes a file that may not be written: without write permission, or for root, who ignores that,
// with the immutable attribute. False where neither can be had.
bool makeReadOnly(const QString &path, bool readOnly)
{
    if (::geteuid() != 0)
        return QFile::setPermissions(path, readOnly ? QFileDevice::ReadOwner
                                                    : QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return QProcess::execute(u"chattr"_s, {readOnly ? u"+i"_s : u"-i"_s, path}) == 0;
}

// A memory file of the layout before approved entries, with one row of each kind it may hold.
bool writeLayoutBeforeApproval(const QString &path)
{
    return writeMemoryBeforeApproval(path, {{"Saved by hand", "Von Hand", -1, 0},
                                            {"Judged", "Beurteilt", 9, 1},
                                            {"Not judged", "Ohne Urteil", -1, 2}});
}

// How a memory that could not take what waits becomes free again: the other program that held
// it lets go, or its damaged file is deleted, or a backup is copied over it in place, or a copy is
// renamed over it.
enum class Freeing { letGo, deleted, restoredInPlace, copyRenamedOver };

constexpr char endingWithACorrectionWaiting[] = "LIRN_MEMORY_ENDS_WITH_A_CORRECTION_WAITING";

// The ending process: a correction waits while another program holds the memory, which lets go
// just before the process ends; nothing uses the memory after that.
int endWithACorrectionWaiting()
{
    TranslationMemoryManager &memory = TranslationMemoryManager::shared();
    if (!memory.isOpen())
        return 2;
    MemoryHold other(TranslationMemoryManager::defaultDatabasePath(), MemoryHold::Kind::writing);
    memory.approve({u"Lions sleep."_s, u"Löwen schlafen."_s}, u"en-US"_s, u"de"_s);
    return memory.notice().endsWith(u"1 correction you saved waits to be stored in it."_s) ? 0 : 3;
}

constexpr char endingWhileInUse[] = "LIRN_MEMORY_ENDS_WHILE_IN_USE";
std::atomic<bool> objectsDestroyed{false};

// The ending process: a use of the memory, as a saved correction's, still runs as the application
// ends; what it reads was made after the memory, as in the application.
int endWhileTheMemoryIsInUse()
{
    int argc = 1;
    char name[] = "ending";
    char *argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    TranslationMemoryManager &memory = TranslationMemoryManager::shared();
    TranslationMemoryManager::sharesByText(u"greeting"_s, u"Hello %@"_s, u"Hallo %@"_s);
    // Runs as the process's own objects start being destroyed.
    std::atexit([] { objectsDestroyed = true; });
    memory.inTurn([] {
        QThread::msleep(500);
        if (objectsDestroyed)
            std::puts("A use of the memory ran while the process's objects were destroyed");
        TranslationMemoryManager::sharesByText(u"greeting"_s, u"Hello %@"_s, u"Hallo %@"_s);
        std::fflush(stdout);
    });
    return 0;
}

constexpr char endingWhileThePoolStores[] = "LIRN_MEMORY_ENDS_WHILE_THE_POOL_STORES";
constexpr int entriesPerBatch = 5;
std::atomic<bool> endBegun{false};
std::atomic<int> batchesHanded{0};

// Whether the process has the file at `path` open.
bool holdsOpen(const QString &path)
{
    const QString wanted = QFileInfo(path).canonicalFilePath();
    const QDir descriptors(u"/proc/self/fd"_s);
    const QStringList names = descriptors.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    return std::any_of(names.cbegin(), names.cend(), [&](const QString &name) {
        return QFile::symLinkTarget(descriptors.filePath(name)) == wanted;
    });
}

// The ending process: four tasks of the work pool store batches into the memory, as the ends of
// jobs do, and go on storing as the application ends. The work pool is used before the memory, as
// the intake uses it. Says how many batches were handed over, and whether the memory's file is
// still open once the application has ended.
int endWhileThePoolStores()
{
    {
        int argc = 1;
        char name[] = "ending";
        char *argv[] = {name, nullptr};
        QCoreApplication application(argc, argv);
        QThreadPool *pool = workPool();
        if (!TranslationMemoryManager::shared().isOpen())
            return 2;
        // Runs first as the application ends.
        qAddPostRoutine([] { endBegun = true; });
        static QSemaphore storing;
        for (int task = 0; task < 4; ++task)
            pool->start([task] {
                storing.release();
                for (int batch = 0, afterTheEnd = 0; afterTheEnd < 20; ++batch) {
                    if (endBegun)
                        ++afterTheEnd;
                    QList<TMStoreEntry> entries;
                    for (int unit = 0; unit < entriesPerBatch; ++unit)
                        entries.append({u"Task %1, batch %2, unit %3"_s.arg(task).arg(batch).arg(unit),
                                        u"Aufgabe %1, Stapel %2, Einheit %3"_s.arg(task).arg(batch).arg(unit),
                                        9});
                    TranslationMemoryManager::shared().batchStore(entries, u"en-US"_s, u"de"_s);
                    ++batchesHanded;
                }
            });
        storing.acquire(4);
    }
    std::printf("%d batches handed to the memory\n", batchesHanded.load());
    if (holdsOpen(TranslationMemoryManager::defaultDatabasePath()))
        std::puts("The memory's file is still open after the application's end");
    return 0;
}

// Runs the ending process that `variable` names (this test's own binary), with `dataFolder` as its
// data folder when one is given: whether it ended normally with code 0, and what it printed.
std::pair<bool, QByteArray> runEnding(const char *variable, const QString &dataFolder = {})
{
    QProcess ending;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(variable), u"1"_s);
    if (!dataFolder.isEmpty())
        environment.insert(u"XDG_DATA_HOME"_s, dataFolder);
    ending.setProcessEnvironment(environment);
    ending.setProcessChannelMode(QProcess::MergedChannels);
    ending.start(QCoreApplication::applicationFilePath(), {u"TranslationMemoryManager"_s});
    const bool finished = ending.waitForFinished(60000);
    return {finished && ending.exitStatus() == QProcess::NormalExit && ending.exitCode() == 0, ending.readAll()};
}

} // namespace

class TestTranslationMemoryManager : public QObject
{
    Q_OBJECT

public:
    // Runs before the test's own application exists: in the ending process, nothing else runs.
    static void initMain()
    {
        if (qEnvironmentVariableIsSet(endingWithACorrectionWaiting))
            std::exit(endWithACorrectionWaiting());
        if (qEnvironmentVariableIsSet(endingWhileInUse))
            std::exit(endWhileTheMemoryIsInUse());
        if (qEnvironmentVariableIsSet(endingWhileThePoolStores))
            std::exit(endWhileThePoolStores());
    }

private:
    QTemporaryDir m_dir;
    QString dbPath(const QString &name) const { return m_dir.filePath(name); }

private Q_SLOTS:
    void keyIsTheHashOfTheTrimmedLowerCasedText()
    {
        // SHA-256 of "hello".
        QCOMPARE(TranslationMemoryManager::hash(QStringLiteral("  HeLLo\n")),
                 QStringLiteral("2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824"));
    }

    void lookupMatchesTheNormalisedSourceForTheSamePairOnly()
    {
        TranslationMemoryManager memory(dbPath(QStringLiteral("normalised.db")));
        QVERIFY(memory.isOpen());
        memory.store(QStringLiteral("Hello"), QStringLiteral("Hallo"), QStringLiteral("en-US"),
                     QStringLiteral("de"), 9, QStringLiteral("fine"), QStringLiteral("because"),
                     QStringLiteral("Hello"), 2);

        const auto hit =
            memory.lookup(QStringLiteral(" hello\n"), QStringLiteral("en-US"), QStringLiteral("de"));
        QVERIFY(hit);
        QCOMPARE(*hit, (TMEntry{QStringLiteral("Hallo"), 9, QStringLiteral("fine"), QStringLiteral("because"),
                                QStringLiteral("Hello"), 2}));
        QVERIFY(!memory.lookup(QStringLiteral("hello"), QStringLiteral("en-US"), QStringLiteral("fr")));
        QVERIFY(!memory.lookup(QStringLiteral("hello"), QStringLiteral("de"), QStringLiteral("en-US")));
        QVERIFY(
            !memory.lookup(QStringLiteral("never stored"), QStringLiteral("en-US"), QStringLiteral("de")));

        // A batch answer is keyed by the text as the caller passed it.
        const auto batch = memory.batchLookup({QStringLiteral("HELLO "), QStringLiteral("other")},
                                              QStringLiteral("en-US"), QStringLiteral("de"));
        QCOMPARE(batch.keys(), QList<QString>{QStringLiteral("HELLO ")});
    }

    // A batch gives the same answers as one look-up per text, over more texts than one query
    // asks for, while another thread stores into the same memory.
    void batchLookupAnswersAsSingleLookupsWhileAnotherThreadStores()
    {
        TranslationMemoryManager memory(dbPath(QStringLiteral("batch.db")));
        // More units than one transaction of a batch store takes, and than one query asks for.
        QList<TMStoreEntry> stored;
        for (int n = 0; n < 5000; n += 2)
            stored.append({QStringLiteral("Sentence %1.").arg(n), QStringLiteral("Satz %1.").arg(n), n % 11 - 1,
                           QStringLiteral("f%1").arg(n), {}, {}, 1});
        memory.batchStore(stored, QStringLiteral("en-US"), QStringLiteral("de"));
        memory.store(QStringLiteral("Sentence 1."), QStringLiteral("Phrase 1."), QStringLiteral("en-US"),
                     QStringLiteral("fr"), 5, {}, {}, {}, 1);

        QStringList texts;
        for (int n = 0; n < 5000; ++n)
            texts.append(QStringLiteral("Sentence %1.").arg(n));
        // Other spellings of one key, and the same text twice.
        texts << QStringLiteral("  SENTENCE 4.\n") << QStringLiteral("Sentence 4.") << QStringLiteral("sentence 1.");

        QHash<QString, TMEntry> batch;
        QThread *reader = QThread::create([&] {
            batch = memory.batchLookup(texts, QStringLiteral("en-US"), QStringLiteral("de"));
        });
        reader->start();
        for (int n = 0; n < 200; ++n)
            memory.store(QStringLiteral("Other %1").arg(n), QStringLiteral("Andere %1").arg(n),
                         QStringLiteral("en-US"), QStringLiteral("de"), 7, {}, {}, {}, 1);
        QVERIFY(reader->wait(60000));
        delete reader;

        QCOMPARE(batch.size(), 2501);
        for (const QString &text : std::as_const(texts)) {
            const auto single = memory.lookup(text, QStringLiteral("en-US"), QStringLiteral("de"));
            QCOMPARE(batch.contains(text), single.has_value());
            if (single)
                QCOMPARE(batch.value(text), *single);
        }
        QCOMPARE(batch.value(QStringLiteral("  SENTENCE 4.\n")).targetText, QStringLiteral("Satz 4."));
        QVERIFY(memory.batchLookup({}, QStringLiteral("en-US"), QStringLiteral("de")).isEmpty());
    }

    void storingAKnownKeyUpdatesTheRowInPlace()
    {
        const QString path = dbPath(QStringLiteral("upsert.db"));
        {
            TranslationMemoryManager memory(path);
            memory.store(QStringLiteral("Good morning"), QStringLiteral("Guten Morgen"),
                         QStringLiteral("en-US"), QStringLiteral("de"), 6, QStringLiteral("stiff"), {}, {},
                         1);
            memory.batchStore({{QStringLiteral("good morning "),
                                QStringLiteral("Morgen!"),
                                9,
                                QStringLiteral("natural"),
                                {},
                                {},
                                3}},
                              QStringLiteral("en-US"), QStringLiteral("de"));
        }
        const Row row = readRow(path);
        QCOMPARE(row.rows, 1);
        QCOMPARE(row.useCount, 2);
        QCOMPARE(row.sourceText, QStringLiteral("Good morning"));
        QCOMPARE(row.targetText, QStringLiteral("Morgen!"));
        QCOMPARE(row.score, 9);
        QCOMPARE(row.feedback, QStringLiteral("natural"));
    }

    void anUnjudgedCopyKeepsTheVerdictOfItsText_data()
    {
        QTest::addColumn<int>("firstScore");
        QTest::addColumn<QString>("secondTarget");
        QTest::addColumn<int>("secondScore");
        QTest::addColumn<QString>("targetAfter");
        QTest::addColumn<int>("scoreAfter");
        QTest::addColumn<QString>("feedbackAfter");
        QTest::newRow("unjudged copy of a judged text")
            << 9 << u"Guten Morgen"_s << -1 << u"Guten Morgen"_s << 9 << u"first"_s;
        QTest::newRow("unjudged other text") << 9 << u"Morgen!"_s << -1 << u"Morgen!"_s << -1 << u""_s;
        QTest::newRow("judged copy of a judged text")
            << 9 << u"Guten Morgen"_s << 3 << u"Guten Morgen"_s << 3 << u"second"_s;
        QTest::newRow("judged copy of an unjudged text")
            << -1 << u"Guten Morgen"_s << 8 << u"Guten Morgen"_s << 8 << u"second"_s;
    }

    // The judgement of a text stays with it when the same text comes again without one (a unit a
    // job left as it was, a text the user saved as the memory has it); any other store replaces it.
    void anUnjudgedCopyKeepsTheVerdictOfItsText()
    {
        QFETCH(int, firstScore);
        QFETCH(QString, secondTarget);
        QFETCH(int, secondScore);
        QFETCH(QString, targetAfter);
        QFETCH(int, scoreAfter);
        QFETCH(QString, feedbackAfter);
        const QString path = dbPath(u"unjudged-%1.db"_s.arg(QTest::currentDataTag()));
        {
            TranslationMemoryManager memory(path);
            memory.store(u"Good morning"_s, u"Guten Morgen"_s, u"en-US"_s, u"de"_s, firstScore,
                         firstScore < 0 ? QString() : u"first"_s, {}, {}, 1);
            memory.batchStore({{u"Good morning"_s,
                                secondTarget,
                                secondScore,
                                secondScore < 0 ? QString() : u"second"_s,
                                {},
                                {},
                                0}},
                              u"en-US"_s, u"de"_s);
        }
        const Row row = readRow(path);
        QCOMPARE(row.rows, 1);
        QCOMPARE(row.targetText, targetAfter);
        QCOMPARE(row.score, scoreAfter);
        QCOMPARE(row.feedback, feedbackAfter);
    }

    void laterStoresOverAnApprovedEntry_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("score");
        QTest::addColumn<bool>("approves");
        QTest::addColumn<TMEntry>("after");
        const TMEntry correction{u"Morgen!"_s, -1, {}, {}, {}, 0, true};
        QTest::newRow("a job's answer") << u"Guten Morgen"_s << 9 << false << correction;
        QTest::newRow("a judge's verdict on the approved text") << u"Morgen!"_s << 5 << false << correction;
        QTest::newRow("the user's next text")
            << u"Guten Morgen!"_s << -1 << true << TMEntry{u"Guten Morgen!"_s, -1, {}, {}, {}, 1, true};
        QTest::newRow("a retranslation the user kept")
            << u"Einen guten Morgen"_s << 8 << true
            << TMEntry{u"Einen guten Morgen"_s, 8, u"new"_s, {}, {}, 1, true};
    }

    // The user's correction replaces a judged machine text without taking its verdict or its
    // back-translation, and stands until the user approves another text for the source.
    void laterStoresOverAnApprovedEntry()
    {
        QFETCH(QString, target);
        QFETCH(int, score);
        QFETCH(bool, approves);
        QFETCH(TMEntry, after);
        const QString path = dbPath(u"approved-%1.db"_s.arg(QTest::currentDataTag()));
        TranslationMemoryManager memory(path);
        memory.store(u"Good morning"_s, u"Guten Morgen"_s, u"en-US"_s, u"de"_s, 4, u"stiff"_s, u"why"_s,
                     u"Good morning"_s, 2);
        memory.approve({u"good morning"_s, u"Morgen!"_s}, u"en-US"_s, u"de"_s);
        QCOMPARE(memory.lookup(u"Good morning"_s, u"en-US"_s, u"de"_s).value_or(TMEntry()),
                 (TMEntry{u"Morgen!"_s, -1, {}, {}, {}, 0, true}));

        const TMStoreEntry next{
            u"Good morning"_s, target, score, score < 0 ? QString() : u"new"_s, {}, {}, 1};
        if (approves)
            memory.approve(next, u"en-US"_s, u"de"_s);
        else
            memory.batchStore({next}, u"en-US"_s, u"de"_s);
        QCOMPARE(memory.lookup(u"Good morning"_s, u"en-US"_s, u"de"_s).value_or(TMEntry()), after);
        QCOMPARE(readRow(path).rows, 1);
        QCOMPARE(readRow(path).sourceText, u"Good morning"_s);
    }

    // A text the user removed from a unit goes from the memory; another text for the source, or
    // the same text for another language, stays.
    void forgettingRemovesOnlyTheRemovedText()
    {
        TranslationMemoryManager memory(dbPath(u"forget.db"_s));
        memory.store(u"Lions sleep."_s, u"Löwen schlafen."_s, u"en-US"_s, u"de"_s, 9, {}, {}, {}, 1);
        memory.store(u"Lions sleep."_s, u"Löwen schlafen."_s, u"en-US"_s, u"nl"_s, 9, {}, {}, {}, 1);
        memory.forget(u"LIONS SLEEP."_s, u"Löwen dösen."_s, u"en-US"_s, u"de"_s);
        QVERIFY(memory.lookup(u"Lions sleep."_s, u"en-US"_s, u"de"_s));
        memory.forget(u"LIONS SLEEP."_s, u"Löwen schlafen."_s, u"en-US"_s, u"de"_s);
        QVERIFY(!memory.lookup(u"Lions sleep."_s, u"en-US"_s, u"de"_s));
        QVERIFY(memory.lookup(u"Lions sleep."_s, u"en-US"_s, u"nl"_s));
    }

    void anEarlierMemoryApprovesOnlyWhatTheUserTyped_data()
    {
        QTest::addColumn<bool>("approvingRetranslations");
        QTest::addColumn<int>("score");
        QTest::addColumn<int>("attempts");
        QTest::addColumn<bool>("approvedBefore");
        QTest::addColumn<bool>("approvedAfter");
        QTest::newRow("hand save, layout before approval") << false << -1 << 0 << false << true;
        QTest::newRow("answer above the threshold, layout before approval") << false << 9 << 1 << false << false;
        QTest::newRow("answer below the threshold, layout before approval") << false << 3 << 1 << false << false;
        QTest::newRow("hand save, version approving retranslations") << true << -1 << 0 << true << true;
        QTest::newRow("retranslation, version approving retranslations") << true << 3 << 1 << true << false;
        QTest::newRow("answer above the threshold, version approving retranslations")
            << true << 9 << 1 << false << false;
        QTest::newRow("answer without its score, version approving retranslations")
            << true << -1 << 0 << false << false;
    }

    // Opened by this version, an earlier memory keeps approved only the texts saved by hand
    // (stored without a score and without an attempt); a model's answer is given back with its
    // score, as a job's is, and the next job's answer replaces it. Where the layout before
    // approval cannot tell a hand save from an answer whose score went, the text is kept as the
    // user's. The file is marked once: the next start finds it as it was left.
    void anEarlierMemoryApprovesOnlyWhatTheUserTyped()
    {
        QFETCH(bool, approvingRetranslations);
        QFETCH(int, score);
        QFETCH(int, attempts);
        QFETCH(bool, approvedBefore);
        QFETCH(bool, approvedAfter);
        const QString path = dbPath(u"upgrade-%1.db"_s.arg(QTest::currentDataTag()));
        if (approvingRetranslations)
            QVERIFY(writeMemoryApprovingRetranslations(
                path, {{"Lions sleep.", "Loewen schlafen.", score, attempts, approvedBefore}}));
        else
            QVERIFY(writeMemoryBeforeApproval(path, {{"Lions sleep.", "Loewen schlafen.", score, attempts}}));
        for (int start = 0; start < 2; ++start) {
            TranslationMemoryManager memory(path);
            QCOMPARE(memory.lookup(u"Lions sleep."_s, u"en-US"_s, u"de"_s).value_or(TMEntry()),
                     (TMEntry{u"Loewen schlafen."_s, score, {}, {}, {}, attempts, approvedAfter}));
        }
        TranslationMemoryManager memory(path);
        memory.store(u"Lions sleep."_s, u"Löwen schlafen."_s, u"en-US"_s, u"de"_s, 9, {}, {}, {}, 1);
        QCOMPARE(memory.lookup(u"Lions sleep."_s, u"en-US"_s, u"de"_s)->targetText,
                 approvedAfter ? u"Loewen schlafen."_s : u"Löwen schlafen."_s);
    }

    // A memory that may not be written is read, whatever its layout, as this version would mark
    // it; what the user saves meanwhile waits, said by the notice, and is stored once the file may
    // be written again.
    void aReadOnlyMemoryIsReadAndWhatWaitsIsStoredOnceWritable()
    {
        const QString path = dbPath(u"read-only.db"_s);
        QVERIFY(writeLayoutBeforeApproval(path));
        if (!makeReadOnly(path, true))
            QSKIP("a file cannot be made read-only here");
        const auto writable = qScopeGuard([&path] { makeReadOnly(path, false); });
        TranslationMemoryManager memory(path);
        QCOMPARE(memory.batchLookup({u"Saved by hand"_s, u"Judged"_s}, u"en-US"_s, u"de"_s),
                 (QHash<QString, TMEntry>{{u"Saved by hand"_s, {u"Von Hand"_s, -1, {}, {}, {}, 0, true}},
                                          {u"Judged"_s, {u"Beurteilt"_s, 9, {}, {}, {}, 1, false}}}));
        memory.approve({u"Lions sleep."_s, u"Löwen schlafen."_s}, u"en-US"_s, u"de"_s);
        QVERIFY(!memory.lookup(u"Lions sleep."_s, u"en-US"_s, u"de"_s));
        QCOMPARE(memory.notice(),
                 u"The last translations could not be stored in the translation memory because its file may "
                 "not be changed. Your documents keep them, and the memory takes them once it can be written. "
                 "1 correction you saved waits to be stored in it."_s);
        QCOMPARE(memory.heldWaits(), 0);

        QVERIFY(makeReadOnly(path, false));
        QCOMPARE(memory.stats().totalEntries, 4);
        QCOMPARE(memory.lookup(u"Lions sleep."_s, u"en-US"_s, u"de"_s).value_or(TMEntry()),
                 (TMEntry{u"Löwen schlafen."_s, -1, {}, {}, {}, 0, true}));
        QCOMPARE(memory.notice(), QString());
    }

    // A memory file deleted while the application runs (a user resetting it) gives nothing more
    // back and is made again by the next store.
    void aDeletedMemoryIsMadeAgain()
    {
        const QString path = dbPath(u"deleted.db"_s);
        TranslationMemoryManager memory(path);
        memory.store(u"Lions sleep."_s, u"Löwen schlafen."_s, u"en-US"_s, u"de"_s, 9, {}, {}, {}, 1);
        QVERIFY(memory.lookup(u"Lions sleep."_s, u"en-US"_s, u"de"_s));
        QVERIFY(QFile::remove(path));
        QVERIFY(!memory.lookup(u"Lions sleep."_s, u"en-US"_s, u"de"_s));
        memory.approve({u"Zebras run."_s, u"Zebras rennen."_s}, u"en-US"_s, u"de"_s);
        QVERIFY(QFileInfo::exists(path));
        QCOMPARE(readRow(path).targetText, u"Zebras rennen."_s);
        QCOMPARE(memory.stats().totalEntries, 1);
        QCOMPARE(memory.notice(), QString());
    }

    // A memory of the layout before keeps every entry; the user's own (stored without a verdict
    // and without an attempt, as no job stores one) become approved, once.
    void aMemoryOfTheLayoutBeforeKeepsItsEntriesAndApprovesTheUsersOwn()
    {
        const QString path = dbPath(u"before-approval.db"_s);
        QVERIFY(writeLayoutBeforeApproval(path));
        for (int start = 0; start < 2; ++start) {
            TranslationMemoryManager memory(path);
            QCOMPARE(memory.stats().totalEntries, 3);
            QCOMPARE(memory.lookup(u"Saved by hand"_s, u"en-US"_s, u"de"_s).value_or(TMEntry()),
                     (TMEntry{u"Von Hand"_s, -1, {}, {}, {}, 0, true}));
            QCOMPARE(memory.lookup(u"Judged"_s, u"en-US"_s, u"de"_s).value_or(TMEntry()),
                     (TMEntry{u"Beurteilt"_s, 9, {}, {}, {}, 1, false}));
            QCOMPARE(memory.lookup(u"Not judged"_s, u"en-US"_s, u"de"_s).value_or(TMEntry()),
                     (TMEntry{u"Ohne Urteil"_s, -1, {}, {}, {}, 2, false}));
            // A job's answer no longer replaces the user's text.
            memory.store(u"Saved by hand"_s, u"Maschine"_s, u"en-US"_s, u"de"_s, 9, {}, {}, {}, 1);
            QCOMPARE(memory.lookup(u"Saved by hand"_s, u"en-US"_s, u"de"_s)->targetText, u"Von Hand"_s);
        }
    }

    // Another program holding the memory is waited for a moment. A hold that lasts is waited for
    // once: the uses after it try without waiting, and what they could not store (the user's
    // corrections counted by the notice) waits, named on the console, until a use finds the
    // memory free and stores it first.
    void aHeldMemoryIsWaitedForOnceAndWhatWaitsIsStoredOnceLetGo()
    {
        const QString path = dbPath(u"held.db"_s);
        TranslationMemoryManager memory(path);
        QProcess briefly;
        QVERIFY(holdMemory(briefly, path, 0.5));
        memory.store(u"Lions sleep."_s, u"Löwen schlafen."_s, u"en-US"_s, u"de"_s, 9, {}, {}, {}, 1);
        QVERIFY(briefly.waitForFinished(20000));
        QVERIFY(memory.lookup(u"Lions sleep."_s, u"en-US"_s, u"de"_s));
        QCOMPARE(memory.notice(), QString());
        QCOMPARE(memory.heldWaits(), 1);

        MemoryHold other(path, MemoryHold::Kind::writing);
        QVERIFY(other.isHeld());
        StdoutCapture output;
        for (int n = 0; n < 20; ++n)
            memory.approve({u"Correction %1."_s.arg(n), u"Korrektur %1."_s.arg(n)}, u"en-US"_s, u"de"_s);
        memory.batchStore({{u"Zebras run."_s, u"Zebras rennen."_s, 9, {}, {}, {}, 1},
                           {u"Ants work."_s, u"Ameisen arbeiten."_s, 9, {}, {}, {}, 1}},
                          u"en-US"_s, u"de"_s);
        // A machine answer the user removes meanwhile does not come back.
        memory.forget(u"Ants work."_s, u"Ameisen arbeiten."_s, u"en-US"_s, u"de"_s);
        QCOMPARE(memory.heldWaits(), 2);
        const QString printed = output.text();
        QVERIFY2(printed.contains(u"[TM] 22 translations wait to be stored once the memory can be written, the "
                                  "first of \"Correction 0.\""_s),
                 qPrintable(printed));
        QCOMPARE(memory.notice(), heldNotice + u" 20 corrections you saved wait to be stored in it."_s);
        // The other program's lock on writing leaves the memory readable.
        QVERIFY(memory.lookup(u"Lions sleep."_s, u"en-US"_s, u"de"_s));

        other.letGo();
        memory.store(u"Gazelles leap."_s, u"Gazellen springen."_s, u"en-US"_s, u"de"_s, 9, {}, {}, {}, 1);
        QCOMPARE(memory.lookup(u"Correction 19."_s, u"en-US"_s, u"de"_s).value_or(TMEntry()),
                 (TMEntry{u"Korrektur 19."_s, -1, {}, {}, {}, 0, true}));
        QVERIFY(memory.lookup(u"Zebras run."_s, u"en-US"_s, u"de"_s));
        QVERIFY(!memory.lookup(u"Ants work."_s, u"en-US"_s, u"de"_s));
        QCOMPARE(memory.stats().totalEntries, 23);
        QCOMPARE(memory.notice(), QString());
        QCOMPARE(memory.heldWaits(), 2);
    }

    void whatWaitsIsStoredOnceTheMemoryCanTakeIt_data()
    {
        QTest::addColumn<Freeing>("freeing");
        QTest::addColumn<bool>("emptied");
        QTest::addColumn<bool>("freeAtTheQuit");
        QTest::addColumn<QString>("said");
        const QString unstored = u"2 translations, one of them a correction you saved, are not stored in the "
                                 "translation memory yet: "_s;
        const QString damaged = unstored + u"its file is damaged."_s;
        QTest::newRow("held, let go before the quit") << Freeing::letGo << false << true << QString();
        QTest::newRow("held at the quit")
            << Freeing::letGo << false << false << unstored + u"another program is using it."_s;
        QTest::newRow("held, the only waiting answer emptied") << Freeing::letGo << true << true << QString();
        QTest::newRow("damaged at the quit, then deleted") << Freeing::deleted << false << false << damaged;
        QTest::newRow("damaged at the quit, then restored in place")
            << Freeing::restoredInPlace << false << false << damaged;
        QTest::newRow("damaged, then deleted before the quit")
            << Freeing::deleted << false << true << QString();
        QTest::newRow("damaged, then restored in place before the quit")
            << Freeing::restoredInPlace << false << true << QString();
        QTest::newRow("damaged, then a copy renamed over it before the quit")
            << Freeing::copyRenamedOver << false << true << QString();
    }

    // What could not be stored, while another program held the memory or its file was found
    // damaged, waits and is said. The quit stores it once the other program has let go, or once
    // the damaged file has changed (deleted and the memory made again, or a backup copied over it
    // in place, even of the same size and modification time, or renamed over it); otherwise it
    // says what is not stored, and the next use that can write stores it. A machine answer the
    // user emptied meanwhile, even the only one waiting, is neither named nor stored.
    void whatWaitsIsStoredOnceTheMemoryCanTakeIt()
    {
        QFETCH(Freeing, freeing);
        QFETCH(bool, emptied);
        QFETCH(bool, freeAtTheQuit);
        QFETCH(QString, said);
        const bool damaged = freeing != Freeing::letGo;
        const QString path = dbPath(u"waiting-%1.db"_s.arg(QTest::currentDataTag()));
        TranslationMemoryManager memory(path);
        memory.store(u"Yes"_s, u"Ja"_s, u"en-US"_s, u"de"_s, 9, {}, {}, {}, 1);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray backup = file.readAll();
        file.close();
        std::unique_ptr<MemoryHold> other;
        struct stat damage
        {
        };
        if (damaged) {
            QVERIFY(file.remove() && file.open(QIODevice::WriteOnly));
            file.write(QByteArray(backup.size(), 'x'));
            file.close();
            QCOMPARE(::stat(QFile::encodeName(path).constData(), &damage), 0);
        } else {
            other = std::make_unique<MemoryHold>(path, MemoryHold::Kind::writing);
            QVERIFY(other->isHeld());
        }
        if (emptied) {
            memory.batchStore({{u"Ants work."_s, u"Ameisen arbeiten."_s, 9, {}, {}, {}, 1}}, u"en-US"_s,
                              u"de"_s);
            memory.forget(u"Ants work."_s, u"Ameisen arbeiten."_s, u"en-US"_s, u"de"_s);
        }
        StdoutCapture output;
        memory.approve({u"Lions sleep."_s, u"Löwen schlafen."_s}, u"en-US"_s, u"de"_s);
        memory.batchStore({{u"Zebras run."_s, u"Zebras rennen."_s, 9, {}, {}, {}, 1}}, u"en-US"_s, u"de"_s);
        const QString printed = output.text();
        const QString notice = memory.notice();
        QVERIFY2(notice.contains(u"1 correction you saved waits to be stored in it."_s), qPrintable(notice));
        QCOMPARE(notice.contains(u"its file is damaged"_s), damaged);
        QVERIFY2(printed.contains(u"[TM] 2 translations wait to be stored once the memory can be written, the "
                                  "first of \"Lions sleep.\""_s),
                 qPrintable(printed));
        QVERIFY2(!printed.contains(u"Ants"_s), qPrintable(printed));

        const auto setFree = [&] {
            other.reset();
            switch (freeing) {
            case Freeing::letGo:
                return true;
            case Freeing::deleted:
                return QFile::remove(path);
            case Freeing::restoredInPlace: {
                // The same file, of the same size and with the same modification time.
                if (!file.open(QIODevice::WriteOnly) || file.write(backup) != backup.size())
                    return false;
                file.close();
                const timespec times[] = {damage.st_atim, damage.st_mtim};
                struct stat restored
                {
                };
                return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0 &&
                       ::stat(QFile::encodeName(path).constData(), &restored) == 0 &&
                       restored.st_ino == damage.st_ino && restored.st_size == damage.st_size;
            }
            case Freeing::copyRenamedOver: {
                QFile copy(path + u".restored"_s);
                return copy.open(QIODevice::WriteOnly) && copy.write(backup) == backup.size() &&
                       copy.flush() &&
                       std::rename(QFile::encodeName(copy.fileName()).constData(),
                                   QFile::encodeName(path).constData()) == 0;
            }
            }
            return false;
        };
        const bool yesKept = freeing != Freeing::deleted;
        if (freeAtTheQuit)
            QVERIFY(setFree());
        QCOMPARE(memory.storeBeforeQuit(), said);
        QCOMPARE(readRow(path).rows, freeAtTheQuit ? (yesKept ? 3 : 2) : (damaged ? 0 : 1));
        if (!freeAtTheQuit)
            QVERIFY(setFree());
        QCOMPARE(memory.lookup(u"Lions sleep."_s, u"en-US"_s, u"de"_s).value_or(TMEntry()),
                 (TMEntry{u"Löwen schlafen."_s, -1, {}, {}, {}, 0, true}));
        QVERIFY(memory.lookup(u"Zebras run."_s, u"en-US"_s, u"de"_s));
        QVERIFY(!memory.lookup(u"Ants work."_s, u"en-US"_s, u"de"_s));
        QCOMPARE(memory.lookup(u"Yes"_s, u"en-US"_s, u"de"_s).has_value(), yesKept);
        QCOMPARE(memory.notice(), QString());
    }

    // What waits when the process ends, after the window's quit, is tried once more as it ends:
    // stored, once the other program has let go, and the process ends normally.
    void whatWaitsAsTheProcessEndsIsStored()
    {
        const auto [endedNormally, output] = runEnding(endingWithACorrectionWaiting);
        QVERIFY2(endedNormally, output.constData());
        QVERIFY2(!output.contains("not stored before the application quit"), output.constData());
        TranslationMemoryManager memory(TranslationMemoryManager::defaultDatabasePath());
        QCOMPARE(memory.lookup(u"Lions sleep."_s, u"en-US"_s, u"de"_s).value_or(TMEntry()),
                 (TMEntry{u"Löwen schlafen."_s, -1, {}, {}, {}, 0, true}));
    }

    // A use of the memory still running as the application ends (a correction saved at the quit)
    // ends before the process's objects are destroyed, not among them.
    void aUseRunningAsTheApplicationEndsEndsFirst()
    {
        const auto [endedNormally, output] = runEnding(endingWhileInUse);
        QVERIFY2(endedNormally, output.constData());
        QVERIFY2(!output.contains("destroyed"), output.constData());
    }

    // Batches stored from the work pool while the application ends (the ends of jobs) are all
    // stored before the memory closes, which it does last: none is lost, the end does not crash,
    // and no use opens the memory again after it.
    void storesRunningAsTheApplicationEndsAreAllStored()
    {
        const QString dataFolder = dbPath(u"ending-while-the-pool-stores"_s);
        const auto [endedNormally, output] = runEnding(endingWhileThePoolStores, dataFolder);
        QVERIFY2(endedNormally, output.constData());
        QVERIFY2(!output.contains("not stored") && !output.contains("still open"), output.constData());
        const QRegularExpressionMatch handed =
            QRegularExpression(u"(\\d+) batches handed to the memory"_s).match(QString::fromUtf8(output));
        QVERIFY2(handed.hasMatch(), output.constData());
        QCOMPARE(readRow(dataFolder + u"/com.quelvorn.app/translation_memory.db"_s).rows,
                 handed.captured(1).toInt() * entriesPerBatch);
    }

    // A memory another program holds whole (no reader gets in) is not counted as empty nor
    // cleared, and is waited for once; once let go, it is counted and cleared.
    void aMemoryHeldWholeIsNeitherCountedNorCleared()
    {
        const QString path = dbPath(u"held-whole.db"_s);
        TranslationMemoryManager memory(path);
        memory.store(u"Yes"_s, u"Ja"_s, u"en-US"_s, u"de"_s, 9, {}, {}, {}, 1);
        MemoryHold other(path, MemoryHold::Kind::exclusive);
        QVERIFY(other.isHeld());
        QVERIFY(!memory.stats().counted);
        memory.clearAll();
        QVERIFY(!memory.lookup(u"Yes"_s, u"en-US"_s, u"de"_s));
        QCOMPARE(memory.notice(), heldNotice);
        QCOMPARE(memory.heldWaits(), 1);

        other.letGo();
        const TMStats stats = memory.stats();
        QVERIFY(stats.counted);
        QCOMPARE(stats.totalEntries, 1);
        QCOMPARE(memory.notice(), QString());
        memory.clearAll();
        QCOMPARE(memory.stats().totalEntries, 0);
        QCOMPARE(memory.heldWaits(), 1);
    }

    void aMemoryHeldAtItsFirstUseWorksOnceLetGo_data()
    {
        QTest::addColumn<MemoryHold::Kind>("hold");
        QTest::addColumn<bool>("readable");
        QTest::newRow("an open read transaction") << MemoryHold::Kind::reading << true;
        QTest::newRow("a write lock") << MemoryHold::Kind::writing << true;
        QTest::newRow("an exclusive lock") << MemoryHold::Kind::exclusive << false;
    }

    // A memory of the layout before, which another program holds when it is first used: its
    // entries are read as this layout would mark them where the hold lets them be read, nothing
    // fails for the column it lacks, and the notice says in the user's words that another program
    // has it. Once that program lets go, the next use brings it to this layout and stores what
    // waited.
    void aMemoryHeldAtItsFirstUseWorksOnceLetGo()
    {
        QFETCH(MemoryHold::Kind, hold);
        QFETCH(bool, readable);
        const QString path = dbPath(u"held-first-%1.db"_s.arg(QTest::currentDataTag()));
        QVERIFY(writeLayoutBeforeApproval(path));
        TranslationMemoryManager memory(path);
        MemoryHold other(path, hold);
        QVERIFY(other.isHeld());

        StdoutCapture output;
        const QHash<QString, TMEntry> before =
            memory.batchLookup({u"Saved by hand"_s, u"Judged"_s}, u"en-US"_s, u"de"_s);
        memory.approve({u"Lions sleep."_s, u"Löwen schlafen."_s}, u"en-US"_s, u"de"_s);
        QCOMPARE(memory.notice(), heldNotice + u" 1 correction you saved waits to be stored in it."_s);
        QCOMPARE(memory.heldWaits(), 1);
        const QString printed = output.text();
        QVERIFY2(!printed.contains(u"column"_s), qPrintable(printed));
        QVERIFY2(printed.contains(u"[TM] 1 translation waits to be stored once the memory can be written, the "
                                  "first of \"Lions sleep.\""_s),
                 qPrintable(printed));
        if (readable)
            QCOMPARE(before,
                     (QHash<QString, TMEntry>{{u"Saved by hand"_s, {u"Von Hand"_s, -1, {}, {}, {}, 0, true}},
                                              {u"Judged"_s, {u"Beurteilt"_s, 9, {}, {}, {}, 1}}}));
        else
            QVERIFY(before.isEmpty());

        other.letGo();
        QCOMPARE(memory.lookup(u"Saved by hand"_s, u"en-US"_s, u"de"_s).value_or(TMEntry()),
                 (TMEntry{u"Von Hand"_s, -1, {}, {}, {}, 0, true}));
        QCOMPARE(memory.notice(), QString());
        memory.approve({u"Lions sleep."_s, u"Löwen schlafen."_s}, u"en-US"_s, u"de"_s);
        QCOMPARE(memory.lookup(u"Lions sleep."_s, u"en-US"_s, u"de"_s).value_or(TMEntry()),
                 (TMEntry{u"Löwen schlafen."_s, -1, {}, {}, {}, 0, true}));
        QCOMPARE(memory.notice(), QString());
    }

    void sharesByText_data()
    {
        QTest::addColumn<QString>("unitId");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("shares");
        QTest::newRow("sentence") << u"1"_s << u"Lions sleep all day."_s << u"Löwen schlafen."_s << true;
        QTest::newRow("plural case") << u"%lld posts::plural.few"_s << u"%lld posts"_s << u"%lld posty"_s
                                     << false;
        QTest::newRow("template with the source's names")
            << u"k::sub._template"_s << u"%#@photos@ in %#@albums@"_s << u"W %2$#@albums@: %1$#@photos@"_s
            << true;
        QTest::newRow("template with names of its own")
            << u"k::sub._template"_s << u"%#@photos@ in %#@albums@"_s << u"W %2$#@albumy@: %1$#@zdjecia@"_s
            << false;
        QTest::newRow("template losing a name")
            << u"k::sub._template"_s << u"%#@photos@ in %#@albums@"_s << u"%#@photos@"_s << false;
        QTest::newRow("placeholders as the source spells them")
            << u"1"_s << u"Hello {Name}, you have %D new messages."_s
            << u"Hallo {Name}, du hast %D neue Nachrichten."_s << true;
        QTest::newRow("placeholders of a source in another case")
            << u"1"_s << u"Hello {Name}, you have %D new messages."_s
            << u"Hallo {name}, du hast %d neue Nachrichten."_s << false;
        QTest::newRow("one placeholder in another case")
            << u"1"_s << u"Hello ${USER}: {{count}} new"_s << u"Hallo ${USER}: {{Count}} neu"_s << false;
        QTest::newRow("a percent sign that reads as a specifier")
            << u"1"_s << u"Save 5% in total"_s << u"Spare insgesamt 5%ig"_s << true;
    }

    void sharesByText()
    {
        QFETCH(QString, unitId);
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(bool, shares);
        QCOMPARE(TranslationMemoryManager::sharesByText(unitId, source, target), shares);
    }

    void blankSourceOrTargetStoresNothing_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("batch");
        QTest::newRow("blank source") << QStringLiteral(" \n\t") << QStringLiteral("x") << false;
        QTest::newRow("blank target") << QStringLiteral("x") << QStringLiteral("  \n") << false;
        QTest::newRow("blank source in a batch") << QStringLiteral("\n") << QStringLiteral("x") << true;
        QTest::newRow("empty target in a batch") << QStringLiteral("x") << QString() << true;
    }

    void blankSourceOrTargetStoresNothing()
    {
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(bool, batch);
        TranslationMemoryManager memory(dbPath(QStringLiteral("blank-%1.db").arg(QTest::currentDataTag())));
        if (batch)
            memory.batchStore({{source, target, 5, {}, {}, {}, 1}}, QStringLiteral("en-US"),
                              QStringLiteral("de"));
        else
            memory.store(source, target, QStringLiteral("en-US"), QStringLiteral("de"), 5, {}, {}, {}, 1);
        QCOMPARE(memory.stats().totalEntries, 0);
    }

    void textsReachTheDatabaseAsValues()
    {
        TranslationMemoryManager memory(dbPath(QStringLiteral("quotes.db")));
        const QString source = QStringLiteral("it's'); DROP TABLE translation_memory; --");
        const QString target = QStringLiteral("c'est \"ça\"");
        memory.store(source, target, QStringLiteral("en-US'"), QStringLiteral("fr"), 7, {}, {}, {}, 1);
        const auto hit = memory.lookup(source, QStringLiteral("en-US'"), QStringLiteral("fr"));
        QVERIFY(hit);
        QCOMPARE(hit->targetText, target);
        QCOMPARE(memory.stats().totalEntries, 1);
    }

    void anOldLayoutGainsTheJudgementColumns()
    {
        const QString path = dbPath(QStringLiteral("old.db"));
        sqlite3 *db = nullptr;
        sqlite3_open(path.toUtf8().constData(), &db);
        const QByteArray old =
            "CREATE TABLE translation_memory (id INTEGER PRIMARY KEY AUTOINCREMENT, "
            "source_language TEXT NOT NULL, target_language TEXT NOT NULL, source_text TEXT NOT "
            "NULL, source_hash TEXT NOT NULL, target_text TEXT NOT NULL, created_at REAL NOT NULL "
            "DEFAULT (julianday('now')), updated_at REAL NOT NULL DEFAULT (julianday('now')), "
            "use_count INTEGER NOT NULL DEFAULT 1);"
            "INSERT INTO translation_memory (source_language, target_language, source_text, "
            "source_hash, target_text) VALUES ('en-US', 'de', 'Yes', '" +
            TranslationMemoryManager::hash(QStringLiteral("yes")).toLatin1() + "', 'Ja');";
        QCOMPARE(sqlite3_exec(db, old.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);

        TranslationMemoryManager memory(path);
        const auto hit = memory.lookup(QStringLiteral("yes"), QStringLiteral("en-US"), QStringLiteral("de"));
        QVERIFY(hit);
        QCOMPARE(*hit, (TMEntry{QStringLiteral("Ja"), -1, {}, {}, {}, 0}));
        // New stores use the added columns.
        memory.store(QStringLiteral("No"), QStringLiteral("Nein"), QStringLiteral("en-US"),
                     QStringLiteral("de"), 8, QStringLiteral("ok"), {}, {}, 1);
        QCOMPARE(memory.lookup(QStringLiteral("no"), QStringLiteral("en-US"), QStringLiteral("de"))->score,
                 8);
    }

    void statsCountPairsLargestFirstAndClearEmptiesThem()
    {
        TranslationMemoryManager memory(dbPath(QStringLiteral("stats.db")));
        QCOMPARE(memory.stats().totalEntries, 0);
        QVERIFY(memory.stats().languagePairs.isEmpty());

        memory.batchStore({{QStringLiteral("a"), QStringLiteral("A"), -1, {}, {}, {}, 0}},
                          QStringLiteral("en-US"), QStringLiteral("fr"));
        memory.batchStore({{QStringLiteral("a"), QStringLiteral("A"), -1, {}, {}, {}, 0},
                           {QStringLiteral("b"), QStringLiteral("B"), -1, {}, {}, {}, 0}},
                          QStringLiteral("en-US"), QStringLiteral("de"));
        TMStats stats = memory.stats();
        QCOMPARE(stats.totalEntries, 3);
        QCOMPARE(stats.languagePairs,
                 (QList<TMLanguagePair>{{QStringLiteral("en-US"), QStringLiteral("de"), 2},
                                        {QStringLiteral("en-US"), QStringLiteral("fr"), 1}}));

        memory.clear(QStringLiteral("en-US"), QStringLiteral("de"));
        QCOMPARE(memory.stats().totalEntries, 1);
        memory.clearAll();
        stats = memory.stats();
        QCOMPARE(stats.totalEntries, 0);
        QVERIFY(stats.languagePairs.isEmpty());
    }

    // A correction handed to the memory's own thread before a clear goes with the rest, however
    // late that thread gets to it: the clear does not leave it behind, nor say it was not cleared.
    void aClearTakesWhatWasHandedOverBeforeIt_data()
    {
        QTest::addColumn<bool>("everything");
        QTest::newRow("clear all") << true;
        QTest::newRow("clear a pair") << false;
    }
    void aClearTakesWhatWasHandedOverBeforeIt()
    {
        QFETCH(bool, everything);
        TranslationMemoryManager memory(dbPath(u"clear-after-%1.db"_s.arg(QTest::currentDataTag())));
        QCOMPARE(memory.stats().totalEntries, 0);
        QSemaphore go;
        memory.inTurn([&memory, &go] {
            go.acquire();
            memory.batchStore({{u"a"_s, u"A"_s, -1, {}, {}, {}, 0, true}}, u"en-US"_s, u"de"_s);
        });
        QThread *clearing = QThread::create([&memory, everything] {
            if (everything)
                memory.clearAll();
            else
                memory.clear(u"en-US"_s, u"de"_s);
        });
        clearing->start();
        // Given the time to clear before the correction is stored, as a slow turn would.
        clearing->wait(QDeadlineTimer(300));
        go.release();
        QVERIFY(clearing->wait(QDeadlineTimer(10000)));
        delete clearing;
        QCOMPARE(memory.stats().totalEntries, 0);
        QVERIFY(!memory.lookup(u"a"_s, u"en-US"_s, u"de"_s));
    }

    void aMemoryThatCannotBeOpenedMissesAndKeepsTheFile_data()
    {
        QTest::addColumn<bool>("garbageFile");
        QTest::addColumn<QString>("reason");
        QTest::newRow("folder in the way") << false << u"its file cannot be opened"_s;
        QTest::newRow("not a database") << true << u"its file is damaged"_s;
    }

    // The memory says why it cannot be used, and where its file is.
    void aMemoryThatCannotBeOpenedMissesAndKeepsTheFile()
    {
        QFETCH(bool, garbageFile);
        QFETCH(QString, reason);
        const QString path = dbPath(QStringLiteral("broken-%1").arg(garbageFile));
        const QByteArray garbage(4096, 'x');
        if (garbageFile) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(garbage);
        } else {
            QVERIFY(QDir().mkpath(path));
        }
        {
            TranslationMemoryManager memory(path);
            memory.store(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("en-US"),
                         QStringLiteral("de"), 1, {}, {}, {}, 1);
            QVERIFY(!memory.lookup(QStringLiteral("a"), QStringLiteral("en-US"), QStringLiteral("de")));
            QCOMPARE(memory.stats().totalEntries, 0);
            memory.clearAll();
            QVERIFY2(memory.notice().contains(reason) && memory.notice().contains(path),
                     qPrintable(memory.notice()));
        }
        if (garbageFile) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), garbage);
        } else {
            QVERIFY(QFileInfo(path).isDir());
        }
    }

    void sharedMemoryLivesInTheApplicationDataFolder()
    {
        QVERIFY(TranslationMemoryManager::defaultDatabasePath().endsWith(
            QStringLiteral("/com.quelvorn.app/translation_memory.db")));
        QVERIFY(TranslationMemoryManager::shared().isOpen());
        QVERIFY(QFileInfo::exists(TranslationMemoryManager::defaultDatabasePath()));
    }
};

QTEST_GUILESS_MAIN(TestTranslationMemoryManager)
#include "tst_TranslationMemoryManager.moc"
