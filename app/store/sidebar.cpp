/*
 * Translates between the sidebar's rows and the store's state in both directions. The selected row
 * is not stored but derived from the workspace section and what that section shows, while a chosen
 * row is looked up in the loaded lists and turned into a section switch, a history view or a
 * detail load.
 */
#include "store/repository_store.h"
#include "text/localized_text.h"

namespace corvane::store {

using Selection = RepositorySidebarSelection;
using text::LocalizedText;

RepositorySidebarSelection RepositoryStore::sidebarSelection() {
    // History can show a single reference, and that reference's row is then the selected one: with
    // tag v1 shown, the result is the tag row and not the history row. The first name set wins, in
    // the order tag, local branch, remote branch.
    if (m_workspaceSection == WorkspaceSection::history) {
        const HistoryReferenceSelection& shown = historyReferenceSelection();
        if (shown.tagName) {
            return Selection{.kind = Selection::Kind::tag, .name = *shown.tagName};
        }
        if (shown.localBranchName) {
            return Selection{.kind = Selection::Kind::localBranch, .name = *shown.localBranchName};
        }
        if (shown.remoteBranchFullName) {
            return Selection{.kind = Selection::Kind::remoteBranch,
                             .name = *shown.remoteBranchFullName};
        }
    }
    if (m_workspaceSection == WorkspaceSection::tags && m_selectedTagName) {
        return Selection{.kind = Selection::Kind::tag, .name = *m_selectedTagName};
    }
    if (m_workspaceSection == WorkspaceSection::remotes && m_selectedRemoteName) {
        return Selection{.kind = Selection::Kind::remote, .name = *m_selectedRemoteName};
    }
    if (m_workspaceSection == WorkspaceSection::stashes && m_selectedStashReference) {
        return Selection{.kind = Selection::Kind::stash, .name = *m_selectedStashReference};
    }
    // Also the result for a section whose list has no selected entry, such as tags without a
    // selected tag.
    return Selection{.kind = Selection::Kind::workspace, .section = m_workspaceSection, .name = {}};
}

// A name that is no longer in its loaded list does nothing: the row was stale.
void RepositoryStore::selectSidebarItem(const RepositorySidebarSelection& selection) {
    // The name is a different key for each kind: the display name for local branches, tags and
    // remotes, the full name for remote branches, the reference for stashes. Each match returns at
    // once, so no loop goes on over a list that its action may have replaced.
    const std::string name = selection.name.toStdString();
    switch (selection.kind) {
        case Selection::Kind::workspace:
            selectWorkspaceSection(selection.section);
            return;
        case Selection::Kind::localBranch:
            for (const bindings::BranchInfo& branch : m_localBranches) {
                if (branch.displayName == name) {
                    // The checked-out branch has no reference view of its own here: its row opens
                    // the plain history section, other branches open theirs by full name and
                    // commit.
                    if (branch.isHead) {
                        selectWorkspaceSection(WorkspaceSection::history);
                    } else {
                        showReferenceHistory(QString::fromStdString(branch.fullName),
                                             QString::fromStdString(branch.oid));
                    }
                    return;
                }
            }
            return;
        case Selection::Kind::tag:
            for (const bindings::TagInfo& tag : m_tags) {
                if (tag.displayName == name) {
                    // Switching first would mark another tag selected on the way.
                    assignSelectedTagName(selection.name);
                    selectWorkspaceSection(WorkspaceSection::tags);
                    selectTag(tag);
                    return;
                }
            }
            return;
        case Selection::Kind::remote:
            for (const bindings::RemoteInfo& remote : m_remotes) {
                if (remote.displayName == name) {
                    selectWorkspaceSection(WorkspaceSection::remotes);
                    assignSelectedRemoteName(selection.name);
                    // Assigned last, so it replaces a message set during the switch.
                    assignStatusMessage(LocalizedText::statusRemoteSelected(selection.name));
                    return;
                }
            }
            return;
        case Selection::Kind::remoteBranch:
            for (const bindings::RemoteBranchInfo& branch : m_remoteBranches) {
                // Matched by full name, because two remotes can both have a branch called main.
                if (branch.fullName == name) {
                    showReferenceHistory(QString::fromStdString(branch.fullName),
                                         QString::fromStdString(branch.oid));
                    return;
                }
            }
            return;
        case Selection::Kind::stash:
            for (const bindings::StashEntry& stash : m_stashes) {
                // Git numbers stashes by position, so the reference is looked up in the list as
                // loaded now.
                if (stash.reference == name) {
                    selectWorkspaceSection(WorkspaceSection::stashes);
                    loadStashDetail(stash, false);
                    return;
                }
            }
            return;
    }
}

}  // namespace corvane::store
