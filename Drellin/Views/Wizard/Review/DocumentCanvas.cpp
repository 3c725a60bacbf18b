/*
 * Lays a dimming overlay over a document renderer and fades it in and out. setRetranslating()
 * alone decides whether the overlay is shown; setProgress() and setWaitsForKeyring() change only
 * what stands on it, so they may be called before, during or after a fade. Controls added from
 * outside join the same centred column.
 */
#include "DocumentCanvas.h"

#include "Drellin/Utilities/AppAnimation.h"
#include "Drellin/Utilities/BrandColors.h"
#include "Drellin/ViewModels/TranslationErrorType.h"
#include "Drellin/Views/Components/ActivityIndicator.h"
#include "Drellin/Views/Components/ColourFill.h"
#include "Drellin/Views/Wizard/Review/FilePreviewRenderer.h"
#include "Drellin/Views/Wizard/Review/TranslationTextView.h"
#include "Drellin/Views/Components/PictureFade.h"
#include "Drellin/Views/Components/Theme.h"

#include <QLabel>
#include <QProgressBar>
#include <QStackedLayout>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>

using namespace BrandColors;

DocumentCanvas::DocumentCanvas(QWidget *parent)
    : QWidget(parent)
{
    auto *layers = new QStackedLayout(this);
    // StackAll keeps both layers visible at once; the default mode would show only the current
    // one.
    layers->setStackingMode(QStackedLayout::StackAll);

    m_renderer = new FilePreviewRenderer(this);
    m_renderer->textView()->setDocumentMargin(24);
    layers->addWidget(m_renderer);

    m_overlay = new ColourFill(grey(0.11, 0.85), this);
    m_overlay->setObjectName(QStringLiteral("retranslatingOverlay"));
    m_overlayColumn = new QVBoxLayout(m_overlay);
    m_overlayColumn->setSpacing(16);
    m_overlayColumn->addStretch(1);
    m_overlayColumn->addWidget(new ActivityIndicator(brandPrimary(), 24, m_overlay), 0, Qt::AlignCenter);
    m_title = Theme::label(QString(), 14, QFont::Medium, Qt::white, m_overlay);
    m_title->setAlignment(Qt::AlignCenter);
    m_overlayColumn->addWidget(m_title);

    m_progressBlock = new QWidget(m_overlay);
    auto *progress = new QVBoxLayout(m_progressBlock);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(6);
    m_progressBar = new QProgressBar(m_progressBlock);
    m_progressBar->setObjectName(QStringLiteral("retranslationProgressBar"));
    // A thousand steps let the bar move by tenths of a percent, finer than the whole percentages
    // below it.
    m_progressBar->setRange(0, 1000);
    m_progressBar->setTextVisible(false);
    m_progressBar->setFixedSize(200, 4);
    m_progressBar->setStyleSheet(
        QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 2px; }"
                       "QProgressBar::chunk { background: %2; border-radius: 2px; }")
            .arg(css(white(0.12)), css(brandPrimary())));
    progress->addWidget(m_progressBar, 0, Qt::AlignCenter);
    m_percent = Theme::label(QString(), 12, QFont::Normal, white(0.5), m_progressBlock);
    m_percent->setObjectName(QStringLiteral("retranslationPercent"));
    m_percent->setAlignment(Qt::AlignCenter);
    progress->addWidget(m_percent);
    m_overlayColumn->addWidget(m_progressBlock, 0, Qt::AlignCenter);
    m_overlayColumn->addStretch(1);
    layers->addWidget(m_overlay);
    m_overlay->hide();
    // Puts the hidden overlay into a defined state: no progress block, and the ordinary title.
    setProgress(0);
    setWaitsForKeyring(false);
}

void DocumentCanvas::addOverlayControl(QWidget *control)
{
    // The last item is the closing stretch. Inserting before it keeps the column centred, and a
    // second control lands below the first.
    m_overlayColumn->insertWidget(m_overlayColumn->count() - 1, control, 0, Qt::AlignCenter);
}

void DocumentCanvas::setRetranslating(bool retranslating)
{
    // Compares with the state being headed for, not with what is visible, so a repeated call does
    // not restart a running fade.
    if (retranslating == m_overlayShown)
        return;
    m_overlayShown = retranslating;
    // A fade still running the other way is stopped first, or two would work on the overlay at
    // once. The guarded pointer turns null if the animation has been deleted.
    if (m_fade)
        m_fade->stop();
    // The stacked layout raises its current widget, here the renderer as the first one added, so
    // the overlay has to be lifted above it.
    m_overlay->raise();
    m_fade = PictureFade::run(m_overlay, retranslating,
                              retranslating ? AppAnimation::enter() : AppAnimation::exit(), 1.0, false);
}

void DocumentCanvas::setProgress(double progress)
{
    // Visibility goes by the raw value, the figures by the bounded one: 0.4567 sets the bar to 456
    // and the text to "45%", and anything above 1 reads "100%".
    const double shown = std::clamp(progress, 0.0, 1.0);
    m_progressBlock->setVisible(progress > 0);
    m_progressBar->setValue(int(shown * 1000));
    m_percent->setText(QString::number(int(shown * 100)) + QStringLiteral("%"));
}

void DocumentCanvas::setWaitsForKeyring(bool waits)
{
    m_title->setText(TranslationErrorType::retranslating(waits));
}
