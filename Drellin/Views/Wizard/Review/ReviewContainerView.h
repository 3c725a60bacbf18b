#pragma once

#include "Drellin/Utilities/Language.h"
#include "Drellin/Views/Wizard/Review/TranslationUnitSheetView.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QLabel;
class ReviewButton;
class ReviewDetailPane;
class ReviewErrorLayer;
class ReviewSidebar;
class TranslationErrorType;
class TranslationUnitSheetView;
class UnifiedReviewViewModel;
class WizardState;

// The screen of the wizard's review step. It owns the step's review model and hands it to the
// sidebar and the detail pane, which lie side by side above an action bar with the number of
// units, a cancel button while unit retranslations run, and "Export Translations". The units
// are loaded when the screen is first shown. While a unit is selected, from the sidebar or in
// the document, the unit sheet is open over the screen; closing it clears the selection. While a
// failed translation job or unit retranslation is pending, an error popup covers everything;
// when both are pending the job's error shows first, and dismissing it leaves the other to be
// shown next. A unit retranslation that fails while the sheet is open is the sheet's to show.
//
// An export never carries a target made for a source the user has changed since: while unit
// retranslations run, "Export Translations" waits for them (the action bar says so, and its
// Cancel stops them and the export); a changed source left without a translation of its own is
// asked about first.
class ReviewContainerView : public QWidget
{
    Q_OBJECT

public:
    using RetranslateAction = std::function<void(const QString &, Constants::Language)>;
    using RetranslateUnitAction = std::function<void(const QString &, Constants::Language, const QString &,
                                                     const QString &, const std::optional<QString> &)>;

    // `onRetranslate` and `onRetranslateUnit` are kept for the wizard but never called here.
    ReviewContainerView(std::shared_ptr<WizardState> state, RetranslateAction onRetranslate,
                        RetranslateUnitAction onRetranslateUnit, std::function<void()> onExport,
                        QWidget *parent = nullptr);
    ~ReviewContainerView() override;

    UnifiedReviewViewModel &viewModel() const { return *m_viewModel; }
    ReviewSidebar *sidebar() const { return m_sidebar; }
    ReviewDetailPane *detailPane() const { return m_detailPane; }
    ReviewErrorLayer *errorLayer() const { return m_errorLayer; }
    QAbstractButton *exportButton() const;
    QAbstractButton *cancelAllButton() const;
    QLabel *unitCountLabel() const { return m_unitCount; }
    // Shown while the export waits for unit retranslations.
    QLabel *exportWaitLabel() const { return m_exportWait; }
    bool isWaitingToExport() const { return m_waitingToExport; }
    // The question asked before an export would carry targets of changed sources; null while
    // it is not asked.
    QMessageBox *changedSourcesQuestion() const { return m_changedSourcesQuestion; }
    // The unit sheet while it is open, else null.
    TranslationUnitSheetView *unitSheet() const;

    // The error on screen: the run's translation error, else the model's retranslation error.
    std::optional<TranslationErrorType> pendingError() const;
    // Clears the error on screen only; another one pending with it is shown next.
    void dismissError();
    // Offers "Retry Failed Units" with the run's error; `retry` runs the run's failed jobs again.
    void setRetryFailedUnits(std::function<void()> retry);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *actionBar();
    void refreshActionBar();
    void refreshError();
    void presentUnitSheet();
    // Saves an edit the sheet took for the unit the selection left; a refused one selects that
    // unit again, with the edit in the sheet.
    void keepMovedEdit(const TranslationUnitSheetView::MovedEdit &edit);
    void selectUnitAgain(const UnifiedReviewViewModel::EditorUnit &unit, const std::optional<QString> &unitId);
    // Exports once nothing stands in the way: waits for running retranslations, asks about
    // changed sources without a translation.
    void exportWhenReady();
    void setWaitingToExport(bool waiting);
    void askAboutChangedSources();

    std::shared_ptr<WizardState> m_state;
    RetranslateAction m_onRetranslate;
    RetranslateUnitAction m_onRetranslateUnit;
    std::function<void()> m_onExport;
    std::function<void()> m_retryFailedUnits;
    std::unique_ptr<UnifiedReviewViewModel> m_viewModel;
    ReviewSidebar *m_sidebar{nullptr};
    ReviewDetailPane *m_detailPane{nullptr};
    ReviewButton *m_cancelAll{nullptr};
    QLabel *m_unitCount{nullptr};
    QLabel *m_exportWait{nullptr};
    bool m_waitingToExport{false};
    QPointer<QMessageBox> m_changedSourcesQuestion;
    ReviewButton *m_export{nullptr};
    ReviewErrorLayer *m_errorLayer{nullptr};
    QPointer<TranslationUnitSheetView> m_unitSheet;
    bool m_loaded{false};
};
