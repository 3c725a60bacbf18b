/*
 * Draws the wizard's progress as a row of circles joined by lines, all in one paint pass and
 * without child widgets. The only state is the current step: setting a different one asks for a
 * repaint, and the paint pass works out from it which markers are ticked, highlighted or dim.
 */
#include "StepIndicators.h"

#include "Drellin/Utilities/BrandColors.h"
#include "Drellin/Views/Components/SymbolIcon.h"
#include "Drellin/Views/Components/Theme.h"

#include <QPainter>

using Constants::WizardStep;

namespace {

constexpr int indicator = 28;
constexpr int connector = 32;
constexpr int spacing = 8;

const QList<WizardStep> &shownSteps()
{
    static const QList<WizardStep> steps{WizardStep::upload, WizardStep::languages, WizardStep::review,
                                         WizardStep::exportStep};
    return steps;
}

} // namespace

StepIndicators::StepIndicators(QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(sizeHint());
    // Mouse events pass through to whatever lies behind the markers.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize StepIndicators::sizeHint() const
{
    const int count = int(shownSteps().size());
    // There is one gap fewer than there are circles: for four steps 4 * 28 + 3 * (32 + 2 * 8) =
    // 256 wide and 28 high. paintEvent advances x by the same amounts, so the two must change
    // together.
    return QSize(count * indicator + (count - 1) * (connector + 2 * spacing), indicator);
}

void StepIndicators::setCurrentStep(WizardStep step)
{
    if (m_step == step)
        return;
    m_step = step;
    update();
}

WizardStep StepIndicators::effectiveStep() const
{
    // Translating has no marker of its own, so while it runs the review marker is the current one.
    return m_step == WizardStep::translating ? WizardStep::review : m_step;
}

int StepIndicators::indexOf(WizardStep step) const
{
    // indexOf gives -1 for a step its order does not hold; the clamp makes such a step count as
    // the first.
    return qMax(0, int(Constants::displayOrder(step).indexOf(step)));
}

bool StepIndicators::isCompleted(WizardStep step) const
{
    return indexOf(step) < indexOf(effectiveStep());
}

bool StepIndicators::isCurrent(WizardStep step) const
{
    return indexOf(step) == indexOf(effectiveStep());
}

void StepIndicators::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor brand = BrandColors::brandPrimary();
    int x = 0;
    for (int i = 0; i < shownSteps().size(); ++i) {
        const WizardStep step = shownSteps().at(i);
        const QRectF box(x, 0, indicator, indicator);
        if (isCompleted(step)) {
            SymbolIcon::paint(painter, box, QStringLiteral("checkmark.circle.fill"), brand);
        } else {
            const QColor colour = isCurrent(step) ? brand : BrandColors::white(0.4);
            painter.setPen(QPen(colour, 2));
            painter.setBrush(Qt::NoBrush);
            // Half of the 2 pixel pen falls outside the path, so an inset of 1 keeps the whole
            // ring inside the box.
            painter.drawEllipse(box.adjusted(1, 1, -1, -1));
            painter.setFont(Theme::font(13, QFont::Bold));
            painter.drawText(box.translated(0, -0.5), Qt::AlignCenter, QString::number(i + 1));
        }
        x += indicator;
        if (i + 1 < shownSteps().size()) {
            const QColor line = indexOf(step) < indexOf(effectiveStep()) ? brand : BrandColors::white(0.1);
            painter.fillRect(QRectF(x + spacing, indicator / 2.0 - 1, connector, 2), line);
            x += connector + 2 * spacing;
        }
    }
}
