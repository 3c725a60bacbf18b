#pragma once

#include <QDateTime>
#include <QList>
#include <QWidget>

class CountLabel;
class MarqueeCard;
class ProgressRing;
class QHBoxLayout;
class QLabel;
class QMessageBox;
class ScaleButton;
class StatTile;
class SymbolView;
class TranslationViewModel;

// The translating step: the run's source texts scrolling past, the progress ring with the
// percentage, the remaining time and the last error, the count tiles (completed, in progress,
// pending, and failed once any unit failed), and a card with the number of units, the target
// languages' flags, "Retry Failed Units" and "Cancel Translation".
// The wizard owns the run model and hands it in; the screen starts the run the first time it
// is shown and never starts it again by being shown again.
class TranslationView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int rightColumnWidth = 340;
    static constexpr qreal marqueeItemHeight = 40;
    static constexpr qreal marqueeSpeed = 20;
    // Flags shown in the total units card before the rest is summed up as "+N".
    static constexpr int shownFlags = 8;

    explicit TranslationView(TranslationViewModel *viewModel, QWidget *parent = nullptr);

    TranslationViewModel *viewModel() const { return m_viewModel; }
    const QDateTime &marqueeStartTime() const { return m_marqueeStartTime; }
    bool showCancelConfirmation() const { return m_showCancelConfirmation; }

    MarqueeCard *marqueeCard() const { return m_marqueeCard; }
    QList<StatTile *> statTiles() const { return m_tiles; }
    ProgressRing *progressRing() const { return m_ring; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildProgressRingCard();
    QWidget *buildErrorBanner();
    QWidget *buildTotalUnitsCard();
    QWidget *buildStatTiles();
    ScaleButton *cardButton(const QString &symbol, const QString &text, const QColor &foreground,
                            const QColor &background, const QColor &border, QWidget *parent);

    void refreshProgress();
    void refreshRemainingLine();
    void refreshErrorBanner();
    void fitErrorMessage();
    void refreshCounts();
    void refreshLanguages();
    void refreshButtons();
    void askToCancel();

    TranslationViewModel *m_viewModel;
    bool m_showCancelConfirmation{false};
    QDateTime m_marqueeStartTime;

    MarqueeCard *m_marqueeCard{nullptr};
    ProgressRing *m_ring{nullptr};
    CountLabel *m_percentage{nullptr};
    QWidget *m_errorBanner{nullptr};
    SymbolView *m_errorIcon{nullptr};
    QLabel *m_errorTitle{nullptr};
    QLabel *m_errorMessage{nullptr};
    QLabel *m_remainingLine{nullptr};
    QList<StatTile *> m_tiles;
    CountLabel *m_total{nullptr};
    QHBoxLayout *m_languageRow{nullptr};
    ScaleButton *m_retryButton{nullptr};
    ScaleButton *m_cancelButton{nullptr};
};
