/*
 * Moves the store from one workspace section to another and brings the new section's data and
 * status message up to date. A switch runs in a fixed order: the history filter is reset, a needed
 * history page is requested, the section is published, loads that only the old page needed are
 * cancelled, and then the new section either loads its data or reports what it already holds.
 * Focusing the commit editor goes through the same switch.
 */
#include "store/repository_store.h"
#include "store/store_text.h"
#include "text/localized_text.h"

namespace corvane::store {

using text::LocalizedText;

void RepositoryStore::selectWorkspaceSection(WorkspaceSection section) {
    // The filter is reset only when history is the target, and before the early return below, so
    // choosing history while it is already shown can still cause a reload.
    const bool reset = section == WorkspaceSection::history && resetHistoryReferenceFilter();
    if (section == m_workspaceSection) {
        if (reset) {
            loadHistoryPage(true, false, false);
        }
        return;
    }
    // The first page is asked for before the section is published: the page's view, which a
    // change of section may make, is then made while git reads.
    const bool readsHistory =
        section == WorkspaceSection::history && (reset || !m_hasLoadedHistory);
    if (readsHistory) {
        loadHistoryPage(true, false, false);
    }
    assignWorkspaceSection(section);
    m_historyReferenceSelectionCache.reset();
    scheduleNavigationSave();

    // Loads only the page being left needed stop here; their late results are dropped.
    const bool keepsDiff = section == WorkspaceSection::fileStatus ||
                           section == WorkspaceSection::worktrees ||
                           section == WorkspaceSection::submodules ||
                           section == WorkspaceSection::lfs || section == WorkspaceSection::reflog;
    // File status keeps a diff load and drops a history load; history does the reverse. Worktrees,
    // submodules, LFS and reflog keep both, while conflicts, remotes, tags and stashes drop both.
    const bool keepsHistory =
        section == WorkspaceSection::history || section == WorkspaceSection::worktrees ||
        section == WorkspaceSection::submodules || section == WorkspaceSection::lfs ||
        section == WorkspaceSection::reflog;
    // Cancelling also sets m_isDiffLoadingCancelled, which makes file status read the diff again
    // when the user comes back to it.
    if (!keepsDiff && m_isLoadingDiff) {
        cancelDiffLoading();
    }
    if (!keepsHistory && m_isLoadingHistory) {
        cancelHistoryLoading();
    }

    switch (section) {
        case WorkspaceSection::fileStatus:
            if (m_selectedItem) {
                // The diff is read again if it was never requested, if its inputs changed since
                // the request (requested at revision 6, now 7), if its load was cancelled, or if
                // it is empty with no load running. An empty document whose load still runs at the
                // current revision is left to finish.
                const bool stale =
                    !m_requestedWorkingDiffInputRevision ||
                    m_workingDiffInputRevision != *m_requestedWorkingDiffInputRevision ||
                    m_isDiffLoadingCancelled || (diffDocument().text.empty() && !m_isLoadingDiff);
                if (stale) {
                    reloadWorkingDiff();
                }
            }
            if (m_snapshot) {
                assignStatusMessage(shownSnapshotSummaryText());
            }
            break;
        case WorkspaceSection::conflicts:
            if (m_operationState) {
                assignStatusMessage(
                    LocalizedText::operationRequiresAttention(m_operationState->kind));
            }
            break;
        case WorkspaceSection::history:
            // When a page was just requested, the commits held now are about to be replaced, so
            // their number is not announced.
            if (!readsHistory) {
                assignStatusMessage(LocalizedText::historyLoadedCommits(
                    static_cast<std::int64_t>(m_historyCommits.size())));
            }
            break;
        case WorkspaceSection::remotes:
            if (m_remotes.empty()) {
                loadRemotes();
            } else {
                // The first remote is the fallback. With origin and upstream listed, a selection
                // of upstream is kept, while a selected name no longer in the list gives origin.
                QString name = textOf(m_remotes.front().displayName);
                for (const bindings::RemoteInfo& remote : m_remotes) {
                    if (m_selectedRemoteName &&
                        textOf(remote.displayName) == *m_selectedRemoteName) {
                        name = *m_selectedRemoteName;
                        break;
                    }
                }
                assignSelectedRemoteName(name);
                assignStatusMessage(LocalizedText::statusRemoteSelected(name));
            }
            break;
        case WorkspaceSection::tags:
            if (m_tags.empty()) {
                loadTags();
            } else {
                std::optional<bindings::TagInfo> tag = selectedTag();
                // Selecting the current tag again keeps the selection; front() is reached only
                // with a list that is not empty.
                selectTag(tag ? tag : std::optional<bindings::TagInfo>(m_tags.value().front()));
            }
            break;
        case WorkspaceSection::stashes:
            if (m_stashes.empty()) {
                loadStashes();
            } else {
                std::optional<bindings::StashEntry> stash = selectedStash();
                // As with tags, the selected stash is kept and the first one stands in when there
                // is none.
                loadStashDetail(
                    stash ? stash : std::optional<bindings::StashEntry>(m_stashes.front()), false);
            }
            break;
        case WorkspaceSection::worktrees:
            if (m_worktrees.empty()) {
                loadWorktrees(false);
            } else {
                assignStatusMessage(LocalizedText::statusLoadedWorktrees(
                    static_cast<std::int64_t>(m_worktrees.size())));
            }
            break;
        case WorkspaceSection::submodules:
            if (m_submodules.empty()) {
                loadSubmodules();
            } else {
                assignStatusMessage(LocalizedText::statusLoadedSubmodules(
                    static_cast<std::int64_t>(m_submodules.size())));
            }
            break;
        case WorkspaceSection::lfs:
            if (!m_lfsStatus) {
                loadLfsStatus();
            } else {
                assignStatusMessage(m_lfsStatus->capability.available
                                        ? LocalizedText::lfsReady()
                                        : LocalizedText::lfsUnavailable());
            }
            break;
        case WorkspaceSection::reflog:
            // A loaded reflog counts as present even with no entries. The lists above are tested
            // with empty() instead, so an empty one is requested again on every switch to its
            // section.
            if (m_reflogState) {
                assignStatusMessage(LocalizedText::statusLoadedReflog(
                    static_cast<std::int64_t>(m_reflogState->entries.size())));
            } else {
                loadReflog();
            }
            break;
    }
}

void RepositoryStore::focusCommitEditor() {
    if (m_detectedGitRuntimeState.state() != client::GitRuntimeState::Case::ready || m_isOpening ||
        m_isMutating || !m_repositoryInfo || m_repositoryInfo->isBare) {
        return;
    }
    selectWorkspaceSection(WorkspaceSection::fileStatus);
    // The number changes on each call, so a repeated request still registers as a change when file
    // status was already the shown section.
    assignCommitEditorFocusRevision(m_commitEditorFocusRevision + 1);
}

}  // namespace corvane::store
