// The lower half of the review list: the quality summary, the rows of the shown page or the
// empty state, the pagination bar and the footer.
#include "ReviewTranslationsView.h"

#include "Drellin/Utilities/BrandColors.h"
#include "Drellin/ViewModels/ReviewStatistics.h"
#include "Drellin/ViewModels/ScoreThreshold.h"
#include "Drellin/Views/Components/ExportFooter.h"
#include "Drellin/Views/Components/Glass.h"
#include "Drellin/Views/Components/ColourFill.h"
#include "Drellin/Views/Components/ReviewButton.h"
#include "Drellin/Views/Components/RoundedBox.h"
#include "Drellin/Views/Components/SymbolIcon.h"
#include "Drellin/Views/Components/Theme.h"
#include "Drellin/Views/Wizard/TranslationUnitRow.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace BrandColors;

namespace {

// An average as the summary shows it: one decimal, a full stop, no grouping.
QString oneDecimal(double value)
{
    return QString::number(value, 'f', 1);
}

// A bar on a flat fill with a hairline along its top edge.
class RuledBar : public QWidget
{
public:
    RuledBar(const QColor &fill, QWidget *parent)
        : QWidget(parent)
        , m_fill(fill)
    {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), m_fill);
        painter.fillRect(QRect(0, 0, width(), 1), white(0.1));
    }

private:
    QColor m_fill;
};

void clearRow(QHBoxLayout *row)
{
    while (QLayoutItem *item = row->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

} // namespace

// The rows of the shown page, one under another, padded 24 at the sides and 16 above and below,
// 8 apart. Only the rows within the scrolled view are shown: a hidden row is neither laid out
// nor painted, so a new page, view mode or opened row costs the few rows on screen rather than
// fifty. Hidden rows keep their place, so the column is as high, and scrolls as far, as with
// every row shown.
class ReviewTranslationsView::RowColumn : public QWidget
{
public:
    explicit RowColumn(QScrollArea *scroll)
        : m_scroll(scroll)
        , m_viewport(scroll->viewport())
    {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        m_viewport->installEventFilter(this);
        connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &RowColumn::placeRows);
    }

    // Places the rows and fits the scrolled area to the column's new height at once, rather than
    // a few turns of the event loop later.
    void setRows(const QList<TranslationUnitRow *> &rows)
    {
        m_rows = rows;
        const int before = m_height;
        placeRows();
        if (m_height != before && isVisible()) {
            QEvent request(QEvent::LayoutRequest);
            QCoreApplication::sendEvent(m_scroll, &request);
        }
    }

    int heightForWidth(int width) const override
    {
        const int inner = qMax(0, width - 2 * sideMargin);
        int height = 2 * endMargin;
        for (qsizetype i = 0; i < m_rows.size(); ++i)
            height += rowHeight(m_rows.at(i), inner) + (i > 0 ? spacing : 0);
        return height;
    }
    QSize minimumSizeHint() const override
    {
        int width = 0;
        for (TranslationUnitRow *row : m_rows)
            width = qMax(width, row->minimumSizeHint().width());
        return QSize(width + 2 * sideMargin, 2 * endMargin);
    }
    // The height of the last placing: asking each row for its natural size would lay out every
    // text at a width the column never shows.
    QSize sizeHint() const override { return QSize(minimumSizeHint().width(), m_height); }

protected:
    bool event(QEvent *event) override
    {
        // A shown row changed its size.
        if (event->type() == QEvent::LayoutRequest)
            placeRows();
        return QWidget::event(event);
    }
    void resizeEvent(QResizeEvent *) override { placeRows(); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_viewport && event->type() == QEvent::Resize)
            placeRows();
        return false;
    }

private:
    static constexpr int sideMargin = 24;
    static constexpr int endMargin = 16;
    static constexpr int spacing = 8;

    static int rowHeight(TranslationUnitRow *row, int width)
    {
        // Rows lay out their texts with the width they get: their own layouts keep the answer.
        return row->hasHeightForWidth() ? row->heightForWidth(width) : row->sizeHint().height();
    }

    void placeRows()
    {
        const int inner = qMax(0, width() - 2 * sideMargin);
        const QRect inView =
            isVisible() ? m_viewport->rect().translated(-mapTo(m_viewport, QPoint())) : QRect();
        QList<std::pair<TranslationUnitRow *, QRect>> places;
        places.reserve(m_rows.size());
        int y = endMargin;
        for (TranslationUnitRow *row : std::as_const(m_rows)) {
            const QRect place(sideMargin, y, inner, rowHeight(row, inner));
            places.append({row, place});
            y += place.height() + spacing;
        }
        // Rows leave the view before the others move, and come into it once in place.
        for (const auto &[row, place] : std::as_const(places)) {
            if (!place.intersects(inView) && !row->isHidden())
                row->hide();
        }
        for (const auto &[row, place] : std::as_const(places)) {
            if (row->geometry() != place)
                row->setGeometry(place);
            if (place.intersects(inView) && row->isHidden())
                row->show();
        }
        const int height = m_rows.isEmpty() ? 2 * endMargin : y - spacing + endMargin;
        if (height != m_height) {
            m_height = height;
            updateGeometry();
        }
    }

    QScrollArea *m_scroll;
    QWidget *m_viewport;
    QList<TranslationUnitRow *> m_rows;
    int m_height{2 * endMargin};
};

// MARK: Quality summary

QWidget *ReviewTranslationsView::qualitySummaryBanner()
{
    // Padded 24 at the sides and 12 above, within the screen's column.
    auto *holder = new QWidget(this);
    holder->setObjectName(QStringLiteral("qualitySummary"));
    auto *outer = new QVBoxLayout(holder);
    outer->setContentsMargins(24, 12, 24, 0);
    auto *banner = new RoundedBox(grey(0.14), white(0.08), 8, holder);
    banner->setObjectName(QStringLiteral("qualityBanner"));
    outer->addWidget(banner);
    m_banner = holder;

    auto *row = new QHBoxLayout(banner);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(16);

    auto *title = new QHBoxLayout;
    title->setSpacing(6);
    title->addWidget(new SymbolView(QStringLiteral("sparkle.magnifyingglass"), brandPrimary(), 12, banner));
    title->addWidget(Theme::label(QStringLiteral("Quality Report"), 13, QFont::DemiBold, Qt::white, banner));
    row->addLayout(title);

    auto *average = new QHBoxLayout;
    average->setSpacing(6);
    m_bannerAverage = Theme::label(QString(), 14, QFont::Bold, Qt::white, banner);
    m_bannerAverage->setObjectName(QStringLiteral("bannerAverage"));
    average->addWidget(m_bannerAverage);
    average->addWidget(Theme::label(QStringLiteral("/10 avg"), 11, QFont::Normal, white(0.5), banner));
    row->addLayout(average);

    m_bannerRetranslated = new QWidget(banner);
    auto *retranslated = new QHBoxLayout(m_bannerRetranslated);
    retranslated->setContentsMargins(0, 0, 0, 0);
    retranslated->setSpacing(4);
    retranslated->addWidget(
        new SymbolView(QStringLiteral("arrow.clockwise"), white(0.5), 10, m_bannerRetranslated));
    m_bannerRetranslatedCount = Theme::label(QString(), 11, QFont::Normal, white(0.5), m_bannerRetranslated);
    m_bannerRetranslatedCount->setObjectName(QStringLiteral("bannerRetranslated"));
    retranslated->addWidget(m_bannerRetranslatedCount);
    row->addWidget(m_bannerRetranslated);

    m_bannerLanguages = new QWidget(banner);
    m_bannerLanguagesLayout = new QHBoxLayout(m_bannerLanguages);
    m_bannerLanguagesLayout->setContentsMargins(0, 0, 0, 0);
    m_bannerLanguagesLayout->setSpacing(6);
    row->addWidget(m_bannerLanguages);
    row->addStretch(1);
    return holder;
}

void ReviewTranslationsView::refreshQualitySummary()
{
    const std::optional<double> average = m_viewModel->averageScore();
    m_banner->setVisible(average.has_value());
    if (!average)
        return;
    m_bannerAverage->setText(oneDecimal(*average));
    const QColor colour = alternativeScoreColour(*average);
    if (colour != m_bannerAverageColour) {
        m_bannerAverageColour = colour;
        Theme::setLabelColour(m_bannerAverage, colour);
    }

    const qint64 retranslated = m_viewModel->retranslatedCount();
    m_bannerRetranslated->setVisible(retranslated >= 1);
    m_bannerRetranslatedCount->setText(QString::number(retranslated) + QStringLiteral(" retranslated"));

    QList<ReviewStatistics::LanguageStats> stats = m_viewModel->perLanguageStats();
    m_bannerLanguages->setVisible(stats.size() >= 2);
    stats = stats.size() >= 2 ? stats.mid(0, 5) : QList<ReviewStatistics::LanguageStats>();
    QStringList shown;
    for (const ReviewStatistics::LanguageStats &entry : std::as_const(stats))
        shown.append(Constants::rawValue(entry.language) + u' ' + oneDecimal(entry.avgScore));
    if (shown == m_bannerLanguagesShown)
        return;
    m_bannerLanguagesShown = shown;
    clearRow(m_bannerLanguagesLayout);
    for (const ReviewStatistics::LanguageStats &entry : std::as_const(stats)) {
        auto *item = new QWidget(m_bannerLanguages);
        item->setObjectName(QStringLiteral("bannerLanguage"));
        auto *row = new QHBoxLayout(item);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(2);
        row->addWidget(Theme::flag(entry.language, 10, item));
        auto *score = Theme::label(oneDecimal(entry.avgScore), 10, QFont::Medium,
                                   alternativeScoreColour(entry.avgScore), item);
        score->setObjectName(QStringLiteral("bannerLanguageScore"));
        row->addWidget(score);
        m_bannerLanguagesLayout->addWidget(item);
    }
}

// MARK: Units

QWidget *ReviewTranslationsView::emptyStateView()
{
    m_emptyState = new QWidget;
    m_emptyState->setObjectName(QStringLiteral("emptyState"));
    auto *column = new QVBoxLayout(m_emptyState);
    column->setContentsMargins(0, 48, 0, 48);
    column->setSpacing(16);
    column->addWidget(
        new SymbolView(QStringLiteral("exclamationmark.triangle"), white(0.6), 48, m_emptyState), 0,
        Qt::AlignHCenter);
    auto *title = Theme::label(QStringLiteral("No translation units found"), 16, QFont::Medium, Qt::white,
                               m_emptyState);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    m_emptyStateMessage = Theme::label(QString(), 13, QFont::Normal, white(0.6), m_emptyState, true);
    m_emptyStateMessage->setObjectName(QStringLiteral("emptyStateMessage"));
    m_emptyStateMessage->setAlignment(Qt::AlignCenter);
    column->addWidget(m_emptyStateMessage);
    return m_emptyState;
}

QWidget *ReviewTranslationsView::unitsList()
{
    m_unitsList = new RowColumn(m_scroll);
    m_unitsList->setObjectName(QStringLiteral("unitsList"));
    return m_unitsList;
}

void ReviewTranslationsView::refreshUnits()
{
    ReviewTranslationsViewModel &model = *m_viewModel;
    // A refresh of the model empties its list before loading it again: the page stays as it
    // is until the new list arrives, rather than flashing the empty state and losing its place.
    if (model.isLoadingUnits() && model.allUnits().isEmpty() && m_hasShownUnits)
        return;
    m_hasShownUnits = !model.allUnits().isEmpty();

    const qint64 threshold = ScoreThreshold::current();
    const QList<XLIFFUnitContext> &all = model.allUnits();
    m_retryButton->setVisible(
        std::any_of(all.cbegin(), all.cend(), [threshold](const XLIFFUnitContext &unit) {
            return ReviewStatistics::isFailed(unit, threshold);
        }));
    refreshQualitySummary();

    // Filtering goes through every unit: done once for the count and once for the page.
    const qint64 filteredCount = model.filteredCount();
    const qint64 totalPages = ReviewTranslationsViewModel::pageCount(filteredCount);
    // A page left behind when the filtered list shrank (units no longer failed after their
    // retranslation) would show nothing and, with one page left, offer no way back.
    if (!model.isLoadingUnits() && filteredCount > 0 && model.currentPage() > totalPages) {
        model.setCurrentPage(totalPages);
        return;
    }
    m_emptyState->setVisible(filteredCount == 0);
    m_emptyStateMessage->setText(all.isEmpty()
                                     ? QStringLiteral("No translation units available to review")
                                     : QStringLiteral("Try adjusting your filters or search query"));
    m_unitsList->setVisible(filteredCount > 0);
    refreshRows(filteredCount > 0 ? model.paginatedUnits() : QList<XLIFFUnitContext>());
    refreshPagination(filteredCount, totalPages);
}

void ReviewTranslationsView::refreshRows(const QList<XLIFFUnitContext> &page)
{
    ReviewTranslationsViewModel &model = *m_viewModel;
    QSet<QString> ids;
    for (const XLIFFUnitContext &unit : page)
        ids.insert(unit.id());
    // Rows are known by unit id, so a row that stays on the page keeps its open dialog. Rows
    // that leave it show the units that come, unless their dialog is open: a new row would
    // not have it, and the dialog goes with its row.
    QList<TranslationUnitRow *> spare;
    // Rows made ahead serve the first units; when a load brought none, they go.
    if (!page.isEmpty() || !model.isLoadingUnits()) {
        m_rowMaker.stop();
        spare = std::exchange(m_rowsMadeAhead, {});
    }
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
        if (ids.contains(it.key()))
            continue;
        if (it.value()->showRetranslateDialog()) {
            it.value()->hide();
            it.value()->deleteLater();
        } else {
            spare.append(it.value());
        }
    }

    QHash<QString, TranslationUnitRow *> kept;
    QList<TranslationUnitRow *> order;
    for (const XLIFFUnitContext &unit : page) {
        const QString id = unit.id();
        const bool expanded = model.expandedUnits().contains(id);
        const bool retranslating = model.retranslatingUnits().contains(id);
        const bool retranslated = model.retranslatedUnits().contains(id);
        const QString fileId = unit.fileId();
        const Constants::Language language = unit.targetLanguage();
        const auto toggle = [this, id] { m_viewModel->toggleUnitExpanded(id); };
        const auto retranslate = [this, fileId, language, id](const QString &note) {
            // An empty note is no note.
            m_viewModel->handleRetranslateUnit(fileId, language, id,
                                               note.isEmpty() ? std::nullopt : std::optional(note));
        };
        TranslationUnitRow *row = m_rows.value(id);
        if (row && ids.contains(id)) {
            row->setValues(unit, model.viewMode(), expanded, retranslating, retranslated);
        } else if (!spare.isEmpty()) {
            row = spare.takeLast();
            row->reuseFor(unit, model.viewMode(), expanded, retranslating, retranslated, toggle, retranslate);
        } else {
            row = new TranslationUnitRow(unit, m_viewModel, model.viewMode(), expanded, retranslating,
                                         retranslated, toggle, retranslate, m_unitsList);
        }
        kept.insert(id, row);
        order.append(row);
    }
    for (TranslationUnitRow *gone : std::as_const(spare)) {
        gone->hide();
        gone->deleteLater();
    }
    m_rows = kept;
    m_rowOrder = order;
    m_unitsList->setRows(order);
}

void ReviewTranslationsView::makeRowAhead()
{
    if (!m_viewModel->isLoadingUnits() ||
        m_rowsMadeAhead.size() >= ReviewTranslationsViewModel::itemsPerPage) {
        m_rowMaker.stop();
        return;
    }
    // A unit of no file; the row shows its real unit before it is ever shown.
    const XLIFFUnitContext blank(FilePtr(), Constants::Language::enUS, 0, 0, QString(), QString(), QString());
    auto *row = new TranslationUnitRow(blank, m_viewModel, m_viewModel->viewMode(), false, false, false, {},
                                       {}, m_unitsList);
    // Hidden until the column shows it in view: the list is hidden while it has no units, and
    // showing the list would otherwise show every row made ahead.
    row->hide();
    row->ensurePolished();
    m_rowsMadeAhead.append(row);
}

// MARK: Pagination

QList<qint64> ReviewTranslationsView::visiblePageNumbers(qint64 total, qint64 current)
{
    QList<qint64> pages;
    qint64 first = 1;
    qint64 last = total;
    if (total > 5) {
        if (current <= 3) {
            last = 5;
        } else if (current >= total - 2) {
            first = total - 4;
        } else {
            first = current - 2;
            last = current + 2;
        }
    }
    for (qint64 page = first; page <= last; ++page)
        pages.append(page);
    return pages;
}

QWidget *ReviewTranslationsView::paginationSection()
{
    m_pagination = new RuledBar(grey(0.17), this);
    m_pagination->setObjectName(QStringLiteral("pagination"));
    auto *row = new QHBoxLayout(m_pagination);
    row->setContentsMargins(24, 16, 24, 16);
    row->setSpacing(8);
    m_rangeText = Theme::label(QString(), 13, QFont::Normal, white(0.6), m_pagination);
    m_rangeText->setObjectName(QStringLiteral("paginationRange"));
    row->addWidget(m_rangeText);
    row->addStretch(1);

    const auto chevron = [&](const QString &symbol, const QString &name) {
        auto *button = new ReviewButton({symbol, 14, {}, 0, QFont::Normal, 0, QMargins(8, 8, 8, 8)},
                                        Qt::white, Glass::buttonLook(Glass::Kind::regular, 8), m_pagination);
        button->setObjectName(name);
        button->setFocusPolicy(Qt::NoFocus);
        return button;
    };
    m_previousButton = chevron(QStringLiteral("chevron.left"), QStringLiteral("previousPageButton"));
    connect(m_previousButton, &QAbstractButton::clicked, this,
            [this] { m_viewModel->setCurrentPage(std::max<qint64>(1, m_viewModel->currentPage() - 1)); });
    row->addWidget(m_previousButton);
    m_pageButtons = new QHBoxLayout;
    m_pageButtons->setSpacing(8);
    row->addLayout(m_pageButtons);
    m_nextButton = chevron(QStringLiteral("chevron.right"), QStringLiteral("nextPageButton"));
    connect(m_nextButton, &QAbstractButton::clicked, this, [this] {
        m_viewModel->setCurrentPage(std::min(m_viewModel->totalPages(), m_viewModel->currentPage() + 1));
    });
    row->addWidget(m_nextButton);
    return m_pagination;
}

ReviewButton *ReviewTranslationsView::pageButton(qint64 page, bool current, const QColor &textColour)
{
    auto *button =
        new ReviewButton({{}, 0, QString::number(page), 13, QFont::Normal, 0, QMargins()}, textColour,
                         current ? Glass::buttonLook(Glass::Kind::regular, 8, brandPrimary())
                                 : Glass::buttonLook(Glass::Kind::regular, 8),
                         m_pagination);
    button->setObjectName(QStringLiteral("pageButton"));
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedSize(32, 32);
    connect(button, &QAbstractButton::clicked, this, [this, page] { m_viewModel->setCurrentPage(page); });
    return button;
}

void ReviewTranslationsView::refreshPagination(qint64 filteredCount, qint64 total)
{
    const qint64 current = m_viewModel->currentPage();
    m_pagination->setVisible(total >= 2);
    if (total < 2)
        return;
    const qint64 perPage = ReviewTranslationsViewModel::itemsPerPage;
    m_rangeText->setText(QStringLiteral("Showing %1 - %2 of %3")
                             .arg((current - 1) * perPage + 1)
                             .arg(std::min(current * perPage, filteredCount))
                             .arg(QLocale().toString(filteredCount)));

    // A disabled chevron shows at half strength.
    const auto enable = [](ReviewButton *button, bool enabled) {
        button->setEnabled(enabled);
        const qreal strength = enabled ? 1.0 : 0.5;
        ScaleButton::Look look = Glass::buttonLook(Glass::Kind::regular, 8);
        look.fill.setAlphaF(look.fill.alphaF() * strength);
        look.border.setAlphaF(look.border.alphaF() * strength);
        button->setLook(look);
        button->setColour(white(strength));
    };
    enable(m_previousButton, current != 1);
    enable(m_nextButton, current != total);

    // The buttons change only with the page or the number of pages.
    if (m_pageButtonsShown == std::pair(current, total))
        return;
    m_pageButtonsShown = {current, total};
    clearRow(m_pageButtons);
    for (qint64 page : visiblePageNumbers(total, current))
        m_pageButtons->addWidget(
            pageButton(page, page == current, page == current ? QColor(Qt::white) : white(0.8)));
    // The last page stays in reach while the window has not come to it.
    if (total > 5 && current < total - 2) {
        auto *ellipsis = new QLabel(QStringLiteral("..."), m_pagination);
        ellipsis->setObjectName(QStringLiteral("pageEllipsis"));
        Theme::setLabelColour(ellipsis, white(0.6));
        ellipsis->setContentsMargins(4, 0, 4, 0);
        m_pageButtons->addWidget(ellipsis);
        ReviewButton *last = pageButton(total, false, Qt::white);
        last->setObjectName(QStringLiteral("lastPageButton"));
        m_pageButtons->addWidget(last);
    }
}

// MARK: Footer

QWidget *ReviewTranslationsView::footerSection()
{
    auto *footer = new ExportFooter(32, [this] {
        if (m_onExport)
            m_onExport();
    }, this);
    footer->setObjectName(QStringLiteral("reviewListFooter"));
    footer->exportButton()->setObjectName(QStringLiteral("exportButton"));
    footer->exportButton()->setFocusPolicy(Qt::NoFocus);
    return footer;
}
