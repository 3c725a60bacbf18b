#pragma once

#include "Drellin/Utilities/CoachMarkStep.h"
#include "Drellin/Views/Components/RoundedBox.h"

#include <functional>

class QLabel;
class ScaleButton;
class SymbolView;

// The card of one tour step: "Step n of m" with "Skip Tour", the step's title and text, and
// Back (from the second step on) and Next, which reads "Finish" on the last step.
class CoachMarkCard : public RoundedBox
{
    Q_OBJECT

public:
    static constexpr int cardWidth = 340;

    CoachMarkCard(std::function<void()> onBack, std::function<void()> onNext, std::function<void()> onSkip,
                  QWidget *parent = nullptr);

    void setStep(const CoachMarkStep &step, int currentIndex, int totalSteps);
    // "Next", or "Finish" on the last step.
    ScaleButton *nextButton() const { return m_next; }
    static QString counterText(int currentIndex, int totalSteps);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::function<void()> m_onBack;
    std::function<void()> m_onNext;
    std::function<void()> m_onSkip;
    QLabel *m_counter{nullptr};
    QLabel *m_title{nullptr};
    QLabel *m_description{nullptr};
    ScaleButton *m_back{nullptr};
    ScaleButton *m_next{nullptr};
    QLabel *m_nextLabel{nullptr};
    SymbolView *m_nextChevron{nullptr};
};
