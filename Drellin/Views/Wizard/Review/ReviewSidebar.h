#pragma once

#include <QWidget>

class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QTimer;
class SidebarListModel;
class SidebarRowDelegate;
class UnifiedReviewViewModel;

// The review step's left pane: a search field that filters the units, the choice of the
// target language under review, and the list of the review model's sidebar items (one header
// per file, the unit rows of expanded catalogue and App Store files, a rule after each file).
// It keeps no state of its own: everything is read from the review model and every action is
// a call on it. The list is worked from the keyboard too: Tab reaches it, Up and Down move its
// ringed row, Return or Space acts on that row as a click does.
class ReviewSidebar : public QWidget
{
    Q_OBJECT

public:
    explicit ReviewSidebar(UnifiedReviewViewModel &viewModel, QWidget *parent = nullptr);

    QLineEdit *searchField() const { return m_searchField; }
    QAbstractButton *clearSearchButton() const { return m_clearSearch; }
    // Shown for two or more target languages.
    QComboBox *languagePicker() const { return m_languagePicker; }
    // Shown for exactly one target language.
    QLabel *singleLanguage() const { return m_singleLanguage; }
    QListView *list() const { return m_list; }
    SidebarListModel *listModel() const { return m_listModel; }
    SidebarRowDelegate *rowDelegate() const { return m_delegate; }
    // The rectangle of an item's row in the list's viewport; empty when it has no row.
    QRect rowRect(const QString &itemId) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *sidebarSearchField();
    QWidget *sidebarLanguagePicker();
    void refreshSearch();
    void refreshLanguages();
    void scheduleItems();
    void refreshItems();
    void activate(int row);
    void pickLanguage(int index);

    UnifiedReviewViewModel &m_viewModel;
    QLineEdit *m_searchField{nullptr};
    QAbstractButton *m_clearSearch{nullptr};
    QComboBox *m_languagePicker{nullptr};
    QLabel *m_singleLanguage{nullptr};
    QListView *m_list{nullptr};
    SidebarListModel *m_listModel{nullptr};
    SidebarRowDelegate *m_delegate{nullptr};
    // Turns the spinners of retranslating units while there are any.
    QTimer *m_spinnerTick{nullptr};
    bool m_itemsPending{false};
};
