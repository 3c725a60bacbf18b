#pragma once

#include "Drellin/Views/Wizard/PythonSetupView.h"

#include <QMainWindow>
#include <QPointer>

#include <memory>

class FilePicker;
class QMessageBox;
class QGridLayout;
class PythonSetupClient;
class PythonSetupViewModel;
class SoftwareUpdater;
class TranslationWizard;

// The application's one window: the wizard, the Python setup cover above it while the
// environment is prepared, and the application menu with "Check for Updates…". Closing it
// quits; while something of the run is being exported, only once the user says so.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // The window's own service client for the setup, and the desktop's file dialog.
    explicit MainWindow(QWidget *parent = nullptr);
    MainWindow(std::unique_ptr<PythonSetupClient> setupClient, std::shared_ptr<FilePicker> filePicker,
               QWidget *parent = nullptr);
    ~MainWindow() override;

    TranslationWizard *wizard() const { return m_wizard; }
    PythonSetupViewModel *pythonSetup() const { return m_pythonSetup; }
    // The setup cover while it is shown, else null.
    PythonSetupView *setupOverlay() const { return m_setupOverlay; }
    SoftwareUpdater *updater() const { return m_updater; }
    QAction *checkForUpdatesAction() const { return m_checkForUpdates; }

    // One line of the application's console trail on standard output.
    static void printLine(const char *line);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildMenus();
    void updateSetupOverlay();
    void initializeApp();
    void warnWhenKeyringIsUnreachable();
    // Waits a short while for the keyring writes not saved, then asks before they are lost.
    void waitForKeyringWrites();
    void askBeforeLosingKeyringWrites();
    // Says which keyring writes the keyring refused, until it takes them.
    void sayKeyringRefused();

    PythonSetupViewModel *m_pythonSetup{nullptr};
    SoftwareUpdater *m_updater{nullptr};
    QAction *m_checkForUpdates{nullptr};
    TranslationWizard *m_wizard{nullptr};
    QWidget *m_content{nullptr};
    QGridLayout *m_layers{nullptr};
    QPointer<PythonSetupView> m_setupOverlay;
    bool m_setupDismissed{false};
    bool m_isInitialized{false};
    bool m_shownOnce{false};
    QPointer<QMessageBox> m_quitQuestion;
    bool m_quitAnyway{false};
    // Lives while the quit waits for the keyring.
    QPointer<QObject> m_keyringWait;
    QPointer<QMessageBox> m_keyringQuestion;
    bool m_quitWithoutKeyring{false};
    QPointer<QMessageBox> m_keyringRefusedBox;
};
