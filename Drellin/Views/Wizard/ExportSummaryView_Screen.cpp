/*
 * Builds the export step's page and keeps it in step with what has gone out of each row. The
 * constructor lays out header, empty state, card list, progress panel and footer, and keeps
 * pointers to the parts that change; refreshState then fills them from the view model's items and
 * the export records. Cards are made lazily by buildCardsInView as the list is scrolled or
 * resized, and rebuildCards throws them away when the items change. refreshState uses its widgets
 * without null checks, so it may run only after all the sections have been made.
 */
#include "ExportSummaryView.h"

#include "Drellin/Utilities/BrandColors.h"
#include "Drellin/Utilities/CountText.h"
#include "Drellin/ViewModels/ReviewTranslationsViewModel.h"
#include "Drellin/Views/CoachMark/CoachMarkAnchorKey.h"
#include "Drellin/Views/Components/Question.h"
#include "Drellin/Views/Components/RoundedBox.h"
#include "Drellin/Views/Components/ScaleButton.h"
#include "Drellin/Views/Components/SymbolIcon.h"
#include "Drellin/Views/Components/Theme.h"
#include "Drellin/Views/Wizard/ExportCard.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace BrandColors;

namespace {

// The footer's surface: the window grey at 95 % under a hairline.
class FooterBar : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    // The surface goes down first and the hairline second, because the line is mostly transparent
    // white and has to blend with the grey under it.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), grey(0.11, 0.95));
        painter.fillRect(QRect(0, 0, width(), 1), white(0.1));
    }
};

} // namespace

// The state is moved into the view model, so everything afterwards reaches it through
// m_viewModel->state(). The sections come before the connections and the first rebuildCards, since
// that call ends in refreshState, which writes to labels the sections create.
ExportSummaryView::ExportSummaryView(std::shared_ptr<WizardState> state, const Settings &settings,
                                     QWidget *parent)
    : QWidget(parent)
    , m_viewModel(new ReviewTranslationsViewModel(
          std::move(state), [](const QString &, Constants::Language) {}, this, {.exportItems = true, .rows = false}))
    , m_openUrl([](const QUrl &url) { QDesktopServices::openUrl(url); })
    , m_revealFile(&revealInFileManager)
{
    setObjectName(QStringLiteral("exportSummary"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *scroll = Theme::pageScrollArea(QStringLiteral("exportScroll"), this);
    m_scroll = scroll;
    // Neither the viewport nor the page paints a background, so what lies behind the scroll area
    // shows through.
    scroll->viewport()->setAutoFillBackground(false);
    auto *page = new QWidget;
    page->setAutoFillBackground(false);
    // The column never narrows below 1024 points; a narrower window scrolls sideways.
    page->setMinimumWidth(1024 + 2 * 32);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(24);
    column->addWidget(headerSection());
    m_emptyState = emptyStateView();
    column->addWidget(m_emptyState);
    m_cardList = new QWidget(page);
    m_cardList->setObjectName(QStringLiteral("exportCards"));
    coachMarkAnchor(m_cardList, QStringLiteral("exportCards"));
    m_cardLayout = new QVBoxLayout(m_cardList);
    m_cardLayout->setContentsMargins(0, 0, 0, 0);
    m_cardLayout->setSpacing(12);
    column->addWidget(m_cardList);
    column->addWidget(progressIndicator());
    // Takes up the spare height, so that a short list stays at the top rather than being spread
    // over the page.
    column->addStretch(1);
    scroll->setWidget(page);
    // The scroll area gets all the height that is left over, and the footer sits outside it, so
    // its buttons stay in view however long the list is.
    outer->addWidget(scroll, 1);
    outer->addWidget(footerSection());

    connect(m_viewModel, &ReviewTranslationsViewModel::cachedUnitsWithBackTranslationsChanged, this,
            &ExportSummaryView::rebuildCards);
    // Scrolling is what makes the later cards; resizeEvent covers the case where more rows come
    // into view without a scroll.
    connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &ExportSummaryView::buildCardsInView);
    // refreshState is run by this signal, so it must not emit it itself: it would call itself
    // without end.
    connect(this, &ExportSummaryView::exportStateChanged, this, &ExportSummaryView::refreshState);
    // An export may end, or its folder answer, after this screen had gone and come back.
    connect(m_viewModel->state().get(), &WizardState::exportsUnderWayChanged, this,
            &ExportSummaryView::exportStateChanged);
    showExportFolder(settings);
    // Runs before the window has laid the page out, so the viewport's height means little yet; the
    // floor of 800 in buildCardsInView still yields a first batch.
    rebuildCards();
}

ExportSummaryView::~ExportSummaryView() = default;

// The count line and the folder line are left empty here: refreshState writes the first,
// showExportFolder the second.
QWidget *ExportSummaryView::headerSection()
{
    auto *header = new QWidget;
    auto *layout = new QVBoxLayout(header);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(
        Theme::label(QStringLiteral("Export Translations"), 20, QFont::DemiBold, Qt::white, header));
    m_countLine = Theme::label(QString(), 13, QFont::Normal, white(0.6), header);
    m_countLine->setObjectName(QStringLiteral("exportCountLine"));
    layout->addWidget(m_countLine);
    m_folderLine = Theme::label(QString(), 11, QFont::Normal, white(0.5), header);
    m_folderLine->setObjectName(QStringLiteral("exportFolderLine"));
    layout->addWidget(m_folderLine);
    return header;
}

void ExportSummaryView::showExportFolder(const Settings &settings)
{
    // Trimmed first, so that a setting of nothing but spaces counts as no folder, and the line is
    // hidden rather than left with its prefix alone.
    const QString folder = settings.defaultExportFolder.trimmed();
    m_folderLine->setText(QStringLiteral("Export folder: ") + folder);
    m_folderLine->setVisible(!folder.isEmpty());
}

// Takes the place of the card list: refreshState shows one or the other, depending on whether
// there are rows.
QWidget *ExportSummaryView::emptyStateView()
{
    auto *empty = new RoundedBox(white(0.04), white(0.08), 18);
    empty->setObjectName(QStringLiteral("exportEmptyState"));
    auto *layout = new QVBoxLayout(empty);
    layout->setContentsMargins(48, 48, 48, 48);
    layout->setSpacing(12);
    layout->addWidget(new SymbolView(QStringLiteral("tray"), white(0.6), 28, empty), 0, Qt::AlignHCenter);
    for (QLabel *label : {Theme::label(QStringLiteral("No translations available yet"), 15, QFont::DemiBold,
                                       Qt::white, empty),
                          Theme::label(QStringLiteral("Run translations first to export them."), 13,
                                       QFont::Normal, white(0.6), empty)}) {
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
    }
    return empty;
}

// The green and the check mark are only starting values. refreshState recolours the panel, tile,
// symbol and percentage together, so a new coloured part has to be added there as well.
QWidget *ExportSummaryView::progressIndicator()
{
    const QColor green = BrandColors::green();
    auto *panel = new RoundedBox(withAlpha(green, 0.1), withAlpha(green, 0.3), 18);
    m_progressPanel = panel;
    panel->setObjectName(QStringLiteral("exportProgress"));
    auto *layout = new QHBoxLayout(panel);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);
    auto *tile = new RoundedBox(withAlpha(green, 0.15), Qt::transparent, 12, panel);
    m_progressTile = tile;
    tile->setFixedSize(48, 48);
    auto *tileLayout = new QHBoxLayout(tile);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    m_progressSymbol = new SymbolView(QStringLiteral("checkmark"), green, 18, tile);
    m_progressSymbol->setObjectName(QStringLiteral("exportProgressSymbol"));
    tileLayout->addWidget(m_progressSymbol, 0, Qt::AlignCenter);
    layout->addWidget(tile);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    m_progressText = Theme::label(QString(), 14, QFont::Medium, Qt::white, panel);
    m_progressText->setObjectName(QStringLiteral("exportProgressText"));
    texts->addWidget(m_progressText);
    // The wording is fixed; only its visibility changes, and it shows once every row has gone out
    // whole.
    m_progressReady = Theme::label(QStringLiteral("Ready to start a new translation"), 12, QFont::Normal,
                                   white(0.6), panel);
    m_progressReady->setObjectName(QStringLiteral("exportProgressReady"));
    texts->addWidget(m_progressReady);
    layout->addLayout(texts);
    layout->addStretch(1);
    m_progressPercent = Theme::label(QString(), 14, QFont::DemiBold, green, panel);
    m_progressPercent->setObjectName(QStringLiteral("exportProgressPercent"));
    layout->addWidget(m_progressPercent);
    return panel;
}

// orderTabStops finds the footer by its object name and takes only the buttons that are its direct
// children. A button put inside another container here would be left out of the Tab order.
QWidget *ExportSummaryView::footerSection()
{
    auto *footer = new FooterBar(this);
    footer->setObjectName(QStringLiteral("exportFooter"));
    auto *row = new QHBoxLayout(footer);
    // One pixel more above than below: the hairline takes the top row, which leaves 16 clear on
    // either side of the buttons.
    row->setContentsMargins(32, 17, 32, 16);
    row->setSpacing(12);

    auto *settingsButton = new ScaleButton(footer);
    settingsButton->setObjectName(QStringLiteral("exportSettingsButton"));
    settingsButton->setLook({white(0.08), Qt::transparent, 12});
    auto *settingsLayout = new QHBoxLayout(settingsButton);
    settingsLayout->setContentsMargins(16, 12, 16, 12);
    settingsLayout->setSpacing(8);
    auto *gear = new SymbolView(QStringLiteral("gear"), white(0.6), 14, settingsButton);
    auto *settingsText =
        Theme::label(QStringLiteral("Settings"), 14, QFont::DemiBold, white(0.6), settingsButton);
    settingsLayout->addWidget(gear);
    settingsLayout->addWidget(settingsText);
    // The icon and the text are separate widgets, so both have to be recoloured for the button to
    // light up as one.
    connect(settingsButton, &ScaleButton::hoveredChanged, this, [gear, settingsText](bool hovered) {
        const QColor colour = hovered ? QColor(Qt::white) : white(0.6);
        gear->setColour(colour);
        Theme::setLabelColour(settingsText, colour);
    });
    connect(settingsButton, &QAbstractButton::clicked, this,
            [this] { Q_EMIT openSettingsRequested(SettingsSection::top); });
    row->addWidget(settingsButton);
    row->addStretch(1);

    auto *restart = new ScaleButton(footer);
    restart->setObjectName(QStringLiteral("startNewTranslation"));
    coachMarkAnchor(restart, QStringLiteral("startNewTranslation"));
    restart->setLook({brandPrimary(), Qt::transparent, 12});
    auto *restartLayout = new QHBoxLayout(restart);
    restartLayout->setContentsMargins(32, 12, 32, 12);
    restartLayout->setSpacing(8);
    restartLayout->addWidget(
        new SymbolView(QStringLiteral("arrow.counterclockwise"), Qt::white, 14, restart));
    restartLayout->addWidget(
        Theme::label(QStringLiteral("Start New Translation"), 14, QFont::DemiBold, Qt::white, restart));
    // Nothing is cleared here. The view asks first and, on a yes, emits restartRequested for its
    // owner to act on; a no changes nothing.
    connect(restart, &QAbstractButton::clicked, this, [this] {
        auto *question = new Question(
            QStringLiteral("restartQuestion"), QStringLiteral("Start New Translation?"),
            QStringLiteral("Your current translations will be cleared. Make sure you've exported "
                           "everything you need."),
            QStringLiteral("Cancel"), QStringLiteral("Start New"), this);
        connect(question, &Question::answered, this, [this](bool restart) {
            if (restart)
                Q_EMIT restartRequested();
        });
        question->open();
    });
    row->addWidget(restart);
    return footer;
}

// An empty function is allowed and means that no retry can be had. Cards already made were told
// the old answer, hence the refresh; their click handlers read the member when clicked, so they
// need no reconnecting.
void ExportSummaryView::setRetryFailedUnits(std::function<void()> retry)
{
    m_retryFailedUnits = std::move(retry);
    refreshState();
}

// Runs at every show, not just the first, so a file deleted or edited while the step was out of
// sight is noticed on return.
void ExportSummaryView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    lookAtSavedFiles();
    m_viewModel->loadUnits();
}

// A taller window uncovers rows without moving the scroll bar, so its signal alone would leave a
// gap at the bottom.
void ExportSummaryView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    buildCardsInView();
}

// Starts over from the first item. m_cards and m_builtCards are reset together, because the count
// is also the index of the next item to get a card.
void ExportSummaryView::rebuildCards()
{
    for (ExportCard *card : std::as_const(m_cards)) {
        m_cardLayout->removeWidget(card);
        // deleteLater only acts once control is back in the event loop, so the card is hidden now
        // to keep it from showing among the new ones. The delay also means that a rebuild set off
        // by a card's own signal does not destroy that card while its code is running.
        card->hide();
        card->deleteLater();
    }
    m_cards.clear();
    m_builtCards = 0;
    // With no items this returns before its own refresh, so the call below is what brings up the
    // empty state.
    buildCardsInView();
    // The counts change with the rows, whether or not a card was made.
    refreshState();
}

void ExportSummaryView::buildCardsInView()
{
    // A run of hundreds of documents has hundreds of cards: only those within a screen below
    // what is in view are made, the next ones as the list is scrolled towards them.
    const QList<ReviewTranslationExportItem> &items = m_viewModel->exportItems();
    // The floor matters while the viewport is still small or not laid out, when its real height
    // would ask for too few cards.
    const int shown = std::max(m_scroll->viewport()->height(), 800);
    // The bottom of the view plus one more screen, divided by the least height of a card. If that
    // were 100, a 900-point viewport scrolled to 300 would want (300 + 1800) / 100 + 1 = 22 cards,
    // or fewer if the items run out. The header, the gaps and taller cards only mean that cards
    // are made further ahead.
    const qsizetype wanted =
        std::min<qsizetype>(items.size(), (m_scroll->verticalScrollBar()->value() + 2 * shown) / ExportCard::minimumHeight + 1);
    // Cards are only ever added here: scrolling back up lowers the wanted number but removes none.
    if (m_builtCards >= wanted)
        return;
    for (; m_builtCards < wanted; ++m_builtCards) {
        const ReviewTranslationExportItem &item = items.at(m_builtCards);
        auto *card = new ExportCard(item, m_cardList);
        // The handlers ask the card for its item at the time of the click, and the connections end
        // with the card.
        connect(card, &ExportCard::exportRequested, this, [this, card] { handleExportSingle(card->item()); });
        connect(card, &ExportCard::exportAsFileRequested, this,
                [this, card] { handleExportASCToFile(card->item()); });
        connect(card, &ExportCard::keptKeysRequested, this, [this, card] { showKeptKeys(card->item().id()); });
        // Calling an empty std::function throws, so it is tested at the click as well.
        connect(card, &ExportCard::retryRequested, this, [this] {
            if (m_retryFailedUnits)
                m_retryFailedUnits();
        });
        // The file and the document are handed over only if their record says sent. The push
        // counts unless it is missing or still sending.
        connect(card, &ExportCard::viewRequested, this, [this, card] {
            const QString id = card->item().id();
            // A push whose answer never came is looked up in the store as one that came.
            const std::optional<RowExports::Sent> push = exportsOf(id).appStoreConnect;
            handleView(card->item(), exportedFile(id), exportedGoogleDoc(id),
                       push && push->outcome != RowExports::Outcome::sending);
        });
        m_cardLayout->addWidget(card);
        card->show();
        // The id is the key, so ids must be unique: a second card under the same id would push the
        // first out of the map, and that one would get no more status updates and would survive a
        // rebuild.
        m_cards.insert(item.id(), card);
    }
    // A new card has no status of its own yet; this gives it its first one.
    refreshState();
}

// Works everything out afresh from the records and changes none of them, so it can be called at
// any time and as often as needed.
void ExportSummaryView::refreshState()
{
    // The rows are counted whether or not their cards are made yet.
    const QList<ReviewTranslationExportItem> &items = m_viewModel->exportItems();
    const qsizetype rows = items.size();
    const auto isIncomplete = [this](const ReviewTranslationExportItem &item) {
        return !item.isComplete() || hasKeptKeys(item);
    };
    // A row with both untranslated units and kept keys is counted once. Of five rows, one with
    // missing units and another with kept keys give 3 ready and 2 incomplete.
    const qsizetype incomplete = std::count_if(items.cbegin(), items.cend(), isIncomplete);
    const qsizetype ready = rows - incomplete;
    // A document with units the run could not translate, or whose written file kept the
    // catalogue's text for some keys, is no translated file ready to download.
    m_countLine->setText(QString::number(ready) + QStringLiteral(" translated ") +
                         CountText::noun(ready, QStringLiteral("file")) + QStringLiteral(" ready to download") +
                         (incomplete > 0 ? QStringLiteral(", ") + QString::number(incomplete) +
                                               QStringLiteral(" incomplete")
                                         : QString()));
    m_emptyState->setVisible(rows == 0);
    m_cardList->setVisible(rows > 0);
    for (ExportCard *card : std::as_const(m_cards)) {
        const QString id = card->item().id();
        // The values are matched by position and most are plain flags, so two swapped ones would
        // still compile. The second leaves out the sending check that isExporting makes, as the
        // record passed first already carries it.
        card->setStatus({exportsOf(id),
                         m_exportingItems.contains(id) || m_viewModel->state()->waitsForExportFolder(id),
                         bool(m_retryFailedUnits), isFileChanged(id), m_readingCredentials.contains(id),
                         isFileChecking(id)});
    }
    const int exported = exportedCount();
    // A part of the exported count, not an addition to it: "3 of 5 files exported, 1 incomplete"
    // means that two of the three went out complete.
    const qsizetype exportedIncomplete = std::count_if(
        items.cbegin(), items.cend(), [this, &isIncomplete](const ReviewTranslationExportItem &item) {
            return isIncomplete(item) && isExported(item);
        });
    // While saved files are looked at, the panel says so, and counts nothing it does not know yet.
    const bool checking = std::any_of(items.cbegin(), items.cend(),
                                      [this](const auto &item) { return isFileChecking(item.id()); });
    // Hidden until something has gone out, except during a check, when the count may still be
    // zero.
    m_progressPanel->setVisible(exported >= 1 || checking);
    // Green and a check only once every row went out whole; orange while something went out
    // incomplete; otherwise the panel counts what is done so far, no more.
    const bool everything = hasExportedEverything();
    // The first match wins. With all four rows out but one of them incomplete, the panel is
    // orange, not green, and a running check outranks both.
    const QColor colour = checking                 ? white(0.7)
                          : exportedIncomplete > 0 ? orange()
                          : everything             ? BrandColors::green()
                                                   : white(0.7);
    m_progressPanel->setColours(withAlpha(colour, 0.1), withAlpha(colour, 0.3));
    m_progressTile->setColours(withAlpha(colour, 0.15), Qt::transparent);
    m_progressSymbol->setName(!checking && exportedIncomplete > 0
                                  ? QStringLiteral("exclamationmark.triangle.fill")
                              : everything ? QStringLiteral("checkmark")
                                           : QStringLiteral("arrow.down.circle"));
    m_progressSymbol->setColour(colour);
    Theme::setLabelColour(m_progressPercent, colour);
    // The line and the figure beside it count what went out, and the line says how much of it went
    // out incomplete.
    const QString counted =
        QString::number(exported) + QStringLiteral(" of ") + QString::number(rows) + u' ' +
        CountText::noun(rows, QStringLiteral("file")) + QStringLiteral(" exported") +
        (exportedIncomplete > 0
             ? QStringLiteral(", ") + QString::number(exportedIncomplete) + QStringLiteral(" incomplete")
             : QString());
    m_progressText->setText(checking ? QStringLiteral("Checking the saved files\u2026") : counted);
    m_progressReady->setVisible(everything);
    m_progressPercent->setText(progressPercentageString());
    m_progressPercent->setVisible(!checking);
    // Comes last, because setStatus above may have changed which buttons the cards have.
    orderTabStops();
}

void ExportSummaryView::orderTabStops()
{
    // Cards, and the buttons of a card as its row changes, are made after the rest of the step,
    // and a widget made joins the end of the window's Tab chain: Tab is kept to the screen's
    // order, the rows' buttons top to bottom, then the footer's.
    QList<QWidget *> stops;
    // Walks the layout rather than m_cards, since the layout holds the cards in the order they
    // stand on screen.
    for (int index = 0; index < m_cardLayout->count(); ++index) {
        if (auto *card = qobject_cast<ExportCard *>(m_cardLayout->itemAt(index)->widget()))
            stops.append(card->buttons());
    }
    const auto *footer = findChild<QWidget *>(QStringLiteral("exportFooter"));
    for (QAbstractButton *button : footer->findChildren<QAbstractButton *>(Qt::FindDirectChildrenOnly))
        stops.append(button);
    // Links each stop to the one before it, front to back: A to B, then B to C. Qt needs the pairs
    // in this order, as a later call can undo an earlier one. With fewer than two stops there is
    // nothing to link.
    for (qsizetype index = 1; index < stops.size(); ++index)
        QWidget::setTabOrder(stops.at(index - 1), stops.at(index));
}
