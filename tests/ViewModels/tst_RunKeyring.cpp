// Runs of the window's run model through the real service, its Python workers and the local
// OpenAI stand-in, with the API key in a keyring of the test's own: each run sends the key stored
// when it starts, the window's thread never waits for the keyring while a run ends, and a keyring
// that cannot be read fails the run as a missing key does.
#include "Drellin/Models/Settings.h"
#include "Drellin/Services/ParlvaneClient.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Drellin/ViewModels/TranslationViewModel.h"
#include "Drellin/ViewModels/WorkingFileBuilds.h"
#include "Platform/PrivateKeyringSession.h"
#include "support/ParlvaneHarness.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;
using Language = Constants::Language;

namespace {

constexpr int keyringRunTimeoutMs = 180000;

// One short plain text run into German as the wizard runs it, started when made.
struct KeyringRun
{
    std::shared_ptr<WizardState> state{std::make_shared<WizardState>()};
    std::unique_ptr<WorkingFileBuilds> builds;
    std::unique_ptr<TranslationViewModel> run;
    int completions{0};

    KeyringRun(const QTemporaryDir &dir, const QString &name)
    {
        const QString path = dir.filePath(name);
        FileAccess::writeAtomically(path, "Your cart is empty. Add a product to continue.\n");
        state->setFiles({std::make_shared<File>(name, QUrl::fromLocalFile(path))});
        state->setSelectedLanguages({Language::de});
        builds = std::make_unique<WorkingFileBuilds>(state.get());
        run = std::make_unique<TranslationViewModel>(
            state, builds.get(), std::make_shared<ParlvaneClient>(), [this] { ++completions; }, [] {}, [] {});
        run->startTranslation();
    }

    bool ended() const { return completions > 0 || run->translationError(); }
    QString failure() const
    {
        return run->translationError() ? run->translationError()->message() : QString();
    }
};

// The longest time in milliseconds that the window's thread did not turn until `done` held.
qint64 longestTurnUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    qint64 lastTurn = 0;
    qint64 longest = 0;
    QTimer turns;
    turns.setInterval(10);
    QObject::connect(&turns, &QTimer::timeout, [&] {
        longest = std::max(longest, clock.elapsed() - lastTurn);
        lastTurn = clock.elapsed();
    });
    turns.start();
    (void)QTest::qWaitFor(done, timeoutMs);
    return std::max(longest, clock.elapsed() - lastTurn);
}

} // namespace

class TestRunKeyring : public QObject
{
    Q_OBJECT

private:
    // Started before anything of the process talks to the Secret Service.
    PrivateKeyringSession m_keyring;
    ParlvaneHarness m_harness;
    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_keyring.start());
        QVERIFY(m_harness.prepareWorkerEnvironment());
        QVERIFY(m_harness.startFakeOpenAI());
        Settings::updateShared([](Settings &settings) {
            settings.apiKey = u"sk-run-keyring-start-0123456789"_s;
            settings.batchSize = 10;
            settings.concurrencyLimit = 1;
            settings.maxAttempts = 1;
            settings.translationMemoryEnabled = false;
        });
    }

    // A dropped connection finishes its clean-up as a posted event; let it run before the
    // application goes away.
    void cleanup() { QCoreApplication::sendPostedEvents(); }

    void eachRunSendsTheKeyStoredWhenItStarts()
    {
        int index = 0;
        for (const QString &key :
             {u"sk-run-keyring-first-0123456789"_s, u"sk-run-keyring-second-0123456789"_s}) {
            Settings::updateShared([&key](Settings &settings) { settings.apiKey = key; });
            const qsizetype before = m_harness.recordedRequests().size();
            KeyringRun run(m_dir, u"key-%1.txt"_s.arg(++index));
            QVERIFY(QTest::qWaitFor([&] { return run.ended(); }, keyringRunTimeoutMs));
            QVERIFY2(!run.run->translationError(), qPrintable(run.failure()));
            const QJsonArray requests = m_harness.recordedRequests();
            QVERIFY(requests.size() > before);
            for (qsizetype i = before; i < requests.size(); ++i)
                QCOMPARE(requests.at(i)[u"authorization"_s].toString(), u"Bearer "_s + key);
        }
    }

    // A keyring waiting for its user to unlock it answers nobody: the run has its key from its
    // start and ends without asking for it again.
    void theWindowDoesNotWaitForTheKeyringWhileARunEnds()
    {
        QVERIFY(m_harness.control({{u"hold"_s, true}}));
        KeyringRun held(m_dir, u"held.txt"_s);
        QTRY_VERIFY_WITH_TIMEOUT(m_harness.stats().value(u"in_flight"_s).toInt() > 0, keyringRunTimeoutMs);
        QVERIFY(m_keyring.suspend());
        const auto resume = qScopeGuard([this] { m_keyring.resume(); });
        QVERIFY(m_harness.control({{u"hold"_s, false}}));
        // A call to the stopped keyring waits for the D-Bus timeout of 25 seconds.
        const qint64 longest = longestTurnUntil([&] { return held.ended(); }, keyringRunTimeoutMs);
        QVERIFY(held.ended());
        QVERIFY2(!held.run->translationError(), qPrintable(held.failure()));
        QVERIFY2(longest < 5000, qPrintable(u"the window's thread did not turn for %1 ms"_s.arg(longest)));
    }

    // Runs last: once unlocked with its password the keyring stays open. The next run, once it
    // is unlocked, finds the key again.
    void aKeyringThatCannotBeReadFailsTheRunAsAMissingKey()
    {
        QVERIFY(m_keyring.lockAll());
        const qsizetype before = m_harness.recordedRequests().size();
        {
            KeyringRun locked(m_dir, u"locked.txt"_s);
            QVERIFY(QTest::qWaitFor([&] { return locked.ended(); }, keyringRunTimeoutMs));
            QVERIFY(locked.run->translationError());
            QCOMPARE(locked.run->translationError()->kind(), TranslationErrorType::Kind::apiKey);
            QCOMPARE(m_harness.recordedRequests().size(), before);
        }

        QVERIFY(m_keyring.unlock());
        KeyringRun unlocked(m_dir, u"unlocked.txt"_s);
        QVERIFY(QTest::qWaitFor([&] { return unlocked.ended(); }, keyringRunTimeoutMs));
        QVERIFY2(!unlocked.run->translationError(), qPrintable(unlocked.failure()));
        const QJsonArray requests = m_harness.recordedRequests();
        QVERIFY(requests.size() > before);
        QCOMPARE(requests.last()[u"authorization"_s].toString(),
                 u"Bearer sk-run-keyring-second-0123456789"_s);
    }
};

QTEST_GUILESS_MAIN(TestRunKeyring)
#include "tst_RunKeyring.moc"
