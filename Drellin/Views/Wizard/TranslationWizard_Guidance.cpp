// What the wizard offers on every step besides the steps themselves: the feedback sheet and
// the guided tours.
#include "TranslationWizard.h"

#include "Drellin/Services/AppMonitoring.h"
#include "Drellin/Utilities/CoachMarkTourViewModel.h"
#include "Drellin/ViewModels/Wizard/TranslateWizardViewModel.h"
#include "Drellin/Views/CoachMark/CoachMarkOverlay.h"
#include "Drellin/Views/Components/FocusReturn.h"
#include "Platform/NotificationCenter.h"

#include <QTimer>

using Constants::WizardStep;

namespace {

// Counted from the moment a step is entered; the tour's state is checked when the delay ends, not
// when it begins.
constexpr int stepTourDelayMs = 400;
constexpr int restartTourDelayMs = 350;

} // namespace

void TranslationWizard::openFeedback()
{
    // Taken before the sheet opens, so the picture shows the wizard and not the sheet.
    m_feedbackScreenshot = AppMonitoring::captureScreenshot();
    setShowFeedback(true);
}

// Opens or closes the sheet. Its close callback and its finished signal both lead back here with
// false, so one closing can arrive more than once.
void TranslationWizard::setShowFeedback(bool show)
{
    if (m_showFeedback == show)
        return;
    // Set before close() below, whose finished signal may call this method again: that nested call
    // finds the flag already false and returns at the guard.
    m_showFeedback = show;
    if (show) {
        m_feedbackSheet = new FeedbackView(
            m_feedbackScreenshot, [this] { setShowFeedback(false); }, this);
        m_feedbackSheet->setAttribute(Qt::WA_DeleteOnClose);
        m_feedbackSheet->setWindowModality(Qt::WindowModal);
        FocusReturn::afterCover(m_feedbackSheet, this);
        connect(m_feedbackSheet, &QDialog::finished, this, [this] { setShowFeedback(false); });
        // Returns at once, unlike exec(), so the closing is learnt through the finished signal
        // connected above.
        m_feedbackSheet->open();
        return;
    }
    if (m_feedbackSheet)
        m_feedbackSheet->close();
    // Only the pointer is dropped; WA_DeleteOnClose has the sheet delete itself.
    m_feedbackSheet = nullptr;
    m_feedbackScreenshot.reset();
}

void TranslationWizard::setUpTours()
{
    m_uploadTour = new CoachMarkTourViewModel(QStringLiteral("upload"), CoachMarkStep::uploadTour(), this);
    m_languagesTour =
        new CoachMarkTourViewModel(QStringLiteral("languages"), CoachMarkStep::languagesTour(), this);
    m_reviewTour = new CoachMarkTourViewModel(QStringLiteral("review"), CoachMarkStep::reviewTour(), this);
    m_exportTour = new CoachMarkTourViewModel(QStringLiteral("export"), CoachMarkStep::exportTour(), this);
    // Needs the four tours above, since activeTour() hands out one of them.
    m_tourOverlay = new CoachMarkOverlay(activeTour(), this);
    listenForStartCoachMarkTour();
}

void TranslationWizard::listenForStartCoachMarkTour()
{
    NotificationCenter::defaultCenter().addObserver(CoachMarkTourViewModel::startCoachMarkTour, this, [this] {
        // By then the settings page that asked for it has gone.
        QTimer::singleShot(restartTourDelayMs, this, [this] {
            CoachMarkTourViewModel::resetAll();
            // Asked for after the delay, so the tour belongs to the step shown by then.
            activeTour()->start();
        });
    });
}

CoachMarkTourViewModel *TranslationWizard::activeTour() const
{
    switch (m_wizardViewModel->currentStep()) {
    case WizardStep::languages:
        return m_languagesTour;
    case WizardStep::review:
        return m_reviewTour;
    case WizardStep::exportStep:
        return m_exportTour;
    case WizardStep::upload:
    case WizardStep::translating:
        break;
    }
    // Upload and translating both end here, so callers get a tour on every step.
    return m_uploadTour;
}

void TranslationWizard::startTourOfStep(WizardStep step)
{
    // Unlike activeTour(), this gives nothing for upload and translating; the upload tour starts
    // through startFirstTour().
    CoachMarkTourViewModel *tour = step == WizardStep::languages    ? m_languagesTour
                                   : step == WizardStep::review     ? m_reviewTour
                                   : step == WizardStep::exportStep ? m_exportTour
                                                                    : nullptr;
    if (!tour)
        return;
    // The tour of the step that was entered, even when the wizard has moved on meanwhile.
    QTimer::singleShot(stepTourDelayMs, tour, [tour] {
        if (!tour->hasCompleted())
            tour->start();
    });
}

// Runs when the recovery card is hidden. Continuing a session changes the step before that, so no
// upload tour starts; after a discard the step is still upload, and it can.
void TranslationWizard::startFirstTour()
{
    if (m_wizardViewModel->currentStep() == WizardStep::upload && !m_uploadTour->hasCompleted() &&
        !m_uploadTour->isActive())
        m_uploadTour->start();
}

// Each raise() goes above the one before, so the order here is the stacking: settings, then
// recovery, then a visible tour on top.
void TranslationWizard::stackLayers()
{
    if (m_settingsLayer)
        m_settingsLayer->raise();
    if (m_recoveryLayer)
        m_recoveryLayer->raise();
    if (m_tourOverlay && m_tourOverlay->isVisible())
        m_tourOverlay->raise();
}
