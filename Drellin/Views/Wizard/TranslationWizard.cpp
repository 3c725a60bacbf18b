#include "TranslationWizard.h"

#include "Drellin/Models/WizardState.h"
#include "Drellin/Services/KeyringWrites.h"
#include "Drellin/Services/OwnFiles.h"
#include "Drellin/Services/ParlvaneClient.h"
#include "Drellin/Services/SettingsWithKey.h"
#include "Drellin/Services/TranslationSessionManager.h"
#include "Drellin/Services/WorkingFileWrites.h"
#include "Drellin/Utilities/BrandColors.h"
#include "Drellin/Utilities/ShownName.h"
#include "Drellin/ViewModels/PythonSetupViewModel.h"
#include "Drellin/ViewModels/SessionRecorder.h"
#include "Drellin/ViewModels/TranslationErrorType.h"
#include "Drellin/ViewModels/TranslationViewModel.h"
#include "Drellin/ViewModels/Wizard/FileSelectionViewModel.h"
#include "Drellin/ViewModels/Wizard/LanguageSelectionViewModel.h"
#include "Drellin/ViewModels/Wizard/TranslateWizardViewModel.h"
#include "Drellin/ViewModels/WorkingFileBuilds.h"
#include "Drellin/Views/CoachMark/CoachMarkAnchorKey.h"
#include "Drellin/Views/CoachMark/CoachMarkOverlay.h"
#include "Drellin/Views/Components/DimmingLayer.h"
#include "Drellin/Views/Components/FocusReturn.h"
#include "Drellin/Views/Components/Motion.h"
#include "Drellin/Views/Components/Question.h"
#include "Drellin/Views/Components/ScaleButton.h"
#include "Drellin/Views/Components/SymbolIcon.h"
#include "Drellin/Views/Components/Theme.h"
#include "Drellin/Views/Settings/SettingsView.h"
#include "Drellin/Views/Wizard/ExportSummaryView.h"
#include "Drellin/Views/Wizard/FilePicker.h"
#include "Drellin/Views/Wizard/OverwriteQuestion.h"
#include "Drellin/Views/Wizard/StepIndicators.h"
#include "Drellin/Views/Wizard/WizardPages.h"
#include "Platform/Keychain.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

using Constants::WizardStep;
using namespace BrandColors;

namespace {

// A bar of the window grey at 95 % with a hairline on one edge.
class Bar : public QWidget
{
public:
    Bar(bool lineAtBottom, QWidget *parent)
        : QWidget(parent)
        , m_lineAtBottom(lineAtBottom)
    {}

    // A widget laid over the bar, centred in it whatever the row holds.
    void setCentred(QWidget *widget) { m_centred = widget; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), grey(0.11, 0.95));
        const int y = m_lineAtBottom ? height() - 1 : 0;
        painter.fillRect(QRect(0, y, width(), 1), white(0.1));
    }

    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        if (m_centred)
            m_centred->move((width() - m_centred->width()) / 2, (height() - m_centred->height()) / 2);
    }

private:
    bool m_lineAtBottom;
    QWidget *m_centred{nullptr};
};

QString countText(qsizetype count, const QString &singular, const QString &plural)
{
    return QString::number(count) + u' ' + (count == 1 ? singular : plural) + QStringLiteral(" selected");
}

} // namespace

TranslationWizard::TranslationWizard(std::shared_ptr<FilePicker> filePicker, QWidget *parent)
    : QWidget(parent)
    , m_filePicker(filePicker ? std::move(filePicker) : FilePicker::dialog())
    , m_appSettings(Settings::stored())
{
    setObjectName(QStringLiteral("translationWizard"));
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, grey(0.11));
    setPalette(background);

    startRun(std::make_shared<WizardState>());

    m_column = new QWidget(this);
    auto *column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    m_contentArea = new QWidget(m_column);
    m_contentLayout = new QVBoxLayout(m_contentArea);
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_contentArea, 1);
    column->addWidget(buildFooter());

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_column);

    // Command-Return is Control-Return here, as every shortcut of the desktop.
    auto *next = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    next->setContext(Qt::WindowShortcut);
    connect(next, &QShortcut::activated, this, [this] {
        if (m_wizardViewModel->canProceed() && !m_showSettings && !m_showRecoverySheet &&
            !m_fileUploadViewModel->showAppStoreConnectModal())
            goForward();
    });
    auto *nextEnter = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Enter), this);
    connect(nextEnter, &QShortcut::activated, next, &QShortcut::activated);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        if (m_showSettings)
            setShowSettings(false);
    });

    setUpTours();
    showStep(m_wizardViewModel->currentStep());
    // Whoever asks the keyring for the key (a run, a retranslation), its answer is what the
    // footer says.
    connect(&KeyringWrites::shared(), &KeyringWrites::apiKeyAnswered, this, &TranslationWizard::takeApiKeyAnswer);
    readApiKey();
}

TranslationWizard::~TranslationWizard()
{
    closeSession();
}

void TranslationWizard::closeSession()
{
    // Edits still being written, or written without their notice heard, are recorded once they
    // are in their files: that notice does not come once the window goes. The session's saves
    // wait for them on the saving thread, and the window's thread goes on.
    WorkingFileWrites &writes = WorkingFileWrites::shared();
    if (m_sessionRecorder && writes.takeUnheard()) {
        TranslationSessionManager::savingThread()->start(
            [edits = writes.ticket()] { WorkingFileWrites::shared().waitFor(edits); });
        m_sessionRecorder->save();
    }
    m_sessionRecorder.reset();
}

void TranslationWizard::startRun(std::shared_ptr<WizardState> state)
{
    // The old run's session is written out and left for recovery or as completed.
    closeSession();
    m_continuedSession.reset();
    if (m_state) {
        // The old run's models go once the event loop is back, after the screen that asked for
        // the change; the state they point at outlives them.
        const std::shared_ptr<WizardState> oldState = m_state;
        oldState->disconnect(this);
        for (QObject *model : std::initializer_list<QObject *>{m_wizardViewModel, m_fileUploadViewModel,
                                                               m_languageSelectionViewModel}) {
            model->disconnect(this);
            connect(model, &QObject::destroyed, [oldState] {});
            model->deleteLater();
        }
        discardTranslationRun();
        // Its running builds end first.
        connect(m_builds, &QObject::destroyed, [oldState] {});
        m_builds->retire();
    }
    m_state = std::move(state);
    m_builds = new WorkingFileBuilds(m_state.get(), this);
    m_wizardViewModel = new TranslateWizardViewModel(m_state.get(), this);
    m_fileUploadViewModel = new FileSelectionViewModel(m_state.get(), false, std::nullopt, false, this);
    m_languageSelectionViewModel =
        new LanguageSelectionViewModel(m_state.get(), m_builds, std::nullopt, this);
    connect(m_wizardViewModel, &TranslateWizardViewModel::currentStepChanged, this,
            &TranslationWizard::stepChanged);
    connect(m_wizardViewModel, &TranslateWizardViewModel::canProceedChanged, this,
            &TranslationWizard::refreshFooter);
    connect(m_state.get(), &WizardState::filesChanged, this, &TranslationWizard::refreshFooter);
    connect(m_state.get(), &WizardState::exportsUnderWayChanged, this, &TranslationWizard::exportsUnderWayChanged);
    hearExportsUnseen(m_state.get());
    connect(m_state.get(), &WizardState::selectedLanguagesChanged, this, &TranslationWizard::refreshFooter);
    connect(m_fileUploadViewModel, &FileSelectionViewModel::showAppStoreConnectModalChanged, this,
            &TranslationWizard::enableColumn);
    if (m_column)
        enableColumn();
}

void TranslationWizard::enableColumn()
{
    // Header, step and footer take no input while a page or form lies over them; the control that
    // had the keyboard gets it back once the page or form has gone (and the column shows again).
    const bool enabled = !m_showSettings && !m_fileUploadViewModel->showAppStoreConnectModal();
    if (enabled == m_column->isEnabledTo(this))
        return;
    if (!enabled) {
        QWidget *focus = FocusReturn::holder(this);
        m_focusBeforeCover = m_column->isAncestorOf(focus) ? focus : nullptr;
    }
    m_column->setEnabled(enabled);
    if (enabled)
        QMetaObject::invokeMethod(
            this, [this] { FocusReturn::giveBack(m_focusBeforeCover, m_contentArea); }, Qt::QueuedConnection);
}

void TranslationWizard::stepChanged()
{
    const WizardStep step = m_wizardViewModel->currentStep();
    // What the last pick refused is told once, on the step where it was picked.
    m_fileUploadViewModel->clearRefusedFilesMessage();
    // Entering the translating step begins a new run; the old one is done or cancelled. A retry
    // goes on with the old run, which knows what failed. From here on the run's work is kept in
    // its session.
    if (step == WizardStep::translating) {
        if (!std::exchange(m_retryingRun, false))
            discardTranslationRun();
        if (!m_sessionRecorder)
            m_sessionRecorder = std::make_unique<SessionRecorder>(m_state, std::nullopt);
        m_sessionRecorder->setRunFinished(false);
    }
    showStep(step);
    startTourOfStep(step);
}

void TranslationWizard::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_hasAppeared)
        return;
    m_hasAppeared = true;
    TranslationSessionManager::shared().cleanupCompletedSessions(7);
    // What earlier runs made and nothing refers to any more goes before anything new is made.
    OwnFiles::removeUnreferenced(sharedState()->files());
    checkForRecoverySession();
    if (!m_showRecoverySheet)
        m_tourOverlay->withoutAnimation([this] { startFirstTour(); });
}

WizardState *TranslationWizard::state() const
{
    return m_state.get();
}

RowExports::Sending TranslationWizard::exportsSending() const
{
    RowExports::Sending sending = m_state->exportsSending();
    for (const std::shared_ptr<WizardState> &left : m_leftRuns)
        sending |= left->exportsSending();
    return sending;
}

void TranslationWizard::sayExportFailed(const QString &name, const QString &reason)
{
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Export Failed"),
                                u'\u201C' + ShownName::of(name) + QStringLiteral("\u201D was not exported."),
                                QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("exportFailedAlert"));
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(reason);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Read and closed, the keyboard is back where it was: the user goes on, or quits, from there.
    FocusReturn::afterCover(box, this);
    box->open();
    Q_EMIT exportAsksTheUser();
}

void TranslationWizard::askForExportUnseen(const QString &fileName, bool fileThere,
                                           const std::optional<QString> &link, const QString &incomplete,
                                           const std::function<void(bool)> &answer)
{
    Question *question = fileThere ? new OverwriteQuestion({fileName, link, incomplete}, this)
                                   : ExportSummaryView::incompleteQuestion(incomplete, false, this);
    // A dropped run is continued no more: its Cancel loses the export for good, and only the user
    // gives it. A quit waits for their answer.
    question->setOnlyTheUserAnswers(sender() != m_state.get());
    // Answered once the closing is over: a quit that closed it has gone on to wait for the
    // export, which the answer then ends as any export's end does, said first; a quit that waited
    // for the answer goes on after it.
    connect(question, &Question::answered, this, answer, Qt::QueuedConnection);
    question->open();
    // A quit that waited for the export stays for the answer.
    Q_EMIT exportAsksTheUser();
}

void TranslationWizard::hearExportsUnseen(const WizardState *run)
{
    connect(run, &WizardState::exportFailedUnseen, this, &TranslationWizard::sayExportFailed);
    connect(run, &WizardState::exportAsksUnseen, this, &TranslationWizard::askForExportUnseen);
}

void TranslationWizard::keepWhileSending(const std::shared_ptr<WizardState> &run, std::function<void()> afterwards)
{
    if (!run->exportsSending().any()) {
        afterwards();
        return;
    }
    m_leftRuns.append(run);
    // Said and asked as long as the run is there: a failure is told once its export has ended,
    // and the run stays while a question is open.
    hearExportsUnseen(run.get());
    connect(run.get(), &WizardState::exportsUnderWayChanged, this, [this, left = run.get(), afterwards] {
        if (!left->exportsSending().any()) {
            disconnect(left, &WizardState::exportsUnderWayChanged, this, nullptr);
            const auto found = std::find_if(m_leftRuns.begin(), m_leftRuns.end(),
                                            [left](const auto &kept) { return kept.get() == left; });
            // Let go of once the change it tells of is over.
            QTimer::singleShot(0, [kept = std::move(*found)] {});
            m_leftRuns.erase(found);
            afterwards();
        }
        Q_EMIT exportsUnderWayChanged();
    });
}

QWidget *TranslationWizard::buildHeader()
{
    auto *header = new Bar(true, m_column);
    m_header = header;
    m_header->setObjectName(QStringLiteral("wizardHeader"));
    auto *row = new QHBoxLayout(m_header);
    row->setContentsMargins(32, 16, 32, 16);
    row->setSpacing(16);

    m_backButton = new ScaleButton(m_header);
    m_backButton->setObjectName(QStringLiteral("backButton"));
    m_backButton->setFixedSize(32, 32);
    m_backButton->setLook({grey(0.17), Qt::transparent, 16, true});
    auto *backLayout = new QHBoxLayout(m_backButton);
    backLayout->setContentsMargins(0, 0, 0, 0);
    backLayout->addWidget(new SymbolView(QStringLiteral("chevron.left"), Qt::white, 14, m_backButton), 0,
                          Qt::AlignCenter);
    m_backButton->setToolTip(QStringLiteral("Back"));
    connect(m_backButton, &QAbstractButton::clicked, this, &TranslationWizard::goBack);
    row->addWidget(m_backButton, 0, Qt::AlignVCenter);

    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    m_title = Theme::label(QString(), 24, QFont::Bold, Qt::white, m_header);
    m_title->setObjectName(QStringLiteral("stepTitle"));
    m_description = Theme::label(QString(), 14, QFont::Normal, white(0.6), m_header);
    m_description->setObjectName(QStringLiteral("stepDescription"));
    titles->addWidget(m_title);
    titles->addWidget(m_description);
    row->addLayout(titles);
    row->addStretch(1);

    m_feedbackButton = new ScaleButton(m_header);
    m_feedbackButton->setObjectName(QStringLiteral("feedbackButton"));
    m_feedbackButton->setFixedSize(36, 36);
    m_feedbackButton->setLook({grey(0.17), white(0.1), 18, true});
    m_feedbackButton->setHoverLook({grey(0.22), white(0.1), 18, true});
    auto *feedbackLayout = new QHBoxLayout(m_feedbackButton);
    feedbackLayout->setContentsMargins(0, 0, 0, 0);
    auto *feedbackIcon =
        new SymbolView(QStringLiteral("exclamationmark.bubble"), white(0.6), 16, m_feedbackButton);
    feedbackLayout->addWidget(feedbackIcon, 0, Qt::AlignCenter);
    connect(m_feedbackButton, &ScaleButton::hoveredChanged, feedbackIcon,
            [feedbackIcon](bool hovered) { feedbackIcon->setColour(hovered ? Qt::white : white(0.6)); });
    m_feedbackButton->setToolTip(QStringLiteral("Send feedback"));
    connect(m_feedbackButton, &QAbstractButton::clicked, this, &TranslationWizard::openFeedback);
    coachMarkAnchor(m_feedbackButton, QStringLiteral("feedbackButton"));
    row->addWidget(m_feedbackButton, 0, Qt::AlignVCenter);

    // Laid over the row, centred in it.
    m_indicators = new StepIndicators(m_header);
    m_indicators->setObjectName(QStringLiteral("stepIndicators"));
    coachMarkAnchor(m_indicators, QStringLiteral("stepIndicators"));
    header->setCentred(m_indicators);
    return m_header;
}

QWidget *TranslationWizard::buildFooter()
{
    m_footer = new Bar(false, m_column);
    m_footer->setObjectName(QStringLiteral("wizardFooter"));
    auto *row = new QHBoxLayout(m_footer);
    row->setContentsMargins(32, 16, 32, 16);
    row->setSpacing(12);

    m_settingsButton = new ScaleButton(m_footer);
    m_settingsButton->setObjectName(QStringLiteral("settingsButton"));
    m_settingsButton->setLook({grey(0.17), white(0.1), 12});
    m_settingsButton->setHoverLook({grey(0.22), white(0.1), 12});
    auto *settingsLayout = new QHBoxLayout(m_settingsButton);
    settingsLayout->setContentsMargins(16, 12, 16, 12);
    settingsLayout->setSpacing(6);
    auto *gear = new SymbolView(QStringLiteral("gear"), white(0.6), 14, m_settingsButton);
    auto *settingsText =
        Theme::label(QStringLiteral("Settings"), 14, QFont::DemiBold, white(0.6), m_settingsButton);
    settingsLayout->addWidget(gear);
    settingsLayout->addWidget(settingsText);
    connect(m_settingsButton, &ScaleButton::hoveredChanged, this, [gear, settingsText](bool hovered) {
        const QColor colour = hovered ? QColor(Qt::white) : white(0.6);
        gear->setColour(colour);
        Theme::setLabelColour(settingsText, colour);
    });
    connect(m_settingsButton, &QAbstractButton::clicked, this, [this] { setShowSettings(true); });
    coachMarkAnchor(m_settingsButton, QStringLiteral("settingsButton"));
    row->addWidget(m_settingsButton);

    auto *warning = new ScaleButton(m_footer, 1.0);
    warning->setObjectName(QStringLiteral("apiKeyWarning"));
    auto *warningLayout = new QHBoxLayout(warning);
    warningLayout->setContentsMargins(0, 0, 0, 0);
    warningLayout->setSpacing(6);
    warningLayout->addWidget(
        new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), orange(), 12, warning));
    m_apiKeyWarningText = Theme::label(QStringLiteral("API key required"), 13, QFont::Medium, orange(), warning);
    m_apiKeyWarningText->setObjectName(QStringLiteral("apiKeyWarningText"));
    warningLayout->addWidget(m_apiKeyWarningText);
    connect(warning, &QAbstractButton::clicked, this, [this] { setShowSettings(true); });
    m_apiKeyWarning = warning;
    row->addWidget(m_apiKeyWarning);

    m_countLabel = Theme::label(QString(), 13, QFont::Normal, white(0.6), m_footer);
    m_countLabel->setObjectName(QStringLiteral("footerStatus"));
    row->addWidget(m_countLabel);
    row->addStretch(1);

    m_continueButton = new ScaleButton(m_footer);
    m_continueButton->setObjectName(QStringLiteral("continueButton"));
    auto *continueLayout = new QHBoxLayout(m_continueButton);
    continueLayout->setContentsMargins(32, 12, 32, 12);
    m_continueLabel =
        Theme::label(QStringLiteral("Continue"), 14, QFont::DemiBold, Qt::white, m_continueButton);
    continueLayout->addWidget(m_continueLabel);
    connect(m_continueButton, &QAbstractButton::clicked, this, &TranslationWizard::goForward);
    coachMarkAnchor(m_continueButton, QStringLiteral("continueButton"));
    row->addWidget(m_continueButton);
    return m_footer;
}

void TranslationWizard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_settingsLayer)
        m_settingsLayer->setGeometry(rect());
    if (m_recoveryLayer)
        m_recoveryLayer->setGeometry(rect());
}

void TranslationWizard::showStep(WizardStep step)
{
    if (m_page) {
        m_contentLayout->removeWidget(m_page);
        m_page->hide();
        m_page->deleteLater();
    }
    m_page = WizardPages::create(step, *this);
    m_page->setParent(m_contentArea);
    m_contentLayout->addWidget(m_page);
    m_page->show();
    // Forward and backward moves use the same blur; under reduce motion a plain fade.
    Motion::blurIn(m_page, 10, AppAnimation::stepTransition());
    refreshHeader();
    refreshFooter();
    if (m_tourOverlay)
        m_tourOverlay->setTourViewModel(activeTour());
    Q_EMIT pageChanged(m_page);
}

void TranslationWizard::refreshHeader()
{
    const WizardStep step = m_wizardViewModel->currentStep();
    m_title->setText(Constants::title(step));
    m_description->setText(Constants::description(step));
    m_backButton->setVisible(m_wizardViewModel->currentStepIndex() >= 1 && step != WizardStep::translating);
    m_indicators->setCurrentStep(step);
}

void TranslationWizard::refreshFooter()
{
    const WizardStep step = m_wizardViewModel->currentStep();
    const bool footerShown = step == WizardStep::upload || step == WizardStep::languages;
    m_footer->setVisible(footerShown);
    if (!footerShown)
        return;
    const bool canProceed = m_wizardViewModel->canProceed();
    m_continueLabel->setText(step == WizardStep::languages ? QStringLiteral("Start Translation")
                                                           : QStringLiteral("Continue"));
    m_continueButton->setFixedSize(m_continueButton->layout()->sizeHint());
    m_continueButton->setEnabled(canProceed);
    const QColor brand = brandPrimary();
    m_continueButton->setLook({canProceed ? brand : withAlpha(brand, 0.4), Qt::transparent, 12});

    // Until the keychain answers, no key is known to be missing; a keyring that is locked or
    // does not answer may well hold one, and is said as what it is.
    const bool keyringWaiting =
        !m_appSettings.apiKeyUnread && TranslationErrorType::isKeyringWaiting(m_apiKeyReadFailure);
    const bool apiKeyMissing =
        !keyringWaiting && !m_appSettings.apiKeyUnread && m_appSettings.apiKey.trimmed().isEmpty();
    m_apiKeyWarning->setVisible(apiKeyMissing || keyringWaiting);
    m_apiKeyWarningText->setText(keyringWaiting ? QStringLiteral("Keyring Unavailable")
                                                : QStringLiteral("API key required"));
    m_apiKeyWarning->setToolTip(keyringWaiting ? TranslationErrorType::whatHappened(m_apiKeyReadFailure)
                                : m_appSettings.apiKeyReadError ? *m_appSettings.apiKeyReadError
                                                                : QString());
    QString status;
    if (!apiKeyMissing) {
        if (step == WizardStep::upload && !m_state->files().isEmpty())
            status = countText(m_state->documentCount(), QStringLiteral("file"), QStringLiteral("files"));
        else if (step == WizardStep::languages && !m_state->selectedLanguages().isEmpty())
            status = countText(m_state->selectedLanguages().size(), QStringLiteral("language"),
                               QStringLiteral("languages"));
    }
    m_countLabel->setText(status);
    m_countLabel->setVisible(!status.isEmpty());
}

void TranslationWizard::setPythonSetup(PythonSetupViewModel *setup)
{
    m_pythonSetup = setup;
}

void TranslationWizard::goForward()
{
    if (m_wizardViewModel->currentStep() == WizardStep::languages && !canTranslate())
        return;
    m_wizardViewModel->nextStep();
}

bool TranslationWizard::canTranslate()
{
    if (!m_pythonSetup || m_pythonSetup->phase() != PythonSetupViewModel::Phase::failed)
        return true;
    // A run could only fail on every document, with a retry that cannot work: the way forward is
    // the set-up.
    auto *question = new Question(
        QStringLiteral("translationNotSetUpAlert"), QStringLiteral("Translation Is Not Set Up"),
        QStringLiteral("The translation service is not set up, so nothing can be translated yet."),
        QStringLiteral("Cancel"), QStringLiteral("Set Up Translation"), this, QMessageBox::AcceptRole);
    question->setInformativeText(m_pythonSetup->failureMessage().value_or(QString()));
    connect(question, &Question::answered, this, [this](bool setUp) {
        if (setUp)
            Q_EMIT setUpRequested();
    });
    question->open();
    return false;
}

void TranslationWizard::goBack()
{
    if (m_wizardViewModel->currentStep() != WizardStep::review) {
        m_wizardViewModel->previousStep();
        return;
    }
    auto *question =
        new Question(QStringLiteral("leaveReviewAlert"), QStringLiteral("Go Back to Language Selection?"),
                     QStringLiteral("Your translations are kept, and the next run translates only what is "
                                    "missing, except the units you emptied, which stay empty. You'll need to "
                                    "re-run the translation after making changes."),
                     QStringLiteral("Cancel"), QStringLiteral("Go Back"), this);
    connect(question, &Question::answered, this, [this](bool goBack) {
        if (goBack)
            m_wizardViewModel->previousStep();
    });
    question->open();
}

void TranslationWizard::finishTranslation()
{
    if (m_sessionRecorder)
        m_sessionRecorder->setRunFinished(true);
    m_wizardViewModel->translationComplete();
}

void TranslationWizard::retryFailedUnits()
{
    if (!m_translationRun || !canTranslate())
        return;
    m_translationRun->retryFailedUnits();
    m_retryingRun = true;
    m_wizardViewModel->returnToTranslating();
}

void TranslationWizard::exportedEverything()
{
    if (m_sessionRecorder)
        m_sessionRecorder->markComplete();
}

void TranslationWizard::cancelTranslation()
{
    m_wizardViewModel->previousStep();
}

TranslationViewModel *TranslationWizard::translationRun()
{
    if (!m_translationRun) {
        // Each run talks to the service over a client of its own.
        m_translationRun = new TranslationViewModel(
            m_state, m_builds, std::make_shared<ParlvaneClient>(), [this] { finishTranslation(); },
            [this] { cancelTranslation(); }, [this] { setShowSettings(true); }, this);
        m_translationRun->setCurrentSession(std::exchange(m_continuedSession, std::nullopt));
    }
    return m_translationRun;
}

void TranslationWizard::discardTranslationRun()
{
    if (m_translationRun)
        m_translationRun->deleteLater();
    m_translationRun = nullptr;
}

void TranslationWizard::setShowSettings(bool show, SettingsSection section)
{
    if (m_showSettings == show)
        return;
    m_showSettings = show;
    if (show) {
        showSettingsLayer(section);
    } else {
        // The key typed goes to the keyring before the key is read again.
        storeTypedKey();
        if (m_settingsLayer)
            m_settingsLayer->deleteLater();
        m_settingsLayer = nullptr;
        reloadSettings();
    }
    // The wizard behind the page is blurred, hidden and out of reach while it shows.
    enableColumn();
    m_column->setVisible(!show);
}

void TranslationWizard::showSettingsLayer(SettingsSection section)
{
    m_settingsLayer = WizardPages::createSettingsPage(*this, section);
    m_settingsLayer->setParent(this);
    m_settingsLayer->setGeometry(rect());
    m_settingsLayer->show();
    stackLayers();
    Motion::blurIn(m_settingsLayer, 10, AppAnimation::enter());
}

void TranslationWizard::setAppSettings(const Settings &settings)
{
    if (settings == m_appSettings)
        return;
    // A key the user gave is newer than what the keychain answers to an ask made before.
    if (settings.apiKey != m_appSettings.apiKey)
        m_apiKeyReadFailure = nullptr;
    m_appSettings = settings;
    Settings::setStored(settings);
    refreshFooter();
    Q_EMIT appSettingsChanged();
}

void TranslationWizard::setExportFolderChooser(std::shared_ptr<ExportFolderChooser> chooser)
{
    m_exportFolderChooser = std::move(chooser);
}

void TranslationWizard::reloadSettings()
{
    Settings stored = Settings::stored();
    stored.apiKey = m_appSettings.apiKey;
    stored.apiKeyReadError = m_appSettings.apiKeyReadError;
    stored.apiKeyUnread = m_appSettings.apiKeyUnread;
    m_appSettings = stored;
    refreshFooter();
    // The keychain may have been unlocked, or a key stored, meanwhile.
    readApiKey();
}

void TranslationWizard::readApiKey()
{
    if (m_apiKeyAsked)
        return;
    m_apiKeyAsked = true;
    SettingsWithKey::read(this, [this](const SettingsWithKey &) { m_apiKeyAsked = false; });
}

void TranslationWizard::takeApiKeyAnswer(const SettingsWithKey &read)
{
    m_appSettings.apiKey = read.settings.apiKey;
    m_appSettings.apiKeyReadError = read.settings.apiKeyReadError;
    m_appSettings.apiKeyUnread = false;
    m_apiKeyReadFailure = read.keyringError;
    refreshFooter();
    Q_EMIT apiKeyRead();
    // A keyring that did not answer is asked again: its answer, once it comes, is what the
    // footer says, without the user having to open the settings.
    if (TranslationErrorType::errorTexts(read.keyringError).code == int(KeychainError::Code::NoAnswer) &&
        TranslationErrorType::isKeyringWaiting(read.keyringError))
        QTimer::singleShot(0, this, &TranslationWizard::readApiKey);
}

void TranslationWizard::storeTypedKey()
{
    if (auto *page = qobject_cast<SettingsView *>(m_settingsLayer.data()))
        page->storeTypedKey();
}
