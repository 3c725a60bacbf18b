#include "Platform/Keychain.h"
#include "Platform/PrivateKeyringSession.h"

#include <QTest>

#include <optional>

using Answer = PrivateKeyringSession::Answer;

// The first key saved on a desktop that logs in by itself, which leaves the login keyring locked:
// there is no item to unlock yet, and the keyring refuses a new item in a locked keyring without
// a prompt of its own, so the store asks for the unlock prompt itself.
class TestKeychainFirstKey : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_session.start());
        Keychain::tellPromptUp([this](bool up) { m_promptUp.append(up); });
    }

    // Each row starts with the login keyring locked and holding no key of ours.
    void init()
    {
        Keychain::raisePrompts(true);
        QVERIFY(m_session.unlock());
        m_keychain.remove(QStringLiteral("apiKey"));
        QVERIFY(m_session.lockAll());
        m_promptUp.clear();
    }

    void aFirstKeyInALockedKeyringRaisesItsUnlockPrompt_data()
    {
        QTest::addColumn<bool>("raised");
        QTest::addColumn<Answer>("answer");
        QTest::newRow("answered") << true << Answer::password;
        QTest::newRow("dismissed") << true << Answer::dismissed;
        QTest::newRow("prompts not raised") << false << Answer::none;
    }

    void aFirstKeyInALockedKeyringRaisesItsUnlockPrompt()
    {
        QFETCH(bool, raised);
        QFETCH(Answer, answer);
        const int promptsBefore = m_session.expectPrompt(answer, PrivateKeyringSession::password);
        Keychain::raisePrompts(raised);

        std::optional<KeychainError> refusal;
        try {
            m_keychain.store(QStringLiteral("apiKey"), QStringLiteral("sk-first-key"));
        } catch (const KeychainError &error) {
            refusal = error;
        }

        const int prompts = answer == Answer::none ? 0 : 1;
        QVERIFY(m_session.promptsShownSince(promptsBefore, prompts));
        // Counted up while it waited for its user, as every prompt is.
        QCOMPARE(m_promptUp, prompts ? QList<bool>({true, false}) : QList<bool>());
        if (answer == Answer::password) {
            QVERIFY2(!refusal, qPrintable(refusal->description()));
            QCOMPARE(m_keychain.read(QStringLiteral("apiKey")), QStringLiteral("sk-first-key"));
        } else {
            QVERIFY(refusal);
            QCOMPARE(refusal->code(), int(KeychainError::Code::Locked));
            QVERIFY(!refusal->description().contains(u"sk-first-key"));
            QCOMPARE(PrivateKeyringSession::itemCount("com.quelvorn.app", "apiKey"), 0);
        }
    }

    void cleanupTestCase() { Keychain::tellPromptUp({}); }

private:
    PrivateKeyringSession m_session{PrivateKeyringSession::Keyrings::login,
                                    PrivateKeyringSession::Prompter::told};
    const Keychain m_keychain{QStringLiteral("com.quelvorn.app")};
    QList<bool> m_promptUp;
};

QTEST_GUILESS_MAIN(TestKeychainFirstKey)
#include "tst_KeychainFirstKey.moc"
