/*
 * Lets the user search, view and pick target languages as detailed cards or compact chips. The
 * selection and view mode live in the view model: clicks call it, and its signals lead back to
 * refreshSelection, which only restyles, or to rebuildGrid, which recreates the items. Typing in
 * the search field also rebuilds the grid. Removing languages that already have translations goes
 * through a confirmation first.
 */
#include "LanguageSelectionView.h"

#include "Drellin/Utilities/BrandColors.h"
#include "Drellin/ViewModels/Wizard/LanguageSelectionViewModel.h"
#include "Drellin/Views/CoachMark/CoachMarkAnchorKey.h"
#include "Drellin/Views/Components/LineLimitedLabel.h"
#include "Drellin/Views/Components/Question.h"
#include "Drellin/Views/Components/RoundedBox.h"
#include "Drellin/Views/Components/ScaleButton.h"
#include "Drellin/Views/Components/SymbolIcon.h"
#include "Drellin/Views/Components/Theme.h"
#include "Drellin/Views/Tips/HoverTip.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using Constants::Language;
using namespace BrandColors;

namespace {

constexpr int chipMinimumWidth = 140;
constexpr int chipSpacing = 8;

// Applies colours and checked state together. For a card, a change of the checked state also emits
// toggled, which updates its tip row.
void styleItem(ScaleButton *item, bool selected, qreal radius)
{
    const QColor brand = brandPrimary();
    item->setLook({selected ? withAlpha(brand, 0.15) : white(0.06),
                   selected ? withAlpha(brand, 0.3) : white(0.08), radius});
    item->setChecked(selected);
}

// Builds one detailed card: flag, name, speakers and a tip. The card does not know the selection;
// rebuildGrid connects its click and refreshSelection styles it.
ScaleButton *languageCard(Language language, QWidget *parent)
{
    auto *card = new ScaleButton(parent);
    card->setObjectName(QStringLiteral("languageCard"));
    card->setAccessibleName(Constants::name(language));
    card->setCheckable(true);
    card->setHoverScale(1.02);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(Theme::flag(language, 36, card), 0, Qt::AlignTop);
    auto *names = new QVBoxLayout;
    names->setSpacing(4);
    // Painted texts rather than styled labels: the screen holds fifty cards, and a styled label
    // costs more to set up than the card around it.
    names->addWidget(
        new ElidedLabel(Constants::name(language), Theme::font(16, QFont::Medium), Qt::white, card));
    names->addWidget(new ElidedLabel(Constants::speakers(language), Theme::font(12), white(0.5), card));
    header->addLayout(names, 1);
    column->addLayout(header);
    column->addSpacing(12);

    // Shown while selected or hovered; it keeps its space when hidden so cards never jump.
    auto *tipRow = new QWidget(card);
    tipRow->setObjectName(QStringLiteral("tipRow"));
    auto *tipLayout = new QHBoxLayout(tipRow);
    tipLayout->setContentsMargins(0, 0, 0, 0);
    tipLayout->setSpacing(8);
    auto *info = new SymbolView(QStringLiteral("info.circle"), white(0.5), 12, tipRow);
    tipLayout->addWidget(info, 0, Qt::AlignTop);
    tipLayout->addWidget(
        new LineLimitedLabel(Constants::tip(language), Theme::font(12), white(0.5), 0, tipRow), 1);
    QSizePolicy policy = tipRow->sizePolicy();
    // Set before the row is first hidden, so the card's height includes the tip from the start.
    policy.setRetainSizeWhenHidden(true);
    tipRow->setSizePolicy(policy);
    column->addWidget(tipRow);
    column->addStretch(1);
    // Looks at both states on each signal, so a selected card keeps its tip when the pointer
    // leaves, and a hovered one keeps it when it is deselected.
    const auto refreshTip = [card, tipRow] { tipRow->setVisible(card->isChecked() || card->isHovered()); };
    QObject::connect(card, &ScaleButton::hoveredChanged, tipRow, refreshTip);
    QObject::connect(card, &QAbstractButton::toggled, tipRow, refreshTip);
    tipRow->setVisible(false);
    return card;
}

// The compact form of a language: flag and name, with stretches on both sides to centre them. It
// has no tip row, so it needs no hover handling here.
ScaleButton *languageChip(Language language, QWidget *parent)
{
    auto *chip = new ScaleButton(parent);
    chip->setObjectName(QStringLiteral("languageChip"));
    chip->setAccessibleName(Constants::name(language));
    chip->setCheckable(true);
    chip->setHoverScale(1.02);
    auto *row = new QHBoxLayout(chip);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(6);
    row->addStretch(1);
    row->addWidget(Theme::flag(language, 16, chip));
    row->addWidget(
        new ElidedLabel(Constants::name(language), Theme::font(13, QFont::Medium), Qt::white, chip));
    row->addStretch(1);
    return chip;
}

ScaleButton *smallButton(const QString &text, const QColor &textColour, const QColor &fill,
                         const QColor &border, QWidget *parent)
{
    auto *button = new ScaleButton(parent);
    button->setLook({fill, border, 8});
    auto *layout = new QHBoxLayout(button);
    layout->setContentsMargins(12, 6, 12, 6);
    layout->addWidget(Theme::label(text, 12, QFont::Normal, textColour, button));
    return button;
}

} // namespace

// Builds the page from top to bottom and fills it last. refreshToggle and rebuildGrid use the
// search field, the mode buttons, the grid and the empty state, so all of these must exist before
// the two calls at the end.
LanguageSelectionView::LanguageSelectionView(LanguageSelectionViewModel *viewModel, QWidget *parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
{
    setObjectName(QStringLiteral("languageScreen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = Theme::pageScrollArea(QStringLiteral("languageScroll"), this);
    outer->addWidget(scroll);

    m_content = new QWidget;
    // 1024 for the grid plus the 32 pixel margin on either side. In a narrower window the page
    // scrolls rather than squeezing the cards.
    m_content->setMinimumWidth(1024 + 64);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(0);
    column->addWidget(searchBar());
    column->addSpacing(16);
    column->addWidget(toolbar());
    column->addSpacing(24);

    m_gridHost = new QWidget(m_content);
    m_grid = new QGridLayout(m_gridHost);
    m_grid->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_gridHost);

    // Shares the column with the grid host; rebuildGrid shows exactly one of the two.
    m_emptyState = new RoundedBox(white(0.04), Qt::transparent, 16, m_content);
    m_emptyState->setObjectName(QStringLiteral("emptySearchState"));
    auto *empty = new QVBoxLayout(m_emptyState);
    empty->setContentsMargins(48, 48, 48, 48);
    empty->setSpacing(12);
    empty->addWidget(new SymbolView(QStringLiteral("magnifyingglass"), white(0.6), 28, m_emptyState), 0,
                     Qt::AlignHCenter);
    auto *emptyTitle = Theme::label(QString(), 15, QFont::DemiBold, Qt::white, m_emptyState);
    emptyTitle->setObjectName(QStringLiteral("emptySearchTitle"));
    emptyTitle->setAlignment(Qt::AlignCenter);
    empty->addWidget(emptyTitle);
    auto *emptyHint = Theme::label(QStringLiteral("Try another name or language code."), 13, QFont::Normal,
                                   white(0.6), m_emptyState);
    emptyHint->setAlignment(Qt::AlignCenter);
    empty->addWidget(emptyHint);
    column->addWidget(m_emptyState);
    column->addSpacing(24);
    column->addStretch(1);
    scroll->setWidget(m_content);

    // A changed selection only restyles the items that exist; a changed view mode needs other
    // widgets, so it rebuilds the grid.
    connect(m_viewModel->state(), &WizardState::selectedLanguagesChanged, this,
            &LanguageSelectionView::refreshSelection);
    connect(m_viewModel, &LanguageSelectionViewModel::viewModeChanged, this, [this] {
        refreshToggle();
        rebuildGrid();
    });
    refreshToggle();
    rebuildGrid();
}

QWidget *LanguageSelectionView::searchBar()
{
    auto *bar = new RoundedBox(white(0.06), white(0.1), 14, m_content);
    bar->setObjectName(QStringLiteral("searchBar"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(12);
    row->addWidget(new SymbolView(QStringLiteral("magnifyingglass"), white(0.7), 14, bar));
    m_search = new QLineEdit(bar);
    m_search->setObjectName(QStringLiteral("languageSearch"));
    m_search->setPlaceholderText(QStringLiteral("Search languages (e.g., Spanish, ES)"));
    m_search->setFont(Theme::font(14));
    m_search->setFrame(false);
    m_search->setStyleSheet(
        QStringLiteral("QLineEdit { background: transparent; color: white; border: none; }"));
    // The style sheet colours the typed text, while the placeholder takes its colour from the
    // palette.
    QPalette palette = m_search->palette();
    palette.setColor(QPalette::PlaceholderText, white(0.4));
    m_search->setPalette(palette);
    row->addWidget(m_search, 1);
    m_clearSearch = new ScaleButton(bar);
    m_clearSearch->setObjectName(QStringLiteral("clearSearchButton"));
    m_clearSearch->setFocusPolicy(Qt::NoFocus);
    // The button stands for the field: a press on it leaves the keyboard in the field rather than
    // handing it to the scrolling page around it.
    m_clearSearch->setFocusProxy(m_search);
    m_clearSearch->setFixedSize(18, 18);
    auto *clearLayout = new QHBoxLayout(m_clearSearch);
    clearLayout->setContentsMargins(0, 0, 0, 0);
    clearLayout->addWidget(new SymbolView(QStringLiteral("xmark.circle.fill"), white(0.6), 14, m_clearSearch),
                           0, Qt::AlignCenter);
    m_clearSearch->hide();
    row->addWidget(m_clearSearch);
    // Clearing the field emits textChanged, so the handler below hides this button and restores
    // the full grid.
    connect(m_clearSearch, &QAbstractButton::clicked, m_search, &QLineEdit::clear);
    connect(m_search, &QLineEdit::textChanged, this, [this, bar](const QString &text) {
        m_clearSearch->setVisible(!text.isEmpty());
        rebuildGrid();
        Q_UNUSED(bar);
    });
    // The border shows the accent while the field has focus.
    connect(qApp, &QApplication::focusChanged, bar, [this, bar](QWidget *, QWidget *now) {
        bar->setColours(white(0.06), now == m_search ? brandPrimary() : white(0.1));
    });
    return bar;
}

QWidget *LanguageSelectionView::toolbar()
{
    auto *bar = new QWidget(m_content);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);

    auto *quick = new QWidget(bar);
    quick->setObjectName(QStringLiteral("quickSelectButtons"));
    auto *quickRow = new QHBoxLayout(quick);
    quickRow->setContentsMargins(0, 0, 0, 0);
    quickRow->setSpacing(12);
    quickRow->addWidget(Theme::label(QStringLiteral("Quick select:"), 14, QFont::Normal, grey(0.6), quick));
    // Ties each preset's title to its hover tip and the view model method it runs. The title also
    // becomes the button's object name, so a change of wording changes the name as well.
    const struct
    {
        QString title;
        const FeatureTip &tip;
        void (LanguageSelectionViewModel::*action)();
    } presets[] = {
        {QStringLiteral("European Languages"), FeatureTip::europeanLanguages(),
         &LanguageSelectionViewModel::selectEuropeanLanguages},
        {QStringLiteral("Asian Languages"), FeatureTip::asianLanguages(),
         &LanguageSelectionViewModel::selectAsianLanguages},
        {QStringLiteral("All Languages"), FeatureTip::allLanguages(),
         &LanguageSelectionViewModel::selectAllLanguages},
    };
    for (const auto &preset : presets) {
        auto *button = smallButton(preset.title, white(0.5), white(0.06), white(0.08), quick);
        button->setObjectName(preset.title);
        hoverTip(button, preset.tip, Qt::BottomEdge);
        connect(button, &QAbstractButton::clicked, m_viewModel, preset.action);
        quickRow->addWidget(button);
    }
    coachMarkAnchor(quick, QStringLiteral("quickSelectButtons"));
    row->addWidget(quick);
    row->addStretch(1);

    auto *toggle = new RoundedBox(white(0.06), white(0.1), 8, bar);
    toggle->setObjectName(QStringLiteral("viewModeToggle"));
    auto *toggleRow = new QHBoxLayout(toggle);
    toggleRow->setContentsMargins(0, 0, 0, 0);
    toggleRow->setSpacing(0);
    // Makes one half of the toggle. The button does not recolour itself on a click; that happens
    // in refreshToggle when the model reports the new mode.
    const auto modeButton = [&](const QString &text, Constants::ViewMode mode, const FeatureTip &tip) {
        auto *button = new ScaleButton(toggle);
        button->setObjectName(text);
        hoverTip(button, tip, Qt::BottomEdge);
        auto *layout = new QHBoxLayout(button);
        layout->setContentsMargins(12, 6, 12, 6);
        layout->addWidget(Theme::label(text, 11, QFont::Normal, Qt::white, button));
        connect(button, &QAbstractButton::clicked, m_viewModel,
                [this, mode] { m_viewModel->setViewMode(mode); });
        toggleRow->addWidget(button);
        return button;
    };
    m_compactButton =
        modeButton(QStringLiteral("Compact"), Constants::ViewMode::compact, FeatureTip::viewModeCompact());
    m_detailedButton =
        modeButton(QStringLiteral("Detailed"), Constants::ViewMode::detailed, FeatureTip::viewModeDetailed());
    coachMarkAnchor(toggle, QStringLiteral("viewModeToggle"));
    row->addWidget(toggle);

    m_clearAll = smallButton(QStringLiteral("Clear All"), QColor::fromRgbF(1.0f, 0.271f, 0.227f),
                             withAlpha(red(), 0.15), withAlpha(red(), 0.3), bar);
    m_clearAll->setObjectName(QStringLiteral("clearAllButton"));
    connect(m_clearAll, &QAbstractButton::clicked, this, [this] {
        // One selected language with translations is enough to ask first. Without any, the
        // selection is cleared at once.
        bool translated = false;
        for (Language language : m_viewModel->state()->selectedLanguages())
            translated = translated || m_viewModel->hasTranslations(language);
        if (!translated) {
            m_viewModel->clearAll();
            return;
        }
        confirmThen(
            QStringLiteral("Some of these languages already have translations. Clearing the selection "
                           "deletes their working files."),
            [this] { m_viewModel->clearAll(); });
    });
    row->addWidget(m_clearAll);
    // The initial state; afterwards refreshSelection keeps the button visible only while something
    // is selected.
    m_clearAll->setVisible(!m_viewModel->state()->selectedLanguages().isEmpty());
    return bar;
}

// Colours the button of the current mode and leaves the other transparent. The two flags are
// opposites, so exactly one button looks active.
void LanguageSelectionView::refreshToggle()
{
    const bool compact = m_viewModel->viewMode() == Constants::ViewMode::compact;
    const QColor brand = brandPrimary();
    for (auto [button, active] :
         {std::pair{m_compactButton, compact}, std::pair{m_detailedButton, !compact}}) {
        button->setLook({active ? withAlpha(brand, 0.55) : Qt::transparent, Qt::transparent, 8});
        if (auto *label = button->findChild<QLabel *>())
            Theme::setLabelColour(label, active ? QColor(Qt::white) : white(0.6));
    }
}

// Finds the query anywhere in the name, raw value or speakers text, ignoring case and outer
// spaces: " ES " is searched as "es". A blank query returns all languages, and matches keep the
// order of the full list.
QList<Language> LanguageSelectionView::filteredLanguages(const QString &searchText)
{
    const QString query = searchText.trimmed().toLower();
    if (query.isEmpty())
        return Constants::allLanguages();
    QList<Language> result;
    for (Language language : Constants::allLanguages()) {
        if (Constants::name(language).toLower().contains(query) ||
            Constants::rawValue(language).toLower().contains(query) ||
            Constants::speakers(language).toLower().contains(query))
            result.append(language);
    }
    return result;
}

// The number of chips that fit side by side at their minimum width. Before the first layout pass
// the host has no useful width yet, so 1024, the narrowest the page allows, is the floor.
int LanguageSelectionView::compactColumns() const
{
    const int width = qMax(m_gridHost->width(), 1024);
    // n chips need n * 140 + (n - 1) * 8 pixels; adding one spacing to the width lets a plain
    // division account for the missing last gap. At 1024 this is 1032 / 148 = 6, and the seventh
    // chip fits from 1028 on.
    return qMax(1, (width + chipSpacing) / (chipMinimumWidth + chipSpacing));
}

// Replaces all items with those for the current search text, view mode and width. The selection is
// not touched, so a selected language that the search filters out stays selected and shows as such
// when it returns.
void LanguageSelectionView::rebuildGrid()
{
    // The old items vanish from the page at once, while deleteLater leaves their destruction to
    // the event loop.
    for (ScaleButton *item : std::as_const(m_items)) {
        item->hide();
        item->setParent(nullptr);
        item->deleteLater();
    }
    m_items.clear();
    // takeAt hands over ownership of the layout item, so it has to be deleted here.
    while (QLayoutItem *item = m_grid->takeAt(0))
        delete item;
    // A grid layout does not drop columns once used. Without this reset, going from six chip
    // columns to three card columns would leave the last three claiming a share of the width.
    for (int c = 0; c < m_grid->columnCount(); ++c)
        m_grid->setColumnStretch(c, 0);

    const QList<Language> languages = filteredLanguages(m_search->text());
    auto *title = m_emptyState->findChild<QLabel *>(QStringLiteral("emptySearchTitle"));
    // Quotes the text as typed, while the search itself trims it and ignores case.
    title->setText(QStringLiteral("No languages match “") + m_search->text() + QStringLiteral("”"));
    m_emptyState->setVisible(languages.isEmpty());
    m_gridHost->setVisible(!languages.isEmpty());

    const bool compact = m_viewModel->viewMode() == Constants::ViewMode::compact;
    const int columns = compact ? compactColumns() : 3;
    // Remembered so that resizeEvent can tell whether a new width changes the layout.
    m_builtColumns = columns;
    m_grid->setHorizontalSpacing(compact ? chipSpacing : 16);
    m_grid->setVerticalSpacing(compact ? 8 : 16);
    for (int c = 0; c < columns; ++c)
        m_grid->setColumnStretch(c, 1);
    // Places the items row by row: with three columns, item 7 goes to row 2, column 1.
    for (int i = 0; i < languages.size(); ++i) {
        const Language language = languages.at(i);
        ScaleButton *item = compact ? languageChip(language, m_gridHost) : languageCard(language, m_gridHost);
        item->setProperty("language", Constants::rawValue(language));
        if (compact)
            item->setMinimumWidth(chipMinimumWidth);
        connect(item, &QAbstractButton::clicked, this, [this, language] { toggle(language); });
        m_grid->addWidget(item, i / columns, i % columns);
        item->show();
        m_items.insert(language, item);
    }
    // New items have neither colours nor a checked state until this call.
    refreshSelection();
}

// Restyles the items on show from the model's selection. Checked states are set anew as well,
// which undoes the flip a checkable button makes by itself when clicked.
void LanguageSelectionView::refreshSelection()
{
    const auto &selected = m_viewModel->state()->selectedLanguages();
    const bool compact = m_viewModel->viewMode() == Constants::ViewMode::compact;
    for (auto it = m_items.cbegin(); it != m_items.cend(); ++it)
        styleItem(it.value(), selected.contains(it.key()), compact ? 10 : 16);
    m_clearAll->setVisible(!selected.isEmpty());
}

// Adds the language, or removes it. Adding never asks; removing does when the language has
// translations.
void LanguageSelectionView::toggle(Language language)
{
    const bool removing = m_viewModel->state()->selectedLanguages().contains(language);
    if (removing && m_viewModel->hasTranslations(language)) {
        // The click has already unchecked the item although the language is still selected, so its
        // look is put back before the question appears and stays right if the answer is to cancel.
        refreshSelection();
        confirmThen(Constants::name(language) +
                        QStringLiteral(" already has translations. Removing it deletes its working files."),
                    [this, language] { m_viewModel->toggleLanguage(language); });
        return;
    }
    m_viewModel->toggleLanguage(language);
}

// Runs the action only if the question is answered with Remove; on Cancel nothing happens.
void LanguageSelectionView::confirmThen(const QString &text, const std::function<void()> &action)
{
    auto *question =
        new Question(QStringLiteral("removeTranslationsAlert"), QStringLiteral("Remove Translations?"), text,
                     QStringLiteral("Cancel"), QStringLiteral("Remove"), this);
    // The action is captured by copy, because the reference ends with this call while the answer
    // comes later by signal.
    connect(question, &Question::answered, this, [action](bool remove) {
        if (remove)
            action();
    });
    question->open();
}

// Detailed mode has a fixed three columns that just stretch, so only the compact grid depends on
// the width.
void LanguageSelectionView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Comparing with the built column count avoids recreating all chips on each step of a resize:
    // from 1030 to 1100 pixels the count stays 7 and nothing is rebuilt.
    if (m_viewModel->viewMode() == Constants::ViewMode::compact && compactColumns() != m_builtColumns)
        rebuildGrid();
}
