// What the wizard offers on every step besides the steps themselves: the feedback sheet.
#include "TranslationWizard.h"

#include "Drellin/Services/AppMonitoring.h"

void TranslationWizard::openFeedback()
{
    // Taken before the sheet opens, so the picture shows the wizard and not the sheet.
    m_feedbackScreenshot = AppMonitoring::captureScreenshot();
    setShowFeedback(true);
}

void TranslationWizard::setShowFeedback(bool show)
{
    if (m_showFeedback == show)
        return;
    m_showFeedback = show;
    if (show) {
        m_feedbackSheet = new FeedbackView(
            m_feedbackScreenshot, [this] { setShowFeedback(false); }, this);
        m_feedbackSheet->setAttribute(Qt::WA_DeleteOnClose);
        m_feedbackSheet->setWindowModality(Qt::WindowModal);
        connect(m_feedbackSheet, &QDialog::finished, this, [this] { setShowFeedback(false); });
        m_feedbackSheet->open();
        return;
    }
    if (m_feedbackSheet)
        m_feedbackSheet->close();
    m_feedbackSheet = nullptr;
    m_feedbackScreenshot.reset();
}
