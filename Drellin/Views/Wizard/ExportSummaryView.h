#pragma once

#include "Drellin/Models/Settings.h"
#include "Drellin/Models/WizardState.h"
#include "Drellin/Services/ExportService.h"
#include "Drellin/ViewModels/ReviewTranslationExportItem.h"
#include "Drellin/Views/Settings/SettingsSection.h"
#include "Drellin/Views/Wizard/ExportErrorSheet.h"
#include "Drellin/Views/Wizard/OverwriteQuestion.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

struct AppStoreConnectCredentials;
class ExportCard;
class QLabel;
class QMessageBox;
class QScrollArea;
class QVBoxLayout;
class ReviewTranslationsViewModel;
class RoundedBox;
class SymbolView;

// The wizard's export step: one card per translated file and language (App Store texts grouped
// into one card per language), each written into the export folder, made into a new Google
// document, pushed to App Store Connect or saved as JSON, and then opened or revealed. Every
// export ends exported or idle again: an overwrite question can always be answered or
// cancelled (closing it cancels), questions that arrive together wait their turn, and an
// export that hands back no location is reported as failed. What went out is kept in the run's
// state (WizardState::exports), and so in its session: leaving the step, a retry and a quit
// forget none of it. An export whose row's translations have changed since is out of date, and
// is offered again.
class ExportSummaryView : public QWidget
{
    Q_OBJECT

public:
    // `settings` is the wizard's copy; only its export folder is shown. Exports read the stored
    // settings at the moment of each click.
    ExportSummaryView(std::shared_ptr<WizardState> state, const Settings &settings,
                      QWidget *parent = nullptr);
    ~ExportSummaryView() override;
    // The line under the title names the export folder as `settings` name it, without looking at
    // the folder, which may be a share that does not answer; no line says it when none is set.
    void showExportFolder(const Settings &settings);

    ReviewTranslationsViewModel &viewModel() const { return *m_viewModel; }
    QList<ReviewTranslationExportItem> exportItems() const;

    void handleExportSingle(const ReviewTranslationExportItem &item);
    void handleExportASCToFile(const ReviewTranslationExportItem &item);
    void handleView(const ReviewTranslationExportItem &item, const std::optional<QUrl> &fileURL,
                    const std::optional<QString> &googleDocURL, bool isASC);
    // Asks whether a row goes out (`push`ed, else written) with what `notTranslated` says is not
    // translated; the step asks it, and the window for a step that has gone.
    static Question *incompleteQuestion(const QString &notTranslated, bool push, QWidget *parent);
    // The bookmarked export folder of the stored settings, else its trimmed path, else none.
    // Touches the folder, which may be on a share that answers slowly or never: never on the
    // window's thread.
    static std::optional<QUrl> exportFolderURL(const Settings &stored = Settings::stored());
    // The export folder as the stored settings name it, without looking at it: the bookmarked
    // path, else the trimmed path; empty when none is set.
    static QString exportFolderAsNamed(const Settings &stored);

    // The rows exported with their translations as they are now.
    int exportedCount() const;
    // Every row of the run is wholly translated and exported: nothing of the run is left to do.
    // Never while a document of the run holds units without a translation, nor with no row.
    bool hasExportedEverything() const;
    // The share of the rows exported, whole or not: one that went out with units not translated
    // is exported, but not done (the line beside it says so).
    QString progressPercentageString() const;

    // An export of the row is asked about, prepared or under way.
    bool isExporting(const QString &id) const;
    // What went out of the row, each the last of its kind, whether or not the row has changed since.
    std::optional<QUrl> exportedFile(const QString &id) const;
    std::optional<QString> exportedGoogleDoc(const QString &id) const;
    bool isPushed(const QString &id) const;
    const std::optional<QString> &exportErrorMessage() const { return m_exportErrorMessage; }
    const std::optional<QString> &exportErrorDetail() const { return m_exportErrorDetail; }
    ExportErrorSheet *errorSheet() const { return m_errorSheet; }
    // The card of a row; none for a row far below the view, whose card is made as the list is
    // scrolled towards it.
    ExportCard *card(const QString &id) const { return m_cards.value(id); }

    // The file name of the overwrite question on screen; none when no question is open.
    std::optional<QString> pendingOverwriteFileName() const;
    // Answers the open overwrite question as its buttons do: true replaces the file.
    void answerOverwrite(bool overwrite);
    void dismissError();
    // Shows again which keys the row's written file left as the catalogue had them, if any.
    void showKeptKeys(const QString &id);

    // What "Retry Failed Units" on a document not wholly translated does; without it none is offered.
    void setRetryFailedUnits(std::function<void()> retry);

    // Opens web addresses; tests replace it.
    void setUrlOpener(std::function<void(const QUrl &)> opener) { m_openUrl = std::move(opener); }
    // Shows a written file in the file manager; tests replace it.
    void setFileRevealer(std::function<void(const QString &)> revealer)
    {
        m_revealFile = std::move(revealer);
    }

Q_SIGNALS:
    // "Start New" of the restart question: the wizard drops this run and starts a new one.
    void restartRequested();
    // The settings page is wanted: at its top from the footer's button, or at the section an
    // alert's "Open Settings" names.
    void openSettingsRequested(SettingsSection section);
    // A row started or ended an export, or a question or error opened or closed.
    void exportStateChanged();
    // An export failed, and the step shows why, or it waits for the user's answer to a question
    // (a file under its name, texts not translated), which the step shows.
    void exportAsksTheUser();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The files of the run, among which every exported name is unique.
    QList<FilePtr> runFiles() const;

    using Kind = RowExports::Kind;
    // Asks about what was put under a write's name after it was found free, which the write left as
    // it is; with where it leads when it is a link.
    using Taken = std::function<void(const std::optional<QString> &link)>;
    // What an export settles once it ends: the row's record of its kind becomes what went out or,
    // when nothing did, what went out before. It holds the run's state, not this screen, which
    // may have gone by then.
    struct Settle
    {
        std::weak_ptr<WizardState> state;
        QString id;
        // The row as the step shows it.
        QString name;
        Kind kind;
        std::optional<RowExports::Sent> before;
        RowExports::Sent sent;
        void operator()(bool wentOut, const QString &location, const QStringList &keptKeys = {},
                        qint64 keptUnits = 0, const ExportService::Fingerprint &written = {}) const;
        // It failed: says why, on `screen` while it is there, else through the run, to the window;
        // then what went out of the row before stands again. Said first, so that the quit, which
        // waits while the export is under way, finds the failure shown, not the export gone.
        void failed(const QPointer<ExportSummaryView> &screen, const QString &reason,
                    std::optional<std::optional<QString>> detail = std::nullopt) const;
        // A write ended in `error`: as above, unless something was put under its name meanwhile,
        // which `taken` asks about instead, first as well.
        void failed(const QPointer<ExportSummaryView> &screen, const LirnError &error,
                    const Taken &taken) const;
        // It went out and its answer did not come (or held no data of the store's, `outcome`): what
        // it sent is kept, with its outcome not known.
        void unanswered(RowExports::Outcome outcome = RowExports::Outcome::unanswered) const;
    };
    // Records the row's export of that kind as under way, in the run's state.
    Settle startSending(const ReviewTranslationExportItem &item, Kind kind, const QString &location = {});
    // The same in the run's state alone, for an export that goes on after the screen has gone.
    static Settle startSendingIn(const std::shared_ptr<WizardState> &state, const ReviewTranslationExportItem &item,
                                 Kind kind, const QString &location);
    // What goes out of the row now, to `location`.
    static RowExports::Sent sentOf(const ReviewTranslationExportItem &item, const QString &location);
    RowExports exportsOf(const QString &id) const;
    // Looks at the files saved earlier, off the window's thread (a network mount may not answer):
    // one no longer where it was written is forgotten, one that holds other bytes than were
    // written is changed since it was saved.
    void lookAtSavedFiles();
    // The row's saved file, as its record stands, was found to hold other bytes than were written.
    bool isFileChanged(const QString &id) const;
    // The row's saved file, as its record stands, is being looked at: what it holds is not known yet.
    bool isFileChecking(const QString &id) const;
    // The row's export of that kind stands for the row as it is now.
    bool isCurrent(const ReviewTranslationExportItem &item, Kind kind) const;
    bool isExported(const ReviewTranslationExportItem &item) const;
    // The row went out whole: exported as it is now, every unit translated and passing its
    // checks, none left as the source had it.
    bool isExportedWhole(const ReviewTranslationExportItem &item) const;
    // The row's file, as it is now, kept the catalogue's text for some keys.
    bool hasKeptKeys(const ReviewTranslationExportItem &item) const;
    struct OverwriteQuestion
    {
        ::OverwriteQuestion::Subject subject;
        std::function<void(bool)> answer;
    };

    QWidget *headerSection();
    QWidget *emptyStateView();
    QWidget *progressIndicator();
    QWidget *footerSection();

    // Writes the row's document into `folder`, doing with a file there as `existing` says; what was
    // put under the name after it was found free goes to `taken`. The write goes on, recorded in
    // the run's state, when the screen (`self`) has gone: leaving the step never waits for the
    // export folder.
    static void exportToFolder(QPointer<ExportSummaryView> self, const std::weak_ptr<WizardState> &run,
                               const ReviewTranslationExportItem &item, const QUrl &folder,
                               const ExportService::Existing &existing, const Taken &taken);
    // Where a write goes: the export folder found, what it does with a file there, and who asks
    // about one put there after the name was found free (none for a write that replaces).
    using Write =
        std::function<void(const QUrl &folder, const ExportService::Existing &existing, const Taken &taken)>;
    // Marks the row exporting, finds the export folder and looks at `fileName` in it off the
    // window's thread, and calls `write` once nothing is found there, to take the name only while
    // it is free; otherwise, and when something is put there before the write, only once the user
    // agreed to replace it. Without a folder the user is asked to set one. The question names what
    // of the row is not translated, unless `incompleteAsked`; App Store texts not translated whole
    // are asked about first either way.
    void askBeforeWriting(const ReviewTranslationExportItem &item, const QString &fileName,
                          bool incompleteAsked, Write write);
    // What the look at the export folder found for a write.
    struct Found
    {
        std::optional<QUrl> folder;
        bool occupied{false};
        std::optional<QString> link;
    };
    // Goes on with the row's write once the folder has been looked at, as askBeforeWriting says;
    // with the step gone, the window asks its question instead, even when the run's export step
    // shows again meanwhile. The run's state keeps that the row waits until then, and until a
    // question the window asks is answered.
    static void whenFound(const QPointer<ExportSummaryView> &self, const std::weak_ptr<WizardState> &run,
                          const ReviewTranslationExportItem &item, const QString &fileName,
                          bool incompleteAsked, const Write &write, const Found &found);
    void requestOverwriteConfirmation(const ::OverwriteQuestion::Subject &subject,
                                      std::function<void(bool)> answer);
    // Writes the App Store row's texts as a file into the folder, as exportToFolder writes a
    // document; it goes on when the screen has gone.
    static void saveAppStoreFile(QPointer<ExportSummaryView> self, const std::weak_ptr<WizardState> &run,
                                 const ReviewTranslationExportItem &item, const QUrl &folder,
                                 const ExportService::Existing &existing, const Taken &taken);
    // An App Store row with units not translated goes out (`push` to the store, else to a file)
    // only once the user, told which fields would go out in the source language and which not at
    // all, says so: `proceed` runs then, and at once for a row translated whole.
    void confirmIncomplete(const ReviewTranslationExportItem &item, bool push, std::function<void()> proceed);
    // What of a row not wholly translated would go out (`push`ed, else written) in the source
    // language, document by document named among the run's files, and which App Store fields
    // would not go out.
    static QString notTranslatedText(const ReviewTranslationExportItem &item, bool push,
                                     const QList<FilePtr> &runFiles);
    void showNextQuestion();
    void startExporting(const QString &id);
    void finishExporting(const QString &id);
    // The error's text goes on the sheet; `detail` replaces the sheet's detail only when given.
    void failExporting(const QString &id, const QString &message,
                       std::optional<std::optional<QString>> detail = std::nullopt);
    void showSheet(const QString &title, const QString &message, std::optional<std::optional<QString>> detail);
    void showMissingFolderAlert();
    // The row says at once that its export waits for the keyring, or no longer does.
    void setWaitsForKeyring(const QString &id, bool waits);
    // The keyring did not give the `secret` the row's export is signed with, for the reason `why`.
    void showKeyringAlert(const ReviewTranslationExportItem &item, const QString &secret, const QString &why);
    // Makes the Google document of the row, the sign-in read.
    void makeGoogleDocument(const ReviewTranslationExportItem &item);
    // Pushes the row's texts with the credentials the keyring gave, or says why it cannot.
    void pushToAppStoreConnect(const ReviewTranslationExportItem &item,
                               const AppStoreConnectCredentials &credentials);
    void showAlert(const QString &name, const QString &title, const QString &message,
                   const QString &acceptText, std::function<void()> onAccept);

    void rebuildCards();
    void buildCardsInView();
    void refreshState();
    void orderTabStops();
    // Shows the file selected in the desktop's file manager.
    static void revealInFileManager(const QString &path);

    ReviewTranslationsViewModel *m_viewModel;

    QSet<QString> m_exportingItems;
    // Rows whose export waits for the keyring to give what it is signed with.
    QSet<QString> m_readingCredentials;
    std::optional<QString> m_exportErrorMessage;
    std::optional<QString> m_exportErrorDetail;
    QList<OverwriteQuestion> m_overwriteQuestions;
    // The saved files found changed since they were saved, by row: the record each was found for.
    QHash<QString, RowExports::Sent> m_changedFiles;
    // The saved files being looked at, by row: the record each is looked at for.
    QHash<QString, RowExports::Sent> m_checkingFiles;

    QPointer<QMessageBox> m_questionBox;
    QPointer<ExportErrorSheet> m_errorSheet;
    std::function<void(const QUrl &)> m_openUrl;
    std::function<void(const QString &)> m_revealFile;
    std::function<void()> m_retryFailedUnits;

    QLabel *m_countLine{nullptr};
    QLabel *m_folderLine{nullptr};
    QWidget *m_emptyState{nullptr};
    QWidget *m_cardList{nullptr};
    QVBoxLayout *m_cardLayout{nullptr};
    QScrollArea *m_scroll{nullptr};
    // The cards made so far, for the first rows of exportItems().
    QHash<QString, ExportCard *> m_cards;
    qsizetype m_builtCards{0};
    RoundedBox *m_progressPanel{nullptr};
    RoundedBox *m_progressTile{nullptr};
    SymbolView *m_progressSymbol{nullptr};
    QLabel *m_progressText{nullptr};
    QLabel *m_progressReady{nullptr};
    QLabel *m_progressPercent{nullptr};
};
