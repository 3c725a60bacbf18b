#include "Drellin/App/AppTheme.h"
#include "Drellin/Views/Settings/ExportFolderChooser.h"
#include "Drellin/Views/Settings/SettingsView.h"

#include "Platform/PrivateKeyringSession.h"
#include "support/WizardTestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

namespace {

class FixedFolderChooser : public ExportFolderChooser
{
public:
    QString folder;
    std::optional<QString> chooseFolder(QWidget *) override { return folder; }
};

} // namespace

// A keyring that refuses the key: the page says so under the key field, and the other settings
// are stored all the same.
class TestSettingsKeychainFailure : public QObject
{
    Q_OBJECT

private:
    PrivateKeyringSession m_session;

private Q_SLOTS:
    void initTestCase()
    {
        AppTheme::apply(*qApp);
        QVERIFY(m_session.start());
        Settings::setShared(Settings());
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
        QVERIFY(error->isVisible());
        QVERIFY(
            error->text().startsWith(QStringLiteral("Your API key could not be saved to the keychain: ")));
        QCOMPARE(error->text(), view.apiKeySaveError());
        QCOMPARE(view.apiKeyFormatText(), QStringLiteral("Valid format"));

        view.chooseExportFolder();
        QCOMPARE(Settings::shared().defaultExportFolder, folder.path());
        QVERIFY(error->isVisible());
        WizardTestSupport::grab(&view, QStringLiteral("settings-key-not-saved"));

        // Once the keyring takes the key again, the report goes away.
        QVERIFY(m_session.unlock());
        view.setApiKey(QStringLiteral("sk-typed-after-unlock-0123"));
        QVERIFY(!error->isVisible());
        QVERIFY(view.apiKeySaveError().isEmpty());
        QCOMPARE(Settings::shared().apiKey, QStringLiteral("sk-typed-after-unlock-0123"));
    }
};

QTEST_MAIN(TestSettingsKeychainFailure)
#include "tst_SettingsKeychainFailure.moc"
