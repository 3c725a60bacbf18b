// An export leaves nothing in the user's folder but the file it says it wrote, however its write
// ends: killed half way, refused a name taken meanwhile, or under a name as long as the folder
// takes; on a local disk, and on a share that keeps no file without a name (the slow-folder
// stand-in refuses those for the share's rows).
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

#include <unistd.h>

using namespace Qt::StringLiterals;
using Constants::Language;

namespace {

// The file a second process of this test stages, as an export does, until it is killed.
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
    FileAccess::StagedWrite(
        target,
        [](QIODevice &file) {
            file.write(QByteArray(1 << 20, 'x'));
            static_cast<QFileDevice &>(file).flush();
            std::puts("STAGED");
            std::fflush(stdout);
            for (;;)
                ::pause();
        },
        FileAccess::Readers::usual, ExportService::stagingNotes());
    return 1;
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

QString translated(const QString &source)
{
    return u"DE("_s + source + u')';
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
    }

private:
    QTemporaryDir m_dir;
    QString m_folder;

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

    void cleanup() { HeldFolder::refuse(QString(), false); }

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
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(stagingUntilKilled),
                           QDir(m_folder).filePath(u"notes_German.txt"_s));
        if (share)
            environment.insert(QString::fromLatin1(stagingOnAShare), u"1"_s);
        environment.insert(u"LD_PRELOAD"_s, HeldFolder::library());
        writer.setProcessEnvironment(environment);
        writer.start(QCoreApplication::applicationFilePath(), {u"StagedExports"_s});
        const auto ending = qScopeGuard([&writer] {
            writer.kill();
            writer.waitForFinished();
        });
        QVERIFY(writer.waitForStarted());
        QVERIFY(QTest::qWaitFor(
            [&writer] { return writer.canReadLine() || writer.state() != QProcess::Running; }, 60000));
        QCOMPARE(writer.readLine().trimmed(), QByteArray("STAGED"));
        // Only a share has the staged copy under a name while it is written.
        QCOMPARE(entries(m_folder).size(), before.size() + (share ? 1 : 0));
        QVERIFY(::kill(pid_t(writer.processId()), SIGKILL) == 0);
        QVERIFY(writer.waitForFinished(30000));
        if (!share)
            QCOMPARE(entries(m_folder), before);

        const FilePtr file =
            TranslatedFiles::source(m_dir.path(), u"CHANGELOG.txt"_s, "New in this version.", std::nullopt);
        TranslatedFiles::translate(file, m_dir.path(), Language::de, &translated);
        const ExportService::WrittenDocument written =
            ExportService::writeTranslatedDocument(*file, Language::de, QUrl::fromLocalFile(m_folder));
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
};

QTEST_MAIN(TestStagedExports)
#include "tst_StagedExports.moc"
