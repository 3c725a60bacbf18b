// Times the translation memory answering the lookups of a 1,000-unit file against a memory of
// 100,000 entries, beside the same number of indexed lookups issued straight to SQLite with a
// statement prepared once and keys computed in advance.
#include "Drellin/Services/TranslationMemoryManager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Has to stay a multiple of 5000, the fixed batch size of the fill loop below; 12,000, for
// example, would store 15,000 entries.
constexpr int memorySize = 100000;
constexpr int fileUnits = 1000;
constexpr int rounds = 7;

// The text depends on the number alone, so a unit drawn later with a number below memorySize
// repeats a stored sentence.
QString sourceText(int n)
{
    return QStringLiteral("Source sentence number %1 explains how the export folder is chosen.").arg(n);
}

// Sorts its own copy, so the caller's list keeps its order. Seven rounds give index 3, the true
// middle; an even count would give the upper of the two middle values. The list must not be empty.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("translation_memory.db"));
    const QString source = QStringLiteral("en-US");
    const QString target = QStringLiteral("de");

    TranslationMemoryManager memory(path);
    QElapsedTimer fill;
    fill.start();
    for (int start = 0; start < memorySize; start += 5000) {
        QList<TMStoreEntry> batch;
        for (int n = start; n < start + 5000; ++n)
            batch.append(
                {sourceText(n), QStringLiteral("Übersetzung %1").arg(n), 8, QStringLiteral("ok"), {}, {}, 1});
        memory.batchStore(batch, source, target);
    }
    std::printf("filled %d entries in %.0f ms\n", memory.stats().totalEntries, double(fill.elapsed()));

    // The file: nine units in ten are in the memory, written with other case and spacing.
    QStringList units;
    // The fixed seed draws the same sentences on each run, which keeps the figures of two runs
    // comparable.
    QRandomGenerator random(42);
    for (int i = 0; i < fileUnits; ++i) {
        // Units 9, 19, up to 999 are the misses: 100 of the 1,000. The other 900 can only hit if
        // the key ignores case and surrounding whitespace.
        if (i % 10 == 9)
            units << QStringLiteral("Unit %1 that was never translated.").arg(i);
        else
            units << QStringLiteral("  ") + sourceText(int(random.bounded(memorySize))).toUpper() +
                         QStringLiteral("\n");
    }
    // Hashed before the clock starts, so the direct figure leaves out the hashing. The list also
    // has to outlive the rounds, because the statement is bound to its bytes without copying them.
    QList<QByteArray> keys;
    for (const QString &unit : units)
        keys << TranslationMemoryManager::hash(unit).toUtf8();

    std::vector<double> managerTimes;
    std::vector<double> directTimes;
    int managerHits = 0;
    int directHits = 0;

    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT target_text, score, feedback, reasoning, back_translation, attempt_count "
                       "FROM translation_memory WHERE source_language = ? AND target_language = ? AND "
                       "source_hash = ? LIMIT 1",
                       -1, &statement, nullptr);

    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        // Starts again each round, so the count printed is that of one pass over the units and not
        // the sum of seven.
        managerHits = 0;
        for (const QString &unit : units) {
            if (memory.lookup(unit, source, target))
                ++managerHits;
        }
        managerTimes.push_back(timer.nsecsElapsed() / 1e6);

        timer.restart();
        directHits = 0;
        for (const QByteArray &key : keys) {
            sqlite3_bind_text(statement, 1, "en-US", -1, SQLITE_STATIC);
            sqlite3_bind_text(statement, 2, "de", -1, SQLITE_STATIC);
            sqlite3_bind_text(statement, 3, key.constData(), int(key.size()), SQLITE_STATIC);
            if (sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0))
                ++directHits;
            // SQLite refuses new bindings on a statement that has been stepped until it is reset.
            sqlite3_reset(statement);
        }
        directTimes.push_back(timer.nsecsElapsed() / 1e6);
    }
    // The statement goes first: sqlite3_close fails with SQLITE_BUSY while one is still open.
    sqlite3_finalize(statement);
    sqlite3_close(db);

    const double managerMs = median(managerTimes);
    const double directMs = median(directTimes);
    std::printf("%d lookups (median of %d rounds):\n", fileUnits, rounds);
    std::printf("  translation memory : %.3f ms (%d hits)\n", managerMs, managerHits);
    std::printf("  direct SQLite      : %.3f ms (%d hits)\n", directMs, directHits);
    std::printf("  ratio              : %.2fx\n", managerMs / directMs);
    // Differing hit counts mean the two sides did not do the same work, so the run fails; slow
    // timings alone never fail it.
    return managerHits == directHits ? 0 : 1;
}
