// The keyring writes the user asked for, over a keyring of the test's own that stops answering
// (as one whose unlock prompt nobody answers does) or stays locked: a newer value of an item
// replaces one still waiting, so the keyring is asked once for it; what it has not taken is known
// until it takes it; and the key typed is what the runs of this start get meanwhile.
#include "Drellin/Models/Settings.h"
#include "Drellin/Services/KeyringWrites.h"
#include "Drellin/Services/SettingsWithKey.h"

#include "Platform/BundleIdentifiers.h"
#include "Platform/Keychain.h"
#include "Platform/PrivateKeyringSession.h"

#include <QScopeGuard>
#include <QSemaphore>
#include <QtTest>

#include <atomic>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr int keyringAnswerTimeoutMs = 60000;

const Keychain &writesKeychain()
{
    static const Keychain keychain(u"lirn.test.keyring-writes"_s);
    return keychain;
}

// A write of the test's item that counts the times the keyring is asked.
KeyringWrites::Write countedWrite(const QString &text, const std::shared_ptr<std::atomic<int>> &made)
{
    return [text, made]() -> std::optional<KeychainError> {
        ++*made;
        try {
            writesKeychain().store(u"item"_s, text);
        } catch (const KeychainError &error) {
            return error;
        }
        return std::nullopt;
    };
}

} // namespace

class TestKeyringWrites : public QObject
{
    Q_OBJECT

private:
    // Started before anything of the process talks to the Secret Service.
    PrivateKeyringSession m_keyring;

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_keyring.start()); }

    // Three values given while the keyring is silent: the one under way when it stopped, and the
    // last, are all it is asked to store; one write of the item is said to be pending meanwhile.
    void aNewerValueReplacesTheOneStillWaiting()
    {
        KeyringWrites &writes = KeyringWrites::shared();
        const auto made = std::make_shared<std::atomic<int>>(0);
        QVERIFY(m_keyring.suspend());
        auto resume = qScopeGuard([this] { m_keyring.resume(); });
        for (const QString &text : {u"first"_s, u"second"_s, u"third"_s, u"fourth"_s})
            writes.write(u"test.item"_s, u"The test item"_s, countedWrite(text, made));
        QCOMPARE(writes.unsaved(),
                 QStringList{u"The test item is not saved yet: the keyring does not answer."_s});

        resume.dismiss();
        QVERIFY(m_keyring.resume());
        QTRY_VERIFY_WITH_TIMEOUT(!writes.hasUnsaved(), keyringAnswerTimeoutMs);
        QCOMPARE(writesKeychain().read(u"item"_s), std::optional<QString>(u"fourth"_s));
        QVERIFY2(made->load() <= 2, qPrintable(u"the keyring was asked %1 times"_s.arg(made->load())));
    }

    // A write the locked keyring refused is said, and stays pending until the keyring takes it;
    // the OpenAI key cleared is a deletion the keyring must take as much.
    void aRefusedWriteStaysUntilTheKeyringTakesIt_data()
    {
        QTest::addColumn<bool>("clearsTheKey");
        QTest::newRow("item stored") << false;
        QTest::newRow("OpenAI key cleared") << true;
    }
    void aRefusedWriteStaysUntilTheKeyringTakesIt()
    {
        QFETCH(bool, clearsTheKey);
        KeyringWrites &writes = KeyringWrites::shared();
        const auto made = std::make_shared<std::atomic<int>>(0);
        if (clearsTheKey)
            QCOMPARE(Settings::storeApiKey(u"sk-stored-before-clearing-0123456789"_s), std::nullopt);
        QVERIFY(m_keyring.lockAll());
        auto unlock = qScopeGuard([this] { m_keyring.unlock(); });
        QSignalSpy refused(&writes, &KeyringWrites::refused);
        if (clearsTheKey)
            SettingsWithKey::storeKey(QString());
        else
            writes.write(u"test.item"_s, u"The test item"_s, countedWrite(u"kept"_s, made));
        QVERIFY(refused.wait(keyringAnswerTimeoutMs));
        QCOMPARE(writes.unsaved(),
                 QStringList{(clearsTheKey ? u"Your removal of the OpenAI key"_s : u"The test item"_s) +
                             u" is not saved yet: the keyring is locked."_s});

        unlock.dismiss();
        QVERIFY(m_keyring.unlock());
        writes.retryRefused();
        QTRY_VERIFY_WITH_TIMEOUT(!writes.hasUnsaved(), keyringAnswerTimeoutMs);
        if (clearsTheKey)
            QCOMPARE(Keychain(BundleIdentifiers::application()).read(u"apiKey"_s), std::nullopt);
        else
            QCOMPARE(writesKeychain().read(u"item"_s), std::optional<QString>(u"kept"_s));
    }

    // A write the keyring never answered is said as one it has not answered yet, not as a
    // refusal, until it is taken.
    void aWriteTheKeyringDidNotAnswerIsSaidSo()
    {
        KeyringWrites &writes = KeyringWrites::shared();
        const auto made = std::make_shared<std::atomic<int>>(0);
        QVERIFY(m_keyring.suspend());
        auto resume = qScopeGuard([this] { m_keyring.resume(); });
        QSignalSpy refused(&writes, &KeyringWrites::refused);
        writes.write(u"test.item"_s, u"The test item"_s, countedWrite(u"late"_s, made));
        // The keyring's call comes back once its D-Bus timeout has run out.
        QVERIFY(refused.wait(keyringAnswerTimeoutMs));
        QCOMPARE(writes.unsaved(),
                 QStringList{u"The test item is not saved yet: the keyring does not answer."_s});

        resume.dismiss();
        QVERIFY(m_keyring.resume());
        writes.retryRefused();
        QTRY_VERIFY_WITH_TIMEOUT(!writes.hasUnsaved(), keyringAnswerTimeoutMs);
        QCOMPARE(writesKeychain().read(u"item"_s), std::optional<QString>(u"late"_s));
    }

    // What the quit's question offers the keyring again by itself is only a write the keyring let
    // time out, which it may take once it answers again: one it refused while locked is its user's
    // answer to the unlock prompt, and that and any other refusal wait for the user to try again.
    // Each is said as what it is, and told apart from what no answer of the keyring's user mends.
    void aRetryByItselfOffersOnlyWhatTheKeyringLetTimeOut_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("unanswered");
        QTest::addColumn<bool>("waitsForTheUser");
        QTest::addColumn<QString>("said");
        QTest::newRow("did not answer") << int(KeychainError::Code::NoAnswer) << true << true
                                        << u"The test item is not saved yet: the keyring does not answer."_s;
        QTest::newRow("locked") << int(KeychainError::Code::Locked) << false << true
                                << u"The test item is not saved yet: the keyring is locked."_s;
        QTest::newRow("refused otherwise")
            << int(KeychainError::Code::ServiceFailure) << false << false
            << u"The test item is not saved: the keyring refused it (refused by the test)."_s;
    }
    void aRetryByItselfOffersOnlyWhatTheKeyringLetTimeOut()
    {
        QFETCH(int, code);
        QFETCH(bool, unanswered);
        QFETCH(bool, waitsForTheUser);
        QFETCH(QString, said);
        KeyringWrites &writes = KeyringWrites::shared();
        const auto made = std::make_shared<std::atomic<int>>(0);
        QSignalSpy refused(&writes, &KeyringWrites::refused);
        writes.write(u"test.item"_s, u"The test item"_s, [made, code]() -> std::optional<KeychainError> {
            if (++*made == 1)
                return KeychainError(u"refused by the test"_s, KeychainError::Code(code));
            return std::nullopt;
        });
        QVERIFY(refused.wait(keyringAnswerTimeoutMs));
        QCOMPARE(writes.unsaved(), QStringList{said});
        QCOMPARE(writes.refusedOnly(KeyringWrites::Refusals::Unanswered), unanswered);
        QCOMPARE(writes.refusedOnly(KeyringWrites::Refusals::WaitingForTheUser), waitsForTheUser);

        writes.retryRefused(KeyringWrites::Refusals::Unanswered);
        if (unanswered) {
            QTRY_VERIFY_WITH_TIMEOUT(!writes.hasUnsaved(), keyringAnswerTimeoutMs);
        } else {
            QCOMPARE(writes.unsaved(), QStringList{said});
            writes.retryRefused();
            QTRY_VERIFY_WITH_TIMEOUT(!writes.hasUnsaved(), keyringAnswerTimeoutMs);
        }
        QCOMPARE(made->load(), 2);
    }

    // What every page says of an item is the keyring's last refusal of it, kept while a retry of
    // it is under way, until the keyring takes a write of it.
    void theLastRefusalIsSaidUntilTheKeyringTakesAWrite()
    {
        KeyringWrites &writes = KeyringWrites::shared();
        const auto made = std::make_shared<std::atomic<int>>(0);
        // Holds the retry on the keyring's thread until the test lets it go.
        const auto retryHeld = std::make_shared<QSemaphore>();
        auto release = qScopeGuard([retryHeld] { retryHeld->release(); });
        QSignalSpy refused(&writes, &KeyringWrites::refused);
        writes.write(u"test.item"_s, u"The test item"_s, [made, retryHeld]() -> std::optional<KeychainError> {
            if (++*made == 1)
                return KeychainError(u"refused by the test"_s, KeychainError::Code::Locked);
            retryHeld->tryAcquire(1, keyringAnswerTimeoutMs);
            return std::nullopt;
        });
        QVERIFY(refused.wait(keyringAnswerTimeoutMs));
        QCOMPARE(writes.refusal(u"test.item"_s), std::optional<QString>(u"refused by the test"_s));
        QCOMPARE(writes.refusal(u"another.item"_s), std::nullopt);

        writes.retryRefused();
        QVERIFY(QTest::qWaitFor([&made] { return made->load() == 2; }, keyringAnswerTimeoutMs));
        QCOMPARE(writes.refusal(u"test.item"_s), std::optional<QString>(u"refused by the test"_s));
        release.dismiss();
        retryHeld->release();
        QTRY_VERIFY_WITH_TIMEOUT(!writes.hasUnsaved(), keyringAnswerTimeoutMs);
        QCOMPARE(writes.refusal(u"test.item"_s), std::nullopt);
    }

    // The key the user typed is what a read gives at once, while the keyring says nothing; the
    // keyring has it once it answers.
    void theKeyTypedIsGivenBeforeTheKeyringTakesIt()
    {
        const QString typed = u"sk-typed-while-silent-0123456789"_s;
        QVERIFY(m_keyring.suspend());
        auto resume = qScopeGuard([this] { m_keyring.resume(); });
        const QDeadlineTimer silence = PrivateKeyringSession::beforeAnyAnswer();
        SettingsWithKey::storeKey(typed);
        std::optional<SettingsWithKey> read;
        SettingsWithKey::read(this, [&read](const SettingsWithKey &answer) { read = answer; });
        QVERIFY(QTest::qWaitFor([&] { return read.has_value(); }, int(silence.remainingTime())));
        QCOMPARE(read->settings.apiKey, typed);
        QVERIFY(!read->keyringError);

        resume.dismiss();
        QVERIFY(m_keyring.resume());
        QTRY_VERIFY_WITH_TIMEOUT(!KeyringWrites::shared().hasUnsaved(), keyringAnswerTimeoutMs);
        QCOMPARE(Settings::readApiKey(), typed);
    }
};

QTEST_GUILESS_MAIN(TestKeyringWrites)
#include "tst_KeyringWrites.moc"
