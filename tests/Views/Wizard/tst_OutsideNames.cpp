/*
 * Checks how file names from outside appear across the wizard: control characters replaced,
 * same-named files told apart, long names cut in the middle, and the line about refused files
 * cleared in time. Most tests write real files to a scratch folder, pass them through a fixed
 * picker into the intake's view model and wizard state, and read the names back from the labels on
 * screen. The same-name test carries its files on through translation into the review and export
 * models. Intake and loading finish later, so results are awaited before they are compared.
 */
#include "Drellin/App/AppTheme.h"
#include "Drellin/Models/WizardState.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Drellin/Utilities/ShownName.h"
#include "Drellin/ViewModels/ReviewTranslationExportItem.h"
#include "Drellin/ViewModels/ReviewTranslationsViewModel.h"
#include "Drellin/ViewModels/UnifiedReviewViewModel.h"
#include "Drellin/ViewModels/Wizard/FileSelectionViewModel.h"
#include "Drellin/ViewModels/Wizard/TranslateWizardViewModel.h"
#include "Drellin/Views/Components/Theme.h"
#include "Drellin/Views/MainWindow.h"
#include "Drellin/Views/Wizard/ExportCard.h"
#include "Drellin/Views/Wizard/FileSelectionAndConfigurationView.h"
#include "Drellin/Views/Wizard/OverwriteQuestion.h"
#include "Drellin/Views/Wizard/TranslationWizard.h"

#include "support/ScratchFolder.h"
#include "support/ScriptedSetupClient.h"
#include "support/TranslatedFiles.h"
#include "support/WizardTestSupport.h"

#include <QLabel>
#include <QtTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// A name that reverses its own end: shown raw it reads "invoicedm.txt".
const QString reversedName = u"invoice\u202Etxt.md"_s;
const QString twoLineName = u"two\nlines.txt"_s;

// Collects the full text of each file row, not the shortened form that a narrow row may paint. The
// list is sorted so that comparisons do not depend on the order of the child widgets, which means
// expected lists must be written in sorted order too.
QStringList shownFileNames(QWidget *screen)
{
    QStringList names;
    for (ElidedLabel *label : screen->findChildren<ElidedLabel *>(u"fileName"_s))
        names.append(label->text());
    names.sort();
    return names;
}

// Gives null when the screen has no such label. The label belongs to its page, so it is looked up
// afresh each time instead of being kept across steps.
QLabel *refusalLine(QWidget *screen)
{
    return screen->findChild<QLabel *>(u"refusedFilesLine"_s);
}

// A named pipe has a path like a file but is not a regular file, which gives the tests a pick that
// the intake refuses. QVERIFY returns from this helper only, so callers must check
// currentTestFailed() before they go on.
void makePipe(const QString &path)
{
    QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
}

} // namespace

class TestOutsideNames : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        AppTheme::apply(*qApp);
        WizardTestSupport::skipTours();
    }

    void namesAreShownOnOneLineInTheirOwnOrder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << u"notes.txt"_s << u"notes.txt"_s;
        // Hebrew letters run right to left by their own nature, without a control character, so
        // the name must come through unchanged.
        QTest::newRow("right-to-left letters stay")
            << u"\u05E9\u05DC\u05D5\u05DD.md"_s << u"\u05E9\u05DC\u05D5\u05DD.md"_s;
        QTest::newRow("override") << reversedName << u"invoice\uFFFDtxt.md"_s;
        // U+2067 opens a right-to-left isolate and U+200F is an invisible right-to-left mark. Both
        // change the order of the text around them without being seen.
        QTest::newRow("isolate and mark") << u"a\u2067b\u200F.txt"_s << u"a\uFFFDb\uFFFD.txt"_s;
        QTest::newRow("line feed") << twoLineName << u"two\uFFFDlines.txt"_s;
        // Each character is replaced one for one, so the carriage return and tab side by side give
        // two replacement marks, not one. U+2028 and U+2029 are the Unicode line and paragraph
        // separators, which can break a line just as a line feed does.
        QTest::newRow("carriage return, tab, separators")
            << u"a\r\tb\u2028c\u2029.txt"_s << u"a\uFFFD\uFFFDb\uFFFDc\uFFFD.txt"_s;
    }

    void namesAreShownOnOneLineInTheirOwnOrder()
    {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        QCOMPARE(ShownName::of(name), shown);
    }

    // The intake rows, the refusal line and the overwrite question each show the names
    // neutralised: one line each, the real extension last.
    void intakeShowsOutsideNamesNeutralised()
    {
        ScratchFolder folder;
        const QUrl reversed = folder.write(reversedName, "Pay by Friday.\n");
        const QUrl twoLines = folder.write(twoLineName, "Hello.\n");
        const QString pipe = folder.filePath(u"pipe\u202Etxt.md"_s);
        makePipe(pipe);
        if (QTest::currentTestFailed())
            return;

        // The model points at the state and the screen at the model, so they are declared in this
        // order and destroyed in reverse.
        WizardState state;
        FileSelectionViewModel model(&state);
        auto picker =
            std::make_shared<FixedFilePicker>(QList<QUrl>{reversed, twoLines, QUrl::fromLocalFile(pipe)});
        FileSelectionAndConfigurationView screen(&model, picker);
        screen.resize(900, 700);
        screen.show();
        model.setShowImporter(true);
        // Three paths are picked and two become files; the pipe is left to the refusal line
        // checked below.
        QTRY_COMPARE(state.files().size(), 2);
        QTRY_COMPARE(shownFileNames(&screen),
                     (QStringList{u"invoice\uFFFDtxt.md"_s, u"two\uFFFDlines.txt"_s}));
        // A label that broke the name at its line feed would ask for at least two line heights.
        for (ElidedLabel *label : screen.findChildren<ElidedLabel *>(u"fileName"_s))
            QVERIFY(label->sizeHint().height() < 2 * label->fontMetrics().height());

        QLabel *refusal = refusalLine(&screen);
        QTRY_VERIFY(refusal->isVisible());
        // The closing quote is part of the match, so the shown name must end in its real
        // extension, with nothing after it.
        QVERIFY2(refusal->text().contains(u"pipe\uFFFDtxt.md\""_s), qPrintable(refusal->text()));
        QVERIFY(!refusal->text().contains(QChar(0x202E)));
        WizardTestSupport::grab(&screen, u"outside-names-intake"_s);

        OverwriteQuestion question({twoLineName, {}, {}}, nullptr);
        QVERIFY2(question.text().contains(u"\"two\uFFFDlines.txt\""_s), qPrintable(question.text()));
        // Only the wording is neutralised. fileName() still gives the name with its line feed, as
        // it was passed in.
        QCOMPARE(question.fileName(), twoLineName);
    }

    // Two documents of one name are told apart by the same name wherever the run shows them: the
    // intake, the review's sidebar and preview, and, with the language added, the export.
    void sameNamedDocumentsHaveOneNameEverywhere()
    {
        ScratchFolder folder;
        // Two files can share the name README.md only in different folders, and the folder name is
        // what tells them apart later.
        QVERIFY(QDir(folder.path()).mkpath(u"guide"_s) && QDir(folder.path()).mkpath(u"api"_s));
        const QUrl guide = folder.write(u"guide/README.md"_s, "# Guide\n\nRead me first.\n");
        const QUrl api = folder.write(u"api/README.md"_s, "# API\n\nCall it.\n");
        // The space in "README (api).md" sorts before the dot in "README.md".
        const QStringList expected{u"README (api).md"_s, u"README.md"_s}; // sorted

        WizardState state;
        FileSelectionViewModel model(&state);
        FileSelectionAndConfigurationView screen(&model,
                                                 std::make_shared<FixedFilePicker>(QList<QUrl>{guide, api}));
        screen.resize(900, 700);
        screen.show();
        model.setShowImporter(true);
        QTRY_COMPARE(state.files().size(), 2);
        QTRY_COMPARE(shownFileNames(&screen), expected);
        WizardTestSupport::grab(&screen, u"same-names-intake"_s);

        // The review and the export work on translated documents, so each file gets a French
        // version in which every source text is prefixed with "[FR] ".
        for (const FilePtr &file : state.files())
            TranslatedFiles::translate(file, folder.path(), Constants::Language::fr,
                                       [](const QString &source) -> QString { return u"[FR] "_s + source; });
        state.setSelectedLanguages({Constants::Language::fr});
        // The review models share ownership of their state, while the intake used a plain pointer
        // to a local one. The second state takes over the same file objects, so all the screens
        // speak of the same two documents.
        auto shared = std::make_shared<WizardState>();
        shared->setFiles(state.files());
        shared->setSelectedLanguages(state.selectedLanguages());
        UnifiedReviewViewModel review(shared);
        review.loadUnits();
        QTRY_VERIFY(!review.isLoadingUnits());
        QStringList sidebar;
        for (const SidebarItem &item : review.sidebarItems()) {
            // The sidebar mixes file headers with other items, for which fileHeader() gives null.
            if (const SidebarItem::FileHeader *header = item.fileHeader())
                sidebar.append(header->shownName);
        }
        sidebar.sort();
        QCOMPARE(sidebar, expected);
        // Index 1 is the api file, picked second. The first of the two keeps its plain name and
        // the later one carries its folder.
        review.selectFile(*state.files().at(1));
        QCOMPARE(review.previewDisplayName(), u"README (api).md"_s);

        ReviewTranslationsViewModel exports(shared, {});
        exports.loadUnits();
        QTRY_COMPARE(exports.exportItems().size(), 2);
        QStringList exported;
        for (const ReviewTranslationExportItem &item : exports.exportItems())
            exported.append(item.displayName());
        exported.sort();
        // The language goes after the folder and before the extension: "README", " (api)",
        // "_French", ".md".
        QCOMPARE(exported, (QStringList{u"README (api)_French.md"_s, u"README_French.md"_s}));
    }

    // A name too long for its place is cut in the middle: its end, and so its kind, stays.
    void aLongNameKeepsItsExtension()
    {
        const auto file =
            std::make_shared<File>(u"quarterly-report-for-the-board-of-directors-final-version-two.md"_s,
                                   QUrl::fromLocalFile(u"/nowhere/quarterly.md"_s));
        ExportCard card(ReviewTranslationExportItem(u"item"_s, file, Constants::Language::de, 3));
        card.resize(480, card.sizeHint().height());
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        auto *title = card.findChild<ElidedLabel *>(u"exportCardTitle"_s);
        QVERIFY(title);
        const QString shown = title->shownText();
        // U+2026 is the ellipsis. Finding it while the text still ends in ".md" shows that the cut
        // was made before the extension.
        QVERIFY2(shown.contains(QChar(0x2026)) && shown.endsWith(u".md"_s), qPrintable(shown));
        WizardTestSupport::grab(&card, u"outside-names-long-name"_s);

        // The intake row too, at the window's narrowest.
        ScratchFolder folder;
        WizardState state;
        FileSelectionViewModel model(&state);
        FileSelectionAndConfigurationView screen(&model, std::make_shared<FixedFilePicker>(QList<QUrl>{}));
        screen.resize(1120, 600);
        screen.show();
        QVERIFY(WizardTestSupport::takeIn(
            model, {folder.write(u"quarterly-report-for-the-board-of-directors-final-version-two-"
                                 u"with-the-corrections-of-march-and-the-appendix-and-the-index-of-names-and-places.md"_s,
                                 "Hello.\n")}));
        ElidedLabel *name = nullptr;
        // The row appears only after the file is taken in, so the lookup is repeated inside the
        // wait. The assignment comes first, and the null check keeps isVisible() from being called
        // too early.
        QTRY_VERIFY((name = screen.findChild<ElidedLabel *>(u"fileName"_s)) && name->isVisible());
        // Until the row has its final width the name may still be whole, so the test waits for the
        // shown text to differ from the full one.
        QTRY_VERIFY(name->shownText() != name->text());
        QVERIFY2(name->shownText().contains(QChar(0x2026)) && name->shownText().endsWith(u".md"_s),
                 qPrintable(name->shownText()));
        QVERIFY(name->geometry().right() < screen.width());
        WizardTestSupport::grab(&screen, u"outside-names-long-name-intake"_s);
    }

    // What one pick refused is not told again once the user goes on: after adding App Store
    // texts, after removing a file, or after moving to the next step and back.
    void refusalLineClearsWhenTheUserGoesOn()
    {
        ScratchFolder folder;
        const QUrl notes = folder.write(u"notes.txt"_s, "Hello.\n");
        const QString pipe = folder.filePath(u"pipe.txt"_s);
        makePipe(pipe);
        if (QTest::currentTestFailed())
            return;
        // Every use of this picker returns one good file and one pipe, so each pick both adds a
        // file and brings up the refusal line.
        auto picker = std::make_shared<FixedFilePicker>(QList<QUrl>{notes, QUrl::fromLocalFile(pipe)});

        {
            WizardState state;
            FileSelectionViewModel model(&state);
            FileSelectionAndConfigurationView screen(&model, picker);
            screen.show();
            model.setShowImporter(true);
            QTRY_VERIFY(refusalLine(&screen)->isVisible());
            model.startAppStoreConnectImport();
            model.setAppStoreDescription(u"An app."_s);
            model.setAppStoreKeywords(u"app"_s);
            model.setAppStorePromotionalText(u"New."_s);
            model.confirmAppStoreConnectInput();
            // The pick gave one file, so a count above one proves that the App Store texts were
            // added.
            QVERIFY(state.files().size() > 1);
            QVERIFY(!refusalLine(&screen)->isVisible());
            // The message is gone altogether, not merely empty, so the model and the label agree.
            QCOMPARE(model.refusedFilesMessage(), std::nullopt);

            // Adding the texts has already cleared the line, so a second pick brings it back
            // before removal is tried.
            model.setShowImporter(true);
            QTRY_VERIFY(refusalLine(&screen)->isVisible());
            model.removeFile(state.files().first()->id());
            QVERIFY(!refusalLine(&screen)->isVisible());
        }

        // Moving between steps needs the whole wizard, so the last case runs in the main window
        // with the same picker.
        MainWindow window(std::make_unique<ScriptedSetupClient>(false, QStringList{}), picker);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        TranslationWizard *wizard = window.wizard();
        WizardTestSupport::click(wizard->currentPage()->findChild<QAbstractButton *>(u"uploadFilesCard"_s));
        QTRY_COMPARE(wizard->state()->files().size(), 1);
        QTRY_VERIFY(refusalLine(wizard->currentPage())->isVisible());
        auto *continueButton = wizard->findChild<QAbstractButton *>(u"continueButton"_s);
        WizardTestSupport::click(continueButton);
        QTRY_COMPARE(wizard->findChild<TranslateWizardViewModel *>()->currentStep(),
                     Constants::WizardStep::languages);
        WizardTestSupport::click(wizard->findChild<QAbstractButton *>(u"backButton"_s));
        QTRY_VERIFY(refusalLine(wizard->currentPage()) != nullptr);
        // isHidden() is true only if the label itself was hidden. isVisible() would also be false
        // merely because the page around it was not showing yet.
        QVERIFY(refusalLine(wizard->currentPage())->isHidden());
        WizardTestSupport::grab(&window, u"outside-names-refusal-after-going-back"_s);
    }
};

QTEST_MAIN(TestOutsideNames)
#include "tst_OutsideNames.moc"
