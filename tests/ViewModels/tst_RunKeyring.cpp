// Runs of the window's run model through the real service, its Python workers and the local
// OpenAI stand-in, with the API key in a keyring of the test's own: each run sends the key stored
// when it starts, the window's thread never waits for the keyring while a run ends, and a keyring
// that cannot be read stops the run once, in its own words, holding up no working file's write.
#include "Drellin/Models/Settings.h"
#include "Drellin/Services/KeyringWrites.h"
#include "Drellin/Services/ParlvaneClient.h"
#include "Drellin/Services/SettingsWithKey.h"
#include "Drellin/Services/WorkingFileWrites.h"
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

// A run of short plain texts into German as the wizard runs it, started when made.
struct KeyringRun
{
    std::shared_ptr<WizardState> state{std::make_shared<WizardState>()};
    std::unique_ptr<WorkingFileBuilds> builds;
    std::unique_ptr<TranslationViewModel> run;
    int completions{0};

    KeyringRun(const QTemporaryDir &dir, const QString &name)
        : KeyringRun(dir, QStringList{name})
    {}
    KeyringRun(const QTemporaryDir &dir, const QStringList &names)
    {
        QList<FilePtr> files;
        for (const QString &name : names) {
            const QString path = dir.filePath(name);
            FileAccess::writeAtomically(path, "Your cart is empty. Add a product to continue.\n");
            files.append(std::make_shared<File>(name, QUrl::fromLocalFile(path)));
        }
        state->setFiles(files);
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

    // A keyring that does not answer (stopped, as while its unlock prompt waits for the user) or
    // stays locked gives the run no key: nothing is sent, no working file's write waits for it, and
    // the run stops once, in the keyring's words, naming both documents at once. Once the
    // keyring answers, the next run finds the key again. The locked row runs last: once unlocked
    // with its password the keyring stays open.
    void aKeyringThatGivesNoKeyStopsTheRunInItsOwnWords_data()
    {
        QTest::addColumn<bool>("locked");
        QTest::addColumn<QString>("words");
        QTest::newRow("no answer")
            << false
            << u"The keyring did not answer when Lirn Translate asked for the OpenAI key. "
               u"Unlock it, then press Retry."_s;
        QTest::newRow("locked") << true
                                << u"The keyring is locked, so Lirn Translate could not read the OpenAI key. "
                                   u"Unlock it, then press Retry."_s;
    }
    void aKeyringThatGivesNoKeyStopsTheRunInItsOwnWords()
    {
        QFETCH(bool, locked);
        QFETCH(QString, words);
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-');
        const qsizetype before = m_harness.recordedRequests().size();
        QVERIFY(locked ? m_keyring.lockAll() : m_keyring.suspend());
        auto answer = qScopeGuard([this] { m_keyring.resume(); });
        {
            const QDeadlineTimer silence = PrivateKeyringSession::beforeAnyAnswer();
            KeyringRun stopped(m_dir, QStringList{tag + u"-first.txt"_s, tag + u"-second.txt"_s});
            // What the run first says names every document it could not send.
            QString firstSaid;
            QObject::connect(stopped.run.get(), &TranslationViewModel::translationErrorChanged, [&] {
                if (firstSaid.isEmpty() && stopped.run->translationError())
                    firstSaid = stopped.run->translationError()->message();
            });
            // A save asked for while the run waits for its key is written meanwhile.
            QVERIFY(QTest::qWaitFor([&] { return stopped.run->totalCount() > 0 || stopped.ended(); },
                                    int(silence.remainingTime())));
            bool written = false;
            WorkingFileWrites::shared().enqueue(
                stopped.run.get(), [] { return true; }, [&written](bool) { written = true; });
            QVERIFY(QTest::qWaitFor([&] { return written; }, int(silence.remainingTime())));
            QVERIFY(!silence.hasExpired());
            // The screen says what the run waits for while the keyring keeps its answer.
            if (!locked)
                QCOMPARE(stopped.run->statusMessage(), u"Waiting for the keyring to give the OpenAI key\u2026"_s);

            QVERIFY(QTest::qWaitFor([&] { return stopped.ended(); }, keyringRunTimeoutMs));
            QVERIFY(stopped.run->translationError());
            QCOMPARE(stopped.run->translationError()->kind(), TranslationErrorType::Kind::keyring);
            QCOMPARE(stopped.run->translationError()->title(), u"Keyring Unavailable"_s);
            const QString said = stopped.run->translationError()->message();
            QVERIFY2(said.startsWith(words), qPrintable(said));
            QVERIFY2(!said.contains(u"API key"_s, Qt::CaseInsensitive), qPrintable(said));
            QCOMPARE(said.count(words), 1);
            QVERIFY2(firstSaid.contains(tag + u"-first.txt"_s) && firstSaid.contains(tag + u"-second.txt"_s),
                     qPrintable(firstSaid));
            QVERIFY(stopped.run->translationError()->showRetryButton());
            QCOMPARE(m_harness.recordedRequests().size(), before);
        }

        answer.dismiss();
        QVERIFY(locked ? m_keyring.unlock() : m_keyring.resume());
        KeyringRun answered(m_dir, tag + u"-answered.txt"_s);
        QVERIFY(QTest::qWaitFor([&] { return answered.ended(); }, keyringRunTimeoutMs));
        QVERIFY2(!answered.run->translationError(), qPrintable(answered.failure()));
        const QJsonArray requests = m_harness.recordedRequests();
        QVERIFY(requests.size() > before);
        QCOMPARE(requests.last()[u"authorization"_s].toString(),
                 u"Bearer sk-run-keyring-second-0123456789"_s);
    }

    // A key the user typed is what the runs of this start send, though the keyring, silent, has
    // not taken it yet; it has it once it answers. Last: the typed key counts from now on.
    void aKeyTypedIsSentBeforeTheKeyringTakesIt()
    {
        const QString typed = u"sk-run-keyring-typed-0123456789"_s;
        QVERIFY(m_keyring.suspend());
        auto resume = qScopeGuard([this] { m_keyring.resume(); });
        SettingsWithKey::storeKey(typed);
        const qsizetype before = m_harness.recordedRequests().size();
        KeyringRun run(m_dir, u"typed.txt"_s);
        QVERIFY(QTest::qWaitFor([&] { return run.ended(); }, keyringRunTimeoutMs));
        QVERIFY2(!run.run->translationError(), qPrintable(run.failure()));
        const QJsonArray requests = m_harness.recordedRequests();
        QVERIFY(requests.size() > before);
        for (qsizetype i = before; i < requests.size(); ++i)
            QCOMPARE(requests.at(i)[u"authorization"_s].toString(), u"Bearer "_s + typed);

        resume.dismiss();
        QVERIFY(m_keyring.resume());
        QTRY_VERIFY_WITH_TIMEOUT(!KeyringWrites::shared().hasUnsaved(), keyringRunTimeoutMs);
        QCOMPARE(Settings::readApiKey(), typed);
    }
};

QTEST_GUILESS_MAIN(TestRunKeyring)
#include "tst_RunKeyring.moc"
