// The window over a keyring of the test's own that stops answering, as one whose unlock prompt
// nobody answers does, or stays locked: the window opens, its footer and the settings page work
// and store what the user changes, and the key the user typed reaches the keyring once it answers
// again. A call of the window's thread to the stopped keyring would come back only after its
// D-Bus timeout: what is done before PrivateKeyringSession::beforeAnyAnswer() waited for none.
#include "Drellin/App/AppTheme.h"
#include "Drellin/Models/Settings.h"
#include "Drellin/Services/KeyringWrites.h"
#include "Drellin/Utilities/BackgroundWork.h"
#include "Drellin/ViewModels/Wizard/FileSelectionViewModel.h"
#include "Drellin/Views/Components/Question.h"
#include "Drellin/Views/MainWindow.h"
#include "Drellin/Views/Settings/SettingsView.h"
#include "Drellin/Views/Wizard/TranslationWizard.h"

#include "Platform/BundleIdentifiers.h"
#include "Platform/Keychain.h"
#include "Platform/PrivateKeyringSession.h"

#include "support/ScriptedSetupClient.h"
#include "support/WizardTestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QtTest>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr int keyringAnswerTimeoutMs = 60000;
// How long a question of the quit stays open to show that nothing of ours stands over it: many
// times the pause between the question's offers of a write the keyring let time out.
constexpr int questionOpenMs = 60000;
// Longer than D-Bus lets a call wait for its answer (25 seconds): what a call that times out
// changes has changed by then.
constexpr int pastACallsTimeoutMs = 30000;
const QString storedKey = u"sk-stored-before-silence-0123456789"_s;
const QString typedKey = u"sk-typed-while-silent-0123456789"_s;

std::optional<QString> keyInKeyring()
{
    return Keychain(BundleIdentifiers::application()).read(u"apiKey"_s);
}

// The window as a start shows it, nothing to set up.
std::unique_ptr<MainWindow> shownSilentKeyringWindow()
{
    auto window = std::make_unique<MainWindow>(std::make_unique<ScriptedSetupClient>(false, QStringList{}),
                                               std::make_shared<FixedFilePicker>(QList<QUrl>{}));
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        return nullptr;
    return window;
}

// The settings page the gear opens over the wizard, once it shows.
SettingsView *openedSettingsPage(TranslationWizard *wizard)
{
    WizardTestSupport::click(wizard->findChild<QAbstractButton *>(u"settingsButton"_s));
    auto *page = wizard->findChild<SettingsView *>();
    return page && page->isVisible() ? page : nullptr;
}

} // namespace

class TestSilentKeyringWindow : public QObject
{
    Q_OBJECT

private:
    // Started before anything of the process talks to the Secret Service.
    PrivateKeyringSession m_keyring;

    // In the window's Settings, over the key stored before, the keyring locked, `quitKey` typed
    // into `field` and the window quit from the keyboard: the keyring's question, once it asks;
    // null when it does not. The caller unlocks the keyring.
    QPointer<Question> quitOverALockedKeyring(MainWindow &window, const QString &quitKey, QLineEdit *&field)
    {
        SettingsView *page = openedSettingsPage(window.wizard());
        if (!page || !keyringThread()->waitForDone(keyringAnswerTimeoutMs) || !m_keyring.lockAll())
            return nullptr;
        window.activateWindow();
        if (!QTest::qWaitForWindowActive(&window))
            return nullptr;
        field = page->findChild<QLineEdit *>(u"apiKeyField"_s);
        field->selectAll();
        QTest::keyClicks(field, quitKey);
        QTest::keyClick(field, Qt::Key_Q, Qt::ControlModifier);
        QPointer<Question> question;
        const bool asked = QTest::qWaitFor(
            [&] {
                return (question = window.findChild<Question *>(u"quitBeforeKeyringQuestion"_s)) &&
                       question->isVisible();
            },
            keyringAnswerTimeoutMs);
        return asked ? question : nullptr;
    }

    // Escape on the keyring's question keeps the window; with the keyring unlocked, the quit from
    // the keyboard then stores what was typed and ends. (Unlocked again at the end, it stays so.)
    void escapeThenQuitUnlocked(MainWindow &window, QPointer<Question> &question, QLineEdit *field,
                                const QString &quitKey)
    {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!question);
        QVERIFY(window.isVisible());
        QTRY_VERIFY(window.isActiveWindow());
        QVERIFY(KeyringWrites::shared().hasUnsaved());
        QVERIFY(m_keyring.unlock());
        QTest::keyClick(field, Qt::Key_Q, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), keyringAnswerTimeoutMs);
        QCOMPARE(keyInKeyring(), std::optional<QString>(quitKey));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_keyring.start());
        AppTheme::apply(*qApp);
        WizardTestSupport::skipTours();
    }

    void init()
    {
        // Each window quits as a process of its own would: one that nobody answered raised no
        // prompt from then on, which holds for the windows after it no more.
        Keychain::raisePrompts(true);
        Settings settings = Settings::defaultSettings();
        settings.apiKey = storedKey;
        QVERIFY(!Settings::setShared(settings));
    }

    // Started with a key stored and the keyring silent: no key is said to be missing and no
    // restart is asked for; the footer says what the keyring did, in its own words, and knows the
    // key once the keyring answers, without the settings being opened. First: no key typed yet.
    void aStartWithTheKeyringSilentSaysSoAndNotThatTheKeyIsMissing()
    {
        QVERIFY(m_keyring.suspend());
        auto resume = qScopeGuard([this] { m_keyring.resume(); });
        const std::unique_ptr<MainWindow> shown = shownSilentKeyringWindow();
        QVERIFY(shown);
        MainWindow &window = *shown;
        TranslationWizard *wizard = window.wizard();
        auto *keyWarning = wizard->findChild<QWidget *>(u"apiKeyWarning"_s);
        // The keyring's calls come back once their D-Bus timeouts have run out.
        QTRY_VERIFY_WITH_TIMEOUT(!wizard->appSettings().apiKeyUnread, 2 * keyringAnswerTimeoutMs);
        QVERIFY(keyWarning->isVisible());
        QCOMPARE(keyWarning->findChild<QLabel *>(u"apiKeyWarningText"_s)->text(), u"Keyring Unavailable"_s);
        QVERIFY2(keyWarning->toolTip().startsWith(u"The keyring did not answer"_s),
                 qPrintable(keyWarning->toolTip()));
        QVERIFY(!window.findChild<QMessageBox *>(u"keyringWarning"_s));

        resume.dismiss();
        QVERIFY(m_keyring.resume());
        QTRY_VERIFY_WITH_TIMEOUT(!keyWarning->isVisible(), keyringAnswerTimeoutMs);
        QCOMPARE(wizard->appSettings().apiKey, storedKey);
        QVERIFY(!window.findChild<QMessageBox *>(u"keyringWarning"_s));
    }

    // The window opens and the settings page opens, takes a typed key and a switch, and closes,
    // while the keyring says nothing; the key reaches the keyring once it answers, and the
    // footer then knows it.
    void theWindowAndItsSettingsGoOnWhileTheKeyringIsSilent()
    {
        QVERIFY(m_keyring.suspend());
        auto resume = qScopeGuard([this] { m_keyring.resume(); });
        const QDeadlineTimer silence = PrivateKeyringSession::beforeAnyAnswer();

        const std::unique_ptr<MainWindow> shown = shownSilentKeyringWindow();
        QVERIFY(shown);
        MainWindow &window = *shown;
        TranslationWizard *wizard = window.wizard();
        // A key not read yet is not said to be missing.
        auto *keyWarning = wizard->findChild<QWidget *>(u"apiKeyWarning"_s);
        QVERIFY(!keyWarning->isVisible());

        SettingsView *page = openedSettingsPage(wizard);
        QVERIFY(page);
        QTest::keyClicks(page->findChild<QLineEdit *>(u"apiKeyField"_s), typedKey);
        page->setTranslationMemoryEnabled(false);
        WizardTestSupport::click(page->findChild<QAbstractButton *>(u"backButton"_s));
        QTRY_VERIFY(!wizard->showSettings());
        // The switch is stored; the key waits for the keyring.
        QCOMPARE(Settings::stored().translationMemoryEnabled, false);
        QVERIFY(!silence.hasExpired());

        resume.dismiss();
        QVERIFY(m_keyring.resume());
        QTRY_COMPARE_WITH_TIMEOUT(keyInKeyring(), std::optional<QString>(typedKey), keyringAnswerTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(!wizard->appSettings().apiKeyUnread, keyringAnswerTimeoutMs);
        QCOMPARE(wizard->appSettings().apiKey, typedKey);
        QVERIFY(!keyWarning->isVisible());
        QVERIFY(!window.findChild<QMessageBox *>(u"keyringWarning"_s));
    }

    // A key typed and the window quit at once while the keyring is silent: the quit waits, then
    // asks, the safe answer first; it goes on once the keyring takes the key, which is stored.
    // Typed three times, the key is one write. The system ending the application meanwhile
    // (SIGTERM) does not wait for an answer to that question: nobody gives one.
    void aKeyTypedThenAnImmediateQuitIsStoredOnceTheKeyringAnswers_data()
    {
        QTest::addColumn<bool>("terminated");
        QTest::addColumn<QString>("quitKey");
        const QString typed = u"sk-typed-before-quit-0123456789"_s;
        QTest::newRow("keyring answers") << false << typed;
        QTest::newRow("ended by the system while asked") << true << typed;
        // The field emptied: the keyring is asked to delete the key, which is as much a write.
        QTest::newRow("key cleared, keyring answers") << false << QString();
    }
    void aKeyTypedThenAnImmediateQuitIsStoredOnceTheKeyringAnswers()
    {
        QFETCH(bool, terminated);
        QFETCH(QString, quitKey);
        QVERIFY(m_keyring.suspend());
        auto resume = qScopeGuard([this] { m_keyring.resume(); });
        const QDeadlineTimer silence = PrivateKeyringSession::beforeAnyAnswer();
        const std::unique_ptr<MainWindow> shown = shownSilentKeyringWindow();
        QVERIFY(shown);
        MainWindow &window = *shown;
        TranslationWizard *wizard = window.wizard();
        SettingsView *page = openedSettingsPage(wizard);
        QVERIFY(page);
        auto *field = page->findChild<QLineEdit *>(u"apiKeyField"_s);
        for (const QString &typed : {u"sk-first-edit"_s, u"sk-second-edit"_s}) {
            field->clear();
            QTest::keyClicks(field, typed);
            QTest::keyClick(field, Qt::Key_Return);
        }
        field->selectAll();
        if (quitKey.isEmpty())
            QTest::keyClick(field, Qt::Key_Backspace);
        else
            QTest::keyClicks(field, quitKey);

        QVERIFY(!window.close());
        QVERIFY(window.isVisible());
        // The question deletes itself once closed.
        QPointer<QMessageBox> question;
        QTRY_VERIFY((question = window.findChild<QMessageBox *>(u"quitBeforeKeyringQuestion"_s)) &&
                    question->isVisible());
        QCOMPARE(question->text(),
                 quitKey.isEmpty()
                     ? u"Your removal of the OpenAI key is not saved yet: the keyring does not answer."_s
                     : u"The OpenAI key you typed is not saved yet: the keyring does not answer."_s);
        QCOMPARE(question->defaultButton()->text(), u"Cancel"_s);
        QCOMPARE(question->buttons().first()->text(), u"Cancel"_s);

        if (terminated) {
            window.quitWithoutAsking();
            QVERIFY(QTest::qWaitFor([&] { return !window.isVisible(); }, int(silence.remainingTime())));
            QVERIFY(!silence.hasExpired());
            QVERIFY(!question || !question->isVisible());
            return;
        }
        resume.dismiss();
        QVERIFY(m_keyring.resume());
        QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), keyringAnswerTimeoutMs);
        QCOMPARE(keyInKeyring(), quitKey.isEmpty() ? std::nullopt : std::optional<QString>(quitKey));
    }

    // A key change waits while the keyring stops answering, and the window is quit: the question
    // says the quit goes on as soon as the key is saved. While it is open, what the keyring let
    // time out is offered to it again, so that once the keyring answers the quit goes on by
    // itself, the new key stored; the question says the same of the silent keyring all the while,
    // the call let time out or offered again. Cancelled while a retry is out, the quit is over as
    // without retries: the window stays, also once the keyring takes it.
    void theQuitGoesOnOnceTheKeyringTakesWhatItLetTimeOut_data()
    {
        QTest::addColumn<QString>("quitKey");
        QTest::addColumn<bool>("cancelled");
        const QString typed = u"sk-typed-before-quit-0123456789"_s;
        QTest::newRow("key typed") << typed << false;
        QTest::newRow("key typed, cancelled while a retry is out") << typed << true;
        // Last: the tests after it find the key field empty, as the test before leaves it.
        QTest::newRow("key cleared") << QString() << false;
    }
    void theQuitGoesOnOnceTheKeyringTakesWhatItLetTimeOut()
    {
        QFETCH(QString, quitKey);
        QFETCH(bool, cancelled);
        const std::unique_ptr<MainWindow> shown = shownSilentKeyringWindow();
        QVERIFY(shown);
        MainWindow &window = *shown;
        TranslationWizard *wizard = window.wizard();
        SettingsView *page = openedSettingsPage(wizard);
        QVERIFY(page);
        // What the window and its page asked the keyring is answered first: the key's write is
        // the one call the keyring lets time out.
        QVERIFY(keyringThread()->waitForDone(keyringAnswerTimeoutMs));
        QVERIFY(m_keyring.suspend());
        auto resume = qScopeGuard([this] { m_keyring.resume(); });
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto *field = page->findChild<QLineEdit *>(u"apiKeyField"_s);
        field->selectAll();
        if (quitKey.isEmpty())
            QTest::keyClick(field, Qt::Key_Backspace);
        else
            QTest::keyClicks(field, quitKey);
        KeyringWrites &writes = KeyringWrites::shared();
        QSignalSpy refused(&writes, &KeyringWrites::refused);
        QTest::keyClick(field, Qt::Key_Q, Qt::ControlModifier);

        QPointer<Question> question;
        QTRY_VERIFY((question = window.findChild<Question *>(u"quitBeforeKeyringQuestion"_s)) &&
                    question->isVisible());
        QVERIFY2(question->informativeText().endsWith(u"quits as soon as it is saved."_s),
                 qPrintable(question->informativeText()));
        const QString silent =
            (quitKey.isEmpty() ? u"Your removal of the OpenAI key"_s : u"The OpenAI key you typed"_s) +
            u" is not saved yet: the keyring does not answer."_s;
        QCOMPARE(question->text(), silent);
        // A stopped keyring lets the call time out once its D-Bus timeout has run out, and the
        // question offers it again a while later.
        QTRY_VERIFY_WITH_TIMEOUT(!refused.isEmpty(), keyringAnswerTimeoutMs);
        QVERIFY(question);
        QCOMPARE(question->text(), silent);
        QSignalSpy retried(&writes, &KeyringWrites::changed);
        QVERIFY(retried.wait(keyringAnswerTimeoutMs));
        QVERIFY(question);
        QCOMPARE(question->text(), silent);

        if (cancelled) {
            WizardTestSupport::click(question->safeButton());
            QTRY_VERIFY(!question);
        }
        resume.dismiss();
        QVERIFY(m_keyring.resume());
        const std::optional<QString> stored =
            quitKey.isEmpty() ? std::nullopt : std::optional<QString>(quitKey);
        if (cancelled) {
            QTRY_VERIFY_WITH_TIMEOUT(!KeyringWrites::shared().hasUnsaved(), keyringAnswerTimeoutMs);
            QCOMPARE(keyInKeyring(), stored);
            QVERIFY(window.isVisible());
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), keyringAnswerTimeoutMs);
        QCOMPARE(keyInKeyring(), stored);
    }

    // A write the keyring refused for a reason its user cannot mend by answering it is not
    // offered again by itself, and the question promises no quit once it is saved: it says to
    // quit again.
    void aRefusalTheKeyringsUserCannotMendPromisesNothing()
    {
        const std::unique_ptr<MainWindow> shown = shownSilentKeyringWindow();
        QVERIFY(shown);
        MainWindow &window = *shown;
        KeyringWrites &writes = KeyringWrites::shared();
        writes.write(u"test.item"_s, u"The test item"_s, [] {
            return std::optional(
                KeychainError(u"refused by the test"_s, KeychainError::Code::ServiceFailure));
        });
        QVERIFY(!window.close());
        QPointer<Question> question;
        QTRY_VERIFY((question = window.findChild<Question *>(u"quitBeforeKeyringQuestion"_s)) &&
                    question->isVisible() && question->text().contains(u"refused by the test"_s));
        QCOMPARE(
            question->informativeText(),
            u"If you quit now, it is lost. Cancel, make sure a keyring is running and unlocked, then quit "
            u"again: the quit offers it to the keyring first."_s);

        WizardTestSupport::click(question->safeButton());
        QTRY_VERIFY(!question);
        writes.write(u"test.item"_s, u"The test item"_s, [] { return std::optional<KeychainError>(); });
        QTRY_VERIFY_WITH_TIMEOUT(!writes.hasUnsaved(), keyringAnswerTimeoutMs);
        QVERIFY(window.isVisible());
    }

    // A quit the user stays from forgets what its questions were told: the next quit asks anew.
    // Here the user lets the quit go on without the keyring, then stays at the next question; the
    // key still waits for the keyring, and the next quit waits for it and asks again.
    void aQuitTheUserStaysFromIsAskedAnewNextTime()
    {
        QVERIFY(m_keyring.suspend());
        auto resume = qScopeGuard([this] { m_keyring.resume(); });
        const QDeadlineTimer silence = PrivateKeyringSession::beforeAnyAnswer();
        const std::unique_ptr<MainWindow> shown = shownSilentKeyringWindow();
        QVERIFY(shown);
        MainWindow &window = *shown;
        TranslationWizard *wizard = window.wizard();
        wizard->fileUploadViewModel()->setAppStoreDescription(u"Great app"_s);
        SettingsView *page = openedSettingsPage(wizard);
        QVERIFY(page);
        QTest::keyClicks(page->findChild<QLineEdit *>(u"apiKeyField"_s), typedKey);
        const auto asked = [&window](const QString &name) -> Question * {
            for (Question *question : window.findChildren<Question *>(name)) {
                if (question->isVisible())
                    return question;
            }
            return nullptr;
        };
        const QString keyringQuestion = u"quitBeforeKeyringQuestion"_s;
        const QString listingQuestion = u"quitWithTypedListingQuestion"_s;

        QVERIFY(!window.close());
        QTRY_VERIFY(asked(keyringQuestion));
        WizardTestSupport::click(asked(keyringQuestion)->riskyButton());
        QTRY_VERIFY(asked(listingQuestion));
        WizardTestSupport::click(asked(listingQuestion)->safeButton());
        QTRY_VERIFY(!asked(listingQuestion));
        QVERIFY(window.isVisible());

        QVERIFY(!window.close());
        QTRY_VERIFY(asked(keyringQuestion) || asked(listingQuestion));
        QVERIFY(asked(keyringQuestion));
        QVERIFY(!silence.hasExpired());

        // The keyring answers: the key is stored, and the quit goes on to the texts typed.
        resume.dismiss();
        QVERIFY(m_keyring.resume());
        QTRY_VERIFY_WITH_TIMEOUT(!KeyringWrites::shared().hasUnsaved(), keyringAnswerTimeoutMs);
        QCOMPARE(keyInKeyring(), std::optional<QString>(typedKey));
        QTRY_VERIFY(asked(listingQuestion));
        QVERIFY(window.isVisible());
    }

    // A setting changed on the page stores the record only: a key stored meanwhile by anything
    // else stays, and the page asks nothing of a silent keyring for it.
    void aSettingChangedOnThePageLeavesTheStoredKeyAlone()
    {
        SettingsView page(Settings::shared());
        const QString storedElsewhere = u"sk-stored-meanwhile-0123456789"_s;
        Keychain(BundleIdentifiers::application()).store(u"apiKey"_s, storedElsewhere);
        page.setBacktranslationEnabled(false);
        QCOMPARE(Settings::stored().backtranslationEnabled, false);
        QCOMPARE(keyInKeyring(), std::optional<QString>(storedElsewhere));

        QVERIFY(m_keyring.suspend());
        auto resume = qScopeGuard([this] { m_keyring.resume(); });
        const QDeadlineTimer silence = PrivateKeyringSession::beforeAnyAnswer();
        page.setTranslationMemoryEnabled(false);
        QCOMPARE(Settings::stored().translationMemoryEnabled, false);
        QVERIFY(!silence.hasExpired());
        resume.dismiss();
        QVERIFY(m_keyring.resume());
        QCOMPARE(keyInKeyring(), std::optional<QString>(storedElsewhere));
    }

    // A key the locked keyring refused is said over the window, not only on the settings page,
    // until the keyring takes it: unlocked, Try Again stores it and the alert goes. The keyring
    // is unlocked again with its password.
    void aKeyTheKeyringRefusedIsSaidUntilItIsStored()
    {
        const QString refusedKey = u"sk-refused-while-locked-0123456789"_s;
        const std::unique_ptr<MainWindow> shown = shownSilentKeyringWindow();
        QVERIFY(shown);
        TranslationWizard *wizard = shown->wizard();
        QVERIFY(m_keyring.lockAll());
        SettingsView *page = openedSettingsPage(wizard);
        QVERIFY(page);
        page->setApiKey(refusedKey);
        WizardTestSupport::click(page->findChild<QAbstractButton *>(u"backButton"_s));
        QTRY_VERIFY(!wizard->showSettings());

        QMessageBox *alert = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((alert = shown->findChild<QMessageBox *>(u"keyringRefusedAlert"_s)) &&
                                     alert->isVisible(),
                                 keyringAnswerTimeoutMs);
        QCOMPARE(alert->text(), u"The OpenAI key you typed is not saved yet: the keyring is locked."_s);

        QVERIFY(m_keyring.unlock());
        QAbstractButton *retry = nullptr;
        for (QAbstractButton *button : alert->buttons()) {
            if (button->text() == u"Try Again"_s)
                retry = button;
        }
        QVERIFY(retry);
        retry->click();
        QTRY_VERIFY_WITH_TIMEOUT(!KeyringWrites::shared().hasUnsaved(), keyringAnswerTimeoutMs);
        QCOMPARE(keyInKeyring(), std::optional<QString>(refusedKey));
        const QList<QMessageBox *> alerts = shown->findChildren<QMessageBox *>(u"keyringRefusedAlert"_s);
        QVERIFY(
            std::none_of(alerts.cbegin(), alerts.cend(), [](QMessageBox *box) { return box->isVisible(); }));
    }

    // A quit over a locked keyring whose unlock prompt is up, its user not answering it: the
    // question says the keyring waits for its prompt, for as long as the prompt is up (no call
    // times out meanwhile), and that the quit goes on once the key is saved. The prompt dismissed,
    // it says the keyring is locked, as when the prompt is dismissed at once; Escape keeps the
    // window, and the key is stored once the keyring is unlocked and the window quit again.
    void theQuitSaysTheKeyringWaitsForItsUnlockPromptWhileItIsUp()
    {
        const QString quitKey = u"sk-typed-while-prompted-0123456789"_s;
        QVERIFY(m_keyring.holdPrompts());
        auto dismiss = qScopeGuard([this] { m_keyring.letPromptsGo(); });
        // A key in the keyring, so that a write of it asks the keyring to unlock that item.
        Keychain(BundleIdentifiers::application()).store(u"apiKey"_s, storedKey);
        const std::unique_ptr<MainWindow> shown = shownSilentKeyringWindow();
        QVERIFY(shown);
        MainWindow &window = *shown;
        auto unlock = qScopeGuard([this] { m_keyring.unlock(); });
        QLineEdit *field = nullptr;
        QPointer<Question> question = quitOverALockedKeyring(window, quitKey, field);
        QVERIFY(question);
        const QString prompted =
            u"The OpenAI key you typed is not saved yet: the keyring waits for you to answer its prompt."_s;
        QTRY_COMPARE(question->text(), prompted);
        QCOMPARE(question->informativeText(),
                 u"If you quit now, it is lost. Unlock the keyring, or answer its prompt, and Lirn Translate "
                 u"quits as soon as it is saved."_s);
        QVERIFY(
            !QTest::qWaitFor([&] { return !question || question->text() != prompted; }, pastACallsTimeoutMs));

        dismiss.dismiss();
        m_keyring.letPromptsGo();
        QTRY_COMPARE_WITH_TIMEOUT(question->text(),
                                  u"The OpenAI key you typed is not saved yet: the keyring is locked."_s,
                                  keyringAnswerTimeoutMs);
        QTRY_VERIFY(QApplication::activeModalWidget() == question && QApplication::focusWidget());
        escapeThenQuitUnlocked(window, question, field, quitKey);
    }

    // A quit over a locked keyring offers it the key typed once: the unlock prompt, dismissed (with
    // no display to show it on, at once), is the user's answer, and no other comes for as long as
    // the question stays open. The question says the keyring is locked and what to do, and keeps
    // the keyboard all that while: Escape keeps the window, and the key is stored once the keyring
    // is unlocked and the window quit again; Quit Anyway, pressed from the keyboard, quits
    // without it.
    void aDismissedUnlockPromptIsNotRaisedAgainWhileTheQuitAsks_data()
    {
        QTest::addColumn<QString>("quitKey");
        QTest::addColumn<bool>("quitAnyway");
        QTest::newRow("cancelled, then unlocked and quit again")
            << u"sk-typed-while-locked-0123456789"_s << false;
        QTest::newRow("quit anyway") << u"sk-dropped-while-locked-0123456789"_s << true;
    }
    void aDismissedUnlockPromptIsNotRaisedAgainWhileTheQuitAsks()
    {
        QFETCH(QString, quitKey);
        QFETCH(bool, quitAnyway);
        QVERIFY(m_keyring.watchPrompts());
        // A key in the keyring, so that a write of it asks the keyring to unlock that item.
        Keychain(BundleIdentifiers::application()).store(u"apiKey"_s, storedKey);
        const std::unique_ptr<MainWindow> shown = shownSilentKeyringWindow();
        QVERIFY(shown);
        MainWindow &window = *shown;
        auto unlock = qScopeGuard([this] { m_keyring.unlock(); });
        const int promptsBefore = m_keyring.promptsShown();
        QLineEdit *field = nullptr;
        QPointer<Question> question = quitOverALockedKeyring(window, quitKey, field);
        QVERIFY(question);
        QTRY_COMPARE(m_keyring.promptsShown(), promptsBefore + 1);
        // Whatever the keyboard or the mouse does reaches the question's answers.
        const auto answerable = [&question] {
            const QWidget *focus = QApplication::focusWidget();
            return question && question->isVisible() && QApplication::activeModalWidget() == question &&
                   question->isActiveWindow() && focus &&
                   (focus == question->safeButton() || focus == question->riskyButton());
        };
        QTRY_VERIFY(answerable());
        QVERIFY2(
            !QTest::qWaitFor([&] { return m_keyring.promptsShown() != promptsBefore + 1 || !answerable(); },
                             questionOpenMs),
            qPrintable(u"%1 prompts raised, the question %2"_s.arg(m_keyring.promptsShown() - promptsBefore)
                           .arg(answerable() ? u"answerable"_s : u"out of reach"_s)));
        QCOMPARE(question->text(), u"The OpenAI key you typed is not saved yet: the keyring is locked."_s);
        QCOMPARE(
            question->informativeText(),
            u"If you quit now, it is lost. Cancel, unlock the keyring, then quit again: the quit offers it "
            u"to the keyring first."_s);

        if (quitAnyway) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), question->riskyButton());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QTRY_VERIFY(!window.isVisible());
            unlock.dismiss();
            QVERIFY(m_keyring.unlock());
            QCOMPARE(keyInKeyring(), std::optional<QString>(storedKey));
            // Nothing waits for the keyring after the test: it takes the key dropped.
            KeyringWrites::shared().retryRefused();
            QTRY_VERIFY_WITH_TIMEOUT(!KeyringWrites::shared().hasUnsaved(), keyringAnswerTimeoutMs);
            return;
        }
        escapeThenQuitUnlocked(window, question, field, quitKey);
    }

    // The alert that the locked keyring refused the key typed (stored as Tab leaves its field)
    // holds no quit: OK is its way out. Escape closes it, the window staying; Control-Q from it
    // closes it and quits, asking first about the key the keyring has not taken, which Quit
    // Anyway, pressed from the keyboard, lets go; the quit the system asks for closes it and
    // ends, asking nothing.
    void theKeyringAlertHoldsNoQuit_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("Escape") << u"Escape"_s;
        QTest::newRow("Control-Q") << u"Control-Q"_s;
        QTest::newRow("SIGTERM") << u"SIGTERM"_s;
    }
    void theKeyringAlertHoldsNoQuit()
    {
        QFETCH(QString, way);
        const std::unique_ptr<MainWindow> shown = shownSilentKeyringWindow();
        QVERIFY(shown);
        MainWindow &window = *shown;
        SettingsView *page = openedSettingsPage(window.wizard());
        QVERIFY(page);
        QVERIFY(keyringThread()->waitForDone(keyringAnswerTimeoutMs));
        QVERIFY(m_keyring.lockAll());
        // Nothing waits for the keyring after the test: unlocked, it takes the key.
        auto unlock = qScopeGuard([this] {
            m_keyring.unlock();
            KeyringWrites::shared().retryRefused();
            QTRY_VERIFY_WITH_TIMEOUT(!KeyringWrites::shared().hasUnsaved(), keyringAnswerTimeoutMs);
        });
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto *field = page->findChild<QLineEdit *>(u"apiKeyField"_s);
        field->setFocus(Qt::TabFocusReason);
        field->selectAll();
        QTest::keyClicks(field, u"sk-refused-while-locked-0123456789"_s);
        QTest::keyClick(field, Qt::Key_Tab);
        QPointer<QWidget> tabbedTo = QApplication::focusWidget();
        QVERIFY(tabbedTo && tabbedTo != field);

        QPointer<QMessageBox> alert;
        QTRY_VERIFY_WITH_TIMEOUT((alert = window.findChild<QMessageBox *>(u"keyringRefusedAlert"_s)) &&
                                     alert->isVisible(),
                                 keyringAnswerTimeoutMs);
        QTRY_COMPARE(QApplication::activeWindow(), alert.data());
        QVERIFY(QApplication::focusWidget());
        if (way == u"Escape"_s) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            QTRY_VERIFY(!alert);
            QVERIFY(window.isVisible());
            // The keyboard is back where Tab took it.
            QTRY_VERIFY(window.isActiveWindow());
            QTRY_COMPARE(QApplication::focusWidget(), tabbedTo.data());
            QVERIFY(KeyringWrites::shared().hasUnsaved());
            return;
        }
        if (way == u"SIGTERM"_s) {
            window.quitWithoutAsking();
            QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), keyringAnswerTimeoutMs);
            QVERIFY(!alert || !alert->isVisible());
            return;
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Q, Qt::ControlModifier);
        QTRY_VERIFY(!alert);
        QPointer<Question> question;
        QTRY_VERIFY_WITH_TIMEOUT((question = window.findChild<Question *>(u"quitBeforeKeyringQuestion"_s)) &&
                                     question->isVisible(),
                                 keyringAnswerTimeoutMs);
        QVERIFY(window.isVisible());
        QTRY_COMPARE(QApplication::focusWidget(), question->safeButton());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), question->riskyButton());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(!window.isVisible());
    }
};

QTEST_MAIN(TestSilentKeyringWindow)
#include "tst_SilentKeyringWindow.moc"
