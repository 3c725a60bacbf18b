#pragma once

#include "Drellin/Models/WizardState.h"
#include "Drellin/ViewModels/ReviewTranslationsViewModel.h"

#include <QHash>
#include <QList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class ElidedLabel;
class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;
class ReviewButton;
class TranslationUnitRow;

// Every translation unit of a wizard run's files in all their target languages, fifty to a page:
// a search field, file and language menus, a failed-only switch, compact or detailed rows, a
// quality summary, the retranslation of one unit or of every failed one, and an export button
// that hands over to the caller. Only the rows of the shown page exist, and only those in view
// are shown. The screen never moves on by itself; it calls the closures it was made with.
class ReviewTranslationsView : public QWidget
{
    Q_OBJECT

public:
    using RetranslateUnitCallback = std::function<void(const QString &, Constants::Language, const QString &,
                                                       const std::optional<QString> &)>;

    // `onRetranslateUnit` is not kept: rows retranslate through the screen's own model.
    ReviewTranslationsView(std::shared_ptr<WizardState> state,
                           ReviewTranslationsViewModel::RetranslateCallback onRetranslate,
                           RetranslateUnitCallback onRetranslateUnit, std::function<void()> onExport,
                           QWidget *parent = nullptr);
    ~ReviewTranslationsView() override;

    ReviewTranslationsViewModel &viewModel() const { return *m_viewModel; }
    // The rows of the shown page, top to bottom.
    const QList<TranslationUnitRow *> &rows() const { return m_rowOrder; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    class RowColumn;

    // Frame, header and filters.
    QWidget *headerSection();
    QWidget *filtersSection();
    QWidget *searchField();
    QWidget *filterBar();
    QWidget *menuPicker(const QString &label, const QString &objectName, QComboBox *&menu);
    QWidget *viewModeSwitch();
    QWidget *activeFiltersView();

    // Units, paging, quality summary and footer.
    QWidget *qualitySummaryBanner();
    QWidget *emptyStateView();
    QWidget *unitsList();
    QWidget *paginationSection();
    QWidget *footerSection();
    // The page numbers shown as buttons: at most five around the current page.
    static QList<qint64> visiblePageNumbers(qint64 totalPages, qint64 currentPage);

    // Every change of the model or the run is shown once the events of the moment are handled,
    // so that a burst of changes (clearing filters, a load) rebuilds the page once.
    void scheduleRefresh();
    void refresh();
    void refreshFilters();
    void refreshMenu(QComboBox *menu, QWidget *holder, const QList<std::pair<QString, QString>> &entries,
                     const QString &selected);
    void refreshUnits();
    void refreshQualitySummary();
    void refreshRows(const QList<XLIFFUnitContext> &page);
    void makeRowAhead();
    void refreshPagination(qint64 filteredCount, qint64 totalPages);
    ReviewButton *pageButton(qint64 page, bool current, const QColor &textColour);

    ReviewTranslationsViewModel *m_viewModel;
    std::function<void()> m_onExport;
    QTimer m_refreshTimer;
    // Units have been shown: while the model reloads after a retranslation its list is briefly
    // empty, and the page keeps what it shows until the new list is there.
    bool m_hasShownUnits{false};

    QLineEdit *m_search{nullptr};
    QWidget *m_fileMenuHolder{nullptr};
    QComboBox *m_fileMenu{nullptr};
    QWidget *m_languageMenuHolder{nullptr};
    QComboBox *m_languageMenu{nullptr};
    QCheckBox *m_failedOnly{nullptr};
    ReviewButton *m_retryButton{nullptr};
    ReviewButton *m_compactButton{nullptr};
    ReviewButton *m_detailedButton{nullptr};
    QWidget *m_activeFilters{nullptr};
    QLabel *m_searchChip{nullptr};
    QLabel *m_fileChip{nullptr};
    QLabel *m_languageChip{nullptr};

    QWidget *m_banner{nullptr};
    QLabel *m_bannerAverage{nullptr};
    QColor m_bannerAverageColour;
    QWidget *m_bannerRetranslated{nullptr};
    QLabel *m_bannerRetranslatedCount{nullptr};
    QWidget *m_bannerLanguages{nullptr};
    QHBoxLayout *m_bannerLanguagesLayout{nullptr};
    QStringList m_bannerLanguagesShown;

    QScrollArea *m_scroll{nullptr};
    QWidget *m_emptyState{nullptr};
    QLabel *m_emptyStateMessage{nullptr};
    RowColumn *m_unitsList{nullptr};
    QHash<QString, TranslationUnitRow *> m_rows;
    QList<TranslationUnitRow *> m_rowOrder;
    // Rows made while the first load runs, for the units it brings.
    QList<TranslationUnitRow *> m_rowsMadeAhead;
    QTimer m_rowMaker;

    QWidget *m_pagination{nullptr};
    QLabel *m_rangeText{nullptr};
    ReviewButton *m_previousButton{nullptr};
    ReviewButton *m_nextButton{nullptr};
    QHBoxLayout *m_pageButtons{nullptr};
    std::pair<qint64, qint64> m_pageButtonsShown{0, 0};
};
