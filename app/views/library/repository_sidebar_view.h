#pragma once

#include <QListView>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "store/repository_store.h"
#include "views/library/repository_sidebar_delegate.h"
#include "views/library/repository_sidebar_rows.h"
#include "views/library/repository_sidebar_scene.h"
#include "views/library/repository_sidebar_table_model.h"

class QLineEdit;
class QMenu;
class QToolButton;

namespace corvane::views {

// The sidebar's list: keyboard moves pass over the rows that cannot be selected, and a
// secondary click only opens its row's menu, never selecting the row (which would show it).
class RepositorySidebarTable : public QListView {
    Q_OBJECT

  public:
    using QListView::QListView;

  protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// The sidebar of a repository tab: the workspace rows, the four reference sections (local
// branches folded into folders, tags, remotes with their branches, stashes) and the repository
// rows, above the filter field. Its rows are made on the tab's workers from the store's lists
// and the window's scene values; the highlighted row follows the store's sidebar selection, and
// a click asks the store to show the item.
class RepositorySidebarView : public QWidget {
    Q_OBJECT

  public:
    RepositorySidebarView(store::RepositoryStore& store, RepositorySidebarScene& scene,
                          QWidget* parent = nullptr);
    ~RepositorySidebarView() override;

    RepositorySidebarTable* table() const { return m_table; }
    RepositorySidebarTableModel& model() const { return *m_model; }
    RepositorySidebarDelegate& delegate() const { return *m_delegate; }
    RepositorySidebarScene& scene() const { return m_scene; }
    QLineEdit* filterField() const { return m_filter; }
    QToolButton* clearFilterButton() const { return m_clear; }
    // Whether the rows shown are made from the current lists and scene values.
    bool isCurrent() const { return !m_pending && !m_building; }
    std::uint64_t appliedSnapshots() const { return m_appliedSnapshots; }
    // The row of a selection, when it is shown.
    std::optional<int> rowOf(const store::RepositorySidebarSelection& selection) const;
    // The menu a secondary click on the row opens, built now; null for a row without one.
    std::unique_ptr<QMenu> contextMenu(int row) const;

    // The actions of the rows' controls.
    void toggleSectionExpanded(RepositorySidebarSection section);
    void showSection(RepositorySidebarSection section);
    void runSectionButton(RepositorySidebarSection section, RepositorySidebarSectionButton button);
    void toggleBranchFolder(const RepositorySidebarBranchFolder& folder);
    void toggleRemoteDisclosure(const QString& name);
    void clearFilter();

  signals:
    // A new snapshot is shown.
    void snapshotApplied();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void scheduleSnapshot();
    QCoro::Task<> buildSnapshot();
    // Marks the rows the table shows after a snapshot was applied.
    void noteVisibleRows();
    RepositorySidebarSnapshotInput snapshotInput();
    void reloadMarks();
    void reloadFilterField();
    // Highlights the store's selection; scrolls to it only when it is a new selection.
    void followStoreSelection(bool scroll);
    void noteStoreSelection();
    // A row the user chose: the store is asked to show its item.
    void chooseRow(int row);

    store::RepositoryStore& m_store;
    RepositorySidebarScene& m_scene;
    RepositorySidebarTable* m_table;
    RepositorySidebarTableModel* m_model;
    RepositorySidebarDelegate* m_delegate;
    QLineEdit* m_filter;
    QToolButton* m_clear;
    // The store's short lists as the builds share them, copied once after each change.
    std::optional<store::SharedList<bindings::RemoteInfo>> m_remotes;
    std::optional<store::SharedList<bindings::StashEntry>> m_stashes;
    // The section states of the last build begun: a loading state or error that does not
    // change them needs no new rows.
    RepositorySidebarSectionStates m_builtStates;
    QTimer m_snapshotTimer;
    bool m_pending = false;
    bool m_building = false;
    bool m_updating = false;
    std::uint64_t m_generation = 0;
    std::uint64_t m_appliedSnapshots = 0;
    // The most rows the table has shown at once.
    int m_cellsMade = 0;
    std::size_t m_unmergedCount = 0;
    std::optional<store::RepositorySidebarSelection> m_appliedSelection;
    // A new selection waits to be scrolled to until its row is shown.
    bool m_scrollsToSelection = false;
};

}  // namespace corvane::views
