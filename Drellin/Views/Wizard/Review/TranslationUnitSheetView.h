#pragma once

#include "Drellin/ViewModels/UnifiedReviewViewModel.h"
#include "Drellin/Views/Wizard/Review/RetranslateDialog.h"

#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>

#include <functional>
#include <optional>

class ActivityIndicator;
class CoachMarkOverlay;
class CoachMarkTourViewModel;
class QAbstractButton;
class ColourFill;
class LineLimitedLabel;
class QHBoxLayout;
class QLabel;
class QPlainTextEdit;
class ReviewButton;
class RoundedBox;
class ScoreDots;
class SymbolView;

// The sheet in which the user works on the review step's selected unit: its source and
// translation side by side as editable texts, each edit written to the working file once the
// user has paused for 0.8 s; a saved source is retranslated and a saved translation gets a fresh
// back-translation. "Retranslate" asks for a note first; a failed retranslation shows as a toast
// for 5 s. The sheet reads and writes the unit only through the review model's footer members.
//
// It follows the model the way a screen follows its state: changes of the selected unit, of
// whether it is being retranslated or back-translated, and new retranslation errors are taken up
// once the model has finished the change that caused them. What the user typed is never lost: a
// save still waiting when the selection moves (or is cleared) is written at once to the unit it
// was typed for, and a failed retranslation leaves a waiting save to run when its pause is over.
// A save the working file refused is shown as a toast and the badge "Not saved"; the edit stays in
// its editor (a refused save of a unit the selection left selects that unit again).
//
// The sheet can always be left. Leaving makes a waiting save at once and drops a back-translation
// under way (the saved edit stays, and the unit asks for it again when opened); a retranslation goes on in the review, which shows it. An edit
// the working file still refuses is given up only when the user says so. While the unit is
// retranslated, "Cancel" (or Escape) drops that request.
class TranslationUnitSheetView : public QDialog
{
    Q_OBJECT

public:
    // Which column has an edit in flight: its tag shows and the other column is locked.
    enum class ActiveEditField : quint8 { none, source, target };

    TranslationUnitSheetView(UnifiedReviewViewModel &viewModel, std::function<void()> onDismiss,
                             QWidget *parent = nullptr);
    ~TranslationUnitSheetView() override;

    const QString &sourceText() const { return m_sourceText; }
    const QString &translationText() const { return m_translationText; }
    ActiveEditField activeEditField() const { return m_activeEditField; }
    // A delayed save is waiting.
    bool hasPendingSave() const { return bool(m_debounceTask); }
    // Saves asked for whose write is not done yet.
    int savesUnderWay() const { return m_savesUnderWay; }
    const QString &backTranslation() const { return m_backTranslation; }
    bool showRetranslateDialog() const { return bool(m_retranslateDialog); }
    RetranslateDialog *retranslateDialog() const { return m_retranslateDialog; }
    const QString &retranslateNote() const { return m_retranslateNote; }
    const std::optional<QString> &toastMessage() const { return m_toastMessage; }
    // Milliseconds until the toast goes; -1 while none is shown.
    int toastTimeLeft() const;

    bool isUnitRetranslating() const;
    bool translationDisabled() const;
    QString languageTitle() const;

    QPlainTextEdit *sourceEditor() const { return m_sourceEditor; }
    QPlainTextEdit *translationEditor() const { return m_translationEditor; }
    QAbstractButton *closeButton() const;
    QAbstractButton *retranslateButton() const;
    QAbstractButton *doneButton() const;
    // Shown while the unit is retranslated.
    QAbstractButton *cancelRetranslationButton() const;
    // An edit that the working file could not take: it stays in its editor, and the next pause
    // or closing tries again.
    bool hasUnsavedEdit() const;
    // The status badge's text now; empty when it shows nothing.
    QString statusText() const;
    QWidget *toast() const { return m_toast; }
    // The unit tour, started on the sheet's first appearance until the user has finished it once.
    CoachMarkTourViewModel *unitTour() const { return m_unitTour; }

    // The question asked when the sheet is left with an edit the working file refused; none
    // while it is not asked.
    QMessageBox *discardQuestion() const { return m_discardQuestion; }

    // An edit typed for a unit the selection has left before its pause was over.
    struct MovedEdit
    {
        ActiveEditField field{ActiveEditField::none};
        UnifiedReviewViewModel::EditorUnit unit;
        std::optional<QString> selectedUnitId;
        QString text;
    };
    // Takes the save still waiting for its pause once the selection has left its unit; none
    // when there is none or it changes nothing. The review calls this before it follows a change
    // of the selection, and saves the edit to the unit it was typed for.
    std::optional<MovedEdit> takeMovedEdit();
    // Shows an edit of the unit now shown that the working file refused: `text` in its editor
    // over the unit's stored texts, and why.
    void showRefusedEdit(ActiveEditField field, const QString &text, const QString &failure);

    // Escape and the window's own closing: while the unit is retranslated Escape drops that
    // request; otherwise the sheet is left.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Column;

    // Sections (TranslationUnitSheetView_Sections.cpp).
    QWidget *sheetHeader();
    QWidget *column(ActiveEditField field);
    QWidget *backTranslationRow();
    QWidget *sheetFooter();
    QWidget *statusBadge(QWidget *parent);
    QWidget *toastOverlay();
    void refreshSections();
    void refreshHeader();
    void refreshColumn(const Column &column);
    void refreshBackTranslationRow();
    void refreshFooter();
    void placeToast();

    // Behaviour.
    void loadState();
    void setEditorText(QPlainTextEdit *editor, QString &state, bool &skipChange, const QString &text);
    void editorChanged(ActiveEditField field);
    void scheduleSave(ActiveEditField field);
    // Saves the editor's text of that field to the unit shown, once its write is done follows it
    // with a retranslation (a source) or a back-translation (a translation).
    void saveEdit(ActiveEditField field);
    void retranslateUnit(const std::optional<QString> &note);
    void retranslateWithNote(const std::optional<QString> &note);
    void cancelRetranslation();
    // Shows why an edit was not saved; true when it was.
    bool saved(const UnifiedReviewViewModel::SaveFailure &failure);
    // Runs `then` with whether the save reached the working file once its write is done, after
    // showing a failure; a sheet being left goes once its last save is done.
    void whenSaved(const UnifiedReviewViewModel::Save &save, std::function<void(bool saved)> then);
    // Whether the sheet still shows `unit`.
    bool shows(const std::optional<UnifiedReviewViewModel::EditorUnit> &unit) const;
    // Goes, or asks about an edit the file refused, once no save is under way.
    void finishLeaving();
    void cancelPendingSave();
    void scheduleFollowUp();
    void followModel();
    void unitChanged();
    void retranslationEnded();
    void backTranslationRecomputed();
    void followTarget();
    void retranslationFailed();
    void showToast(const QString &message);
    void hideToast();
    void moveToast(bool in);
    void openRetranslateDialog();
    void leave();
    void askToDiscard();
    void dismiss();

    UnifiedReviewViewModel &m_viewModel;
    std::function<void()> m_onDismiss;

    QString m_sourceText;
    QString m_originalSourceText;
    QString m_translationText;
    QString m_originalTranslationText;
    ActiveEditField m_activeEditField{ActiveEditField::none};
    // The pending delayed save; one for both editors.
    QPointer<QTimer> m_debounceTask;
    // The unit the pending save was typed for, taken when the edit was made.
    struct PendingSave
    {
        ActiveEditField field{ActiveEditField::none};
        std::optional<QString> selectedUnitId;
        std::optional<UnifiedReviewViewModel::EditorUnit> unit;
    };
    PendingSave m_pendingSave;
    bool m_skipSourceChange{false};
    bool m_skipTranslationChange{false};
    QString m_backTranslation;
    QPointer<RetranslateDialog> m_retranslateDialog;
    QPointer<QMessageBox> m_discardQuestion;
    // Why the working file refused the last save.
    QString m_saveFailure;
    int m_savesUnderWay{0};
    // The sheet is left once its saves are done.
    bool m_leaving{false};
    QString m_retranslateNote;
    std::optional<QString> m_toastMessage;
    QPointer<QTimer> m_toastDismissTask;
    QPointer<QVariantAnimation> m_toastMotion;

    // What the sheet last saw of the model, to tell which of its values changed.
    std::optional<QString> m_seenUnitId;
    bool m_seenRetranslating{false};
    bool m_seenRecomputing{false};
    bool m_followUpPending{false};
    bool m_appeared{false};

    // Header.
    QLabel *m_title{nullptr};
    QWidget *m_scoreRow{nullptr};
    ScoreDots *m_scoreDots{nullptr};
    QLabel *m_scoreText{nullptr};
    QLabel *m_failure{nullptr};
    ReviewButton *m_close{nullptr};
    // Columns.
    struct Column
    {
        ActiveEditField field;
        QLabel *flag{nullptr};
        QLabel *editingTag{nullptr};
        RoundedBox *box{nullptr};
        QPlainTextEdit *editor{nullptr};
        QWidget *lock{nullptr};
    };
    Column m_source;
    Column m_translation;
    QPlainTextEdit *m_sourceEditor{nullptr};
    QPlainTextEdit *m_translationEditor{nullptr};
    // Back-translation row with the rule above it.
    QWidget *m_backTranslationRule{nullptr};
    QWidget *m_backTranslationRow{nullptr};
    LineLimitedLabel *m_backTranslationText{nullptr};
    // Footer.
    ReviewButton *m_retranslate{nullptr};
    ReviewButton *m_cancelRetranslation{nullptr};
    ReviewButton *m_done{nullptr};
    QWidget *m_badge{nullptr};
    ActivityIndicator *m_badgeSpinner{nullptr};
    SymbolView *m_badgeSymbol{nullptr};
    QLabel *m_badgeText{nullptr};
    // Toast.
    QWidget *m_toast{nullptr};
    CoachMarkTourViewModel *m_unitTour{nullptr};
    CoachMarkOverlay *m_tourOverlay{nullptr};
    LineLimitedLabel *m_toastText{nullptr};
};
