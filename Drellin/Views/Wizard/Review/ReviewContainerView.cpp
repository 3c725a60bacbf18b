/*
 * Shows the review screen, with a sidebar, a detail pane and an action bar over one shared view
 * model, and holds an export back until the work it depends on has settled. While retranslations
 * run or the unit sheet is open, exportWhenReady only notes the wish in m_waitingToExport; the end
 * of the runs or the closing of the sheet calls it again. The sheet follows the model's selected
 * unit, and an edit still unsaved when the selection moves on is saved from here. Errors come from
 * the wizard state and from the view model, and the state's error is shown first.
 */
#include "ReviewContainerView.h"

#include "Drellin/Models/WizardState.h"
#include "Drellin/Utilities/BrandColors.h"
#include "Drellin/Utilities/CountText.h"
#include "Drellin/ViewModels/FutureReply.h"
#include "Drellin/ViewModels/UnifiedReviewViewModel.h"
#include "Drellin/Views/Components/ColourFill.h"
#include "Drellin/Views/Components/FocusReturn.h"
#include "Drellin/Views/Components/Question.h"
#include "Drellin/Views/Components/ReviewButton.h"
#include "Drellin/Views/Components/Theme.h"
#include "Drellin/Views/Wizard/Review/ReviewDetailPane.h"
#include "Drellin/Views/Wizard/Review/ReviewErrorLayer.h"
#include "Drellin/Views/Wizard/Review/ReviewSidebar.h"
#include "Drellin/Views/Wizard/Review/TranslationUnitSheetView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QVBoxLayout>

using namespace BrandColors;

// The view model is built from m_state because the parameter state has been moved from by then;
// this relies on m_state being declared before m_viewModel. The widgets come next, then the
// connections, and last the two refreshes that set the first look.
ReviewContainerView::ReviewContainerView(std::shared_ptr<WizardState> state, RetranslateAction onRetranslate,
                                         RetranslateUnitAction onRetranslateUnit,
                                         std::function<void()> onExport, QWidget *parent)
    : QWidget(parent)
    , m_state(std::move(state))
    , m_onRetranslate(std::move(onRetranslate))
    , m_onRetranslateUnit(std::move(onRetranslateUnit))
    , m_onExport(std::move(onExport))
    , m_viewModel(std::make_unique<UnifiedReviewViewModel>(m_state))
{
    setObjectName(QStringLiteral("reviewContainer"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *content = new QHBoxLayout;
    content->setSpacing(0);
    m_sidebar = new ReviewSidebar(*m_viewModel, this);
    m_sidebar->setFixedWidth(280);
    m_sidebar->setProperty("coachMarkAnchor", QStringLiteral("reviewSidebar"));
    content->addWidget(m_sidebar);
    content->addWidget(ColourFill::rule(white(0.1), Qt::Vertical, this));
    m_detailPane = new ReviewDetailPane(*m_viewModel, this);
    content->addWidget(m_detailPane, 1);
    column->addLayout(content, 1);
    column->addWidget(ColourFill::rule(white(0.1), Qt::Horizontal, this));
    column->addWidget(actionBar());

    // Created after its siblings and put into no layout, so it is stacked above them.
    m_errorLayer = new ReviewErrorLayer(this);
    connect(m_errorLayer, &ReviewErrorLayer::dismissRequested, this, &ReviewContainerView::dismissError);
    connect(m_errorLayer, &ReviewErrorLayer::retryRequested, this, [this] {
        if (!m_retryFailedUnits)
            return;
        // The old error is cleared before the retry starts; cleared afterwards, it could take a
        // new error from that retry with it.
        m_state->setTranslationError(std::nullopt);
        refreshError();
        m_retryFailedUnits();
    });

    UnifiedReviewViewModel *model = m_viewModel.get();
    connect(model, &UnifiedReviewViewModel::retranslatingUnitsChanged, this,
            &ReviewContainerView::refreshActionBar);
    // A waiting export looks again once the model has finished the change (a retranslation's
    // end may start the next waiting one).
    connect(model, &UnifiedReviewViewModel::retranslatingUnitsChanged, this, [this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Both conditions are tested when the queued call runs and not when the signal
                // came, since by then another retranslation may have started or the wait may have
                // been cancelled.
                if (m_waitingToExport && m_viewModel->retranslatingUnits().isEmpty())
                    exportWhenReady();
            },
            Qt::QueuedConnection);
    });
    // A failed retranslation stops the export: its error shows, saying so, and its unit keeps
    // the old target.
    connect(model, &UnifiedReviewViewModel::retranslationErrorChanged, this, [this] {
        const std::optional<TranslationErrorType> error = m_viewModel->retranslationError();
        if (!error || !m_waitingToExport)
            return;
        // The flag has to fall before the error is set again. Setting it changes the very property
        // this handler listens to, and the nested call then returns early and does not add the
        // sentence a second time.
        setWaitingToExport(false);
        m_viewModel->setRetranslationError(error->followedBy(
            QStringLiteral("The export you asked for did not start: the unit keeps its earlier translation. "
                           "Press Export to export it so.")));
    });
    connect(model, &UnifiedReviewViewModel::cachedUnitsForLanguageChanged, this,
            &ReviewContainerView::refreshActionBar);
    // The unit editor always holds the texts of the selected unit, and the sheet shows it.
    connect(model, &UnifiedReviewViewModel::selectedUnitIdChanged, this, [this] {
        // A save still waiting in the sheet goes to its unit first.
        if (m_unitSheet) {
            if (const std::optional<TranslationUnitSheetView::MovedEdit> edit = m_unitSheet->takeMovedEdit())
                keepMovedEdit(*edit);
        }
        m_viewModel->syncFooterTexts();
        presentUnitSheet();
    });
    connect(model, &UnifiedReviewViewModel::retranslationErrorChanged, this,
            &ReviewContainerView::refreshError);
    // The state is shared and may outlive this view; with this as the receiver, the connection
    // ends with the view.
    connect(m_state.get(), &WizardState::translationErrorChanged, this, &ReviewContainerView::refreshError);
    refreshActionBar();
    refreshError();
}

// Left to QWidget, the children would be deleted after the members, when the view model is already
// gone. Deleting them here turns that order round, and the disconnect keeps signals from the dying
// model away from a half-destroyed view.
ReviewContainerView::~ReviewContainerView()
{
    // Everything that works on the model goes before it.
    delete m_unitSheet.data();
    delete m_detailPane;
    delete m_sidebar;
    disconnect(m_viewModel.get(), nullptr, this, nullptr);
    m_viewModel.reset();
}

QWidget *ReviewContainerView::actionBar()
{
    auto *bar = new ColourFill(grey(0.11, 0.95), this);
    bar->setObjectName(QStringLiteral("reviewActionBar"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(32, 16, 32, 16);
    row->setSpacing(16);
    m_cancelAll = new ReviewButton(
        {QStringLiteral("xmark.circle.fill"), 10, QString(), 11, QFont::Medium, 5, QMargins()}, orange(), {},
        bar);
    m_cancelAll->setObjectName(QStringLiteral("cancelAllRetranslations"));
    connect(m_cancelAll, &QAbstractButton::clicked, this, [this] {
        // The wait has to end first. Cancelling empties the set of running units, which would
        // otherwise look like finished work and start the export.
        setWaitingToExport(false);
        m_viewModel->cancelAllRetranslations();
    });
    row->addWidget(m_cancelAll);
    row->addStretch(1);
    m_unitCount = Theme::label(QString(), 12, QFont::Normal, white(0.4), bar);
    m_unitCount->setObjectName(QStringLiteral("reviewUnitCount"));
    row->addWidget(m_unitCount);
    m_exportWait = Theme::label(QString(), 12, QFont::Medium, white(0.7), bar);
    m_exportWait->setObjectName(QStringLiteral("exportWaitLabel"));
    m_exportWait->hide();
    row->addWidget(m_exportWait);
    // The button leads to exportWhenReady and not to the callback, so a click passes the same
    // checks as an export that had to wait.
    m_export =
        new ReviewButton({QStringLiteral("square.and.arrow.up"), 13, QStringLiteral("Export Translations"),
                          13, QFont::DemiBold, 8, QMargins(32, 12, 32, 12)},
                         Qt::white, {brandPrimary(), Qt::transparent, 12}, bar);
    m_export->setObjectName(QStringLiteral("exportTranslationsButton"));
    m_export->setProperty("coachMarkAnchor", QStringLiteral("reviewExportButton"));
    connect(m_export, &QAbstractButton::clicked, this, &ReviewContainerView::exportWhenReady);
    row->addWidget(m_export);
    return bar;
}

QAbstractButton *ReviewContainerView::exportButton() const
{
    return m_export;
}

// Null while no unit is open.
TranslationUnitSheetView *ReviewContainerView::unitSheet() const
{
    return m_unitSheet;
}

QAbstractButton *ReviewContainerView::cancelAllButton() const
{
    return m_cancelAll;
}

void ReviewContainerView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Units are loaded at the first show; hiding and showing the view again does not load them a
    // second time.
    if (!m_loaded) {
        m_loaded = true;
        m_viewModel->loadUnits();
    }
}

// Runs when the set of running units, the cached units or the waiting flag changes. With three
// units running, the cancel button appears and reads "Cancel (3)"; with none it is hidden.
void ReviewContainerView::refreshActionBar()
{
    const qsizetype running = m_viewModel->retranslatingUnits().size();
    m_cancelAll->setVisible(running > 0);
    m_cancelAll->setLabelText(QStringLiteral("Cancel (%1)").arg(running));
    m_unitCount->setText(CountText::of(m_viewModel->totalUnits(), QStringLiteral("unit")));
    m_exportWait->setVisible(m_waitingToExport);
    m_exportWait->setText(running == 1 ? QStringLiteral("Exporting when the retranslation is in\u2026")
                                       : QStringLiteral("Exporting when %1 retranslations are in\u2026").arg(running));
    // A second press would add nothing to an export that is already waiting.
    m_export->setEnabled(!m_waitingToExport);
}

// Reached from the Export button, from the end of the last running retranslation and from the
// closing of the sheet, and checks everything anew each time. It may wait, ask about changed
// sources, or hand over to the export callback.
void ReviewContainerView::exportWhenReady()
{
    // A unit open in its sheet may hold an edit: the export goes once the unit is left.
    if (!m_viewModel->retranslatingUnits().isEmpty() || m_unitSheet) {
        setWaitingToExport(true);
        return;
    }
    // The wait is over before the question opens, so a later change in the running units does not
    // bring the export back while the user is still deciding.
    setWaitingToExport(false);
    if (!m_viewModel->sourcesWithoutTranslation().isEmpty()) {
        askAboutChangedSources();
        return;
    }
    if (m_onExport)
        m_onExport();
}

// Other methods change the flag through here, so the label and the Export button stay in step with
// it.
void ReviewContainerView::setWaitingToExport(bool waiting)
{
    if (m_waitingToExport == waiting)
        return;
    m_waitingToExport = waiting;
    refreshActionBar();
}

// Asks without blocking. If the user agrees, the changed units are started and the export waits
// for them; exportWhenReady then looks again when they finish, and a failure among them ends the
// wait.
void ReviewContainerView::askAboutChangedSources()
{
    const qsizetype count = m_viewModel->sourcesWithoutTranslation().size();
    auto *box = new Question(
        QStringLiteral("changedSourcesAlert"), QStringLiteral("Translate Your Changed Sources?"),
        count == 1
            ? QStringLiteral("A source you changed has no translation of its own yet.")
            : QStringLiteral("%1 sources you changed have no translation of their own yet.").arg(count),
        QStringLiteral("Keep Reviewing"), QStringLiteral("Retranslate and Export"), this,
        QMessageBox::AcceptRole);
    box->setInformativeText(QStringLiteral("Exporting now would carry translations of the earlier texts. "
                                           "Retranslate them first, or keep reviewing."));
    connect(box, &Question::answered, this, [this](bool retranslate) {
        if (!retranslate)
            return;
        // The list is read again at the answer, since it may have changed while the question was
        // open. The local copy also keeps the loop steady while handleRetranslateUnit changes the
        // model.
        const QSet<UnitKey> units = m_viewModel->sourcesWithoutTranslation();
        for (const UnitKey &unit : units)
            m_viewModel->handleRetranslateUnit(unit);
        // What could not even start stays as it is, and the review with it.
        if (!m_viewModel->retranslatingUnits().isEmpty())
            setWaitingToExport(true);
    });
    m_changedSourcesQuestion = box;
    box->open();
}

// The error of the run hides one from a single retranslation until it is dismissed.
std::optional<TranslationErrorType> ReviewContainerView::pendingError() const
{
    if (m_state->translationError())
        return m_state->translationError();
    return m_viewModel->retranslationError();
}

void ReviewContainerView::refreshError()
{
    std::optional<TranslationErrorType> error = pendingError();
    // While the sheet is open, a failed unit retranslation is its toast.
    if (m_unitSheet && !m_state->translationError())
        error.reset();
    m_errorLayer->setError(error);
    // Only the run's error is the run's to retry, and only when something failed: units left
    // without a score were translated.
    const std::optional<TranslationErrorType> &runError = m_state->translationError();
    // An error from the view model alone offers no retry, because runError is then empty. A run
    // error offers one if a retry callback has been set and its kind is not unchecked.
    m_errorLayer->setRetryOffered(m_retryFailedUnits && runError &&
                                  runError->kind() != TranslationErrorType::Kind::unchecked);
}

// Whether a retry is offered depends on the callback being there, so an error already on screen is
// refreshed.
void ReviewContainerView::setRetryFailedUnits(std::function<void()> retry)
{
    m_retryFailedUnits = std::move(retry);
    refreshError();
}

// Saves an edit whose unit is no longer the selected one and follows it up when the save is
// finished. A refused edit goes back to the sheet, a new translation gets its back translation
// worked out again, and a new source is retranslated.
void ReviewContainerView::keepMovedEdit(const TranslationUnitSheetView::MovedEdit &edit)
{
    using Field = TranslationUnitSheetView::ActiveEditField;
    const UnifiedReviewViewModel::Save save = edit.field == Field::target
                                                  ? m_viewModel->saveTranslation(edit.unit, edit.text)
                                                  : m_viewModel->saveSource(edit.unit, edit.text);
    // The edit is captured by value: the reference belongs to the caller and may be gone when the
    // save finishes.
    FutureReply::whenFinished(this, save, [this, edit](UnifiedReviewViewModel::Save done) {
        // result() may be read only if the future holds one, so the count is checked first and an
        // empty failure is used in its place.
        const UnifiedReviewViewModel::SaveFailure failure =
            done.resultCount() > 0 ? done.result() : UnifiedReviewViewModel::SaveFailure();
        if (failure) {
            // The refused edit comes back into view, over the unit it was typed for.
            selectUnitAgain(edit.unit, edit.selectedUnitId);
            // Selecting again opens a sheet only if the edit carried a selected unit id, so there
            // may be none here.
            if (m_unitSheet)
                m_unitSheet->showRefusedEdit(edit.field, edit.text, *failure);
        } else if (edit.field == Field::target) {
            m_viewModel->recomputeBackTranslation(edit.unit, edit.text);
        } else {
            // The new source is translated afresh, also when its document is no longer shown.
            m_viewModel->handleRetranslateUnit(edit.unit.key());
        }
    });
}

// Restores language, file and unit in that order, so the unit is selected after the document it
// belongs to.
void ReviewContainerView::selectUnitAgain(const UnifiedReviewViewModel::EditorUnit &unit,
                                          const std::optional<QString> &unitId)
{
    // Remembered before the language is changed, because afterwards the comparison would come out
    // equal and the branch below would miss the reload.
    const bool otherLanguage = m_viewModel->selectedLanguage() != unit.language;
    if (otherLanguage)
        m_viewModel->setSelectedLanguage(unit.language);
    // Another file is selected, whatever the language. The same file in another language just
    // needs its preview loaded, and if both match neither call is made.
    if (m_viewModel->selectedFileId() != XLIFFUnitContext::fileIdOf(*unit.file))
        m_viewModel->selectFile(*unit.file);
    else if (otherLanguage)
        m_viewModel->loadPreviewIfNeeded();
    m_viewModel->setSelectedUnitId(unitId);
}

// Opens the sheet when a unit is selected and none is open, and closes it when the selection is
// gone. A move from one unit to another leaves the open sheet in place.
void ReviewContainerView::presentUnitSheet()
{
    const bool wanted = m_viewModel->selectedUnitId().has_value();
    if (wanted && !m_unitSheet) {
        // The sheet's close callback clears the selection and nothing more; the change signal then
        // leads back here, to the closing branch.
        m_unitSheet = new TranslationUnitSheetView(
            *m_viewModel, [this] { m_viewModel->setSelectedUnitId(std::nullopt); }, this);
        FocusReturn::afterCover(m_unitSheet, this);
        m_unitSheet->open();
    } else if (!wanted && m_unitSheet) {
        TranslationUnitSheetView *sheet = m_unitSheet;
        // The member is emptied before the sheet is hidden, so exportWhenReady and refreshError
        // count it as closed although the object lives a little longer.
        m_unitSheet.clear();
        // The sheet may be the one asking to go: it leaves once its own handling is over.
        sheet->hide();
        sheet->deleteLater();
        // Queued, so the waiting export looks again after the current change of selection has been
        // dealt with.
        if (m_waitingToExport)
            QMetaObject::invokeMethod(this, &ReviewContainerView::exportWhenReady, Qt::QueuedConnection);
    }
    // Where an error appears depends on the sheet being open, so it is placed anew after either
    // change.
    refreshError();
}

// With an error in both places, the first dismissal clears the one from the state, and the refresh
// then brings up the one from the view model.
void ReviewContainerView::dismissError()
{
    // Only the error on screen goes: one that arrived with it has not been seen yet.
    if (m_state->translationError())
        m_state->setTranslationError(std::nullopt);
    else
        m_viewModel->setRetranslationError(std::nullopt);
    refreshError();
}
