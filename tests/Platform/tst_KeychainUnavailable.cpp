#include "Platform/Keychain.h"

#include <QTest>

// With no Secret Service reachable every operation fails with an error, distinct from a missing
// item, and says nothing of the secret it was given.
class TestKeychainUnavailable : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/lirn-no-bus");
        qunsetenv("DISPLAY");
    }

    void everyOperationFails()
    {
        const Keychain keychain(QStringLiteral("com.quelvorn.app"));
        try {
            keychain.store(QStringLiteral("apiKey"), QStringLiteral("sk-never-shown"));
            QFAIL("store succeeded without a Secret Service");
        } catch (const KeychainError &error) {
            QVERIFY(!error.description().isEmpty());
            QVERIFY(!error.description().contains(u"sk-never-shown"));
        }
        QVERIFY_THROWS_EXCEPTION(KeychainError, keychain.read(QStringLiteral("apiKey")));
        QVERIFY_THROWS_EXCEPTION(KeychainError, keychain.remove(QStringLiteral("apiKey")));
    }
};

QTEST_GUILESS_MAIN(TestKeychainUnavailable)
#include "tst_KeychainUnavailable.moc"
