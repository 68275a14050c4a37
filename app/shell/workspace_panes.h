#pragma once

#include <QSplitter>
#include <QString>

#include <optional>
#include <vector>

namespace corvane::shell {

// The contents of a repository tab's workspace: the welcome pane without a repository, else one
// pane per group of sections. Every pane has the repository sidebar in its first column.
enum class WorkspacePaneKind {
    welcome,
    fileStatus,
    conflicts,
    history,
    remotes,
    tags,
    stashes,
    // Worktrees, submodules, Git LFS and the reflog share one pane.
    secondaryPages,
};

struct WorkspacePaneColumn {
    int minimumWidth = 0;
    std::optional<int> idealWidth{};
    // Absent: no limit.
    std::optional<int> maximumWidth{};
};

struct WorkspacePaneLayout {
    // The key under which the split positions are saved; all panes but the file status share
    // one, so a sidebar width set in one is found again in the others.
    QString layoutKey;
    // The columns after the sidebar.
    std::vector<WorkspacePaneColumn> columns;
};

inline constexpr WorkspacePaneColumn sidebarColumn{190, 220, 480};

// The pane of a tab: the welcome pane while no repository is open, whatever the section; else
// the pane of the section named by its saved raw value (an unknown name shows the file status).
WorkspacePaneKind workspacePaneFor(bool hasRepository, const QString& sectionRawValue);
WorkspacePaneLayout workspacePaneLayout(WorkspacePaneKind kind);

// A pane: a horizontal split of the sidebar and the pane's columns, each kept within its limits.
class WorkspacePane : public QSplitter {
    Q_OBJECT

  public:
    // Takes the sidebar and one widget per column of the pane's layout.
    WorkspacePane(WorkspacePaneKind kind, QWidget* sidebar, const std::vector<QWidget*>& columns,
                  QWidget* parent = nullptr);

    WorkspacePaneKind kind() const { return m_kind; }
    const QString& layoutKey() const { return m_layoutKey; }

  private:
    WorkspacePaneKind m_kind;
    QString m_layoutKey;
};

}  // namespace corvane::shell
