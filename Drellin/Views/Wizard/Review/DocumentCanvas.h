#pragma once

#include <QPointer>
#include <QWidget>

class FilePreviewRenderer;
class QLabel;
class QProgressBar;
class QVariantAnimation;
class QVBoxLayout;

// A rendered document, padded 24 on every edge and scrolling itself, and over it, while the
// whole document is retranslated, a dimming layer with a spinner, "Retranslating..." (or that it
// waits for the keyring) and, once progress is known, a progress bar with the percentage. The
// layer fades in and out, under reduce motion too (every transition falls back to a fade).
class DocumentCanvas : public QWidget
{
    Q_OBJECT

public:
    explicit DocumentCanvas(QWidget *parent = nullptr);

    FilePreviewRenderer *renderer() const { return m_renderer; }
    QWidget *overlay() const { return m_overlay; }
    // Places a control (a cancel button) at the bottom of the overlay's column.
    void addOverlayControl(QWidget *control);

    // Shows or hides the overlay; what it is heading for is isOverlayShown().
    void setRetranslating(bool retranslating);
    bool isOverlayShown() const { return m_overlayShown; }
    // The fraction done: nothing is shown for 0 or less; the percentage is cut, not rounded, so
    // a nearly finished run never reads 100 %.
    void setProgress(double progress);
    // Says the retranslation waits for the keyring to give the key in place of "Retranslating...".
    void setWaitsForKeyring(bool waits);

private:
    FilePreviewRenderer *m_renderer;
    QWidget *m_overlay;
    QLabel *m_title;
    QVBoxLayout *m_overlayColumn;
    QWidget *m_progressBlock;
    QProgressBar *m_progressBar;
    QLabel *m_percent;
    QPointer<QVariantAnimation> m_fade;
    bool m_overlayShown{false};
};
