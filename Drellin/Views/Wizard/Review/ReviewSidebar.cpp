/*
 * Shows the view model's files and units as a list below a search field, a language picker and a
 * notice of unreadable files. User input is handed to the view model, and its change signals bring
 * the widgets up to date, so the state lives there and the widgets mirror it. Changes to the items
 * pass through scheduleItems, which gathers them, to refreshItems, which refills the list model.
 * Mouse clicks and keys on a row both end in activate.
 */
#include "ReviewSidebar.h"

#include "Drellin/Utilities/BrandColors.h"
#include "Drellin/ViewModels/UnifiedReviewViewModel.h"
#include "Drellin/Views/Components/ColourFill.h"
#include "Drellin/Views/Wizard/Review/SidebarListModel.h"
#include "Drellin/Views/Wizard/Review/SidebarRowDelegate.h"
#include "Drellin/Views/Wizard/Review/UnreadableFilesNotice.h"
#include "Drellin/Views/Components/RoundedBox.h"
#include "Drellin/Views/Components/ScaleButton.h"
#include "Drellin/Views/Components/SymbolIcon.h"
#include "Drellin/Views/Components/Theme.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

using namespace BrandColors;

ReviewSidebar::ReviewSidebar(UnifiedReviewViewModel &viewModel, QWidget *parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
{
    setObjectName(QStringLiteral("reviewSidebar"));
    // The sidebar paints its own grey; the list and its viewport are made transparent further down
    // so that it shows through them.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, grey(0.09));
    setPalette(palette);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *top = new QVBoxLayout;
    top->setContentsMargins(12, 12, 12, 12);
    top->setSpacing(8);
    top->addWidget(sidebarSearchField());
    top->addWidget(sidebarLanguagePicker());
    column->addLayout(top);
    column->addWidget(ColourFill::rule(white(0.06), Qt::Horizontal, this));
    auto *unreadable = new UnreadableFilesNotice(this);
    // Set once by hand, since the signal reports only later changes.
    unreadable->setFiles(m_viewModel.unreadableFiles());
    connect(&m_viewModel, &UnifiedReviewViewModel::unreadableFilesChanged, unreadable,
            [this, unreadable] { unreadable->setFiles(m_viewModel.unreadableFiles()); });
    column->addWidget(unreadable);

    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("sidebarList"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    // A stop of the Tab key, ringed on its current row: Up and Down move that row, Return or Space
    // acts on it as a click does. A click acts without taking the focus.
    m_list->setFocusPolicy(Qt::TabFocus);
    // The filter sees the list's focus and key events before the list does, which eventFilter
    // relies on.
    m_list->installEventFilter(this);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setMouseTracking(true);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
    m_list->viewport()->setAutoFillBackground(false);
    // Rows are laid out in batches, so a long list is measured a part at a time.
    m_list->setLayoutMode(QListView::Batched);
    m_listModel = new SidebarListModel(this);
    m_delegate = new SidebarRowDelegate(this);
    m_list->setModel(m_listModel);
    m_list->setItemDelegate(m_delegate);
    m_list->setCursor(Qt::PointingHandCursor);
    column->addWidget(m_list, 1);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) { activate(index.row()); });
    connect(m_delegate, &SidebarRowDelegate::repaintNeeded, m_list->viewport(),
            qOverload<>(&QWidget::update));

    // Repaints the viewport 20 times a second (1000 / 50). refreshItems starts it while a listed
    // unit is being retranslated and stops it otherwise, so an idle list is not repainted for
    // nothing.
    m_spinnerTick = new QTimer(this);
    m_spinnerTick->setInterval(50);
    connect(m_spinnerTick, &QTimer::timeout, m_list->viewport(), qOverload<>(&QWidget::update));

    UnifiedReviewViewModel *model = &m_viewModel;
    connect(model, &UnifiedReviewViewModel::sidebarItemsChanged, this, &ReviewSidebar::scheduleItems);
    connect(model, &UnifiedReviewViewModel::searchQueryChanged, this, &ReviewSidebar::refreshSearch);
    connect(model, &UnifiedReviewViewModel::selectedLanguageChanged, this, &ReviewSidebar::refreshLanguages);
    connect(model, &UnifiedReviewViewModel::availableLanguagesChanged, this,
            &ReviewSidebar::refreshLanguages);
    // The first fill is done directly, after all widgets exist. The items are not scheduled here,
    // so the list is complete when the constructor returns.
    refreshSearch();
    refreshLanguages();
    refreshItems();
}

QWidget *ReviewSidebar::sidebarSearchField()
{
    auto *field = new RoundedBox(white(0.06), white(0.08), 8, this);
    field->setObjectName(QStringLiteral("sidebarSearch"));
    auto *row = new QHBoxLayout(field);
    row->setContentsMargins(10, 7, 10, 7);
    row->setSpacing(8);
    row->addWidget(new SymbolView(QStringLiteral("magnifyingglass"), white(0.4), 12, field));
    m_searchField = new QLineEdit(field);
    m_searchField->setObjectName(QStringLiteral("sidebarSearchField"));
    m_searchField->setPlaceholderText(QStringLiteral("Search translations..."));
    m_searchField->setFrame(false);
    m_searchField->setFont(Theme::font(12));
    m_searchField->setTextMargins(0, 0, 0, 0);
    m_searchField->setStyleSheet(
        QStringLiteral("QLineEdit { background: transparent; color: white; border: none; padding: 0; }"));
    QPalette palette = m_searchField->palette();
    palette.setColor(QPalette::PlaceholderText, white(0.4));
    m_searchField->setPalette(palette);
    // Every edit filters at once.
    connect(m_searchField, &QLineEdit::textEdited, this,
            [this](const QString &text) { m_viewModel.setSearchQuery(text); });
    row->addWidget(m_searchField, 1);
    auto *clear = new ScaleButton(field);
    clear->setObjectName(QStringLiteral("sidebarClearSearch"));
    // Without focus of its own, the button leaves the cursor in the search field when it is
    // clicked.
    clear->setFocusPolicy(Qt::NoFocus);
    clear->setFixedSize(11, 11);
    auto *clearLayout = new QHBoxLayout(clear);
    clearLayout->setContentsMargins(0, 0, 0, 0);
    clearLayout->addWidget(new SymbolView(QStringLiteral("xmark.circle.fill"), white(0.3), 11, clear));
    // Only the query in the model is cleared; the field's text follows through refreshSearch.
    connect(clear, &QAbstractButton::clicked, this, [this] { m_viewModel.setSearchQuery(QString()); });
    m_clearSearch = clear;
    row->addWidget(clear);
    return field;
}

// Holds a combo box and a plain label side by side; refreshLanguages shows at most one of them,
// depending on the number of languages.
QWidget *ReviewSidebar::sidebarLanguagePicker()
{
    auto *holder = new QWidget(this);
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_languagePicker = new QComboBox(holder);
    m_languagePicker->setObjectName(QStringLiteral("sidebarLanguagePicker"));
    m_languagePicker->setFont(Theme::font(13));
    // The keyboard's focus is ringed; a click opens the menu without taking it.
    m_languagePicker->setFocusPolicy(Qt::TabFocus);
    // The transparent border of 2 pixels reserves the room of the focus ring, so the contents do
    // not shift when the ring appears.
    m_languagePicker->setStyleSheet(
        QStringLiteral("QComboBox { color: white; background: transparent; border: 2px solid transparent;"
                       " border-radius: 6px; padding: 0px 2px; }"
                       " QComboBox:focus { border-color: %1; }")
            .arg(css(Theme::focusMarkColour())));
    // activated is emitted for a choice by the user and not for setCurrentIndex, so a refill in
    // refreshLanguages cannot change the selected language.
    connect(m_languagePicker, &QComboBox::activated, this, &ReviewSidebar::pickLanguage);
    row->addWidget(m_languagePicker);
    m_singleLanguage = Theme::label(QString(), 11, QFont::Medium, Qt::white, holder);
    m_singleLanguage->setObjectName(QStringLiteral("sidebarSingleLanguage"));
    row->addWidget(m_singleLanguage);
    row->addStretch(1);
    return holder;
}

void ReviewSidebar::refreshSearch()
{
    // Equal text is not set again, because setText moves the cursor to the end and would disturb
    // typing in the middle of a word. setText does not emit textEdited either, so writing the
    // query back starts no loop.
    if (m_searchField->text() != m_viewModel.searchQuery())
        m_searchField->setText(m_viewModel.searchQuery());
    m_clearSearch->setVisible(!m_viewModel.searchQuery().isEmpty());
}

// With no language both widgets are hidden, with one the label shows, and from two on the picker
// does. The picker is refilled in each case.
void ReviewSidebar::refreshLanguages()
{
    const QList<Constants::Language> languages = m_viewModel.availableLanguages();
    m_languagePicker->setVisible(languages.size() >= 2);
    m_singleLanguage->setVisible(languages.size() == 1);
    if (languages.size() == 1) {
        // The flag a little larger than the name, as a menu entry of its own would not be.
        const Constants::Language language = languages.first();
        // The larger flag needs rich text, which is why the language name is escaped before it
        // goes in.
        m_singleLanguage->setTextFormat(Qt::RichText);
        m_singleLanguage->setText(
            QStringLiteral("<span style=\"font-size:13px\">%1</span>&nbsp;%2")
                .arg(Constants::flagEmoji(language), Constants::name(language).toHtmlEscaped()));
    }
    // Keeps the picker silent until the end of the method, while it is emptied, refilled and given
    // its current entry.
    const QSignalBlocker blocker(m_languagePicker);
    m_languagePicker->clear();
    for (Constants::Language language : languages)
        m_languagePicker->addItem(Constants::flagEmoji(language) + QLatin1Char(' ') +
                                      Constants::name(language),
                                  Constants::rawValue(language));
    // The entries stand in the order of availableLanguages, which pickLanguage counts on. A
    // selected language that is not in the list gives -1, and the picker then shows no current
    // entry.
    m_languagePicker->setCurrentIndex(int(languages.indexOf(m_viewModel.selectedLanguage())));
    // Wide enough for the longest entry with its flag and the arrow, never wider than the pane.
    int widest = 0;
    const QFontMetrics metrics(m_languagePicker->font());
    for (int index = 0; index < m_languagePicker->count(); ++index)
        widest = qMax(widest, metrics.horizontalAdvance(m_languagePicker->itemText(index)));
    // 40 pixels are added for the arrow and padding, with a cap at 256: a widest text of 120 gives
    // 160, one of 230 gives 256 instead of 270.
    m_languagePicker->setFixedWidth(qMin(widest + 40, 256));
}

// Turns the entry's position back into a language. The list is read from the model again, so the
// index is checked against its present length.
void ReviewSidebar::pickLanguage(int index)
{
    const QList<Constants::Language> languages = m_viewModel.availableLanguages();
    if (index < 0 || index >= languages.size())
        return;
    m_viewModel.setSelectedLanguage(languages.at(index));
    // The open unit belongs to the language left behind.
    m_viewModel.setSelectedUnitId(std::nullopt);
    // Comes last, so that it runs with the new language set and no unit selected.
    m_viewModel.loadPreviewIfNeeded();
}

void ReviewSidebar::scheduleItems()
{
    // A load or a selection announces several changes at once; the list follows them once.
    if (m_itemsPending)
        return;
    m_itemsPending = true;
    // A timer of 0 fires once control is back in the event loop: three changes announced in one go
    // lead to a single refresh. With this as its context, the call is dropped if the sidebar is
    // destroyed first.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the refresh, so a change announced while it runs schedules another one
        // instead of being missed.
        m_itemsPending = false;
        refreshItems();
    });
}

// Replaces the list's items while keeping the scroll position and the keyboard's row, which is why
// both are read before setItems and restored after it.
void ReviewSidebar::refreshItems()
{
    QList<SidebarItem> items = m_viewModel.sidebarItems();
    bool retranslating = false;
    for (const SidebarItem &item : items) {
        // The delegate learns the expansion of each file header that is not a document file before
        // the new items reach the list.
        if (const SidebarItem::FileHeader *header = item.fileHeader(); header && !header->isDocumentFile)
            m_delegate->followExpansion(header->fileId, header->isExpanded);
        else if (const SidebarItem::Unit *unit = item.unit())
            retranslating = retranslating || unit->isRetranslating;
    }
    const int scrolled = m_list->verticalScrollBar()->value();
    // The item's id is kept and not its row, because rows move: if a file above opens with four
    // units, the item at row 5 is found again at row 9.
    const QString current = m_list->currentIndex().data(SidebarListModel::ItemIdRole).toString();
    m_listModel->setItems(std::move(items));
    // The keyboard's row stays on its item while the item is listed.
    if (const int row = m_listModel->rowOf(current); row >= 0 && m_list->currentIndex().row() != row)
        m_list->selectionModel()->setCurrentIndex(m_listModel->index(row), QItemSelectionModel::NoUpdate);
    // The list keeps its place; nothing here scrolls it.
    m_list->verticalScrollBar()->setValue(scrolled);
    if (retranslating)
        m_spinnerTick->start();
    else
        m_spinnerTick->stop();
}

// Gives the row's rectangle in the coordinates of the list's viewport, or an empty one for an item
// that is not listed.
QRect ReviewSidebar::rowRect(const QString &itemId) const
{
    const int row = m_listModel->rowOf(itemId);
    return row < 0 ? QRect() : m_list->visualRect(m_listModel->index(row));
}

// Handles two events of the list: gaining focus, where it picks a current row if there is none,
// and the keys that act on that row. The focus event still reaches the list; the handled keys do
// not.
bool ReviewSidebar::eventFilter(QObject *watched, QEvent *event)
{
    // The keyboard's row, when the list has none yet (or lost it with its item), is the selected
    // file's header, or the first row.
    if (watched == m_list && event->type() == QEvent::FocusIn && !m_list->currentIndex().isValid() &&
        m_listModel->rowCount() > 0) {
        const QList<SidebarItem> &items = m_listModel->items();
        const auto selected = std::find_if(items.cbegin(), items.cend(), [](const SidebarItem &item) {
            return item.fileHeader() && item.fileHeader()->isSelected;
        });
        // The distance from the start is the row: a selected header at position 7 gives row 7, and
        // no selected header gives row 0.
        const int row = selected == items.cend() ? 0 : int(selected - items.cbegin());
        // NoUpdate moves only the current row and leaves the selection model's selection
        // untouched.
        m_list->selectionModel()->setCurrentIndex(m_listModel->index(row), QItemSelectionModel::NoUpdate);
    }
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool press =
            key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space;
        // Enter on the number pad carries the keypad modifier, so that one is masked out. With
        // Shift, Control or another modifier the key goes on to the list.
        if (press && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            // Repeats of a held key are consumed without acting; otherwise holding Return would
            // open and close a file over and over.
            if (!key->isAutoRepeat())
                activate(m_list->currentIndex().row());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Carries out a row's action for mouse and keyboard alike. Row -1, which an invalid current index
// gives, is ignored.
void ReviewSidebar::activate(int row)
{
    if (row < 0 || row >= m_listModel->items().size())
        return;
    // The row acts as it was drawn.
    const SidebarItem item = m_listModel->item(row);
    if (const SidebarItem::FileHeader *header = item.fileHeader()) {
        // A document file is only selected. Any other file is toggled first and, unless it was
        // already selected, selected as well: the first click on a closed, unselected file opens
        // and selects it, and the next one just toggles it again.
        if (!header->isDocumentFile) {
            m_viewModel.toggleFileExpanded(header->fileId);
            if (header->isSelected)
                return;
        }
        // The header's file is dereferenced unchecked, so a header that can be selected must carry
        // one.
        m_viewModel.selectFile(*header->file);
    } else if (const SidebarItem::Unit *unit = item.unit()) {
        m_viewModel.selectUnit(unit->unit);
    }
}
