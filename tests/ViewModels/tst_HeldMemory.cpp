// A translation memory of the layout before, which another program holds when the application
// first uses it, through the real service, its Python workers and the local OpenAI stand-in: its
// entries fill the documents while it is held, and once the other program lets go the next run
// brings it to this layout and stores into it what waited. A run waits for a held memory once. The file name is kept short: the service's socket
// lives in a folder named after the test, and socket paths are limited.
#include "Drellin/Services/TranslationMemoryManager.h"
#include "support/DocumentRun.h"
#include "support/HeldMemory.h"
#include "support/ParlvaneHarness.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;
using Language = Constants::Language;

class TestHeldMemory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Before anything opens the memory of this process: the user's own text of one sentence
        // and a job's judged text of another.
        const QString path = TranslationMemoryManager::defaultDatabasePath();
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QVERIFY(writeMemoryBeforeApproval(path, {{"Lions sleep all day.", "Löwen ruhen (von Hand).", -1, 0},
                                                 {"Zebras run fast.", "Zebras rennen schnell.", 9, 1}}));
    }

    void aHeldMemoryFillsAndStoresOnceLetGo()
    {
        ParlvaneHarness harness;
        QVERIFY(harness.prepareWorkerEnvironment() && harness.startFakeOpenAI());
        useMemoryRunSettings();
        const QString path = TranslationMemoryManager::defaultDatabasePath();
        const QString ants = u"Ants work hard."_s;
        QTemporaryDir dir;

        auto other = std::make_unique<MemoryHold>(path, MemoryHold::Kind::writing);
        QVERIFY(other->isHeld());
        DocumentRun first(dir, u"savanna.txt"_s, "Lions sleep all day. Zebras run fast. Ants work hard.\n",
                          Language::de);
        QVERIFY(first.translate());
        QCOMPARE(first.run->failedCount(), 0);
        QCOMPARE(first.unitWith(u"Lions"_s)->target, u"Löwen ruhen (von Hand)."_s);
        QCOMPARE(first.unitWith(u"Zebras"_s)->target, u"Zebras rennen schnell."_s);
        QCOMPARE(harness.translatedSources(), QStringList{ants});
        QCOMPARE(TranslationMemoryManager::shared().notice(),
                 u"Another program has the translation memory open; it will be used again once that program "
                 "closes it."_s);

        // Held now by a reader alone: what the first run translated still waits to be stored.
        other.reset();
        other = std::make_unique<MemoryHold>(path, MemoryHold::Kind::reading);
        QVERIFY(other->isHeld());
        DocumentRun second(dir, u"hill.txt"_s, ants.toUtf8() + "\n", Language::de);
        QVERIFY(second.translate());
        QCOMPARE(harness.translatedSources().count(ants), 2);

        // Once let go, what waited is stored first and fills the next document: nothing is paid again.
        other.reset();
        DocumentRun third(dir, u"nest.txt"_s, "Ants work hard. Lions sleep all day.\n", Language::de);
        QVERIFY(third.translate());
        QCOMPARE(harness.translatedSources().count(ants), 2);
        QCOMPARE(third.unitWith(u"Ants"_s)->target.value_or(QString()).trimmed(), u"[de] "_s + ants);
        QCOMPARE(third.unitWith(u"Lions"_s)->target, u"Löwen ruhen (von Hand)."_s);
        QCOMPARE(TranslationMemoryManager::shared().notice(), QString());
        QVERIFY(remembered(u"Lions sleep all day."_s)->approved);
        QCOMPARE(remembered(ants).value_or(TMEntry()).targetText.trimmed(), u"[de] "_s + ants);
    }

    // A run of six documents while another program holds the memory for writing waits for it
    // once, not once for each document; what the run learnt waits, and is in the memory once that
    // program lets go.
    void aRunWaitsForAHeldMemoryOnce()
    {
        ParlvaneHarness harness;
        QVERIFY(harness.prepareWorkerEnvironment() && harness.startFakeOpenAI());
        useMemoryRunSettings();
        TranslationMemoryManager &memory = TranslationMemoryManager::shared();
        QVERIFY(memory.isOpen());
        QTemporaryDir dir;
        QList<std::pair<QString, QByteArray>> documents;
        for (int n = 1; n <= 6; ++n)
            documents.append({u"bird%1.txt"_s.arg(n), "Bird " + QByteArray::number(n) + " sings.\n"});

        auto other = std::make_unique<MemoryHold>(TranslationMemoryManager::defaultDatabasePath(),
                                                  MemoryHold::Kind::writing);
        QVERIFY(other->isHeld());
        const int waitsBefore = memory.heldWaits();
        DocumentRun run(dir, documents, Language::de);
        QVERIFY(run.translate());
        QCOMPARE(run.run->failedCount(), 0);
        QCOMPARE(memory.heldWaits(), waitsBefore + 1);

        other.reset();
        for (int n = 1; n <= 6; ++n)
            QVERIFY(remembered(u"Bird %1 sings."_s.arg(n)));
        QCOMPARE(memory.notice(), QString());
    }
};

QTEST_GUILESS_MAIN(TestHeldMemory)
#include "tst_HeldMemory.moc"
