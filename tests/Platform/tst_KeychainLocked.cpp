#include "Platform/Keychain.h"
#include "Platform/PrivateKeyringSession.h"

#include <QTest>

// A locked keyring is a failure on every operation, never "no item": nothing may be taken as
// absent, deleted or replaced while the keyring cannot be opened.
class TestKeychainLocked : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_session.start()); }

    void lockedItemsAreFailuresNotAbsences()
    {
        const Keychain keychain(QStringLiteral("com.quelvorn.app"));
        keychain.store(QStringLiteral("apiKey"), QStringLiteral("sk-locked-away"));
        QVERIFY(m_session.lockAll());

        try {
            keychain.read(QStringLiteral("apiKey"));
            QFAIL("a locked item was read");
        } catch (const KeychainError &error) {
            QVERIFY(!error.description().contains(u"sk-locked-away"));
        }
        QVERIFY_THROWS_EXCEPTION(KeychainError, keychain.remove(QStringLiteral("apiKey")));
        QVERIFY_THROWS_EXCEPTION(KeychainError,
                                 keychain.store(QStringLiteral("apiKey"), QStringLiteral("sk-new")));
        QCOMPARE(PrivateKeyringSession::itemCount("com.quelvorn.app", "apiKey"), 1);
        // Attributes stay searchable in a locked keyring: an account that has no item is absent.
        QCOMPARE(keychain.read(QStringLiteral("ascPrivateKey")), std::nullopt);
    }

private:
    PrivateKeyringSession m_session;
};

QTEST_GUILESS_MAIN(TestKeychainLocked)
#include "tst_KeychainLocked.moc"
