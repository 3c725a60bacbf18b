#include "Drellin/Services/ApplicationSupport.h"
#include "Drellin/Services/SessionUnitsFile.h"
#include "Drellin/Services/TranslationSessionManager.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Platform/JSONCoding.h"
#include "support/StoredSessions.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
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

QString sessionFile(const TranslationSessionManager &manager, const QUuid &id, const QString &suffix)
{
    return QDir(manager.sessionsDirectory()).filePath(TranslationSessionManager::idText(id) + suffix);
}

bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// A copy in the file's place, as a backup put back or a move to another disk leaves it: another
// inode, the same contents and times.
bool copyInPlace(const QString &path)
{
    return run(u"cp"_s, {u"-a"_s, path, path + u".copy"_s}) && run(u"mv"_s, {path + u".copy"_s, path});
}

// A session of two pending units of one document.
TranslationSession twoUnitSession()
{
    TranslationSession session = makeSession(false, 0);
    TranslationUnit unit;
    unit.fileId = u"F"_s;
    unit.targetLanguage = Language::de;
    session.units = {unit, unit};
    session.units[1].unitIndex = 1;
    return session;
}

// The second unit of that session, translated.
TranslationUnit secondTranslated(const TranslationSession &session)
{
    TranslationUnit unit = session.units.at(1);
    unit.state = UnitTranslationState::completed;
    return unit;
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
        const QJsonObject stored =
            QJsonDocument::fromJson(units.readAll().split('\n').last()).array().first().toObject();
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

        // Deleting the session deletes what was set aside of it too.
        store().deleteSession(session.id);
        QVERIFY(sessionFiles(store()).isEmpty());
    }

    void theChangesGoWithTheirUnitsFileWhereverTheyAre_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<bool>("read");
        QTest::addColumn<int>("units");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<bool>("setAside");
        QTest::newRow("left as they were") << u"nothing"_s << true << 2 << true << false;
        QTest::newRow("the units file's mode set again") << u"chmod"_s << true << 2 << true << false;
        QTest::newRow("both copied in place, times kept") << u"copied"_s << true << 2 << true << false;
        QTest::newRow("changes left from before the units file was written whole")
            << u"stale"_s << true << 2 << false << false;
        QTest::newRow("the units file put back from before the changes")
            << u"older units"_s << false << 2 << false << true;
        QTest::newRow("the units file put back from before the session's file")
            << u"older units, no changes"_s << false << 2 << false << false;
        QTest::newRow("an earlier build's changes, its units file copied in place")
            << u"earlier build"_s << true << 2 << true << false;
        QTest::newRow("an earlier build's changes of another units file")
            << u"earlier build, another file"_s << false << 2 << false << true;
        QTest::newRow("a link in their place") << u"link"_s << false << 2 << false << false;
        QTest::newRow("the last change cut short") << u"cut"_s << false << 2 << false << true;
        QTest::newRow("the last change cut away whole") << u"cut whole"_s << false << 2 << false << true;
        QTest::newRow("the units file gone") << u"units gone"_s << false << 0 << false << true;
    }

    // The changes recorded since the units file was written whole are read with it as long as
    // both are the ones a save wrote together, whatever a copy, a restore or a change of mode did
    // to them on the disk. Records not there in full (changes of a units file that is not there,
    // changes cut short, a units file gone or put back from before the session's file) are not
    // read as whole; what is there of them is set aside and said.
    void theChangesGoWithTheirUnitsFileWhereverTheyAre()
    {
        QFETCH(QString, what);
        TranslationSession session = twoUnitSession();
        const QString units = sessionFile(store(), session.id, u".units"_s);
        const QString changes = sessionFile(store(), session.id, u".changes"_s);
        QTemporaryDir elsewhere;
        const QString target = elsewhere.filePath(u"target"_s);
        if (what.startsWith(u"earlier build"_s)) {
            // As an earlier build left them: no generation, changes named by the units file's
            // place and times.
            FileAccess::writeAtomically(
                units, [&session](QIODevice &file) { SessionUnitsFile::write(session.units, file); });
            QByteArray lines = "{\"units\":\"" + FileAccess::versionOf(units)->text() + "\"}\n";
            SessionUnitsFile::appendRecord(lines, secondTranslated(session));
            FileAccess::writeAtomically(changes, lines + '\n');
            TranslationSession head = session;
            head.units.clear();
            QVERIFY(StoredSessions::write(store(), head));
            if (what == u"earlier build"_s)
                QVERIFY(copyInPlace(units));
            else
                QVERIFY(run(u"touch"_s, {u"-m"_s, u"-d"_s, u"yesterday"_s, units}));
        } else if (what == u"older units, no changes"_s) {
            store().saveSession(session);
            const QByteArray olderUnits = FileAccess::readAll(units);
            store().saveSession(session);
            FileAccess::writeAtomically(units, olderUnits);
        } else {
            store().saveSession(session);
            const QByteArray olderUnits = FileAccess::readAll(units);
            if (what == u"older units"_s)
                store().saveSession(session);
            store().saveSessionChanges(session, {secondTranslated(session)});
            const QByteArray changed = FileAccess::readAll(changes);
            QVERIFY(changed.startsWith(what == u"older units"_s ? "{\"generation\":2}\n"
                                                                : "{\"generation\":1}\n"));
            if (what == u"chmod"_s) {
                QVERIFY(::chmod(QFile::encodeName(units).constData(), 0600) == 0);
            } else if (what == u"copied"_s) {
                QVERIFY(copyInPlace(units));
                QVERIFY(copyInPlace(changes));
            } else if (what == u"stale"_s) {
                store().saveSession(session);
                FileAccess::writeAtomically(changes, changed);
            } else if (what == u"older units"_s) {
                FileAccess::writeAtomically(units, olderUnits);
            } else if (what == u"link"_s) {
                FileAccess::writeAtomically(target, changed);
                QVERIFY(QFile::remove(changes));
                QVERIFY(QFile::link(target, changes));
            } else if (what == u"cut"_s) {
                QVERIFY(QFile::resize(changes, changed.size() - 5));
            } else if (what == u"cut whole"_s) {
                QVERIFY(QFile::resize(changes, changed.indexOf('\n') + 1));
            } else if (what == u"units gone"_s) {
                QVERIFY(QFile::remove(units));
            }
        }
        // What is left of the changes, as it is to be kept.
        const QByteArray left = QFileInfo(changes).isFile() && !QFileInfo(changes).isSymLink()
                                    ? FileAccess::readAll(changes)
                                    : QByteArray();

        TranslationSession loaded = *store().loadIncompleteSession();
        QTEST(store().loadUnits(loaded), "read");
        QTEST(int(loaded.units.size()), "units");
        if (!loaded.units.isEmpty()) {
            QCOMPARE(loaded.units.first().state, UnitTranslationState::pending);
            QTEST(loaded.units.last().state == UnitTranslationState::completed, "changed");
        }
        QTEST(QFileInfo::exists(changes + u".unreadable"_s), "setAside");
        if (QFileInfo::exists(changes + u".unreadable"_s))
            QCOMPARE(FileAccess::readAll(changes + u".unreadable"_s), left);
        QVERIFY(!QFileInfo(changes).isSymLink());
        if (what == u"link"_s)
            QVERIFY(FileAccess::readAll(target).startsWith("{\"generation\":1}\n"));
    }

    void aChangeMeetsWhatIsNotItsRecord_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("a link to a file elsewhere") << u"link"_s;
        QTest::newRow("a folder") << u"folder"_s;
        QTest::newRow("a pipe") << u"pipe"_s;
        QTest::newRow("a file of two names") << u"two names"_s;
    }

    // Anything in the place of the changes but a file of the session's own is never written to:
    // a link goes, anything else is set aside, and the save fails for the caller, which records
    // every unit again; the changes after that are recorded as before.
    void aChangeMeetsWhatIsNotItsRecord()
    {
        QFETCH(QString, what);
        TranslationSession session = twoUnitSession();
        store().saveSession(session);
        const QString changes = sessionFile(store(), session.id, u".changes"_s);
        QTemporaryDir elsewhere;
        const QString target = elsewhere.filePath(u"target"_s);
        FileAccess::writeAtomically(target, "kept");
        if (what == u"link"_s)
            QVERIFY(QFile::link(target, changes));
        else if (what == u"folder"_s)
            QVERIFY(QDir().mkdir(changes));
        else if (what == u"pipe"_s)
            QCOMPARE(::mkfifo(QFile::encodeName(changes).constData(), 0600), 0);
        else
            QCOMPARE(::link(QFile::encodeName(target).constData(), QFile::encodeName(changes).constData()),
                     0);

        QVERIFY_THROWS_EXCEPTION(FileAccessError,
                                 store().saveSessionChanges(session, {secondTranslated(session)}));
        QCOMPARE(FileAccess::readAll(target), QByteArray("kept"));
        QVERIFY(!QFileInfo::exists(changes) && !QFileInfo(changes).isSymLink());
        QCOMPARE(QFileInfo::exists(changes + u".unreadable"_s), what != u"link"_s);

        store().saveSession(session);
        store().saveSessionChanges(session, {secondTranslated(session)});
        TranslationSession loaded = *store().loadIncompleteSession();
        QVERIFY(store().loadUnits(loaded));
        QCOMPARE(loaded.units.last().state, UnitTranslationState::completed);
        QCOMPARE(FileAccess::readAll(target), QByteArray("kept"));

        // Discarding the session removes what was set aside of it; a folder only when empty.
        store().deleteSession(session.id);
        QVERIFY(sessionFiles(store()).isEmpty());
        QCOMPARE(QFileInfo::exists(changes + u".unreadable"_s), false);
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
