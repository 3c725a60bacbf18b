/*
 * Builds the rows of the card once and refills them for each step. Clicks go straight to the
 * callbacks given at construction; the card keeps no step or index of its own. setStep() sizes the
 * Next button and the texts before the card, because the card's height comes from its layout.
 */
#include "CoachMarkCard.h"

#include "Drellin/Utilities/BrandColors.h"
#include "Drellin/Views/Components/ScaleButton.h"
#include "Drellin/Views/Components/SoftShadow.h"
#include "Drellin/Views/Components/SymbolIcon.h"
#include "Drellin/Views/Components/TextButton.h"
#include "Drellin/Views/Components/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

using namespace BrandColors;
using namespace Qt::StringLiterals;

namespace {

constexpr int padding = 20;

// A hidden widget's children do not pass their changes up to the layouts that hold them.
void invalidateAll(QLayout *layout)
{
    // Goes down through nested layouts only. The row inside a button belongs to the button's own
    // widget, so it is not reached from here.
    layout->invalidate();
    for (int i = 0; i < layout->count(); ++i)
        if (QLayout *inner = layout->itemAt(i)->layout())
            invalidateAll(inner);
}

} // namespace

// The three callbacks must be callable, as the clicks call them without a check.
CoachMarkCard::CoachMarkCard(std::function<void()> onBack, std::function<void()> onNext,
                             std::function<void()> onSkip, QWidget *parent)
    : RoundedBox(grey(0.17), white(0.1), 16, parent)
    , m_onBack(std::move(onBack))
    , m_onNext(std::move(onNext))
    , m_onSkip(std::move(onSkip))
{
    setObjectName(u"coachMarkCard"_s);
    setFixedWidth(cardWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(16);

    auto *header = new QHBoxLayout;
    m_counter = Theme::label(QString(), 12, QFont::Normal, white(0.5), this);
    m_counter->setObjectName(u"coachMarkCounter"_s);
    header->addWidget(m_counter);
    header->addStretch(1);
    auto *skip =
        TextButton::make(u"Skip Tour"_s, {12, QFont::Normal, white(0.5), Qt::transparent, 0, {}}, this);
    connect(skip, &QAbstractButton::clicked, this, [this] { m_onSkip(); });
    header->addWidget(skip);
    column->addLayout(header);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(6);
    m_title = Theme::label(QString(), 16, QFont::DemiBold, Qt::white, this, true);
    m_title->setObjectName(u"coachMarkTitle"_s);
    // 340 less 20 on either side leaves 300, the same width with which setStep() measures the
    // text's height.
    m_title->setFixedWidth(cardWidth - 2 * padding);
    m_description = Theme::label(QString(), 13, QFont::Normal, white(0.7), this, true);
    m_description->setObjectName(u"coachMarkDescription"_s);
    m_description->setFixedWidth(cardWidth - 2 * padding);
    texts->addWidget(m_title);
    texts->addWidget(m_description);
    column->addLayout(texts);

    auto *footer = new QHBoxLayout;
    m_back = new ScaleButton(this);
    m_back->setObjectName(u"coachMarkBack"_s);
    m_back->setLook({grey(0.25), Qt::transparent, 10});
    auto *backRow = new QHBoxLayout(m_back);
    backRow->setContentsMargins(16, 10, 16, 10);
    backRow->setSpacing(6);
    backRow->addWidget(new SymbolView(u"chevron.left"_s, white(0.7), 12, m_back));
    backRow->addWidget(Theme::label(u"Back"_s, 13, QFont::DemiBold, white(0.7), m_back));
    // Back never changes its contents, so its size is fixed once here; Next is measured again in
    // setStep().
    m_back->setFixedSize(backRow->sizeHint());
    connect(m_back, &QAbstractButton::clicked, this, [this] { m_onBack(); });
    footer->addWidget(m_back);
    footer->addStretch(1);

    m_next = new ScaleButton(this);
    m_next->setObjectName(u"coachMarkNext"_s);
    m_next->setLook({brandPrimary(), Qt::transparent, 10});
    auto *nextRow = new QHBoxLayout(m_next);
    nextRow->setContentsMargins(20, 10, 20, 10);
    nextRow->setSpacing(6);
    m_nextLabel = Theme::label(u"Next"_s, 13, QFont::DemiBold, Qt::white, m_next);
    m_nextChevron = new SymbolView(u"chevron.right"_s, Qt::white, 12, m_next);
    nextRow->addWidget(m_nextLabel);
    nextRow->addWidget(m_nextChevron);
    connect(m_next, &QAbstractButton::clicked, this, [this] { m_onNext(); });
    footer->addWidget(m_next);
    column->addLayout(footer);
}

QString CoachMarkCard::counterText(int currentIndex, int totalSteps)
{
    // The index counts from 0: index 0 of 5 steps reads "Step 1 of 5".
    return u"Step "_s + QString::number(currentIndex + 1) + u" of "_s + QString::number(totalSteps);
}

void CoachMarkCard::paintEvent(QPaintEvent *event)
{
    RoundedBox::paintEvent(event);
    QPainter painter(this);
    // The shadow reaches beyond the button, which cannot paint outside its own rectangle, so the
    // card paints it. Children are drawn after their parent, and the button then covers the middle
    // of it.
    SoftShadow::paint(painter, m_next->geometry(), 10, 6, 3, 0.2);
}

void CoachMarkCard::setStep(const CoachMarkStep &step, int currentIndex, int totalSteps)
{
    m_counter->setText(counterText(currentIndex, totalSteps));
    m_title->setText(step.title);
    m_description->setText(step.description);
    m_back->setVisible(currentIndex >= 1);
    const bool last = currentIndex == totalSteps - 1;
    m_nextLabel->setText(last ? u"Finish"_s : u"Next"_s);
    m_nextChevron->setVisible(currentIndex < totalSteps - 1);
    // Measured only after the label and chevron are set, since "Finish" without a chevron needs
    // another width than "Next" with one.
    m_next->setFixedSize(m_next->layout()->sizeHint());
    // Wrapped texts take the height they need at the card's width, also before the card has
    // been shown for the first time.
    for (QLabel *label : {m_title, m_description}) {
        // Polishing applies the style's font first; otherwise the height could be measured with a
        // font the label is not drawn in.
        label->ensurePolished();
        label->setFixedHeight(label->heightForWidth(cardWidth - 2 * padding));
    }
    // Layouts cache their size hints. Without this a hidden card could keep the height of the step
    // before.
    invalidateAll(layout());
    resize(cardWidth, layout()->totalSizeHint().height());
}
