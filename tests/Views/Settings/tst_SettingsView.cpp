/*
 * Checks the API key field, the export folder, the back button and the glossary notice of the
 * settings page. Input goes through a SettingsView into the shared settings, and the key also goes
 * to the keyring, which is written on a thread of its own. Since the cases share this state,
 * pending keyring writes must be finished before the settings are reset for the next case. The
 * question for a folder is answered by a scripted chooser, so no dialog opens.
 */
#include "Drellin/Services/ApplicationSupport.h"
#include "Drellin/Services/KeyringWrites.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Drellin/Views/Components/SymbolIcon.h"
#include "Drellin/Views/Settings/ExportFolderChooser.h"
#include "Drellin/Views/Settings/SettingsView.h"

#include "Platform/FolderBookmark.h"

#include "support/WizardTestSupport.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Answers the folder question the way a test wants, without a dialog.
class ScriptedChooser : public ExportFolderChooser
{
public:
    // Empty stands for a cancelled dialog, and this is what a new chooser answers until a test
    // sets a path.
    std::optional<QString> answer;
    // Counts the questions, so a test can tell a cancelled choice from a button that never asked.
    int asked{0};
    std::optional<QString> chooseFolder(QWidget *) override
    {
        ++asked;
        return answer;
    }
};

} // namespace

class TestSettingsView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // The keys given by the case before are stored first: the reset below writes to the
        // keyring from this thread, beside the keyring's own thread.
        QTRY_VERIFY_WITH_TIMEOUT(!KeyringWrites::shared().hasUnsaved(), 60000);
        Settings::setShared(Settings());
    }

    void keyFormatAdvice_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("advice");
        const QString valid = QStringLiteral("Valid format");
        const QString incomplete = QStringLiteral("API key seems incomplete");
        // Length alone decides the advice: nothing for an empty key, incomplete from 1 to 20
        // characters, valid from 21. The rows on both sides of 20 hold that limit in place.
        QTest::newRow("empty") << QString() << QStringLiteral("Enter your OpenAI API key");
        QTest::newRow("one character") << QStringLiteral("s") << incomplete;
        QTest::newRow("twenty") << QString(20, u'k') << incomplete;
        QTest::newRow("twenty-one") << QString(21, u'k') << valid;
        // Spaces count like other characters, so the key is not trimmed before it is measured.
        QTest::newRow("twenty-one spaces") << QString(21, u' ') << valid;
        // Each of these emoji takes two UTF-16 units, so twenty of them have a QString size of 40.
        // They must still count as 20 characters, which a check on size() would get wrong.
        QString emoji;
        for (int i = 0; i < 20; ++i)
            emoji += QStringLiteral("\U0001F600");
        QTest::newRow("twenty emoji count as twenty") << emoji << incomplete;
        QTest::newRow("twenty-one emoji") << emoji + QStringLiteral("\U0001F600") << valid;
    }
    void keyFormatAdvice()
    {
        QFETCH(QString, key);
        QFETCH(QString, advice);
        SettingsView view(Settings::shared(), std::make_shared<ScriptedChooser>());
        view.setApiKey(key);
        QCOMPARE(view.apiKeyFormatText(), advice);
    }

    // Every keystroke is shown and announced; the keychain is given the key once the edit is done,
    // on Return: a keyring that does not answer would otherwise hold a write for every keystroke.
    void aTypedKeyIsStoredInTheKeychainOncePerEdit()
    {
        SettingsView view(Settings::shared(), std::make_shared<ScriptedChooser>());
        QSignalSpy changed(&view, &SettingsView::settingsChanged);
        auto *field = view.findChild<QLineEdit *>(QStringLiteral("apiKeyField"));
        QVERIFY(field);
        QCOMPARE(field->echoMode(), QLineEdit::Password);
        QTest::keyClicks(field, QStringLiteral("sk-abc"));
        // Six characters were typed, and each one announces a change of its own.
        QCOMPARE(changed.count(), 6);
        // Checked before Return is pressed: typing alone must not have queued a write.
        QVERIFY(!KeyringWrites::shared().hasUnsaved());
        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY(KeyringWrites::shared().hasUnsaved());
        // The write ends on another thread, so it is waited for, up to a minute.
        QTRY_VERIFY_WITH_TIMEOUT(!KeyringWrites::shared().hasUnsaved(), 60000);
        QCOMPARE(Settings::shared().apiKey, QStringLiteral("sk-abc"));
        QVERIFY(view.apiKeySaveError().isEmpty());

        auto *eye = view.findChild<QAbstractButton *>(QStringLiteral("showApiKeyButton"));
        // The icon follows the state of the field: eye.fill while the key is masked,
        // eye.slash.fill while it can be read. Switching between them must leave the text as it
        // is.
        QCOMPARE(eye->findChild<SymbolView *>()->name(), QStringLiteral("eye.fill"));
        eye->click();
        QCOMPARE(field->echoMode(), QLineEdit::Normal);
        QCOMPARE(field->text(), QStringLiteral("sk-abc"));
        QCOMPARE(eye->findChild<SymbolView *>()->name(), QStringLiteral("eye.slash.fill"));

        // A page opened later starts masked, with the stored key.
        SettingsView reopened(Settings::shared(), std::make_shared<ScriptedChooser>());
        QVERIFY(!reopened.showApiKey());
        QCOMPARE(reopened.findChild<QLineEdit *>(QStringLiteral("apiKeyField"))->text(),
                 QStringLiteral("sk-abc"));
    }

    // Goes through one page in order: cancel, choose, clear. Each step starts from the state the
    // one before it left, so they cannot be reordered.
    void exportFolderIsChosenStoredAndCleared()
    {
        QTemporaryDir folder;
        auto chooser = std::make_shared<ScriptedChooser>();
        SettingsView view(Settings::shared(), chooser);
        view.resize(900, 1000);
        // The clear button is judged by isVisible(), which would be false in a page that was not
        // shown, whatever the folder.
        view.show();
        QCOMPARE(view.exportFolderText(), QStringLiteral("Not set"));
        auto *clear = view.findChild<QAbstractButton *>(QStringLiteral("clearFolderButton"));
        QVERIFY(!clear->isVisible());

        // Cancelling changes nothing.
        view.chooseExportFolder();
        QCOMPARE(chooser->asked, 1);
        QCOMPARE(view.exportFolderText(), QStringLiteral("Not set"));

        // The test keeps its own pointer to the chooser it gave the page, so it can change the
        // answer while the page is open.
        chooser->answer = folder.path();
        WizardTestSupport::click(view.findChild<QAbstractButton *>(QStringLiteral("chooseFolderButton")));
        QCOMPARE(chooser->asked, 2);
        QCOMPARE(view.exportFolderText(), folder.path());
        QVERIFY(clear->isVisible());
        const Settings stored = Settings::shared();
        QCOMPARE(stored.defaultExportFolder, folder.path());
        // Compares with a bookmark made anew, which works as long as creating one twice for the
        // same folder gives the same bytes.
        QCOMPARE(stored.defaultExportFolderBookmark,
                 std::optional<QByteArray>(FolderBookmark::create(folder.path())));
        QCOMPARE(stored.resolveDefaultExportFolder(),
                 std::optional<QUrl>(QUrl::fromLocalFile(folder.path())));
        // 24 characters, enough for the picture to show a key with a valid format.
        view.setApiKey(QStringLiteral("sk-0123456789abcdefghijk"));
        WizardTestSupport::grab(&view, QStringLiteral("settings"));

        clear->click();
        QCOMPARE(view.exportFolderText(), QStringLiteral("Not set"));
        QVERIFY(!clear->isVisible());
        // Path and bookmark have to go together, so that nothing is left to resolve a folder from.
        QCOMPARE(Settings::shared().defaultExportFolder, QString());
        QVERIFY(!Settings::shared().defaultExportFolderBookmark);
        QVERIFY(!Settings::shared().resolveDefaultExportFolder());
    }

    void aFolderWithoutBookmarkKeepsItsPath()
    {
        auto chooser = std::make_shared<ScriptedChooser>();
        // No bookmark can be made for a folder that does not exist. The path must still be kept,
        // both in the page and in the shared settings.
        chooser->answer = QStringLiteral("/nonexistent/lirn-export");
        SettingsView view(Settings::shared(), chooser);
        view.chooseExportFolder();
        QCOMPARE(view.localSettings().defaultExportFolder, QStringLiteral("/nonexistent/lirn-export"));
        QVERIFY(!view.localSettings().defaultExportFolderBookmark);
        QCOMPARE(Settings::shared().defaultExportFolder, QStringLiteral("/nonexistent/lirn-export"));
    }

    void backButtonAsksToClose()
    {
        SettingsView view(Settings::shared(), std::make_shared<ScriptedChooser>());
        // The page does not close itself. It emits a signal, and the click must do so exactly
        // once.
        QSignalSpy close(&view, &SettingsView::closeRequested);
        view.findChild<QAbstractButton *>(QStringLiteral("backButton"))->click();
        QCOMPARE(close.count(), 1);
    }

    void aGlossaryNotReadWholeIsSaidOnThePage()
    {
        // One of the two terms lacks its note.
        QDir().mkpath(ApplicationSupport::directory());
        // Has to be in place before the page is built, which reads it. The first entry has an
        // empty note and is accepted, while the second has no note at all and is left out, so one
        // of two terms remains.
        FileAccess::writeAtomically(
            QDir(ApplicationSupport::directory()).filePath(QStringLiteral("glossary.json")),
            R"({"sourceLanguage":"en-US","updatedAt":0,"entries":[)"
            R"({"caseSensitive":false,"id":"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0","note":"",)"
            R"("sourceTerm":"Cart","translations":["de","Warenkorb"]},)"
            R"({"caseSensitive":false,"id":"1F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0",)"
            R"("sourceTerm":"Sale","translations":["de","Verkauf"]}]})");
        SettingsView view(Settings::shared(), std::make_shared<ScriptedChooser>());
        view.resize(900, 1000);
        view.show();
        QCOMPARE(view.findChild<QLabel *>(QStringLiteral("glossaryTermsNumber"))->text(),
                 QStringLiteral("1"));
        auto *notice = view.findChild<QLabel *>(QStringLiteral("glossaryNotice"));
        QVERIFY(notice->isVisible());
        // Only the start of the notice is compared, with its two counts. On failure the whole text
        // is printed.
        QVERIFY2(notice->text().startsWith(
                     QStringLiteral("The glossary file could not be read whole: 1 of its 2 terms")),
                 qPrintable(notice->text()));
        WizardTestSupport::grab(view.findChild<QWidget *>(QStringLiteral("glossarySection")),
                                QStringLiteral("settings-glossary-not-read-whole"));
    }
};

QTEST_MAIN(TestSettingsView)
#include "tst_SettingsView.moc"
