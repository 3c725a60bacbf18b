// An export leaves nothing in the user's folder but the file it says it wrote, however its write
// ends: killed half way, refused a name taken meanwhile, cut short by a disk that fills, failed by
// a share between its bytes and its name, refused a note of its staged name by a full data folder,
// or under a name as long as the folder takes; on a local disk, and on a share that keeps no file
// without a name (the slow-folder stand-in refuses those for the share's rows, and stands for the
// file systems that fail).
#include "Drellin/Services/ExportService.h"
#include "Drellin/Utilities/FileAccess.h"

#include "Views/Wizard/HeldFolder.h"
#include "support/TranslatedFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using Constants::Language;

namespace {

// The file a second process of this test stages, as an export does, until it is killed or told
// "place" on its input, which places it.
constexpr char stagingUntilKilled[] = "LIRN_TEST_STAGING_UNTIL_KILLED";
// Set when that file's folder stands for a share.
constexpr char stagingOnAShare[] = "LIRN_TEST_STAGING_ON_A_SHARE";

int stageUntilKilled()
{
    int argc = 1;
    char name[] = "staging-until-killed";
    char *argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    const QString target = qEnvironmentVariable(stagingUntilKilled);
    if (qEnvironmentVariableIsSet(stagingOnAShare))
        HeldFolder::refuse(QFileInfo(target).path(), false);
    try {
        FileAccess::StagedWrite(
            target,
            [](QIODevice &file) {
                // A piece this large reaches the file at once.
                file.write(QByteArray(1 << 20, 'x'));
                std::puts("STAGED");
                std::fflush(stdout);
                char said[8]{};
                if (!std::fgets(said, sizeof said, stdin) || std::strcmp(said, "place\n") != 0) {
                    for (;;)
                        ::pause();
                }
            },
            FileAccess::Readers::usual, ExportService::stagingNotes())
            .place();
    } catch (const FileAccessError &error) {
        std::puts(qPrintable(error.description()));
        return 1;
    }
    return 0;
}

// Set to a file the user may not write, which a second process of this test replaces as an export
// does.
constexpr char replacingReadOnly[] = "LIRN_TEST_REPLACING_READ_ONLY";

int replaceReadOnly()
{
    // A superuser writes any file: given up, that power leaves it refused as any user is.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct powers[2]{};
    if (::syscall(SYS_capget, &header, powers) != 0)
        return 2;
    for (const unsigned power : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
        powers[power / 32].effective &= ~(1u << (power % 32));
        powers[power / 32].permitted &= ~(1u << (power % 32));
    }
    if (::syscall(SYS_capset, &header, powers) != 0)
        return 2;
    const QString target = qEnvironmentVariable(replacingReadOnly);
    if (qEnvironmentVariableIsSet(stagingOnAShare))
        HeldFolder::refuse(QFileInfo(target).path(), false);
    try {
        FileAccess::writeAtomically(target, "the export", FileAccess::Readers::usual);
    } catch (const FileAccessError &error) {
        std::puts(qPrintable(error.description()));
        return 1;
    }
    return 0;
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

QStringList with(QStringList names, const QString &name)
{
    names.append(name);
    names.sort();
    return names;
}

// A yes-or-no column of a table, and what a row says for either answer.
struct Column
{
    const char *name;
    const char *no;
    const char *yes;
};

// A column of numbers of a table: its name, how a row says its number (as printf does), and the
// numbers.
struct Numbers
{
    const char *name{nullptr};
    const char *format{nullptr};
    QList<int> values;
};

// A row for each way the three columns can go together; given `numbers`, one for each of those
// with each of its numbers.
void everyRow(const Column (&columns)[3], const Numbers &numbers = {})
{
    for (const Column &column : columns)
        QTest::addColumn<bool>(column.name);
    if (numbers.name)
        QTest::addColumn<int>(numbers.name);
    for (int row = 0; row < 8; ++row) {
        const bool first = row & 4, second = row & 2, third = row & 1;
        const QString said = u"%1, %2, %3"_s.arg(QLatin1StringView(first ? columns[0].yes : columns[0].no),
                                                 QLatin1StringView(second ? columns[1].yes : columns[1].no),
                                                 QLatin1StringView(third ? columns[2].yes : columns[2].no));
        if (!numbers.name) {
            QTest::newRow(qPrintable(said)) << first << second << third;
            continue;
        }
        for (const int number : numbers.values)
            QTest::newRow(qPrintable(said + u", "_s + QString::asprintf(numbers.format, number)))
                << first << second << third << number;
    }
}

QString translated(const QString &source)
{
    return u"DE("_s + source + u')';
}

// Starts a second process of this test staging notes_German.txt in `folder` (see
// stageUntilKilled): true once it says the file is staged.
bool startStaging(QProcess &writer, const QString &folder, bool share)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(stagingUntilKilled), QDir(folder).filePath(u"notes_German.txt"_s));
    if (share)
        environment.insert(QString::fromLatin1(stagingOnAShare), u"1"_s);
    environment.insert(u"LD_PRELOAD"_s, HeldFolder::library());
    writer.setProcessEnvironment(environment);
    writer.start(QCoreApplication::applicationFilePath(), {u"StagedExports"_s});
    return writer.waitForStarted() &&
           QTest::qWaitFor([&writer] { return writer.canReadLine() || writer.state() != QProcess::Running; },
                           60000) &&
           writer.readLine().trimmed() == "STAGED";
}

} // namespace

class TestStagedExports : public QObject
{
    Q_OBJECT

public:
    static void initMain()
    {
        if (qEnvironmentVariableIsSet(stagingUntilKilled))
            std::exit(stageUntilKilled());
        if (qEnvironmentVariableIsSet(replacingReadOnly))
            std::exit(replaceReadOnly());
    }

private:
    QTemporaryDir m_dir;
    QString m_folder;

    // The next export into the folder: a changelog translated into German.
    ExportService::WrittenDocument exportIntoTheFolder()
    {
        const FilePtr file =
            TranslatedFiles::source(m_dir.path(), u"CHANGELOG.txt"_s, "New in this version.", std::nullopt);
        TranslatedFiles::translate(file, m_dir.path(), Language::de, &translated);
        return ExportService::writeTranslatedDocument(*file, Language::de, QUrl::fromLocalFile(m_folder));
    }

    void folders()
    {
        QTest::addColumn<bool>("share");
        QTest::newRow("local folder") << false;
        QTest::newRow("share") << true;
    }

private Q_SLOTS:
    void init()
    {
        if (!HeldFolder::isLoaded())
            QSKIP("needs the slow-folder stand-in preloaded (ctest runs it so)");
        m_folder = QDir(m_dir.path())
                       .filePath(QString::fromLatin1(QTest::currentTestFunction()) + u'/' +
                                 QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(QDir().mkpath(m_folder));
        QFETCH(bool, share);
        HeldFolder::refuse(share ? m_folder : QString(), false);
    }

    void cleanup()
    {
        HeldFolder::refuse(QString(), false);
        HeldFolder::fail(QString(), 0);
        FileAccess::setSoleInstance(true);
    }

    // A write killed half way leaves a local folder as it was. On a share its staged file stays
    // until the next export into that folder, which removes it and nothing else, not even a file
    // of the user's named as the staged ones are.
    void aKilledWriteLeavesNothingOnceTheNextExportRan_data() { folders(); }
    void aKilledWriteLeavesNothingOnceTheNextExportRan()
    {
        QFETCH(bool, share);
        const QString earlier = QDir(m_folder).filePath(u"CHANGELOG_Hebrew.txt"_s);
        FileAccess::writeAtomically(earlier, "an earlier export", FileAccess::Readers::usual);
        FileAccess::writeAtomically(QDir(m_folder).filePath(u".lirn-usersOwnAa"_s), "mine",
                                    FileAccess::Readers::usual);
        const QStringList before = entries(m_folder);

        QProcess writer;
        const auto ending = qScopeGuard([&writer] {
            writer.kill();
            writer.waitForFinished();
        });
        QVERIFY(startStaging(writer, m_folder, share));
        // Only a share has the staged copy under a name while it is written.
        QCOMPARE(entries(m_folder).size(), before.size() + (share ? 1 : 0));
        QVERIFY(::kill(pid_t(writer.processId()), SIGKILL) == 0);
        QVERIFY(writer.waitForFinished(30000));
        if (!share)
            QCOMPARE(entries(m_folder), before);

        const ExportService::WrittenDocument written = exportIntoTheFolder();
        QCOMPARE(entries(m_folder), with(before, written.location.fileName()));
        QCOMPARE(FileAccess::readAll(earlier), QByteArray("an earlier export"));
    }

    // A name something took after it was found free is refused whole: the file there is the
    // user's as it was, and nothing of the write is left.
    void aNameTakenMeanwhileIsRefused_data() { folders(); }
    void aNameTakenMeanwhileIsRefused()
    {
        const QString target = QDir(m_folder).filePath(u"strings_Dutch.txt"_s);
        QVERIFY(!FileAccess::StagedWrite(
                     target,
                     [&target](QIODevice &file) {
                         file.write("the export");
                         FileAccess::writeAtomically(target, "the user's", FileAccess::Readers::usual);
                     },
                     FileAccess::Readers::usual, ExportService::stagingNotes())
                     .placeAsNew());
        QCOMPARE(FileAccess::readAll(target), QByteArray("the user's"));
        QCOMPARE(entries(m_folder), QStringList{u"strings_Dutch.txt"_s});
    }

    // A write the disk cuts short fails and says the disk is full, whether it was given its bytes
    // whole or in pieces and whether it replaces a file or makes one: the earlier file is as it
    // was, and nothing of the write is left.
    void aWriteCutShortIsNoWrite_data()
    {
        everyRow({{"share", "local folder", "share"},
                  {"replace", "new", "replace"},
                  {"pieces", "whole", "in pieces"}});
    }
    void aWriteCutShortIsNoWrite()
    {
        QFETCH(bool, replace);
        QFETCH(bool, pieces);
        const QString target = QDir(m_folder).filePath(u"prices_French.txt"_s);
        if (replace)
            FileAccess::writeAtomically(target, "the earlier export", FileAccess::Readers::usual);
        const QStringList before = entries(m_folder);
        // Room for a sixth of the file.
        HeldFolder::fail(m_folder, HeldFolder::fills, 32768);
        const QByteArray bytes = QByteArray("Prix en euros\u00A0: 12,50\n").repeated(8000);
        try {
            FileAccess::StagedWrite staged(
                target,
                [&](QIODevice &file) {
                    for (qsizetype at = 0; at < bytes.size(); at += pieces ? 100 : bytes.size())
                        file.write(bytes.mid(at, pieces ? 100 : bytes.size()));
                },
                FileAccess::Readers::usual, ExportService::stagingNotes());
            if (replace)
                staged.place();
            else
                staged.placeAsNew();
            QFAIL("a write the disk cut short was taken for done");
        } catch (const FileAccessError &error) {
            QVERIFY2(error.description().contains(QString::fromLocal8Bit(std::strerror(ENOSPC))),
                     qPrintable(error.description()));
        }
        HeldFolder::fail(QString(), 0);
        QCOMPARE(entries(m_folder), before);
        if (replace)
            QCOMPARE(FileAccess::readAll(target), QByteArray("the earlier export"));
    }

    // A replace keeps the mode of the file it replaces where the file system takes a change of
    // mode; where it refuses one, the write goes on and the file is no more readable than before.
    // The application's own files are the user's alone either way.
    void aReplaceGoesOnWhereModesAreRefused_data()
    {
        everyRow({{"share", "local folder", "share"},
                  {"refused", "modes taken", "modes refused"},
                  {"forTheUser", "the application's own", "the user's"}},
                 {"mode", "replacing a file of mode 0%o", {0666, 0640, 0600}});
    }
    void aReplaceGoesOnWhereModesAreRefused()
    {
        QFETCH(bool, refused);
        QFETCH(bool, forTheUser);
        QFETCH(int, mode);
        const FileAccess::Readers readers =
            forTheUser ? FileAccess::Readers::usual : FileAccess::Readers::ownerOnly;
        const QString target = QDir(m_folder).filePath(u"strings_Czech.txt"_s);
        FileAccess::writeAtomically(target, "first", readers);
        const QByteArray native = QFile::encodeName(target);
        QVERIFY(::chmod(native.constData(), mode_t(mode)) == 0);
        const QStringList before = entries(m_folder);
        if (refused)
            HeldFolder::fail(m_folder, HeldFolder::refusesModes);

        FileAccess::writeAtomically(target, "second", readers);
        FileAccess::writeAtomically(target, "third", readers);
        HeldFolder::fail(QString(), 0);

        QCOMPARE(FileAccess::readAll(target), QByteArray("third"));
        QCOMPARE(entries(m_folder), before);
        const mode_t mask = ::umask(0);
        ::umask(mask);
        struct stat status
        {
        };
        QVERIFY(::stat(native.constData(), &status) == 0);
        // Where the mode cannot be changed, the file is made with the old one, which the umask
        // may narrow.
        const mode_t expected = !forTheUser ? 0600 : refused ? mode & ~mask : mode;
        QCOMPARE(QString::number(status.st_mode & 07777, 8), QString::number(expected, 8));
        // Whatever the row, no one the replaced file kept out may read or write the new one.
        QCOMPARE(QString::number(status.st_mode & 0777 & ~mode, 8), u"0"_s);
    }

    // A file the user may not write is not replaced, though its folder would let it be: it may be
    // kept so on purpose, as version control keeps a file that is not checked out.
    void aFileTheUserMayNotWriteIsLeftAsItIs_data() { folders(); }
    void aFileTheUserMayNotWriteIsLeftAsItIs()
    {
        QFETCH(bool, share);
        const QString target = QDir(m_folder).filePath(u"strings_Polish.txt"_s);
        FileAccess::writeAtomically(target, "checked in", FileAccess::Readers::usual);
        QVERIFY(::chmod(QFile::encodeName(target).constData(), 0444) == 0);
        const QStringList before = entries(m_folder);

        QProcess writer;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(replacingReadOnly), target);
        if (share)
            environment.insert(QString::fromLatin1(stagingOnAShare), u"1"_s);
        environment.insert(u"LD_PRELOAD"_s, HeldFolder::library());
        writer.setProcessEnvironment(environment);
        writer.start(QCoreApplication::applicationFilePath(), {u"StagedExports"_s});
        QVERIFY(writer.waitForFinished(60000));
        const QByteArray said = writer.readAllStandardOutput();
        QCOMPARE(writer.exitCode(), 1);
        QVERIFY2(said.contains(std::strerror(EACCES)), said.constData());
        QCOMPARE(FileAccess::readAll(target), QByteArray("checked in"));
        QCOMPARE(entries(m_folder), before);
    }

    // A share that fails between a file's bytes and its name, removing the staged copy too, keeps
    // it noted: the next export into that folder removes it. A folder moved away during the write
    // has the copy removed from it wherever it went.
    void aShareFailingBetweenBytesAndNameLeavesNothing_data() { folders(); }
    void aShareFailingBetweenBytesAndNameLeavesNothing()
    {
        const QString target = QDir(m_folder).filePath(u"CHANGELOG_Hebrew.txt"_s);
        FileAccess::writeAtomically(target, "an earlier export", FileAccess::Readers::usual);
        const QStringList before = entries(m_folder);
        try {
            FileAccess::StagedWrite staged(
                target, [](QIODevice &file) { file.write("the export"); }, FileAccess::Readers::usual,
                ExportService::stagingNotes());
            HeldFolder::fail(m_folder, HeldFolder::dropsNames);
            staged.place();
            QFAIL("a write that got no name was taken for done");
        } catch (const FileAccessError &) {
        }
        HeldFolder::fail(QString(), 0);
        QCOMPARE(FileAccess::readAll(target), QByteArray("an earlier export"));

        const ExportService::WrittenDocument written = exportIntoTheFolder();
        QCOMPARE(entries(m_folder), with(before, written.location.fileName()));

        const QString moved = m_folder + u" moved"_s;
        QVERIFY_THROWS_EXCEPTION(FileAccessError,
                                 FileAccess::StagedWrite(
                                     target,
                                     [&](QIODevice &file) {
                                         file.write("the export");
                                         QVERIFY(QDir().rename(m_folder, moved));
                                     },
                                     FileAccess::Readers::usual, ExportService::stagingNotes())
                                     .place());
        QCOMPARE(entries(moved), with(before, written.location.fileName()));
        QCOMPARE(entries(ExportService::stagingNotes()), QStringList());
    }

    // A staged name the application's data folder has no room to note, or room for only part of
    // the note, fails the write, which says that folder is full rather than blame the folder
    // written into, which has room: the user's file is as it was, and nothing of the write is
    // left. On a share the name is noted as the bytes are staged; on a local disk, as they are
    // given a name to take the file's place.
    void aNoteThatCannotBeMadeBlamesTheDataFolder_data()
    {
        QTest::addColumn<bool>("share");
        QTest::addColumn<qint64>("room");
        for (const bool share : {false, true}) {
            for (const qint64 room : {0, 8})
                QTest::addRow("%s, %s", share ? "share" : "local folder",
                              room ? "room for part of the note" : "no room")
                    << share << room;
        }
    }
    void aNoteThatCannotBeMadeBlamesTheDataFolder()
    {
        QFETCH(qint64, room);
        const QString target = QDir(m_folder).filePath(u"t.xliff"_s);
        FileAccess::writeAtomically(target, "the earlier export", FileAccess::Readers::usual);
        const QStringList before = entries(m_folder);
        const QString notes = ExportService::stagingNotes();
        HeldFolder::fail(notes, HeldFolder::fills, room);
        try {
            FileAccess::StagedWrite(target, "the export", FileAccess::Readers::usual, notes).place();
            QFAIL("a write whose staged name could not be noted was taken for done");
        } catch (const FileAccessError &error) {
            const QString said = error.description();
            QVERIFY2(said.contains(notes) && said.contains(QString::fromLocal8Bit(std::strerror(ENOSPC))) &&
                         !said.contains(m_folder),
                     qPrintable(said));
        }
        HeldFolder::fail(QString(), 0);
        QCOMPARE(FileAccess::readAll(target), QByteArray("the earlier export"));
        QCOMPARE(entries(m_folder), before);
        QCOMPARE(entries(notes), QStringList());
    }

    // Every name the file system takes is written, then replaced, with nothing else left.
    void aNameAsLongAsTheFolderTakesIsWritten_data() { folders(); }
    void aNameAsLongAsTheFolderTakesIsWritten()
    {
        // 85 characters of three bytes: 255 bytes, the most one name may take.
        const QString name = QString(85, QChar(0x4E2D));
        const QString target = QDir(m_folder).filePath(name);
        QVERIFY(FileAccess::writeAsNew(target, "first", FileAccess::Readers::usual));
        FileAccess::writeAtomically(target, "second", FileAccess::Readers::usual);
        QCOMPARE(FileAccess::readAll(target), QByteArray("second"));
        QCOMPARE(entries(m_folder), QStringList{name});
    }

    void anotherInstancesExportInFlightIsLeftWithoutTheLock_data()
    {
        QTest::addColumn<bool>("share");
        QTest::addColumn<bool>("locks");
        QTest::addColumn<bool>("ended");
        QTest::newRow("the lock held, the other process ended") << true << true << true;
        QTest::newRow("no lock, the other process writing") << true << false << false;
        QTest::newRow("no lock, the other process ended") << true << false << true;
    }

    // Where the instance lock cannot be held, another instance may be exporting into the same
    // share: the copy it staged there stays through a look at the folder and an export into it,
    // and its write still places it. One left by a process that ended stays too, as nothing tells
    // the two apart, until a start holds the lock. A copy this process staged and failed to
    // remove goes either way. Holding the lock, this is the only instance: a copy another process
    // noted was left as that process ended, and goes.
    void anotherInstancesExportInFlightIsLeftWithoutTheLock()
    {
        QFETCH(bool, locks);
        QFETCH(bool, ended);
        const QString notes = ExportService::stagingNotes();
        FileAccess::setSoleInstance(locks);

        QProcess writer;
        const auto ending = qScopeGuard([&writer] {
            writer.kill();
            writer.waitForFinished();
        });
        QVERIFY(startStaging(writer, m_folder, true));
        const QStringList othersStaged = entries(m_folder);
        const QStringList othersNotes = entries(notes);
        QCOMPARE(othersStaged.size(), 1);
        QCOMPARE(othersNotes.size(), 1);
        if (ended) {
            QVERIFY(::kill(pid_t(writer.processId()), SIGKILL) == 0);
            QVERIFY(writer.waitForFinished(30000));
        }

        // A copy of this process's own that the share failed to remove, as in a write failed
        // between its bytes and its name.
        try {
            FileAccess::StagedWrite staged(
                QDir(m_folder).filePath(u"CHANGELOG_German.txt"_s),
                [](QIODevice &file) { file.write("failed"); }, FileAccess::Readers::usual, notes);
            HeldFolder::fail(m_folder, HeldFolder::dropsNames);
            staged.place();
            QFAIL("a write that got no name was taken for done");
        } catch (const FileAccessError &) {
        }
        HeldFolder::fail(QString(), 0);
        // Holding the lock, that write's own look at the folder removed the other's copy already.
        QCOMPARE(entries(m_folder).size(), locks ? 1 : 2);
        QCOMPARE(entries(notes).size(), locks ? 1 : 2);

        ExportService::removeLeftStaged(m_folder);
        const QString exported = exportIntoTheFolder().location.fileName();
        QCOMPARE(entries(m_folder), locks ? QStringList{exported} : with(othersStaged, exported));
        QCOMPARE(entries(notes), locks ? QStringList() : othersNotes);

        if (!ended) {
            writer.write("place\n");
            writer.closeWriteChannel();
            QVERIFY(writer.waitForFinished(30000));
            QVERIFY2(writer.exitStatus() == QProcess::NormalExit && writer.exitCode() == 0,
                     writer.readAllStandardOutput().constData());
            QCOMPARE(entries(m_folder), with({exported}, u"notes_German.txt"_s));
            QCOMPARE(entries(notes), QStringList());
        } else if (!locks) {
            // A start that holds the lock takes the copy of the process that ended for left.
            FileAccess::setSoleInstance(true);
            ExportService::removeLeftStaged(m_folder);
            QCOMPARE(entries(m_folder), QStringList{exported});
            QCOMPARE(entries(notes), QStringList());
        }
    }
};

QTEST_MAIN(TestStagedExports)
#include "tst_StagedExports.moc"
