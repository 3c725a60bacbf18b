#pragma once

#include "Drellin/Views/Wizard/PythonSetupView.h"

#include <QMainWindow>
#include <QPointer>

#include <memory>

class FilePicker;
class QMessageBox;
class Question;
class QGridLayout;
class PythonSetupClient;
class PythonSetupViewModel;
class SoftwareUpdater;
class TranslationWizard;

// The application's one window: the wizard, the Python setup cover above it while the
// environment is prepared, and the application menu with "Check for Updates…". Closing it
// quits, once the sheets, cards and questions over it have gone; while something of the run is
// being exported, App Store texts typed are not added, or the translation memory cannot take what
// waits for it, only once the user says so.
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

    // The quit close() makes, for a quit that waits for nobody's answer (SIGTERM): the same
    // steps, but what they would ask about is said on the console instead, and the keyring is
    // waited for the same short while only, as is what stands over the window and does not go.
    void quitWithoutAsking();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildMenus();
    void updateSetupOverlay();
    void initializeApp();
    void warnWhenKeyringIsUnreachable();
    // Whether `window` is a sheet, card or question over this window, or over one of those.
    bool isOver(const QWidget *window) const;
    // The sheets, cards and questions shown over the window itself.
    QList<QWidget *> covers() const;
    // Closes what stands over the window the way its own way out does; true while some of it
    // stays (a sheet still saving, or asking), the quit then going on once it has gone. A
    // question only the user answers is raised instead, and the quit goes on after the answer.
    bool coversStay();
    // After the answer to a question only the user answers: the quit goes on, once what the
    // answer opened (an alert that the file was not exported) has been read.
    void goOnOnceAnswered();
    // What the user let the quit under way drop, answering its questions with Quit Anyway.
    struct QuitConsents
    {
        bool withoutKeyring{false};
        bool withoutMemory{false};
        bool dropTypedListing{false};
        bool whileExporting{false};
    };

    // Asks before the quit drops what `consent` names; once the user says so, it is set and the
    // window closes. A quit without asking says it on the console, sets `consent` and gives null.
    Question *askToQuit(const QString &name, const QString &title, const QString &text,
                        const QString &informativeText, bool QuitConsents::*consent);
    // The user stays: the quit is over, and the next one asks anew.
    void stay();
    // Waits a short while for the keyring writes not saved, then asks before they are lost; while
    // it asks, what the keyring let time out is offered again.
    void waitForKeyringWrites();
    void askBeforeLosingKeyringWrites();
    // Waits a short while for what goes out to end, then asks before the quit leaves it. One of
    // them that fails meanwhile ends the quit: the window stays to show why.
    void waitForExports();
    void askWhileExporting();
    // Says which keyring writes the keyring refused, until it takes them.
    void sayKeyringRefused();
    // For a quit without asking: says on the console what the quit would have asked, which
    // nobody answers; the quit goes on as if told to.
    static void sayUnanswered(const QString &title, const QString &text);
    // Closes again once what the quit waits for has gone, or asks what nobody answers.
    void goOnWithTheQuit();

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
    QuitConsents m_consents;
    // A quit waits for what stood over the window to go.
    bool m_quitWaits{false};
    // Lives while the quit waits for the keyring.
    QPointer<QObject> m_keyringWait;
    QPointer<QMessageBox> m_keyringQuestion;
    // Lives while the quit waits for what goes out.
    QPointer<QObject> m_exportWait;
    // The quit under way asks nothing: see quitWithoutAsking().
    bool m_askNobody{false};
    // That quit has waited its while for what stands over the window: what still stands is left.
    bool m_coversLeft{false};
    QPointer<QMessageBox> m_keyringRefusedBox;
};
