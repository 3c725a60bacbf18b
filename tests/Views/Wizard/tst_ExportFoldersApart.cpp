// Export folders apart, with the slow-folder stand-in preloaded (every call naming a path in the
// held folder waits while the test holds it): a folder that does not answer holds up only the
// exports and looks that go to it, while the quit still waits for them and asks; a name found free
// is taken only if still free when the write comes; and two writes of one file land in the order
// they were pressed.
#include "Drellin/App/AppTheme.h"
#include "Drellin/Utilities/BackgroundWork.h"
#include "Drellin/ViewModels/Wizard/TranslateWizardViewModel.h"
#include "Drellin/Views/Components/ActivityIndicator.h"
#include "Drellin/Views/Components/Question.h"
#include "Drellin/Views/MainWindow.h"
#include "Drellin/Views/Wizard/TranslationWizard.h"

#include "support/HeldWrites.h"
#include "support/ScriptedSetupClient.h"
#include "support/WizardTestSupport.h"

#include "Views/Wizard/ExportFixture.h"
#include "Views/Wizard/HeldFolder.h"

#include <QApplication>
#include <QPointer>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using Constants::Language;
using namespace ExportTest;

namespace {

// The window at the export step of a finished run: notes.txt and the App Store texts, in German.
struct WindowOverTwoRows
{
    WindowOverTwoRows()
        : window(std::make_unique<MainWindow>(std::make_unique<ScriptedSetupClient>(false, QStringList{}),
                                              std::make_shared<FixedFilePicker>(QList<QUrl>{})))
    {
        window->show();
        run.state = window->wizard()->sharedState();
        run.add(u"notes.txt"_s, ExportRun::readFixture("intake/notes.txt"), std::nullopt, {Language::de});
        run.addAppStoreTexts();
    }
    // The export step once it shows the run's rows; none when it does not.
    ExportSummaryView *openStep() const
    {
        window->wizard()->wizardViewModel()->setCurrentStep(Constants::WizardStep::exportStep);
        auto *page = qobject_cast<ExportSummaryView *>(window->wizard()->currentPage());
        if (!page || !QTest::qWaitFor([page] { return page->exportItems().size() == 2; }))
            return nullptr;
        return page;
    }
    ExportRun run;
    std::unique_ptr<MainWindow> window;
};

// A row of the step, by the file it writes, and the button that writes it.
struct FileRow
{
    QString row;
    QString button;
    QString file;
};
const FileRow documentRow{u"notes_German.txt"_s, u"exportButton"_s, u"notes_German.txt"_s};
const FileRow appStoreRow{u"App Store Metadata"_s, u"exportAsFileButton"_s,
                          u"App Store Metadata_German.json"_s};

// Presses the row's button with the keyboard alone.
void pressWithKeys(ExportSummaryView &step, const FileRow &row)
{
    pressButtonWithKeys(action(card(step, row.row), row.button));
}

// Puts someone else's file in the folder past the stand-in, which holds the calls of the C
// library only, as another computer puts one on the share.
void putPastTheStandIn(const QString &path, const QByteArray &bytes)
{
    const long made = ::syscall(SYS_openat, AT_FDCWD, QFile::encodeName(path).constData(),
                                O_CREAT | O_EXCL | O_WRONLY, 0644);
    QVERIFY(made >= 0);
    QCOMPARE(::syscall(SYS_write, made, bytes.constData(), size_t(bytes.size())), long(bytes.size()));
    ::close(int(made));
}

// The quit's question while exporting, when it is on screen.
Question *exportingQuestion(QWidget *window)
{
    for (Question *question : window->findChildren<Question *>(u"quitWhileExportingQuestion"_s)) {
        if (question->isVisible())
            return question;
    }
    return nullptr;
}

} // namespace

class TestExportFoldersApart : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;
    QString m_share;
    QString m_local;

private Q_SLOTS:
    void initTestCase() { AppTheme::apply(*qApp); }

    void init()
    {
        if (!HeldFolder::isLoaded())
            QSKIP("needs the slow-folder stand-in preloaded (ctest runs it so)");
        startAfresh(m_folder);
        HeldFolder::refuse({}, false);
        WizardTestSupport::skipTours();
        m_share = QDir(m_folder.path()).filePath(u"share"_s);
        m_local = QDir(m_folder.path()).filePath(u"local"_s);
        QVERIFY(QDir().mkpath(m_share));
        QVERIFY(QDir().mkpath(m_local));
        useExportFolder(m_share);
    }

    // A share that stops answering while something of it is under way (a row's write, the look at
    // the folder before one, or the look at the files saved there earlier) holds up only that:
    // with a local export folder chosen, the other row is saved there at once, and the one on the
    // share still says it is exporting, or checking its saved file. A quit then waits for the
    // export on the share and asks, as for any export under way, and goes on once the share
    // answers; a look alone keeps no quit waiting.
    void aShareThatDoesNotAnswerHoldsUpOnlyItsOwn_data()
    {
        QTest::addColumn<QString>("underWay");
        QTest::addColumn<bool>("appStoreOnTheShare");
        QTest::newRow("a document written") << u"write"_s << false;
        QTest::newRow("App Store texts written") << u"write"_s << true;
        QTest::newRow("the look before a write") << u"look before"_s << false;
        QTest::newRow("the look at the saved files") << u"saved files"_s << true;
    }
    void aShareThatDoesNotAnswerHoldsUpOnlyItsOwn()
    {
        QFETCH(QString, underWay);
        QFETCH(bool, appStoreOnTheShare);
        const FileRow &onShare = appStoreOnTheShare ? appStoreRow : documentRow;
        const FileRow &onLocal = appStoreOnTheShare ? documentRow : appStoreRow;
        WindowOverTwoRows at;
        QPointer<ExportSummaryView> step = at.openStep();
        QVERIFY(step);
        const QString shareId = card(*step, onShare.row)->item().id();
        const QString onTheShare = QDir(m_share).filePath(onShare.file);

        std::optional<HeldFolder> held;
        if (underWay == u"write") {
            // The folder answers the look, and the question, before it stops answering.
            write(onTheShare, "earlier export");
            pressWithKeys(*step, onShare);
            QMessageBox *overwrite = askedBox(*step, u"overwriteQuestion"_s);
            held.emplace(m_share, 60000);
            answerWithKeys(overwrite, u"Overwrite"_s);
        } else if (underWay == u"look before") {
            held.emplace(m_share, 60000);
            pressWithKeys(*step, onShare);
        } else {
            pressWithKeys(*step, onShare);
            QTRY_VERIFY(step->exportedFile(shareId));
            // Shown again, the step looks at what it saved.
            WizardTestSupport::click(at.window->wizard()->findChild<QAbstractButton *>(u"backButton"_s));
            QTRY_VERIFY(!step);
            held.emplace(m_share, 60000);
            step = at.openStep();
            QVERIFY(step);
        }
        QTRY_VERIFY(HeldFolder::waiting() > 0);

        useExportFolder(m_local);
        pressWithKeys(*step, onLocal);
        const QString local = QDir(m_local).filePath(onLocal.file);
        const QString localId = card(*step, onLocal.row)->item().id();
        QTRY_COMPARE(step->exportedFile(localId), std::optional<QUrl>(QUrl::fromLocalFile(local)));
        QVERIFY(QFileInfo(local).isFile());
        QVERIFY(!step->isExporting(localId));
        QVERIFY(HeldFolder::waiting() > 0);
        ExportCard *stuck = card(*step, onShare.row);
        if (underWay == u"saved files") {
            QCOMPARE(shownText(stuck, u"exportCardStatus"_s), u"Checking the saved file: "_s + onTheShare);
            QVERIFY(at.window->close());
            return;
        }
        QVERIFY(step->isExporting(shareId));
        QVERIFY(action(stuck, onShare.button)->findChild<ActivityIndicator *>());
        if (underWay == u"write" && !appStoreOnTheShare)
            WizardTestSupport::grab(at.window.get(), u"export-step-share-beside-local-folder"_s);

        QVERIFY(!at.window->close());
        QTRY_VERIFY(exportingQuestion(at.window.get()));
        QCOMPARE(exportingQuestion(at.window.get())->text(),
                 underWay == u"write" ? u"A translated file is being saved."_s
                                      : u"A translated file waits for the export folder to answer."_s);
        held.reset();
        QTRY_VERIFY(!at.window->isVisible());
        QVERIFY(QFileInfo(onTheShare).isFile());
        QVERIFY(read(onTheShare) != u"earlier export"_s);
    }

    // Something put under the row's name on the share after the name was looked at and found free,
    // while the write waits for the share, is never replaced: the user is asked as for any file
    // found there, and Cancel leaves it as it is, the row not exported; once it has gone, the row
    // is written. With the step left meanwhile, the window asks the same question in its place.
    // So too on a share whose file system refuses a rename that replaces
    // nothing, as NFS does, and on one that refuses hard links too.
    void aNamePutOnTheShareBeforeTheWriteIsAskedAbout_data()
    {
        QTest::addColumn<bool>("appStore");
        QTest::addColumn<bool>("stepLeft");
        QTest::addColumn<int>("refused");
        QTest::newRow("a document") << false << false << 0;
        QTest::newRow("App Store texts as a file") << true << false << 0;
        QTest::newRow("a document, the step left") << false << true << 0;
        QTest::newRow("a share without a rename that replaces nothing") << false << false << 1;
        QTest::newRow("a share without that rename or hard links") << true << false << 2;
    }
    void aNamePutOnTheShareBeforeTheWriteIsAskedAbout()
    {
        QFETCH(bool, appStore);
        QFETCH(bool, stepLeft);
        QFETCH(int, refused);
        if (refused > 0)
            HeldFolder::refuse(m_share, refused > 1);
        const FileRow &row = appStore ? appStoreRow : documentRow;
        WindowOverTwoRows at;
        QPointer<ExportSummaryView> step = at.openStep();
        QVERIFY(step);
        const QString id = card(*step, row.row)->item().id();
        const QString target = QDir(m_share).filePath(row.file);
        std::optional<HeldFolder> held;
        {
            // The write comes once the edits asked for before it are in: until then, the share has
            // been looked at, the name found free, and nothing written.
            HeldWrites edits;
            pressWithKeys(*step, row);
            QTRY_VERIFY(at.run.state->exportsSending().file);
            QVERIFY(!QFileInfo::exists(target));
            held.emplace(m_share, 60000);
        }
        QTRY_VERIFY(HeldFolder::waiting() > 0);
        if (stepLeft) {
            WizardTestSupport::click(at.window->wizard()->findChild<QAbstractButton *>(u"backButton"_s));
            QTRY_VERIFY(!step);
        }
        putPastTheStandIn(target, "the user's own file");
        held.reset();

        if (stepLeft) {
            // The window asks in the step's place; Cancel keeps the user's file, and says so.
            QMessageBox *overwrite = askedBox(*at.window, u"overwriteQuestion"_s);
            QVERIFY(overwrite);
            QVERIFY(at.run.state->waitsForExportFolder(id));
            answerWithKeys(overwrite, u"Cancel"_s);
            QTRY_VERIFY(openBox(*at.window, u"exportFailedAlert"_s));
            QMessageBox *alert = openBox(*at.window, u"exportFailedAlert"_s);
            QCOMPARE(alert->text(), u"\u201C"_s + row.row + u"\u201D was not exported."_s);
            QCOMPARE(alert->informativeText(),
                     u"The file of that name in the export folder is left as it was."_s);
            WizardTestSupport::pressReturn(alert);
        } else {
            QMessageBox *overwrite = askedBox(*step, u"overwriteQuestion"_s);
            QVERIFY(overwrite);
            QCOMPARE(step->pendingOverwriteFileName(), std::optional<QString>(row.file));
            QVERIFY(step->isExporting(id));
            answerWithKeys(overwrite, u"Cancel"_s);
            QTRY_VERIFY(!step->isExporting(id));
            QVERIFY(!step->exportedFile(id));
        }
        QCOMPARE(read(target), u"the user's own file"_s);
        QCOMPARE(QDir(m_share).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{row.file});
        QVERIFY(!at.run.state->exports().value(id).file);
        QVERIFY(!at.window->wizard()->exportsSending().any());
        if (stepLeft)
            return;

        QVERIFY(QFile::remove(target));
        pressWithKeys(*step, row);
        QTRY_COMPARE(step->exportedFile(id), std::optional<QUrl>(QUrl::fromLocalFile(target)));
        QVERIFY(read(target) != u"the user's own file"_s);
        QCOMPARE(QDir(m_share).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{row.file});
    }

    // Two runs write one file: the first through a link on the share that leads to it in a local
    // folder, the second straight into that folder. While the share holds the first write, which
    // holds the thread of the folder it lands in, the second waits for it, and lands after it:
    // the file holds what was pressed last.
    void twoWritesOfOneFileLandInTheOrderPressed()
    {
        ExportRun first;
        first.add(u"notes.txt"_s, "First run.\n", std::nullopt, {Language::de});
        ExportRun second;
        second.add(u"notes.txt"_s, "Second run.\n", std::nullopt, {Language::de});
        const QString file = QDir(m_local).filePath(documentRow.file);
        write(file, "earlier export");
        QVERIFY(QFile::link(file, QDir(m_share).filePath(documentRow.file)));

        ExportScreen earlier(first);
        QTRY_COMPARE(earlier.view.exportItems().size(), 1);
        pressWithKeys(earlier.view, documentRow);
        QMessageBox *throughLink = askedBox(earlier.view, u"overwriteQuestion"_s);
        std::optional<HeldFolder> held(std::in_place, m_share, 60000);
        answerWithKeys(throughLink, u"Write Through Link"_s);
        QTRY_VERIFY(HeldFolder::waiting() > 0);
        QVERIFY(!exportFolderThread(m_local)->waitForDone(0));

        useExportFolder(m_local);
        ExportScreen later(second);
        QTRY_COMPARE(later.view.exportItems().size(), 1);
        pressWithKeys(later.view, documentRow);
        const QString laterId = later.view.exportItems().first().id();
        QVERIFY(later.view.isExporting(laterId));

        held.reset();
        QTRY_VERIFY(earlier.view.exportedFile(earlier.view.exportItems().first().id()));
        QCOMPARE(read(file), u"[DE] First run.\n"_s);
        answerWithKeys(askedBox(later.view, u"overwriteQuestion"_s), u"Overwrite"_s);
        QTRY_COMPARE(later.view.exportedFile(laterId), std::optional<QUrl>(QUrl::fromLocalFile(file)));
        QCOMPARE(read(file), u"[DE] Second run.\n"_s);
    }
};

QTEST_MAIN(TestExportFoldersApart)
#include "tst_ExportFoldersApart.moc"
