#include "Platform/Keychain.h"
#include "Platform/PrivateKeyringSession.h"

#include <QTest>

#include <optional>

using Answer = PrivateKeyringSession::Answer;

// The first key saved on a desktop that has logged in by itself from its first start: its keyring
// runs, but nothing gave it a password to make the login keyring with, so there is no default
// keyring, and the store asks the keyring to make one.
class TestKeychainWithoutKeyring : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_session.start());
        Keychain::tellPromptUp([this](bool up) { m_promptUp.append(up); });
    }

    void init()
    {
        Keychain::raisePrompts(true);
        m_promptUp.clear();
    }

    // The rows run in this order: a row that makes no keyring leaves the next one without one.
    void aFirstKeyWithoutAKeyringRaisesThePromptToMakeOne_data()
    {
        QTest::addColumn<bool>("raised");
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<QString>("refused");
        QTest::newRow("prompts not raised")
            << false << Answer::none
            << QStringLiteral("The keychain could not store the item: there is no default keyring");
        QTest::newRow("dismissed") << true << Answer::dismissed
                                   << QStringLiteral(
                                          "The keychain could not store the item: there is no default "
                                          "keyring, and none was made, as its prompt was dismissed");
        QTest::newRow("answered") << true << Answer::password << QString();
    }

    void aFirstKeyWithoutAKeyringRaisesThePromptToMakeOne()
    {
        QFETCH(bool, raised);
        QFETCH(Answer, answer);
        QFETCH(QString, refused);
        QCOMPARE(m_session.defaultKeyringPath(), QByteArray("/"));
        const int promptsBefore = m_session.expectPrompt(answer, "new-keyring-password");
        Keychain::raisePrompts(raised);

        QString refusal;
        try {
            m_keychain.store(QStringLiteral("apiKey"), QStringLiteral("sk-first-key"));
        } catch (const KeychainError &error) {
            refusal = error.description();
        }

        const int prompts = answer == Answer::none ? 0 : 1;
        QVERIFY(m_session.promptsShownSince(promptsBefore, prompts));
        QCOMPARE(m_promptUp, prompts ? QList<bool>({true, false}) : QList<bool>());
        QCOMPARE(refusal, refused);
        if (refused.isEmpty()) {
            QVERIFY(m_session.defaultKeyringPath().startsWith("/org/freedesktop/secrets/collection/"));
            QCOMPARE(m_keychain.read(QStringLiteral("apiKey")), QStringLiteral("sk-first-key"));
            // Kept in the keyring made, not in the session's, which ends with the keyring's process.
            QCOMPARE(m_session.itemsIn(m_session.defaultKeyringPath()), 1);
        } else {
            QCOMPARE(m_session.defaultKeyringPath(), QByteArray("/"));
            QCOMPARE(PrivateKeyringSession::itemCount("com.quelvorn.app", "apiKey"), 0);
        }
    }

    void cleanupTestCase() { Keychain::tellPromptUp({}); }

private:
    PrivateKeyringSession m_session{PrivateKeyringSession::Keyrings::none,
                                    PrivateKeyringSession::Prompter::told};
    const Keychain m_keychain{QStringLiteral("com.quelvorn.app")};
    QList<bool> m_promptUp;
};

QTEST_GUILESS_MAIN(TestKeychainWithoutKeyring)
#include "tst_KeychainWithoutKeyring.moc"
