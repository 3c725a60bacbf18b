#pragma once

#include "Drellin/Services/KeyringWrites.h"
#include "Drellin/Views/Settings/ExportFolderChooser.h"
#include "Drellin/Views/Settings/KeyFileChooser.h"
#include "Drellin/Views/Settings/SettingsView.h"

#include "Platform/BundleIdentifiers.h"
#include "Platform/Keychain.h"
#include "Platform/PrivateKeyringSession.h"
#include "support/TestECKey.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// The Settings page over a keyring whose prompts the tests' stand-in prompter answers, with an App
// Store private key file to import.
struct KeyringPromptsPage
{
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

    // A fresh App Store private key in a ".p8" file, and the chooser that picks it.
    struct KeyFile
    {
        QTemporaryDir folder;
        TestECKey key;
        std::shared_ptr<KeyFileAt> chooser =
            std::make_shared<KeyFileAt>(folder.filePath(QStringLiteral("AuthKey.p8")));

        KeyFile()
        {
            QFile file(folder.filePath(QStringLiteral("AuthKey.p8")));
            if (file.open(QIODevice::WriteOnly))
                file.write(key.pem().toUtf8());
        }
    };

    static inline const QString typedKey = QStringLiteral("sk-typed-where-the-keyring-asks-0123");

    KeyFile keyFile;
    SettingsView view{Settings::shared(), std::make_shared<NoFolderChooser>()};

    KeyringPromptsPage()
    {
        view.setKeyFileChooser(keyFile.chooser);
        view.resize(900, 900);
        view.show();
    }

    QLineEdit *field(const QString &name) { return view.findChild<QLineEdit *>(name); }
    QLabel *apiKeyLine() { return view.findChild<QLabel *>(QStringLiteral("apiKeySaveError")); }
    QLabel *privateKeyLine() { return view.findChild<QLabel *>(QStringLiteral("ascKeySaveError")); }

    void typeApiKey()
    {
        QTest::keyClicks(field(QStringLiteral("apiKeyField")), typedKey);
        QTest::keyClick(field(QStringLiteral("apiKeyField")), Qt::Key_Return);
    }

    // The OpenAI key typed and the private key imported, each refused as its prompt is dismissed;
    // then one retry, its prompt dismissed, after which both are said as `said` (what follows the
    // write's name in the keyring's list of what it has not taken); then one more, its prompt
    // answered with `password`. Each retry raises one prompt; the last stores both keys, and the
    // line under each field clears.
    void retryOverTwoRefusedKeys(PrivateKeyringSession &session, const char *password, const QString &said)
    {
        int before = session.expectPrompt(PrivateKeyringSession::Answer::dismissed, nullptr);
        typeApiKey();
        QTRY_VERIFY(apiKeyLine()->isVisible());
        QVERIFY(session.promptsShownSince(before, 1));
        before = session.expectPrompt(PrivateKeyringSession::Answer::dismissed, nullptr);
        view.importP8Key();
        QTRY_VERIFY(privateKeyLine()->isVisible());
        QVERIFY(session.promptsShownSince(before, 1));

        KeyringWrites &writes = KeyringWrites::shared();
        before = session.expectPrompt(PrivateKeyringSession::Answer::dismissed, nullptr);
        writes.retryRefused();
        QVERIFY(session.promptsShownSince(before, 1));
        QTRY_COMPARE(writes.unsaved(), QStringList({QStringLiteral("The OpenAI key you typed") + said,
                                                    QStringLiteral("The App Store private key you imported") + said}));
        QVERIFY(apiKeyLine()->isVisible());
        QVERIFY(privateKeyLine()->isVisible());

        before = session.expectPrompt(PrivateKeyringSession::Answer::password, password);
        writes.retryRefused();
        QVERIFY(session.promptsShownSince(before, 1));
        QTRY_VERIFY(!writes.hasUnsaved());
        QTRY_VERIFY(!apiKeyLine()->isVisible());
        QTRY_VERIFY(!privateKeyLine()->isVisible());
        QVERIFY(view.apiKeySaveError().isEmpty());
        QVERIFY(view.ascKeySaveError().isEmpty());
        const Keychain keychain(BundleIdentifiers::application());
        QCOMPARE(keychain.read(QStringLiteral("apiKey")), typedKey);
        QCOMPARE(keychain.read(QStringLiteral("ascPrivateKey")), keyFile.key.pem());
    }
};
