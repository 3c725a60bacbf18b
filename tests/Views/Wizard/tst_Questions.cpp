// Every question asked before work can be lost, opened the way the user opens it: the safe
// answer is the default button, and both Return and Escape give it and leave the work as it was.
#include "Drellin/App/AppTheme.h"
#include "Drellin/Services/GlossaryManager.h"
#include "Drellin/ViewModels/TranslationViewModel.h"
#include "Drellin/ViewModels/Wizard/TranslateWizardViewModel.h"
#include "Drellin/ViewModels/WorkingFileBuilds.h"
#include "Drellin/Views/Components/ScaleButton.h"
#include "Drellin/Views/MainWindow.h"
#include "Drellin/Views/Settings/GlossaryEditorView.h"
#include "Drellin/Views/Settings/GlossaryEntryRow.h"
#include "Drellin/Views/Settings/SettingsView.h"
#include "Drellin/Views/Wizard/LanguageSelectionView.h"
#include "Drellin/Views/Wizard/TranslationView.h"
#include "Drellin/Views/Wizard/TranslationWizard.h"

#include "CoveringScreens.h"
#include "ExportFixture.h"
#include "ViewModels/ScriptedParlvane.h"
#include "Views/Wizard/WizardAtRun.h"
#include "support/ScriptedSetupClient.h"
#include "support/WizardTestSupport.h"
#include "support/WorkingFileFixtures.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
using Constants::Language;
using Constants::WizardStep;
using WizardTestSupport::click;

namespace {

// A question on screen, what it stands over, and whether the work it guards is still there.
struct AskedQuestion : ScreenHosts
{
    // Looks the box up afresh at each call. Null means that it has not appeared yet or that it is
    // gone, and the test waits for both.
    std::function<QMessageBox *()> question;
    // May be left empty, as clearTheTranslationMemory leaves it. The test looks before it calls,
    // since calling an empty std::function throws.
    std::function<bool()> workKept;
};

// Here the work is lost once the view emits restartRequested, so the number of times it was
// emitted tells whether the work was kept.
AskedQuestion startNewTranslation()
{
    AskedQuestion asked;
    auto run = asked.kept(std::make_shared<ExportRun>());
    run->addDocuments();
    auto screen = asked.kept(std::make_shared<ExportScreen>(*run));
    // The count is shared because the connection and workKept both use it after this function has
    // returned; a local int would be gone by then.
    auto restarts = asked.kept(std::make_shared<int>(0));
    QObject::connect(&screen->view, &ExportSummaryView::restartRequested, [restarts] { ++*restarts; });
    click(screen->view.findChild<QAbstractButton *>(u"startNewTranslation"_s));
    asked.question = [screen] { return screen->view.findChild<QMessageBox *>(u"restartQuestion"_s); };
    asked.workKept = [restarts] { return *restarts == 0; };
    return asked;
}

// Puts a file under the name that the guide's German export will take, then presses that card's
// export button, so the export meets a name already in use.
AskedQuestion overwriteAFile()
{
    AskedQuestion asked;
    auto folder = asked.kept(std::make_shared<QTemporaryDir>());
    ExportTest::useExportFolder(folder->path());
    const QString existing = QDir(folder->path()).filePath(u"guide_German.md"_s);
    ExportTest::write(existing, "earlier export");
    auto run = asked.kept(std::make_shared<ExportRun>());
    run->addDocuments();
    auto screen = asked.kept(std::make_shared<ExportScreen>(*run));
    // If the four items do not appear in time, nothing is pressed, and the test fails where it
    // waits for the question, not here on a card that is missing.
    if (QTest::qWaitFor([screen] { return screen->view.exportItems().size() == 4; }))
        click(ExportTest::action(ExportTest::card(screen->view, u"guide_German.md"_s), u"exportButton"_s));
    asked.question = [screen] { return screen->view.findChild<QMessageBox *>(u"overwriteQuestion"_s); };
    // The text is compared, not just the file's existence, because a file of this name would be
    // there after an overwrite too.
    asked.workKept = [existing] { return ExportTest::read(existing) == u"earlier export"_s; };
    return asked;
}

AskedQuestion leaveTheReview()
{
    AskedQuestion asked;
    auto w = asked.kept(std::make_shared<WizardAtRun>());
    w->wizard()->wizardViewModel()->setCurrentStep(WizardStep::review);
    click(w->wizard()->findChild<QAbstractButton *>(u"backButton"_s));
    asked.question = [w] { return w->wizard()->findChild<QMessageBox *>(u"leaveReviewAlert"_s); };
    asked.workKept = [w] { return w->wizard()->wizardViewModel()->currentStep() == WizardStep::review; };
    return asked;
}

// French is among the languages of the run, so a click on its item would take it out of the
// selection. The work is kept as long as the state still has it.
AskedQuestion removeATranslatedLanguage()
{
    AskedQuestion asked;
    auto w = asked.kept(std::make_shared<WizardAtRun>());
    w->wizard()->wizardViewModel()->setCurrentStep(WizardStep::languages);
    // Null if the wizard shows another page. Then nothing is clicked and the wait for the question
    // fails.
    auto *screen = qobject_cast<LanguageSelectionView *>(w->wizard()->currentPage());
    if (screen)
        click(screen->itemFor(Language::fr));
    asked.question = [w] { return w->wizard()->findChild<QMessageBox *>(u"removeTranslationsAlert"_s); };
    asked.workKept = [w] { return w->wizard()->state()->selectedLanguages().contains(Language::fr); };
    return asked;
}

AskedQuestion cancelTheTranslation()
{
    AskedQuestion asked;
    auto s = TranslatingScreen::started(asked);
    if (s->running)
        click(s->view->findChild<QAbstractButton *>(u"cancelButton"_s));
    asked.question = [s] { return s->view->findChild<QMessageBox *>(u"cancelTranslationAlert"_s); };
    // Both are needed: no cancel was counted, and the model is still translating under the
    // question.
    asked.workKept = [s] { return s->cancels == 0 && s->model->isTranslating(); };
    return asked;
}

// Sets no workKept, so for this question the test checks the title, the default button and the
// answer alone.
AskedQuestion clearTheTranslationMemory()
{
    AskedQuestion asked;
    auto view = asked.kept(
        std::make_shared<SettingsView>(Settings::shared(), std::make_shared<PresetFolderChooser>(QString())));
    view->show();
    click(view->findChild<ScaleButton *>(u"clearMemoryButton"_s));
    asked.question = [view] { return view->clearConfirmation(); };
    return asked;
}

AskedQuestion deleteAGlossaryTerm()
{
    AskedQuestion asked;
    auto folder = asked.kept(std::make_shared<QTemporaryDir>());
    // The glossary lives in a temporary folder of this question's own, so a wrong answer could
    // delete nothing but the term added here.
    auto manager = asked.kept(std::make_shared<GlossaryManager>(folder->filePath(u"glossary.json"_s)));
    Glossary glossary;
    GlossaryEntry cart;
    cart.sourceTerm = u"Cart"_s;
    glossary.entries = {cart};
    // Saved before the editor is made, so that the editor has a row whose delete button can be
    // pressed.
    manager->saveGlossary(glossary);
    auto editor =
        asked.kept(std::make_shared<GlossaryEditorView>(Constants::allLanguages(), nullptr, manager.get()));
    editor->show();
    if (!editor->shownRows().isEmpty())
        click(editor->shownRows().first()->findChild<ScaleButton *>(u"deleteTermButton"_s));
    asked.question = [editor] { return editor->findChild<QMessageBox *>(u"deleteEntryAlert"_s); };
    // Loads the glossary again through the manager, so it sees what was stored and not what the
    // editor shows.
    asked.workKept = [manager] { return manager->loadGlossary().entries.size() == 1; };
    return asked;
}

using Asker = AskedQuestion (*)();

} // namespace

// Lets the function pointer be a column of the test data. The macro specialises a Qt template, so
// it stands outside the unnamed namespace.
Q_DECLARE_METATYPE(Asker)

class TestQuestions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        AppTheme::apply(*qApp);
        WizardTestSupport::skipTours();
    }

    // QtTest runs this before each data row, so it comes before the row's question is opened;
    // overwriteAFile then sets an export folder of its own.
    void init() { ExportTest::startAfresh(m_folder); }

    // Seven questions with two keys each make fourteen rows, named by title and key, such as
    // "Delete Entry Escape".
    void theSafeAnswerIsTheDefaultAndEscapes_data()
    {
        QTest::addColumn<Asker>("ask");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("safe");
        QTest::addColumn<int>("key");
        const struct
        {
            Asker ask;
            const char *title;
            const char *safe;
        } questions[] = {
            {startNewTranslation, "Start New Translation?", "Cancel"},
            {overwriteAFile, "File Already Exists", "Cancel"},
            {leaveTheReview, "Go Back to Language Selection?", "Cancel"},
            {removeATranslatedLanguage, "Remove Translations?", "Cancel"},
            {cancelTheTranslation, "Cancel Translation?", "Continue Translating"},
            {clearTheTranslationMemory, "Clear Translation Memory", "Cancel"},
            {deleteAGlossaryTerm, "Delete Entry", "Cancel"},
        };
        for (const auto &question : questions) {
            // The first pair fixes the element type, a key with its name, and the braces of the
            // second are read as the same type.
            for (const auto &[key, keyName] :
                 {std::pair{Qt::Key_Return, "Return"}, {Qt::Key_Escape, "Escape"}})
                QTest::addRow("%s %s", question.title, keyName)
                    << question.ask << QString::fromUtf8(question.title) << QString::fromUtf8(question.safe)
                    << int(key);
        }
    }
    void theSafeAnswerIsTheDefaultAndEscapes()
    {
        QFETCH(Asker, ask);
        QFETCH(QString, title);
        QFETCH(QString, safe);
        QFETCH(int, key);
        // Holds the windows and models the question stands over, so it has to live until the last
        // check.
        AskedQuestion asked = ask();
        QMessageBox *box = nullptr;
        // The assignment is part of the condition, so each try looks again and box ends up as the
        // one that is visible.
        QTRY_VERIFY((box = asked.question()) && box->isVisible());
        QCOMPARE(box->windowTitle(), title);
        // A box without a default button compares as an empty text and fails here, where a direct
        // call would go through a null pointer.
        QCOMPARE(box->defaultButton() ? box->defaultButton()->text() : QString(), safe);

        QString answered;
        // The box closes whichever button is taken, so the text of the button is recorded to tell
        // which answer the key gave.
        connect(box, &QMessageBox::buttonClicked, this,
                [&answered](QAbstractButton *button) { answered = button->text(); });
        // The key goes where the keyboard's focus is, as a person's does.
        QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key(key));
        // Waits until the box can no longer be found; one that was only hidden would still be
        // returned.
        QTRY_VERIFY(!asked.question());
        QCOMPARE(answered, safe);
        if (asked.workKept)
            QVERIFY(asked.workKept());
    }

private:
    QTemporaryDir m_folder;
};

QTEST_MAIN(TestQuestions)
#include "tst_Questions.moc"
