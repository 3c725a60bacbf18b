#include "Drellin/Services/ApplicationSupport.h"
#include "Drellin/Services/TranslationSessionManager.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Platform/JSONCoding.h"
#include "support/StoredSessions.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using Constants::Language;
using namespace Qt::StringLiterals;

namespace {

TranslationSession makeSession(bool complete, int daysAgo, const QStringList &fileIds = {})
{
    TranslationSession session;
    session.isComplete = complete;
    session.updatedAt = QDateTime::currentDateTime().addDays(-daysAgo);
    for (const QString &id : fileIds)
        session.files.append(
            {id, id + QStringLiteral(".txt"), QUrl::fromLocalFile(QStringLiteral("/tmp/") + id)});
    session.selectedLanguages = {Language::de};
    return session;
}

void writeSession(const TranslationSessionManager &manager, const TranslationSession &session)
{
    QVERIFY(StoredSessions::write(manager, session));
}

void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("x");
}

QStringList sessionFiles(const TranslationSessionManager &manager)
{
    return QDir(manager.sessionsDirectory()).entryList(QDir::Files, QDir::Name);
}

} // namespace

class TestTranslationSessionManager : public QObject
{
    Q_OBJECT

private:
    TranslationSessionManager &store() { return TranslationSessionManager::shared(); }

private Q_SLOTS:
    void init()
    {
        QDir(store().sessionsDirectory()).removeRecursively();
        QDir().mkpath(store().sessionsDirectory());
    }

    void foldersLiveInTheApplicationDataFolder()
    {
        QCOMPARE(store().appSupportDirectory(), ApplicationSupport::directory());
        QVERIFY(QFileInfo(store().xliffDirectory()).isDir());
        QVERIFY(store().xliffDirectory().endsWith(QStringLiteral("/com.quelvorn.app/xliff")));
        QCOMPARE(store().workingFilePath(QStringLiteral("F1"), Language::de),
                 QDir(store().xliffDirectory()).filePath(QStringLiteral("F1_de.xliff")));
        QVERIFY(!store().workingFilePath(QStringLiteral("../F1"), Language::de));
    }

    void recoveryOffersTheLatestUnfinishedSession()
    {
        const TranslationSession older = makeSession(false, 3);
        const TranslationSession newer = makeSession(false, 1);
        const TranslationSession finished = makeSession(true, 0);
        writeSession(store(), older);
        writeSession(store(), newer);
        writeSession(store(), finished);
        const auto offered = store().loadIncompleteSession();
        QVERIFY(offered);
        QCOMPARE(offered->id, newer.id);
        QCOMPARE(store().loadAllSessions().first().id, finished.id);
    }

    void cleanupRemovesOnlyOldCompletedSessions()
    {
        const TranslationSession oldDone = makeSession(true, 8);
        const TranslationSession recentDone = makeSession(true, 6);
        const TranslationSession oldOpen = makeSession(false, 30);
        for (const auto &session : {oldDone, recentDone, oldOpen})
            writeSession(store(), session);
        const QString dir = store().sessionsDirectory();
        touch(dir + QStringLiteral("/broken.json"));
        touch(dir + QStringLiteral("/upper.JSON"));
        touch(dir + QStringLiteral("/kept.json.bak"));

        store().cleanupCompletedSessions(7);
        const QStringList left = sessionFiles(store());
        QVERIFY(!left.contains(TranslationSessionManager::idText(oldDone.id) + ".json"));
        QVERIFY(left.contains(TranslationSessionManager::idText(recentDone.id) + ".json"));
        QVERIFY(left.contains(TranslationSessionManager::idText(oldOpen.id) + ".json"));
        // A session file that cannot be read is set aside, not deleted; what is not one stays.
        QVERIFY(!left.contains(QStringLiteral("broken.json")));
        QVERIFY(left.contains(QStringLiteral("broken.json.unreadable")));
        QVERIFY(left.contains(QStringLiteral("upper.JSON")));
        QVERIFY(left.contains(QStringLiteral("kept.json.bak")));
        QCOMPARE(store().loadAllSessions().size(), 2);
    }

    void deletingASessionRemovesItsSideFilesOnly()
    {
        const TranslationSession session =
            makeSession(false, 0, {QStringLiteral("FILEA"), QStringLiteral("../victim")});
        writeSession(store(), session);
        const QString skeletons = ApplicationSupport::subdirectory(QStringLiteral("skeletons"));
        touch(skeletons + QStringLiteral("/FILEA.txt"));
        touch(skeletons + QStringLiteral("/FILEA.manifest.json"));
        touch(skeletons + QStringLiteral("/FILEB.txt"));
        touch(ApplicationSupport::directory() + QStringLiteral("/victim.txt"));
        const QString item =
            QDir(store().xliffDirectory()).filePath(TranslationSessionManager::idText(session.id));
        touch(item + QStringLiteral("/inner.xliff"));
        touch(store().xliffDirectory() + QStringLiteral("/FILEA_de.xliff"));

        store().deleteSession(session.id);
        QVERIFY(sessionFiles(store()).isEmpty());
        QCOMPARE(QDir(skeletons).entryList(QDir::Files), QStringList{QStringLiteral("FILEB.txt")});
        QVERIFY(!QFileInfo::exists(item));
        QVERIFY(QFileInfo::exists(store().xliffDirectory() + QStringLiteral("/FILEA_de.xliff")));
        QVERIFY(QFileInfo::exists(ApplicationSupport::directory() + QStringLiteral("/victim.txt")));

        // A session whose file is gone: nothing to delete, nothing reported.
        const QString skeletonOfMissing = skeletons + QStringLiteral("/FILEB.txt");
        store().deleteSession(QUuid::createUuid());
        QVERIFY(QFileInfo::exists(skeletonOfMissing));
    }

    // The units go to a side file, so listing the sessions at every start never reads the units
    // of a big document; the session in use reads them, and they go with it.
    void unitsAreKeptBesideTheSession()
    {
        TranslationSession session = makeSession(false, 0);
        TranslationUnit unit;
        unit.fileId = QStringLiteral("F");
        unit.targetLanguage = Language::de;
        unit.sourceText = QStringLiteral("Hello");
        session.units = {unit, unit};
        store().saveSession(session);
        const QString id = TranslationSessionManager::idText(session.id);
        QCOMPARE(sessionFiles(store()), (QStringList{id + u".json"_s, id + u".units"_s}));

        QFile file(QDir(store().sessionsDirectory()).filePath(id + u".json"_s));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QJsonDocument::fromJson(file.readAll()).object().value(u"units"_s).toArray(), QJsonArray());
        QFile units(QDir(store().sessionsDirectory()).filePath(id + u".units"_s));
        QVERIFY(units.open(QIODevice::ReadOnly));
        // Absent fields of a unit are left out of the file, and so is its text, which the working
        // file holds.
        const QJsonObject stored = QJsonDocument::fromJson(units.readAll()).array().first().toObject();
        for (const char *key : {"sourceText", "targetText", "lastError", "lastAttemptAt"})
            QVERIFY2(!stored.contains(QLatin1String(key)), key);

        std::optional<TranslationSession> loaded = store().loadIncompleteSession();
        QVERIFY(loaded);
        QVERIFY(loaded->units.isEmpty());
        QVERIFY(loaded->updatedAt >= session.updatedAt);
        store().loadUnits(*loaded);
        QCOMPARE(loaded->units.size(), 2);
        QCOMPARE(loaded->units.first().fileId, u"F"_s);
        QCOMPARE(loaded->units.first().targetLanguage, Language::de);
        QVERIFY(!loaded->units.first().targetText);
        QVERIFY(!loaded->units.first().lastAttemptAt);

        // A side file that cannot be read leaves the units empty and is set aside, as it was; the
        // session is still offered.
        FileAccess::writeAtomically(units.fileName(), "[{\"broken\"");
        loaded = store().loadIncompleteSession();
        QVERIFY(loaded);
        QVERIFY(!store().loadUnits(*loaded));
        QVERIFY(loaded->units.isEmpty());
        QCOMPARE(FileAccess::readAll(units.fileName() + u".unreadable"_s), QByteArray("[{\"broken\""));
        QVERIFY(!QFileInfo::exists(units.fileName()));

        // A session file placed with its units in it keeps them.
        writeSession(store(), session);
        loaded = store().loadIncompleteSession();
        QVERIFY(loaded);
        QCOMPARE(loaded->units.size(), 2);

        // Deleting the session deletes nothing set aside.
        store().deleteSession(session.id);
        QCOMPARE(sessionFiles(store()), QStringList{id + u".units.unreadable"_s});
    }

    void sessionLockIsPrivateAndNeverFollowsALink_data()
    {
        QTest::addColumn<bool>("link");
        QTest::newRow("nothing there") << false;
        QTest::newRow("a link to a file elsewhere") << true;
    }

    // The lock names the process and its machine: it is the user's alone like every data file,
    // and a link in its place is neither written through nor taken for a lock.
    void sessionLockIsPrivateAndNeverFollowsALink()
    {
        QFETCH(bool, link);
        const QUuid id = QUuid::createUuid();
        const QString path =
            QDir(store().sessionsDirectory()).filePath(TranslationSessionManager::idText(id) + u".lock"_s);
        QTemporaryDir elsewhere;
        const QString target = elsewhere.filePath(u"target"_s);
        FileAccess::writeAtomically(target, "kept");
        if (link)
            QVERIFY(QFile::link(target, path));

        const std::unique_ptr<QLockFile> lock = store().lockSession(id);
        QVERIFY(lock);
        struct stat info
        {
        };
        QCOMPARE(::lstat(QFile::encodeName(path).constData(), &info), 0);
        QVERIFY(S_ISREG(info.st_mode));
        QCOMPARE(info.st_mode & 0777, 0600u);
        QVERIFY(store().isInUse(id));
        QCOMPARE(FileAccess::readAll(target), QByteArray("kept"));
    }
};

QTEST_GUILESS_MAIN(TestTranslationSessionManager)
#include "tst_TranslationSessionManager.moc"
