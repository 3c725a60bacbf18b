#include "Drellin/Models/AppStoreConnectCredentials.h"
#include "Drellin/Models/Settings.h"
#include "Platform/PrivateKeyringSession.h"
#include "Platform/UserDefaults.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

// A keyring that cannot be opened must not read as "no key": the records say so, and writing
// them back keeps the stored secrets.
class TestSecretsInLockedKeyring : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_session.start());
        Settings settings = Settings::defaultSettings();
        settings.apiKey = QStringLiteral("sk-stored-before-lock");
        settings.model = QStringLiteral("gpt-5.4");
        Settings::setShared(settings);
        AppStoreConnectCredentials credentials;
        credentials.issuerID = QStringLiteral("issuer");
        credentials.keyID = QStringLiteral("KEY");
        credentials.privateKeyPEM =
            QStringLiteral("-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----");
        AppStoreConnectCredentials::setShared(credentials);
        QVERIFY(m_session.lockAll());
    }

    void settingsReportTheFailureAndKeepTheKey()
    {
        const Settings read = Settings::shared();
        QCOMPARE(read.apiKey, QString());
        QVERIFY(read.apiKeyReadError);
        QCOMPARE(read.model, QStringLiteral("gpt-5.4"));

        Settings::updateShared([](Settings &settings) { settings.batchSize = 3; });
        QCOMPARE(PrivateKeyringSession::itemCount("com.quelvorn.app", "apiKey"), 1);
        QCOMPARE(Settings::shared().batchSize, 3);

        // A new key that cannot be stored is reported; the rest of the record is still written.
        Settings::updateShared([](Settings &settings) {
            settings.apiKey = QStringLiteral("sk-typed-while-locked");
            settings.windowSize = 7;
        });
        QCOMPARE(Settings::shared().windowSize, 7);
        QVERIFY(
            !UserDefaults::standard().data(QStringLiteral("appSettings"))->contains("sk-typed-while-locked"));
    }

    void credentialsReportTheFailureAndKeepTheKey()
    {
        const AppStoreConnectCredentials read = AppStoreConnectCredentials::shared();
        QCOMPARE(read.privateKeyPEM, QString());
        QVERIFY(read.privateKeyReadError);
        QCOMPARE(read.issuerID, QStringLiteral("issuer"));
        QVERIFY(!read.isConfigured());

        AppStoreConnectCredentials::updateShared([](AppStoreConnectCredentials &credentials) {
            credentials.selectedAppID = QStringLiteral("99");
        });
        QCOMPARE(PrivateKeyringSession::itemCount("com.quelvorn.app", "ascPrivateKey"), 1);
        QCOMPARE(AppStoreConnectCredentials::shared().selectedAppID, QStringLiteral("99"));
    }

    // Runs last: once unlocked with its password the keyring stays open.
    void aRecordReadWhileLockedKeepsTheKeyOnceUnlocked()
    {
        const Settings settingsReadWhileLocked = Settings::shared();
        const AppStoreConnectCredentials credentialsReadWhileLocked = AppStoreConnectCredentials::shared();
        QVERIFY(m_session.unlock());
        Settings::setShared(settingsReadWhileLocked);
        AppStoreConnectCredentials::setShared(credentialsReadWhileLocked);
        QCOMPARE(Settings::shared().apiKey, QStringLiteral("sk-stored-before-lock"));
        QVERIFY(AppStoreConnectCredentials::shared().isConfigured());

        // Only an explicit clear deletes the stored key.
        Settings::updateShared([](Settings &settings) { settings.apiKey.clear(); });
        QCOMPARE(Settings::shared().apiKey, QString());
        QCOMPARE(PrivateKeyringSession::itemCount("com.quelvorn.app", "apiKey"), 0);
    }

private:
    PrivateKeyringSession m_session;
};

QTEST_GUILESS_MAIN(TestSecretsInLockedKeyring)
#include "tst_SecretsInLockedKeyring.moc"
