// What the export step asks before it writes where something of the same name is: one question
// that says all the user must know (the file is there, or the name is a link and where it leads,
// and what of the export is not translated), and a write that goes through a link only when the
// user agreed to that link.
#include "Drellin/App/AppTheme.h"
#include "Drellin/Models/XLIFFDocument.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Drellin/Views/Components/ActivityIndicator.h"
#include "Drellin/Views/Wizard/ExportErrorSheet.h"

#include "support/BlockedPool.h"
#include "support/WizardTestSupport.h"

#include "Views/Wizard/ExportFixture.h"

#include <QApplication>

using namespace Qt::StringLiterals;
using Constants::Language;
using namespace ExportTest;

namespace {

// The path a question shows between the quotes after `before`: the whole path, or its start and
// end around an ellipsis.
bool showsPath(const QString &text, const QString &before, const QString &path)
{
    const qsizetype start = text.indexOf(before);
    if (start < 0)
        return false;
    const qsizetype from = start + before.size();
    const QString shown = text.mid(from, text.indexOf(u'"', from) - from);
    if (shown == path)
        return true;
    const qsizetype cut = shown.indexOf(QChar(0x2026));
    return cut > 0 && path.startsWith(shown.left(cut)) && path.endsWith(shown.mid(cut + 1)) &&
           shown.mid(cut + 1).size() > 1;
}

// Takes the translation of the unit of that source out of the working file, as a failed request
// leaves it.
void leaveUntranslated(const QUrl &workingFile, const QString &source)
{
    XLIFFDocument document = XLIFFDocument::read(workingFile);
    for (XLIFFTranslationUnit &unit : document.files.first().body.translationUnits) {
        if (unit.source == source)
            unit.target.reset();
    }
    FileAccess::writeAtomically(workingFile.toLocalFile(), document.xmlData());
}

} // namespace

class TestExportOntoExisting : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_folder;
    QTemporaryDir m_elsewhere;

private Q_SLOTS:
    void initTestCase() { AppTheme::apply(*qApp); }

    void init()
    {
        startAfresh(m_folder);
        QDir(m_elsewhere.path()).removeRecursively();
        QDir().mkpath(m_elsewhere.path());
    }

    // release-notes.txt in French, its second sentence failed or not, exported where a file or
    // a link of its name is.
    void aDocumentAsksOnceBeforeWritingWhereItsNameIs_data()
    {
        QTest::addColumn<bool>("incomplete");
        QTest::addColumn<QString>("there");
        QTest::addColumn<bool>("agree");
        QTest::newRow("incomplete over a file, overwrite") << true << u"file"_s << true;
        QTest::newRow("incomplete over a file, cancel") << true << u"file"_s << false;
        QTest::newRow("link, written through") << false << u"link"_s << true;
        QTest::newRow("link, cancel") << false << u"link"_s << false;
        QTest::newRow("link to no file yet, written through") << false << u"dangling link"_s << true;
        QTest::newRow("incomplete over a link, written through") << true << u"link"_s << true;
        QTest::newRow("a file when asked, a link when answered") << false << u"file, then a link"_s << true;
    }
    void aDocumentAsksOnceBeforeWritingWhereItsNameIs()
    {
        QFETCH(bool, incomplete);
        QFETCH(QString, there);
        QFETCH(bool, agree);
        ExportRun run;
        const FilePtr notes = TranslatedFiles::source(run.dir.path(), u"release-notes.txt"_s,
                                                      "First note. Second note. Third note.", std::nullopt);
        TranslatedFiles::translate(notes, run.dir.path(), Language::fr, [](const QString &source) {
            return ExportRun::marked(Language::fr, source);
        });
        if (incomplete)
            leaveUntranslated(notes->xliffPaths().value(Language::fr), u"Second note."_s);
        run.state->appendFile(notes);
        run.state->setSelectedLanguages({Language::fr});
        useExportFolder(m_folder.path());

        const QString name = u"release-notes_French.txt"_s;
        const QString path = QDir(m_folder.path()).filePath(name);
        const QString destination = QDir(m_elsewhere.path()).filePath(u"notes-fr.txt"_s);
        const bool link = there == u"link" || there == u"dangling link";
        if (there != u"dangling link")
            write(link ? destination : path, "earlier export");
        if (link)
            QVERIFY(QFile::link(destination, path));

        ExportScreen screen(run);
        QTRY_COMPARE(screen.view.exportItems().size(), 1);
        ExportCard *row = card(screen.view, name);
        QVERIFY(row);
        QCOMPARE(row->item().isComplete(), !incomplete);
        WizardTestSupport::click(action(row, u"exportButton"_s));

        // One question, naming all of it.
        QMessageBox *question = askedBox(screen.view, u"overwriteQuestion"_s);
        QVERIFY(question);
        QVERIFY(!openBox(screen.view, u"incompleteTranslationQuestion"_s));
        QCOMPARE(question->windowTitle(), incomplete ? u"Export Incomplete Translation?"_s
                                          : link     ? u"File Is a Link"_s
                                                     : u"File Already Exists"_s);
        const QString notTranslated =
            u"Not all of the French document is translated. What is not would stay in "
            u"English (U.S.):\n\u201Crelease-notes.txt\u201D: 1 of 3 units not "
            u"translated\n\n"_s;
        QCOMPARE(question->text().startsWith(notTranslated), incomplete);
        if (link) {
            QVERIFY2(showsPath(question->text(), u"The file \"release-notes_French.txt\" is a link to \""_s,
                               destination),
                     qPrintable(question->text()));
            QVERIFY2(question->text().endsWith(u"\". Do you want to write the export there?"_s),
                     qPrintable(question->text()));
        } else {
            QCOMPARE(question->text(),
                     (incomplete ? notTranslated : QString()) +
                         u"The file \"release-notes_French.txt\" already exists. Do you want "
                         u"to overwrite it?"_s);
        }
        const QString risky = link ? u"Write Through Link"_s : u"Overwrite"_s;
        if (incomplete && agree)
            WizardTestSupport::grabWithDialog(&screen.view, question,
                                              u"export-incomplete-over-"_s + (link ? u"link"_s : u"file"_s));
        if (there == u"file, then a link") {
            QVERIFY(QFile::remove(path));
            write(destination, "earlier export");
            QVERIFY(QFile::link(destination, path));
        }
        press(question, agree ? risky : u"Cancel"_s);
        QTRY_VERIFY(!screen.view.isExporting(row->item().id()));

        const QString id = row->item().id();
        if (there == u"file, then a link") {
            // The user agreed to replace a file, not to write where a link leads.
            QTRY_VERIFY(screen.view.errorSheet());
            QVERIFY2(screen.view.exportErrorMessage()->contains(u"is now a link to"_s),
                     qPrintable(*screen.view.exportErrorMessage()));
            QVERIFY(!screen.view.exportedFile(id));
            QCOMPARE(read(destination), u"earlier export"_s);
            QVERIFY(QFileInfo(path).isSymLink());
            // Return answers the sheet, as OK does.
            WizardTestSupport::pressReturn(screen.view.errorSheet());
            QVERIFY(!screen.view.errorSheet());
            return;
        }
        const QString written = link ? destination : path;
        if (!agree) {
            QVERIFY(!screen.view.exportedFile(id));
            QCOMPARE(read(written), u"earlier export"_s);
            QCOMPARE(actionText(action(row, u"exportButton"_s)), u"Export"_s);
            return;
        }
        QTRY_VERIFY(screen.view.exportedFile(id));
        QVERIFY(!screen.view.exportErrorMessage());
        const QString text = read(written);
        QVERIFY2(text.contains(u"[FR] First note."_s) && text.contains(u"[FR] Third note."_s),
                 qPrintable(text));
        // The question said so: what the run did not translate is there in English.
        QVERIFY2((text.contains(u"Second note."_s) && !text.contains(u"[FR] Second note."_s)) == incomplete,
                 qPrintable(text));
        // A link stays a link: the folder holds it, and the file it leads to holds the export.
        QCOMPARE(QFileInfo(path).isSymLink(), link);
        QCOMPARE(QDir(m_folder.path()).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot),
                 QStringList{name});
    }

    // App Store texts not wholly translated, saved where an earlier file of them is: one question
    // says both, and the file is written once it is answered.
    void anIncompleteListingOverAFileAsksOnce()
    {
        useExportFolder(m_folder.path());
        const QString target = QDir(m_folder.path()).filePath(u"App Store Metadata_German.json"_s);
        write(target, "{}");
        ExportRun run;
        run.addHalfTranslatedDescription();
        ExportScreen screen(run);
        QTRY_COMPARE(screen.view.exportItems().size(), 1);
        ExportCard *row = card(screen.view, u"App Store Metadata"_s);
        QVERIFY(row);

        WizardTestSupport::click(action(row, u"exportAsFileButton"_s));
        QMessageBox *question = askedBox(screen.view, u"overwriteQuestion"_s);
        QVERIFY(question);
        QVERIFY(!openBox(screen.view, u"incompleteTranslationQuestion"_s));
        QCOMPARE(question->windowTitle(), u"Export Incomplete Translation?"_s);
        QCOMPARE(
            question->text(),
            u"Not all of the German App Store text is translated:\n\u201Cdescription.json\u201D: 1 of 2 units not "
            u"translated; it would be saved in English (U.S.)\n\nThe file \"App Store Metadata_German.json\" "
            u"already exists. Do you want to overwrite it?"_s);
        WizardTestSupport::grabWithDialog(&screen.view, question, u"export-incomplete-listing-over-file"_s);
        press(question, u"Overwrite"_s);
        QTRY_COMPARE(screen.view.exportedFile(row->item().id()),
                     std::optional<QUrl>(QUrl::fromLocalFile(target)));
        QVERIFY(!openBox(screen.view, u"overwriteQuestion"_s));
        QVERIFY(!openBox(screen.view, u"incompleteTranslationQuestion"_s));
        QVERIFY(read(target).contains(ExportRun::marked(Language::de, u"A great app."_s)));
    }

    // The export folder is looked at off the window's thread before anything is written: with
    // the threads that look at it held, as by a network share that does not answer, the press
    // leaves the window answering and the row working, and the question comes once it answers.
    void aSlowFolderLeavesTheRowWorking_data()
    {
        QTest::addColumn<bool>("appStore");
        QTest::newRow("a document") << false;
        QTest::newRow("App Store texts as a file") << true;
    }
    void aSlowFolderLeavesTheRowWorking()
    {
        QFETCH(bool, appStore);
        useExportFolder(m_folder.path());
        ExportRun run;
        QString name = u"App Store Metadata_German.json"_s;
        if (appStore) {
            run.addAppStoreTexts();
        } else {
            run.add(u"notes.txt"_s, ExportRun::readFixture("intake/notes.txt"), std::nullopt, {Language::de});
            name = u"notes_German.txt"_s;
        }
        const QString target = QDir(m_folder.path()).filePath(name);
        write(target, "earlier export");
        ExportScreen screen(run);
        QTRY_COMPARE(screen.view.exportItems().size(), 1);
        ExportCard *row = card(screen.view, appStore ? u"App Store Metadata"_s : name);
        QVERIFY(row);
        const QString button = appStore ? u"exportAsFileButton"_s : u"exportButton"_s;
        {
            BlockedPool folder(exportFolderThread(m_folder.path()));
            WizardTestSupport::click(action(row, button));
            QCoreApplication::processEvents();
            QVERIFY(!openBox(screen.view, u"overwriteQuestion"_s));
            QVERIFY(screen.view.isExporting(row->item().id()));
            QVERIFY(action(row, button)->findChild<ActivityIndicator *>());
        }
        press(askedBox(screen.view, u"overwriteQuestion"_s), u"Overwrite"_s);
        QTRY_COMPARE(screen.view.exportedFile(row->item().id()), std::optional<QUrl>(QUrl::fromLocalFile(target)));
        QVERIFY(read(target) != u"earlier export"_s);
    }
};

QTEST_MAIN(TestExportOntoExisting)
#include "tst_ExportOntoExisting.moc"
