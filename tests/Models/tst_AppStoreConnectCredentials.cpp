#include "Drellin/Models/AppStoreConnectCredentials.h"
#include "Platform/Keychain.h"
#include "Platform/UserDefaults.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QUuid>

Q_DECLARE_METATYPE(AppStoreConnectCredentials)

namespace {

const QString pem =
    QStringLiteral("-----BEGIN PRIVATE KEY-----\nMIGTAgEAMBMGByqGSM49\n-----END PRIVATE KEY-----");

const Keychain &keychain()
{
    static const Keychain value(QStringLiteral("com.quelvorn.app"));
    return value;
}

AppStoreConnectCredentials make(const QString &issuer, const QString &key, const QString &privateKey,
                                const QString &appID = {}, const QString &appName = {})
{
    AppStoreConnectCredentials credentials;
    credentials.issuerID = issuer;
    credentials.keyID = key;
    credentials.privateKeyPEM = privateKey;
    credentials.selectedAppID = appID;
    credentials.selectedAppName = appName;
    return credentials;
}

} // namespace

class TestAppStoreConnectCredentials : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { qputenv("LIRN_KEYCHAIN_SCOPE", QUuid::createUuid().toByteArray()); }

    void init()
    {
        keychain().remove(QStringLiteral("ascPrivateKey"));
        QFile::remove(UserDefaults::standard().filePath());
    }

    void readsNothingWhenNothingIsStored()
    {
        const AppStoreConnectCredentials read = AppStoreConnectCredentials::shared();
        QCOMPARE(read, AppStoreConnectCredentials::defaultCredentials());
        QCOMPARE(read, make({}, {}, {}));
        QVERIFY(!read.isConfigured());
        QVERIFY(!read.privateKeyReadError);
    }

    void readsStoredRecords_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<AppStoreConnectCredentials>("expected");
        QTest::newRow("no record") << QByteArray() << make({}, {}, pem);
        QTest::newRow("full record, stored key text ignored")
            << QByteArray(R"({"issuerID":"iss","keyID":"K1","privateKeyPEM":"not this","selectedAppID":"42",)"
                          R"("selectedAppName":"App","other":true})")
            << make(QStringLiteral("iss"), QStringLiteral("K1"), pem, QStringLiteral("42"),
                    QStringLiteral("App"));
        QTest::newRow("lacking selectedAppName")
            << QByteArray(R"({"issuerID":"iss","keyID":"K1","privateKeyPEM":"","selectedAppID":"42"})")
            << make({}, {}, pem);
        QTest::newRow("key id as number")
            << QByteArray(
                   R"({"issuerID":"iss","keyID":1,"privateKeyPEM":"","selectedAppID":"","selectedAppName":""})")
            << make({}, {}, pem);
        QTest::newRow("null app name")
            << QByteArray(
                   R"({"issuerID":"iss","keyID":"K","privateKeyPEM":"","selectedAppID":"","selectedAppName":null})")
            << make({}, {}, pem);
    }

    void readsStoredRecords()
    {
        QFETCH(QByteArray, json);
        QFETCH(AppStoreConnectCredentials, expected);
        keychain().store(QStringLiteral("ascPrivateKey"), pem);
        if (!json.isEmpty())
            UserDefaults::standard().setData(QStringLiteral("ascCredentials"), json);
        QCOMPARE(AppStoreConnectCredentials::shared(), expected);
    }

    void writesTheKeyToTheKeychainOnly()
    {
        const AppStoreConnectCredentials value = make(QStringLiteral("issuer"), QStringLiteral("KEY"), pem,
                                                      QStringLiteral("1"), QStringLiteral("Name"));
        AppStoreConnectCredentials::setShared(value);

        QCOMPARE(AppStoreConnectCredentials::shared(), value);
        QCOMPARE(keychain().read(QStringLiteral("ascPrivateKey")), pem);
        const QJsonObject json =
            QJsonDocument::fromJson(
                UserDefaults::standard().data(QStringLiteral("ascCredentials")).value_or(""))
                .object();
        QCOMPARE(json.value(u"privateKeyPEM"), QJsonValue(QString()));
        QCOMPARE(json.value(u"selectedAppName").toString(), QStringLiteral("Name"));
        QFile file(UserDefaults::standard().filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains("MIGTAgEAMBMGByqGSM49"));

        AppStoreConnectCredentials::updateShared(
            [](AppStoreConnectCredentials &credentials) { credentials.privateKeyPEM.clear(); });
        QCOMPARE(keychain().read(QStringLiteral("ascPrivateKey")), std::nullopt);
        QCOMPARE(AppStoreConnectCredentials::shared(), make(QStringLiteral("issuer"), QStringLiteral("KEY"),
                                                            {}, QStringLiteral("1"), QStringLiteral("Name")));
    }

    void isConfigured_data()
    {
        QTest::addColumn<AppStoreConnectCredentials>("credentials");
        QTest::addColumn<bool>("configured");
        QTest::newRow("all three, no app") << make(QStringLiteral("i"), QStringLiteral("k"), pem) << true;
        QTest::newRow("blank key counts")
            << make(QStringLiteral("i"), QStringLiteral("k"), QStringLiteral(" ")) << true;
        QTest::newRow("no key") << make(QStringLiteral("i"), QStringLiteral("k"), {}, QStringLiteral("1"))
                                << false;
        QTest::newRow("no issuer") << make({}, QStringLiteral("k"), pem) << false;
        QTest::newRow("no key id") << make(QStringLiteral("i"), {}, pem) << false;
    }

    void isConfigured()
    {
        QFETCH(AppStoreConnectCredentials, credentials);
        QFETCH(bool, configured);
        QCOMPARE(credentials.isConfigured(), configured);
    }
};

QTEST_GUILESS_MAIN(TestAppStoreConnectCredentials)
#include "tst_AppStoreConnectCredentials.moc"
