#pragma once

#include "Drellin/Models/File.h"
#include "Drellin/Models/RowExports.h"
#include "Drellin/Models/Settings.h"
#include "Drellin/Models/TranslationSession.h"
#include "Drellin/Services/TranslationSessionManager.h"
#include "Drellin/Utilities/Constants.h"
#include "Drellin/Views/Components/DimmingLayer.h"
#include "Drellin/Views/Feedback/FeedbackView.h"
#include "Drellin/Views/Settings/SettingsSection.h"

#include <QPointer>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class CoachMarkOverlay;
class CoachMarkTourViewModel;
class ExportFolderChooser;
class FilePicker;
class FileSelectionViewModel;
class LanguageSelectionViewModel;
class PythonSetupViewModel;
class QLabel;
class QShortcut;
class QVBoxLayout;
class ScaleButton;
class SessionRecorder;
struct SettingsWithKey;
class StepIndicators;
class SymbolView;
class TranslateWizardViewModel;
class TranslationViewModel;
class WizardState;
class WorkingFileBuilds;

// The root of the window's content: one run of the five-step wizard with its header (back
// button, step titles, step markers, feedback button), the current step's screen, and on the
// first two steps the footer (settings, status, continue). Screens come from WizardPages.
class TranslationWizard : public QWidget
{
    Q_OBJECT

public:
    explicit TranslationWizard(std::shared_ptr<FilePicker> filePicker, QWidget *parent = nullptr);
    ~TranslationWizard() override;

    TranslateWizardViewModel *wizardViewModel() const { return m_wizardViewModel; }
    FileSelectionViewModel *fileUploadViewModel() const { return m_fileUploadViewModel; }
    LanguageSelectionViewModel *languageSelectionViewModel() const { return m_languageSelectionViewModel; }
    WizardState *state() const;
    const std::shared_ptr<WizardState> &sharedState() const { return m_state; }
    // The run's working-file builds; quitting (the wizard's end) waits for the running ones.
    WorkingFileBuilds *workingFileBuilds() const { return m_builds; }
    const std::shared_ptr<FilePicker> &filePicker() const { return m_filePicker; }
    QWidget *currentPage() const { return m_page; }
    // The run of the translating step: one model for each time the wizard enters the step,
    // made on first use and kept until the step is entered again, whatever screen shows it.
    TranslationViewModel *translationRun();

    bool showSettings() const { return m_showSettings; }
    // The settings page opens at `section`.
    void setShowSettings(bool show, SettingsSection section = SettingsSection::top);
    bool showRecoverySheet() const { return m_showRecoverySheet; }
    // The stored settings; the API key and why the keychain gave none come once the keychain has
    // answered (apiKeyUnread until then), and apiKeyRead says so.
    const Settings &appSettings() const { return m_appSettings; }
    // Why the keychain's last answer gave no key (a KeychainError), or null.
    const std::exception_ptr &apiKeyReadFailure() const { return m_apiKeyReadFailure; }
    // Every change of the wizard's settings is stored at once, the API key aside: the settings
    // page stores a key the user typed.
    void setAppSettings(const Settings &settings);
    // Reads the stored settings again, and the API key off the window's thread.
    void reloadSettings();
    // Gives a key typed on the open settings page to the keyring: the quit waits for it.
    void storeTypedKey();
    // The folder dialog of the settings page; tests answer it without a dialog.
    const std::shared_ptr<ExportFolderChooser> &exportFolderChooser() const { return m_exportFolderChooser; }
    void setExportFolderChooser(std::shared_ptr<ExportFolderChooser> chooser);

    // The set-up of the translation service, which translating needs; without one the service
    // counts as set up.
    void setPythonSetup(PythonSetupViewModel *setup);
    // Moves the wizard on, as the Continue button and Command-Return do.
    void goForward();
    // The translating screen reports the end of its run, or its cancellation.
    void finishTranslation();
    // Runs the failed jobs of the last run again and shows them on the translating step.
    void retryFailedUnits();
    // A run of this window knows what failed, so a retry can send it again.
    bool canRetryFailedUnits() const { return !m_translationRun.isNull(); }
    void cancelTranslation();

    // Session recovery and restart (TranslationWizard_Recovery.cpp). The session offered on the
    // recovery card stays set after Continue and after a restart; only Discard clears it.
    const std::optional<TranslationSession> &recoverySession() const { return m_recoverySession; }
    DimmingLayer *recoveryLayer() const { return m_recoveryLayer; }
    void checkForRecoverySession();
    void continueFromSession(const TranslationSession &session);
    void discardSession(const TranslationSession &session);
    // A session whose file could not be read is offered on the card when no other is: it cannot
    // be continued, but its files stay until the user discards it there.
    const std::optional<TranslationSessionManager::DamagedSession> &damagedSession() const
    {
        return m_damagedSession;
    }
    void keepDamagedSession();
    void discardDamagedSession();
    // Drops this run and starts a new one on the upload step, with the settings page closed.
    // What of the dropped run still goes out ends on its own, a file met under its name asked
    // about over the window as its step would have, and what was made for its documents (working
    // files, skeletons, the texts it took in) stays until then: a write reads them.
    void restartWizard();
    // What goes out of this run and of runs dropped while something of theirs still went out.
    RowExports::Sending exportsSending() const;
    // The session of this run, recorded from the translating step on; none before.
    SessionRecorder *sessionRecorder() const { return m_sessionRecorder.get(); }
    // Every file of the run was exported: its session is complete.
    void exportedEverything();
    // A run's state rebuilt from a stored session: its files with their kinds and stored
    // settings, its languages, and the stored working files written back into the working
    // folder (a file whose working file cannot be written back gets no path), each with the
    // verdicts kept for it, by TranslationSession::xliffDataKey(), and what its export step sent
    // or saved (what was still under way then, with its outcome unknown).
    // A working file whose units the records hold and that is gone from the data folder or could
    // not be read and was set aside (`missing`, by the same key; `unreadable` among them) gets no
    // path, and stands failed as a whole (missingWorkingFileReason(),
    // unreadableWorkingFileReason()) until a retry translates it.
    static std::shared_ptr<WizardState>
    stateFromSession(const TranslationSession &session, const QHash<QString, File::UnitScores> &verdicts = {},
                     const QHash<QString, qint64> &missing = {}, const QSet<QString> &unreadable = {});
    // Why a working file gone from the data folder is not translated.
    static QString missingWorkingFileReason();
    // Why a working file that could not be read is not translated.
    static QString unreadableWorkingFileReason();

    // The feedback sheet (TranslationWizard_Guidance.cpp), with the picture of the window taken
    // just before it opens; the picture is dropped when the sheet goes, however it closes.
    void openFeedback();
    bool showFeedback() const { return m_showFeedback; }
    const std::optional<QByteArray> &feedbackScreenshot() const { return m_feedbackScreenshot; }
    FeedbackView *feedbackSheet() const { return m_feedbackSheet; }

    // The guided tours, one per step (TranslationWizard_Guidance.cpp): the upload tour starts on
    // the first appearance, the languages, review and export tours 0.4 s after their step is
    // entered, each only until it has been finished or skipped once; "startCoachMarkTour" starts
    // the tour of the current step again.
    CoachMarkTourViewModel *uploadTour() const { return m_uploadTour; }
    CoachMarkTourViewModel *languagesTour() const { return m_languagesTour; }
    CoachMarkTourViewModel *reviewTour() const { return m_reviewTour; }
    CoachMarkTourViewModel *exportTour() const { return m_exportTour; }
    // The tour of the current step, the one the overlay shows.
    CoachMarkTourViewModel *activeTour() const;
    CoachMarkOverlay *tourOverlay() const { return m_tourOverlay; }

Q_SIGNALS:
    void pageChanged(QWidget *page);
    void completed();
    // The user asks to set up the translation service again.
    void setUpRequested();
    // The keychain has answered for the API key: appSettings() holds the key, or why it gave none.
    void apiKeyRead();
    // setAppSettings stored a change: appSettings() holds it.
    void appSettingsChanged();
    // What exportsSending() tells may have changed.
    void exportsUnderWayChanged();
    // An export of this run or of a dropped one failed, and the window shows why, or it waits for
    // the user's answer to a question the window shows. It comes before exportsSending() stops
    // counting that export.
    void exportAsksTheUser();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // Says which documents and languages (file id, language) lost their verdicts with the
    // session's records, and what that costs.
    void tellUnitsNotRestored(const QList<std::pair<QString, Constants::Language>> &lost);
    // Ends the recording of the run's session once the working files hold every edit asked for.
    void closeSession();
    // Asks the keychain for the API key, off the window's thread.
    void readApiKey();
    void takeApiKeyAnswer(const SettingsWithKey &read);
    QWidget *buildHeader();
    QWidget *buildFooter();
    void showStep(Constants::WizardStep step);
    void refreshHeader();
    void refreshFooter();
    void goBack();
    // Whether translating can start; if not, says so and offers the set-up.
    bool canTranslate();
    void showSettingsLayer(SettingsSection section);
    void enableColumn();
    void discardTranslationRun();
    // Makes `state` the run's shared state with three new step models over it.
    void startRun(std::shared_ptr<WizardState> state);
    // Says that an export failed after the export step that started it had gone.
    void sayExportFailed(const QString &name, const QString &reason);
    // Asks over the window what the export step would have asked of an export that outlived it
    // (WizardState::exportAsksUnseen).
    void askForExportUnseen(const QString &fileName, bool fileThere, const std::optional<QString> &link,
                            const QString &incomplete, const std::function<void(bool)> &answer);
    // Says and asks over the window what the run's exports that outlived their step meet.
    void hearExportsUnseen(const WizardState *run);
    // Keeps a dropped run while something of it goes out or waits for the user's answer, then
    // does `afterwards`.
    void keepWhileSending(const std::shared_ptr<WizardState> &run, std::function<void()> afterwards);
    void stepChanged();
    void setShowRecoverySheet(bool show);
    void setShowFeedback(bool show);
    void setUpTours();
    // The one place the tours hear "startCoachMarkTour" on the default notification centre:
    // 0.35 s later every tour is marked unfinished and the tour of the current step starts.
    void listenForStartCoachMarkTour();
    void startTourOfStep(Constants::WizardStep step);
    // The first start's tour of the upload step, unless it was completed; not over a card the
    // start shows, which is answered first, nor once that answer has moved on to another step.
    void startFirstTour();
    // Layers over the column in their order: settings page, recovery card, tour overlay.
    void stackLayers();

    std::shared_ptr<FilePicker> m_filePicker;
    std::shared_ptr<ExportFolderChooser> m_exportFolderChooser;
    // Shared with the run model of the translating step.
    std::shared_ptr<WizardState> m_state;
    // Dropped runs of which something still goes out (keepWhileSending).
    QList<std::shared_ptr<WizardState>> m_leftRuns;
    WorkingFileBuilds *m_builds{nullptr};
    TranslateWizardViewModel *m_wizardViewModel{nullptr};
    FileSelectionViewModel *m_fileUploadViewModel{nullptr};
    LanguageSelectionViewModel *m_languageSelectionViewModel{nullptr};
    Settings m_appSettings;
    // Counts the asks for the API key and the keys typed: an answer to an earlier ask is dropped.
    // An ask of the keyring for the key is under way.
    bool m_apiKeyAsked{false};
    // Why the keyring's last answer gave no key, when it gave none.
    std::exception_ptr m_apiKeyReadFailure;
    bool m_showSettings{false};
    bool m_showRecoverySheet{false};
    bool m_hasAppeared{false};
    std::optional<TranslationSession> m_recoverySession;
    std::optional<TranslationSessionManager::DamagedSession> m_damagedSession;
    bool m_showFeedback{false};
    std::optional<QByteArray> m_feedbackScreenshot;

    QWidget *m_column{nullptr};
    QWidget *m_header{nullptr};
    ScaleButton *m_backButton{nullptr};
    QLabel *m_title{nullptr};
    QLabel *m_description{nullptr};
    StepIndicators *m_indicators{nullptr};
    ScaleButton *m_feedbackButton{nullptr};
    QWidget *m_contentArea{nullptr};
    QVBoxLayout *m_contentLayout{nullptr};
    QPointer<QWidget> m_page;
    QWidget *m_footer{nullptr};
    ScaleButton *m_settingsButton{nullptr};
    QWidget *m_apiKeyWarning{nullptr};
    QLabel *m_apiKeyWarningText{nullptr};
    QLabel *m_countLabel{nullptr};
    ScaleButton *m_continueButton{nullptr};
    QLabel *m_continueLabel{nullptr};
    QPointer<QWidget> m_settingsLayer;
    // The control that had the keyboard before the settings page or a form covered the column.
    QPointer<QWidget> m_focusBeforeCover;
    QPointer<DimmingLayer> m_recoveryLayer;
    QPointer<FeedbackView> m_feedbackSheet;
    CoachMarkTourViewModel *m_uploadTour{nullptr};
    CoachMarkTourViewModel *m_languagesTour{nullptr};
    CoachMarkTourViewModel *m_reviewTour{nullptr};
    CoachMarkTourViewModel *m_exportTour{nullptr};
    CoachMarkOverlay *m_tourOverlay{nullptr};
    QPointer<TranslationViewModel> m_translationRun;
    QPointer<PythonSetupViewModel> m_pythonSetup;
    // Set while the translating step is entered to retry the run's failed jobs: that run is kept.
    bool m_retryingRun{false};
    std::unique_ptr<SessionRecorder> m_sessionRecorder;
    // A continued session, handed to the first run after Continue so that it translates only
    // what the session had left.
    std::optional<TranslationSession> m_continuedSession;
    // Continue is reading the session's units.
    bool m_readingSession{false};
};
