#include "ReviewTranslationsView.h"

#include "Drellin/Utilities/BrandColors.h"
#include "Drellin/Views/Components/Glass.h"
#include "Drellin/Views/Components/OutlinedTag.h"
#include "Drellin/Views/Components/ColourFill.h"
#include "Drellin/Views/Components/ReviewButton.h"
#include "Drellin/Views/Wizard/Review/UnreadableFilesNotice.h"
#include "Drellin/Views/Components/RoundedBox.h"
#include "Drellin/Views/Components/SymbolIcon.h"
#include "Drellin/Views/Components/Theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

using namespace BrandColors;

namespace {

constexpr OutlinedTag::Shape chipShape{11, QFont::Normal, 6, 8, 4};

// A filter chip: the name of one active filter in the accent colour.
OutlinedTag *filterChip(const QString &objectName, QWidget *parent)
{
    auto *chip = new OutlinedTag(QString(), brandPrimary(), chipShape, parent);
    chip->setObjectName(objectName);
    return chip;
}

// The look of one half of the view-mode switch.
void showModeButton(ReviewButton *button, bool selected)
{
    button->setColour(selected ? QColor(Qt::white) : white(0.6));
    button->setLook(selected ? Glass::buttonLook(Glass::Kind::regular, 8, brandPrimary())
                             : Glass::buttonLook(Glass::Kind::clear, 8));
}

} // namespace

ReviewTranslationsView::ReviewTranslationsView(std::shared_ptr<WizardState> state,
                                               ReviewTranslationsViewModel::RetranslateCallback onRetranslate,
                                               RetranslateUnitCallback /*onRetranslateUnit*/,
                                               std::function<void()> onExport, QWidget *parent)
    : QWidget(parent)
    , m_viewModel(new ReviewTranslationsViewModel(std::move(state), std::move(onRetranslate), this))
    , m_onExport(std::move(onExport))
{
    setObjectName(QStringLiteral("reviewTranslations"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(headerSection());
    column->addWidget(qualitySummaryBanner());
    auto *unreadable = new UnreadableFilesNotice(this);
    connect(m_viewModel, &ReviewTranslationsViewModel::unreadableFilesChanged, unreadable,
            [this, unreadable] { unreadable->setFiles(m_viewModel->unreadableFiles()); });
    column->addWidget(unreadable);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("reviewListScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    auto *contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(0, 0, 0, 0);
    contentColumn->setSpacing(0);
    contentColumn->addWidget(emptyStateView());
    contentColumn->addWidget(unitsList());
    contentColumn->addStretch(1);
    m_scroll->setWidget(content);
    column->addWidget(m_scroll, 1);

    column->addWidget(paginationSection());
    column->addWidget(footerSection());

    m_refreshTimer.setSingleShot(true);
    m_refreshTimer.setInterval(0);
    connect(&m_refreshTimer, &QTimer::timeout, this, &ReviewTranslationsView::refresh);
    m_rowMaker.setInterval(0);
    connect(&m_rowMaker, &QTimer::timeout, this, &ReviewTranslationsView::makeRowAhead);

    // A new filter starts again on the first page; a new view mode keeps the page.
    for (auto filterChanged : {&ReviewTranslationsViewModel::selectedFileIdChanged,
                               &ReviewTranslationsViewModel::selectedLanguageChanged,
                               &ReviewTranslationsViewModel::searchQueryChanged,
                               &ReviewTranslationsViewModel::showOnlyFailedChanged}) {
        connect(m_viewModel, filterChanged, m_viewModel, &ReviewTranslationsViewModel::changeFilter);
        connect(m_viewModel, filterChanged, this, &ReviewTranslationsView::scheduleRefresh);
    }
    for (auto changed :
         {&ReviewTranslationsViewModel::viewModeChanged, &ReviewTranslationsViewModel::currentPageChanged,
          &ReviewTranslationsViewModel::expandedUnitsChanged,
          &ReviewTranslationsViewModel::retranslatingUnitsChanged,
          &ReviewTranslationsViewModel::retranslatedUnitsChanged,
          &ReviewTranslationsViewModel::cachedUnitsWithBackTranslationsChanged,
          &ReviewTranslationsViewModel::isLoadingUnitsChanged})
        connect(m_viewModel, changed, this, &ReviewTranslationsView::scheduleRefresh);
    const std::shared_ptr<WizardState> &shared = m_viewModel->state();
    connect(shared.get(), &WizardState::filesChanged, this, &ReviewTranslationsView::scheduleRefresh);
    connect(shared.get(), &WizardState::selectedLanguagesChanged, this,
            &ReviewTranslationsView::scheduleRefresh);
    refresh();
}

ReviewTranslationsView::~ReviewTranslationsView() = default;

void ReviewTranslationsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Each time the screen comes on screen; the model ignores the call while it loads.
    if (!event->spontaneous()) {
        m_viewModel->loadUnits();
        // Making a row's widgets and styling them is most of what showing the first page costs;
        // while the files are read in the background, the rows are made one at a time.
        if (m_viewModel->isLoadingUnits() && m_rows.isEmpty() && m_rowsMadeAhead.isEmpty())
            m_rowMaker.start();
    }
}

void ReviewTranslationsView::scheduleRefresh()
{
    m_refreshTimer.start();
}

void ReviewTranslationsView::refresh()
{
    m_refreshTimer.stop();
    refreshFilters();
    refreshUnits();
}

// MARK: Header

QWidget *ReviewTranslationsView::headerSection()
{
    auto *header = new ColourFill(grey(0.17), this);
    header->setObjectName(QStringLiteral("reviewListHeader"));
    auto *column = new QVBoxLayout(header);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    auto *title = Theme::label(QStringLiteral("Review Translations"), 20, QFont::DemiBold, Qt::white, header);
    title->setObjectName(QStringLiteral("reviewListTitle"));
    column->addWidget(title, 0, Qt::AlignLeft);
    column->addWidget(filtersSection());
    return header;
}

QWidget *ReviewTranslationsView::filtersSection()
{
    auto *section = new QWidget(this);
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(searchField());
    column->addWidget(filterBar());
    column->addWidget(activeFiltersView());
    return section;
}

QWidget *ReviewTranslationsView::searchField()
{
    auto *field = new RoundedBox(grey(0.17), white(0.1), 12, this);
    field->setObjectName(QStringLiteral("reviewListSearch"));
    auto *row = new QHBoxLayout(field);
    // The text reaches the trailing edge.
    row->setContentsMargins(12, 10, 0, 10);
    row->setSpacing(12);
    row->addWidget(new SymbolView(QStringLiteral("magnifyingglass"), white(0.6), 13, field));
    m_search = new QLineEdit(field);
    m_search->setObjectName(QStringLiteral("reviewListSearchField"));
    m_search->setFrame(false);
    m_search->setFont(Theme::font(13));
    m_search->setPlaceholderText(QStringLiteral("Search in original or translated text..."));
    m_search->setStyleSheet(
        QStringLiteral("QLineEdit { background: transparent; color: white; border: none; }"));
    // Every keystroke filters.
    connect(m_search, &QLineEdit::textEdited, m_viewModel, &ReviewTranslationsViewModel::setSearchQuery);
    row->addWidget(m_search, 1);
    return field;
}

QWidget *ReviewTranslationsView::menuPicker(const QString &label, const QString &objectName, QComboBox *&menu)
{
    auto *holder = new QWidget(this);
    holder->setMaximumWidth(200);
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(Theme::label(label, 13, QFont::Normal, Qt::white, holder));
    menu = new QComboBox(holder);
    menu->setObjectName(objectName);
    menu->setFont(Theme::font(13));
    // Wide enough for its longest entry, within the holder's 200 points.
    menu->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    row->addWidget(menu, 1);
    return holder;
}

QWidget *ReviewTranslationsView::filterBar()
{
    auto *bar = new QWidget(this);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);

    m_fileMenuHolder = menuPicker(QStringLiteral("File"), QStringLiteral("reviewListFileMenu"), m_fileMenu);
    connect(m_fileMenu, &QComboBox::activated, this,
            [this](int index) { m_viewModel->setSelectedFileId(m_fileMenu->itemData(index).toString()); });
    row->addWidget(m_fileMenuHolder);
    m_languageMenuHolder =
        menuPicker(QStringLiteral("Language"), QStringLiteral("reviewListLanguageMenu"), m_languageMenu);
    connect(m_languageMenu, &QComboBox::activated, this, [this](int index) {
        m_viewModel->setSelectedLanguage(m_languageMenu->itemData(index).toString());
    });
    row->addWidget(m_languageMenuHolder);

    m_failedOnly = new QCheckBox(QStringLiteral("Failed Only"), bar);
    m_failedOnly->setObjectName(QStringLiteral("failedOnlyCheckbox"));
    m_failedOnly->setFont(Theme::font(11));
    QPalette palette = m_failedOnly->palette();
    palette.setColor(QPalette::WindowText, white(0.8));
    palette.setColor(QPalette::ButtonText, white(0.8));
    m_failedOnly->setPalette(palette);
    connect(m_failedOnly, &QCheckBox::toggled, m_viewModel, &ReviewTranslationsViewModel::setShowOnlyFailed);
    row->addWidget(m_failedOnly);
    row->addStretch(1);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    m_retryButton =
        new ReviewButton({QStringLiteral("arrow.clockwise.circle.fill"), 11,
                          QStringLiteral("Retry All Failed"), 11, QFont::DemiBold, 6, QMargins(12, 6, 12, 6)},
                         orange(), {withAlpha(orange(), 0.2), Qt::transparent, 8}, bar);
    m_retryButton->setObjectName(QStringLiteral("retryAllFailedButton"));
    m_retryButton->setFocusPolicy(Qt::NoFocus);
    connect(m_retryButton, &QAbstractButton::clicked, m_viewModel,
            &ReviewTranslationsViewModel::retryAllFailed);
    actions->addWidget(m_retryButton);
    actions->addWidget(viewModeSwitch());
    row->addLayout(actions);
    return bar;
}

QWidget *ReviewTranslationsView::viewModeSwitch()
{
    const Glass::Surface glass = Glass::surface(Glass::Kind::regular);
    auto *box = new RoundedBox(glass.fill, glass.border, 8, this);
    box->setObjectName(QStringLiteral("viewModeSwitch"));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const auto modeButton = [&](const QString &text, const QString &name, Constants::ViewMode mode) {
        auto *button = new ReviewButton({{}, 0, text, 11, QFont::Normal, 0, QMargins(12, 6, 12, 6)},
                                        white(0.6), Glass::buttonLook(Glass::Kind::clear, 8), box);
        button->setObjectName(name);
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QAbstractButton::clicked, m_viewModel,
                [this, mode] { m_viewModel->setViewMode(mode); });
        row->addWidget(button);
        return button;
    };
    m_compactButton =
        modeButton(QStringLiteral("Compact"), QStringLiteral("compactButton"), Constants::ViewMode::compact);
    m_detailedButton = modeButton(QStringLiteral("Detailed"), QStringLiteral("detailedButton"),
                                  Constants::ViewMode::detailed);
    return box;
}

QWidget *ReviewTranslationsView::activeFiltersView()
{
    m_activeFilters = new QWidget(this);
    m_activeFilters->setObjectName(QStringLiteral("activeFilters"));
    auto *row = new QHBoxLayout(m_activeFilters);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(
        Theme::label(QStringLiteral("Active filters:"), 11, QFont::Normal, white(0.6), m_activeFilters));
    m_searchChip = filterChip(QStringLiteral("searchChip"), m_activeFilters);
    row->addWidget(m_searchChip);
    m_fileChip = filterChip(QStringLiteral("fileChip"), m_activeFilters);
    row->addWidget(m_fileChip);
    m_languageChip = filterChip(QStringLiteral("languageChip"), m_activeFilters);
    row->addWidget(m_languageChip);
    auto *clear = new ReviewButton({{}, 0, QStringLiteral("Clear all"), 11, QFont::Normal, 0, QMargins()},
                                   white(0.6), {}, m_activeFilters);
    clear->setObjectName(QStringLiteral("clearAllButton"));
    clear->setFocusPolicy(Qt::NoFocus);
    connect(clear, &QAbstractButton::clicked, m_viewModel, &ReviewTranslationsViewModel::clearFilters);
    row->addWidget(clear);
    row->addStretch(1);
    return m_activeFilters;
}

void ReviewTranslationsView::refreshFilters()
{
    ReviewTranslationsViewModel &model = *m_viewModel;
    if (m_search->text() != model.searchQuery())
        m_search->setText(model.searchQuery());

    QList<std::pair<QString, QString>> files{
        {QStringLiteral("All Files"), ReviewTranslationsViewModel::allFilter()}};
    for (const ReviewTranslationsViewModel::FileChoice &file : model.uniqueFiles())
        files.append({file.name, file.id});
    refreshMenu(m_fileMenu, m_fileMenuHolder, files, model.selectedFileId());
    QList<std::pair<QString, QString>> languages{
        {QStringLiteral("All Languages"), ReviewTranslationsViewModel::allFilter()}};
    for (Constants::Language language : model.uniqueLanguages())
        languages.append({Constants::rawValue(language).toUpper(), Constants::rawValue(language)});
    refreshMenu(m_languageMenu, m_languageMenuHolder, languages, model.selectedLanguage());

    {
        const QSignalBlocker blocker(m_failedOnly);
        m_failedOnly->setChecked(model.showOnlyFailed());
    }
    showModeButton(m_compactButton, model.viewMode() == Constants::ViewMode::compact);
    showModeButton(m_detailedButton, model.viewMode() == Constants::ViewMode::detailed);

    m_activeFilters->setVisible(model.hasActiveFilters());
    m_searchChip->setVisible(!model.searchQuery().isEmpty());
    m_searchChip->setText(QStringLiteral("Search: \"") + model.searchQuery() + u'"');
    std::optional<QString> fileName;
    if (model.selectedFileId() != ReviewTranslationsViewModel::allFilter()) {
        for (const ReviewTranslationsViewModel::FileChoice &file : model.uniqueFiles()) {
            if (file.id == model.selectedFileId()) {
                fileName = file.name;
                break;
            }
        }
    }
    m_fileChip->setVisible(fileName.has_value());
    m_fileChip->setText(QStringLiteral("File: ") + fileName.value_or(QString()));
    m_languageChip->setVisible(model.selectedLanguage() != ReviewTranslationsViewModel::allFilter());
    m_languageChip->setText(QStringLiteral("Language: ") + model.selectedLanguage().toUpper());
}

void ReviewTranslationsView::refreshMenu(QComboBox *menu, QWidget *holder,
                                         const QList<std::pair<QString, QString>> &entries,
                                         const QString &selected)
{
    // The first entry lets everything through; a menu shows for two or more choices.
    holder->setVisible(entries.size() >= 3);
    const QSignalBlocker blocker(menu);
    bool same = menu->count() == entries.size();
    for (qsizetype i = 0; same && i < entries.size(); ++i)
        same =
            menu->itemText(int(i)) == entries.at(i).first && menu->itemData(int(i)) == entries.at(i).second;
    if (!same) {
        menu->clear();
        for (const auto &[text, tag] : entries)
            menu->addItem(text, tag);
    }
    // A selection that names no entry leaves the menu without a chosen entry.
    menu->setCurrentIndex(menu->findData(selected));
}
