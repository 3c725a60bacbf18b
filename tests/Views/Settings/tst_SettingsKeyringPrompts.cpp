// The keyring's prompts seen from Settings, on a desktop whose login keyring is locked and holds
// no key of ours, with the tests' stand-in prompter answering as each test tells it: a prompt comes
// only for a save the user asked for, one retry raises at most one, and a key a retry stored is
// said saved where its refusal was said.
#include "Drellin/App/AppTheme.h"
#include "Drellin/Models/AppStoreConnectCredentials.h"
#include "Drellin/Models/Settings.h"
#include "Drellin/Services/KeyringWrites.h"
#include "Drellin/Views/Settings/ExportFolderChooser.h"
#include "Drellin/Views/Settings/KeyFileChooser.h"
#include "Drellin/Views/Settings/SettingsView.h"

#include "Platform/BundleIdentifiers.h"
#include "Platform/Keychain.h"
#include "Platform/PrivateKeyringSession.h"
#include "support/TestECKey.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;
using Answer = PrivateKeyringSession::Answer;

namespace {

class NoFolderChooser : public ExportFolderChooser
{
public:
    std::optional<QString> chooseFolder(QWidget *) override { return std::nullopt; }
};

class KeyFileAt : public KeyFileChooser
{
public:
    explicit KeyFileAt(QString path)
        : m_path(std::move(path))
    {}
    std::optional<QString> chooseKeyFile(QWidget *) override { return m_path; }

private:
    QString m_path;
};

// The Settings page with an App Store private key file to import.
struct PromptedPage
{
    QTemporaryDir folder;
    TestECKey key;
    SettingsView view{Settings::shared(), std::make_shared<NoFolderChooser>()};

    PromptedPage()
    {
        QFile file(folder.filePath(u"AuthKey.p8"_s));
        if (file.open(QIODevice::WriteOnly))
            file.write(key.pem().toUtf8());
        file.close();
        view.setKeyFileChooser(std::make_shared<KeyFileAt>(file.fileName()));
        view.resize(900, 900);
        view.show();
    }

    QLineEdit *field(const QString &name) { return view.findChild<QLineEdit *>(name); }
    QLabel *apiKeyLine() { return view.findChild<QLabel *>(u"apiKeySaveError"_s); }
    QLabel *privateKeyLine() { return view.findChild<QLabel *>(u"ascKeySaveError"_s); }

    void typeApiKey()
    {
        QTest::keyClicks(field(u"apiKeyField"_s), u"sk-typed-into-a-locked-keyring-0123"_s);
        QTest::keyClick(field(u"apiKeyField"_s), Qt::Key_Return);
    }
};

} // namespace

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
        PromptedPage page;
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

    // Two refused keys and one retry: its prompt dismissed, both stay refused and said so, with no
    // second prompt; answered, the keyring takes both, and each line under its field clears.
    void oneRetryRaisesOnePromptAndSaysSavedWhatItStored()
    {
        PromptedPage page;
        int before = m_session.expectPrompt(Answer::dismissed, nullptr);
        page.typeApiKey();
        QTRY_VERIFY(page.apiKeyLine()->isVisible());
        QVERIFY(m_session.promptsShownSince(before, 1));
        before = m_session.expectPrompt(Answer::dismissed, nullptr);
        page.view.importP8Key();
        QTRY_VERIFY(page.privateKeyLine()->isVisible());
        QVERIFY(m_session.promptsShownSince(before, 1));

        KeyringWrites &writes = KeyringWrites::shared();
        QSignalSpy changed(&writes, &KeyringWrites::changed);
        before = m_session.expectPrompt(Answer::dismissed, nullptr);
        writes.retryRefused();
        QVERIFY(m_session.promptsShownSince(before, 1));
        QTRY_VERIFY(writes.refusedOnly(KeyringWrites::Refusals::WaitingForTheUser) && writes.unsaved().size() == 2);
        QVERIFY(page.apiKeyLine()->isVisible());
        QVERIFY(page.privateKeyLine()->isVisible());

        before = m_session.expectPrompt(Answer::password, PrivateKeyringSession::password);
        writes.retryRefused();
        QVERIFY(m_session.promptsShownSince(before, 1));
        QTRY_VERIFY(!writes.hasUnsaved());
        QTRY_VERIFY(!page.apiKeyLine()->isVisible());
        QTRY_VERIFY(!page.privateKeyLine()->isVisible());
        QVERIFY(page.view.apiKeySaveError().isEmpty());
        QVERIFY(page.view.ascKeySaveError().isEmpty());
        QCOMPARE(m_keychain.read(u"apiKey"_s), u"sk-typed-into-a-locked-keyring-0123"_s);
        QCOMPARE(m_keychain.read(u"ascPrivateKey"_s), page.key.pem());
    }
};

QTEST_MAIN(TestSettingsKeyringPrompts)
#include "tst_SettingsKeyringPrompts.moc"
