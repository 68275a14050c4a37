/*
 * Gives one QWidget through which the history held by a RepositoryStore is filtered, read and
 * reloaded. Each build method returns the widget for one part of the page, and the reload methods
 * are split by part, so that filters, title, content and table can be refreshed apart from one
 * another. A change in the store arrives as a StoreProperty value, which tells the view what
 * changed. The accessors hand out the live child widgets, not copies, so a caller that alters one
 * alters what the user sees.
 */
#pragma once

#include <QWidget>

#include "store/repository_store.h"

// Forward declarations suffice because these types appear here only as pointers; code that calls
// into one of them must include its full header.
class QAction;
class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QToolButton;

namespace corvane::views {

class CommitDetailView;
class HistoryPlaceholder;
class HistoryTableView;

// The History section of a tab: the filter rows, an error banner over loaded commits, and the
// commit table beside the commit detail, or the state of the history's loading. Every filter is
// the store's, bound both ways; every control calls the store.
class HistoryView : public QWidget {
    Q_OBJECT

  public:
    // The store is taken by reference and kept, so it cannot be null and must outlive the view.
    explicit HistoryView(store::RepositoryStore& store, QWidget* parent = nullptr);

    HistoryTableView* table() const { return m_table; }
    CommitDetailView* detail() const { return m_detail; }
    QStackedWidget* content() const { return m_content; }
    // These are defined out of line: turning a HistoryPlaceholder pointer into a QWidget pointer
    // needs the complete type, which this header only forward declares.
    QWidget* splitState() const;
    QWidget* loadingState() const;
    QWidget* failedState() const;
    QWidget* cancelledState() const;
    QWidget* noCommitsState() const;
    QLineEdit* searchField() const { return m_search; }
    QToolButton* searchFieldButton(bindings::HistorySearchField field) const;
    QLineEdit* pathField() const { return m_path; }
    QToolButton* pathOptionsButton() const { return m_pathOptions; }
    QAction* pathMatchAction(bindings::HistoryPathMatch match) const;
    QAction* ignoreCaseAction() const { return m_ignoreCase; }
    QAction* followRenamesAction() const { return m_followRenames; }
    QLineEdit* referenceField() const { return m_reference; }
    QCheckBox* allBranchesBox() const { return m_allBranches; }
    QCheckBox* sinceBox() const { return m_since; }
    QDateEdit* sinceDate() const { return m_sinceDate; }
    QCheckBox* untilBox() const { return m_until; }
    QDateEdit* untilDate() const { return m_untilDate; }
    QPushButton* compareButton() const { return m_compare; }
    QPushButton* clearFiltersButton() const { return m_clear; }
    QToolButton* refreshButton() const { return m_refresh; }
    QToolButton* cancelButton() const { return m_cancel; }
    QLabel* countLabel() const { return m_count; }
    QLabel* referenceCaption() const { return m_caption; }
    QWidget* errorBanner() const { return m_banner; }
    QLabel* errorBannerText() const { return m_bannerText; }
    QWidget* pagingFooter() const { return m_footer; }
    QPushButton* loadMoreButton() const { return m_loadMore; }
    QSplitter* splitter() const { return m_split; }

  protected:
    // Qt delivers this each time the widget becomes visible, not just the first time, which is why
    // m_shown has to remember the first.
    void showEvent(QShowEvent* event) override;

  private:
    QWidget* buildTitleRow();
    QWidget* buildFilterRows();
    QWidget* buildBanner();
    QWidget* buildSplit();
    void storeChanged(store::StoreProperty property);
    void filterChanged();
    void reloadFilters();
    void reloadTitle();
    void reloadContent();
    void applyContent();
    void reloadTable();

    // A reference member cannot be rebound, so a view stays with one store for its whole life.
    store::RepositoryStore& m_store;
    // Plain bools need no lock here, since Qt widgets are used from the GUI thread alone.
    bool m_syncing = false;
    bool m_reloadingContent = false;
    bool m_contentStale = false;
    // Until it first shows, a page made ahead of its choice has not asked for its history.
    bool m_shown = false;
    // Rows were published while their page still loaded.
    bool m_rowsCameWhileLoading = false;
    // The null defaults are in place before the constructor body runs, so a slot reached while the
    // page is half built finds null instead of an indeterminate pointer.
    QLabel* m_count = nullptr;
    QProgressBar* m_busy = nullptr;
    QLabel* m_caption = nullptr;
    QLineEdit* m_search = nullptr;
    std::vector<QToolButton*> m_fieldButtons;
    QToolButton* m_refresh = nullptr;
    QToolButton* m_cancel = nullptr;
    QToolButton* m_pathOptions = nullptr;
    std::vector<QAction*> m_matchActions;
    QAction* m_ignoreCase = nullptr;
    QAction* m_followRenames = nullptr;
    QLineEdit* m_path = nullptr;
    QLineEdit* m_reference = nullptr;
    QCheckBox* m_allBranches = nullptr;
    QCheckBox* m_since = nullptr;
    QDateEdit* m_sinceDate = nullptr;
    QCheckBox* m_until = nullptr;
    QDateEdit* m_untilDate = nullptr;
    QPushButton* m_compare = nullptr;
    QPushButton* m_clear = nullptr;
    QWidget* m_banner = nullptr;
    QLabel* m_bannerText = nullptr;
    QStackedWidget* m_content = nullptr;
    HistoryPlaceholder* m_loading = nullptr;
    HistoryPlaceholder* m_failed = nullptr;
    HistoryPlaceholder* m_cancelled = nullptr;
    HistoryPlaceholder* m_noCommits = nullptr;
    QSplitter* m_split = nullptr;
    HistoryTableView* m_table = nullptr;
    QWidget* m_footer = nullptr;
    QProgressBar* m_footerBusy = nullptr;
    QLabel* m_footerText = nullptr;
    QPushButton* m_loadMore = nullptr;
    CommitDetailView* m_detail = nullptr;
};

}  // namespace corvane::views
