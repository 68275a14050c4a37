#pragma once

#include <QFutureWatcher>
#include <QWidget>

#include <cstdint>
#include <memory>

#include "store/diff_projection.h"
#include "store/repository_store.h"

class QLabel;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QToolButton;

namespace corvane::views {

class DiffCodeView;
class HistoryPlaceholder;
class NativeListTableView;
class PageHeader;

// The stashes section: the stash selected in the sidebar or the palette, its changed files
// beside its diff, and the stash actions. The list of stashes lives in the sidebar; everything
// shown here is the store's, and every button calls one store operation with the stash as it was
// shown.
class StashView : public QWidget {
    Q_OBJECT

  public:
    enum class State {
        listLoading,
        listFailed,
        empty,
        detailLoading,
        detailCancelled,
        detailFailed,
        detail,
        nothingSelected,
    };

    explicit StashView(store::RepositoryStore& store, QWidget* parent = nullptr);

    // The content state for the store's flags, first match wins.
    static State stateFor(const store::RepositoryStore& store);
    State state() const { return m_state; }

    PageHeader* header() const { return m_header; }
    QToolButton* refreshButton() const { return m_refresh; }
    QToolButton* cancelLoadingButton() const { return m_cancelLoading; }
    QPushButton* applyButton() const { return m_apply; }
    QPushButton* popButton() const { return m_pop; }
    QPushButton* branchButton() const { return m_branch; }
    QPushButton* dropButton() const { return m_drop; }
    QPushButton* createButton() const { return m_create; }
    QPushButton* emptyCreateButton() const;
    QWidget* stateWidget(State state) const;
    QSplitter* splitter() const { return m_splitter; }
    QLabel* filesTitle() const { return m_filesTitle; }
    NativeListTableView* files() const { return m_files; }
    DiffCodeView* diff() const { return m_diff; }
    QWidget* noTextDiff() const { return m_noText; }
    QWidget* truncationBar() const { return m_truncation; }
    QLabel* truncationText() const { return m_truncationText; }
    QPushButton* loadMoreButton() const { return m_loadMore; }
    QLabel* maximumReachedLabel() const { return m_maximumReached; }
    // Whether the diff view holds the projection of the published detail.
    bool isShowingCurrentDiff() const;

  private:
    QWidget* buildDetail();
    void storeChanged(store::StoreProperty property);
    void reloadHeader();
    void reloadContent();
    void reloadDetail();
    void startDiffBuild();
    void retryDetail();

    store::RepositoryStore& m_store;
    State m_state = State::nothingSelected;
    PageHeader* m_header = nullptr;
    QToolButton* m_refresh = nullptr;
    QToolButton* m_cancelLoading = nullptr;
    QPushButton* m_apply = nullptr;
    QPushButton* m_pop = nullptr;
    QPushButton* m_branch = nullptr;
    QPushButton* m_drop = nullptr;
    QPushButton* m_create = nullptr;
    QStackedWidget* m_content = nullptr;
    HistoryPlaceholder* m_listLoading = nullptr;
    HistoryPlaceholder* m_listFailed = nullptr;
    HistoryPlaceholder* m_empty = nullptr;
    HistoryPlaceholder* m_detailLoading = nullptr;
    HistoryPlaceholder* m_detailCancelled = nullptr;
    HistoryPlaceholder* m_detailFailed = nullptr;
    HistoryPlaceholder* m_nothingSelected = nullptr;
    QWidget* m_detail = nullptr;
    QSplitter* m_splitter = nullptr;
    QLabel* m_filesTitle = nullptr;
    NativeListTableView* m_files = nullptr;
    QStackedWidget* m_diffArea = nullptr;
    DiffCodeView* m_diff = nullptr;
    QWidget* m_noText = nullptr;
    QWidget* m_truncation = nullptr;
    QLabel* m_truncationText = nullptr;
    QPushButton* m_loadMore = nullptr;
    QLabel* m_maximumReached = nullptr;
    // The projection of the detail's diff is built on a worker; a newer detail waits for it.
    QFutureWatcher<std::shared_ptr<const store::DiffCodeProjection>>* m_watcher = nullptr;
    std::uint64_t m_detailRevision = 0;
    std::uint64_t m_buildingRevision = 0;
    std::uint64_t m_shownRevision = 0;
    bool m_building = false;
};

}  // namespace corvane::views
