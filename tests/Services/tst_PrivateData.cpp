// The application's data is the user's alone: its folders are made 0700 and its files 0600,
// on a fresh machine and over what an older version left readable by everyone. Files written
// for the user (exports) follow the folder's usual rules.
#include "Drellin/Models/File.h"
#include "Drellin/Models/TranslationSession.h"
#include "Drellin/Services/ApplicationSupport.h"
#include "Drellin/Services/GlossaryManager.h"
#include "Drellin/Services/SkeletonService.h"
#include "Drellin/Services/TranslationMemoryManager.h"
#include "Drellin/Services/TranslationSessionManager.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Drellin/Utilities/XLIFFStreamWriter.h"
#include "Platform/UserDefaults.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// The permission bits of a path, not following a link.
int modeOf(const QString &path)
{
    struct stat info
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 0777);
}

QString octal(int mode)
{
    return QString::number(mode, 8);
}

} // namespace

class TestPrivateData : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // As most desktops set it: what nobody chooses is readable by everyone.
        ::umask(022);
    }

    // Each test starts in a HOME of its own, as a fresh machine does: nothing of the
    // application's is there until the stores make it.
    void aFreshMachineGetsPrivateFoldersAndFiles()
    {
        QVERIFY(!QFileInfo::exists(ApplicationSupport::directory()));
        TranslationSessionManager &sessions = TranslationSessionManager::shared();
        TranslationSession session({{u"NOTES"_s, u"notes.txt"_s, QUrl::fromLocalFile(u"/tmp/notes.txt"_s)}},
                                   {Constants::Language::de});
        sessions.saveSession(session);
        Glossary glossary;
        glossary.entries.append(GlossaryEntry());
        GlossaryManager::shared().saveGlossary(glossary);
        TranslationMemoryManager::shared().store(u"Hello"_s, u"Hallo"_s, u"en-US"_s, u"de"_s, 9, {}, {}, {}, 1);
        const QUrl skeleton = SkeletonService::shared().storeSkeletonContent(u"{{1}}"_s, u"NOTES"_s, u"txt"_s);
        const QString working = *sessions.workingFilePath(u"NOTES"_s, Constants::Language::de);
        XLIFFStreamWriter writer(QUrl::fromLocalFile(working), u"notes.txt"_s, u"en-US"_s, u"de"_s);
        writer.finalize();
        UserDefaults preferences = UserDefaults::standard();
        preferences.setBool(u"seen"_s, true);

        const QStringList folders{ApplicationSupport::directory(), sessions.sessionsDirectory(),
                                  sessions.xliffDirectory(),
                                  SkeletonService::shared().skeletonsDirectory().toLocalFile(),
                                  ApplicationSupport::subdirectory(u"edited-sources"_s)};
        for (const QString &folder : folders)
            QVERIFY2(modeOf(folder) == 0700, qPrintable(folder + u' ' + octal(modeOf(folder))));
        const QStringList files{
            QDir(sessions.sessionsDirectory()).filePath(TranslationSessionManager::idText(session.id) + u".json"_s),
            GlossaryManager::shared().glossaryFilePath(),
            TranslationMemoryManager::defaultDatabasePath(),
            skeleton.toLocalFile(),
            working,
            preferences.filePath(),
        };
        for (const QString &file : files)
            QVERIFY2(modeOf(file) == 0600, qPrintable(file + u' ' + octal(modeOf(file))));
    }

    // What an older version left readable by everyone is made private as it is used again; a
    // folder linked in the data folder's place keeps its own mode, for it is the user's.
    void olderReadableDataIsMadePrivate()
    {
        QTemporaryDir base;
        const QString support = base.filePath(u"support"_s);
        QVERIFY(QDir().mkpath(support + u"/sessions"_s));
        QVERIFY(::chmod(QFile::encodeName(support).constData(), 0755) == 0);
        QVERIFY(::chmod(QFile::encodeName(support + u"/sessions"_s).constData(), 0755) == 0);
        QTemporaryDir otherDisk;
        QVERIFY(::chmod(QFile::encodeName(otherDisk.path()).constData(), 0755) == 0);
        QVERIFY(QFile::link(otherDisk.path(), support + u"/xliff"_s));
        const QString glossaryPath = support + u"/glossary.json"_s;
        FileAccess::writeAtomically(glossaryPath, "{}", FileAccess::Readers::usual);
        QCOMPARE(modeOf(glossaryPath), 0644);

        TranslationSessionManager sessions(support);
        GlossaryManager glossary(glossaryPath);
        glossary.saveGlossary(Glossary());

        QCOMPARE(octal(modeOf(support)), octal(0700));
        QCOMPARE(octal(modeOf(sessions.sessionsDirectory())), octal(0700));
        QCOMPARE(octal(modeOf(otherDisk.path())), octal(0755));
        QCOMPARE(octal(modeOf(glossaryPath)), octal(0600));
    }

    void exportsFollowTheFolder()
    {
        QTemporaryDir folder;
        const QString exported = folder.filePath(u"notes_German.txt"_s);
        FileAccess::writeAtomically(exported, "Hallo", FileAccess::Readers::usual);
        QCOMPARE(octal(modeOf(exported)), octal(0644));
    }

    // A file written as new never replaces one of that name, and is the user's alone, or, written
    // for the user (an export), readable as the folder's usual rules say.
    void aNewFileNeverReplacesAnother_data()
    {
        QTest::addColumn<bool>("forTheUser");
        QTest::addColumn<int>("mode");
        QTest::newRow("the application's own") << false << 0600;
        QTest::newRow("the user's") << true << 0644;
    }
    void aNewFileNeverReplacesAnother()
    {
        QFETCH(bool, forTheUser);
        QFETCH(int, mode);
        const FileAccess::Readers readers =
            forTheUser ? FileAccess::Readers::usual : FileAccess::Readers::ownerOnly;
        QTemporaryDir folder;
        const QString path = folder.filePath(u"kept.json"_s);
        QVERIFY(FileAccess::writeAsNew(path, "first", readers));
        QCOMPARE(octal(modeOf(path)), octal(mode));
        QVERIFY(!FileAccess::writeAsNew(path, "second", readers));
        QCOMPARE(FileAccess::readAll(path), QByteArray("first"));
        const QString link = folder.filePath(u"link.json"_s);
        QVERIFY(QFile::link(folder.filePath(u"nowhere"_s), link));
        QVERIFY(!FileAccess::writeAsNew(link, "third", readers));
        QVERIFY(!QFileInfo::exists(folder.filePath(u"nowhere"_s)));
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::System | QDir::Hidden).size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestPrivateData)
#include "tst_PrivateData.moc"
