/*
 * Drives the stand-alone folder export screen through its own widgets and checks what it shows,
 * what lands on disk and what it stores in the settings. A test builds a run of working files,
 * opens FolderExportScreen over its state, clicks for a folder chooser and confirms it through
 * choose. The export then goes on in the event loop, so outcomes are awaited with the QTRY macros
 * before the rest is compared. An output name that already exists makes the run stop at an
 * OverwriteQuestion, and several tests plant such a file to hold the export at a known item. The
 * tests share one output folder and the stored settings, which is why init runs before each of
 * them.
 */
#include "Drellin/App/AppTheme.h"
#include "Drellin/Services/ExportService.h"
#include "Drellin/Utilities/BrandColors.h"
#include "Drellin/Views/Wizard/ExportView.h"
#include "Drellin/Views/Wizard/OverwriteQuestion.h"
#include "Drellin/Views/Components/ScaleButton.h"

#include "support/WizardTestSupport.h"

#include "Views/Wizard/ExportFixture.h"

#include <QApplication>
#include <QFileDialog>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSignalSpy>

#include <unistd.h>

using namespace Qt::StringLiterals;
using Constants::Language;
using namespace ExportTest;
using namespace BrandColors;

namespace {

// The folder export screen over a run, shown at a usual window size.
struct FolderExportScreen
{
    // The view has to be shown here: currentView, question and openChoosers go by isVisible, which
    // is false for the children of a window that was never shown.
    explicit FolderExportScreen(ExportRun &run)
        : view(run.state)
    {
        view.resize(900, 760);
        view.show();
    }
    // Tests declare their ExportRun before the screen, so the view built on its state is destroyed
    // first.
    ExportView view;

    QWidget *currentView() const
    {
        // The pages are told apart by object name and the first visible one wins; null means that
        // none of the three is showing.
        for (const char *name : {"exportSelectionView", "exportingView", "exportSuccessView"}) {
            auto *page = view.findChild<QWidget *>(QString::fromUtf8(name));
            if (page && page->isVisible())
                return page;
        }
        return nullptr;
    }
    // Empty when no page is visible, so a comparison fails with a readable message instead of
    // following a null pointer.
    QString currentViewName() const { return currentView() ? currentView()->objectName() : QString(); }
    // Gives an empty string for a label that is missing, and the text of a label that is hidden. A
    // test that cares whether the text can be seen checks the visibility separately.
    QString text(const QString &name) const
    {
        auto *label = view.findChild<QLabel *>(name);
        return label ? label->text() : QString();
    }
    ScaleButton *chooseButton() const { return view.findChild<ScaleButton *>(u"chooseExportLocation"_s); }
    QList<QFileDialog *> openChoosers() const
    {
        // Choosers are found as children of the view. A closed dialog may still be a child for a
        // while, so only visible ones count as open.
        QList<QFileDialog *> open;
        for (QFileDialog *dialog : view.findChildren<QFileDialog *>(u"exportFolderChooser"_s))
            if (dialog->isVisible())
                open.append(dialog);
        return open;
    }
    // Clicks the button and returns the last open chooser, or null when none is open. If a chooser
    // was open already and the click brought no other, the earlier one comes back, so a test with
    // two choosers must check that they differ.
    QFileDialog *openChooser()
    {
        WizardTestSupport::click(chooseButton());
        const QList<QFileDialog *> open = openChoosers();
        return open.isEmpty() ? nullptr : open.last();
    }
    QStringList rows(const QString &rowName, const QString &labelName) const
    {
        QStringList texts;
        for (QWidget *row : view.findChildren<QWidget *>(rowName)) {
            // Asks whether the row is hidden within the view, not whether it is on screen at this
            // moment.
            if (!row->isVisibleTo(&view))
                continue;
            // The named label may be of either class, so both are tried. A row with neither adds
            // no text, which makes the list shorter than expected.
            if (auto *label = row->findChild<QLabel *>(labelName))
                texts.append(label->text());
            else if (auto *elided = row->findChild<ElidedLabel *>(labelName))
                texts.append(elided->text());
        }
        // Sorting frees the tests from the order of the rows. Upper case sorts before lower case,
        // so "Strings.txt" comes before "guide.md". Each list is sorted by itself, so equal
        // positions in two lists need not belong to the same row.
        texts.sort();
        return texts;
    }
    // Answered boxes may still be children of the view, hence the search for a visible one; null
    // means that nothing is being asked.
    OverwriteQuestion *question() const
    {
        for (OverwriteQuestion *box : view.findChildren<OverwriteQuestion *>())
            if (box->isVisible())
                return box;
        return nullptr;
    }
};

// Confirms the chooser with the folder, as the user does by picking it and pressing the button.
void choose(QFileDialog *chooser, const QString &folder)
{
    // A failed check in this helper returns from the helper only. The failure is recorded, but the
    // calling test runs on to its next check.
    QVERIFY(chooser);
    QCOMPARE(chooser->fileMode(), QFileDialog::Directory);
    QCOMPARE(chooser->labelText(QFileDialog::Accept), u"Select Export Folder"_s);
    chooser->setDirectory(folder);
    chooser->selectFile(folder);
    // The chooser's own confirmation, which checks the folder as the button does.
    QVERIFY(QMetaObject::invokeMethod(chooser, "accept"));
}

} // namespace

// The stand-alone folder export screen against real working files, choosing folders through its
// own folder chooser.
class TestExportView : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_folder;

    // Only builds the path inside the shared folder; nothing is created.
    QString output(const QString &name) const { return QDir(m_folder.path()).filePath(name); }

private Q_SLOTS:
    void initTestCase() { AppTheme::apply(*qApp); }

    // Qt Test calls this before each test function and each data row. The tests write into
    // m_folder and store settings, while cancellingTheChooserChangesNothing expects an empty
    // folder and default settings.
    void init() { startAfresh(m_folder); }

    void withNothingTranslatedNoChooserOpens()
    {
        ExportRun run;
        run.add(u"notes.txt"_s, "Hello.", std::nullopt, {});
        // A language is selected, yet the file has no translation into it, so there is still
        // nothing to export.
        run.state->setSelectedLanguages({Language::de});
        FolderExportScreen screen(run);
        QCOMPARE(screen.currentViewName(), u"exportSelectionView"_s);
        QVERIFY(screen.view.findChild<QLabel *>(u"noExportableFiles"_s)->isVisible());
        QCOMPARE(screen.text(u"noExportableFiles"_s), u"No translated files available for export"_s);
        QVERIFY(!screen.chooseButton()->isEnabled());
        QCOMPARE(screen.chooseButton()->look().fill, withAlpha(brandPrimary(), 0.5));
        QVERIFY(!screen.view.findChild<QWidget *>(u"exportErrorBox"_s)->isVisible());
        WizardTestSupport::grab(&screen.view, u"folder-export-empty"_s);
        // The click falls on the disabled button, and null shows that no chooser came of it.
        QVERIFY(!screen.openChooser());

        // Translating a file later brings its rows and the button.
        TranslatedFiles::translate(run.state->files().first(), run.dir.path(), Language::de,
                                   [](const QString &source) { return source; });
        // French is selected as well but has no translation, so one row, DE, is expected:
        // selecting a language does not make a row by itself.
        run.state->setSelectedLanguages({Language::de, Language::fr});
        QCOMPARE(screen.rows(u"exportableItem"_s, u"exportableLanguage"_s), QStringList{u"DE"_s});
        QVERIFY(screen.chooseButton()->isEnabled());
        QCOMPARE(screen.chooseButton()->look().fill, brandPrimary());
    }

    void aChosenFolderIsRememberedAndReceivesEveryFile()
    {
        ExportRun run;
        run.addDocuments();
        run.add(u"Strings.txt"_s, "One line.", std::nullopt, {Language::zhHans});
        FolderExportScreen screen(run);
        // The run's documents give two files in two languages, four items, and the Chinese file
        // adds a fifth. A file has one row per language, which is why the names repeat.
        QCOMPARE(
            screen.rows(u"exportableItem"_s, u"exportableFileName"_s),
            (QStringList{u"Strings.txt"_s, u"guide.md"_s, u"guide.md"_s, u"notes.txt"_s, u"notes.txt"_s}));
        QCOMPARE(screen.rows(u"exportableItem"_s, u"exportableLanguage"_s),
                 (QStringList{u"DE"_s, u"DE"_s, u"FR"_s, u"FR"_s, u"ZH-HANS"_s}));
        QVERIFY(screen.chooseButton()->isEnabled());
        WizardTestSupport::grab(&screen.view, u"folder-export-selection"_s);

        choose(screen.openChooser(), m_folder.path());
        QTRY_COMPARE(screen.currentViewName(), u"exportSuccessView"_s);
        const Settings stored = Settings::shared();
        QCOMPARE(stored.defaultExportFolder, m_folder.path());
        // The stored bookmark is compared with one made afresh, so creating a bookmark twice for
        // the same folder must give the same bytes.
        QCOMPARE(stored.defaultExportFolderBookmark,
                 std::optional<QByteArray>(FolderBookmark::create(m_folder.path())));
        QCOMPARE(screen.text(u"exportSuccessStatus"_s), u"Successfully exported 5 files"_s);
        QCOMPARE(screen.rows(u"exportedFile"_s, u"exportedFileName"_s),
                 (QStringList{u"Strings_Chinese (Simplified).txt"_s, u"guide_French.md"_s,
                              u"guide_German.md"_s, u"notes_French.txt"_s, u"notes_German.txt"_s}));
        // The settings keep the path as it was chosen, while the rows show it with symbolic links
        // resolved. The two differ where the temporary folder is reached through a link.
        const QString canonical = QFileInfo(m_folder.path()).canonicalFilePath();
        QCOMPARE(screen.rows(u"exportedFile"_s, u"exportedFileFolder"_s), QStringList(5, canonical));
        QVERIFY(
            read(output(u"notes_German.txt"_s)).contains(ExportRun::marked(Language::de, u"Hello world."_s)));
        // Access to the folder is held while an export runs and must be given up once it has
        // ended.
        QVERIFY(!screen.view.holdsFolderAccess());
        QVERIFY(screen.openChoosers().isEmpty());
        // The list of written files is at most 200 points high.
        QVERIFY(screen.view.findChild<QWidget *>(u"exportedFiles"_s)->findChild<QScrollArea *>()->height() <=
                200);
        WizardTestSupport::grab(&screen.view, u"folder-export-success"_s);
    }

    void cancellingTheChooserChangesNothing()
    {
        ExportRun run;
        run.addDocuments();
        FolderExportScreen screen(run);
        // An error is set beforehand so that the test notices if opening or cancelling the chooser
        // clears it.
        screen.view.viewModel().setExportError(u"An earlier failure"_s);
        QFileDialog *chooser = screen.openChooser();
        QVERIFY(chooser);
        chooser->reject();
        QTRY_VERIFY(screen.openChoosers().isEmpty());
        // Lets work queued by the closing dialog run, so that the checks below see its final
        // effect.
        QCoreApplication::processEvents();
        QCOMPARE(screen.currentViewName(), u"exportSelectionView"_s);
        QCOMPARE(screen.text(u"exportErrorText"_s), u"An earlier failure"_s);
        QCOMPARE(Settings::shared(), Settings());
        QVERIFY(QDir(m_folder.path()).isEmpty());
    }

    void theOverwriteQuestionShowsTheNameAsItIs()
    {
        // A name that looks like markup is the name of a file on disk, shown letter for letter.
        QWidget window;
        OverwriteQuestion question({u"<b>notes</b>.txt"_s, {}, {}}, &window);
        // This is the object name Qt gives the text label inside a QMessageBox. The label's own
        // format decides whether the tags would be drawn as markup.
        auto *label = question.findChild<QLabel *>(u"qt_msgbox_label"_s);
        QVERIFY(label);
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QVERIFY(label->text().contains(u"\"<b>notes</b>.txt\""_s));
    }

    void theOverwriteQuestionIsAskedOverTheExportingView_data()
    {
        // The answer is the caption of the button to press, with two exceptions: an empty string
        // closes the box, and "Return" presses the key.
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("overwrite") << u"Overwrite"_s << true;
        QTest::newRow("cancel") << u"Cancel"_s << false;
        QTest::newRow("closed without a button") << QString() << false;
        QTest::newRow("Return keeps the file") << u"Return"_s << false;
    }
    void theOverwriteQuestionIsAskedOverTheExportingView()
    {
        QFETCH(QString, answer);
        QFETCH(bool, replaced);
        ExportRun run;
        run.add(u"notes.txt"_s, ExportRun::readFixture("intake/notes.txt"), std::nullopt, {Language::de});
        // The file stands under the very name the export will use, which is what brings up the
        // question.
        write(output(u"notes_German.txt"_s), "earlier export");
        FolderExportScreen screen(run);
        choose(screen.openChooser(), m_folder.path());

        QTRY_VERIFY(screen.question());
        OverwriteQuestion *question = screen.question();
        QCOMPARE(question->windowTitle(), u"File Already Exists"_s);
        QCOMPARE(question->text(),
                 u"The file \"notes_German.txt\" already exists. Do you want to overwrite it?"_s);
        QCOMPARE(screen.currentViewName(), u"exportingView"_s);
        QCOMPARE(screen.text(u"exportingStatus"_s), u"Exporting notes.txt (DE)... (1 of 1)"_s);
        // The item being asked about does not count as handled yet: 0 of 1 is 0%, although the
        // status line already says 1 of 1.
        QCOMPARE(screen.text(u"exportPercentage"_s), u"0%"_s);
        QVERIFY(screen.view.holdsFolderAccess());
        // The screen looks the same in the four rows up to this point, so one row takes the
        // pictures.
        if (replaced) {
            WizardTestSupport::grab(&screen.view, u"folder-export-exporting"_s);
            WizardTestSupport::grab(question, u"folder-export-overwrite-question"_s);
        }

        if (answer.isEmpty())
            question->close();
        else if (answer == u"Return")
            WizardTestSupport::pressReturn(question);
        else
            press(question, answer);
        // A declined item is skipped and is not a failure: the run still ends on the success page,
        // with 0 files.
        QTRY_COMPARE(screen.currentViewName(), u"exportSuccessView"_s);
        QVERIFY(!screen.question());
        QVERIFY(!screen.view.viewModel().pendingOverwriteConfirmation());
        QVERIFY(!screen.view.holdsFolderAccess());
        // The marker is found only in the translated text, so its absence means that the earlier
        // content was kept.
        QCOMPARE(read(output(u"notes_German.txt"_s)).contains(u"[DE] Hello world."_s), replaced);
        QCOMPARE(screen.text(u"exportSuccessStatus"_s),
                 replaced ? u"Successfully exported 1 file"_s : u"Successfully exported 0 files"_s);
        QCOMPARE(screen.view.findChild<QWidget *>(u"exportedFiles"_s)->isVisible(), replaced);
    }

    void theProgressShowsTheItemsHandled()
    {
        ExportRun run;
        run.addDocuments();
        FolderExportScreen screen(run);
        // The third item asks: two are handled by then.
        const ExportViewModel::ExportableItem third = screen.view.viewModel().exportableItems().at(2);
        // The name is worked out from the item itself, so the test need not know which file and
        // language come third.
        const QString name = ExportService::shared().generateFileName(*third.file, third.language);
        write(output(name), "earlier export");
        choose(screen.openChooser(), m_folder.path());
        QTRY_VERIFY(screen.question());
        QCOMPARE(screen.text(u"exportPercentage"_s), u"50%"_s);
        // The bar counts in thousandths: 2 of 4 handled gives 500.
        QCOMPARE(screen.view.findChild<QProgressBar *>(u"exportProgressBar"_s)->value(), 500);
        // The status names the item in hand, so its number is one ahead of the two already
        // handled.
        QVERIFY(screen.text(u"exportingStatus"_s).endsWith(u"(3 of 4)"_s));
        press(screen.question(), u"Cancel"_s);
        QTRY_COMPARE(screen.currentViewName(), u"exportSuccessView"_s);
        // Only the declined item is left out: 4 items less 1 gives 3 files.
        QCOMPARE(screen.text(u"exportSuccessStatus"_s), u"Successfully exported 3 files"_s);
    }

    // The percentage counts the handled items in integers, halves up, as the application's other
    // percentages do: 1 of 8 is 13% and 7 of 8 is 88%, where a truncated fraction shows 12% and
    // 87%.
    void thePercentageIsRoundedHalvesUp()
    {
        ExportRun run;
        const QList<Language> languages{Language::de, Language::fr};
        for (const QString &name : {u"a.txt"_s, u"b.txt"_s, u"c.txt"_s, u"d.txt"_s})
            run.add(name, "Hello there.\n", std::nullopt, languages);
        FolderExportScreen screen(run);
        const QList<ExportViewModel::ExportableItem> items = screen.view.viewModel().exportableItems();
        // Four files in two languages each. The positions used below depend on this count.
        QCOMPARE(items.size(), 8);
        // An item's index equals the number handled before it, so the question at index 1 appears
        // at 1 of 8 and the one at index 7 at 7 of 8.
        for (qsizetype asking : {1, 7}) {
            const QString name =
                ExportService::shared().generateFileName(*items.at(asking).file, items.at(asking).language);
            write(output(name), "earlier export");
        }
        choose(screen.openChooser(), m_folder.path());
        for (const QString &shown : {u"13%"_s, u"88%"_s}) {
            QTRY_VERIFY(screen.question());
            QCOMPARE(screen.text(u"exportPercentage"_s), shown);
            press(screen.question(), u"Cancel"_s);
            // Waits until the answered question has gone or the percentage has moved on. Otherwise
            // the next pass could find the old question still visible and compare 13% with 88%.
            QTRY_VERIFY(!screen.question() || screen.text(u"exportPercentage"_s) != shown);
        }
        QTRY_COMPARE(screen.currentViewName(), u"exportSuccessView"_s);
    }

    // Refreshing the screen, with or without an error to show, asks for no impossible layout.
    void refreshingTheScreenGivesNoLayoutWarning()
    {
        // Set before the screen is built, so that warnings given during construction fail the test
        // too.
        QTest::failOnWarning(QRegularExpression(u"Negative sizes|QWidget::setMinimumSize|setMaximumSize"_s));
        ExportRun run;
        run.addDocuments();
        FolderExportScreen screen(run);
        QVERIFY(QTest::qWaitForWindowExposed(&screen.view));
        screen.view.resize(700, 700);
        screen.view.viewModel().setExportError(u"Something went wrong."_s);
        QTRY_VERIFY(screen.view.findChild<QWidget *>(u"exportErrorBox"_s)->isVisible());
        screen.view.viewModel().setExportError(std::nullopt);
        screen.view.resize(900, 760);
        // Handles pending layout work while the warning check is still in force.
        QCoreApplication::processEvents();
    }

    void aRunInWhichEveryItemFailsShowsTheLastError()
    {
        ExportRun run;
        run.add(u"notes.txt"_s, ExportRun::readFixture("intake/notes.txt"), std::nullopt,
                {Language::de, Language::fr});
        // A folder stands where each output would go.
        for (const char *name : {"notes_German.txt", "notes_French.txt"})
            QVERIFY(QDir().mkpath(QDir(output(QString::fromUtf8(name))).filePath(u"kept"_s)));
        FolderExportScreen screen(run);
        // Taken before the run because the error left standing at the end must be that of the item
        // handled last.
        const ExportViewModel::ExportableItem last = screen.view.viewModel().exportableItems().last();
        choose(screen.openChooser(), m_folder.path());
        // A folder under the output's name counts as an existing file, so both items ask.
        // Overwriting is agreed to, but the write fails because a folder that is not empty stands
        // in the way.
        for (int i = 0; i < 2; ++i) {
            QTRY_VERIFY(screen.question());
            press(screen.question(), u"Overwrite"_s);
        }
        // With nothing written and errors met, the screen returns to the selection, unlike a run
        // whose items were declined.
        QTRY_COMPARE(screen.currentViewName(), u"exportSelectionView"_s);
        QVERIFY(!screen.view.holdsFolderAccess());
        // Only the start of the message is fixed; the reason after the colon is left open.
        const QString prefix = u"Failed to export notes.txt ("_s +
                               Constants::rawValue(last.language).toUpper() + u"): Failed to write file '"_s +
                               ExportService::shared().generateFileName(*last.file, last.language) + u"': "_s;
        QVERIFY2(screen.text(u"exportErrorText"_s).startsWith(prefix),
                 qPrintable(screen.text(u"exportErrorText"_s)));
        QVERIFY(screen.view.findChild<QWidget *>(u"exportErrorBox"_s)->isVisible());
        QVERIFY(screen.chooseButton()->isEnabled());
        WizardTestSupport::grab(&screen.view, u"folder-export-failed"_s);
    }

    void aFolderThatCannotBeKeptIsReported()
    {
        ExportRun run;
        run.addDocuments();
        FolderExportScreen screen(run);
        const QString gone = output(u"gone"_s);
        QVERIFY(QDir().mkpath(gone));
        QFileDialog *chooser = screen.openChooser();
        QVERIFY(chooser);
        chooser->setDirectory(gone);
        chooser->selectFile(gone);
        // The folder disappears between choosing and confirming.
        QVERIFY(QDir(gone).removeRecursively());
        // Calling done skips the chooser's own check in accept, which would refuse a folder that
        // no longer exists. That is why choose cannot be used here.
        QVERIFY(QMetaObject::invokeMethod(chooser, "done", Q_ARG(int, QDialog::Accepted)));
        QTRY_VERIFY(screen.view.viewModel().exportError());
        QVERIFY2(screen.text(u"exportErrorText"_s).startsWith(u"Failed to save export folder access: "_s),
                 qPrintable(screen.text(u"exportErrorText"_s)));
        QCOMPARE(screen.currentViewName(), u"exportSelectionView"_s);
        // The failure comes before anything is stored, so the settings are still the defaults.
        QCOMPARE(Settings::shared(), Settings());
        QVERIFY(!screen.view.holdsFolderAccess());
    }

    void aFolderWithoutWriteAccessIsRememberedButNotUsed()
    {
        if (geteuid() == 0)
            QSKIP("The superuser may write into any folder.");
        ExportRun run;
        run.addDocuments();
        FolderExportScreen screen(run);
        const QString locked = output(u"locked"_s);
        QVERIFY(QDir().mkpath(locked));
        // Reading and entering stay allowed, so the folder can still be chosen and bookmarked;
        // only writing into it is refused.
        QVERIFY(QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        choose(screen.openChooser(), locked);
        QTRY_COMPARE(
            screen.text(u"exportErrorText"_s),
            u"Permission denied to access the selected folder. Please try selecting the folder again."_s);
        // The choice is stored even though the export is refused, so the folder and its bookmark
        // are both there after the error.
        QCOMPARE(Settings::shared().defaultExportFolder, locked);
        QVERIFY(Settings::shared().defaultExportFolderBookmark);
        QVERIFY(!screen.view.viewModel().isExporting());
        QVERIFY(QDir(locked).isEmpty());
        QFile::setPermissions(locked,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    void twoChoosersAreEachHandledByThemselves()
    {
        ExportRun run;
        run.add(u"notes.txt"_s, ExportRun::readFixture("intake/notes.txt"), std::nullopt, {Language::de});
        write(output(u"notes_German.txt"_s), "earlier export");
        // Declared before the screen, so the folder outlives the view that exports into it.
        QTemporaryDir other;
        FolderExportScreen screen(run);
        QFileDialog *first = screen.openChooser();
        QFileDialog *second = screen.openChooser();
        // The button works while a chooser is open, and each click must give a dialog of its own.
        QVERIFY(first && second && first != second);

        // The first export waits on its question when the second folder is confirmed.
        choose(first, m_folder.path());
        QTRY_VERIFY(screen.question());
        choose(second, other.path());
        // The second choice is stored at once, while the first export is still waiting for its
        // answer.
        QTRY_COMPARE(Settings::shared().defaultExportFolder, other.path());
        // The second folder is empty and would raise no question, so the one still showing belongs
        // to the first export.
        QCOMPARE(screen.question()->fileName(), u"notes_German.txt"_s);
        press(screen.question(), u"Cancel"_s);

        const QString secondOutput = QDir(other.path()).filePath(u"notes_German.txt"_s);
        QTRY_VERIFY(QFileInfo::exists(secondOutput));
        // Both exports have to end before the access is given up.
        QTRY_VERIFY(!screen.view.holdsFolderAccess());
        QCOMPARE(screen.currentViewName(), u"exportSuccessView"_s);
        // The result shown is that of the second export; the first one, declined, wrote no file.
        QCOMPARE(screen.text(u"exportSuccessStatus"_s), u"Successfully exported 1 file"_s);
        QCOMPARE(read(output(u"notes_German.txt"_s)), u"earlier export"_s);
    }
};

// QTEST_MAIN supplies the main function that runs the private slots as tests. The class with
// Q_OBJECT is defined in a .cpp file, so its moc output has to be included after it.
QTEST_MAIN(TestExportView)
#include "tst_ExportView.moc"
