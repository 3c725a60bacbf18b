#pragma once

#include <QColor>
#include <QDateTime>
#include <QTimer>
#include <QWidget>

class TranslationViewModel;

// The source-text card of the progress screen: the run's source texts, one row each, coloured
// done, under way, waiting or failed, each named by its language when the run has several. When they do not
// all fit they scroll upward as an endless loop at a constant speed; the position is worked out afresh from
// the time at every tick of a timeline that ticks at most 30 times a second and rests while there are no
// texts or motion is reduced.
class MarqueeCard : public QWidget
{
    Q_OBJECT

public:
    // Where the rows lie for a card of a given height at a given moment.
    struct Layout
    {
        enum class Mode : quint8 { empty, staticList, scrolling };
        Mode mode{Mode::empty};
        // Rows built, the text position of the first one, and the top of the first row (from
        // the card's top edge); row i shows text (firstRow + i) modulo the number of texts.
        qsizetype rows{0};
        qsizetype firstRow{0};
        qreal top{0};
        // How far the first row has moved up past its place (scrolling only).
        qreal fraction{0};
    };
    static Layout layout(qreal height, qsizetype textCount, qreal elapsedSeconds, qreal itemHeight = 40,
                         qreal speed = 20);

    // A text of more than 60 characters is cut to its first 57 and "...".
    static QString shownText(const QString &text);
    // Green for the first `completed` texts, orange for the next `inProgress`, else faint white.
    static QColor statusColour(qsizetype index, qint64 completed, qint64 inProgress);

    // One row as it is drawn now; `language` is empty when the run has one.
    struct Row
    {
        QString text;
        qsizetype index{0};
        QColor colour;
        qreal top{0};
        QString language;
    };

    MarqueeCard(TranslationViewModel *viewModel, qreal itemHeight, qreal speed, QWidget *parent = nullptr);

    // The time origin of the scrolling; a new origin starts again from the first text.
    void setStartTime(const QDateTime &startTime);
    const QDateTime &startTime() const { return m_startTime; }
    // The rows drawn at the timeline's current time.
    QList<Row> rows() const;
    Layout currentLayout() const;
    bool isTimelineRunning() const { return m_timeline.isActive(); }
    // Starts or rests the timeline after the texts or the reduce-motion setting changed.
    void refreshTimeline();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void tick();

    TranslationViewModel *m_viewModel;
    qreal m_itemHeight;
    qreal m_speed;
    QDateTime m_startTime;
    // The timeline's current time: it stands still while the timeline rests.
    QDateTime m_now;
    QTimer m_timeline;
    QWidget *m_emptyState{nullptr};
};
