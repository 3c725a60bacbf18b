/*
 * Runs the settings page against a private keyring session that each test locks and unlocks, and
 * follows a key from the form to the keyring and the refusal back to a label. The outcome may
 * arrive after the call that asked for the save, so the tests wait on the label instead of reading
 * it at once. Two fixed choosers take the place of the file dialogs. The session and the shared
 * settings outlive each test, so the lock state one test leaves is what the next one finds.
 */
#include "Drellin/App/AppTheme.h"
#include "Drellin/Models/AppStoreConnectCredentials.h"
#include "Drellin/Services/KeyringWrites.h"
#include "Drellin/Views/Settings/ExportFolderChooser.h"
#include "Drellin/Views/Settings/KeyFileChooser.h"
#include "Drellin/Views/Settings/SettingsView.h"

#include "Platform/PrivateKeyringSession.h"
#include "Platform/UserDefaults.h"
#include "support/TestECKey.h"
#include "support/WizardTestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Answers with the preset folder and opens no dialog. Left unset, it still returns a value, an
// empty string, and not the empty optional.
class FixedFolderChooser : public ExportFolderChooser
{
public:
    QString folder;
    std::optional<QString> chooseFolder(QWidget *) override { return folder; }
};

// The path is read when the page asks, so a test can set it after making the chooser and before
// the import.
class FixedKeyFile : public KeyFileChooser
{
public:
    QString path;
    std::optional<QString> chooseKeyFile(QWidget *) override { return path; }
};

} // namespace

// A keyring that refuses the key: the page says so under the key field, and the other settings
// are stored all the same.
class TestSettingsKeychainFailure : public QObject
{
    Q_OBJECT

private:
    // One session serves the whole class, so each test has to set the lock state it needs.
    PrivateKeyringSession m_session;

private Q_SLOTS:
    void initTestCase()
    {
        AppTheme::apply(*qApp);
        QVERIFY(m_session.start());
        Settings::setShared(Settings());
        // Locked last, after the session has started and the shared settings are replaced, so that
        // the first test's save meets a locked keyring.
        QVERIFY(m_session.lockAll());
    }

    void aRefusedKeyIsReportedOnThePage()
    {
        QTemporaryDir folder;
        auto chooser = std::make_shared<FixedFolderChooser>();
        chooser->folder = folder.path();
        SettingsView view(Settings::shared(), chooser);
        view.resize(900, 900);
        view.show();
        auto *error = view.findChild<QLabel *>(QStringLiteral("apiKeySaveError"));
        QVERIFY(!error->isVisible());

        QTest::keyClicks(view.findChild<QLineEdit *>(QStringLiteral("apiKeyField")),
                         QStringLiteral("sk-typed-while-locked-0123"));
        // Typing alone only fills the field; the test ends the edit with Return before it expects
        // the refusal.
        QTest::keyClick(view.findChild<QLineEdit *>(QStringLiteral("apiKeyField")), Qt::Key_Return);
        QTRY_VERIFY(error->isVisible());
        QVERIFY(
            error->text().startsWith(QStringLiteral("Your API key could not be saved to the keychain: ")));
        QCOMPARE(error->text(), view.apiKeySaveError());
        // The format is judged apart from the save: a well-formed key still reads as valid when
        // the keyring refused it.
        QCOMPARE(view.apiKeyFormatText(), QStringLiteral("Valid format"));

        view.chooseExportFolder();
        QCOMPARE(Settings::shared().defaultExportFolder, folder.path());
        // Storing another setting does not clear the report about the key.
        QVERIFY(error->isVisible());
        WizardTestSupport::grab(&view, QStringLiteral("settings-key-not-saved"));

        // Once the keyring takes the key again, the report goes away.
        QVERIFY(m_session.unlock());
        view.setApiKey(QStringLiteral("sk-typed-after-unlock-0123"));
        QTRY_VERIFY(!error->isVisible());
        QVERIFY(view.apiKeySaveError().isEmpty());
        QCOMPARE(Settings::shared().apiKey, QStringLiteral("sk-typed-after-unlock-0123"));
    }

    // Runs after the test above has unlocked the keyring: locks it again.
    void aRefusedPrivateKeyStaysInTheForm()
    {
        QVERIFY(m_session.lockAll());
        TestECKey key;
        QTemporaryDir folder;
        auto keyFile = std::make_shared<FixedKeyFile>();
        keyFile->path = folder.filePath(QStringLiteral("AuthKey.p8"));
        QFile file(keyFile->path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(key.pem().toUtf8());
        // Closing writes out what QFile has buffered, so the import finds the whole key at the
        // path.
        file.close();

        SettingsView view(Settings::shared(), std::make_shared<FixedFolderChooser>());
        view.setKeyFileChooser(keyFile);
        view.resize(900, 900);
        view.show();
        view.setIssuerID(QStringLiteral("issuer"));
        view.setKeyID(QStringLiteral("key"));
        view.importP8Key();
        auto *error = view.findChild<QLabel *>(QStringLiteral("ascKeySaveError"));
        QTRY_VERIFY(error->isVisible());
        QVERIFY(view.ascKeySaveError().startsWith(
            QStringLiteral("Your private key could not be saved to the keychain: ")));
        // The refused key is still in the form, whole, and the page shows it as imported.
        QCOMPARE(view.ascCredentials().privateKeyPEM, key.pem());
        QVERIFY(view.findChild<QWidget *>(QStringLiteral("keyImported"))->isVisible());
        // Never kept anywhere else instead.
        QFile preferences(UserDefaults::standard().filePath());
        // Opening must succeed, or the search below would pass on an empty read.
        QVERIFY(preferences.open(QIODevice::ReadOnly));
        // These words stand in a PEM private key's header line, so the search finds a stored key
        // whatever its bytes are.
        QVERIFY(!preferences.readAll().contains("PRIVATE KEY"));
        WizardTestSupport::grab(view.findChild<QWidget *>(QStringLiteral("appStoreConnectSection")),
                                QStringLiteral("settings-app-store-key-not-saved"));

        // An edit leaves the key to Try Again, which stores it once the keyring is open again.
        QVERIFY(m_session.unlock());
        view.setKeyID(QStringLiteral("key2"));
        QVERIFY(error->isVisible());
        KeyringWrites::shared().retryRefused();
        QTRY_VERIFY(!error->isVisible());
        // Checked after the label has gone, since the retry may finish later than the call that
        // started it.
        QCOMPARE(AppStoreConnectCredentials::shared().privateKeyPEM, key.pem());
    }
};

// Creates the QApplication that initTestCase styles, then runs the test slots in the order they
// are declared.
QTEST_MAIN(TestSettingsKeychainFailure)
#include "tst_SettingsKeychainFailure.moc"
