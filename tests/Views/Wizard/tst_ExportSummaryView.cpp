/*
 * Drives the export screen against real files on disk. A test builds a run (documents with their
 * working files), names an export folder in the shared settings unless it is about having none,
 * opens a screen over the run and waits for its rows before it touches one. Exports start from a
 * click or a direct call and finish later through the event loop, so outcomes are polled with the
 * QTRY macros while immediate effects are compared at once. The run's state outlives a screen,
 * which lets several tests close one, change something on disk or in a unit, and open another over
 * the same run. Overwrite questions, alerts and error sheets are answered as part of the test,
 * since a waiting question holds its row.
 */
#include "Drellin/App/AppTheme.h"
#include "Drellin/Models/XLIFFDocument.h"
#include "Drellin/Utilities/BrandColors.h"
#include "Drellin/ViewModels/ReviewTranslationsViewModel.h"
#include "Drellin/ViewModels/UnifiedReviewViewModel.h"
#include "Drellin/Views/Components/SymbolIcon.h"
#include "Drellin/Views/Wizard/ExportErrorSheet.h"

#include "support/BlockedPool.h"
#include "support/HeldWrites.h"
#include "support/WizardTestSupport.h"

#include "Views/Wizard/ExportFixture.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

using namespace Qt::StringLiterals;
using Constants::Language;
using namespace ExportTest;

// The export step over a finished run of two documents in two languages, exporting into a
// temporary folder.
class TestExportSummaryView : public QObject
{
    Q_OBJECT

private:
    // One folder serves the whole test object, so files from one test function would still be
    // there for the next unless cleared. It is removed from disk with the object.
    QTemporaryDir m_folder;

private Q_SLOTS:
    // Qt Test runs this once, ahead of the first test function, so the screens are built with the
    // theme already in place.
    void initTestCase() { AppTheme::apply(*qApp); }

    // Qt Test runs this before each test function and again before each data row. The tests lean
    // on a fresh start: a notes_German.txt left by an earlier test would bring the overwrite
    // question instead of an export, the exact folder listings would not match, and the test
    // without an export folder needs that setting to be empty.
    void init() { startAfresh(m_folder); }

    // The last column holds source sentences, not translations; the test passes each through
    // ExportRun::marked with the row's language to get the text it looks for. The heading keeps
    // its "# ", as the marker is part of the source that is translated.
    void rowsAreWrittenUnderTheirGeneratedNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<Language>("language");
        QTest::addColumn<QStringList>("translated");
        QTest::newRow("plain text, German")
            << QStringLiteral("notes_German.txt") << Language::de
            << QStringList{QStringLiteral("Hello world."), QStringLiteral("Second paragraph here.")};
        QTest::newRow("Markdown, French")
            << QStringLiteral("guide_French.md") << Language::fr
            << QStringList{QStringLiteral("# Guide"), QStringLiteral("Install the app.")};
    }
    // Exports one row of four by clicking it, then checks the three places the result shows: the
    // view's record of the file, the text on disk, and the card, which changes from offering an
    // export to offering the file.
    void rowsAreWrittenUnderTheirGeneratedNames()
    {
        QFETCH(QString, name);
        QFETCH(Language, language);
        QFETCH(QStringList, translated);
        ExportRun run;
        run.addDocuments();
        useExportFolder(m_folder.path());
        ExportScreen screen(run);
        // Two documents in two languages give four rows. They come in only after the screen is
        // made, so a card looked up before this wait might not be there yet.
        QTRY_COMPARE(screen.view.exportItems().size(), 4);
        // The step's rows are counted as the working files are read; no unit is held.
        QVERIFY(screen.view.viewModel().allUnits().isEmpty());

        ExportCard *row = card(screen.view, name);
        QVERIFY(row);
        WizardTestSupport::click(action(row, QStringLiteral("exportButton")));
        const QString written = QDir(m_folder.path()).filePath(name);
        // The view's answer is an optional that stays empty until the file is written. Comparing
        // the whole optional waits for the export and checks its path in one step, and makes it
        // right to read the file on the next line.
        QTRY_COMPARE(screen.view.exportedFile(row->item().id()),
                     std::optional<QUrl>(QUrl::fromLocalFile(written)));
        const QString text = read(written);
        for (const QString &source : translated)
            QVERIFY2(text.contains(ExportRun::marked(language, source)), qPrintable(text));
        QVERIFY(!screen.view.isExporting(row->item().id()));

        // The card turns into an exported row that reveals its file.
        QCOMPARE(row->findChild<ElidedLabel *>(QStringLiteral("exportCardStatus"))->text(), written);
        // The lookup gives null here: an exported card has no export button at all, not a disabled
        // one.
        QVERIFY(!action(row, QStringLiteral("exportButton")));
        WizardTestSupport::click(action(row, QStringLiteral("viewButton")));
        // The list must hold this one path and nothing else, so a second reveal from the same
        // click would fail as well.
        QCOMPARE(screen.revealed, QStringList{written});
    }

    // Edits saved just before the export are in the exported document: the export waits for the
    // working file's writes asked for before it, the later save of a unit standing.
    void anExportHoldsTheEditsSavedBeforeIt()
    {
        // Two saves of the same unit are asked for and held back, the export is clicked behind
        // them, and only then are the writes let go. The file can hold the second text only if the
        // export really queued after both.
        ExportRun run;
        const FilePtr notes = run.add(QStringLiteral("notes.txt"), ExportRun::readFixture("intake/notes.txt"),
                                      std::nullopt, {Language::de});
        useExportFolder(m_folder.path());
        ExportScreen screen(run);
        QTRY_COMPARE(screen.view.exportItems().size(), 1);
        const QUrl workingFile = notes->xliffPaths().value(Language::de);
        // The unit is read from the working file itself, so the id given to the editor below is
        // one the file has and the saves find their target.
        const XLIFFTranslationUnit first = XLIFFDocument::read(workingFile).files.first().body.translationUnits.first();
        const UnifiedReviewViewModel::EditorUnit unit{first.id, notes, Language::de, workingFile};
        UnifiedReviewViewModel review(run.state);

        // Taken after the rows have loaded and before the saves are asked for. Without it both
        // saves could be finished by the time of the click, and the test would pass even if the
        // export waited for nothing.
        HeldWrites held;
        const UnifiedReviewViewModel::Save earlier = review.saveTranslation(unit, u"Erste Fassung."_s);
        const UnifiedReviewViewModel::Save later = review.saveTranslation(unit, u"Zweite Fassung."_s);
        ExportCard *row = card(screen.view, QStringLiteral("notes_German.txt"));
        QVERIFY(row);
        const QString id = row->item().id();
        WizardTestSupport::click(action(row, QStringLiteral("exportButton")));
        QVERIFY(screen.view.isExporting(id));
        // Gives an export that did not wait a chance to get on before the check that nothing has
        // been written. The row already counts as exporting, so waiting for the edits is part of
        // the export as the user sees it.
        QCoreApplication::processEvents();
        QVERIFY(!screen.view.exportedFile(id));
        held.release();

        const QString written = QDir(m_folder.path()).filePath(QStringLiteral("notes_German.txt"));
        QTRY_COMPARE(screen.view.exportedFile(id), std::optional<QUrl>(QUrl::fromLocalFile(written)));
        // Checked only after the file has appeared: an export that overtook one of the saves would
        // be caught here even if the text happened to be right.
        QVERIFY(earlier.isFinished() && later.isFinished());
        const QString text = read(written);
        QVERIFY2(text.contains(u"Zweite Fassung."_s), qPrintable(text));
        // Both saves went to the same unit, so the first text must have been replaced, not kept
        // beside the second.
        QVERIFY2(!text.contains(u"Erste Fassung."_s), qPrintable(text));
    }

    // The screen made again (the step left and entered again) shows the file written, though the
    // step was left while it was written, or while the folder was still looked at before it; a
    // unit edited since makes it out of date, and it is offered again.
    void aWrittenFileIsRememberedAndAnEditAfterItMakesItOutOfDate_data()
    {
        // The two rows differ in what holds the export up while the screen is closed: pending
        // edits of the working file, or the thread that looks at the export folder.
        QTest::addColumn<bool>("folderSlow");
        QTest::newRow("left while written") << false;
        QTest::newRow("left while the folder is looked at") << true;
    }
    // Opens three screens in turn over one run. The first starts an export and is closed before it
    // is seen to finish, the second must show the file as saved, and the third, opened after an
    // edit, must show it as out of date. Nothing but the run and the disk connects them.
    void aWrittenFileIsRememberedAndAnEditAfterItMakesItOutOfDate()
    {
        QFETCH(bool, folderSlow);
        ExportRun run;
        const FilePtr notes = run.add(QStringLiteral("notes.txt"), ExportRun::readFixture("intake/notes.txt"),
                                      std::nullopt, {Language::de});
        useExportFolder(m_folder.path());
        const QString written = QDir(m_folder.path()).filePath(QStringLiteral("notes_German.txt"));
        const auto statusOf = [](ExportCard *row) {
            return row->findChild<ElidedLabel *>(QStringLiteral("exportCardStatus"))->text();
        };
        {
            // Declared ahead of the screen on purpose of order: locals are destroyed in reverse,
            // so the hold on the edits ends first, then the screen goes, and the block on the
            // folder's thread ends last. In the slow-folder case the screen is therefore gone
            // before the folder can be looked at. Moving this line below the screen would undo
            // that.
            std::optional<BlockedPool> folder;
            ExportScreen screen(run);
            QTRY_COMPARE(screen.view.exportItems().size(), 1);
            // Held by the folder, or by the edits asked for before it, while the step is left.
            std::optional<HeldWrites> edits;
            // Just one of the two holds is taken, after the rows are there and before the click;
            // the other optional stays empty.
            if (folderSlow)
                folder.emplace(exportFolderThread(m_folder.path()));
            else
                edits.emplace();
            WizardTestSupport::click(action(card(screen.view, QStringLiteral("notes_German.txt")),
                                            QStringLiteral("exportButton")));
            QVERIFY(screen.view.isExporting(screen.view.exportItems().first().id()));
            // Waits until the run's state shows the export as under way, so the screen is closed
            // in the middle of it and not before it began. With the folder's thread blocked the
            // export is still at the earlier stage, so that case does not wait here.
            if (!folderSlow)
                QTRY_VERIFY(run.state->exportsSending().file);
        }
        {
            ExportScreen screen(run);
            QTRY_COMPARE(screen.view.exportItems().size(), 1);
            ExportCard *row = card(screen.view, QStringLiteral("notes_German.txt"));
            // Polled, as the write begun from the closed screen may still be running when this one
            // opens. The new screen has to pick up the result from the run, having had no part in
            // the export.
            QTRY_COMPARE(statusOf(row), written);
            QVERIFY(!action(row, QStringLiteral("exportButton")));
            QCOMPARE(screen.view.exportedCount(), 1);
            QVERIFY(screen.view.hasExportedEverything());
        }

        // The edit is made while no screen is open, so the next one cannot have been told of it by
        // a signal and has to work out from the run that the file is older than the unit.
        QVERIFY(saveFirstUnitByHand(run.state, notes, Language::de, u"Von Hand verbessert."_s));

        ExportScreen screen(run);
        QTRY_COMPARE(screen.view.exportItems().size(), 1);
        ExportCard *row = card(screen.view, QStringLiteral("notes_German.txt"));
        QCOMPARE(statusOf(row), QStringLiteral("Saved before the latest changes: ") + written);
        QCOMPARE(row->findChild<SymbolView *>(QStringLiteral("exportCardSymbol"))->name(),
                 QStringLiteral("exclamationmark.triangle.fill"));
        // The file is still on disk with its earlier text, yet it counts as not exported: the
        // count is of files that are up to date.
        QCOMPARE(screen.view.exportedCount(), 0);
        QVERIFY(!screen.view.hasExportedEverything());
        WizardTestSupport::grab(&screen.view, QStringLiteral("export-step-file-out-of-date"));

        // Written again over the earlier file, it holds the edit and stands as exported.
        WizardTestSupport::click(action(row, QStringLiteral("exportButton")));
        // The file is one this run wrote, but replacing it from a later export still asks first.
        // The answer is given to the view directly here; the message box itself is tested
        // elsewhere.
        QTRY_COMPARE(screen.view.pendingOverwriteFileName(), std::optional(QStringLiteral("notes_German.txt")));
        screen.view.answerOverwrite(true);
        QTRY_COMPARE(statusOf(row), written);
        QVERIFY2(read(written).contains(u"Von Hand verbessert."_s), qPrintable(read(written)));
        QCOMPARE(screen.view.exportedCount(), 1);
        QCOMPARE(row->findChild<SymbolView *>(QStringLiteral("exportCardSymbol"))->name(),
                 QStringLiteral("checkmark"));
    }

    // A file saved earlier and since deleted or moved away is no longer said to be saved: the row
    // is offered again, and the progress does not count it.
    void aSavedFileThatIsGoneIsOfferedAgain()
    {
        // Exports once, deletes the file while no screen is open, and opens a second screen, which
        // must find by looking at the disk that its record no longer holds.
        ExportRun run;
        run.add(QStringLiteral("notes.txt"), ExportRun::readFixture("intake/notes.txt"), std::nullopt,
                {Language::de});
        useExportFolder(m_folder.path());
        const QString written = QDir(m_folder.path()).filePath(QStringLiteral("notes_German.txt"));
        {
            ExportScreen screen(run);
            QTRY_COMPARE(screen.view.exportItems().size(), 1);
            WizardTestSupport::click(action(card(screen.view, QStringLiteral("notes_German.txt")),
                                            QStringLiteral("exportButton")));
            QTRY_COMPARE(screen.view.exportedCount(), 1);
        }
        QVERIFY(QFile::remove(written));

        ExportScreen screen(run);
        QTRY_COMPARE(screen.view.exportItems().size(), 1);
        ExportCard *row = card(screen.view, QStringLiteral("notes_German.txt"));
        QVERIFY(action(row, QStringLiteral("exportButton")));
        QCOMPARE(screen.view.exportedCount(), 0);
        // The status line must not name the old path, as that would still read as a saved file.
        QVERIFY(!row->findChild<ElidedLabel *>(QStringLiteral("exportCardStatus"))->text().contains(written));
        WizardTestSupport::click(action(row, QStringLiteral("exportButton")));
        // No question is answered on the way: the path is free again, so the export has to go
        // straight through. If it asked, this wait would run out.
        QTRY_VERIFY(QFileInfo(written).isFile());
        QTRY_COMPARE(screen.view.exportedCount(), 1);
    }

    // A saved file whose bytes are no longer those written (another file of that name put in its
    // place) is changed since it was saved, and offered again; the same bytes written anew stand
    // as saved. The saved files are looked at off the window's thread: with the work pool held, as
    // by storage that does not answer, the step shows what its record says until they are read.
    void aSavedFileChangedSinceIsOfferedAgain_data()
    {
        // An empty replacement means the bytes are made from the exported file itself: reversed
        // when the row expects a change, kept as they are when it does not.
        QTest::addColumn<QByteArray>("putInItsPlace");
        QTest::addColumn<bool>("changed");
        QTest::newRow("another file") << QByteArray("Someone else's notes.\n") << true;
        QTest::newRow("as long, other bytes") << QByteArray() << true;
        QTest::newRow("the same bytes") << QByteArray() << false;
    }
    // Swaps the exported file for another under the same name while the screen stays open, then
    // hides and shows the screen to have it look again. What decides is the content, with a file
    // of equal length and a rewritten identical file as the two close cases.
    void aSavedFileChangedSinceIsOfferedAgain()
    {
        QFETCH(QByteArray, putInItsPlace);
        QFETCH(bool, changed);
        ExportRun run;
        run.add(u"notes.txt"_s, ExportRun::readFixture("intake/notes.txt"), std::nullopt, {Language::de});
        useExportFolder(m_folder.path());
        const QString name = u"notes_German.txt"_s;
        const QString written = QDir(m_folder.path()).filePath(name);
        // Looks the row up anew at each call, because the rows are replaced when the step reloads
        // and a kept pointer would go stale. In between there may be no row, and the empty string
        // then lets the polling go on instead of crashing.
        const auto statusOf = [&](ExportSummaryView &view) {
            ExportCard *row = card(view, name);
            auto *line = row ? row->findChild<ElidedLabel *>(u"exportCardStatus"_s) : nullptr;
            return line ? line->text() : QString();
        };
        ExportScreen screen(run);
        QTRY_COMPARE(screen.view.exportItems().size(), 1);
        WizardTestSupport::click(action(card(screen.view, name), u"exportButton"_s));
        QTRY_COMPARE(statusOf(screen.view), written);

        QByteArray bytes = ExportTest::read(written).toUtf8();
        // Reversing keeps the length exactly the same, so a check of the file's size alone would
        // miss this change.
        if (putInItsPlace.isEmpty() && changed)
            std::reverse(bytes.begin(), bytes.end());
        // The file is removed and made again even for identical bytes, so the row "the same bytes"
        // is a new file with a time of its own. It must still stand as saved.
        QVERIFY(QFile::remove(written));
        ExportTest::write(written, putInItsPlace.isEmpty() ? bytes : putInItsPlace);
        {
            // Blocks the folder's thread before the screen is shown again, so the look at the
            // saved file is still pending when the status is read. The block ends with this scope;
            // left in place any longer, the waits below would never see an outcome.
            BlockedPool storage(exportFolderThread(m_folder.path()));
            screen.view.hide();
            screen.view.show();
            QCoreApplication::processEvents();
            QCOMPARE(statusOf(screen.view), u"Checking the saved file: "_s + written);
        }
        // For the replaced files the line reads "Changed since it was saved: " and the path; for
        // the identical bytes it goes back to the bare path, as right after the export.
        const QString shown = changed ? u"Changed since it was saved: "_s + written : written;
        QTRY_COMPARE(statusOf(screen.view), shown);
        // The rows, read again as the step showed, are made anew once read.
        QTRY_VERIFY(!screen.view.viewModel().isLoadingUnits());
        // The same text is awaited a second time because the reload builds new cards. The first
        // wait covers the card as it stood, this one shows that the finding is carried over to its
        // successor.
        QTRY_COMPARE(statusOf(screen.view), shown);
        // Taken only now that the reload is over, so the pointer stays good for the checks and the
        // click that follow.
        ExportCard *row = card(screen.view, name);
        QCOMPARE(bool(action(row, u"exportButton"_s)), changed);
        QCOMPARE(screen.view.exportedCount(), changed ? 0 : 1);
        QCOMPARE(row->findChild<SymbolView *>(u"exportCardSymbol"_s)->name(),
                 changed ? u"exclamationmark.triangle.fill"_s : u"checkmark"_s);
        // An unchanged file has no export button to click, so the overwriting part applies to the
        // changed ones alone.
        if (!changed)
            return;
        WizardTestSupport::grab(&screen.view, u"export-step-saved-file-changed"_s);

        // Written again over it, when the user says so, it stands as saved.
        WizardTestSupport::click(action(row, u"exportButton"_s));
        QTRY_COMPARE(screen.view.pendingOverwriteFileName(), std::optional(name));
        screen.view.answerOverwrite(true);
        QTRY_COMPARE(statusOf(screen.view), written);
        QCOMPARE(screen.view.exportedCount(), 1);
    }

    // Exports the four rows one after another and checks the percentage, the progress line, the
    // ready line and the summary's symbol after each, so a figure that is right only at the end
    // would be caught on the way.
    void everyExportedRowCountsTowardsTheProgress()
    {
        ExportRun run;
        run.addDocuments();
        useExportFolder(m_folder.path());
        ExportScreen screen(run);
        QTRY_COMPARE(screen.view.exportItems().size(), 4);
        auto *count = screen.view.findChild<QLabel *>(QStringLiteral("exportCountLine"));
        QCOMPARE(count->text(), QStringLiteral("4 translated files ready to download"));
        QCOMPARE(screen.view.findChild<QLabel *>(QStringLiteral("exportFolderLine"))->text(),
                 QStringLiteral("Export folder: ") + m_folder.path());
        QCOMPARE(card(screen.view, QStringLiteral("notes_German.txt"))
                     ->findChild<QLabel *>(QStringLiteral("exportCardSubtitle"))
                     ->text(),
                 QStringLiteral("3 translated units \u2022 DE"));
        auto *panel = screen.view.findChild<QWidget *>(QStringLiteral("exportProgress"));
        // The progress panel stays out of sight until something has been exported, though the
        // percentage can already be asked for and is 0%.
        QVERIFY(!panel->isVisible());
        QCOMPARE(screen.view.progressPercentageString(), QStringLiteral("0%"));
        WizardTestSupport::grab(&screen.view, QStringLiteral("export-step"));

        const QStringList expected{QStringLiteral("25%"), QStringLiteral("50%"), QStringLiteral("75%"),
                                   QStringLiteral("100%")};
        // Each export is awaited before the next click, so the count is exact at every turn: at i
        // = 0 one of four is out, giving "25%" and "1 of 4 files exported", and at i = 3 it is
        // "100%" with the ready line showing.
        for (int i = 0; i < 4; ++i) {
            // A copy of the item is kept, and its id finds the card and the result, so nothing
            // here depends on the list staying as it was while events run.
            const ReviewTranslationExportItem item = screen.view.exportItems().at(i);
            WizardTestSupport::click(action(screen.view.card(item.id()), QStringLiteral("exportButton")));
            QTRY_VERIFY(screen.view.exportedFile(item.id()));
            QCOMPARE(screen.view.progressPercentageString(), expected.at(i));
            QCOMPARE(screen.view.findChild<QLabel *>(QStringLiteral("exportProgressText"))->text(),
                     QString::number(i + 1) + QStringLiteral(" of 4 files exported"));
            QCOMPARE(screen.view.findChild<QLabel *>(QStringLiteral("exportProgressReady"))->isVisible(),
                     i == 3);
            // Green, with a check, only once every row went out whole.
            const SymbolView *summary = screen.view.findChild<SymbolView *>(u"exportProgressSymbol"_s);
            QCOMPARE(summary->name() == u"checkmark"_s, i == 3);
            QCOMPARE(summary->colour() == BrandColors::green(), i == 3);
            if (i == 1)
                WizardTestSupport::grab(&screen.view, QStringLiteral("export-step-half-done"));
        }
        QVERIFY(panel->isVisible());
        QCOMPARE(screen.view.findChild<SymbolView *>(u"exportProgressSymbol"_s)->name(), u"checkmark"_s);
        // An exact listing, sorted by name, shows that four files were written and that nothing
        // else, such as a leftover partial file, stays in the folder.
        QCOMPARE(QDir(m_folder.path()).entryList(QDir::Files, QDir::Name),
                 (QStringList{QStringLiteral("guide_French.md"), QStringLiteral("guide_German.md"),
                              QStringLiteral("notes_French.txt"), QStringLiteral("notes_German.txt")}));
    }

    // Two README.md from different folders and a name that only just fits the file system: each
    // is written under a name of its own, no question is asked for a file this export wrote, and
    // the count is the number of files on disk.
    void sameAndLongNamedDocumentsAreEachWrittenOnce()
    {
        ExportRun run;
        // The letter takes two bytes in UTF-8, so the name is 124 x 2 + 3 = 251 bytes, within the
        // usual limit of 255 for a file name. With "_German" added it would be 258, so the
        // exported name has to be shortened.
        const QString longName = QString(124, QChar(0x0434)) + QStringLiteral(".md");
        QVERIFY(longName.toUtf8().size() <= 255);
        const QList<std::pair<QString, QString>> documents{{QStringLiteral("docs/guide"), QStringLiteral("README.md")},
                                                           {QStringLiteral("docs/api"), QStringLiteral("README.md")},
                                                           {QStringLiteral("docs"), longName}};
        for (const auto &[folder, name] : documents) {
            const QString path = QDir(run.dir.path()).filePath(folder + u'/' + name);
            QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
            // Each document's text names its own folder. That is what tells the exports of the two
            // README.md apart later, when their names no longer show which source they came from.
            write(path, "# " + folder.toUtf8() + "\n\nWritten in " + folder.toUtf8() + ".\n");
            auto file = std::make_shared<File>(name, QUrl::fromLocalFile(path));
            file->setType(Constants::TextMimeType::markdown);
            TranslatedFiles::translate(file, run.dir.path(), Language::de, [](const QString &source) {
                return ExportRun::marked(Language::de, source);
            });
            run.state->appendFile(file);
        }
        // The documents were added to the state by hand, so the languages have to be set by hand
        // too. Three documents in one language make three rows.
        run.state->setSelectedLanguages({Language::de});
        useExportFolder(m_folder.path());
        ExportScreen screen(run);
        QTRY_COMPARE(screen.view.exportItems().size(), 3);

        QStringList names;
        for (const ReviewTranslationExportItem &item : screen.view.exportItems()) {
            names.append(item.displayName());
            screen.view.handleExportSingle(item);
            // Checked straight after the call and backed by the wait on the next line: an export
            // stopped by a question would never report its file, so a question that came up later
            // would fail the test as well.
            QVERIFY(!screen.view.pendingOverwriteFileName());
            QTRY_VERIFY(screen.view.exportedFile(item.id()));
        }
        QCOMPARE(names.at(0), QStringLiteral("README_German.md"));
        // The second document of the same name takes the last part of its folder, "api", into its
        // name, ahead of the language. The first keeps the plain form.
        QCOMPARE(names.at(1), QStringLiteral("README (api)_German.md"));
        QVERIFY2(names.at(2).endsWith(QStringLiteral("_German.md")) && names.at(2).toUtf8().size() <= 255,
                 qPrintable(names.at(2)));
        // "_German.md" takes 10 of the 255 bytes, which leaves room for at most 122 two-byte
        // letters. Asking for the first 100 proves that the name was trimmed and not replaced,
        // without fixing the exact cut.
        QVERIFY(names.at(2).startsWith(QString(100, QChar(0x0434))));

        QCOMPARE(QDir(m_folder.path()).entryList(QDir::Files).size(), 3);
        QCOMPARE(screen.view.findChild<QLabel *>(QStringLiteral("exportProgressText"))->text(),
                 QStringLiteral("3 of 3 files exported"));
        // With one language the rows follow the order of the documents, so name i belongs to
        // document i. The text for the second must be the marked form of "Written in docs/api.",
        // which fails if the two README exports were swapped or one overwrote the other.
        for (int i = 0; i < 3; ++i) {
            const QString text = read(QDir(m_folder.path()).filePath(names.at(i)));
            QVERIFY2(text.contains(ExportRun::marked(Language::de, QStringLiteral("Written in ") +
                                                                       documents.at(i).first + u'.')),
                     qPrintable(text));
        }
    }

    // An empty answer stands for the box being dismissed without a button, which must end the same
    // way as "Cancel".
    void anExistingFileBringsTheQuestion_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("overwrite") << QStringLiteral("Overwrite") << true;
        QTest::newRow("cancel") << QStringLiteral("Cancel") << false;
        QTest::newRow("closed without a button") << QString() << false;
    }
    // Puts a file in the way of one row, exports that row and follows each way of answering.
    // Agreeing replaces the file; the other answers must leave both the file and the row as they
    // were before the click.
    void anExistingFileBringsTheQuestion()
    {
        QFETCH(QString, answer);
        QFETCH(bool, replaced);
        ExportRun run;
        run.addDocuments();
        useExportFolder(m_folder.path());
        const QString existing = QDir(m_folder.path()).filePath(QStringLiteral("guide_German.md"));
        // Written by the test and not by an export, so the run has no record of it. The question
        // has to come from finding the file on disk.
        write(existing, "earlier export");
        ExportScreen screen(run);
        QTRY_COMPARE(screen.view.exportItems().size(), 4);

        ExportCard *row = card(screen.view, QStringLiteral("guide_German.md"));
        ExportCard *other = card(screen.view, QStringLiteral("notes_German.txt"));
        WizardTestSupport::click(action(row, QStringLiteral("exportButton")));
        QMessageBox *question = askedBox(screen.view, QStringLiteral("overwriteQuestion"));
        QVERIFY(question);
        QCOMPARE(question->windowTitle(), QStringLiteral("File Already Exists"));
        QCOMPARE(question->text(),
                 QStringLiteral("The file \"guide_German.md\" already exists. Do you want to overwrite it?"));
        QCOMPARE(screen.view.pendingOverwriteFileName(),
                 std::optional<QString>(QStringLiteral("guide_German.md")));
        // Only the asking row waits; the others stay usable.
        QCOMPARE(actionText(action(row, QStringLiteral("exportButton"))), QStringLiteral("Exporting..."));
        // The button is disabled while the question is open, so the same row cannot be exported a
        // second time and ask twice.
        QVERIFY(!action(row, QStringLiteral("exportButton"))->isEnabled());
        QVERIFY(action(other, QStringLiteral("exportButton"))->isEnabled());
        if (replaced) {
            WizardTestSupport::grab(question, QStringLiteral("export-overwrite-question"));
            WizardTestSupport::grab(&screen.view, QStringLiteral("export-step-exporting"));
        }

        // Rejecting the dialog closes it with no button pressed, as the Escape key does.
        if (answer.isEmpty())
            question->reject();
        else
            press(question, answer);
        // The pending name is cleared once the answer has been taken in; only then is it
        // meaningful to look at the row and the file.
        QTRY_VERIFY(!screen.view.pendingOverwriteFileName());
        if (replaced) {
            QTRY_VERIFY(screen.view.exportedFile(row->item().id()));
            QVERIFY(
                read(existing).contains(ExportRun::marked(Language::de, QStringLiteral("Install the app."))));
        } else {
            QVERIFY(!screen.view.isExporting(row->item().id()));
            QCOMPARE(actionText(action(row, QStringLiteral("exportButton"))), QStringLiteral("Export"));
            QVERIFY(action(row, QStringLiteral("exportButton"))->isEnabled());
            QCOMPARE(read(existing), QStringLiteral("earlier export"));
            // Declining is not a failure: the row goes back to "Export", the earlier bytes stay,
            // and no error message is set.
            QVERIFY(!screen.view.exportErrorMessage());
        }
        QVERIFY(!openBox(screen.view, QStringLiteral("overwriteQuestion")));
    }

    // A name too long for the box is cut in its middle: its language and kind stay in view.
    void theQuestionShowsTheEndOfALongName()
    {
        // 120 two-byte letters with "_German.md" come to 250 bytes, so the file can exist under
        // its full name. It is the width of the box that forces the cut here, not the limit on
        // file names.
        ExportRun run;
        run.add(QString(120, QChar(0x0434)) + u".md"_s, "# Title\n\nA line.\n", Constants::TextMimeType::markdown,
                {Language::de});
        useExportFolder(m_folder.path());
        ExportScreen screen(run);
        QTRY_COMPARE(screen.view.exportItems().size(), 1);
        const ReviewTranslationExportItem item = screen.view.exportItems().first();
        // The file in the way is written under the name the row itself reports, so the collision
        // is certain however that name is formed.
        write(QDir(m_folder.path()).filePath(item.displayName()), "earlier export");
        screen.view.handleExportSingle(item);
        QMessageBox *question = askedBox(screen.view, QStringLiteral("overwriteQuestion"));
        QVERIFY(question);
        // The view keeps the full name; only the text in the box is cut.
        QCOMPARE(screen.view.pendingOverwriteFileName(), std::optional<QString>(item.displayName()));
        // The label has its final width only once the box has been laid out and shown, and the
        // measurement below depends on it.
        QTRY_VERIFY(question->isVisible());
        // This is the object name Qt itself gives to the text label inside a QMessageBox.
        auto *label = question->findChild<QLabel *>(u"qt_msgbox_label"_s);
        QVERIFY(label);
        const QString text = label->text();
        // Takes what stands between the first pair of quotation marks. If the opening mark is at
        // 10 and the closing one at 14, start is 11 and the length is 3.
        const qsizetype start = text.indexOf(u'"') + 1;
        const QString shown = text.mid(start, text.indexOf(u'"', start) - start);
        QVERIFY2(shown.endsWith(u"_German.md"_s) && shown.startsWith(QChar(0x0434)), qPrintable(shown));
        // Measured with both quotation marks in the label's own font, so the quoted name as a
        // whole has to fit the label's width.
        QVERIFY2(label->fontMetrics().horizontalAdvance(u'"' + shown + u'"') <= label->width(), qPrintable(text));
        question->reject();
        QTRY_VERIFY(!screen.view.pendingOverwriteFileName());
    }

    // Starts two exports that both run into an existing file. The questions must come one at a
    // time, in the order the exports were asked for, and each answer must reach its own row: the
    // first is replaced, the second is declined and keeps its file.
    void questionsThatArriveTogetherWaitTheirTurn()
    {
        ExportRun run;
        run.addDocuments();
        useExportFolder(m_folder.path());
        for (const char *name : {"notes_French.txt", "guide_French.md"})
            write(QDir(m_folder.path()).filePath(QString::fromUtf8(name)), "earlier export");
        ExportScreen screen(run);
        QTRY_COMPARE(screen.view.exportItems().size(), 4);
        const ReviewTranslationExportItem notes =
            card(screen.view, QStringLiteral("notes_French.txt"))->item();
        const ReviewTranslationExportItem guide =
            card(screen.view, QStringLiteral("guide_French.md"))->item();

        // Both calls are made with no event loop turn between them, so neither question can have
        // been answered before the second export is asked for.
        screen.view.handleExportSingle(notes);
        screen.view.handleExportSingle(guide);
        QTRY_COMPARE(screen.view.pendingOverwriteFileName(),
                     std::optional<QString>(QStringLiteral("notes_French.txt")));
        press(askedBox(screen.view, QStringLiteral("overwriteQuestion")), QStringLiteral("Overwrite"));
        QTRY_COMPARE(screen.view.pendingOverwriteFileName(),
                     std::optional<QString>(QStringLiteral("guide_French.md")));
        // The box is looked up again after the pending name has changed, and its text is checked,
        // so the answer cannot go to the first question by mistake.
        QMessageBox *second = askedBox(screen.view, QStringLiteral("overwriteQuestion"));
        QVERIFY(second);
        QVERIFY(second->text().contains(QStringLiteral("guide_French.md")));
        press(second, QStringLiteral("Cancel"));

        QTRY_VERIFY(screen.view.exportedFile(notes.id()));
        QVERIFY(!screen.view.isExporting(guide.id()));
        QVERIFY(!screen.view.exportedFile(guide.id()));
        QCOMPARE(read(QDir(m_folder.path()).filePath(QStringLiteral("guide_French.md"))),
                 QStringLiteral("earlier export"));
    }

    // Clicks export with no folder set and follows both buttons of the alert. "Cancel" must ask
    // for nothing, "Open Settings" must send the signal once, and the same row must export as soon
    // as a folder is set, without the screen being opened again.
    void withoutAFolderTheSettingsAreOffered()
    {
        ExportRun run;
        run.addDocuments();
        ExportScreen screen(run);
        QTRY_COMPARE(screen.view.exportItems().size(), 4);
        QVERIFY(screen.view.findChild<QLabel *>(QStringLiteral("exportFolderLine"))->isHidden());
        QSignalSpy openSettings(&screen.view, &ExportSummaryView::openSettingsRequested);
        ExportCard *row = card(screen.view, QStringLiteral("notes_German.txt"));

        WizardTestSupport::click(action(row, QStringLiteral("exportButton")));
        QMessageBox *alert = askedBox(screen.view, QStringLiteral("missingFolderAlert"));
        QVERIFY(alert);
        QCOMPARE(alert->windowTitle(), QStringLiteral("Set Export Folder"));
        QCOMPARE(
            alert->text(),
            QStringLiteral("Choose a default export folder in Settings before exporting your translations."));
        // The row is not held while the alert is open. No export has begun, so there is nothing to
        // undo whichever button is pressed.
        QVERIFY(!screen.view.isExporting(row->item().id()));
        press(alert, QStringLiteral("Cancel"));
        QCOMPARE(openSettings.count(), 0);

        WizardTestSupport::click(action(row, QStringLiteral("exportButton")));
        press(askedBox(screen.view, QStringLiteral("missingFolderAlert")), QStringLiteral("Open Settings"));
        QCOMPARE(openSettings.count(), 1);

        // A folder chosen meanwhile applies to the next click.
        useExportFolder(m_folder.path());
        WizardTestSupport::click(action(row, QStringLiteral("exportButton")));
        QTRY_VERIFY(screen.view.exportedFile(row->item().id()));
    }

    // An empty expected path means that no folder counts as set. The folder that does not exist
    // yet is still accepted, so a usable setting is one with text in it, not one that is already
    // on disk. Spaces and line breaks around a path are dropped, and a path of nothing else is the
    // same as none.
    void theExportFolder_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("bookmark");
        QTest::addColumn<QString>("expected");
        const QString folder = QDir::tempPath();
        QTest::newRow("bookmarked") << folder << true << folder;
        QTest::newRow("path with spaces around it")
            << QStringLiteral("  ") + folder + QStringLiteral(" \n") << false << folder;
        QTest::newRow("folder not made yet")
            << folder + QStringLiteral("/lirn-later") << false << folder + QStringLiteral("/lirn-later");
        QTest::newRow("blank path") << QStringLiteral("  \t ") << false << QString();
        QTest::newRow("nothing set") << QString() << false << QString();
    }
    // Needs no run and no screen: the function is static and works from the settings alone.
    void theExportFolder()
    {
        QFETCH(QString, path);
        QFETCH(bool, bookmark);
        QFETCH(QString, expected);
        useExportFolder(path, bookmark);
        const std::optional<QUrl> folder = ExportSummaryView::exportFolderURL();
        QCOMPARE(folder.has_value(), !expected.isEmpty());
        // Both sides are brought to one form, so a trailing slash or a doubled separator in the
        // path makes no difference.
        if (folder)
            QCOMPARE(QDir::cleanPath(folder->toLocalFile()), expected);
    }

    // The message for the folder that is a file is left empty because its wording is not fixed
    // here; the test then asks only that there is one.
    void aFailedExportIsShownAndTheRowCanBeExportedAgain_data()
    {
        QTest::addColumn<bool>("folderIsAFile");
        QTest::addColumn<QString>("message");
        QTest::newRow("working file gone")
            << false << QStringLiteral("Missing translation document for 'notes.txt'");
        QTest::newRow("folder is a file") << true << QString();
    }
    // Makes one export fail in two ways, before the write (no working file) and at the folder
    // itself, and checks that the error sheet shows the message while the row returns to being
    // exportable.
    void aFailedExportIsShownAndTheRowCanBeExportedAgain()
    {
        QFETCH(bool, folderIsAFile);
        QFETCH(QString, message);
        ExportRun run;
        run.addDocuments();
        const QString notAFolder = QDir(m_folder.path()).filePath(QStringLiteral("plain-file"));
        write(notAFolder, "x");
        // The plain file is set as a bare path, without a bookmark; the real folder is set with
        // one.
        useExportFolder(folderIsAFile ? notAFolder : m_folder.path(), !folderIsAFile);
        ExportScreen screen(run);
        QTRY_COMPARE(screen.view.exportItems().size(), 4);
        ExportCard *row = card(screen.view, QStringLiteral("notes_German.txt"));
        // Removed only after the rows are there. The row was made while the working file was
        // known, so it can be clicked and the export is what finds it gone.
        if (!folderIsAFile)
            run.state->files().first()->xliffPaths().remove(Language::de);

        WizardTestSupport::click(action(row, QStringLiteral("exportButton")));
        QTRY_VERIFY(screen.view.errorSheet());
        ExportErrorSheet *sheet = screen.view.errorSheet();
        QVERIFY(sheet->isVisible());
        QVERIFY(!screen.view.exportErrorMessage()->isEmpty());
        if (!message.isEmpty())
            QCOMPARE(*screen.view.exportErrorMessage(), message);
        // The sheet and the view must give the same message, and with no detail to show the sheet
        // has none.
        QCOMPARE(sheet->message(), *screen.view.exportErrorMessage());
        QVERIFY(!sheet->detail());
        QVERIFY(!screen.view.isExporting(row->item().id()));
        QVERIFY(!screen.view.exportedFile(row->item().id()));
        QCOMPARE(actionText(action(row, QStringLiteral("exportButton"))), QStringLiteral("Export"));
        QVERIFY(action(row, QStringLiteral("exportButton"))->isEnabled());
        WizardTestSupport::grab(sheet, QStringLiteral("export-error-sheet"));

        WizardTestSupport::click(sheet->findChild<QAbstractButton *>(QStringLiteral("exportErrorOK")));
        // Pressing OK clears the message, the detail and the sheet together, so no old error is
        // left for the next export to show.
        QVERIFY(!screen.view.exportErrorMessage());
        QVERIFY(!screen.view.exportErrorDetail());
        QVERIFY(!screen.view.errorSheet());
        QTRY_VERIFY(!sheet->isVisible());
    }

    // A catalogue key whose translation would not make a whole entry keeps what the catalogue
    // held; the file is written, and the user is told so and which key of which language, on a
    // sheet that says the file was written. Those units are not counted as translated, the row is
    // incomplete, and each language's list can be shown again after the sheet was dismissed.
    void aCatalogueKeyLeftAsItWasIsNamed()
    {
        ExportRun run;
        // Holds two keys: one built on a plural substitution called "count", and the plain "Done".
        // The first is the one that cannot take the translation made below, the second shows that
        // the rest of the file is still translated.
        const QByteArray catalogue =
            "{\"sourceLanguage\": \"en\", \"strings\": {"
            "\"%#@count@ files\": {\"localizations\": {\"en\": {"
            "\"stringUnit\": {\"state\": \"translated\", \"value\": \"%#@count@ files\"},"
            "\"substitutions\": {\"count\": {\"argNum\": 1, \"formatSpecifier\": \"lld\", \"variations\": "
            "{\"plural\": {\"other\": {\"stringUnit\": {\"state\": \"translated\", \"value\": \"%arg "
            "files\"}}}}}}}}},"
            "\"Done\": {\"localizations\": {\"en\": {\"stringUnit\": {\"state\": \"translated\", \"value\": "
            "\"Done\"}}}}}, \"version\": \"1.0\"}";
        const FilePtr file = TranslatedFiles::source(run.dir.path(), QStringLiteral("Localizable.xcstrings"),
                                                     catalogue, Constants::TextMimeType::xcstrings);
        // The template's translation names a substitution the key does not have.
        for (const Language language : {Language::pl, Language::de}) {
            TranslatedFiles::translate(file, run.dir.path(), language, [language](const QString &source) -> QString {
                // "%#@count@ files" becomes "%#@liczba@ files (pl)", naming a substitution the
                // catalogue does not define. "Done" has nothing to replace and becomes "Done
                // (pl)", which is valid.
                return QString(source).replace(QStringLiteral("%#@count@"), QStringLiteral("%#@liczba@")) +
                       QStringLiteral(" (") + Constants::rawValue(language) + u')';
            });
        }
        run.state->appendFile(file);
        run.state->setSelectedLanguages({Language::pl, Language::de});
        useExportFolder(m_folder.path());
        ExportScreen screen(run);
        QTRY_COMPARE(screen.view.exportItems().size(), 2);
        const auto message = [](const QString &name, const QString &language) -> QString {
            return u"\u201C"_s + name + u"\u201D was written, but 1 key keeps what the catalogue held for "_s +
                   language +
                   u": \u201C%#@count@ files\u201D. Their translations name a substitution or form the key "
                   u"lacks; correct them in the review and export again."_s;
        };
        const QString polishMessage = message(u"Localizable_Polish.xcstrings"_s, u"Polish"_s);

        ExportCard *row = card(screen.view, QStringLiteral("Localizable_Polish.xcstrings"));
        QVERIFY(row);
        // Read before the export and used again after it, as the number of units the catalogue
        // gives is not what is being tested. Before the export they all count as translated.
        const qint64 total = row->item().totalCount();
        QCOMPARE(row->findChild<QLabel *>(u"exportCardSubtitle"_s)->text(),
                 QString::number(total) + u" translated units \u2022 PL"_s);
        WizardTestSupport::click(action(row, QStringLiteral("exportButton")));
        QTRY_VERIFY(screen.view.errorSheet());
        QCOMPARE(screen.view.errorSheet()->title(), u"Exported, Some Keys Unchanged"_s);
        QCOMPARE(screen.view.errorSheet()->message(), polishMessage);
        WizardTestSupport::grab(screen.view.errorSheet(), QStringLiteral("export-key-left-as-it-was"));

        const QString written =
            QDir(m_folder.path()).filePath(QStringLiteral("Localizable_Polish.xcstrings"));
        QCOMPARE(screen.view.exportedFile(row->item().id()),
                 std::optional<QUrl>(QUrl::fromLocalFile(written)));
        const QJsonObject strings =
            QJsonDocument::fromJson(read(written).toUtf8()).object().value("strings").toObject();
        // The key has no Polish entry whatsoever, so nothing half-built was written for it.
        QVERIFY(
            !strings.value("%#@count@ files").toObject().value("localizations").toObject().contains("pl"));
        QCOMPARE(strings.value("Done")
                     .toObject()
                     .value("localizations")
                     .toObject()
                     .value("pl")
                     .toObject()
                     .value("stringUnit")
                     .toObject()
                     .value("value")
                     .toString(),
                 QStringLiteral("Done (pl)"));

        // The key's template and its plural form are no translation in the file: one unit is.
        QCOMPARE(row->findChild<QLabel *>(u"exportCardSubtitle"_s)->text(),
                 u"Incomplete: 1 of "_s + QString::number(total) + u" translated units \u2022 PL"_s);
        QCOMPARE(row->findChild<SymbolView *>(u"exportCardSymbol"_s)->name(), u"exclamationmark.triangle.fill"_s);
        QCOMPARE(screen.view.findChild<QLabel *>(u"exportCountLine"_s)->text(),
                 u"1 translated file ready to download, 1 incomplete"_s);
        // One file is written and has a path, but it lacks a translation, so it does not count
        // towards everything being exported.
        QVERIFY(!screen.view.hasExportedEverything());

        // Dismissed, the list is still there; the second language's list does not replace it.
        WizardTestSupport::click(screen.view.errorSheet()->findChild<QAbstractButton *>(u"exportErrorOK"_s));
        QVERIFY(!screen.view.errorSheet());
        WizardTestSupport::click(action(row, u"keptKeysButton"_s));
        QTRY_VERIFY(screen.view.errorSheet());
        QCOMPARE(screen.view.errorSheet()->message(), polishMessage);
        WizardTestSupport::click(screen.view.errorSheet()->findChild<QAbstractButton *>(u"exportErrorOK"_s));
        ExportCard *german = card(screen.view, QStringLiteral("Localizable_German.xcstrings"));
        WizardTestSupport::click(action(german, QStringLiteral("exportButton")));
        QTRY_VERIFY(screen.view.errorSheet());
        QCOMPARE(screen.view.errorSheet()->message(), message(u"Localizable_German.xcstrings"_s, u"German"_s));
        WizardTestSupport::click(screen.view.errorSheet()->findChild<QAbstractButton *>(u"exportErrorOK"_s));
        // Asks for the Polish list again after the German one has been shown. Each row has to keep
        // its own list; a single shared one would now show German.
        WizardTestSupport::click(action(row, u"keptKeysButton"_s));
        QTRY_VERIFY(screen.view.errorSheet());
        QCOMPARE(screen.view.errorSheet()->message(), polishMessage);
        // Both files went out, neither whole: the figure counts them as exported, and the line and
        // the warning say they are incomplete.
        QCOMPARE(screen.view.findChild<QLabel *>(u"exportProgressText"_s)->text(),
                 u"2 of 2 files exported, 2 incomplete"_s);
        // Incomplete files count in full here: 2 of 2 are out, so the figure is 100% although the
        // ready line stays hidden.
        QCOMPARE(screen.view.progressPercentageString(), u"100%"_s);
        QCOMPARE(screen.view.findChild<SymbolView *>(u"exportProgressSymbol"_s)->name(),
                 u"exclamationmark.triangle.fill"_s);
        QVERIFY(!screen.view.findChild<QLabel *>(u"exportProgressReady"_s)->isVisible());
        QVERIFY(!screen.view.hasExportedEverything());
    }

    // A document counts its units, App Store texts their fields, each noun agreeing with its
    // number; a field counts as translated when every unit of it is.
    void cardsNameWhatTheyCount_data()
    {
        // The left-out rows take away the first sentence only. For the fields that sentence is one
        // of three in the description, so the whole description stops counting and 2 of 3 fields
        // remain; for a plain text it is a single unit, 1 of 2.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("appStore");
        QTest::addColumn<bool>("firstUnitLeftOut");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("a text of one sentence") << QByteArray("Hello world.") << false << false
                                                << u"1 translated unit \u2022 DE"_s;
        QTest::newRow("a text of three sentences") << QByteArray("One. Two.\n\nThree.") << false << false
                                                   << u"3 translated units \u2022 DE"_s;
        QTest::newRow("a text with one sentence left out")
            << QByteArray("One. Two.") << false << true << u"Incomplete: 1 of 2 translated units \u2022 DE"_s;
        QTest::newRow("three fields, the description of three sentences")
            << QByteArray("A great app. It keeps notes. It syncs them.") << true << false
            << u"3 translated fields \u2022 DE"_s;
        QTest::newRow("three fields, one sentence of the description left out")
            << QByteArray("A great app. It keeps notes. It syncs them.") << true << true
            << u"Incomplete: 2 of 3 translated fields \u2022 DE"_s;
    }
    // Builds either a text document or three App Store fields, translated with or without the
    // first sentence, and reads the card's subtitle. Nothing is exported, so no folder is set.
    void cardsNameWhatTheyCount()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, appStore);
        QFETCH(bool, firstUnitLeftOut);
        QFETCH(QString, subtitle);
        ExportRun run;
        // The text up to the first full stop with the stop put back: "One. Two." gives "One.",
        // which is the source text of the first unit.
        const QString leftOut = QString::fromUtf8(text).section(u'.', 0, 0) + u'.';
        const auto translate = [&](const QString &source) {
            // An empty translation leaves the unit untranslated. The comparison is with the exact
            // source, so the other fields are not affected.
            return firstUnitLeftOut && source == leftOut ? QString() : ExportRun::marked(Language::de, source);
        };
        if (appStore) {
            // Each field is a document of its own in the state, yet the three together make a
            // single row, as the wait for one row below requires.
            for (const auto &[field, source] : {std::pair{u"description"_s, QString::fromUtf8(text)},
                                                std::pair{u"keywords"_s, u"notes"_s},
                                                std::pair{u"promotionalText"_s, u"Now faster."_s}}) {
                const FilePtr file = TranslatedFiles::appStoreField(run.dir.path(), field, source);
                TranslatedFiles::translate(file, run.dir.path(), Language::de, translate);
                run.state->appendFile(file);
            }
            run.state->setSelectedLanguages({Language::de});
        } else {
            const FilePtr file = TranslatedFiles::source(run.dir.path(), u"notes.txt"_s, text, std::nullopt);
            TranslatedFiles::translate(file, run.dir.path(), Language::de, translate);
            run.state->appendFile(file);
            run.state->setSelectedLanguages({Language::de});
        }
        ExportScreen screen(run);
        QTRY_COMPARE(screen.view.exportItems().size(), 1);
        // The card is found by the name the row reports, since the name differs between a text and
        // the App Store fields.
        ExportCard *row = card(screen.view, screen.view.exportItems().first().displayName());
        QVERIFY(row);
        QCOMPARE(row->findChild<QLabel *>(u"exportCardSubtitle"_s)->text(), subtitle);
    }

    // The check and the green of a card, and of the summary, tell that its files went out whole;
    // the progress line counts the files exported and names those that went out incomplete, and
    // its figure counts those that went out whole.
    void onlyAFileExportedWholeIsChecked()
    {
        ExportRun run;
        run.addDocuments();
        // Two sentences make two units, and the second is given an empty translation. The document
        // is translated into German alone, so it adds one row to the four and not two.
        const FilePtr partly =
            TranslatedFiles::source(run.dir.path(), u"partly.txt"_s, "Kept. Left out.", std::nullopt);
        TranslatedFiles::translate(partly, run.dir.path(), Language::de, [](const QString &source) {
            return source == u"Left out."_s ? QString() : ExportRun::marked(Language::de, source);
        });
        run.state->appendFile(partly);
        useExportFolder(m_folder.path());
        ExportScreen screen(run);
        QTRY_COMPARE(screen.view.exportItems().size(), 5);
        const auto tileSymbol = [](ExportCard *row) {
            return row->findChild<SymbolView *>(u"exportCardSymbol"_s)->name();
        };

        ExportCard *incomplete = card(screen.view, u"partly_German.txt"_s);
        QVERIFY(incomplete);
        WizardTestSupport::click(action(incomplete, u"exportButton"_s));
        QTRY_VERIFY(screen.view.exportedFile(incomplete->item().id()));
        QVERIFY(action(incomplete, u"viewButton"_s));
        // The file is written and can be viewed, but the card keeps the warning in place of the
        // check.
        QCOMPARE(tileSymbol(incomplete), u"exclamationmark.triangle.fill"_s);
        QCOMPARE(screen.view.findChild<QLabel *>(u"exportProgressText"_s)->text(), u"1 of 5 files exported, 1 incomplete"_s);
        // An incomplete file raises the figure like a whole one: 1 of 5 is 20%, and 2 of 5 is 40%
        // after the next export.
        QCOMPARE(screen.view.progressPercentageString(), u"20%"_s);
        auto *summarySymbol = screen.view.findChild<SymbolView *>(u"exportProgressSymbol"_s);
        QCOMPARE(summarySymbol->name(), u"exclamationmark.triangle.fill"_s);

        ExportCard *whole = card(screen.view, u"notes_German.txt"_s);
        WizardTestSupport::click(action(whole, u"exportButton"_s));
        QTRY_VERIFY(screen.view.exportedFile(whole->item().id()));
        QCOMPARE(tileSymbol(whole), u"checkmark"_s);
        QCOMPARE(screen.view.findChild<QLabel *>(u"exportProgressText"_s)->text(), u"2 of 5 files exported, 1 incomplete"_s);
        QCOMPARE(screen.view.progressPercentageString(), u"40%"_s);
        // A whole file exported afterwards does not clear the warning: the summary speaks for the
        // exported files together, and one of them is still incomplete.
        QCOMPARE(summarySymbol->name(), u"exclamationmark.triangle.fill"_s);
    }

    // Opens the screen over a run without documents, where starting again is still possible and
    // still asks first. Only "Start New" may send the restart signal, and it must be sent once.
    void startingANewTranslationIsConfirmedFirst()
    {
        ExportRun run;
        ExportScreen screen(run);
        // Polled, as an empty list is known only after the step has looked for rows.
        QTRY_VERIFY(screen.view.findChild<QWidget *>(QStringLiteral("exportEmptyState"))->isVisible());
        QCOMPARE(screen.view.findChild<QLabel *>(QStringLiteral("exportCountLine"))->text(),
                 QStringLiteral("0 translated files ready to download"));
        WizardTestSupport::grab(&screen.view, QStringLiteral("export-step-empty"));
        QSignalSpy restart(&screen.view, &ExportSummaryView::restartRequested);
        auto *button = screen.view.findChild<QAbstractButton *>(QStringLiteral("startNewTranslation"));

        WizardTestSupport::click(button);
        QMessageBox *question = openBox(screen.view, QStringLiteral("restartQuestion"));
        QVERIFY(question);
        QCOMPARE(question->windowTitle(), QStringLiteral("Start New Translation?"));
        QCOMPARE(question->text(), QStringLiteral("Your current translations will be cleared. Make sure "
                                                  "you've exported everything you need."));
        press(question, QStringLiteral("Cancel"));
        QCOMPARE(restart.count(), 0);

        WizardTestSupport::click(button);
        press(openBox(screen.view, QStringLiteral("restartQuestion")), QStringLiteral("Start New"));
        QCOMPARE(restart.count(), 1);
    }
};

// The test class is declared in this source file with Q_OBJECT, so the output moc makes for it has
// to be included below, after the class.
QTEST_MAIN(TestExportSummaryView)
#include "tst_ExportSummaryView.moc"
