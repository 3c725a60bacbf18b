// The keyring's prompts seen from Settings, on a desktop whose login keyring is locked and holds
// no key of ours, with the tests' stand-in prompter answering as each test tells it: a prompt comes
// only for a save the user asked for, one retry raises at most one, and a key a retry stored is
// said saved where its refusal was said.
#include "Drellin/App/AppTheme.h"
#include "Drellin/Models/Settings.h"

#include "Views/Settings/KeyringPromptsPage.h"

#include <QApplication>
#include <QtTest>

using namespace Qt::StringLiterals;
using Answer = PrivateKeyringSession::Answer;

class TestSettingsKeyringPrompts : public QObject
{
    Q_OBJECT

private:
    PrivateKeyringSession m_session{PrivateKeyringSession::Keyrings::login, PrivateKeyringSession::Prompter::told};
    const Keychain m_keychain{BundleIdentifiers::application()};

private Q_SLOTS:
    void initTestCase()
    {
        AppTheme::apply(*qApp);
        QVERIFY(m_session.start());
        Settings::setShared(Settings());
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
};

QTEST_MAIN(TestSettingsKeyringPrompts)
#include "tst_SettingsKeyringPrompts.moc"
