/*
 * Covers its whole area with a dark fill and shows the state of the Python setup on a centred card
 * 320 wide. The constructor builds every widget once, connects the view model's change signals to
 * refresh() and then calls it by hand for the starting state. refresh() reads the whole state anew
 * each time, so it does not matter which signal came or in what order. "Try Again" goes straight
 * to the view model, while "Continue Without Translation" only emits dismissed() and leaves the
 * rest to whoever listens.
 */
#include "PythonSetupView.h"

#include "Drellin/Utilities/BrandColors.h"
#include "Drellin/ViewModels/PythonSetupViewModel.h"
#include "Drellin/Views/Components/Motion.h"
#include "Drellin/Views/Components/ScaleButton.h"
#include "Drellin/Views/Components/SymbolIcon.h"
#include "Drellin/Views/Components/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace BrandColors;
using Phase = PythonSetupViewModel::Phase;

// A thin determinate bar in the accent colour whose value glides with the progress curve.
class SetupProgressBar : public QWidget
{
public:
    explicit SetupProgressBar(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("setupProgress"));
        setFixedSize(260, 6);
    }

    qreal value() const { return m_target; }
    // Glides from what is painted now rather than from the last target, so a value that arrives in
    // mid-glide causes no jump. With 0.3 painted on the way to 0.5, a new 0.8 starts at 0.3 and
    // stands at 0.55 when t is 0.5.
    void setValue(qreal value)
    {
        // refresh() passes the progress on after any change, a new status text included; without
        // this return an unchanged value would restart the glide.
        if (value == m_target)
            return;
        const qreal from = m_shown;
        m_target = value;
        Motion::play(
            this, AppAnimation::progress(),
            [this, from, value](qreal t) {
                m_shown = from + (value - from) * t;
                update();
            },
            {}, false);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath track;
        track.addRoundedRect(rect(), 3, 3);
        painter.fillPath(track, white(0.12));
        QPainterPath bar;
        // The fraction is bounded only here, so a value or a curve that leaves 0 to 1 still paints
        // within the track. Half done fills 130 of the 260 pixels.
        bar.addRoundedRect(QRectF(0, 0, width() * qBound(0.0, m_shown, 1.0), height()), 3, 3);
        painter.fillPath(bar, brandPrimary());
    }

private:
    // The fraction painted at this moment, moved by the animation.
    qreal m_shown{0};
    // The fraction the bar is heading for; value() returns this one, so it can be ahead of what is
    // on screen.
    qreal m_target{0};
};

namespace {

// Phases without a symbol of their own share the gears, the same symbol the constructor starts
// with.
QString symbolFor(Phase phase)
{
    switch (phase) {
    case Phase::installingPackages:
        return QStringLiteral("shippingbox.fill");
    case Phase::done:
        return QStringLiteral("checkmark.circle.fill");
    case Phase::failed:
        return QStringLiteral("exclamationmark.triangle.fill");
    default:
        return QStringLiteral("gearshape.2.fill");
    }
}

// The text is drawn by a child label, not by the button itself. It also serves as the object name,
// so a change of wording changes the name the button is found by.
ScaleButton *actionButton(const QString &text, const QColor &fill, QWidget *parent)
{
    auto *button = new ScaleButton(parent);
    button->setObjectName(text);
    button->setLook({fill, white(0.1), 10});
    button->setMinimumHeight(36);
    auto *layout = new QHBoxLayout(button);
    layout->setContentsMargins(16, 8, 16, 8);
    layout->addWidget(Theme::label(text, 13, QFont::DemiBold, Qt::white, button), 0, Qt::AlignCenter);
    return button;
}

} // namespace

PythonSetupView::PythonSetupView(PythonSetupViewModel *viewModel, QWidget *parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
{
    setObjectName(QStringLiteral("pythonSetupView"));
    auto *outer = new QVBoxLayout(this);
    outer->addStretch(1);
    auto *card = new QWidget(this);
    card->setFixedWidth(320);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24);

    m_icon = new SymbolView(QStringLiteral("gearshape.2.fill"), brandPrimary(), 48, card);
    column->addWidget(m_icon, 0, Qt::AlignHCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(8);
    auto *title = Theme::label(QStringLiteral("Setting up Lirn"), 20, QFont::DemiBold, Qt::white, card);
    title->setAlignment(Qt::AlignCenter);
    texts->addWidget(title);
    // Starts empty; refresh() fills it at the end of the constructor. The fixed width gives the
    // wrapped text a known line length.
    m_status = Theme::label(QString(), 14, QFont::Normal, white(0.45), card, true);
    m_status->setObjectName(QStringLiteral("setupStatus"));
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setFixedWidth(300);
    texts->addWidget(m_status, 0, Qt::AlignHCenter);
    column->addLayout(texts);

    m_progress = new SetupProgressBar(card);
    column->addWidget(m_progress, 0, Qt::AlignHCenter);

    m_error = new QLabel(card);
    // The message may carry the service's or a tool's own words: shown as they are, never as markup.
    m_error->setTextFormat(Qt::PlainText);
    m_error->setObjectName(QStringLiteral("setupError"));
    m_error->setFont(Theme::font(11, QFont::Normal, true));
    m_error->setWordWrap(true);
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setFixedWidth(320);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The inset is a margin rather than style-sheet padding, so that the wrapped height counts it.
    m_error->setContentsMargins(16, 10, 16, 10);
    m_error->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 8px; }")
                               .arg(css(white(0.35)), css(white(0.05))));
    column->addWidget(m_error, 0, Qt::AlignHCenter);

    // A failed setup leaves the user a way out: try again, or use the rest of the application.
    m_failureActions = new QWidget(card);
    auto *actions = new QVBoxLayout(m_failureActions);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(8);
    auto *retry = actionButton(QStringLiteral("Try Again"), brandPrimary(), m_failureActions);
    auto *skip = actionButton(QStringLiteral("Continue Without Translation"), grey(0.22), m_failureActions);
    connect(retry, &QAbstractButton::clicked, m_viewModel, &PythonSetupViewModel::retry);
    connect(skip, &QAbstractButton::clicked, this, &PythonSetupView::dismissed);
    actions->addWidget(retry);
    actions->addWidget(skip);
    column->addWidget(m_failureActions);

    // Centred by stretches, not by alignment, so that the wrapped texts get their height for
    // the card's own width rather than the window's.
    auto *middle = new QHBoxLayout;
    middle->addStretch(1);
    middle->addWidget(card);
    middle->addStretch(1);
    outer->addLayout(middle);
    outer->addStretch(1);

    // The braced list compiles only while the four signals have the same member-pointer type. One
    // with other parameters needs a connect of its own.
    for (auto signal : {&PythonSetupViewModel::phaseChanged, &PythonSetupViewModel::statusTextChanged,
                        &PythonSetupViewModel::progressChanged, &PythonSetupViewModel::failureMessageChanged})
        connect(m_viewModel, signal, this, &PythonSetupView::refresh);
    // No signal has arrived yet, so this call sets the first texts and hides the parts that do not
    // apply. It must come after all the widgets it touches have been created.
    refresh();
}

// Brings every widget in line with the view model. It may run several times for one change of
// state, since phase, status, progress and failure message each have their own signal, so it must
// stay harmless to repeat.
void PythonSetupView::refresh()
{
    const Phase phase = m_viewModel->phase();
    m_icon->setName(symbolFor(phase));
    m_icon->setColour(phase == Phase::failed ? grey(0.65) : brandPrimary());
    m_status->setText(m_viewModel->statusText());
    m_progress->setValue(m_viewModel->progress());
    // The bar and the error box go by whether there is a message, and exactly one of them is
    // visible. The buttons further down go by the phase instead, so both values have to be set for
    // the complete failure card.
    const bool failed = m_viewModel->failureMessage().has_value();
    m_progress->setVisible(!failed);
    m_error->setVisible(failed);
    // Without a failure the label is emptied, so an old message does not linger in the hidden box
    // after a retry.
    m_error->setText(m_viewModel->failureMessage().value_or(QString()));
    m_failureActions->setVisible(phase == Phase::failed);
}

// Fills the whole rectangle, the space around the card included, since the card is a plain widget
// that paints no background here.
void PythonSetupView::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), grey(0.11));
}
