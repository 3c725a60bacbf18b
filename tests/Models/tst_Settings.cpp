#include "Drellin/Models/Settings.h"
#include "Platform/FolderBookmark.h"
#include "Platform/Keychain.h"
#include "Platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

Q_DECLARE_METATYPE(Settings)

namespace {

const Keychain &settingsKeychain()
{
    static const Keychain value(QStringLiteral("com.quelvorn.app"));
    return value;
}

QJsonObject storedJSON()
{
    return QJsonDocument::fromJson(UserDefaults::standard().data(QStringLiteral("appSettings")).value_or(""))
        .object();
}

QByteArray preferencesFileBytes()
{
    QFile file(UserDefaults::standard().filePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

Settings withKey(Settings settings, const QString &apiKey)
{
    settings.apiKey = apiKey;
    return settings;
}

} // namespace

class TestSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { qputenv("LIRN_KEYCHAIN_SCOPE", QUuid::createUuid().toByteArray()); }

    void init()
    {
        settingsKeychain().remove(QStringLiteral("apiKey"));
        QFile::remove(UserDefaults::standard().filePath());
    }

    void readsTheDefaultsWhenNothingIsStored()
    {
        const Settings expected(QString(), QStringLiteral("gpt-5.4-mini"), 0.4, 2000, QString(), std::nullopt,
                                10, 10, 8, 3, 500, true, true);
        QCOMPARE(Settings::defaultSettings(), expected);
        QCOMPARE(Settings(), expected);
        QCOMPARE(Settings(QString(), QStringLiteral("gpt-5.4-mini"), 0.4, 2000), expected);
        const Settings read = Settings::shared();
        QCOMPARE(read, expected);
        QVERIFY(!read.apiKeyReadError);
    }

    void readsStoredRecords_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<Settings>("expected");
        QTest::addColumn<bool>("undecodable");
        const QString key = QStringLiteral("sk-from-keychain");
        const Settings defaults = withKey(Settings::defaultSettings(), key);

        QTest::newRow("required keys only")
            << QByteArray(R"({"apiKey":"","model":"gpt-5.4","temperature":0.9,"maxTokens":100})")
            << Settings(key, QStringLiteral("gpt-5.4"), 0.9, 100) << false;
        QTest::newRow("optional keys null")
            << QByteArray(
                   R"({"apiKey":"","model":"m","temperature":1,"maxTokens":5,"defaultExportFolder":null,)"
                   R"("defaultExportFolderBookmark":null,"batchSize":null,"windowSize":null,)"
                   R"("backtranslationEnabled":null})")
            << Settings(key, QStringLiteral("m"), 1, 5) << false;
        QTest::newRow("every key, stored key text ignored, unknown key ignored")
            << QByteArray(
                   R"({"apiKey":"sk-stored-in-json","model":"custom-model","temperature":0.2,)"
                   R"("maxTokens":8000,"defaultExportFolder":"/srv/out","defaultExportFolderBookmark":"AAEC",)"
                   R"("batchSize":1,"concurrencyLimit":2,"scoreThreshold":3,"maxAttempts":4,"windowSize":5,)"
                   R"("translationMemoryEnabled":false,"backtranslationEnabled":false,"extra":[1]})")
            << Settings(key, QStringLiteral("custom-model"), 0.2, 8000, QStringLiteral("/srv/out"),
                        QByteArray("\x00\x01\x02", 3), 1, 2, 3, 4, 5, false, false)
            << false;
        QTest::newRow("counts below one and thresholds off the scale are brought into range")
            << QByteArray(R"({"apiKey":"","model":"m","temperature":1,"maxTokens":5,"batchSize":0,)"
                          R"("concurrencyLimit":-3,"scoreThreshold":12,"maxAttempts":0,"windowSize":-1})")
            << Settings(key, QStringLiteral("m"), 1, 5, QString(), std::nullopt, 1, 1, 10, 1, 1) << false;
        QTest::newRow("negative threshold")
            << QByteArray(R"({"apiKey":"","model":"m","temperature":1,"maxTokens":5,"scoreThreshold":-2})")
            << Settings(key, QStringLiteral("m"), 1, 5, QString(), std::nullopt, 10, 10, 0) << false;
        QTest::newRow("missing temperature")
            << QByteArray(R"({"apiKey":"","model":"gpt-5.4","maxTokens":100})") << defaults << true;
        QTest::newRow("batch size as text")
            << QByteArray(
                   R"({"apiKey":"","model":"gpt-5.4","temperature":0.9,"maxTokens":100,"batchSize":"10"})")
            << defaults << true;
        QTest::newRow("switch as number")
            << QByteArray(R"({"apiKey":"","model":"gpt-5.4","temperature":0.9,"maxTokens":100,)"
                          R"("translationMemoryEnabled":1})")
            << defaults << true;
        QTest::newRow("not JSON") << QByteArray("{\"apiKey\":") << defaults << true;
    }

    void readsStoredRecords()
    {
        QFETCH(QByteArray, json);
        QFETCH(Settings, expected);
        QFETCH(bool, undecodable);
        settingsKeychain().store(QStringLiteral("apiKey"), QStringLiteral("sk-from-keychain"));
        UserDefaults::standard().setData(QStringLiteral("appSettings"), json);

        QCOMPARE(Settings::shared(), expected);
        // What could not be read is kept aside, never lost.
        const UserDefaults defaults = UserDefaults::standard();
        QCOMPARE(defaults.data(QStringLiteral("appSettings.corrupt")),
                 undecodable ? std::optional<QByteArray>(json) : std::nullopt);
        QCOMPARE(defaults.data(QStringLiteral("appSettings")), json);
    }

    void writesTheKeyToTheKeychainOnly()
    {
        const Settings value(QStringLiteral("sk-written-secret"), QStringLiteral("gpt-5.4"), 0.7, 4096,
                             QStringLiteral("/srv/export"), QByteArray("bookmark"), 20, 4, 9, 2, 100, false,
                             true);
        Settings::setShared(value);

        QCOMPARE(Settings::shared(), value);
        QCOMPARE(settingsKeychain().read(QStringLiteral("apiKey")), QStringLiteral("sk-written-secret"));
        const QJsonObject json = storedJSON();
        QCOMPARE(json.value(u"apiKey"), QJsonValue(QString()));
        QCOMPARE(json.value(u"defaultExportFolderBookmark").toString(), QStringLiteral("Ym9va21hcms="));
        QCOMPARE(json.value(u"maxTokens"), QJsonValue(4096));
        QVERIFY(!preferencesFileBytes().contains("sk-written-secret"));

        Settings withoutBookmark = value;
        withoutBookmark.defaultExportFolderBookmark.reset();
        Settings::setShared(withoutBookmark);
        QVERIFY(!storedJSON().contains(u"defaultExportFolderBookmark"));
        QCOMPARE(storedJSON().keys().size(), 12);
        QCOMPARE(Settings::shared(), withoutBookmark);
    }

    void anEmptyKeyDeletesTheStoredKey()
    {
        Settings::setShared(withKey(Settings::defaultSettings(), QStringLiteral("sk-old")));
        Settings::updateShared([](Settings &settings) { settings.apiKey.clear(); });
        QCOMPARE(settingsKeychain().read(QStringLiteral("apiKey")), std::nullopt);
        QCOMPARE(Settings::shared().apiKey, QString());
    }

    // A key is kept and used as it is sent: without the spaces and line breaks a paste brings
    // along; one kept with them by an earlier version reads trimmed too, and blanks are no key.
    void theKeyIsTrimmed()
    {
        Settings::setShared(withKey(Settings::defaultSettings(), QStringLiteral("  local-key-4f2a9c81\n ")));
        QCOMPARE(settingsKeychain().read(QStringLiteral("apiKey")), QStringLiteral("local-key-4f2a9c81"));
        QCOMPARE(Settings::shared().apiKey, QStringLiteral("local-key-4f2a9c81"));

        settingsKeychain().store(QStringLiteral("apiKey"), QStringLiteral("sk-kept-earlier "));
        QCOMPARE(Settings::shared().apiKey, QStringLiteral("sk-kept-earlier"));

        Settings::setShared(withKey(Settings::defaultSettings(), QStringLiteral(" \t ")));
        QCOMPARE(settingsKeychain().read(QStringLiteral("apiKey")), std::nullopt);
    }

    void changingOneFieldKeepsTheRest()
    {
        Settings::setShared(withKey(Settings::defaultSettings(), QStringLiteral("sk-kept")));
        Settings::updateShared([](Settings &settings) { settings.windowSize = 50; });
        Settings expected = withKey(Settings::defaultSettings(), QStringLiteral("sk-kept"));
        expected.windowSize = 50;
        QCOMPARE(Settings::shared(), expected);
    }

    void aRecordWithoutJSONFormLeavesTheStoredRecord()
    {
        Settings::setShared(withKey(Settings::defaultSettings(), QStringLiteral("sk-first")));
        const QByteArray before = UserDefaults::standard().data(QStringLiteral("appSettings")).value();
        Settings broken = withKey(Settings::defaultSettings(), QStringLiteral("sk-second"));
        broken.temperature = std::numeric_limits<double>::quiet_NaN();
        broken.model = QStringLiteral("never-stored");
        Settings::setShared(broken);

        QCOMPARE(UserDefaults::standard().data(QStringLiteral("appSettings")), before);
        QCOMPARE(settingsKeychain().read(QStringLiteral("apiKey")), QStringLiteral("sk-second"));
    }

    void anUnreadableRecordIsKeptAsideBeforeAWrite()
    {
        UserDefaults::standard().setData(QStringLiteral("appSettings"), "{\"model\": 5}");
        Settings::setShared(Settings::defaultSettings());
        QCOMPARE(UserDefaults::standard().data(QStringLiteral("appSettings.corrupt")),
                 QByteArray("{\"model\": 5}"));
        QCOMPARE(storedJSON().value(u"model").toString(), QStringLiteral("gpt-5.4-mini"));
    }

    void equality_data()
    {
        QTest::addColumn<std::optional<QByteArray>>("left");
        QTest::addColumn<std::optional<QByteArray>>("right");
        QTest::addColumn<bool>("equal");
        QTest::newRow("both absent") << std::optional<QByteArray>() << std::optional<QByteArray>() << true;
        QTest::newRow("same bytes") << std::optional(QByteArray("ab")) << std::optional(QByteArray("ab"))
                                    << true;
        QTest::newRow("different bytes")
            << std::optional(QByteArray("ab")) << std::optional(QByteArray("ac")) << false;
        QTest::newRow("absent and empty")
            << std::optional<QByteArray>() << std::optional(QByteArray()) << false;
    }

    void equality()
    {
        QFETCH(std::optional<QByteArray>, left);
        QFETCH(std::optional<QByteArray>, right);
        QFETCH(bool, equal);
        Settings a;
        Settings b;
        a.defaultExportFolderBookmark = left;
        b.defaultExportFolderBookmark = right;
        b.apiKeyReadError = QStringLiteral("not part of the value");
        QCOMPARE(a == b, equal);
    }

    void codingKeysAreTheFieldNames()
    {
        QCOMPARE(Settings::codingKeyName(Settings::CodingKeys::backtranslationEnabled),
                 QStringLiteral("backtranslationEnabled"));
        QCOMPARE(Settings::codingKey(QStringLiteral("defaultExportFolderBookmark")),
                 Settings::CodingKeys::defaultExportFolderBookmark);
        QCOMPARE(Settings::codingKey(QStringLiteral("apikey")), std::nullopt);
    }

    void resolvesTheDefaultExportFolder()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString canonical = QFileInfo(folder.path()).canonicalFilePath();
        Settings settings = withKey(Settings::defaultSettings(), QStringLiteral("sk-resolve"));

        // Without a bookmark nothing is touched.
        QCOMPARE(settings.resolveDefaultExportFolder(), std::nullopt);
        QVERIFY(!QFile::exists(UserDefaults::standard().filePath()));

        settings.defaultExportFolderBookmark = FolderBookmark::create(folder.path());
        QCOMPARE(settings.resolveDefaultExportFolder(), QUrl::fromLocalFile(canonical));
        QVERIFY(!QFile::exists(UserDefaults::standard().filePath()));

        settings.defaultExportFolderBookmark = (folder.path() + QStringLiteral("/gone")).toUtf8();
        QCOMPARE(settings.resolveDefaultExportFolder(), std::nullopt);
        settings.defaultExportFolderBookmark = QByteArray("relative/path");
        QCOMPARE(settings.resolveDefaultExportFolder(), std::nullopt);
    }

    // A bookmark that no longer names the folder directly is refreshed in the stored record as
    // it is once the folder has been found (the look may take long, off the window's thread):
    // what the user changed meanwhile stays, and a folder chosen meanwhile is not replaced.
    void refreshesAStaleBookmarkInTheRecordAsItIsThen_data()
    {
        QTest::addColumn<QString>("changedMeanwhile");
        QTest::newRow("nothing") << QString();
        QTest::newRow("the model") << QStringLiteral("model");
        QTest::newRow("the export folder") << QStringLiteral("folder");
    }
    void refreshesAStaleBookmarkInTheRecordAsItIsThen()
    {
        QFETCH(QString, changedMeanwhile);
        QTemporaryDir folder;
        QTemporaryDir other;
        QVERIFY(folder.isValid() && other.isValid());
        const QString canonical = QFileInfo(folder.path()).canonicalFilePath();
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("sub")));
        Settings::updateStored([&](Settings &settings) {
            settings.defaultExportFolder = folder.path();
            settings.defaultExportFolderBookmark = (folder.path() + QStringLiteral("/sub/..")).toUtf8();
        });
        const Settings read = Settings::stored();

        Settings expected = read;
        expected.defaultExportFolderBookmark = canonical.toUtf8();
        if (changedMeanwhile == u"model") {
            Settings::updateStored([](Settings &settings) { settings.model = QStringLiteral("gpt-4o-mini"); });
            expected.model = QStringLiteral("gpt-4o-mini");
        } else if (changedMeanwhile == u"folder") {
            Settings::updateStored([&](Settings &settings) {
                settings.defaultExportFolder = other.path();
                settings.defaultExportFolderBookmark = FolderBookmark::create(other.path());
            });
            expected = Settings::stored();
        }

        QCOMPARE(read.resolveDefaultExportFolder(), QUrl::fromLocalFile(canonical));
        QCoreApplication::processEvents();
        QCOMPARE(Settings::stored(), expected);
        // The key was not asked for, nor stored.
        QCOMPARE(Settings::stored().apiKey, QString());
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_Settings.moc"
