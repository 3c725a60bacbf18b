#include "Platform/Keychain.h"

#include <QTest>
#include <QUuid>

// Runs against the keyring of the test session; the scope keeps this run's items apart.
class TestKeychain : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { qputenv("LIRN_KEYCHAIN_SCOPE", QUuid::createUuid().toByteArray()); }

    void storesReadsOverwritesAndDeletes_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::newRow("plain") << QStringLiteral("sk-first") << QStringLiteral("sk-second");
        QTest::newRow("multi-line unicode")
            << QStringLiteral("-----BEGIN PRIVATE KEY-----\nMIGH\u00e9\u4e2d\n-----END PRIVATE KEY-----")
            << QStringLiteral(" ");
    }

    void storesReadsOverwritesAndDeletes()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        const Keychain keychain(QStringLiteral("com.quelvorn.app.test"));
        const QString account = QString::fromLatin1(QTest::currentDataTag());

        QCOMPARE(keychain.read(account), std::nullopt);
        keychain.store(account, first);
        QCOMPARE(keychain.read(account), first);
        keychain.store(account, second);
        QCOMPARE(keychain.read(account), second);
        QVERIFY(keychain.remove(account));
        QCOMPARE(keychain.read(account), std::nullopt);
        QVERIFY(!keychain.remove(account));
    }

    void keepsServicesAndAccountsApart()
    {
        const Keychain one(QStringLiteral("com.quelvorn.app.one"));
        const Keychain other(QStringLiteral("com.quelvorn.app.other"));
        one.store(QStringLiteral("apiKey"), QStringLiteral("one"));
        other.store(QStringLiteral("apiKey"), QStringLiteral("other"));
        one.store(QStringLiteral("ascPrivateKey"), QStringLiteral("pem"));

        QCOMPARE(one.read(QStringLiteral("apiKey")), QStringLiteral("one"));
        QCOMPARE(other.read(QStringLiteral("apiKey")), QStringLiteral("other"));
        QVERIFY(one.remove(QStringLiteral("apiKey")));
        QCOMPARE(other.read(QStringLiteral("apiKey")), QStringLiteral("other"));
        QCOMPARE(one.read(QStringLiteral("ascPrivateKey")), QStringLiteral("pem"));
    }

    void scopedItemsAreInvisibleOutsideTheirScope()
    {
        const QByteArray scope = qgetenv("LIRN_KEYCHAIN_SCOPE");
        const Keychain keychain(QStringLiteral("com.quelvorn.app.scopes.") + QUuid::createUuid().toString());
        keychain.store(QStringLiteral("apiKey"), QStringLiteral("scoped"));

        qunsetenv("LIRN_KEYCHAIN_SCOPE");
        QCOMPARE(keychain.read(QStringLiteral("apiKey")), std::nullopt);
        QVERIFY(!keychain.remove(QStringLiteral("apiKey")));
        keychain.store(QStringLiteral("apiKey"), QStringLiteral("unscoped"));
        QCOMPARE(keychain.read(QStringLiteral("apiKey")), QStringLiteral("unscoped"));

        qputenv("LIRN_KEYCHAIN_SCOPE", scope);
        QCOMPARE(keychain.read(QStringLiteral("apiKey")), QStringLiteral("scoped"));
        QVERIFY(keychain.remove(QStringLiteral("apiKey")));
        qunsetenv("LIRN_KEYCHAIN_SCOPE");
        QVERIFY(keychain.remove(QStringLiteral("apiKey")));
        qputenv("LIRN_KEYCHAIN_SCOPE", scope);
    }
};

QTEST_GUILESS_MAIN(TestKeychain)
#include "tst_Keychain.moc"
