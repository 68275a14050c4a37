/*
 * Checks the path from a section name to the pane that shows it: the name and the presence of a
 * repository choose a pane kind, the kind chooses a layout, and a WorkspacePane built for that
 * layout must report the same widths. One table drives it, so a row pins kind, layout key and
 * minimum width together.
 */
#include <gtest/gtest.h>

#include <QWidget>

#include <numeric>
#include <vector>

#include "shell/workspace_panes.h"

namespace corvane::shell {
namespace {

TEST(WorkspacePanes, EachSectionHasItsPaneAndLayoutKey) {
    struct Case {
        bool hasRepository;
        const char* section;
        WorkspacePaneKind pane;
        const char* layoutKey;
        int minimumWidth;
    };
    // Without a repository the section does not matter: "history" gives the welcome pane. The last
    // row differs from "history" only by its capital H and falls to fileStatus, so section names
    // match by case.
    const std::vector<Case> cases = {
        {false, "history", WorkspacePaneKind::welcome, "Corvane.layout.workspace", 790},
        {true, "fileStatus", WorkspacePaneKind::fileStatus, "Corvane.layout.fileStatusWorkspace",
         970},
        {true, "conflicts", WorkspacePaneKind::conflicts, "Corvane.layout.workspace", 940},
        {true, "history", WorkspacePaneKind::history, "Corvane.layout.workspace", 940},
        {true, "remotes", WorkspacePaneKind::remotes, "Corvane.layout.workspace", 940},
        {true, "tags", WorkspacePaneKind::tags, "Corvane.layout.workspace", 940},
        {true, "stashes", WorkspacePaneKind::stashes, "Corvane.layout.workspace", 940},
        {true, "worktrees", WorkspacePaneKind::secondaryPages, "Corvane.layout.workspace", 940},
        {true, "submodules", WorkspacePaneKind::secondaryPages, "Corvane.layout.workspace", 940},
        {true, "lfs", WorkspacePaneKind::secondaryPages, "Corvane.layout.workspace", 940},
        {true, "reflog", WorkspacePaneKind::secondaryPages, "Corvane.layout.workspace", 940},
        {true, "History", WorkspacePaneKind::fileStatus, "Corvane.layout.fileStatusWorkspace", 970},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.section);
        const WorkspacePaneKind kind =
            workspacePaneFor(row.hasRepository, QString::fromLatin1(row.section));
        EXPECT_EQ(kind, row.pane);
        const WorkspacePaneLayout layout = workspacePaneLayout(kind);
        EXPECT_EQ(layout.layoutKey, QString::fromLatin1(row.layoutKey));
        // The sidebar starts the sum because layout.columns leaves it out: 190 for the sidebar
        // plus 750 for the columns gives 940.
        const int minimum = std::accumulate(
            layout.columns.begin(), layout.columns.end(), sidebarColumn.minimumWidth,
            [](int sum, const WorkspacePaneColumn& column) { return sum + column.minimumWidth; });
        EXPECT_EQ(minimum, row.minimumWidth);

        std::vector<QWidget*> columns;
        for (std::size_t index = 0; index < layout.columns.size(); ++index) {
            columns.push_back(new QWidget());
        }
        WorkspacePane pane(kind, new QWidget(), columns);
        EXPECT_EQ(pane.count(), static_cast<int>(layout.columns.size()) + 1);
        EXPECT_EQ(pane.widget(0)->minimumWidth(), 190);
        EXPECT_EQ(pane.widget(0)->maximumWidth(), 480);
        // The hint also counts the handles between neighbours, so for n widgets n - 1 handle
        // widths come off before the comparison.
        EXPECT_EQ(pane.minimumSizeHint().width() - pane.handleWidth() * (pane.count() - 1),
                  row.minimumWidth);
    }
}

}  // namespace
}  // namespace corvane::shell
