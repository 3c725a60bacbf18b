#include "TranslationUnitSheetView.h"

#include "Drellin/Models/WizardState.h"
#include "Drellin/Utilities/AppAnimation.h"
#include "Drellin/Utilities/BrandColors.h"
#include "Drellin/Utilities/CoachMarkStep.h"
#include "Drellin/Utilities/CoachMarkTourViewModel.h"
#include "Drellin/ViewModels/FutureReply.h"
#include "Drellin/ViewModels/UnifiedReviewViewModel.h"
#include "Drellin/Views/CoachMark/CoachMarkOverlay.h"
#include "Drellin/Views/Components/ColourFill.h"
#include "Drellin/Views/Components/LineLimitedLabel.h"
#include "Drellin/Views/Components/Motion.h"
#include "Drellin/Views/Components/Question.h"
#include "Drellin/Views/Components/ReviewButton.h"
#include "Drellin/Views/Wizard/Review/EditorText.h"
#include "Drellin/Views/Wizard/Review/RetranslateDialog.h"

#include <QCloseEvent>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace BrandColors;

namespace {

constexpr int sheetWidth = 700;
constexpr int sheetHeight = 440;
constexpr int saveDelayMs = 800;
constexpr int toastMs = 5000;

} // namespace

TranslationUnitSheetView::TranslationUnitSheetView(UnifiedReviewViewModel &viewModel,
                                                   std::function<void()> onDismiss, QWidget *parent)
    : QDialog(parent)
    , m_viewModel(viewModel)
    , m_onDismiss(std::move(onDismiss))
{
    setObjectName(QStringLiteral("translationUnitSheet"));
    setWindowTitle(QStringLiteral("Translation Unit"));
    setWindowFlag(Qt::FramelessWindowHint);
    setWindowModality(Qt::WindowModal);
    setFixedSize(sheetWidth, sheetHeight);
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, grey(0.11));
    setPalette(background);

    auto *body = new QVBoxLayout(this);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    body->addWidget(sheetHeader());
    body->addWidget(ColourFill::rule(white(0.08), Qt::Horizontal, this));
    auto *columns = new QHBoxLayout;
    columns->setSpacing(0);
    columns->addWidget(column(ActiveEditField::source), 1);
    columns->addWidget(ColourFill::rule(white(0.06), Qt::Vertical, this));
    columns->addWidget(column(ActiveEditField::target), 1);
    body->addLayout(columns, 1);
    m_backTranslationRule = ColourFill::rule(white(0.06), Qt::Horizontal, this);
    body->addWidget(m_backTranslationRule);
    body->addWidget(backTranslationRow());
    body->addWidget(ColourFill::rule(white(0.08), Qt::Horizontal, this));
    body->addWidget(sheetFooter());
    m_toast = toastOverlay();
    m_unitTour =
        new CoachMarkTourViewModel(QStringLiteral("unitDetail"), CoachMarkStep::unitDetailTour(), this);
    m_tourOverlay = new CoachMarkOverlay(m_unitTour, this);

    UnifiedReviewViewModel *model = &m_viewModel;
    connect(m_sourceEditor, &QPlainTextEdit::textChanged, this,
            [this] { editorChanged(ActiveEditField::source); });
    connect(m_translationEditor, &QPlainTextEdit::textChanged, this,
            [this] { editorChanged(ActiveEditField::target); });
    for (auto signal :
         {&UnifiedReviewViewModel::selectedUnitIdChanged, &UnifiedReviewViewModel::retranslatingUnitsChanged,
          &UnifiedReviewViewModel::isRecomputingUnitChanged,
          &UnifiedReviewViewModel::retranslationErrorChanged, &UnifiedReviewViewModel::allUnitsChanged,
          &UnifiedReviewViewModel::previewDocumentChanged})
        connect(model, signal, this, &TranslationUnitSheetView::scheduleFollowUp);
    for (auto signal :
         {&UnifiedReviewViewModel::footerQualityChanged, &UnifiedReviewViewModel::retranslatedUnitsChanged,
          &UnifiedReviewViewModel::selectedFileChanged, &UnifiedReviewViewModel::selectedLanguageChanged})
        connect(model, signal, this, &TranslationUnitSheetView::refreshSections);

    m_seenUnitId = m_viewModel.selectedUnitId();
    m_seenRetranslating = isUnitRetranslating();
    m_seenRecomputing = m_viewModel.isRecomputingUnit();
    refreshSections();
}

TranslationUnitSheetView::~TranslationUnitSheetView()
{
    if (m_retranslateDialog)
        delete m_retranslateDialog.data();
}

// MARK: Derived values

bool TranslationUnitSheetView::isUnitRetranslating() const
{
    const std::optional<UnitKey> key = m_viewModel.selectedUnitKey();
    return key && m_viewModel.retranslatingUnits().contains(*key);
}

bool TranslationUnitSheetView::translationDisabled() const
{
    return m_activeEditField == ActiveEditField::source || isUnitRetranslating();
}

QString TranslationUnitSheetView::languageTitle() const
{
    const FilePtr file = m_viewModel.selectedFile();
    const QString source =
        file ? Constants::name(file->configuration()->sourceLanguage()) : QStringLiteral("Source");
    return source + QStringLiteral(" to ") + Constants::name(m_viewModel.selectedLanguage());
}

// MARK: Appearing and closing

void TranslationUnitSheetView::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A sheet: centred over the window it belongs to.
    if (QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr)
        move(owner->geometry().center() - rect().center());
    if (m_appeared)
        return;
    m_appeared = true;
    loadState();
    if (!m_unitTour->hasCompleted())
        m_unitTour->start();
}

void TranslationUnitSheetView::reject()
{
    // Escape does what the visible way out does: while the unit is retranslated, that is Cancel.
    if (isUnitRetranslating())
        cancelRetranslation();
    else
        leave();
}

void TranslationUnitSheetView::closeEvent(QCloseEvent *event)
{
    // Only the review decides when the sheet goes: it follows the selection.
    event->ignore();
    leave();
}

void TranslationUnitSheetView::leave()
{
    if (!m_onDismiss || m_discardQuestion || m_leaving)
        return;
    if (m_debounceTask) {
        // The pause is cut short: the edit is saved now.
        const ActiveEditField field = m_pendingSave.field;
        cancelPendingSave();
        saveEdit(field);
    } else {
        // A refused edit is tried once more.
        if (m_sourceText != m_originalSourceText)
            saveEdit(ActiveEditField::source);
        if (m_translationText != m_originalTranslationText)
            saveEdit(ActiveEditField::target);
    }
    refreshSections();
    m_leaving = true;
    if (m_savesUnderWay == 0)
        finishLeaving();
}

void TranslationUnitSheetView::finishLeaving()
{
    m_leaving = false;
    if (hasUnsavedEdit())
        askToDiscard();
    else
        dismiss();
}

void TranslationUnitSheetView::askToDiscard()
{
    auto *box = new Question(QStringLiteral("discardEditAlert"), QStringLiteral("Discard Your Edit?"),
                             QStringLiteral("Your edit could not be saved: ") + m_saveFailure,
                             QStringLiteral("Keep Editing"), QStringLiteral("Discard"), this);
    box->setInformativeText(
        QStringLiteral("Keep editing to try again later, or copy your text from the details first."));
    // What the user typed, where it can be selected and copied before it goes.
    QStringList edits;
    if (m_sourceText != m_originalSourceText)
        edits.append(m_sourceText);
    if (m_translationText != m_originalTranslationText)
        edits.append(m_translationText);
    box->setDetailedText(edits.join(QStringLiteral("\n\n")));
    box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    connect(box, &Question::answered, this, [this](bool discard) {
        if (discard)
            dismiss();
    });
    m_discardQuestion = box;
    box->open();
}

void TranslationUnitSheetView::dismiss()
{
    // The back-translation of a saved edit is no reason to stay: it is dropped, the edit stays,
    // and the unit asks for it again when it is opened.
    // A retranslation goes on with its back-translation; the review shows it and can cancel it.
    if (m_activeEditField == ActiveEditField::target)
        m_viewModel.cancelBackTranslation();
    m_onDismiss();
}

bool TranslationUnitSheetView::hasUnsavedEdit() const
{
    return !m_debounceTask && m_savesUnderWay == 0 &&
           (m_sourceText != m_originalSourceText || m_translationText != m_originalTranslationText);
}

bool TranslationUnitSheetView::saved(const UnifiedReviewViewModel::SaveFailure &failure)
{
    if (!failure)
        return true;
    m_saveFailure = *failure;
    showToast(QStringLiteral("Not saved: ") + *failure);
    return false;
}

void TranslationUnitSheetView::whenSaved(const UnifiedReviewViewModel::Save &save, std::function<void(bool)> then)
{
    ++m_savesUnderWay;
    FutureReply::whenFinished(this, save, [this, then = std::move(then)](UnifiedReviewViewModel::Save done) {
        --m_savesUnderWay;
        // A save whose review went has nothing more to say.
        then(saved(done.resultCount() > 0 ? done.result() : UnifiedReviewViewModel::SaveFailure()));
        refreshSections();
        if (m_leaving && m_savesUnderWay == 0)
            finishLeaving();
    });
}

bool TranslationUnitSheetView::shows(const std::optional<UnifiedReviewViewModel::EditorUnit> &unit) const
{
    return unit && m_viewModel.selectedUnitKey() == unit->key();
}

// MARK: Loading the editors

void TranslationUnitSheetView::loadState()
{
    setEditorText(m_sourceEditor, m_sourceText, m_skipSourceChange, m_viewModel.footerSourceText());
    m_originalSourceText = m_viewModel.footerSourceText();
    setEditorText(m_translationEditor, m_translationText, m_skipTranslationChange,
                  m_viewModel.footerTranslationText());
    m_originalTranslationText = m_viewModel.footerTranslationText();
    m_backTranslation = m_viewModel.footerBackTranslation();
    // A back-translation asked for before that did not come is asked for again.
    m_viewModel.askMissingBackTranslation();
    refreshSections();
}

void TranslationUnitSheetView::setEditorText(QPlainTextEdit *editor, QString &state, bool &skipChange,
                                             const QString &text)
{
    state = text;
    // Only a real change of the editor's text reports back, and that report is no edit.
    if (EditorText::shows(*editor->document(), text))
        return;
    skipChange = true;
    editor->setPlainText(text);
}

// MARK: Editing and saving

void TranslationUnitSheetView::editorChanged(ActiveEditField field)
{
    const bool source = field == ActiveEditField::source;
    QPlainTextEdit *editor = source ? m_sourceEditor : m_translationEditor;
    QString &state = source ? m_sourceText : m_translationText;
    bool &skip = source ? m_skipSourceChange : m_skipTranslationChange;
    if (skip) {
        // The editor now shows the text just loaded, which `state` holds exactly.
        skip = false;
        return;
    }
    // Only what the user changed comes from the editor: the rest keeps the stored characters, and
    // line breaks typed take the value's line end (the source's, for a translation without one).
    const QString text = EditorText::carryEdit(state, EditorText::shown(*editor->document()),
                                               EditorText::lineEnd({state, m_sourceText}));
    if (text == state)
        return;
    state = text;
    m_activeEditField = field;
    scheduleSave(field);
    refreshSections();
}

void TranslationUnitSheetView::scheduleSave(ActiveEditField field)
{
    cancelPendingSave();
    const std::optional<QString> unitId = m_viewModel.selectedUnitId();
    m_pendingSave = {field, unitId, m_viewModel.editorUnit()};
    auto *task = new QTimer(this);
    task->setSingleShot(true);
    task->setTimerType(Qt::PreciseTimer);
    connect(task, &QTimer::timeout, this, [this, task, field, unitId] {
        task->deleteLater();
        if (m_debounceTask != task)
            return;
        m_debounceTask = nullptr;
        // A save belongs to the unit it was typed for, which is still the one shown: a change
        // of the selection has written it already.
        if (m_viewModel.selectedUnitId() != unitId) {
            refreshSections();
            return;
        }
        saveEdit(field);
        refreshSections();
    });
    m_debounceTask = task;
    task->start(saveDelayMs);
}

void TranslationUnitSheetView::cancelPendingSave()
{
    if (!m_debounceTask)
        return;
    QTimer *task = m_debounceTask;
    m_debounceTask = nullptr;
    task->stop();
    task->deleteLater();
}

void TranslationUnitSheetView::saveEdit(ActiveEditField field)
{
    const bool source = field == ActiveEditField::source;
    const QString text = source ? m_sourceText : m_translationText;
    if (text == (source ? m_originalSourceText : m_originalTranslationText)) {
        m_activeEditField = ActiveEditField::none;
        return;
    }
    if (!source)
        m_viewModel.setFooterTranslationText(text);
    const std::optional<UnifiedReviewViewModel::EditorUnit> unit = m_viewModel.editorUnit();
    const UnifiedReviewViewModel::Save save =
        source ? m_viewModel.saveFooterSource(text) : m_viewModel.saveFooterTranslation();
    whenSaved(save, [this, source, text, unit](bool saved) {
        const bool shown = shows(unit);
        if (!saved) {
            if (shown)
                m_activeEditField = ActiveEditField::none;
            return;
        }
        if (shown)
            (source ? m_originalSourceText : m_originalTranslationText) = text;
        // The accuracy check shown was made of the text just replaced.
        if (shown && !source)
            m_backTranslation = m_viewModel.footerBackTranslation();
        // A new source is translated afresh, a new translation back-translated, also when the
        // sheet has moved on meanwhile.
        if (unit && source)
            m_viewModel.handleRetranslateUnit(unit->key());
        else if (unit)
            m_viewModel.recomputeBackTranslation(*unit, text);
        // Without a retranslation or a back-translation to wait for (switched off, or an empty
        // text), the edit is done now.
        if (shown && !(source ? isUnitRetranslating() : m_viewModel.isRecomputingUnit()))
            m_activeEditField = ActiveEditField::none;
    });
}

std::optional<TranslationUnitSheetView::MovedEdit> TranslationUnitSheetView::takeMovedEdit()
{
    if (!m_debounceTask || m_viewModel.selectedUnitId() == m_pendingSave.selectedUnitId)
        return std::nullopt;
    cancelPendingSave();
    const PendingSave pending = m_pendingSave;
    if (!pending.unit)
        return std::nullopt;
    const bool target = pending.field == ActiveEditField::target;
    const QString &text = target ? m_translationText : m_sourceText;
    if (text == (target ? m_originalTranslationText : m_originalSourceText))
        return std::nullopt;
    return MovedEdit{pending.field, *pending.unit, pending.selectedUnitId, text};
}

void TranslationUnitSheetView::showRefusedEdit(ActiveEditField field, const QString &text, const QString &failure)
{
    m_activeEditField = ActiveEditField::none;
    cancelPendingSave();
    // What the sheet shows is this unit now: the model's later notice of it is no change.
    m_seenUnitId = m_viewModel.selectedUnitId();
    m_appeared = true;
    m_viewModel.syncFooterTexts();
    loadState();
    if (field == ActiveEditField::target)
        setEditorText(m_translationEditor, m_translationText, m_skipTranslationChange, text);
    else
        setEditorText(m_sourceEditor, m_sourceText, m_skipSourceChange, text);
    saved(failure);
    refreshSections();
}

void TranslationUnitSheetView::retranslateUnit(const std::optional<QString> &note)
{
    if (const std::optional<UnitKey> unit = m_viewModel.selectedUnitKey())
        m_viewModel.handleRetranslateUnit(*unit, note);
}

void TranslationUnitSheetView::retranslateWithNote(const std::optional<QString> &note)
{
    // A retranslation already running (most often the one a source edit started while the dialog
    // was open) gives way to the one asked for now, so that the note is sent.
    if (isUnitRetranslating())
        cancelRetranslation();
    retranslateUnit(note);
    if (!isUnitRetranslating())
        showToast(QStringLiteral("Not retranslated: the unit could not be read from its working file."));
}

void TranslationUnitSheetView::cancelRetranslation()
{
    if (const std::optional<UnitKey> key = m_viewModel.selectedUnitKey())
        m_viewModel.cancelRetranslateUnit(*key);
}

// MARK: Following the model

void TranslationUnitSheetView::scheduleFollowUp()
{
    // The model announces each field as it changes it; the sheet looks once it is done.
    if (m_followUpPending)
        return;
    m_followUpPending = true;
    QMetaObject::invokeMethod(this, &TranslationUnitSheetView::followModel, Qt::QueuedConnection);
}

void TranslationUnitSheetView::followModel()
{
    m_followUpPending = false;
    if (m_viewModel.selectedUnitId() != m_seenUnitId) {
        m_seenUnitId = m_viewModel.selectedUnitId();
        unitChanged();
    }
    const bool retranslating = isUnitRetranslating();
    if (retranslating != m_seenRetranslating) {
        m_seenRetranslating = retranslating;
        if (!retranslating)
            retranslationEnded();
    }
    const bool recomputing = m_viewModel.isRecomputingUnit();
    if (recomputing != m_seenRecomputing) {
        m_seenRecomputing = recomputing;
        if (!recomputing)
            backTranslationRecomputed();
    }
    if (m_viewModel.retranslationError())
        retranslationFailed();
    followTarget();
    refreshSections();
}

void TranslationUnitSheetView::followTarget()
{
    // The translation column shows what the working file holds, also when an answer lands after
    // its retranslation was cancelled; an edit of the user's is never replaced.
    if (isUnitRetranslating() || m_activeEditField == ActiveEditField::target ||
        m_translationText != m_originalTranslationText)
        return;
    m_viewModel.syncFooterTexts();
    const QString &target = m_viewModel.footerTranslationText();
    // The file holds the user's saved text with the source's ends: the editor keeps what was typed
    // at its end, where the user may go on typing.
    if (target == m_originalTranslationText ||
        target == UnifiedReviewViewModel::savedTranslation(m_viewModel.footerSourceText(),
                                                           m_originalTranslationText))
        return;
    setEditorText(m_translationEditor, m_translationText, m_skipTranslationChange, target);
    m_originalTranslationText = target;
    m_backTranslation = m_viewModel.footerBackTranslation();
}

void TranslationUnitSheetView::unitChanged()
{
    // A save still waiting belonged to the unit that was shown.
    cancelPendingSave();
    m_activeEditField = ActiveEditField::none;
    m_viewModel.syncFooterTexts();
    loadState();
}

void TranslationUnitSheetView::retranslationEnded()
{
    m_viewModel.syncFooterTexts();
    setEditorText(m_translationEditor, m_translationText, m_skipTranslationChange,
                  m_viewModel.footerTranslationText());
    m_originalTranslationText = m_viewModel.footerTranslationText();
    m_backTranslation = m_viewModel.footerBackTranslation();
    if (m_activeEditField == ActiveEditField::source)
        m_activeEditField = ActiveEditField::none;
}

void TranslationUnitSheetView::backTranslationRecomputed()
{
    m_backTranslation = m_viewModel.footerBackTranslation();
    if (m_activeEditField == ActiveEditField::target)
        m_activeEditField = ActiveEditField::none;
}

void TranslationUnitSheetView::retranslationFailed()
{
    const TranslationErrorType error = *m_viewModel.retranslationError();
    showToast(error.title() + QStringLiteral(": ") + error.message());
    // The failure ends the edit it followed; an edit typed since is still saved when its pause
    // is over, so nothing the user typed is lost.
    if (!m_debounceTask)
        m_activeEditField = ActiveEditField::none;
    m_viewModel.setRetranslationError(std::nullopt);
}

// MARK: Toast

void TranslationUnitSheetView::showToast(const QString &message)
{
    if (m_toastDismissTask) {
        m_toastDismissTask->stop();
        m_toastDismissTask->deleteLater();
    }
    const bool wasShown = m_toastMessage.has_value();
    m_toastMessage = message;
    m_toastText->setText(message);
    placeToast();
    // A newer toast takes the place of the one shown at once.
    if (!wasShown)
        moveToast(true);
    auto *task = new QTimer(this);
    task->setSingleShot(true);
    task->setTimerType(Qt::PreciseTimer);
    connect(task, &QTimer::timeout, this, [this, task] {
        task->deleteLater();
        if (m_toastDismissTask == task)
            hideToast();
    });
    m_toastDismissTask = task;
    task->start(toastMs);
}

int TranslationUnitSheetView::toastTimeLeft() const
{
    return m_toastDismissTask ? m_toastDismissTask->remainingTime() : -1;
}

void TranslationUnitSheetView::hideToast()
{
    m_toastDismissTask = nullptr;
    m_toastMessage.reset();
    moveToast(false);
}

void TranslationUnitSheetView::moveToast(bool in)
{
    if (m_toastMotion)
        m_toastMotion->stop();
    placeToast();
    m_toast->show();
    m_toast->raise();
    // While it moves, a fade takes the place of its shadow; it rises from the bottom edge as it
    // fades in and sinks back as it fades out.
    m_toast->setGraphicsEffect(new QGraphicsOpacityEffect(m_toast));
    const QPoint rest = m_toast->pos();
    const int travel = height() - rest.y();
    m_toastMotion = Motion::play(
        m_toast, in ? AppAnimation::enter() : AppAnimation::exit(),
        [this, in, rest, travel](qreal t) {
            const qreal shown = in ? t : 1 - t;
            if (auto *fade = qobject_cast<QGraphicsOpacityEffect *>(m_toast->graphicsEffect()))
                fade->setOpacity(shown);
            m_toast->move(rest.x(), rest.y() + qRound(travel * (1 - shown)));
        },
        [this, in] {
            m_toast->setVisible(in);
            placeToast();
            auto *shadow = new QGraphicsDropShadowEffect(m_toast);
            shadow->setColor(QColor::fromRgbF(0, 0, 0, 0.4f));
            shadow->setBlurRadius(16);
            shadow->setOffset(0, 0);
            m_toast->setGraphicsEffect(shadow);
        });
}

void TranslationUnitSheetView::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    placeToast();
}

// MARK: Retranslation with a note

void TranslationUnitSheetView::openRetranslateDialog()
{
    RetranslateDialog::present(
        this, m_retranslateDialog, m_retranslateNote,
        [this] {
            // An empty note is no note; any other goes as typed, spaces and all.
            retranslateWithNote(m_retranslateNote.isEmpty() ? std::nullopt
                                                            : std::optional<QString>(m_retranslateNote));
        },
        [this] { refreshSections(); });
}
