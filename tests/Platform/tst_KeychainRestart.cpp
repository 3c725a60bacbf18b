#include "Platform/Keychain.h"
#include "Platform/PrivateKeyringSession.h"

#include <QTest>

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

private:
    PrivateKeyringSession m_session;
};

QTEST_GUILESS_MAIN(TestKeychainRestart)
#include "tst_KeychainRestart.moc"
