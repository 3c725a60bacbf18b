#pragma once

#include "Drellin/Utilities/Language.h"

#include <QHash>
#include <QWidget>

#include <optional>

class LanguageSelectionViewModel;
class QGridLayout;
class QLineEdit;
class QStackedLayout;
class ScaleButton;

// The languages step: a search field, the quick-select presets, the compact/detailed toggle,
// "Clear All", and every matching language as a chip or a card.
class LanguageSelectionView : public QWidget
{
    Q_OBJECT

public:
    explicit LanguageSelectionView(LanguageSelectionViewModel *viewModel, QWidget *parent = nullptr);

    // The languages the search keeps, in catalogue order.
    static QList<Constants::Language> filteredLanguages(const QString &searchText);
    ScaleButton *itemFor(Constants::Language language) const { return m_items.value(language); }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *searchBar();
    QWidget *toolbar();
    void rebuildGrid();
    void refreshSelection();
    void refreshToggle();
    void toggle(Constants::Language language);
    void confirmThen(const QString &text, const std::function<void()> &action);
    int compactColumns() const;

    LanguageSelectionViewModel *m_viewModel;
    QLineEdit *m_search{nullptr};
    ScaleButton *m_clearSearch{nullptr};
    ScaleButton *m_compactButton{nullptr};
    ScaleButton *m_detailedButton{nullptr};
    ScaleButton *m_clearAll{nullptr};
    QWidget *m_gridHost{nullptr};
    QGridLayout *m_grid{nullptr};
    QWidget *m_emptyState{nullptr};
    QWidget *m_content{nullptr};
    QHash<Constants::Language, ScaleButton *> m_items;
    int m_builtColumns{0};
};
