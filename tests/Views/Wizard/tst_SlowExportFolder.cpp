// The export folder on a network share that does not answer, with the slow-folder stand-in
// preloaded (every call naming a path in the folder waits while the test holds it): the window
// never waits for the folder, from the press on; leaving the step leaves the write to end on its
// own, and Start New keeps what the writes read until they have ended; the quit counts an export
// that waits for its folder, and stays to show one that fails; and until the saved files have
// been looked at, the step says it is checking them.
#include "Drellin/App/AppTheme.h"
#include "Drellin/App/LirnApplication.h"
#include "Drellin/Services/ApplicationSupport.h"
#include "Drellin/Services/ExportService.h"
#include "Drellin/Services/SkeletonService.h"
#include "Drellin/Services/TranslationSessionManager.h"
#include "Drellin/Utilities/BackgroundWork.h"
#include "Drellin/ViewModels/PythonSetupViewModel.h"
#include "Drellin/ViewModels/SessionRecorder.h"
#include "Drellin/ViewModels/Wizard/TranslateWizardViewModel.h"
#include "Drellin/Views/Components/ActivityIndicator.h"
#include "Drellin/Views/Components/ClickShield.h"
#include "Drellin/Views/Components/Question.h"
#include "Drellin/Views/Components/SymbolIcon.h"
#include "Drellin/Views/MainWindow.h"
#include "Drellin/Views/Wizard/ExportErrorSheet.h"
#include "Drellin/Views/Wizard/OverwriteQuestion.h"
#include "Drellin/Views/Wizard/SessionRecoverySheet.h"
#include "Drellin/Views/Wizard/TranslationWizard.h"

#include "support/ScriptedSetupClient.h"
#include "support/StoredSessions.h"
#include "support/WizardTestSupport.h"

#include "Views/Wizard/ExportFixture.h"
#include "Views/Wizard/HeldFolder.h"

#include <QApplication>
#include <QProcess>
#include <QLabel>
#include <QPointer>
#include <QScopeGuard>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>

using namespace Qt::StringLiterals;
using Constants::Language;
using namespace ExportTest;

namespace {

// The window over a finished run of notes.txt and guide.md in German and French. A `recorded`
// run is the window's session, as every run is from its translating step on: recorded, then
// continued at the window's start.
struct WindowAtExport
{
    // Without `documents`, the run is left empty for the test to fill.
    explicit WindowAtExport(bool recorded = false, bool documents = true)
    {
        if (!recorded) {
            open();
            run.state = wizard()->sharedState();
        }
        if (!documents)
            return;
        run.addDocuments();
        // Where a run's working files are: in the application's working folder.
        const QDir folder(TranslationSessionManager::shared().xliffDirectory());
        for (const FilePtr &file : run.state->files()) {
            for (QUrl &working : file->xliffPaths()) {
                const QString moved = folder.filePath(working.fileName());
                QVERIFY(QFile::rename(working.toLocalFile(), moved));
                working = QUrl::fromLocalFile(moved);
                workingFiles.append(moved);
            }
        }
        if (!recorded)
            return;
        {
            SessionRecorder recorder(run.state, std::nullopt);
            recorder.setRunFinished(true);
            sessionId = recorder.sessionId();
        }
        SessionRecorder::finishSaves();
        open();
        QTRY_VERIFY(wizard()->recoveryLayer());
        WizardTestSupport::click(
            wizard()->recoveryLayer()->findChild<QAbstractButton *>(u"Continue Translation"_s));
        QTRY_VERIFY(!wizard()->recoveryLayer());
        QVERIFY(wizard()->sessionRecorder());
        run.state = wizard()->sharedState();
    }
    // The run it recorded is offered to no later test.
    ~WindowAtExport()
    {
        window.reset();
        SessionRecorder::finishSaves();
        if (sessionId)
            TranslationSessionManager::shared().deleteSession(*sessionId);
    }
    WindowAtExport(const WindowAtExport &) = delete;
    WindowAtExport &operator=(const WindowAtExport &) = delete;
    void open()
    {
        window = std::make_unique<MainWindow>(std::make_unique<ScriptedSetupClient>(false, QStringList{}),
                                              std::make_shared<FixedFilePicker>(QList<QUrl>{}));
        window->show();
    }
    TranslationWizard *wizard() const { return window->wizard(); }
    // The wizard moved to its export step, once that shows the run's rows; none when it does not.
    ExportSummaryView *exportStep() const
    {
        wizard()->wizardViewModel()->setCurrentStep(Constants::WizardStep::exportStep);
        auto *page = qobject_cast<ExportSummaryView *>(wizard()->currentPage());
        if (!page || !QTest::qWaitFor([page] { return !page->exportItems().isEmpty(); }))
            return nullptr;
        return page;
    }
    ExportRun run;
    std::unique_ptr<MainWindow> window;
    QStringList workingFiles;
    std::optional<QUuid> sessionId;
};

// The one row a run gets: a document in German, or App Store texts in German saved as a file.
struct OneFile
{
    // The file written, the row's name, and its button that writes the file.
    QString name;
    QString row;
    QString button;
};
OneFile addOneFile(ExportRun &run, bool appStore)
{
    if (appStore) {
        run.addAppStoreTexts();
        return {u"App Store Metadata_German.json"_s, u"App Store Metadata"_s, u"exportAsFileButton"_s};
    }
    run.add(u"notes.txt"_s, ExportRun::readFixture("intake/notes.txt"), std::nullopt, {Language::de});
    return {u"notes_German.txt"_s, u"notes_German.txt"_s, u"exportButton"_s};
}

// The rows of the step that can be written as files, with their Export buttons.
QList<ExportCard *> fileRowsOf(ExportSummaryView &step)
{
    QList<ExportCard *> rows;
    for (ExportCard *row : step.findChildren<ExportCard *>()) {
        if (row->isVisible() && !row->isASC() && !row->isGoogleDoc() && action(row, u"exportButton"_s))
            rows.append(row);
    }
    return rows;
}

ExportCard *firstFileRow(ExportSummaryView &step)
{
    return fileRowsOf(step).value(0);
}

// What the application made for the documents in its own folders (working files, skeletons),
// named by their ids.
QStringList madeForDocuments(const QList<FilePtr> &files)
{
    QStringList made;
    for (const QString &path : {TranslationSessionManager::shared().xliffDirectory(),
                                SkeletonService::shared().skeletonsDirectory().toLocalFile()}) {
        const QDir folder(path);
        for (const FilePtr &file : files) {
            for (const QString &name : folder.entryList({file->id() + u'*'}, QDir::Files))
                made.append(folder.filePath(name));
        }
    }
    made.sort();
    return made;
}

// What the row's file holds once written whole, written elsewhere.
QByteArray writtenWhole(const ReviewTranslationExportItem &item, const QList<FilePtr> &runFiles)
{
    QTemporaryDir elsewhere;
    return FileAccess::readAll(ExportService::writeTranslatedDocument(*item.file(), item.language(),
                                                                      QUrl::fromLocalFile(elsewhere.path()),
                                                                      runFiles)
                                   .location.toLocalFile());
}

// The share goes while it is held, and a file stands where it was: past the stand-in, which holds
// the calls of the C library only.
void takeAway(const QString &folder)
{
    const QByteArray share = QFile::encodeName(folder);
    QCOMPARE(::syscall(SYS_rename, share.constData(), QByteArray(share + "-gone").constData()), 0L);
    const long made = ::syscall(SYS_openat, AT_FDCWD, share.constData(), O_CREAT | O_WRONLY, 0600);
    QVERIFY(made >= 0);
    ::close(int(made));
}

// A failure the user can act on names their export folder, never a file of the application's
// own data.
bool isAboutTheFolder(const QString &reason, const QString &share)
{
    return reason.contains(share) && !reason.contains(ApplicationSupport::directory());
}

// Leaves the export step the way the row asks: its Back arrow, or Start New Translation.
void leave(const WindowAtExport &at, ExportSummaryView &step, bool startNew)
{
    if (startNew) {
        WizardTestSupport::click(step.findChild<QAbstractButton *>(u"startNewTranslation"_s));
        press(askedBox(step, u"restartQuestion"_s), u"Start New"_s);
    } else {
        WizardTestSupport::click(at.wizard()->findChild<QAbstractButton *>(u"backButton"_s));
    }
}

// The quit's shortcut, typed where the focus is in `window`, as a user does.
void typeQuitKeyIn(QWidget *window)
{
    QWidget *focus = QApplication::focusWidget();
    QTest::keySequence(focus ? focus : window, ClickShield::quitKey());
}

// The question of the quit that is on screen, if any.
Question *quitQuestion(QWidget *window)
{
    for (Question *question : window->findChildren<Question *>(u"quitWhileExportingQuestion"_s)) {
        if (question->isVisible())
            return question;
    }
    return nullptr;
}

// What the recovery card over the window says of the session; empty while no card shows.
QString recoveryExplanation(const MainWindow &window)
{
    DimmingLayer *card = window.wizard()->recoveryLayer();
    auto *label = card ? card->findChild<QLabel *>(u"recoveryExplanation"_s) : nullptr;
    return label ? label->text() : QString();
}

// The application that ends while a write waits for the folder (see theProcessEndsWithout...).
constexpr char endingWhileWriting[] = "LIRN_END_WHILE_WRITING_TO";
// Set when that folder is a share that keeps no file without a name and holds only the name the
// written file is given.
constexpr char endingWhileNaming[] = "LIRN_END_WHILE_NAMING";

// Once the window shows, opens the export step of a finished run and overwrites an earlier export
// with the folder held, and says so once the write waits for the folder.
class WritingOnceShown : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *window = qobject_cast<MainWindow *>(watched);
        if (event->type() == QEvent::Show && window && !std::exchange(m_started, true))
            QMetaObject::invokeMethod(this, [this, window] { write(*window); }, Qt::QueuedConnection);
        return false;
    }

private:
    void write(MainWindow &window)
    {
        // The window takes no input while the environment is set up under its cover, as this
        // new home's is at first, however long that takes.
        if (!QTest::qWaitFor([&window] { return window.pythonSetup()->isComplete(); }, 60000))
            return MainWindow::printLine("The environment was not set up");
        TranslationWizard *wizard = window.wizard();
        m_run.state = wizard->sharedState();
        m_run.addDocuments();
        wizard->wizardViewModel()->setCurrentStep(Constants::WizardStep::exportStep);
        auto *step = qobject_cast<ExportSummaryView *>(wizard->currentPage());
        if (!step || !QTest::qWaitFor([step] { return !step->exportItems().isEmpty(); }))
            return MainWindow::printLine("The export step shows no row");
        ExportCard *row = firstFileRow(*step);
        const QString share = qEnvironmentVariable(endingWhileWriting);
        ExportTest::write(QDir(share).filePath(row->item().displayName()), "earlier export");
        WizardTestSupport::click(action(row, u"exportButton"_s));
        QMessageBox *overwrite = askedBox(*step, u"overwriteQuestion"_s);
        if (!overwrite)
            return MainWindow::printLine("No overwrite question was asked");
        // Held until the process has gone.
        const bool naming = qEnvironmentVariableIsSet(endingWhileNaming);
        if (naming)
            HeldFolder::refuse(share, false);
        new HeldFolder(share, 60000, naming ? HeldFolder::Calls::naming : HeldFolder::Calls::all);
        press(overwrite, u"Overwrite"_s);
        MainWindow::printLine(QTest::qWaitFor([] { return HeldFolder::waiting() > 0; })
                                  ? "The write waits for the folder"
                                  : "The write did not reach the folder");
    }

    bool m_started{false};
    ExportRun m_run;
};

// The application itself, as `lirn` runs it, ending while its write waits for the folder.
int endWhileAWriteWaitsForTheFolder()
{
    // Registered before anything of the process is made, so run after all of it has been
    // destroyed: the folder answers then, as a share may at any moment.
    // The write going on is seen as its call comes back, whatever it meets next.
    std::atexit([] {
        HeldFolder::releaseAll();
        for (int tries = 0; tries < 200 && HeldFolder::waiting() > 0; ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (HeldFolder::waiting() == 0)
            std::puts("The write went on after the process's objects were destroyed");
        std::fflush(stdout);
    });
    qAddPreRoutine([] { qApp->installEventFilter(new WritingOnceShown(qApp)); });
    int argc = 1;
    char name[] = "lirn";
    char *argv[] = {name, nullptr};
    return LirnApplication::run(argc, argv);
}

} // namespace

class TestSlowExportFolder : public QObject
{
    Q_OBJECT

public:
    // Runs before the test's own application exists: in the ending process, nothing else runs.
    static void initMain()
    {
        if (qEnvironmentVariableIsSet(endingWhileWriting))
            std::exit(endWhileAWriteWaitsForTheFolder());
    }

private:
    QTemporaryDir m_folder;
    QString m_share;

private Q_SLOTS:
    void initTestCase()
    {
        AppTheme::apply(*qApp);
        WizardTestSupport::skipTours();
    }

    void init()
    {
        if (!HeldFolder::isLoaded())
            QSKIP("needs the slow-folder stand-in preloaded (ctest runs it so)");
        startAfresh(m_folder);
        WizardTestSupport::skipTours();
        m_share = QDir(m_folder.path()).filePath(u"share"_s);
        QVERIFY(QDir().mkpath(m_share));
        useExportFolder(m_share);
    }

    // Pressed with the keyboard while the folder does not answer, Export says at once that it is
    // working, the window touches nothing of the folder and goes on answering keys, and the file is
    // written once the folder answers. The App Store's "Export as file" is the same.
    void aPressNeverWaitsForTheFolder_data()
    {
        QTest::addColumn<bool>("appStore");
        QTest::newRow("a document") << false;
        QTest::newRow("App Store texts as a file") << true;
    }
    void aPressNeverWaitsForTheFolder()
    {
        QFETCH(bool, appStore);
        ExportRun run;
        const OneFile one = addOneFile(run, appStore);
        ExportScreen screen(run);
        QTRY_COMPARE(screen.view.exportItems().size(), 1);
        ExportCard *row = card(screen.view, one.row);
        QVERIFY(row);
        const QString id = row->item().id();
        QAbstractButton *button = action(row, one.button);
        screen.view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&screen.view));
        button->setFocus(Qt::TabFocusReason);

        // Each call waits at most a few seconds: the press, were it to touch the folder, would
        // come back late and be counted.
        HeldFolder held(m_share, 3000);
        QTest::keyClick(button, Qt::Key_Return);
        QCOMPARE(HeldFolder::onWindowThread(), 0);
        QVERIFY(screen.view.isExporting(id));
        QVERIFY(action(row, one.button)->findChild<ActivityIndicator *>());
        QVERIFY(run.state->exportsSending().waitsForFolder);
        QTRY_VERIFY(HeldFolder::waiting() > 0);
        // The window answers a key typed meanwhile at once.
        QWidget *before = QApplication::focusWidget();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget() != before);
        QVERIFY(HeldFolder::waiting() > 0);
        QCOMPARE(HeldFolder::onWindowThread(), 0);

        held.release();
        const QString target = QDir(m_share).filePath(one.name);
        QTRY_COMPARE(screen.view.exportedFile(id), std::optional<QUrl>(QUrl::fromLocalFile(target)));
        QVERIFY(QFileInfo(target).isFile());
        QVERIFY(!run.state->exportsSending().any());
    }

    // A write cut short by the application's end (a crash, or Quit Anyway while it waits for the
    // folder) is in the run's record as under way: the run continued later says it is not known
    // whether the file was saved, and offers it again. The App Store file is such a write too.
    void aWriteCutShortIsNotKnownLater_data()
    {
        QTest::addColumn<bool>("appStore");
        QTest::newRow("a document") << false;
        QTest::newRow("App Store texts as a file") << true;
    }
    void aWriteCutShortIsNotKnownLater()
    {
        QFETCH(bool, appStore);
        ExportRun run;
        const OneFile one = addOneFile(run, appStore);
        write(QDir(m_share).filePath(one.name), "earlier export");
        ExportScreen screen(run);
        QTRY_COMPARE(screen.view.exportItems().size(), 1);
        const QString id = screen.view.exportItems().first().id();
        WizardTestSupport::click(action(card(screen.view, one.row), one.button));
        QMessageBox *overwrite = askedBox(screen.view, u"overwriteQuestion"_s);
        QVERIFY(overwrite);
        std::optional<HeldFolder> held(std::in_place, m_share, 10000);
        press(overwrite, u"Overwrite"_s);
        QTRY_VERIFY(HeldFolder::waiting() > 0);

        // What a later start takes up of the record kept now.
        ExportRun later;
        later.state->setFiles(run.state->files());
        later.state->setSelectedLanguages(run.state->selectedLanguages());
        QMap<QString, RowExports> kept;
        for (auto it = run.state->exports().cbegin(); it != run.state->exports().cend(); ++it)
            kept.insert(it.key(), it->continued());
        later.state->setExports(kept);
        ExportScreen again(later);
        QTRY_COMPARE(again.view.exportItems().size(), 1);
        ExportCard *row = card(again.view, one.row);
        QCOMPARE(shownText(row, u"exportCardStatus"_s),
                 u"Not known whether the file was saved: Lirn Translate quit while writing it"_s);
        QVERIFY(action(row, one.button));
        QCOMPARE(again.view.exportedCount(), 0);

        held.reset();
        QTRY_VERIFY(screen.view.exportedFile(id));
    }

    // Back, or Start New Translation, while a file is written to the folder that does not
    // answer leaves the step at once; the write ends on its own once the folder answers. After
    // Back it is recorded in the run as any export is; after Start New the dropped run's working
    // files stay while the write reads them, and go once it has ended. Either way the quit waits
    // a while for it, then asks, as it asks of any export under way, going on by itself once the
    // write has ended.
    void leavingTheStepNeverWaitsForTheWrite_data()
    {
        QTest::addColumn<bool>("startNew");
        QTest::newRow("Back") << false;
        QTest::newRow("Start New Translation") << true;
    }
    void leavingTheStepNeverWaitsForTheWrite()
    {
        QFETCH(bool, startNew);
        WindowAtExport at(startNew);
        const std::shared_ptr<WizardState> run = at.wizard()->sharedState();
        const QStringList workingFiles = at.workingFiles;
        QVERIFY(!workingFiles.isEmpty());
        QPointer<ExportSummaryView> step = at.exportStep();
        QVERIFY(step);
        ExportCard *row = firstFileRow(*step);
        QVERIFY(row);
        const QString id = row->item().id();
        const QString target = QDir(m_share).filePath(row->item().displayName());
        // An earlier export is there: the folder is looked at, and the question asked, before the
        // folder stops answering.
        write(target, "earlier export");
        WizardTestSupport::click(action(row, u"exportButton"_s));
        QMessageBox *overwrite = askedBox(*step, u"overwriteQuestion"_s);
        QVERIFY(overwrite);

        std::optional<HeldFolder> held(std::in_place, m_share, 10000);
        press(overwrite, u"Overwrite"_s);
        QTRY_VERIFY(HeldFolder::waiting() > 0);
        QVERIFY(run->exportsSending().file);

        leave(at, *step, startNew);
        // The step has gone while the write still waits for the folder.
        QTRY_VERIFY(!step);
        QVERIFY(HeldFolder::waiting() > 0);
        QCOMPARE(HeldFolder::onWindowThread(), 0);
        if (startNew) {
            // Nothing of the dropped run is in the new one.
            QVERIFY(at.wizard()->state() != run.get());
            QVERIFY(at.wizard()->state()->exports().isEmpty());
        }
        QVERIFY(at.wizard()->exportsSending().file);

        // The quit waits a while for the write, then asks, naming it.
        QVERIFY(!at.window->close());
        QVERIFY(!quitQuestion(at.window.get()));
        QTRY_VERIFY(quitQuestion(at.window.get()));
        QCOMPARE(quitQuestion(at.window.get())->text(), u"A translated file is being saved."_s);
        for (const QString &working : workingFiles)
            QVERIFY2(QFileInfo::exists(working), qPrintable(working));
        held.reset();
        QTRY_VERIFY(!at.window->isVisible());
        QVERIFY(read(target) != u"earlier export"_s);
        const std::optional<RowExports::Sent> file = run->exports().value(id).file;
        QVERIFY(file && file->outcome == RowExports::Outcome::sent);
        QCOMPARE(file->location, target);
        if (startNew) {
            for (const QString &working : workingFiles)
                QTRY_VERIFY2(!QFileInfo::exists(working), qPrintable(working));
        }
    }

    // A write that fails once its step has been left (the share went, and a file stands where it
    // was) is said over the window, wherever the user has gone; Return closes the alert.
    void aWriteFailingAfterTheStepIsLeftIsSaid_data()
    {
        QTest::addColumn<bool>("startNew");
        QTest::newRow("Back") << false;
        QTest::newRow("Start New Translation") << true;
    }
    void aWriteFailingAfterTheStepIsLeftIsSaid()
    {
        QFETCH(bool, startNew);
        WindowAtExport at(startNew);
        QPointer<ExportSummaryView> step = at.exportStep();
        QVERIFY(step);
        ExportCard *row = firstFileRow(*step);
        QVERIFY(row);
        const QString name = row->item().displayName();
        std::optional<HeldFolder> held(std::in_place, m_share, 10000);
        WizardTestSupport::click(action(row, u"exportButton"_s));
        QTRY_VERIFY(HeldFolder::waiting() > 0);
        leave(at, *step, startNew);
        QTRY_VERIFY(!step);

        takeAway(m_share);
        held.reset();

        QTRY_VERIFY(openBox(*at.window, u"exportFailedAlert"_s));
        QMessageBox *alert = openBox(*at.window, u"exportFailedAlert"_s);
        QCOMPARE(alert->text(), u"\u201C"_s + name + u"\u201D was not exported."_s);
        QVERIFY2(isAboutTheFolder(alert->informativeText(), m_share), qPrintable(alert->informativeText()));
        WizardTestSupport::grabWithDialog(at.window.get(), alert, u"export-failed-after-the-step-was-left"_s);
        WizardTestSupport::pressReturn(alert);
        QTRY_VERIFY(!openBox(*at.window, u"exportFailedAlert"_s));
        // Nothing is under way any more: the window closes without asking.
        QVERIFY(!at.wizard()->exportsSending().any());
        QVERIFY(at.window->close());
    }

    // An export whose step was left (Back, or Start New Translation, which drops its run) and that
    // finds a file under its name once the folder answers is asked about over the window, with
    // the question the step asks, naming where a link leads; the run's files stay until the user
    // answers, and the run counts as exporting meanwhile. Overwrite writes the file; Cancel leaves
    // the user's file as it was and says the row was not exported. A quit while the question of a
    // run left with Back is open takes it as Cancel (the run is still there to export from), says
    // so and stays; one over a dropped run's waits for the user's answer (see
    // aQuitOverADroppedRunsQuestionWaitsForTheAnswer). A question that comes while the quit waits
    // keeps the window up under it. All of it with the keyboard alone.
    void aFileMetAfterTheStepIsLeftIsAskedAbout_data()
    {
        QTest::addColumn<bool>("startNew");
        QTest::addColumn<bool>("link");
        // The button pressed, or when the quit comes: while the question is open, or before.
        QTest::addColumn<QString>("answer");
        QTest::newRow("Start New Translation, Overwrite") << true << false << u"Overwrite"_s;
        QTest::newRow("Start New Translation, Cancel") << true << false << u"Cancel"_s;
        QTest::newRow("Back, a link, Write Through Link") << false << true << u"Write Through Link"_s;
        QTest::newRow("Back, a quit while asked") << false << false << u"quit"_s;
        QTest::newRow("Start New Translation, asked while the quit waits")
            << true << false << u"quit first"_s;
    }
    void aFileMetAfterTheStepIsLeftIsAskedAbout()
    {
        QFETCH(bool, startNew);
        QFETCH(bool, link);
        QFETCH(QString, answer);
        WindowAtExport at(startNew);
        const std::shared_ptr<WizardState> run = at.wizard()->sharedState();
        const QStringList made = madeForDocuments(run->files());
        QVERIFY(!made.isEmpty());
        QPointer<ExportSummaryView> step = at.exportStep();
        QVERIFY(step);
        ExportCard *row = firstFileRow(*step);
        QVERIFY(row);
        const QString name = row->item().displayName();
        const QByteArray whole = writtenWhole(row->item(), run->files());
        // The user's file is under the name, or where the link of that name leads.
        const QString target = QDir(m_share).filePath(name);
        const QString usersFile = link ? QDir(m_folder.path()).filePath(u"kept.txt"_s) : target;
        write(usersFile, "someone's file");
        if (link)
            QVERIFY(QFile::link(usersFile, target));

        std::optional<HeldFolder> held(std::in_place, m_share, 10000);
        pressButtonWithKeys(action(row, u"exportButton"_s));
        QTRY_VERIFY(HeldFolder::waiting() > 0);
        if (startNew) {
            pressButtonWithKeys(step->findChild<QAbstractButton *>(u"startNewTranslation"_s));
            answerWithKeys(askedBox(*step, u"restartQuestion"_s), u"Start New"_s);
        } else {
            pressButtonWithKeys(at.wizard()->findChild<QAbstractButton *>(u"backButton"_s));
        }
        QTRY_VERIFY(!step);
        const auto quitByKey = [&at] { typeQuitKeyIn(at.window.get()); };
        if (answer == u"quit first"_s) {
            at.window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(at.window.get()));
            quitByKey();
            QTRY_VERIFY(quitQuestion(at.window.get()));
        }
        held.reset();

        QMessageBox *question = askedBox(*at.window, u"overwriteQuestion"_s);
        QVERIFY(question);
        QTRY_VERIFY(!quitQuestion(at.window.get()));
        QVERIFY(at.window->isVisible());
        const OverwriteQuestion stepAsks({name, link ? std::optional<QString>(usersFile) : std::nullopt, {}},
                                         at.window.get());
        QCOMPARE(question->windowTitle(), stepAsks.windowTitle());
        QCOMPARE(question->text(), stepAsks.text());
        QTRY_COMPARE(QApplication::activeWindow(), question);
        // Until the answer, the run exports, and what its write reads stays.
        QVERIFY(at.wizard()->exportsSending().any());
        SessionRecorder::finishSaves();
        QCOMPARE(madeForDocuments(run->files()), made);

        const QString pressed = answer == u"quit first"_s ? u"Overwrite"_s : answer;
        if (answer == u"quit"_s)
            quitByKey();
        else
            answerWithKeys(question, pressed);
        if (pressed != u"Cancel"_s && pressed != u"quit"_s) {
            QTRY_VERIFY(!at.wizard()->exportsSending().any());
            QCOMPARE(FileAccess::readAll(usersFile), whole);
            QCOMPARE(QFileInfo(target).isSymLink(), link);
            QVERIFY(!openBox(*at.window, u"exportFailedAlert"_s));
        } else {
            QTRY_VERIFY(openBox(*at.window, u"exportFailedAlert"_s));
            QMessageBox *alert = openBox(*at.window, u"exportFailedAlert"_s);
            QCOMPARE(alert->text(), u"\u201C"_s + name + u"\u201D was not exported."_s);
            QCOMPARE(alert->informativeText(),
                     u"The file of that name in the export folder is left as it was."_s);
            QCOMPARE(read(usersFile), u"someone's file"_s);
            QVERIFY(at.window->isVisible());
            QTRY_COMPARE(QApplication::activeWindow(), alert);
            WizardTestSupport::pressReturn(alert);
            QTRY_VERIFY(!openBox(*at.window, u"exportFailedAlert"_s));
        }
        if (startNew)
            QTRY_COMPARE(madeForDocuments(run->files()), QStringList());
        QVERIFY(at.window->isVisible());
        QTRY_COMPARE(QApplication::activeWindow(), at.window.get());
        quitByKey();
        QTRY_VERIFY(!at.window->isVisible());
    }

    // A quit over the question of a dropped run's export (a file met under its name once the
    // folder answered, after Start New Translation) gives no answer for the user: Cancel would
    // lose the export for good. Control-Q, or the window's close button, leaves the question in
    // front with the keyboard, and so does Control-Q again; once the user answers, the quit goes
    // on: Overwrite writes the file, and the window closes; Cancel says the file was not exported,
    // and the window closes once that is read. The quit the system asks for (SIGTERM) ends
    // without an answer, as an end of the process would: the user's file as it was, and what was
    // made for the dropped run left, which the next start removes, nothing referring to it.
    void aQuitOverADroppedRunsQuestionWaitsForTheAnswer_data()
    {
        QTest::addColumn<QString>("quit");
        QTest::addColumn<QString>("answer");
        QTest::newRow("Control-Q, Overwrite") << u"Control-Q"_s << u"Overwrite"_s;
        QTest::newRow("Control-Q, Cancel") << u"Control-Q"_s << u"Cancel"_s;
        QTest::newRow("close button, Overwrite") << u"close button"_s << u"Overwrite"_s;
        QTest::newRow("close button, Cancel") << u"close button"_s << u"Cancel"_s;
        QTest::newRow("SIGTERM") << u"SIGTERM"_s << QString();
    }
    void aQuitOverADroppedRunsQuestionWaitsForTheAnswer()
    {
        QFETCH(QString, quit);
        QFETCH(QString, answer);
        WindowAtExport at(true);
        const std::shared_ptr<WizardState> run = at.wizard()->sharedState();
        const QStringList made = madeForDocuments(run->files());
        QVERIFY(!made.isEmpty());
        QPointer<ExportSummaryView> step = at.exportStep();
        QVERIFY(step);
        ExportCard *row = firstFileRow(*step);
        QVERIFY(row);
        const QString name = row->item().displayName();
        const QByteArray whole = writtenWhole(row->item(), run->files());
        const QString target = QDir(m_share).filePath(name);
        write(target, "someone's file");

        std::optional<HeldFolder> held(std::in_place, m_share, 10000);
        pressButtonWithKeys(action(row, u"exportButton"_s));
        QTRY_VERIFY(HeldFolder::waiting() > 0);
        pressButtonWithKeys(step->findChild<QAbstractButton *>(u"startNewTranslation"_s));
        answerWithKeys(askedBox(*step, u"restartQuestion"_s), u"Start New"_s);
        QTRY_VERIFY(!step);
        held.reset();
        QPointer<QMessageBox> question = askedBox(*at.window, u"overwriteQuestion"_s);
        QVERIFY(question);
        QTRY_COMPARE(QApplication::activeWindow(), question.data());

        if (quit == u"SIGTERM"_s) {
            at.window->quitWithoutAsking();
            QTRY_VERIFY_WITH_TIMEOUT(!at.window->isVisible(), 30000);
            QVERIFY(!openBox(*at.window, u"exportFailedAlert"_s));
            QCOMPARE(read(target), u"someone's file"_s);
            SessionRecorder::finishSaves();
            QCOMPARE(madeForDocuments(run->files()), made);
            at.open();
            QTRY_COMPARE(madeForDocuments(run->files()), QStringList());
            QCOMPARE(read(target), u"someone's file"_s);
            return;
        }
        if (quit == u"Control-Q"_s)
            typeQuitKeyIn(at.window.get());
        else
            QVERIFY(!at.window->close());
        QVERIFY(question && question->isVisible());
        QTRY_COMPARE(QApplication::activeWindow(), question.data());
        typeQuitKeyIn(at.window.get());
        QVERIFY(question && question->isVisible());
        QVERIFY(at.window->isVisible());
        // Until the answer, the run exports, and what its write reads stays.
        QVERIFY(at.wizard()->exportsSending().any());
        SessionRecorder::finishSaves();
        QCOMPARE(madeForDocuments(run->files()), made);

        answerWithKeys(question, answer);
        if (answer == u"Overwrite"_s) {
            QTRY_VERIFY(!at.window->isVisible());
            QCOMPARE(FileAccess::readAll(target), whole);
            QVERIFY(!openBox(*at.window, u"exportFailedAlert"_s));
        } else {
            QTRY_VERIFY(openBox(*at.window, u"exportFailedAlert"_s));
            QMessageBox *alert = openBox(*at.window, u"exportFailedAlert"_s);
            QCOMPARE(alert->text(), u"\u201C"_s + name + u"\u201D was not exported."_s);
            QCOMPARE(read(target), u"someone's file"_s);
            QVERIFY(at.window->isVisible());
            QTRY_COMPARE(QApplication::activeWindow(), alert);
            WizardTestSupport::pressReturn(alert);
            QTRY_VERIFY(!at.window->isVisible());
        }
        QTRY_COMPARE(madeForDocuments(run->files()), QStringList());
    }

    // App Store texts not translated whole, saved as a file after their step was left with Back:
    // the window asks first what the step asks, whether to save them as they are, in the same
    // question as the file under their name where there is one. Export Anyway saves them; Cancel
    // writes nothing and says so.
    void appStoreTextsNotWholeAfterTheStepIsLeftAreAskedAbout_data()
    {
        QTest::addColumn<bool>("fileThere");
        QTest::addColumn<QString>("answer");
        QTest::newRow("Export Anyway") << false << u"Export Anyway"_s;
        QTest::newRow("Cancel") << false << u"Cancel"_s;
        QTest::newRow("a file there, Overwrite") << true << u"Overwrite"_s;
    }
    void appStoreTextsNotWholeAfterTheStepIsLeftAreAskedAbout()
    {
        QFETCH(bool, fileThere);
        QFETCH(QString, answer);
        WindowAtExport at(false, false);
        at.run.addHalfTranslatedDescription();
        QPointer<ExportSummaryView> step = at.exportStep();
        QVERIFY(step);
        ExportCard *row = card(*step, u"App Store Metadata"_s);
        QVERIFY(row && !row->item().isComplete());
        const QString target = QDir(m_share).filePath(u"App Store Metadata_German.json"_s);
        if (fileThere)
            write(target, "someone's file");
        std::optional<HeldFolder> held(std::in_place, m_share, 10000);
        pressButtonWithKeys(action(row, u"exportAsFileButton"_s));
        QTRY_VERIFY(HeldFolder::waiting() > 0);
        pressButtonWithKeys(at.wizard()->findChild<QAbstractButton *>(u"backButton"_s));
        QTRY_VERIFY(!step);
        held.reset();

        QMessageBox *question =
            askedBox(*at.window, fileThere ? u"overwriteQuestion"_s : u"incompleteTranslationQuestion"_s);
        QVERIFY(question);
        QCOMPARE(question->windowTitle(), u"Export Incomplete Translation?"_s);
        QVERIFY2(question->text().contains(u"Not all of the German App Store text is translated"_s),
                 qPrintable(question->text()));
        QVERIFY(at.wizard()->exportsSending().any());
        QTRY_COMPARE(QApplication::activeWindow(), question);
        answerWithKeys(question, answer);
        QTRY_VERIFY(!at.wizard()->exportsSending().any());
        if (answer == u"Cancel"_s) {
            QTRY_VERIFY(openBox(*at.window, u"exportFailedAlert"_s));
            QMessageBox *alert = openBox(*at.window, u"exportFailedAlert"_s);
            QCOMPARE(alert->text(), u"\u201CApp Store Metadata\u201D was not exported."_s);
            QCOMPARE(alert->informativeText(), u"Nothing was written to the export folder."_s);
            QVERIFY(!QFileInfo::exists(target));
            WizardTestSupport::pressReturn(alert);
            QTRY_VERIFY(!openBox(*at.window, u"exportFailedAlert"_s));
            return;
        }
        QVERIFY(!openBox(*at.window, u"exportFailedAlert"_s));
        QVERIFY(!openBox(*at.window, u"overwriteQuestion"_s));
        QVERIFY2(read(target).contains(u"A great app."_s), qPrintable(read(target)));
    }

    // Start New Translation while two exports of a recorded run wait for the folder that does not
    // answer: the write of one under way and the other waiting behind it, or the look at the
    // folder of each still out. The dropped run is recorded no more, but what was made for its
    // documents stays while its exports read it: once the folder answers each file goes out
    // whole, as written without the Start New, and then what was made goes.
    void startNewKeepsWhatItsExportsRead_data()
    {
        QTest::addColumn<bool>("writeUnderWay");
        QTest::newRow("a write under way, another waiting") << true;
        QTest::newRow("the looks at the folder still out") << false;
    }
    void startNewKeepsWhatItsExportsRead()
    {
        QFETCH(bool, writeUnderWay);
        WindowAtExport at(true);
        const std::shared_ptr<WizardState> run = at.wizard()->sharedState();
        const QStringList made = madeForDocuments(run->files());
        QVERIFY(!made.isEmpty());
        QPointer<ExportSummaryView> step = at.exportStep();
        QVERIFY(step);
        const QList<ExportCard *> rows = fileRowsOf(*step).first(2);
        // What each file holds once written whole.
        QStringList targets;
        QList<QByteArray> whole;
        for (ExportCard *row : rows) {
            whole.append(writtenWhole(row->item(), run->files()));
            targets.append(QDir(m_share).filePath(row->item().displayName()));
        }

        // The first write is under way once the user agreed to replace the file there.
        if (writeUnderWay) {
            write(targets.first(), "earlier export");
            WizardTestSupport::click(action(rows.first(), u"exportButton"_s));
        }
        QMessageBox *overwrite = writeUnderWay ? askedBox(*step, u"overwriteQuestion"_s) : nullptr;
        std::optional<HeldFolder> held(std::in_place, m_share, 10000);
        if (writeUnderWay)
            press(overwrite, u"Overwrite"_s);
        else
            WizardTestSupport::click(action(rows.first(), u"exportButton"_s));
        QTRY_VERIFY(HeldFolder::waiting() > 0);
        QCOMPARE(bool(run->exportsSending().file), writeUnderWay);
        WizardTestSupport::click(action(rows.last(), u"exportButton"_s));
        QVERIFY(run->waitsForExportFolder(rows.last()->item().id()));

        const QUuid dropped = *at.sessionId;
        leave(at, *step, true);
        QTRY_VERIFY(!step);
        // The dropped run's session has gone, its documents' files not.
        SessionRecorder::finishSaves();
        const QList<TranslationSession> stored = TranslationSessionManager::shared().loadAllSessions();
        QVERIFY(std::none_of(stored.cbegin(), stored.cend(),
                             [dropped](const TranslationSession &session) { return session.id == dropped; }));
        QCOMPARE(madeForDocuments(run->files()), made);

        held.reset();
        QTRY_VERIFY(!at.wizard()->exportsSending().any());
        QVERIFY(!openBox(*at.window, u"exportFailedAlert"_s));
        for (qsizetype i = 0; i < targets.size(); ++i)
            QCOMPARE(FileAccess::readAll(targets.at(i)), whole.at(i));
        SessionRecorder::finishSaves();
        QCOMPARE(madeForDocuments(run->files()), QStringList());
    }

    // A write the quit waits for that fails (the share went, and a file stands where it was)
    // leaves the window up, saying why over it, whether the step still shows, was left, or its
    // run was dropped, and whether the quit had asked yet or still waited. The quit's question
    // says what can come of quitting: a dropped run is not continued. The user closes the alert
    // and quits again, with the keyboard alone.
    void aFailureTheQuitWaitsForKeepsTheWindow_data()
    {
        QTest::addColumn<QString>("leaving");
        QTest::addColumn<bool>("asked");
        QTest::newRow("on the export step, asked") << u"stay"_s << true;
        QTest::newRow("Back, asked") << u"back"_s << true;
        QTest::newRow("Back, within the quit's wait") << u"back"_s << false;
        QTest::newRow("Start New Translation, asked") << u"startNew"_s << true;
    }
    void aFailureTheQuitWaitsForKeepsTheWindow()
    {
        QFETCH(QString, leaving);
        QFETCH(bool, asked);
        const bool startNew = leaving == u"startNew"_s;
        WindowAtExport at(startNew);
        QPointer<ExportSummaryView> step = at.exportStep();
        QVERIFY(step);
        ExportCard *row = firstFileRow(*step);
        QVERIFY(row);
        const QString name = row->item().displayName();
        std::optional<HeldFolder> held(std::in_place, m_share, 10000);
        WizardTestSupport::click(action(row, u"exportButton"_s));
        QTRY_VERIFY(HeldFolder::waiting() > 0);
        if (leaving != u"stay"_s) {
            leave(at, *step, startNew);
            QTRY_VERIFY(!step);
        }

        at.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(at.window.get()));
        const auto quitByKey = [&at] { typeQuitKeyIn(at.window.get()); };
        quitByKey();
        QVERIFY(at.window->isVisible());
        if (asked) {
            QTRY_VERIFY(quitQuestion(at.window.get()));
            QCOMPARE(quitQuestion(at.window.get())->informativeText(),
                     startNew
                         ? u"If you quit before the answer comes, Lirn Translate cannot tell what arrived."_s
                         : u"If you quit before the answer comes, Lirn Translate cannot tell what arrived, "
                           "and says so when you continue this translation."_s);
        }
        takeAway(m_share);
        held.reset();

        // The failure shows over the window, which stays; the quit asks no more.
        QPointer<QWidget> failure;
        QString reason;
        QTRY_VERIFY(!at.wizard()->exportsSending().any());
        if (step) {
            auto *sheet = step->findChild<ExportErrorSheet *>();
            QTRY_VERIFY(sheet && sheet->isVisible());
            failure = sheet;
            reason = sheet->message();
        } else {
            QMessageBox *alert = openBox(*at.window, u"exportFailedAlert"_s);
            QVERIFY(alert);
            QCOMPARE(alert->text(), u"\u201C"_s + name + u"\u201D was not exported."_s);
            failure = alert;
            reason = alert->informativeText();
        }
        QVERIFY2(isAboutTheFolder(reason, m_share), qPrintable(reason));
        QVERIFY(at.window->isVisible());
        QVERIFY(!quitQuestion(at.window.get()));
        QVERIFY(failure->isVisible());
        QCOMPARE(failure->parentWidget()->window(), at.window.get());

        // Read, it is closed with Return; the window stays until the user quits again.
        QTRY_COMPARE(QApplication::activeWindow(), failure.data());
        WizardTestSupport::pressReturn(failure);
        QTRY_VERIFY(!failure || !failure->isVisible());
        QVERIFY(at.window->isVisible());
        QTRY_COMPARE(QApplication::activeWindow(), at.window.get());
        quitByKey();
        QTRY_VERIFY(!at.window->isVisible());
    }

    // An export the quit waits for that ends with a question (a file under its name, found once
    // the folder answers) leaves the window up with the question over it, the quit's own question
    // gone; the user answers it, and quits again.
    void aQuestionTheQuitWaitsForKeepsTheWindow()
    {
        WindowAtExport at;
        QPointer<ExportSummaryView> step = at.exportStep();
        QVERIFY(step);
        ExportCard *row = firstFileRow(*step);
        QVERIFY(row);
        const QString target = QDir(m_share).filePath(row->item().displayName());
        write(target, "someone's file");
        std::optional<HeldFolder> held(std::in_place, m_share, 10000);
        WizardTestSupport::click(action(row, u"exportButton"_s));
        QTRY_VERIFY(HeldFolder::waiting() > 0);

        at.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(at.window.get()));
        const auto quitByKey = [&at] { typeQuitKeyIn(at.window.get()); };
        quitByKey();
        QTRY_VERIFY(quitQuestion(at.window.get()));
        held.reset();

        QMessageBox *overwrite = askedBox(*step, u"overwriteQuestion"_s);
        QVERIFY(overwrite);
        QTRY_VERIFY(!quitQuestion(at.window.get()));
        QVERIFY(at.window->isVisible());
        QVERIFY(overwrite->isVisible());
        QTRY_COMPARE(QApplication::activeWindow(), overwrite);
        press(overwrite, u"Overwrite"_s);
        QTRY_VERIFY(!at.wizard()->exportsSending().any());
        QVERIFY(read(target) != u"someone's file"_s);
        QVERIFY(at.window->isVisible());
        QTRY_COMPARE(QApplication::activeWindow(), at.window.get());
        quitByKey();
        QTRY_VERIFY(!at.window->isVisible());
    }

    // The application told to end (here by SIGTERM, as by Quit Anyway) while its write waits for
    // the folder ends normally, its saves done, and leaves nothing of the write to go on with the
    // objects the process destroys as it ends, whenever the folder answers. On a share that took
    // the written bytes and held their name, they stay there under a name of their own until the
    // next export into that share, which leaves the share holding the user's files as they were
    // and its own.
    void theProcessEndsWithoutTheWriteGoingOnInIt_data()
    {
        QTest::addColumn<bool>("naming");
        QTest::newRow("the folder held") << false;
        QTest::newRow("the share holding the name") << true;
    }

    void theProcessEndsWithoutTheWriteGoingOnInIt()
    {
        QFETCH(bool, naming);
        QProcess application;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(endingWhileWriting), m_share);
        if (naming)
            environment.insert(QString::fromLatin1(endingWhileNaming), u"1"_s);
        environment.insert(u"LD_PRELOAD"_s, HeldFolder::library());
        // Whatever the run asks of the model, nothing leaves this machine.
        environment.insert(u"OPENAI_BASE_URL"_s, u"http://127.0.0.1:9/v1"_s);
        application.setProcessEnvironment(environment);
        application.setProcessChannelMode(QProcess::MergedChannels);
        application.start(QCoreApplication::applicationFilePath(), {u"SlowExportFolder"_s});
        const auto stop = qScopeGuard([&application] {
            if (application.state() != QProcess::NotRunning) {
                application.kill();
                application.waitForFinished();
            }
        });
        QByteArray output;
        const bool ended = QTest::qWaitFor(
            [&] {
                output += application.readAll();
                return output.contains("The write waits for the folder") ||
                       application.state() == QProcess::NotRunning;
            },
            120000);
        // What the process said last tells where it stopped.
        QVERIFY2(ended && output.contains("The write waits for the folder"), output.right(600).constData());
        QVERIFY(::kill(pid_t(application.processId()), SIGTERM) == 0);
        QVERIFY(application.waitForFinished(30000));
        output += application.readAll();
        QVERIFY2(application.exitStatus() == QProcess::NormalExit, output.constData());
        QVERIFY2(application.exitCode() == 0, output.constData());
        QVERIFY2(output.contains("Quitting without an answer to \"Quit While Exporting?\": A translated file is "
                                 "being saved."),
                 output.constData());
        QVERIFY2(output.contains("Application terminating"), output.constData());
        QVERIFY2(!output.contains("went on after"), output.constData());
        if (!naming)
            return;

        // The earlier export, as it was, and the bytes that never got its name.
        const auto files = [this] { return QDir(m_share).entryList(QDir::Files | QDir::Hidden, QDir::Name); };
        const QStringList left = files();
        QCOMPARE(left.size(), 2);
        const auto earlier = std::find_if(left.cbegin(), left.cend(), [this](const QString &name) {
            return FileAccess::readAll(QDir(m_share).filePath(name)) == "earlier export";
        });
        QVERIFY(earlier != left.cend());
        HeldFolder::refuse(m_share, false);
        const auto refusing = qScopeGuard([] { HeldFolder::refuse(QString(), false); });
        ExportRun next;
        const FilePtr file =
            next.add(u"CHANGELOG.txt"_s, "New in this version.", std::nullopt, {Language::he});
        const QString written =
            ExportService::writeTranslatedDocument(*file, Language::he, QUrl::fromLocalFile(m_share))
                .location.fileName();
        QStringList expected{*earlier, written};
        expected.sort();
        QCOMPARE(files(), expected);
        QCOMPARE(FileAccess::readAll(QDir(m_share).filePath(*earlier)), QByteArray("earlier export"));
    }

    // A quit while an export waits for its folder to answer waits a short while, then asks, as
    // one while a file is written does; Cancel keeps the window and the export; once the folder
    // answers the file is written, and the quit asked for goes on by itself. Answering within the
    // wait, nothing is asked.
    void theQuitCountsAnExportWaitingForItsFolder_data()
    {
        QTest::addColumn<bool>("answersWithinTheWait");
        QTest::newRow("the folder does not answer") << false;
        QTest::newRow("the folder answers within the wait") << true;
    }
    void theQuitCountsAnExportWaitingForItsFolder()
    {
        QFETCH(bool, answersWithinTheWait);
        WindowAtExport at;
        ExportSummaryView *step = at.exportStep();
        QVERIFY(step);
        ExportCard *row = firstFileRow(*step);
        QVERIFY(row);
        const QString target = QDir(m_share).filePath(row->item().displayName());
        std::optional<HeldFolder> held(std::in_place, m_share, 10000);
        WizardTestSupport::click(action(row, u"exportButton"_s));
        QTRY_VERIFY(HeldFolder::waiting() > 0);
        QCOMPARE(HeldFolder::onWindowThread(), 0);

        QVERIFY(!at.window->close());
        QVERIFY(!quitQuestion(at.window.get()));
        if (answersWithinTheWait) {
            // Told again that nothing goes out before the wait is gone, the quit has ended it once
            // and finds no wait to end a second time.
            QTest::failOnWarning("QCoreApplication::postEvent: Unexpected null receiver");
            bool toldAgain = false;
            TranslationWizard *wizard = at.wizard();
            connect(wizard, &TranslationWizard::exportsUnderWayChanged, at.window.get(), [wizard, &toldAgain] {
                if (!wizard->exportsSending().any() && !std::exchange(toldAgain, true))
                    Q_EMIT wizard->exportsUnderWayChanged();
            });
            held.reset();
            QTRY_VERIFY(!at.window->isVisible());
            QVERIFY(toldAgain);
            QVERIFY(QFileInfo(target).isFile());
            return;
        }
        QTRY_VERIFY(quitQuestion(at.window.get()));
        Question *question = quitQuestion(at.window.get());
        QCOMPARE(question->text(), u"A translated file waits for the export folder to answer."_s);
        WizardTestSupport::grabWithDialog(at.window.get(), question,
                                          u"quit-while-the-folder-does-not-answer"_s);
        WizardTestSupport::pressReturn(question);
        QVERIFY(at.window->isVisible());
        QVERIFY(step->isExporting(row->item().id()));

        QVERIFY(!at.window->close());
        QTRY_VERIFY(quitQuestion(at.window.get()));
        held.reset();
        QTRY_VERIFY(!at.window->isVisible());
        QVERIFY(QFileInfo(target).isFile());
        QVERIFY(!at.wizard()->state()->exportsSending().any());
    }

    // While the saved files are looked at on the folder that does not answer, the step says so:
    // no row is green or counted, nothing is said to be whole. Once the folder answers it tells
    // what it found.
    void theStepSaysItChecksTheSavedFiles()
    {
        ExportRun run;
        run.add(u"notes.txt"_s, ExportRun::readFixture("intake/notes.txt"), std::nullopt, {Language::de});
        const QString name = u"notes_German.txt"_s;
        const QString written = QDir(m_share).filePath(name);
        {
            ExportScreen screen(run);
            QTRY_COMPARE(screen.view.exportItems().size(), 1);
            WizardTestSupport::click(action(card(screen.view, name), u"exportButton"_s));
            QTRY_COMPARE(screen.view.exportedCount(), 1);
        }
        // Someone else's file in its place.
        QVERIFY(QFile::remove(written));
        write(written, "Someone else's notes.\n");

        std::optional<HeldFolder> held(std::in_place, m_share, 10000);
        ExportScreen screen(run);
        QTRY_COMPARE(screen.view.exportItems().size(), 1);
        QTRY_VERIFY(HeldFolder::waiting() > 0);
        ExportCard *row = card(screen.view, name);
        const auto progress = [&screen] { return shownText(&screen.view, u"exportProgressText"_s); };
        QCOMPARE(shownText(row, u"exportCardStatus"_s), u"Checking the saved file: "_s + written);
        QVERIFY(row->findChild<SymbolView *>(u"exportCardSymbol"_s)->name() != u"checkmark"_s);
        QCOMPARE(progress(), u"Checking the saved files\u2026"_s);
        QVERIFY(shownText(&screen.view, u"exportProgressPercent"_s).isEmpty());
        QCOMPARE(screen.view.exportedCount(), 0);
        QVERIFY(!screen.view.hasExportedEverything());
        WizardTestSupport::grab(&screen.view, u"export-step-checking-saved-files"_s);

        held.reset();
        QTRY_COMPARE(shownText(row, u"exportCardStatus"_s), u"Changed since it was saved: "_s + written);
        QCOMPARE(progress(), QString());
        QCOMPARE(row->findChild<SymbolView *>(u"exportCardSymbol"_s)->name(),
                 u"exclamationmark.triangle.fill"_s);
        QVERIFY(action(row, u"exportButton"_s));
    }

    // A quit while the step looks at saved files on a folder that does not answer does not wait
    // for the look: it holds no thread of the work pool the application's end waits for, and
    // what it finds once the folder answers, the step gone, changes no record.
    void aQuitLeavesTheLookAtSavedFilesBehind()
    {
        ExportRun run;
        run.add(u"notes.txt"_s, ExportRun::readFixture("intake/notes.txt"), std::nullopt, {Language::de});
        {
            ExportScreen screen(run);
            QTRY_COMPARE(screen.view.exportItems().size(), 1);
            WizardTestSupport::click(action(card(screen.view, u"notes_German.txt"_s), u"exportButton"_s));
            QTRY_COMPARE(screen.view.exportedCount(), 1);
        }
        const QMap<QString, RowExports> before = run.state->exports();
        std::optional<HeldFolder> held(std::in_place, m_share, 60000);
        {
            ExportScreen screen(run);
            QTRY_COMPARE(screen.view.exportItems().size(), 1);
            QTRY_VERIFY(HeldFolder::waiting() > 0);
        }
        // The step has gone as at a quit; nothing the application's end waits for is held.
        QTRY_COMPARE(workPool()->activeThreadCount(), 0);
        QVERIFY(!exportFolderThread(m_share)->waitForDone(0));

        // The folder answers at last: the look ends for no one.
        held.reset();
        QVERIFY(exportFolderThread(m_share)->waitForDone(30000));
        QCoreApplication::processEvents();
        QCOMPARE(run.state->exports(), before);
    }

    // The card that offers a run again says it is checking the run's saved files until it has
    // looked at them, never what it does not know yet; then it says what it counted. The look
    // holds up nothing of another folder: meanwhile an export into a local one is written at once.
    void theRecoveryCardSaysItChecksTheSavedFiles()
    {
        TranslationSession session({{u"NOTES"_s, u"notes.txt"_s, QUrl::fromLocalFile(u"/tmp/notes.txt"_s)}},
                                   {Language::de});
        RowExports row;
        row.file = RowExports::Sent{RowExports::Outcome::sent,
                                    QDir(m_share).filePath(u"notes_German.txt"_s),
                                    false,
                                    u"00ff"_s,
                                    {},
                                    0,
                                    -1,
                                    {}};
        session.exports.insert(TranslationSession::xliffDataKey(u"NOTES"_s, Language::de), row);
        const TranslationSessionManager &store = TranslationSessionManager::shared();
        QVERIFY(StoredSessions::write(store, session));
        const auto forget = qScopeGuard([&] { QFile::remove(StoredSessions::path(store, session.id)); });

        std::optional<HeldFolder> held(std::in_place, m_share, 10000);
        MainWindow window(std::make_unique<ScriptedSetupClient>(false, QStringList{}),
                          std::make_shared<FixedFilePicker>(QList<QUrl>{}));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(window.wizard()->recoveryLayer());
        const auto said = [&window] { return recoveryExplanation(window); };
        const QString date = SessionRecoverySheet::dateText(session.updatedAt);
        QTRY_VERIFY(HeldFolder::waiting() > 0);
        QCOMPARE(said(), u"We found an incomplete translation session from "_s + date +
                             u". Still checking \u201C"_s + m_share +
                             u"\u201D\u2026 Would you like to continue where you left off?"_s);
        const QString local = QDir(m_folder.path()).filePath(u"local"_s);
        QVERIFY(QDir().mkpath(local));
        useExportFolder(local);
        ExportRun run;
        run.add(u"notes.txt"_s, ExportRun::readFixture("intake/notes.txt"), std::nullopt, {Language::de});
        ExportScreen screen(run);
        QTRY_COMPARE(screen.view.exportItems().size(), 1);
        WizardTestSupport::click(action(card(screen.view, u"notes_German.txt"_s), u"exportButton"_s));
        QTRY_COMPARE(screen.view.exportedFile(screen.view.exportItems().first().id()),
                     std::optional<QUrl>(QUrl::fromLocalFile(QDir(local).filePath(u"notes_German.txt"_s))));
        QVERIFY(HeldFolder::waiting() > 0);
        held.reset();
        // Its one document has no working file left, so no row of it is counted.
        QTRY_COMPARE(said(), u"We found an incomplete translation session from "_s + date +
                                 u". Would you like to continue where you left off?"_s);
    }

    // With the run's files saved into two folders, the card counts those of the folder that
    // answers while the other does not, and names that one as still being checked; once it
    // answers, the card counts all. The card's buttons take the keyboard meanwhile.
    void theRecoveryCardCountsEachFolderAsItAnswers()
    {
        const QString local = QDir(m_folder.path()).filePath(u"local"_s);
        QVERIFY(QDir().mkpath(local));
        QUuid id;
        {
            WindowAtExport at(true);
            ExportSummaryView *step = at.exportStep();
            QVERIFY(step);
            for (const auto &[name, folder] :
                 {std::pair{u"notes_German.txt"_s, m_share}, std::pair{u"guide_German.md"_s, local}}) {
                useExportFolder(folder);
                ExportCard *row = card(*step, name);
                QVERIFY2(row, qPrintable(name));
                WizardTestSupport::click(action(row, u"exportButton"_s));
                QTRY_VERIFY(step->exportedFile(row->item().id()));
            }
            // The session stays for the next start.
            id = *std::exchange(at.sessionId, std::nullopt);
        }
        const auto forget = qScopeGuard([id] { TranslationSessionManager::shared().deleteSession(id); });
        // By hand, the guide in the local folder is changed, and the notes on the share deleted.
        const QString guide = QDir(local).filePath(u"guide_German.md"_s);
        write(guide, read(guide).toUtf8() + "\nA line of the user's.\n");
        QVERIFY(QFile::remove(QDir(m_share).filePath(u"notes_German.txt"_s)));

        std::optional<HeldFolder> held(std::in_place, m_share, 60000);
        MainWindow window(std::make_unique<ScriptedSetupClient>(false, QStringList{}),
                          std::make_shared<FixedFilePicker>(QList<QUrl>{}));
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTRY_VERIFY(window.wizard()->recoveryLayer());
        const auto said = [&window] { return recoveryExplanation(window); };
        const QString found = u"We found a translated session from "_s +
                              SessionRecoverySheet::dateText(window.wizard()->recoverySession()->updatedAt);
        const QString question = u" Would you like to continue where you left off?"_s;
        const QString checkingTheShare = found + u": 3 of 4 files not exported yet. Still checking \u201C"_s +
                                         m_share + u"\u201D\u2026"_s + question;
        QTRY_COMPARE(said(), checkingTheShare);
        // The share's look is asked for with the local folder's, but its thread may come to the
        // share only once the local folder has answered: the card names the share from the asking
        // on, and still does while the look waits there.
        QTRY_VERIFY(HeldFolder::waiting() > 0);
        QCOMPARE(said(), checkingTheShare);
        QCOMPARE(HeldFolder::onWindowThread(), 0);
        WizardTestSupport::grab(&window, u"recovery-still-checking-a-folder"_s);
        auto *discard =
            window.wizard()->recoveryLayer()->findChild<QAbstractButton *>(u"Discard and Start Fresh"_s);
        QTRY_VERIFY(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), discard);

        held.reset();
        QTRY_COMPARE(said(), found + u": 4 of 4 files not exported yet."_s + question);
        QTest::keyClick(discard, Qt::Key_Return);
        QTRY_VERIFY(!window.wizard()->recoveryLayer());
        QVERIFY(!window.wizard()->recoverySession());
    }
};

QTEST_MAIN(TestSlowExportFolder)
#include "tst_SlowExportFolder.moc"
