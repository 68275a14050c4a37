/*
 * Copies records between the core's types and the interface's, field by field: from_core for what
 * the application is shown, to_core for the options and choices it sends back. Plain values pass
 * unchanged, while nested records, lists and enumerations go through further overloads of the same
 * two names. The main thing added on the way out is display text, made or taken from a name beside
 * the name itself. Sources are taken by const reference and copied from, so a record does not
 * depend on the core object once it is built. Options are not validated here.
 */
#include "interface/records_from_core.h"

#include "base/text.h"

namespace corvane::core::interface {

// References, sync and the repository.

// The names go back to git as git's bytes; beside each, the text it is shown by.
BranchInfo from_core(const refs::BranchInfo& branch) {
    // Stays empty when the branch has no upstream, so the name and its display text are either
    // both present or both absent.
    std::optional<std::string> upstream_display_name;
    if (branch.upstream) {
        upstream_display_name = text::ShownName(*branch.upstream).text();
    }
    // The names change roles here: the core's full_name goes into reference untouched, while the
    // record's full_name is the shown form. Code that names the branch to git has to use
    // reference.
    return {
        .full_name = text::ShownName(branch.full_name).text(),
        .reference = branch.full_name,
        .name = branch.name,
        .display_name = branch.display_name.text(),
        .oid = branch.oid,
        .is_head = branch.is_head,
        .upstream = branch.upstream,
        .upstream_display_name = std::move(upstream_display_name),
        .ahead = branch.ahead,
        .behind = branch.behind,
        .upstream_gone = branch.upstream_gone,
        .is_merged = branch.is_merged,
    };
}

RemoteBranchInfo from_core(const refs::RemoteBranchInfo& branch) {
    // The full name, the remote and the branch name each cross twice, once as they are and once
    // through ShownName. The shown forms are made here, whereas a local branch already brings its
    // display_name along.
    return {
        .full_name = text::ShownName(branch.full_name).text(),
        .reference = branch.full_name,
        .remote = branch.remote,
        .remote_display_name = text::ShownName(branch.remote).text(),
        .name = branch.name,
        .display_name = text::ShownName(branch.name).text(),
        .oid = branch.oid,
    };
}

TagInfo from_core(const history::TagInfo& tag) {
    // Unlike a branch, a tag gets no reference field: full_name is already decoded text, so name
    // is the one that keeps the core's value.
    return {
        .full_name = text::decode_escaped(tag.full_name),
        .name = tag.name,
        .display_name = tag.display_name.text(),
        .oid = tag.oid,
        .target_oid = tag.target_oid,
        .target_type = tag.target_type,
        .kind = from_core(tag.kind),
        .message = tag.message,
        .created_at = tag.created_at,
    };
}

// The index and reference are positions, which git renumbers: after stash@{0} is dropped, the old
// stash@{1} becomes stash@{0}. The oid crosses too and stays with the same stash.
StashEntry from_core(const repository::StashEntry& entry) {
    return {
        .reference = entry.reference,
        .index = entry.index,
        .oid = entry.oid,
        .branch = entry.branch,
        .message = entry.message,
        .created_at = entry.created_at,
    };
}

// Whether the display path loses something is the core's verdict, copied and not worked out again,
// so path remains the field that identifies the file.
StashFile from_core(const repository::StashFile& file) {
    return {
        .path = file.path,
        .display_path = file.display_path,
        .is_lossy_display = file.is_lossy_display,
    };
}

StashDetail from_core(const repository::StashDetail& detail) {
    return {.files = from_core(detail.files), .diff = from_core(detail.diff)};
}

// Git lets a remote push to a different address than it fetches from, so the two URLs are kept as
// separate fields.
RemoteInfo from_core(const refs::RemoteInfo& remote) {
    return {.name = remote.name,
            .display_name = remote.display_name.text(),
            .fetch_url = remote.fetch_url,
            .push_url = remote.push_url};
}

SyncConfiguration from_core(const sync::SyncConfiguration& configuration) {
    // Follows the same rule as a branch's upstream: without an upstream branch there is no display
    // text either, and not an empty string.
    std::optional<std::string> upstream_branch_display_name;
    if (configuration.upstream_branch) {
        upstream_branch_display_name = text::ShownName(*configuration.upstream_branch).text();
    }
    // The current branch has no such test, so its display name is made for whatever value the core
    // holds.
    return {
        .remotes = from_core(configuration.remotes),
        .current_branch = configuration.current_branch,
        .current_branch_display_name = text::ShownName(configuration.current_branch).text(),
        .upstream_remote = configuration.upstream_remote,
        .upstream_branch = configuration.upstream_branch,
        .upstream_branch_display_name = std::move(upstream_branch_display_name),
        .default_pull_strategy = from_core(configuration.default_pull_strategy),
        .has_submodules = configuration.has_submodules,
    };
}

// The byte count is copied from the core and not measured from output here, so it must not be
// replaced by the length of the text.
SyncProgress from_core(const sync::SyncProgress& progress) {
    return {
        .operation_id = progress.operation_id,
        .kind = from_core(progress.kind),
        .status = from_core(progress.status),
        .command = progress.command,
        .phase = progress.phase,
        .percent = progress.percent,
        .output = progress.output,
        .output_bytes = progress.output_bytes,
    };
}

// The request_id passes unchanged, so that an answer can be tied to the prompt it belongs to.
AskPassRequest from_core(const askpass::AskPassRequest& request) {
    return {
        .request_id = request.request_id,
        .prompt_kind = from_core(request.prompt_kind),
        .prompt = request.prompt,
    };
}

// The trailing underscores are needed because stdout and stderr are macros in the C library and
// cannot be relied on as field names.
GitCommandLogEntry from_core(const command_log::StoredGitCommandLogEntry& entry) {
    return {
        .id = entry.id,
        .source = entry.source,
        .display_command = entry.display_command,
        .started_at_milliseconds = entry.started_at_milliseconds,
        .duration_milliseconds = entry.duration_milliseconds,
        .exit_code = entry.exit_code,
        .outcome = from_core(entry.outcome),
        .stdout_ = entry.stdout_text,
        .stderr_ = entry.stderr_text,
        .stdout_bytes = entry.stdout_bytes,
        .stderr_bytes = entry.stderr_bytes,
    };
}

// Matches SyncProgress apart from the kind, which a clone does not carry.
CloneProgress from_core(const bootstrap::CloneProgress& progress) {
    return {
        .operation_id = progress.operation_id,
        .status = from_core(progress.status),
        .command = progress.command,
        .phase = progress.phase,
        .percent = progress.percent,
        .output = progress.output,
        .output_bytes = progress.output_bytes,
    };
}

// Compatibility is taken from the core and not found by comparing the two versions here. Compared
// as text, 2.10 would sort before 2.9.
GitRuntimeInfo from_core(const runtime::GitRuntimeInfo& info) {
    return {
        .executable = info.executable,
        .version = info.version,
        .minimum_version = info.minimum_version,
        .is_compatible = info.is_compatible,
    };
}

// In a linked worktree git_directory and common_directory differ: the first belongs to that
// worktree, the second is shared by the whole repository. Neither can stand in for the other.
RepositoryInfo from_core(const repository::RepositoryInfo& info) {
    return {
        .requested_path = info.requested_path,
        .root_path = info.root_path,
        .worktree_root = info.worktree_root,
        .git_directory = info.git_directory,
        .common_directory = info.common_directory,
        .is_bare = info.is_bare,
        .is_linked_worktree = info.is_linked_worktree,
        .git_version = info.git_version,
    };
}

// The kind and the message are passed on independently; neither is adjusted to fit the other.
history::TagCreateOptions to_core(const TagCreateOptions& options) {
    return {
        .name = options.name,
        .target_oid = options.target_oid,
        .kind = to_core(options.kind),
        .message = options.message,
    };
}

// The mode and include_untracked are separate choices, and both must reach the core for the stash
// to cover what was asked.
repository::StashCreateOptions to_core(const StashCreateOptions& options) {
    return {
        .mode = to_core(options.mode),
        .include_untracked = options.include_untracked,
        .message = options.message,
    };
}

refs::RemoteCreateOptions to_core(const RemoteCreateOptions& options) {
    return {.name = options.name, .fetch_url = options.fetch_url, .push_url = options.push_url};
}

// If both remote and all_remotes are set, both are handed on; no precedence is decided at this
// point.
sync::FetchOptions to_core(const FetchOptions& options) {
    return {
        .remote = options.remote,
        .all_remotes = options.all_remotes,
        .prune = options.prune,
        .tags = options.tags,
    };
}

sync::PullOptions to_core(const PullOptions& options) {
    return {
        .remote = options.remote,
        .branch = options.branch,
        .strategy = to_core(options.strategy),
    };
}

// The lease flag and expected_remote_oid belong together: git's lease lets a forced push through
// when the remote branch is still at the expected commit. Losing the oid on the way would change
// what the push is checked against.
sync::PushOptions to_core(const PushOptions& options) {
    return {
        .remote = options.remote,
        .source_branch = options.source_branch,
        .destination_branch = options.destination_branch,
        .set_upstream = options.set_upstream,
        .push_tags = options.push_tags,
        .force_with_lease = options.force_with_lease,
        .expected_remote_oid = options.expected_remote_oid,
    };
}

// The depth goes through as given, without a default or a range check.
bootstrap::CloneOptions to_core(const CloneOptions& options) {
    return {
        .source_url = options.source_url,
        .destination_path = options.destination_path,
        .branch = options.branch,
        .depth = options.depth,
        .recurse_submodules = options.recurse_submodules,
    };
}

// Operations in progress, worktrees, submodules and LFS.

OperationState from_core(const repository::OperationState& state) {
    // What can be continued, skipped or aborted comes from the core's flags and is not derived
    // from the kind, so the application need not know the rules of each operation.
    return {
        .kind = from_core(state.kind),
        .conflicts = from_core(state.conflicts),
        .source_ref = state.source_ref,
        .target_ref = state.target_ref,
        .current_step = state.current_step,
        .total_steps = state.total_steps,
        .supports_continue = state.supports_continue,
        .supports_skip = state.supports_skip,
        .supports_abort = state.supports_abort,
    };
}

ConflictFile from_core(const repository::ConflictFile& file) {
    return {
        .path = file.path,
        .display_path = file.display_path,
        .kind = from_core(file.kind),
    };
}

// The branch under its display name, as for a branch listing.
WorktreeInfo from_core(const worktree::WorktreeInfo& worktree) {
    // The branch field receives branch_display, so it is text for showing and not a name to hand
    // back to git.
    return {
        .path = worktree.path,
        .display_path = worktree.display_path,
        .is_lossy_display = worktree.is_lossy_display,
        .head_oid = worktree.head_oid,
        .branch = worktree.branch_display,
        .is_bare = worktree.is_bare,
        .is_detached = worktree.is_detached,
        .is_locked = worktree.is_locked,
        .is_prunable = worktree.is_prunable,
        .is_current = worktree.is_current,
    };
}

// The display name comes ready from the core, and the problem text crosses next to the state
// without influencing it.
SubmoduleInfo from_core(const repository::submodule_management::SubmoduleInfo& submodule) {
    return {
        .name = submodule.name,
        .display_name = submodule.display_name.text(),
        .path = submodule.path,
        .display_path = submodule.display_path,
        .is_lossy_display = submodule.is_lossy_display,
        .url = submodule.url,
        .branch = submodule.branch,
        .head_oid = submodule.head_oid,
        .state = from_core(submodule.state),
        .problem = submodule.problem,
    };
}

// The application gets this record and can send it back through to_core, so both functions have to
// cover the same fields. The oids stay separate because the parent's HEAD, its index and the
// submodule's worktree can each be at a different commit.
SubmoduleDetails from_core(const repository::submodule_management::SubmoduleDetails& details) {
    return {
        .path = details.path,
        .url = details.url,
        .repository_path = details.repository_path,
        .parent_head_oid = details.parent_head_oid,
        .head_gitlink_oid = details.head_gitlink_oid,
        .index_oid = details.index_oid,
        .worktree_oid = details.worktree_oid,
        .old_oid = details.old_oid,
        .new_oid = details.new_oid,
        .scope = from_core(details.scope),
        .has_local_changes = details.has_local_changes,
        .objects_available = details.objects_available,
        .commits = from_core(details.commits),
        .commits_truncated = details.commits_truncated,
        .remote_status = from_core(details.remote_status),
        .unpublished_count = details.unpublished_count,
    };
}

SubmoduleCommit from_core(const repository::SubmoduleCommit& commit) {
    return {.oid = commit.oid, .subject = commit.subject, .added = commit.added};
}

// The files are converted whatever the capability says; an unavailable LFS does not clear the list
// here.
LfsStatus from_core(const repository::LfsStatus& status) {
    return {.capability = from_core(status.capability), .files = from_core(status.files)};
}

LfsCapability from_core(const repository::LfsCapability& capability) {
    return {
        .available = capability.available,
        .version = capability.version,
        .configured = capability.configured,
    };
}

LfsFileStatus from_core(const repository::LfsFileStatus& file) {
    return {
        .path = file.path,
        .display_path = file.display_path,
        .is_lossy_display = file.is_lossy_display,
        .index_status = file.index_status,
        .worktree_status = file.worktree_status,
    };
}

// Git works through a rebase list from top to bottom, so the items have to reach the core in the
// order the application gave them.
repository::InteractiveRebaseOptions to_core(const InteractiveRebaseOptions& options) {
    return {.base_oid = options.base_oid, .items = to_core(options.items)};
}

// The message is handed on for any action, Pick and Drop included, and no action is changed
// because of it.
repository::InteractiveRebaseItem to_core(const InteractiveRebaseItem& item) {
    return {.oid = item.oid, .action = to_core(item.action), .message = item.message};
}

// Naming a new branch and detaching are both passed on as set, without one overriding the other.
worktree::WorktreeCreateOptions to_core(const WorktreeCreateOptions& options) {
    return {
        .path = options.path,
        .start_point = options.start_point,
        .new_branch = options.new_branch,
        .detach = options.detach,
        .track = options.track,
    };
}

repository::submodule_management::SubmoduleAddOptions to_core(const SubmoduleAddOptions& options) {
    return {.url = options.url, .path = options.path, .branch = options.branch};
}

// The way back for the details sent out above. A field added to just one of the two functions
// would be left at its default on the other leg and lose its value on the round trip. For example,
// index_to_worktree leaves as IndexToWorktree and is restored here through to_core.
repository::submodule_management::SubmoduleDetails to_core(const SubmoduleDetails& details) {
    return {
        .path = details.path,
        .url = details.url,
        .repository_path = details.repository_path,
        .parent_head_oid = details.parent_head_oid,
        .head_gitlink_oid = details.head_gitlink_oid,
        .index_oid = details.index_oid,
        .worktree_oid = details.worktree_oid,
        .old_oid = details.old_oid,
        .new_oid = details.new_oid,
        .scope = to_core(details.scope),
        .has_local_changes = details.has_local_changes,
        .objects_available = details.objects_available,
        .commits = to_core(details.commits),
        .commits_truncated = details.commits_truncated,
        .remote_status = to_core(details.remote_status),
        .unpublished_count = details.unpublished_count,
    };
}

// Copies the same three fields as its from_core counterpart, including added, which is the flag
// that separates commits gained from the others in a comparison.
repository::SubmoduleCommit to_core(const SubmoduleCommit& commit) {
    return {.oid = commit.oid, .subject = commit.subject, .added = commit.added};
}

}  // namespace corvane::core::interface
