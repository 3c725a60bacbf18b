#include "Drellin/Services/TranslationMemoryManager.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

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

} // namespace

class TestTranslationMemoryManager : public QObject
{
    Q_OBJECT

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

    void aMemoryThatCannotBeOpenedMissesAndKeepsTheFile_data()
    {
        QTest::addColumn<bool>("garbageFile");
        QTest::newRow("folder in the way") << false;
        QTest::newRow("not a database") << true;
    }

    void aMemoryThatCannotBeOpenedMissesAndKeepsTheFile()
    {
        QFETCH(bool, garbageFile);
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
