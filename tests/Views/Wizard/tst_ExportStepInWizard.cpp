#include "Drellin/App/AppTheme.h"
#include "Drellin/ViewModels/ReviewTranslationsViewModel.h"
#include "Drellin/ViewModels/Wizard/TranslateWizardViewModel.h"
#include "Drellin/Views/MainWindow.h"
#include "Drellin/Views/Settings/ExportFolderChooser.h"
#include "Drellin/Views/Settings/SettingsView.h"
#include "Drellin/Views/Wizard/FileSelectionAndConfigurationView.h"
#include "Drellin/Views/Wizard/TranslationWizard.h"

#include "support/ScriptedSetupClient.h"
#include "support/WizardTestSupport.h"

#include "Views/Wizard/ExportFixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>

using Constants::WizardStep;
using namespace ExportTest;

namespace {

// Where the named section of a scrolled page begins, from the top of what the page shows.
int sectionTop(QScrollArea *scroll, const QString &name)
{
    auto *section = scroll ? scroll->widget()->findChild<QWidget *>(name) : nullptr;
    return section ? section->mapTo(scroll->viewport(), QPoint()).y() : -1;
}

// The window at the export step of a finished run of notes.txt and guide.md in German and French;
// the settings page's folder dialog answers with `chosen`.
struct ExportStepWindow
{
    explicit ExportStepWindow(const QString &chosen)
        : chooser(std::make_shared<PresetFolderChooser>(chosen))
    {
        window.show();
        window.activateWindow();
        wizard->setExportFolderChooser(chooser);
        run.state = wizard->sharedState();
        run.addDocuments();
        wizard->wizardViewModel()->setCurrentStep(WizardStep::exportStep);
    }
    // The step once the window is active and the step shows the run's four rows; none otherwise.
    ExportSummaryView *step()
    {
        auto *page = qobject_cast<ExportSummaryView *>(wizard->currentPage());
        if (!QTest::qWaitForWindowActive(&window) || !page ||
            !QTest::qWaitFor([page] { return page->exportItems().size() == 4; }))
            return nullptr;
        return page;
    }
    MainWindow window{std::make_unique<ScriptedSetupClient>(false, QStringList{}),
                      std::make_shared<FixedFilePicker>(QList<QUrl>{})};
    TranslationWizard *wizard{window.wizard()};
    std::shared_ptr<PresetFolderChooser> chooser;
    ExportRun run;
};

// Tabs from the control with the focus on to `target`, as a person without a mouse does; false
// when the window's chain never reaches it.
bool tabOnto(QWidget *target)
{
    for (int tabs = 0; tabs < 80 && QApplication::focusWidget() != target; ++tabs)
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : target->window(),
                        Qt::Key_Tab);
    return QApplication::focusWidget() == target;
}

} // namespace

// The export step inside the window: the settings it leads to cover the window and store each
// change at once, the folder chosen there is used by the next export, and "Start New" begins a
// new run.
class TestExportStepInWizard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        AppTheme::apply(*qApp);
        WizardTestSupport::skipTours();
    }

    void exportingLeadsThroughTheSettingsAndStartsOver()
    {
        Settings::setShared(Settings());
        QTemporaryDir folder;
        ExportStepWindow at(folder.path());
        ExportSummaryView *exportStep = at.step();
        QVERIFY(exportStep);
        MainWindow &window = at.window;
        TranslationWizard *wizard = at.wizard;
        const std::shared_ptr<PresetFolderChooser> &chooser = at.chooser;
        WizardTestSupport::grab(&window, QStringLiteral("wizard-export-step"));

        // No folder yet: the alert leads to the settings, laid over the whole window.
        WizardTestSupport::click(
            action(card(*exportStep, QStringLiteral("notes_German.txt")), QStringLiteral("exportButton")));
        press(askedBox(*exportStep, QStringLiteral("missingFolderAlert")), QStringLiteral("Open Settings"));
        QVERIFY(wizard->showSettings());
        auto *settings = wizard->findChild<SettingsView *>();
        QVERIFY(settings && settings->isVisible());
        QCOMPARE(settings->geometry(), wizard->rect());
        QVERIFY(!exportStep->isVisible());
        // It opens where the folder is chosen, that section at the top of the page's view.
        auto *scroll = settings->findChild<QScrollArea *>(QStringLiteral("settingsScroll"));
        QCOMPARE(sectionTop(scroll, QStringLiteral("exportPreferencesSection")), 0);
        WizardTestSupport::grab(&window, QStringLiteral("wizard-settings-at-export-folder"));

        // Each edit is stored the moment it is made, the key as the keyring takes it.
        auto *keyField = settings->findChild<QLineEdit *>(QStringLiteral("apiKeyField"));
        QTest::keyClicks(keyField, QStringLiteral("sk-window-0123456789abc"));
        QTest::keyClick(keyField, Qt::Key_Return);
        QTRY_COMPARE(Settings::shared().apiKey, QStringLiteral("sk-window-0123456789abc"));
        QCOMPARE(wizard->appSettings().apiKey, QStringLiteral("sk-window-0123456789abc"));
        WizardTestSupport::click(
            settings->findChild<QAbstractButton *>(QStringLiteral("chooseFolderButton")));
        QCOMPARE(chooser->asked, 1);
        QCOMPARE(Settings::shared().defaultExportFolder, folder.path());
        QCOMPARE(settings->exportFolderText(), folder.path());
        WizardTestSupport::grab(&window, QStringLiteral("wizard-settings-page"));

        WizardTestSupport::click(settings->findChild<QAbstractButton *>(QStringLiteral("backButton")));
        QVERIFY(!wizard->showSettings());
        QTRY_VERIFY(!wizard->findChild<SettingsView *>());
        QVERIFY(exportStep->isVisible());
        // Shown again, the step reloads its rows.
        QTRY_VERIFY(!exportStep->viewModel().isLoadingUnits());
        QCOMPARE(exportStep->exportItems().size(), 4);

        // The folder just chosen takes the next export.
        ExportCard *row = card(*exportStep, QStringLiteral("notes_German.txt"));
        WizardTestSupport::click(action(row, QStringLiteral("exportButton")));
        QTRY_VERIFY(exportStep->exportedFile(row->item().id()));
        QVERIFY(read(QDir(folder.path()).filePath(QStringLiteral("notes_German.txt")))
                    .contains(ExportRun::marked(Constants::Language::de, QStringLiteral("Hello world."))));

        // The footer's button opens the settings as well.
        WizardTestSupport::click(
            exportStep->findChild<QAbstractButton *>(QStringLiteral("exportSettingsButton")));
        QVERIFY(wizard->showSettings());
        QTRY_VERIFY(wizard->findChildren<SettingsView *>().size() == 1);
        WizardTestSupport::click(
            wizard->findChild<SettingsView *>()->findChild<QAbstractButton *>(QStringLiteral("backButton")));
        QVERIFY(!wizard->showSettings());

        // "Start New" drops the run.
        const std::shared_ptr<WizardState> oldState = wizard->sharedState();
        WizardTestSupport::click(
            exportStep->findChild<QAbstractButton *>(QStringLiteral("startNewTranslation")));
        press(openBox(*exportStep, QStringLiteral("restartQuestion")), QStringLiteral("Start New"));
        QCOMPARE(wizard->wizardViewModel()->currentStep(), WizardStep::upload);
        QVERIFY(wizard->sharedState() != oldState);
        QVERIFY(wizard->state()->files().isEmpty());
        QVERIFY(qobject_cast<FileSelectionAndConfigurationView *>(wizard->currentPage()));
        QTRY_VERIFY(!wizard->findChild<ExportSummaryView *>());
        // Settings survive the restart.
        QCOMPARE(wizard->appSettings().defaultExportFolder, folder.path());
    }

    // The step names the export folder the settings opened from it hold, from the moment it is
    // changed there, and without one once it is cleared; the next export goes where it says. All
    // with the keyboard.
    void theFolderLineFollowsTheSettings_data()
    {
        QTest::addColumn<bool>("cleared");
        QTest::newRow("another folder chosen") << false;
        QTest::newRow("the folder cleared") << true;
    }
    void theFolderLineFollowsTheSettings()
    {
        QFETCH(bool, cleared);
        QTemporaryDir before;
        QTemporaryDir chosen;
        Settings::setShared(Settings());
        useExportFolder(before.path());
        ExportStepWindow at(chosen.path());
        ExportSummaryView *exportStep = at.step();
        QVERIFY(exportStep);
        TranslationWizard *wizard = at.wizard;
        auto *line = exportStep->findChild<QLabel *>(QStringLiteral("exportFolderLine"));
        QCOMPARE(line->text(), QStringLiteral("Export folder: ") + before.path());

        auto *gear = exportStep->findChild<QAbstractButton *>(QStringLiteral("exportSettingsButton"));
        gear->setFocus(Qt::TabFocusReason);
        QTest::keyClick(gear, Qt::Key_Space);
        QVERIFY(wizard->showSettings());
        auto *settings = wizard->findChild<SettingsView *>();
        QVERIFY(settings);
        auto *button = settings->findChild<QAbstractButton *>(cleared ? QStringLiteral("clearFolderButton")
                                                                      : QStringLiteral("chooseFolderButton"));
        QVERIFY(tabOnto(button));
        QTest::keyClick(button, Qt::Key_Space);
        // Said under the page at once.
        QCOMPARE(line->isHidden(), cleared);
        if (!cleared)
            QCOMPARE(line->text(), QStringLiteral("Export folder: ") + chosen.path());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!wizard->showSettings());
        QTRY_VERIFY(exportStep->isVisible());
        QCOMPARE(line->isVisible(), !cleared);
        WizardTestSupport::grab(&at.window,
                                QStringLiteral("export-step-folder-line-") +
                                    (cleared ? QStringLiteral("cleared") : QStringLiteral("chosen")));

        // The next export goes to the folder the line names; without one, the user is asked for one.
        ExportCard *row = card(*exportStep, QStringLiteral("notes_German.txt"));
        QAbstractButton *exportButton = action(row, QStringLiteral("exportButton"));
        QTRY_COMPARE(QApplication::focusWidget(), gear);
        QVERIFY(tabOnto(exportButton));
        QTest::keyClick(exportButton, Qt::Key_Return);
        if (cleared) {
            QVERIFY(askedBox(*exportStep, QStringLiteral("missingFolderAlert")));
            return;
        }
        QTRY_COMPARE(exportStep->exportedFile(row->item().id()),
                     std::optional<QUrl>(QUrl::fromLocalFile(
                         QDir(chosen.path()).filePath(QStringLiteral("notes_German.txt")))));
        QVERIFY(QDir(before.path()).isEmpty());
    }
};

QTEST_MAIN(TestExportStepInWizard)
#include "tst_ExportStepInWizard.moc"
