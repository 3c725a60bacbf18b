// The start-up clean-up of the application's folders: it removes what the application made for
// documents no run needs, by the names it gives them, and nothing of the user's.
#include "Drellin/Models/File.h"
#include "Drellin/Services/ApplicationSupport.h"
#include "Drellin/Services/OwnFiles.h"
#include "Drellin/Services/SkeletonService.h"
#include "Drellin/Services/TranslationSessionManager.h"
#include "Drellin/Utilities/FileAccess.h"

#include "support/OwnFileFixtures.h"
#include "support/StdoutCapture.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

QString xliffFolder()
{
    return TranslationSessionManager::shared().xliffDirectory();
}

QString skeletonsFolder()
{
    return SkeletonService::shared().skeletonsDirectory().toLocalFile();
}

QString ownId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// A document of the user's with what a run made for it, which no session refers to.
QStringList orphanedOwnFiles(const QString &userFolder)
{
    const QString path = QDir(userFolder).filePath(u"orphan.txt"_s);
    FileAccess::writeAtomically(path, "The user's own text. It stays.");
    return OwnFileFixtures::makeOwnFiles(
        std::make_shared<File>(u"orphan.txt"_s, QUrl::fromLocalFile(path), nullptr));
}

void write(const QString &path, const QByteArray &bytes = "The user's.")
{
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    FileAccess::writeAtomically(path, bytes);
}

} // namespace

class TestOwnFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void onlyWhatTheApplicationNamedIsRemoved()
    {
        QTemporaryDir userFolder;
        const QStringList made = orphanedOwnFiles(userFolder.path());
        QVERIFY(!made.isEmpty());
        // What the user put into the application's folders, and a link named as the application
        // names a skeleton, leading to the user's document.
        const QStringList users{
            QDir(xliffFolder()).filePath(u"Drafts/notes.txt"_s),
            QDir(xliffFolder()).filePath(u"readme.txt"_s),
            QDir(xliffFolder()).filePath(ownId() + u"_de.xliff/inside.txt"_s),
            QDir(skeletonsFolder()).filePath(u"My skeleton.md"_s),
        };
        for (const QString &path : users)
            write(path);
        const QString link = QDir(skeletonsFolder()).filePath(ownId() + u".txt"_s);
        QVERIFY(QFile::link(userFolder.filePath(u"orphan.txt"_s), link));
        const QString sessionFolder = QDir(xliffFolder()).filePath(ownId());
        write(QDir(sessionFolder).filePath(u"a.xliff"_s));

        OwnFiles::removeUnreferenced({});

        QCOMPARE(OwnFileFixtures::existing(made), QStringList());
        QVERIFY(!QFileInfo(link).isSymLink());
        QVERIFY(!QFileInfo::exists(sessionFolder));
        QCOMPARE(OwnFileFixtures::existing(users), users);
        QVERIFY(QFileInfo::exists(userFolder.filePath(u"orphan.txt"_s)));
    }

    // A working folder moved to a bigger disk and linked in its place: everything in it stays,
    // the application's own files included, and the console says why.
    void aLinkedWorkingFolderIsLeftAlone()
    {
        QTemporaryDir bigDisk;
        const QString moved = bigDisk.filePath(u"xliff"_s);
        QVERIFY(QDir().rename(xliffFolder(), moved));
        QVERIFY(QFile::link(moved, xliffFolder()));
        const QStringList users{
            QDir(moved).filePath(u"notes.txt"_s),
            QDir(moved).filePath(u"Drafts/chapter.md"_s),
            QDir(moved).filePath(ownId() + u"_de.xliff"_s),
            QDir(moved).filePath(ownId() + u"/a.xliff"_s),
        };
        for (const QString &path : users)
            write(path);

        StdoutCapture printed;
        OwnFiles::removeUnreferenced({});
        const QString console = printed.text();

        QCOMPARE(OwnFileFixtures::existing(users), users);
        QVERIFY2(console.contains(u"Left alone: "_s + xliffFolder() + u" is a link"_s), qPrintable(console));
        QVERIFY(QFile::remove(xliffFolder()));
        QVERIFY(QDir().rename(moved, xliffFolder()));
    }

    // The copies writes of the application's data staged under a name of their own and left as
    // their process ended go at start, from the data folder and every folder in it; a name of
    // another shape, and what lies behind a folder that is a link, stay.
    void stagedCopiesLeftByAnEndedProcessGo()
    {
        const QDir data(ApplicationSupport::directory());
        QTemporaryDir otherDisk;
        QVERIFY(QFile::link(otherDisk.path(), data.filePath(u"linked"_s)));
        const QStringList left{
            data.filePath(u".lirn-a1B2c3D4e5"_s),
            QDir(xliffFolder()).filePath(u".lirn-ZZ09aabbCC"_s),
            QDir(OwnFiles::editedSourceFolder(ownId())).filePath(u".lirn-0123456789"_s),
            QDir(TranslationSessionManager::shared().sessionsDirectory()).filePath(u".lirn-abcdefghij"_s),
        };
        const QStringList kept{
            data.filePath(u".lirn-usersOwn"_s),
            QDir(xliffFolder()).filePath(u".lirn-a1B2c3D4e5f"_s),
            QDir(xliffFolder()).filePath(u".lirn-a1B2c3D4-5"_s),
            QDir(xliffFolder()).filePath(u"lirn-a1B2c3D4e5"_s),
            QDir(otherDisk.path()).filePath(u".lirn-a1B2c3D4e5"_s),
        };
        for (const QString &path : left + kept)
            write(path);

        OwnFiles::removeLeftStaged();
        QCOMPARE(OwnFileFixtures::existing(left), QStringList());
        QCOMPARE(OwnFileFixtures::existing(kept), kept);
        QVERIFY(QFile::remove(data.filePath(u"linked"_s)));
    }

    // The texts the application made as documents stay while a session or the open run is made
    // of them and go with the session; other texts of its naming go at start; a user's file in
    // that folder stays whatever its name.
    void textsStayWhileASessionNamesThem()
    {
        const QDir texts(OwnFiles::textsFolder());
        QCOMPARE(QFileInfo(texts.path()).permissions() & 0x0077, QFileDevice::Permissions());
        const QString recorded = texts.filePath(u"AppStore-description-1A2B3C4D.json"_s);
        const QString googleFolder = texts.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
        const QString google = QDir(googleFolder).filePath(u"Roadmap.json"_s);
        const QString open = texts.filePath(u"AppStore-keywords-1A2B3C4D.json"_s);
        const QString orphan = texts.filePath(u"AppStore-description-99999999.json"_s);
        const QString orphanFolder = texts.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
        const QStringList users{texts.filePath(u"notes.txt"_s), texts.filePath(u"Drafts/AppStore-x.json"_s)};
        for (const QString &path : QStringList{recorded, google, open, orphan, orphanFolder + u"/a.json"_s} + users)
            write(path, "{}");
        TranslationSession session({{ownId(), u"App Store - Description"_s, QUrl::fromLocalFile(recorded)},
                                    {ownId(), u"Roadmap"_s, QUrl::fromLocalFile(google)}},
                                   {Constants::Language::de});
        TranslationSessionManager::shared().saveSession(session);
        const FilePtr openFile = std::make_shared<File>(u"App Store - Keywords"_s, QUrl::fromLocalFile(open));

        OwnFiles::removeUnreferenced({openFile});
        QCOMPARE(OwnFileFixtures::existing({recorded, google, open, orphan, orphanFolder}),
                 QStringList({recorded, google, open}));
        QCOMPARE(OwnFileFixtures::existing(users), users);

        TranslationSessionManager::shared().deleteSession(session.id);
        QCOMPARE(OwnFileFixtures::existing({recorded, google, googleFolder, open}), QStringList{open});
        OwnFiles::removeText(open);
        OwnFiles::removeText(users.first());
        QCOMPARE(OwnFileFixtures::existing({open}), QStringList());
        QCOMPARE(OwnFileFixtures::existing(users), users);
    }
};

QTEST_MAIN(TestOwnFiles)
#include "tst_OwnFiles.moc"
