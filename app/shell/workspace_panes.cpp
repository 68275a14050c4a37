/*
 * Chooses the pane for a tab's section and builds it as a splitter. workspacePaneFor gives the
 * kind, workspacePaneLayout gives that kind's column limits, and the WorkspacePane constructor
 * applies them to the widgets it receives.
 */
#include "shell/workspace_panes.h"

#include <QHash>

namespace corvane::shell {

WorkspacePaneKind workspacePaneFor(bool hasRepository, const QString& sectionRawValue) {
    if (!hasRepository) {
        return WorkspacePaneKind::welcome;
    }
    // Built on the first call and kept. Names must match exactly, including case.
    static const QHash<QString, WorkspacePaneKind> panes{
        {QStringLiteral("fileStatus"), WorkspacePaneKind::fileStatus},
        {QStringLiteral("conflicts"), WorkspacePaneKind::conflicts},
        {QStringLiteral("history"), WorkspacePaneKind::history},
        {QStringLiteral("remotes"), WorkspacePaneKind::remotes},
        {QStringLiteral("tags"), WorkspacePaneKind::tags},
        {QStringLiteral("stashes"), WorkspacePaneKind::stashes},
        {QStringLiteral("worktrees"), WorkspacePaneKind::secondaryPages},
        {QStringLiteral("submodules"), WorkspacePaneKind::secondaryPages},
        {QStringLiteral("lfs"), WorkspacePaneKind::secondaryPages},
        {QStringLiteral("reflog"), WorkspacePaneKind::secondaryPages},
    };
    return panes.value(sectionRawValue, WorkspacePaneKind::fileStatus);
}

WorkspacePaneLayout workspacePaneLayout(WorkspacePaneKind kind) {
    const QString shared = QStringLiteral("Corvane.layout.workspace");
    // Without a default case, compilers that check switches can report a new kind that has no
    // layout.
    switch (kind) {
        case WorkspacePaneKind::welcome:
            return {shared, {{600}}};
        case WorkspacePaneKind::fileStatus:
            // The first column has a minimum of 340, an ideal of 420 and a maximum of 720; the
            // second has only a minimum of 440.
            return {QStringLiteral("Corvane.layout.fileStatusWorkspace"), {{340, 420, 720}, {440}}};
        case WorkspacePaneKind::conflicts:
        case WorkspacePaneKind::history:
        case WorkspacePaneKind::remotes:
        case WorkspacePaneKind::tags:
        case WorkspacePaneKind::stashes:
        case WorkspacePaneKind::secondaryPages:
            break;
    }
    return {shared, {{750}}};
}

namespace {

void applyLimits(QWidget& widget, const WorkspacePaneColumn& column) {
    widget.setMinimumWidth(column.minimumWidth);
    if (column.maximumWidth) {
        widget.setMaximumWidth(*column.maximumWidth);
    }
}

}  // namespace

// The sidebar and the column widgets must not be null. The splitter becomes the parent of each
// widget it adds.
WorkspacePane::WorkspacePane(WorkspacePaneKind kind, QWidget* sidebar,
                             const std::vector<QWidget*>& columns, QWidget* parent)
    : QSplitter(Qt::Horizontal, parent), m_kind(kind) {
    const WorkspacePaneLayout layout = workspacePaneLayout(kind);
    m_layoutKey = layout.layoutKey;
    // Otherwise a handle could be dragged until a column vanished, despite its minimum width.
    setChildrenCollapsible(false);
    applyLimits(*sidebar, sidebarColumn);
    addWidget(sidebar);
    QList<int> sizes{*sidebarColumn.idealWidth};
    // Widgets and limits are paired by position, and the shorter list ends the loop.
    for (std::size_t index = 0; index < columns.size() && index < layout.columns.size(); ++index) {
        applyLimits(*columns[index], layout.columns[index]);
        addWidget(columns[index]);
        // A column without an ideal starts at its minimum: the file status pane begins with 220,
        // 420 and 440.
        sizes.append(layout.columns[index].idealWidth.value_or(layout.columns[index].minimumWidth));
    }
    // The last column takes the room the others leave.
    setStretchFactor(count() - 1, 1);
    // Must follow the adding of the widgets. Qt treats the sizes as proportions when their sum
    // differs from the splitter's width.
    setSizes(sizes);
}

}  // namespace corvane::shell
