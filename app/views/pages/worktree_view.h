#pragma once

#include <QByteArray>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "store/repository_store.h"

class QLabel;
class QMenu;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace corvane::views {

class HistoryPlaceholder;
class PageHeader;

// Shows a worktree's folder in the desktop's file manager; tests put a recorder in its place.
using WorktreeRevealer = std::function<void(const std::string& pathBytes)>;

// The menu of the worktrees list and of its header: with a worktree, open, reveal and copy its
// path, a new worktree from its head, refresh and removal; without one, a new worktree and
// refresh. Enabling is decided when the menu is built.
std::unique_ptr<QMenu> worktreeContextMenu(store::RepositoryStore& store,
                                           const std::optional<bindings::WorktreeInfo>& worktree,
                                           const WorktreeRevealer& reveal);

// Asks for the removal of a worktree if the store still allows it.
void requestWorktreeRemoval(store::RepositoryStore& store, const bindings::WorktreeInfo& worktree);

// One worktree of the list: current mark, branch or detached state, path, head, lock, and its
// open, reveal and remove buttons.
class WorktreeRow : public QWidget {
    Q_OBJECT

  public:
    explicit WorktreeRow(bindings::WorktreeInfo worktree, QWidget* parent = nullptr);

    const bindings::WorktreeInfo& worktree() const { return m_worktree; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* pathLabel() const { return m_path; }
    QLabel* headLabel() const { return m_head; }
    QLabel* lockLabel() const { return m_lock; }
    QToolButton* openButton() const { return m_open; }
    QToolButton* revealButton() const { return m_reveal; }
    QToolButton* removeButton() const { return m_remove; }
    void setSelected(bool selected);

  signals:
    void clicked();

  protected:
    void mousePressEvent(QMouseEvent* event) override;

  private:
    bindings::WorktreeInfo m_worktree;
    QLabel* m_title = nullptr;
    QLabel* m_path = nullptr;
    QLabel* m_head = nullptr;
    QLabel* m_lock = nullptr;
    QToolButton* m_open = nullptr;
    QToolButton* m_reveal = nullptr;
    QToolButton* m_remove = nullptr;
};

// The worktrees section: the main worktree and every linked one, with their state and actions.
// The create and removal sheets it asks for are shown by the tab.
class WorktreeView : public QWidget {
    Q_OBJECT

  public:
    enum class State { loading, failed, list };

    explicit WorktreeView(store::RepositoryStore& store, QWidget* parent = nullptr);

    WorktreeRevealer reveal;

    State state() const { return m_state; }
    PageHeader* header() const { return m_header; }
    QToolButton* refreshButton() const { return m_refresh; }
    QToolButton* createButton() const { return m_create; }
    HistoryPlaceholder* failedState() const { return m_failed; }
    const std::vector<WorktreeRow*>& rows() const { return m_rows; }
    const std::optional<QByteArray>& selectedPath() const { return m_selected; }
    // The context menu for the selection (a row's path) or for the header.
    std::unique_ptr<QMenu> menuForSelection() const;
    std::unique_ptr<QMenu> headerMenu() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Whether a worktree is open in some tab is no store value; it is read again whenever the
    // page comes back into view.
    void showEvent(QShowEvent* event) override;

  private:
    void storeChanged(store::StoreProperty property);
    void reloadHeader();
    void reloadContent();
    void reloadRows();
    void reloadEnabling();
    void select(const std::optional<QByteArray>& path);

    store::RepositoryStore& m_store;
    State m_state = State::list;
    PageHeader* m_header = nullptr;
    QToolButton* m_refresh = nullptr;
    QToolButton* m_create = nullptr;
    QStackedWidget* m_content = nullptr;
    HistoryPlaceholder* m_loading = nullptr;
    HistoryPlaceholder* m_failed = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    std::vector<WorktreeRow*> m_rows;
    std::vector<bindings::WorktreeInfo> m_shownWorktrees;
    std::optional<QByteArray> m_selected;
};

}  // namespace corvane::views
