/*
 * Checks a key-value settings store through the file it writes: where that file lies, that bytes,
 * text and flags come back unchanged, and that a removed key is gone. Persisted state is read
 * through new instances built on the same path, not through the instance that wrote it.
 */
#include "Platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

class TestUserDefaults : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void livesInTheConfigFolderUnderTheBundleIdentifier()
    {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        QCOMPARE(UserDefaults::standard().filePath(),
                 QDir(folder).filePath(QStringLiteral("com.quelvorn.app.conf")));
    }

    void storesReadsAndRemovesValues()
    {
        UserDefaults defaults = UserDefaults::standard();
        // Quotes, commas, a semicolon and an equals sign are separators in many settings formats,
        // so a write without escaping would come back cut or split.
        const QByteArray record = R"({"model":"gpt-5.4-mini","path":"a, b; c=d","nested":{"x":[1,2]}})";
        defaults.setData(QStringLiteral("appSettings"), record);
        defaults.setString(QStringLiteral("name"), QStringLiteral("K\u00e4se, @at"));
        defaults.setBool(QStringLiteral("tourDone"), true);

        // A fresh instance reads what is on disk.
        const UserDefaults reread(defaults.filePath());
        QCOMPARE(reread.data(QStringLiteral("appSettings")), record);
        QCOMPARE(reread.string(QStringLiteral("name")), QStringLiteral("K\u00e4se, @at"));
        QCOMPARE(reread.boolean(QStringLiteral("tourDone")), true);
        // A stored text is not coerced to a flag: a wrong type gives nullopt, just as a missing
        // key does.
        QCOMPARE(reread.boolean(QStringLiteral("name")), std::nullopt);
        QCOMPARE(reread.string(QStringLiteral("missing")), std::nullopt);
        QCOMPARE(reread.data(QStringLiteral("missing")), std::nullopt);

        // JSON records are kept as their readable text, not an encoded byte blob.
        QFile file(defaults.filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("gpt-5.4-mini"));

        // Removing one key must leave its neighbours, hence the check on "name".
        defaults.remove(QStringLiteral("appSettings"));
        QVERIFY(!UserDefaults(defaults.filePath()).contains(QStringLiteral("appSettings")));
        QVERIFY(UserDefaults(defaults.filePath()).contains(QStringLiteral("name")));
    }
};

QTEST_GUILESS_MAIN(TestUserDefaults)
#include "tst_UserDefaults.moc"
