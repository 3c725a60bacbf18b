/*
 * Checks the export of translated documents into a folder, from the choice of what can be exported
 * to the files on disk. ExportViewModel lists the pairs of file and selected language that hold a
 * translation, then works through them one at a time. It stops at an overwrite question until
 * confirmOverwrite answers it, and goes on after a failed item. The tests follow a run through its
 * change signals, its completion callback and the folder's contents, which is emptied before each
 * test. Later tests cover runs that wait for another run or for saved edits, and a model destroyed
 * with its question still open.
 */
#include "Drellin/Services/ExportService.h"
#include "Drellin/Models/XLIFFDocument.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Drellin/ViewModels/ExportViewModel.h"
#include "Drellin/ViewModels/UnifiedReviewViewModel.h"

#include "support/HeldWrites.h"

#include "ViewModels/ReviewFixtures.h"
#include "Views/Wizard/ExportFixture.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using Constants::Language;
using Constants::TextMimeType;
using ReviewFixtures::Unit;

namespace {

// Gives entries such as "a.txt/de", sorted, so that a comparison checks which pairs are present
// and not their order.
QStringList itemNames(const QList<ExportViewModel::ExportableItem> &items)
{
    QStringList names;
    for (const ExportViewModel::ExportableItem &item : items)
        names.append(item.file->name() + u'/' + Constants::rawValue(item.language));
    names.sort();
    return names;
}

// Keeps the order in which the model lists the files, so a test can check the order of the run;
// tests that don't care sort the result themselves.
QStringList writtenNames(const ExportViewModel &model)
{
    QStringList names;
    for (const ExportViewModel::ExportedFile &file : model.exportedFiles())
        names.append(QFileInfo(file.url.toLocalFile()).fileName());
    return names;
}

// Folders are listed too, so that a stray one makes a comparison fail. Hidden entries are not; a
// test that cares about them lists them itself.
QStringList folderContents(const QString &path)
{
    return QDir(path).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

// Runs an export into the folder and answers every overwrite question with `answer`; gives the
// number of questions asked. The run must have ended when this returns.
int exportAnswering(
    ExportViewModel &model, const QString &folder, bool answer,
    ExportViewModel::MaintainingAccess access = [] { return true; })
{
    int questions = 0;
    int finished = 0;
    QMetaObject::Connection answering =
        QObject::connect(&model, &ExportViewModel::pendingOverwriteConfirmationChanged, &model, [&] {
            // The signal also comes when a question is cleared, so only a change that leaves one
            // open is counted and answered.
            if (model.pendingOverwriteConfirmation()) {
                ++questions;
                // The zero timer answers from the event loop, after the signal has returned, so
                // confirmOverwrite is not called while the model is still announcing the question.
                QTimer::singleShot(0, &model, [&model, answer] { model.confirmOverwrite(answer); });
            }
        });
    model.exportFiles(QUrl::fromLocalFile(folder), std::move(access), [&] { ++finished; });
    // On failure QTRY_COMPARE leaves the enclosing function with a bare return, which a function
    // that returns int cannot have. Inside the lambda the return ends only the lambda, and the
    // disconnect below still runs.
    [&] { QTRY_COMPARE(finished, 1); }();
    // The connected lambda refers to the local counter, and the model outlives this call, so a
    // later question would write to a variable that is gone.
    QObject::disconnect(answering);
    return questions;
}

} // namespace

// The folder export model over finished runs: real working files and skeletons, written into
// temporary folders.
class TestExportViewModel : public QObject
{
    Q_OBJECT

private:
    // One folder serves the whole class; init empties it so that files of one test raise no
    // overwrite questions in the next.
    QTemporaryDir m_folder;

    QString folder() const { return m_folder.path(); }
    QString output(const QString &name) const { return QDir(m_folder.path()).filePath(name); }

private Q_SLOTS:
    // Qt Test calls this before each test function and before each data row.
    void init()
    {
        QDir(m_folder.path()).removeRecursively();
        // removeRecursively deletes the folder itself as well, so it is made again under the same
        // path.
        QDir().mkpath(m_folder.path());
    }

    void exportableItemsAreThePairsWithATranslatedUnit_data()
    {
        // One entry for each unit: nullopt stands for a unit without a target, an empty string for
        // a target without text.
        QTest::addColumn<QList<std::optional<QString>>>("targets");
        QTest::addColumn<bool>("exportable");
        QTest::newRow("no target") << QList<std::optional<QString>>{std::nullopt} << false;
        QTest::newRow("empty targets") << QList<std::optional<QString>>{u""_s, u""_s} << false;
        // White space alone is no translation: the export would give the source.
        QTest::newRow("blank") << QList<std::optional<QString>>{std::nullopt, u" "_s, u"\n\t"_s} << false;
        QTest::newRow("one translated among empty")
            << QList<std::optional<QString>>{u""_s, std::nullopt, u"Hallo"_s} << true;
    }
    void exportableItemsAreThePairsWithATranslatedUnit()
    {
        QFETCH(QList<std::optional<QString>>, targets);
        QFETCH(bool, exportable);
        QTemporaryDir dir;
        auto state = std::make_shared<WizardState>();
        auto file = std::make_shared<File>(u"notes.txt"_s, QUrl::fromLocalFile(dir.filePath(u"notes.txt"_s)));
        QList<Unit> units;
        for (const std::optional<QString> &target : targets)
            units.append({QString::number(units.size() + 1), u"Source"_s, target});
        // The translated unit may sit in the second file element as well.
        file->xliffPaths().insert(Language::de,
                                  ReviewFixtures::writeWorkingFile(dir.filePath(u"de.xliff"_s), {{}, units}));
        state->setFiles({file});
        state->setSelectedLanguages({Language::de});
        ExportViewModel model(state);
        // There is one file and one selected language, so the list holds one pair or none.
        QCOMPARE(model.exportableItems().size(), exportable ? 1 : 0);
    }

    void onlySelectedLanguagesWithAWorkingFileAreExportable()
    {
        QTemporaryDir dir;
        auto state = std::make_shared<WizardState>();
        const QList<Unit> translated{{u"1"_s, u"Hello"_s, u"Hallo"_s}};
        auto first = std::make_shared<File>(u"a.txt"_s, QUrl::fromLocalFile(dir.filePath(u"a.txt"_s)));
        auto second = std::make_shared<File>(u"b.md"_s, QUrl::fromLocalFile(dir.filePath(u"b.md"_s)));
        first->xliffPaths().insert(
            Language::de, ReviewFixtures::writeWorkingFile(dir.filePath(u"a_de.xliff"_s), {translated}));
        // Not selected: ignored.
        first->xliffPaths().insert(
            Language::ja, ReviewFixtures::writeWorkingFile(dir.filePath(u"a_ja.xliff"_s), {translated}));
        second->xliffPaths().insert(
            Language::fr, ReviewFixtures::writeWorkingFile(dir.filePath(u"b_fr.xliff"_s), {translated}));
        // Malformed: left out after a printed line.
        QFile broken(dir.filePath(u"b_de.xliff"_s));
        // The XML breaks off inside a tag, so it cannot be parsed to its first unit.
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("<xliff><file><body><trans-unit");
        broken.close();
        second->xliffPaths().insert(Language::de, QUrl::fromLocalFile(broken.fileName()));
        state->setFiles({first, second});
        // Italian is selected but has no working file for either document, so it must add no pair.
        state->setSelectedLanguages({Language::de, Language::fr, Language::it});

        ExportViewModel model(state);
        // Of the four working files two remain: the Japanese one is not selected and the German
        // one of b.md cannot be read.
        QCOMPARE(itemNames(model.exportableItems()), (QStringList{u"a.txt/de"_s, u"b.md/fr"_s}));
        // Files keep their list order.
        QCOMPARE(model.exportableItems().first().file, first);

        // Nothing is kept between reads.
        QVERIFY(QFile::remove(first->xliffPaths().value(Language::de).toLocalFile()));
        // The path of the deleted file is still in xliffPaths, so the pair can only go away if the
        // list is built from the disk on each read.
        QCOMPARE(itemNames(model.exportableItems()), QStringList{u"b.md/fr"_s});
    }

    void aRunWritesEveryPairUnderItsGeneratedName()
    {
        ExportRun run;
        run.addDocuments();
        ExportViewModel model(run.state);
        // Taken before the run, since its order is the order in which the status lines and written
        // files are expected below.
        const QList<ExportViewModel::ExportableItem> items = model.exportableItems();
        QCOMPARE(items.size(), 4);

        QStringList lines;
        QList<double> progress;
        connect(&model, &ExportViewModel::statusMessageChanged, this,
                [&] { lines.append(model.statusMessage()); });
        connect(&model, &ExportViewModel::exportProgressChanged, this,
                [&] { progress.append(model.exportProgress()); });
        QSignalSpy exporting(&model, &ExportViewModel::isExportingChanged);
        // The folder is empty and the four names differ, so no question may come up.
        QCOMPARE(exportAnswering(model, folder(), true), 0);

        QStringList expectedLines{u"Preparing export..."_s};
        QStringList expectedNames;
        for (qsizetype i = 0; i < items.size(); ++i) {
            const ExportViewModel::ExportableItem &item = items.at(i);
            // The index counts from 0 and the line from 1, so the four lines run from "(1 of 4)"
            // to "(4 of 4)".
            expectedLines.append(u"Exporting "_s + item.file->name() + u" ("_s +
                                 Constants::rawValue(item.language).toUpper() + u")... ("_s +
                                 QString::number(i + 1) + u" of 4)"_s);
            // The expected names come from the service the application uses; the literal names
            // checked against the folder further down keep this from being circular.
            expectedNames.append(ExportService::shared().generateFileName(*item.file, item.language));
        }
        expectedLines.append(u"Successfully exported 4 files"_s);
        QCOMPARE(lines, expectedLines);
        // Progress moves after each finished item, by one divided by the number of items. Quarters
        // are exact in binary, so the doubles can be compared directly, and the 0 at the start is
        // not announced because it is no change.
        QCOMPARE(progress, (QList<double>{0.25, 0.5, 0.75, 1.0}));
        // One change as the run starts and one as it ends.
        QCOMPARE(exporting.count(), 2);
        QVERIFY(!model.isExporting());
        QVERIFY(model.exportSuccess());
        QCOMPARE(model.exportError(), std::nullopt);
        QCOMPARE(writtenNames(model), expectedNames);
        QCOMPARE(folderContents(folder()), (QStringList{u"guide_French.md"_s, u"guide_German.md"_s,
                                                        u"notes_French.txt"_s, u"notes_German.txt"_s}));
        // Each output must hold a marked sentence of one of the two documents, in the language it
        // is listed under; this catches outputs written with the wrong language's text.
        for (const ExportViewModel::ExportedFile &written : model.exportedFiles()) {
            const QString text = ExportTest::read(written.url.toLocalFile());
            QVERIFY2(text.contains(ExportRun::marked(written.language, u"Second paragraph here."_s)) ||
                         text.contains(ExportRun::marked(written.language, u"Install the app."_s)),
                     qPrintable(text));
        }
        // Nothing but the outputs is left in the folder.
        QCOMPARE(QDir(folder()).entryList(QDir::Hidden | QDir::Files).size(), 4);
    }

    // Two documents of one name in two languages: four files, none asked about, none replaced,
    // and the count is what is on disk.
    void sameNamedDocumentsAreEachWrittenOnce()
    {
        ExportRun run;
        const QList<Language> languages{Language::de, Language::fr};
        run.add(u"notes.txt"_s, "First document.\n", std::nullopt, languages);
        run.add(u"notes.txt"_s, "Second document.\n", std::nullopt, languages);
        ExportViewModel model(run.state);

        // Both documents would generate the same name for a language. The run must give the second
        // a name of its own rather than treat the first output as an existing file to ask about.
        QCOMPARE(exportAnswering(model, folder(), true), 0);
        QCOMPARE(model.statusMessage(), u"Successfully exported 4 files"_s);
        QCOMPARE(folderContents(folder()).size(), 4);
        QStringList texts;
        // The names given to the second document are not fixed here, so the contents are compared
        // instead, without their final line end.
        for (const QString &name : folderContents(folder()))
            texts.append(ExportTest::read(output(name)).trimmed());
        texts.sort();
        QCOMPARE(texts, (QStringList{u"[DE] First document."_s, u"[DE] Second document."_s,
                                     u"[FR] First document."_s, u"[FR] Second document."_s}));
    }

    void runsThatEndBeforeAnyItem_data()
    {
        QTest::addColumn<bool>("withItems");
        QTest::addColumn<QString>("folderKind");
        QTest::addColumn<QString>("error");
        QTest::newRow("nothing translated") << false << u"folder"_s << u"No translated content to export"_s;
        // Both conditions fail in this row, and the error names the missing translation: the items
        // are checked before the folder.
        QTest::newRow("nothing translated, no folder either")
            << false << u"missing"_s << u"No translated content to export"_s;
        QTest::newRow("missing folder")
            << true << u"missing"_s << u"Selected path is not a valid directory"_s;
        QTest::newRow("a regular file") << true << u"file"_s << u"Selected path is not a valid directory"_s;
    }
    void runsThatEndBeforeAnyItem()
    {
        QFETCH(bool, withItems);
        QFETCH(QString, folderKind);
        QFETCH(QString, error);
        ExportRun run;
        if (withItems) {
            run.addDocuments();
        } else {
            // A file whose working file holds no translation yet, and a language without files.
            run.add(u"notes.txt"_s, "Hello.", std::nullopt, {});
            run.state->setSelectedLanguages({Language::de});
        }
        // The path lies inside the test folder. For the kind "missing" nothing is created there.
        QString target = output(u"target"_s);
        if (folderKind == u"folder")
            QDir().mkpath(target);
        else if (folderKind == u"file")
            ExportTest::write(target, "not a folder");

        ExportViewModel model(run.state);
        // The results of an earlier run are cleared as the new one starts.
        model.setExportError(u"earlier"_s);
        QSignalSpy status(&model, &ExportViewModel::statusMessageChanged);
        int accessChecks = 0;
        // The callback grants access on each call, since the counter is raised before it is
        // compared; it serves to show whether the run asks at all.
        exportAnswering(model, target, true, [&] { return ++accessChecks > 0; });
        QCOMPARE(model.exportError(), std::optional<QString>(error));
        QCOMPARE(model.statusMessage(), u"Preparing export..."_s);
        // The opening line is the only status change; no item line follows, because the run ends
        // before the first item.
        QCOMPARE(status.count(), 1);
        QVERIFY(!model.isExporting());
        QVERIFY(!model.exportSuccess());
        QCOMPARE(model.exportProgress(), 0.0);
        QVERIFY(model.exportedFiles().isEmpty());
        // Access is asked for when there is something to write, and these runs never get that far.
        QCOMPARE(accessChecks, 0);
        // The run must not create a missing folder, nor leave anything beside the target.
        QCOMPARE(folderContents(folder()),
                 folderKind == u"missing" ? QStringList() : QStringList{u"target"_s});
    }

    void theOverwriteQuestionDecidesAboutAnExistingFile_data()
    {
        QTest::addColumn<bool>("overwrite");
        QTest::newRow("overwrite") << true;
        QTest::newRow("keep") << false;
    }
    void theOverwriteQuestionDecidesAboutAnExistingFile()
    {
        QFETCH(bool, overwrite);
        ExportRun run;
        run.add(u"notes.txt"_s, ExportRun::readFixture("intake/notes.txt"), std::nullopt, {Language::zhHans});
        // The file name carries the English name of the language, while the status line below
        // carries its code in capitals, ZH-HANS.
        ExportTest::write(output(u"notes_Chinese (Simplified).txt"_s), "earlier export");
        ExportViewModel model(run.state);
        int finished = 0;
        // The question is checked directly after this call, without a wait, so the run has to
        // reach it before exportFiles returns.
        model.exportFiles(
            QUrl::fromLocalFile(folder()), [] { return true; }, [&] { ++finished; });

        // The run waits on the question, showing the item it is at.
        QVERIFY(model.pendingOverwriteConfirmation());
        QCOMPARE(model.pendingOverwriteConfirmation()->fileName, u"notes_Chinese (Simplified).txt"_s);
        QVERIFY(model.isExporting());
        QCOMPARE(model.statusMessage(), u"Exporting notes.txt (ZH-HANS)... (1 of 1)"_s);
        // The item waiting for its answer does not count as done yet.
        QCOMPARE(model.exportProgress(), 0.0);
        QCOMPARE(finished, 0);

        QSignalSpy pending(&model, &ExportViewModel::pendingOverwriteConfirmationChanged);
        model.confirmOverwrite(overwrite);
        // The question is cleared within confirmOverwrite itself, by a single change; the rest of
        // the run may need the event loop, so its end is waited for.
        QCOMPARE(pending.count(), 1);
        QVERIFY(!model.pendingOverwriteConfirmation());
        QTRY_COMPARE(finished, 1);
        QVERIFY(model.exportSuccess());
        // An item the user declined counts as handled, so progress reaches the end in both rows.
        QCOMPARE(model.exportProgress(), 1.0);
        QCOMPARE(model.exportError(), std::nullopt);
        const QString text = ExportTest::read(output(u"notes_Chinese (Simplified).txt"_s));
        if (overwrite) {
            QVERIFY2(text.contains(u"[ZH-HANS] Hello world."_s), qPrintable(text));
            QCOMPARE(writtenNames(model), QStringList{u"notes_Chinese (Simplified).txt"_s});
            // One file is written in the singular, while zero takes the plural, as the other
            // branch shows.
            QCOMPARE(model.statusMessage(), u"Successfully exported 1 file"_s);
        } else {
            // Declining is no failure: the run succeeds, but the old file keeps its contents and
            // is not listed as exported.
            QCOMPARE(text, u"earlier export"_s);
            QVERIFY(model.exportedFiles().isEmpty());
            QCOMPARE(model.statusMessage(), u"Successfully exported 0 files"_s);
        }
        // A second answer reaches nothing.
        model.confirmOverwrite(!overwrite);
        // With the question gone, the opposite answer must neither signal again nor end the run a
        // second time.
        QCOMPARE(pending.count(), 1);
        QCOMPARE(finished, 1);
    }

    // A name that is a link is asked about with where it leads, and written through only when
    // the user agrees; a link that took a file's place after the question is not written through.
    void aLinkIsWrittenThroughOnlyWhenAgreed_data()
    {
        QTest::addColumn<bool>("linkWhenAsked");
        QTest::addColumn<bool>("overwrite");
        QTest::newRow("link, agreed") << true << true;
        QTest::newRow("link, declined") << true << false;
        QTest::newRow("a file when asked, a link when answered") << false << true;
    }
    void aLinkIsWrittenThroughOnlyWhenAgreed()
    {
        QFETCH(bool, linkWhenAsked);
        QFETCH(bool, overwrite);
        ExportRun run;
        run.add(u"notes.txt"_s, ExportRun::readFixture("intake/notes.txt"), std::nullopt, {Language::de});
        // The link leads out of the export folder, so a write through it would change a file the
        // user never chose as the output.
        QTemporaryDir elsewhere;
        const QString destination = QDir(elsewhere.path()).filePath(u"notes.de.txt"_s);
        ExportTest::write(destination, "kept elsewhere");
        const QString name = output(u"notes_German.txt"_s);
        if (linkWhenAsked)
            QVERIFY(QFile::link(destination, name));
        else
            ExportTest::write(name, "earlier export");
        ExportViewModel model(run.state);
        int finished = 0;
        model.exportFiles(
            QUrl::fromLocalFile(folder()), [] { return true; }, [&] { ++finished; });
        QTRY_VERIFY(model.pendingOverwriteConfirmation());
        QCOMPARE(model.pendingOverwriteConfirmation()->fileName, u"notes_German.txt"_s);
        // The question names the destination only for a link; for a regular file it stays empty.
        QCOMPARE(model.pendingOverwriteConfirmation()->linkDestination,
                 linkWhenAsked ? std::optional<QString>(destination) : std::nullopt);
        // Swaps the file for a link while the question is open. The user's agreement was given for
        // a regular file and must not cover the destination of the link.
        if (!linkWhenAsked) {
            QVERIFY(QFile::remove(name));
            QVERIFY(QFile::link(destination, name));
        }

        model.confirmOverwrite(overwrite);
        QTRY_COMPARE(finished, 1);
        // Whatever was answered, the link itself stays; an agreed export writes into its
        // destination and does not put a regular file in its place.
        QVERIFY(QFileInfo(name).isSymLink());
        const QString text = ExportTest::read(destination);
        // This is the one row in which the destination may change. The output is still listed
        // under the name of the link, not under that of its destination.
        if (linkWhenAsked && overwrite) {
            QVERIFY2(text.contains(u"[DE] Hello world."_s), qPrintable(text));
            QCOMPARE(model.exportError(), std::nullopt);
            QCOMPARE(writtenNames(model), QStringList{u"notes_German.txt"_s});
            return;
        }
        // Holds for the declined link and for the swapped one alike.
        QCOMPARE(text, u"kept elsewhere"_s);
        QVERIFY(model.exportedFiles().isEmpty());
        // The swapped link ends the item with an error that says what changed, since the user did
        // agree to the export and would otherwise not learn that nothing was written.
        if (!linkWhenAsked)
            QVERIFY2(model.exportError() && model.exportError()->contains(u"is now a link to"_s),
                     qPrintable(model.exportError().value_or(QString())));
    }

    void decliningEveryQuestionStillSucceeds()
    {
        ExportRun run;
        run.addDocuments();
        // These are the names the run generates for its two documents in two languages, so each
        // item meets an existing file.
        for (const char *name :
             {"guide_French.md", "guide_German.md", "notes_French.txt", "notes_German.txt"})
            ExportTest::write(output(QString::fromUtf8(name)), "earlier export");
        ExportViewModel model(run.state);
        // The answer to one question does not carry over to the next: four items give four
        // questions.
        QCOMPARE(exportAnswering(model, folder(), false), 4);
        QVERIFY(model.exportSuccess());
        QVERIFY(model.exportedFiles().isEmpty());
        QCOMPARE(model.statusMessage(), u"Successfully exported 0 files"_s);
        QCOMPARE(model.exportProgress(), 1.0);
        for (const QString &name : folderContents(folder()))
            QCOMPARE(ExportTest::read(output(name)), u"earlier export"_s);
    }

    void aFailedItemIsReportedAndTheRunGoesOn_data()
    {
        // The text of this column steers the test: its beginning picks the kind of failure, and
        // "existing file" in it puts an earlier export in place first.
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("message");
        QTest::newRow("access lost before the write") << u"access"_s
                                                      << u"Failed to export notes.txt (DE): Failed to write "
                                                         u"file 'notes_German.txt': Security-scoped access "
                                                         u"lost. Please try exporting again."_s;
        QTest::newRow("access lost before replacing a file")
            << u"access, existing file"_s
            << u"Failed to export notes.txt (DE): Failed to write file 'notes_German.txt': Security-scoped "
               u"access "
               u"lost. Please try exporting again."_s;
        // Only the beginning of the message is compared, so the row leaves out the reason that
        // follows.
        QTest::newRow("a folder in the way")
            << u"folder"_s << u"Failed to export notes.txt (DE): Failed to write file 'notes_German.txt': "_s;
        QTest::newRow("working file without skeleton")
            << u"conversion"_s
            << u"Failed to export notes.txt (DE): The operation couldn't be completed. (XLIFFServiceError "
               u"error 3.) "
               u"The working file \u201cbare.xliff\u201d cannot be exported: it has no skeleton reference."_s;
        // Listed for its first unit, read only that far; the export reads it all and finds it cut
        // off, and the file written before stays.
        QTest::newRow("working file cut off after its first translation")
            << u"cut off, existing file"_s
            << u"Failed to export notes.txt (DE): The working file is not valid XML (line "_s;
    }
    void aFailedItemIsReportedAndTheRunGoesOn()
    {
        QFETCH(QString, failure);
        QFETCH(QString, message);
        ExportRun run;
        run.addDocuments();
        const FilePtr notes = run.state->files().first();
        const QString target = output(u"notes_German.txt"_s);
        // The folder takes the name of the output and is not empty; the entry in it shows
        // afterwards that the run removed nothing.
        if (failure == u"folder")
            QVERIFY(QDir().mkpath(QDir(target).filePath(u"kept"_s)));
        if (failure.contains(u"existing file"))
            ExportTest::write(target, "earlier export");
        // Replaces the German working file of the notes with one that has a translated unit, so
        // the pair stays listed, but no skeleton to rebuild the document from.
        if (failure == u"conversion")
            notes->xliffPaths().insert(
                Language::de, ReviewFixtures::writeWorkingFile(run.dir.filePath(u"bare.xliff"_s),
                                                               {{{u"1"_s, u"Hello"_s, u"Hallo"_s}}}));
        if (failure.startsWith(u"cut off")) {
            const QString working = notes->xliffPaths().value(Language::de).toLocalFile();
            const QByteArray whole = FileAccess::readAll(working);
            // The closing tag is 13 characters long, so if it starts at byte 200, the first 213
            // bytes are kept. The first unit stays complete and everything after it is lost.
            FileAccess::writeAtomically(working, whole.left(whole.indexOf("</trans-unit>") + 13));
        }
        ExportViewModel model(run.state);
        // The callback gets no argument, so the status line tells which item the run is at; the
        // other three items keep their access.
        const auto accessFor = [&] {
            // Access is lost for the German notes only.
            const QString status = model.statusMessage();
            return !(failure.startsWith(u"access") && status.startsWith(u"Exporting notes.txt (DE)"));
        };
        // Overwriting is agreed to wherever it is asked, so an earlier export that survives was
        // kept because of the failure and not by an answer.
        exportAnswering(model, folder(), true, accessFor);

        QVERIFY(!model.exportSuccess());
        QVERIFY(!model.isExporting());
        QVERIFY2(model.exportError() && model.exportError()->startsWith(message),
                 qPrintable(*model.exportError()));
        // The status line stays on the last item.
        QVERIFY(model.statusMessage().endsWith(u"(4 of 4)"_s));
        // A failed item moves the progress on like any other, so the bar does not stop short.
        QCOMPARE(model.exportProgress(), 1.0);
        QStringList others{u"guide_French.md"_s, u"guide_German.md"_s, u"notes_French.txt"_s};
        QStringList written = writtenNames(model);
        written.sort();
        // Sorted because the run writes in the order of its items, while the expected names are
        // alphabetical.
        QCOMPARE(written, others);
        // Whatever stood under the output's name before the run is still there, and where nothing
        // stood, no partial file is left.
        if (failure == u"folder")
            QVERIFY(QFileInfo(QDir(target).filePath(u"kept"_s)).isDir());
        else if (failure.contains(u"existing file"))
            QCOMPARE(ExportTest::read(target), u"earlier export"_s);
        else
            QVERIFY(!QFileInfo::exists(target));
    }

    void onlyTheLastFailureIsKept()
    {
        ExportRun run;
        run.addDocuments();
        ExportViewModel model(run.state);
        // Without access each of the four items fails, and each failure replaces the message of
        // the one before.
        exportAnswering(model, folder(), true, [] { return false; });
        const ExportViewModel::ExportableItem last = model.exportableItems().last();
        // The expected text is built from the last listed item, so the test does not depend on how
        // files and languages are ordered.
        QVERIFY(model.exportError()->startsWith(u"Failed to export "_s + last.file->name() + u" ("_s +
                                                Constants::rawValue(last.language).toUpper() + u"): "_s));
        QVERIFY(model.exportedFiles().isEmpty());
        QVERIFY(folderContents(folder()).isEmpty());
    }

    // The French marker in front of the text proves that the translation reached the output and
    // that the file was not merely copied.
    void eachKindIsRebuiltByItsOwnConverter_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("outputName");
        QTest::addColumn<QString>("translated");
        // The plain-text rebuild would write the catalogue back untranslated.
        QTest::newRow("string catalogue")
            << u"xcstrings"_s << u"catalogue_French.xcstrings"_s << u"[FR] Click here"_s;
        QTest::newRow("App Store field, as plain text")
            << u"appStore"_s << u"description_French.json"_s << u"[FR] A calm app."_s;
    }
    void eachKindIsRebuiltByItsOwnConverter()
    {
        QFETCH(QString, kind);
        QFETCH(QString, outputName);
        QFETCH(QString, translated);
        ExportRun run;
        const QList<Language> french{Language::fr};
        // The catalogue is added with its type given explicitly; the App Store field comes from
        // its own helper and is translated in a separate step.
        if (kind == u"xcstrings") {
            run.add(u"catalogue.xcstrings"_s, ExportRun::readFixture("jsonformats/catalogue.xcstrings"),
                    TextMimeType::xcstrings, french);
        } else {
            const FilePtr field = TranslatedFiles::appStoreField(run.dir.path(), u"description"_s,
                                                                 u"A calm app. It keeps notes."_s);
            // The callback stands in for the model: it puts the language marker in front of each
            // source text.
            TranslatedFiles::translate(field, run.dir.path(), Language::fr, [](const QString &source) {
                return ExportRun::marked(Language::fr, source);
            });
            run.state->appendFile(field);
            run.state->setSelectedLanguages({Language::fr});
        }
        ExportViewModel model(run.state);
        exportAnswering(model, folder(), true);
        // On failure the export error is printed, as it says more than the flag.
        QVERIFY2(model.exportSuccess(), qPrintable(model.exportError().value_or(QString())));
        QCOMPARE(writtenNames(model), QStringList{outputName});
        const QString text = ExportTest::read(output(outputName));
        QVERIFY2(text.contains(translated), qPrintable(text));
    }

    void confirmingWithNothingPendingChangesNothing()
    {
        ExportRun run;
        ExportViewModel model(run.state);
        QSignalSpy pending(&model, &ExportViewModel::pendingOverwriteConfirmationChanged);
        QSignalSpy error(&model, &ExportViewModel::exportErrorChanged);
        model.confirmOverwrite(true);
        // The error is already empty, so writing it again must send no signal.
        model.setExportError(std::nullopt);
        QCOMPARE(pending.count(), 0);
        QCOMPARE(error.count(), 0);
        QVERIFY(!model.isExporting());
        QCOMPARE(model.statusMessage(), QString());
    }

    // Two runs on one model, each into its own folder: the second request may neither be dropped
    // nor disturb the first.
    void aRunAskedForDuringARunWaitsItsTurn()
    {
        ExportRun run;
        run.add(u"notes.txt"_s, ExportRun::readFixture("intake/notes.txt"), std::nullopt, {Language::de});
        // The existing file makes the first run stop at its question, which keeps it open while
        // the second is asked for.
        ExportTest::write(output(u"notes_German.txt"_s), "earlier export");
        QTemporaryDir second;
        ExportViewModel model(run.state);
        QStringList ended;
        model.exportFiles(
            QUrl::fromLocalFile(folder()), [] { return true; }, [&] { ended.append(u"first"_s); });
        QVERIFY(model.pendingOverwriteConfirmation());
        model.exportFiles(
            QUrl::fromLocalFile(second.path()), [] { return true; }, [&] { ended.append(u"second"_s); });
        // The question of the first run is still the one open.
        QCOMPARE(model.pendingOverwriteConfirmation()->fileName, u"notes_German.txt"_s);
        QCOMPARE(model.statusMessage(), u"Exporting notes.txt (DE)... (1 of 1)"_s);

        model.confirmOverwrite(false);
        // Answering the first question lets the first run end and the second start. The completion
        // callbacks must come in the order of the requests.
        QTRY_COMPARE(ended, (QStringList{u"first"_s, u"second"_s}));
        QCOMPARE(ExportTest::read(output(u"notes_German.txt"_s)), u"earlier export"_s);
        // The second folder is empty, so its run writes without asking. The model now shows the
        // results of that run alone; the declined first one had written nothing.
        QCOMPARE(writtenNames(model), QStringList{u"notes_German.txt"_s});
        // Both runs use the same file name, so only the full path tells which folder the file went
        // to.
        QCOMPARE(model.exportedFiles().first().url,
                 QUrl::fromLocalFile(QDir(second.path()).filePath(u"notes_German.txt"_s)));
        QVERIFY(model.exportSuccess());
    }

    // Edits saved and still queued when the export is asked for are in what it writes, the later
    // one last.
    void aRunHoldsTheEditsSavedBeforeIt()
    {
        ExportRun run;
        const FilePtr notes = run.add(u"notes.txt"_s, ExportRun::readFixture("intake/notes.txt"), std::nullopt,
                                      {Language::de});
        const QUrl workingFile = notes->xliffPaths().value(Language::de);
        const XLIFFTranslationUnit first = XLIFFDocument::read(workingFile).files.first().body.translationUnits.first();
        // Names the unit by its id, document, language and working file, which is what the review
        // needs to save an edit.
        const UnifiedReviewViewModel::EditorUnit unit{first.id, notes, Language::de, workingFile};
        UnifiedReviewViewModel review(run.state);
        ExportViewModel model(run.state);

        // Holds back the queued writes, so that both saves are still waiting when the export is
        // asked for.
        HeldWrites held;
        const UnifiedReviewViewModel::Save earlier = review.saveTranslation(unit, u"Erste Fassung."_s);
        const UnifiedReviewViewModel::Save later = review.saveTranslation(unit, u"Zweite Fassung."_s);
        bool finished = false;
        model.exportFiles(QUrl::fromLocalFile(folder()), [] { return true; }, [&] { finished = true; });
        // Gives an export that did not wait for the saves the chance to run and be caught by the
        // next two checks.
        QCoreApplication::processEvents();
        QVERIFY(!finished);
        QVERIFY(model.exportedFiles().isEmpty());
        held.release();

        QTRY_VERIFY(finished);
        // The end of the export must come after both saves, not just after the first.
        QVERIFY(earlier.isFinished() && later.isFinished());
        QCOMPARE(model.exportError(), std::nullopt);
        QCOMPARE(writtenNames(model), QStringList{u"notes_German.txt"_s});
        const QString text = ExportTest::read(output(u"notes_German.txt"_s));
        // Both edits go to the same unit, so the output may hold only the later text; the earlier
        // one would mean the saves were applied out of order or only in part.
        QVERIFY2(text.contains(u"Zweite Fassung."_s), qPrintable(text));
        QVERIFY2(!text.contains(u"Erste Fassung."_s), qPrintable(text));
    }

    void aQuestionLeftOpenEndsWithTheModel()
    {
        ExportRun run;
        run.add(u"notes.txt"_s, ExportRun::readFixture("intake/notes.txt"), std::nullopt, {Language::de});
        ExportTest::write(output(u"notes_German.txt"_s), "earlier export");
        // Declared outside the inner block, so that this copy of the continuation outlives the
        // model it came from.
        std::function<void(bool)> continuation;
        bool finished = false;
        {
            ExportViewModel model(run.state);
            model.exportFiles(
                QUrl::fromLocalFile(folder()), [] { return true; }, [&] { finished = true; });
            QVERIFY(model.pendingOverwriteConfirmation());
            continuation = model.pendingOverwriteConfirmation()->continuation;
        }
        // The model is gone by now, so the late answer has nothing to continue: no file may be
        // written and the completion callback may not be called.
        continuation(true);
        QVERIFY(!finished);
        QCOMPARE(ExportTest::read(output(u"notes_German.txt"_s)), u"earlier export"_s);
    }
};

// Unlike the guiless variant, this macro creates a GUI or widgets application when the matching Qt
// module is linked.
QTEST_MAIN(TestExportViewModel)
#include "tst_ExportViewModel.moc"
