// The keyring's prompts seen from Settings, on a desktop whose login keyring is locked and holds
// no key of ours, with the tests' stand-in prompter answering as each test tells it: a prompt comes
// only for a save the user asked for, one retry raises at most one, and a key a retry stored is
// said saved where its refusal was said. A key the keyring refused is the key of the run, on every
// page that shows it.
#include "Drellin/App/AppTheme.h"
#include "Drellin/Models/Settings.h"
#include "Drellin/Views/Components/ScaleButton.h"
#include "Drellin/Views/MainWindow.h"
#include "Drellin/Views/Wizard/TranslationWizard.h"

#include "Views/Settings/KeyringPromptsPage.h"
#include "Views/Wizard/ExportFixture.h"
#include "support/AppStoreStandIn.h"
#include "support/ScriptedSetupClient.h"
#include "support/WizardTestSupport.h"

#include <QApplication>
#include <QJsonDocument>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

using namespace Qt::StringLiterals;
using Answer = PrivateKeyringSession::Answer;
using WizardTestSupport::click;

namespace {

// Answers the window's "Keyring Unavailable" with OK, once it says that the keyring refused a key.
bool okOnKeyringAlert(MainWindow &window)
{
    QPointer<QMessageBox> alert;
    if (!QTest::qWaitFor([&] {
            return (alert = window.findChild<QMessageBox *>(u"keyringRefusedAlert"_s)) && alert->isVisible();
        }))
        return false;
    alert->button(QMessageBox::Ok)->click();
    return QTest::qWaitFor([&] { return !alert; });
}

} // namespace

class TestSettingsKeyringPrompts : public QObject
{
    Q_OBJECT

private:
    PrivateKeyringSession m_session{PrivateKeyringSession::Keyrings::login, PrivateKeyringSession::Prompter::told};
    const Keychain m_keychain{BundleIdentifiers::application()};
    FakeHttpServer m_api{u"fake_appstore.py"_s};

private Q_SLOTS:
    void initTestCase()
    {
        AppTheme::apply(*qApp);
        QVERIFY(m_session.start());
        Settings::setShared(Settings());
        QVERIFY2(startAppStoreStandIn(m_api), qPrintable(m_api.errorString()));
    }

    // Each test starts with the login keyring locked and holding no key of ours.
    void init()
    {
        QVERIFY(m_session.unlock());
        m_keychain.remove(u"apiKey"_s);
        m_keychain.remove(u"ascPrivateKey"_s);
        QVERIFY(m_session.lockAll());
    }

    // And leaves nothing refused for the next test's retry to offer.
    void cleanup()
    {
        QVERIFY(m_session.unlock());
        KeyringWrites::shared().retryRefused();
        QTRY_VERIFY(!KeyringWrites::shared().hasUnsaved());
    }

    // The import is the save asked for, and raises its one prompt; what is typed or chosen after
    // a refusal raises none, and leaves the refusal said.
    void anEditAfterARefusedKeyRaisesNoPrompt()
    {
        KeyringPromptsPage page;
        const int beforeImport = m_session.expectPrompt(Answer::dismissed, nullptr);
        page.view.importP8Key();
        QTRY_VERIFY(page.privateKeyLine()->isVisible());
        QVERIFY(m_session.promptsShownSince(beforeImport, 1));

        const int beforeEdits = m_session.expectPrompt(Answer::none, nullptr);
        QTest::keyClicks(page.field(u"issuerIDField"_s), u"69a6"_s);
        QTest::keyClicks(page.field(u"keyIDField"_s), u"2X9R"_s);
        page.view.selectASCApp({u"1234567890"_s, {u"Lirn"_s, u"app.lirn"_s}});
        QVERIFY(m_session.promptsShownSince(beforeEdits, 0));
        QCOMPARE(page.view.ascCredentials().issuerID, u"69a6"_s);
        QVERIFY(page.privateKeyLine()->isVisible());
        QCOMPARE(KeyringWrites::shared().unsaved(),
                 QStringList{u"The App Store private key you imported is not saved yet: the keyring is locked."_s});
    }

    // Two refused keys and one retry: its unlock prompt dismissed, both stay refused as locked,
    // with no second prompt; answered, the keyring takes both.
    void oneRetryRaisesOnePromptAndSaysSavedWhatItStored()
    {
        KeyringPromptsPage page;
        page.retryOverTwoRefusedKeys(m_session, PrivateKeyringSession::password,
                                     u" is not saved yet: the keyring is locked."_s);
    }

    // The key imported and refused is the key of the run, as the alert says: the account's apps
    // are listed with it, and the export step pushes with it, with no prompt raised for it.
    void aRefusedKeyListsTheAppsAndPushes()
    {
        m_api.reset();
        m_api.setRoute(u"GET"_s, u"/v1/apps?fields[apps]=name,bundleId"_s, 200,
                       QJsonDocument::fromJson(R"({"data":[{"id":"app-1","type":"apps",
                           "attributes":{"name":"Notes","bundleId":"com.example.notes"}}]})")
                           .object());
        KeyringPromptsPage page;
        const int beforeImport = m_session.expectPrompt(Answer::dismissed, nullptr);
        page.view.importP8Key();
        QTRY_VERIFY(page.privateKeyLine()->isVisible());
        QVERIFY(m_session.promptsShownSince(beforeImport, 1));

        const int beforeList = m_session.expectPrompt(Answer::none, nullptr);
        QTest::keyClicks(page.field(u"issuerIDField"_s), u"69a6de7f-0000-47e3-e053-5b8c7c11a4d1"_s);
        QTest::keyClicks(page.field(u"keyIDField"_s), u"2X9R4HXF34"_s);
        click(page.view.findChild<ScaleButton *>(u"selectAppButton"_s));
        QTRY_VERIFY(!page.view.isLoadingASCApps());
        QCOMPARE(page.view.ascErrorText(), QString());
        QCOMPARE(page.view.ascApps().size(), 1);
        QCOMPARE(m_api.requests(u"GET"_s, u"/v1/apps"_s).size(), 1);
        click(page.view.findChild<ScaleButton *>(u"appRow-app-1"_s));

        routeEditableGermanListing(m_api, u"app-1"_s);
        ExportRun run;
        run.addAppStoreTexts();
        ExportScreen screen(run);
        QTRY_COMPARE(screen.view.exportItems().size(), 1);
        ExportCard *row = ExportTest::card(screen.view, u"App Store Metadata"_s);
        click(ExportTest::action(row, u"pushButton"_s));
        QTRY_VERIFY(screen.view.isPushed(row->item().id()));
        QCOMPARE(m_api.requests(u"PATCH"_s).size(), 1);
        QVERIFY(m_session.promptsShownSince(beforeList, 0));
        QVERIFY(page.privateKeyLine()->isVisible());
    }

    // Settings opened again after both keys were refused shows the keys of the run, and says under
    // each that it is not saved; the retry that stores them clears both lines there, on a page
    // that asked for neither write.
    void settingsOpenedAgainSaysWhatTheKeyringRefused()
    {
        WizardTestSupport::skipTours();
        MainWindow window(std::make_unique<ScriptedSetupClient>(false, QStringList{}),
                          std::make_shared<FixedFilePicker>(QList<QUrl>{}));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        TranslationWizard *wizard = window.wizard();
        click(wizard->findChild<ScaleButton *>(u"settingsButton"_s));
        QPointer<SettingsView> first = wizard->findChild<SettingsView *>();
        QVERIFY(first);
        KeyringPromptsPage::KeyFile keyFile;
        first->setKeyFileChooser(keyFile.chooser);

        const QString typedKey = u"sk-typed-before-settings-open-again-0123"_s;
        int before = m_session.expectPrompt(Answer::dismissed, nullptr);
        auto *field = first->findChild<QLineEdit *>(u"apiKeyField"_s);
        field->selectAll();
        QTest::keyClicks(field, typedKey);
        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY(okOnKeyringAlert(window));
        QVERIFY(m_session.promptsShownSince(before, 1));
        before = m_session.expectPrompt(Answer::dismissed, nullptr);
        click(first->findChild<ScaleButton *>(u"importKeyButton"_s));
        QVERIFY(okOnKeyringAlert(window));
        QVERIFY(m_session.promptsShownSince(before, 1));
        click(first->findChild<ScaleButton *>(u"backButton"_s));
        QTRY_VERIFY(!first);

        before = m_session.expectPrompt(Answer::none, nullptr);
        click(wizard->findChild<ScaleButton *>(u"settingsButton"_s));
        SettingsView *second = wizard->findChild<SettingsView *>();
        QVERIFY(second);
        auto *keyImported = second->findChild<QWidget *>(u"keyImported"_s);
        QTRY_VERIFY(keyImported->isVisible());
        QCOMPARE(second->ascCredentials().privateKeyPEM, keyFile.key.pem());
        QCOMPARE(second->findChild<QLineEdit *>(u"apiKeyField"_s)->text(), typedKey);
        auto *apiKeyLine = second->findChild<QLabel *>(u"apiKeySaveError"_s);
        auto *privateKeyLine = second->findChild<QLabel *>(u"ascKeySaveError"_s);
        QVERIFY(apiKeyLine->isVisible());
        QVERIFY2(apiKeyLine->text().startsWith(u"Your API key could not be saved to the keychain: "_s),
                 qPrintable(apiKeyLine->text()));
        QVERIFY(privateKeyLine->isVisible());
        QVERIFY2(
            privateKeyLine->text().startsWith(u"Your private key could not be saved to the keychain: "_s),
            qPrintable(privateKeyLine->text()));
        QVERIFY(m_session.promptsShownSince(before, 0));
        WizardTestSupport::grab(second, u"settings-opened-again-keys-not-saved"_s);

        before = m_session.expectPrompt(Answer::password, PrivateKeyringSession::password);
        KeyringWrites::shared().retryRefused();
        QTRY_VERIFY(!KeyringWrites::shared().hasUnsaved());
        QVERIFY(m_session.promptsShownSince(before, 1));
        QTRY_VERIFY(!apiKeyLine->isVisible());
        QVERIFY(!privateKeyLine->isVisible());
        QVERIFY(keyImported->isVisible());
        QCOMPARE(m_keychain.read(u"apiKey"_s), typedKey);
        QCOMPARE(m_keychain.read(u"ascPrivateKey"_s), keyFile.key.pem());
    }
};

QTEST_MAIN(TestSettingsKeyringPrompts)
#include "tst_SettingsKeyringPrompts.moc"
