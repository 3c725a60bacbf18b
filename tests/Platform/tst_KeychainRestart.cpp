#include "Platform/Keychain.h"
#include "Platform/PrivateKeyringSession.h"

#include <QScopeGuard>
#include <QTest>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

using namespace Qt::StringLiterals;

// The keyring's daemon ending and another taking its place on the bus, as after a crash, an
// upgrade or a start by D-Bus activation: the calls after it reach the new one, the process going
// on as it was.
class TestKeychainRestart : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_session.start()); }

    void aKeyringThatStartedAgainIsReachedAgain()
    {
        const Keychain keychain(u"com.quelvorn.app"_s);
        keychain.store(u"apiKey"_s, u"sk-before-the-restart"_s);
        QCOMPARE(keychain.read(u"apiKey"_s), std::optional<QString>(u"sk-before-the-restart"_s));

        // A store first after the restart, then a read first after another.
        QVERIFY(m_session.restartKeyring());
        keychain.store(u"apiKey"_s, u"sk-after-the-restart"_s);
        QCOMPARE(keychain.read(u"apiKey"_s), std::optional<QString>(u"sk-after-the-restart"_s));
        QVERIFY(m_session.restartKeyring());
        QCOMPARE(keychain.read(u"apiKey"_s), std::optional<QString>(u"sk-after-the-restart"_s));
        QVERIFY(m_session.restartKeyring());
        QVERIFY(keychain.remove(u"apiKey"_s));
        QCOMPARE(PrivateKeyringSession::itemCount("com.quelvorn.app", "apiKey"), 0);
    }

    // A read whose unlock prompt is up when the keyring's daemon ends comes back, and says the
    // item locked: nothing answers that prompt any more. The read after it reaches the keyring
    // that runs then.
    void aCallWaitingOnAPromptEndsWithItsKeyring()
    {
        const Keychain keychain(u"com.quelvorn.app"_s);
        keychain.store(u"apiKey"_s, u"sk-behind-a-prompt"_s);
        QVERIFY(m_session.lockAll());
        QVERIFY(m_session.holdPrompts());
        auto promptUp = std::make_shared<std::atomic<bool>>(false);
        Keychain::tellPromptUp([promptUp](bool up) { *promptUp = up; });
        const auto untold = qScopeGuard([] { Keychain::tellPromptUp({}); });

        // What the read gives, once it has ended; left to itself if it never does.
        struct Read
        {
            std::atomic<bool> ended{false};
            std::optional<int> failure;
        };
        auto read = std::make_shared<Read>();
        std::thread([read, keychain] {
            try {
                keychain.read(u"apiKey"_s);
            } catch (const KeychainError &error) {
                read->failure = error.code();
            }
            read->ended = true;
        }).detach();
        QTRY_VERIFY_WITH_TIMEOUT(promptUp->load(), 20000);

        QVERIFY(m_session.restartKeyring());
        QTRY_VERIFY_WITH_TIMEOUT(read->ended.load(), 10000);
        QCOMPARE(read->failure, std::optional<int>(int(KeychainError::Code::Locked)));
        QVERIFY(!promptUp->load());
        QCOMPARE(keychain.read(u"apiKey"_s), std::optional<QString>(u"sk-behind-a-prompt"_s));
    }

private:
    PrivateKeyringSession m_session;
};

QTEST_GUILESS_MAIN(TestKeychainRestart)
#include "tst_KeychainRestart.moc"
