// The settings page's App Store Connect section against a local stand-in of App Store
// Connect and the test keyring: credentials and key entered here, the app chosen from the
// account's list, and the export step's push then going through.
#include "Drellin/App/AppTheme.h"
#include "Drellin/Models/AppStoreConnectCredentials.h"
#include "Drellin/Services/AppStoreConnectService.h"
#include "Drellin/Views/Components/ScaleButton.h"
#include "Drellin/Views/Components/SymbolIcon.h"
#include "Drellin/Views/Settings/KeyFileChooser.h"
#include "Drellin/Views/Settings/SettingsView.h"

#include "Platform/UserDefaults.h"

#include "support/AppStoreStandIn.h"
#include "support/FakeHttpServer.h"
#include "support/TestECKey.h"
#include "support/WizardTestSupport.h"

#include "Views/Wizard/ExportFixture.h"

#include <QApplication>
#include <QJsonDocument>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
using namespace ExportTest;
using WizardTestSupport::click;

namespace {

class PresetKeyFile : public KeyFileChooser
{
public:
    std::optional<QString> path;
    std::optional<QString> chooseKeyFile(QWidget *) override { return path; }
};

const QString appsPath = u"/v1/apps?fields[apps]=name,bundleId"_s;

QJsonObject twoApps()
{
    return QJsonDocument::fromJson(R"({"data":[
        {"id":"app-1","type":"apps","attributes":{"name":"Notes","bundleId":"com.example.notes"}},
        {"id":"app-2","type":"apps","attributes":{"name":"Cart","bundleId":"com.example.cart"}}]})")
        .object();
}

struct Page
{
    Page()
        : view(Settings::shared(), std::make_shared<PresetFolderChooser>(QString()))
    {
        view.setKeyFileChooser(keyFile);
        view.resize(900, 1000);
        view.show();
        view.findChild<QScrollArea *>()->ensureWidgetVisible(section());
    }
    QWidget *section() const { return view.findChild<QWidget *>(u"appStoreConnectSection"_s); }
    ScaleButton *button(const QString &name) const { return view.findChild<ScaleButton *>(name); }
    QString buttonText(const QString &name) const
    {
        return button(name)->findChild<QLabel *>(u"buttonText"_s)->text();
    }
    void type(const QString &field, const QString &text) const
    {
        QTest::keyClicks(view.findChild<QLineEdit *>(field), text);
    }
    void importKey(const QString &path)
    {
        keyFile->path = path;
        click(button(u"importKeyButton"_s));
    }

    std::shared_ptr<PresetKeyFile> keyFile = std::make_shared<PresetKeyFile>();
    SettingsView view;
};

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &content)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(content);
    return path;
}

} // namespace

class TestSettingsAppStore : public QObject
{
    Q_OBJECT

private:
    FakeHttpServer m_api{u"fake_appstore.py"_s};
    TestECKey m_key;
    QTemporaryDir m_dir;

    // Complete credentials with this run's key, and the app given.
    AppStoreConnectCredentials storeCredentials(const QString &appID = {}, const QString &appName = {})
    {
        AppStoreConnectCredentials credentials;
        credentials.issuerID = u"issuer"_s;
        credentials.keyID = u"key"_s;
        credentials.privateKeyPEM = m_key.pem();
        credentials.selectedAppID = appID;
        credentials.selectedAppName = appName;
        AppStoreConnectCredentials::setShared(credentials);
        return credentials;
    }

private Q_SLOTS:
    void initTestCase()
    {
        AppTheme::apply(*qApp);
        QVERIFY2(m_api.start(), qPrintable(m_api.errorString()));
        AppStoreConnectService::shared().setBaseURL(m_api.baseURL() + u"/v1"_s);
    }

    void init()
    {
        m_api.reset();
        Settings::setShared(Settings());
        AppStoreConnectCredentials::setShared(AppStoreConnectCredentials());
    }

    void credentialsEnteredHereLetTheExportStepPush()
    {
        Page page;
        QVERIFY(!page.button(u"selectAppButton"_s)->isEnabled());
        QVERIFY(!page.view.findChild<QWidget *>(u"keyImported"_s)->isVisible());
        QCOMPARE(page.buttonText(u"importKeyButton"_s), u"Import .p8 Key"_s);
        WizardTestSupport::grab(page.section(), u"settings-app-store-empty"_s);

        page.type(u"issuerIDField"_s, u"69a6de7f-0000-47e3-e053-5b8c7c11a4d1"_s);
        page.type(u"keyIDField"_s, u"2X9R4HXF34"_s);
        QVERIFY(!page.button(u"selectAppButton"_s)->isEnabled());
        page.importKey(writeFile(m_dir, u"AuthKey_2X9R4HXF34.p8"_s, m_key.pem().toUtf8()));
        QCOMPARE(page.buttonText(u"importKeyButton"_s), u"Replace Key"_s);
        QCOMPARE(page.button(u"importKeyButton"_s)->findChild<SymbolView *>()->name(), u"key.fill"_s);
        QVERIFY(page.view.findChild<QWidget *>(u"keyImported"_s)->isVisible());
        QVERIFY(page.button(u"selectAppButton"_s)->isEnabled());

        // The key went to the keyring only.
        QTRY_COMPARE(AppStoreConnectCredentials::shared().privateKeyPEM, m_key.pem());
        const AppStoreConnectCredentials stored = AppStoreConnectCredentials::shared();
        QCOMPARE(stored.privateKeyPEM, m_key.pem());
        QCOMPARE(stored.issuerID, u"69a6de7f-0000-47e3-e053-5b8c7c11a4d1"_s);
        QCOMPARE(stored.keyID, u"2X9R4HXF34"_s);
        QFile preferences(UserDefaults::standard().filePath());
        QVERIFY(preferences.open(QIODevice::ReadOnly));
        QVERIFY(!preferences.readAll().contains("PRIVATE KEY"));

        m_api.setRoute(u"GET"_s, appsPath, 200, twoApps());
        click(page.button(u"selectAppButton"_s));
        QVERIFY(page.view.isLoadingASCApps());
        QCOMPARE(page.buttonText(u"selectAppButton"_s), u"Loading..."_s);
        QVERIFY(!page.button(u"selectAppButton"_s)->isEnabled());
        QTRY_COMPARE(page.view.ascApps().size(), 2);
        QCOMPARE(page.buttonText(u"selectAppButton"_s), u"Select App"_s);
        QVERIFY(page.view.findChild<QWidget *>(u"appList"_s)->isVisible());
        const QJsonArray listed = m_api.requests(u"GET"_s, u"/v1/apps"_s);
        QCOMPARE(listed.size(), 1);
        QVERIFY(listed.first()[u"headers"_s][u"authorization"_s].toString().startsWith(u"Bearer "_s));
        WizardTestSupport::grab(page.section(), u"settings-app-store-list"_s);

        click(page.button(u"appRow-app-1"_s));
        QVERIFY(!page.view.findChild<QWidget *>(u"appList"_s)->isVisible());
        QCOMPARE(page.view.findChild<ElidedLabel *>(u"chosenAppName"_s)->text(), u"Notes"_s);
        QVERIFY(page.button(u"changeAppButton"_s)->isVisible());
        QCOMPARE(AppStoreConnectCredentials::shared().selectedAppID, u"app-1"_s);
        WizardTestSupport::grab(page.section(), u"settings-app-store"_s);

        // The export step pushes with what was entered here.
        routeEditableGermanListing(m_api, u"app-1"_s);
        ExportRun run;
        run.addAppStoreTexts();
        ExportScreen screen(run);
        QTRY_COMPARE(screen.view.exportItems().size(), 1);
        ExportCard *row = card(screen.view, u"App Store Metadata"_s);
        WizardTestSupport::click(action(row, u"pushButton"_s));
        QTRY_VERIFY(screen.view.isPushed(row->item().id()));
        const QJsonArray patches = m_api.requests(u"PATCH"_s);
        QCOMPARE(patches.size(), 1);
        QVERIFY(patches.first()[u"body"_s].toString().contains(
            ExportRun::marked(Constants::Language::de, u"A great app."_s)));
    }

    void changingACredentialForgetsTheChosenApp_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("forgets");
        QTest::newRow("issuer id") << u"issuerIDField"_s << u"x"_s << true;
        QTest::newRow("key id") << u"keyIDField"_s << u"y"_s << true;
        QTest::newRow("the same key again") << QString() << QString() << false;
        QTest::newRow("another key") << QString() << u"other"_s << true;
    }
    void changingACredentialForgetsTheChosenApp()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(bool, forgets);
        TestECKey other;
        storeCredentials(u"app-2"_s, u"Cart"_s);
        m_api.setRoute(
            u"GET"_s, appsPath, 401,
            QJsonDocument::fromJson(R"({"errors":[{"code":"NOT_AUTHORIZED","title":"Unauthorized"}]})")
                .object());
        Page page;
        // Usable once the keyring has given the stored key.
        QTRY_VERIFY(page.button(u"changeAppButton"_s)->isEnabled());
        click(page.button(u"changeAppButton"_s));
        QTRY_VERIFY(!page.view.isLoadingASCApps());
        QCOMPARE(page.view.ascErrorText(), u"API error (401): [NOT_AUTHORIZED] Unauthorized"_s);
        QVERIFY(page.view.findChild<QWidget *>(u"ascErrorRow"_s)->isVisible());

        if (!field.isEmpty())
            page.type(field, typed);
        else
            page.importKey(
                writeFile(m_dir, u"key.p8"_s, (typed.isEmpty() ? m_key.pem() : other.pem()).toUtf8()));
        const AppStoreConnectCredentials stored = AppStoreConnectCredentials::shared();
        QCOMPARE(stored.selectedAppID.isEmpty(), forgets);
        QCOMPARE(stored.selectedAppName.isEmpty(), forgets);
        QCOMPARE(page.view.ascErrorText().isEmpty(), forgets);
        QCOMPARE(page.button(u"selectAppButton"_s)->isVisible(), forgets);
    }

    // A store behind a proxy answers with a web page: the user reads the status in words, and the
    // page stays where the user is.
    void aFailedAppListIsSaidInWordsWhereTheUserIs()
    {
        storeCredentials(u"app-2"_s, u"Cart"_s);
        m_api.setRoute(u"GET"_s, appsPath, 500,
                       u"<html><head><style>body{}</style></head><body>Internal Server Error</body></html>"_s,
                       u"text/html"_s);
        Page page;
        // Usable once the keyring has given the stored key.
        QTRY_VERIFY(page.button(u"changeAppButton"_s)->isEnabled());
        auto *scroll = page.view.findChild<QScrollArea *>();
        page.view.resize(900, 500);
        scroll->ensureWidgetVisible(page.button(u"changeAppButton"_s));
        QTRY_VERIFY(page.button(u"changeAppButton"_s)->visibleRegion().boundingRect().height() > 0);
        const int scrolled = scroll->verticalScrollBar()->value();
        QVERIFY(scrolled > 0);

        page.view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&page.view));
        page.button(u"changeAppButton"_s)->setFocus();
        click(page.button(u"changeAppButton"_s));
        QTRY_VERIFY(!page.view.isLoadingASCApps());
        QCOMPARE(page.view.ascErrorText(), u"API error (500): Internal Server Error"_s);
        QCOMPARE(scroll->verticalScrollBar()->value(), scrolled);
        QVERIFY(page.button(u"changeAppButton"_s)->hasFocus());
    }

    void anAccountWithoutAppsShowsNothing()
    {
        storeCredentials();
        m_api.setRoute(u"GET"_s, appsPath, 200, QJsonObject{{u"data"_s, QJsonArray()}});
        Page page;
        QTRY_VERIFY(page.button(u"selectAppButton"_s)->isEnabled());
        click(page.button(u"selectAppButton"_s));
        QTRY_VERIFY(!page.view.isLoadingASCApps());
        QVERIFY(!page.view.findChild<QWidget *>(u"appList"_s)->isVisible());
        QVERIFY(page.view.ascErrorText().isEmpty());
        QVERIFY(page.button(u"selectAppButton"_s)->isEnabled());
    }

    void keyFilesThatAreNoKeyAreRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("error");
        QTest::newRow("not UTF-8") << u"latin1.p8"_s << u"Failed to read .p8 file: "_s;
        QTest::newRow("over a mebibyte") << u"huge.p8"_s << u"Failed to read .p8 file: the file is larger"_s;
        QTest::newRow("a named pipe") << u"pipe.p8"_s << u"Failed to read .p8 file: "_s;
        QTest::newRow("a folder") << u"folder.p8"_s << u"Failed to read .p8 file: "_s;
        QTest::newRow("a key on another curve") << u"p384.p8"_s << u"This file holds no P-256 private key"_s;
        QTest::newRow("text") << u"notes.p8"_s << u"This file holds no P-256 private key"_s;
    }
    void keyFilesThatAreNoKeyAreRefused()
    {
        QFETCH(QString, name);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        if (name == u"latin1.p8") {
            writeFile(dir, name, "-----BEGIN PRIVATE KEY-----\n\xe9\xe8\n");
        } else if (name == u"huge.p8") {
            writeFile(dir, name, QByteArray(1024 * 1024 + 1, 'A'));
        } else if (name == u"pipe.p8") {
            QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (name == u"folder.p8") {
            QVERIFY(QDir(dir.path()).mkdir(name));
        } else if (name == u"p384.p8") {
            writeFile(dir, name, TestECKey("P-384").pem().toUtf8());
        } else {
            writeFile(dir, name, "Hello\u00a0world\n");
        }
        const AppStoreConnectCredentials credentials = storeCredentials(u"app-1"_s, u"Notes"_s);

        Page page;
        page.importKey(path);
        QVERIFY2(page.view.ascErrorText().startsWith(error), qPrintable(page.view.ascErrorText()));
        QVERIFY(page.view.findChild<QWidget *>(u"ascErrorRow"_s)->isVisible());
        QCOMPARE(AppStoreConnectCredentials::shared(), credentials);
        if (name == u"p384.p8")
            WizardTestSupport::grab(page.section(), u"settings-app-store-refused-key"_s);
    }
};

QTEST_MAIN(TestSettingsAppStore)
#include "tst_SettingsAppStore.moc"
