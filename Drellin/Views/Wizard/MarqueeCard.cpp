/*
 * Paints the source texts as rows with a status dot, either centred or scrolling in a loop. The
 * timer only moves m_now; while the list scrolls, tick() asks for a repaint, and paintEvent()
 * draws what rows() returns, which joins the placement from layout() with the texts, failures and
 * counts held by the view model. No scroll offset is stored, so a late tick affects smoothness but
 * not position. Showing the card and view model signals start or rest the timer through
 * refreshTimeline(), and hiding stops it.
 */
#include "MarqueeCard.h"

#include "Drellin/Utilities/AppAnimation.h"
#include "Drellin/Utilities/BrandColors.h"
#include "Drellin/ViewModels/TranslationViewModel.h"
#include "Drellin/Views/Components/SymbolIcon.h"
#include "Drellin/Views/Components/Theme.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

#include <cmath>

using namespace BrandColors;

namespace {

constexpr int maximumCharacters = 60;
constexpr int keptCharacters = 57;
constexpr qreal cornerRadius = 16;
constexpr qreal fadeHeight = 48;
constexpr qreal rowPadding = 20;
constexpr qreal dotSize = 6;
constexpr qreal dotSpacing = 10;
constexpr qreal languageSpacing = 16;
// At most 30 redraws a second.
constexpr int tickMs = 34;

} // namespace

// With 10 texts of 40 each, a height of 200 and a speed of 20, 3 seconds give an offset of 60:
// firstRow is 1, fraction 20, rows 5 + 2 = 7, and top (200 - 280) / 2 - 20 = -60.
MarqueeCard::Layout MarqueeCard::layout(qreal height, qsizetype textCount, qreal elapsedSeconds,
                                        qreal itemHeight, qreal speed)
{
    Layout result;
    // The default result has no rows, which also keeps rows() from taking a remainder by zero.
    if (textCount <= 0)
        return result;
    const qreal totalHeight = itemHeight * qreal(textCount);
    if (height >= totalHeight) {
        result.mode = Layout::Mode::staticList;
        result.rows = textCount;
        result.top = (height - totalHeight) / 2;
        return result;
    }
    result.mode = Layout::Mode::scrolling;
    // A start time still ahead would otherwise give a negative offset and first row.
    const qreal elapsed = std::max(0.0, elapsedSeconds);
    const auto visible = qsizetype(std::ceil(height / itemHeight));
    // The extra rows overhang the edges so that one can slide out while the next slides in; the
    // cap keeps a text from showing twice at once.
    result.rows = std::min(visible + 2, textCount);
    // Wrapping at the full list height closes the loop: 400 pixels at 20 a second bring the first
    // text back after 20 seconds.
    const qreal offset = std::fmod(elapsed * speed, totalHeight);
    result.firstRow = qsizetype(std::floor(offset / itemHeight));
    result.fraction = offset - qreal(result.firstRow) * itemHeight;
    result.top = (height - qreal(result.rows) * itemHeight) / 2 - result.fraction;
    return result;
}

QString MarqueeCard::shownText(const QString &source)
{
    // A unit of several lines is shown on one, so its row keeps its height.
    const QString text = source.simplified();
    // Characters as a reader counts them: a flag or an accented letter is one.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    qsizetype cut = -1;
    while (graphemes.toNextBoundary() != -1) {
        ++count;
        if (count == keptCharacters)
            cut = graphemes.position();
        // The 61st character proves the text too long, and by then cut was set at the 57th; 58 to
        // 60 characters pass whole.
        if (count > maximumCharacters)
            return text.left(cut) + QStringLiteral("...");
    }
    return text;
}

// Expects an index that already leaves out failed texts, as rows() passes it. With 3 completed and
// 2 in progress, 0 to 2 are green, 3 and 4 orange, the rest white.
QColor MarqueeCard::statusColour(qsizetype index, qint64 completed, qint64 inProgress)
{
    if (index < completed)
        return green();
    if (index < completed + inProgress)
        return orange();
    return white(0.4);
}

MarqueeCard::MarqueeCard(TranslationViewModel *viewModel, qreal itemHeight, qreal speed, QWidget *parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_itemHeight(itemHeight)
    , m_speed(speed)
    , m_startTime(QDateTime::currentDateTime())
    , m_now(m_startTime)
{
    setObjectName(QStringLiteral("marqueeCard"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setFont(Theme::font(13));

    m_emptyState = new QWidget(this);
    m_emptyState->setObjectName(QStringLiteral("marqueeEmptyState"));
    auto *empty = new QVBoxLayout(m_emptyState);
    empty->setSpacing(12);
    empty->addStretch(1);
    empty->addWidget(new SymbolView(QStringLiteral("doc.text.magnifyingglass"), white(0.3), 28, m_emptyState),
                     0, Qt::AlignHCenter);
    empty->addWidget(
        Theme::label(QStringLiteral("Analyzing content..."), 13, QFont::Normal, white(0.4), m_emptyState), 0,
        Qt::AlignHCenter);
    empty->addStretch(1);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_emptyState);

    m_timeline.setInterval(tickMs);
    connect(&m_timeline, &QTimer::timeout, this, &MarqueeCard::tick);
    // The counts recolour rows even when the timer rests or the list is static, so each signal
    // repaints as well.
    for (auto signal :
         {&TranslationViewModel::completedCountChanged, &TranslationViewModel::inProgressCountChanged,
          &TranslationViewModel::allSourceTextsChanged, &TranslationViewModel::failedSourceTextsChanged})
        connect(m_viewModel, signal, this, [this] {
            refreshTimeline();
            update();
        });
    // The card is not visible yet, so this only settles the empty state; showEvent() starts the
    // timer.
    refreshTimeline();
}

void MarqueeCard::setStartTime(const QDateTime &startTime)
{
    m_startTime = startTime;
    // Keeps the elapsed time from going negative while no tick refreshes m_now.
    if (m_now < m_startTime)
        m_now = m_startTime;
    update();
}

void MarqueeCard::refreshTimeline()
{
    const bool hasTexts = !m_viewModel->allSourceTexts().isEmpty();
    m_emptyState->setVisible(!hasTexts);
    const bool running = hasTexts && !AppAnimation::reduceMotion() && isVisible();
    if (running && !m_timeline.isActive()) {
        // Time went on while the timer rested, so scrolling resumes where the clock puts it, not
        // where it stopped.
        m_now = QDateTime::currentDateTime();
        m_timeline.start();
    } else if (!running && m_timeline.isActive()) {
        m_timeline.stop();
    }
}

void MarqueeCard::tick()
{
    m_now = QDateTime::currentDateTime();
    // A list that fits does not move: nothing to redraw.
    if (currentLayout().mode == Layout::Mode::scrolling)
        update();
}

MarqueeCard::Layout MarqueeCard::currentLayout() const
{
    const qreal elapsed = qreal(m_startTime.msecsTo(m_now)) / 1000.0;
    return layout(height(), m_viewModel->allSourceTexts().size(), elapsed, m_itemHeight, m_speed);
}

QList<MarqueeCard::Row> MarqueeCard::rows() const
{
    const QStringList &texts = m_viewModel->allSourceTexts();
    const QList<qsizetype> &failed = m_viewModel->failedSourceTexts();
    const bool named = m_viewModel->selectedLanguages().size() > 1;
    const Layout placed = currentLayout();
    const qsizetype count = texts.size();
    QList<Row> result;
    for (qsizetype i = 0; i < placed.rows; ++i) {
        // Rows past the last text wrap round: with 10 texts, firstRow 9 and i 2 give text 1.
        const qsizetype index = ((placed.firstRow + i) % count + count) % count;
        // A failed text is never shown done; the others are coloured by their place among the
        // texts that have not failed, as the counts count the units the run sends.
        const auto failedFrom = std::lower_bound(failed.cbegin(), failed.cend(), index);
        // The search needs failed in ascending order; its distance from the start is the number of
        // failures before this text. With failures at 1 and 4, text 5 has place 3 among the rest,
        // while text 4 is red itself.
        const QColor colour =
            failedFrom != failed.cend() && *failedFrom == index
                ? red()
                : statusColour(index - (failedFrom - failed.cbegin()),
                               m_viewModel->completedCount() - m_viewModel->unitsDoneBefore(),
                               m_viewModel->inProgressCount());
        QString language;
        if (named) {
            if (const std::optional<Constants::Language> target = m_viewModel->languageOfSourceText(index))
                language = Constants::name(*target);
        }
        result.append(
            {shownText(texts.at(index)), index, colour, placed.top + m_itemHeight * qreal(i), language});
    }
    return result;
}

void MarqueeCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel so the one-pixel outline lies wholly inside the widget.
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(area, cornerRadius, cornerRadius);
    painter.fillPath(shape, white(0.06));
    // The clip holds for rows and fades only; restore() lifts it before the outline, whose outer
    // half it would cut off.
    painter.save();
    painter.setClipPath(shape);

    const qreal textLeft = rowPadding + dotSize + dotSpacing;
    const QFont languageFont = Theme::font(11, QFont::Medium);
    const QFontMetrics languageMetrics(languageFont);
    for (const Row &row : rows()) {
        const qreal middle = row.top + m_itemHeight / 2;
        painter.setPen(Qt::NoPen);
        painter.setBrush(row.colour);
        painter.drawEllipse(QRectF(rowPadding, middle - dotSize / 2, dotSize, dotSize));
        // The language at the row's end, the text in what is left.
        int textWidth = std::max(0, int(width() - textLeft - rowPadding));
        if (!row.language.isEmpty()) {
            const int languageWidth = languageMetrics.horizontalAdvance(row.language);
            painter.setFont(languageFont);
            painter.setPen(white(0.45));
            painter.drawText(
                QRectF(width() - rowPadding - languageWidth, row.top, languageWidth, m_itemHeight),
                Qt::AlignVCenter | Qt::AlignRight, row.language);
            // The elision below measures with the card's own font, so the text must be drawn with
            // it too.
            painter.setFont(font());
            textWidth = std::max(0, textWidth - languageWidth - int(languageSpacing));
        }
        painter.setPen(row.colour);
        const QRectF textArea(textLeft, row.top, textWidth, m_itemHeight);
        painter.drawText(textArea, Qt::AlignVCenter | Qt::AlignLeft,
                         fontMetrics().elidedText(row.text, Qt::ElideRight, textWidth));
    }

    if (currentLayout().mode == Layout::Mode::scrolling) {
        const QColor opaque = grey(0.11);
        const QColor clear = grey(0.11, 0.0);
        QLinearGradient topFade(0, 0, 0, fadeHeight);
        topFade.setColorAt(0, opaque);
        topFade.setColorAt(1, clear);
        painter.fillRect(QRectF(0, 0, width(), fadeHeight), topFade);
        QLinearGradient bottomFade(0, height() - fadeHeight, 0, height());
        bottomFade.setColorAt(0, clear);
        bottomFade.setColorAt(1, opaque);
        painter.fillRect(QRectF(0, height() - fadeHeight, width(), fadeHeight), bottomFade);
    }
    painter.restore();
    painter.setPen(QPen(white(0.1), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
}

void MarqueeCard::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refreshTimeline();
}

void MarqueeCard::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Stopped directly, since isVisible() stays true for a minimised window.
    m_timeline.stop();
}
