#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "changes/conflict_document.h"
#include "changes/diff.h"
#include "changes/discard_preparation.h"
#include "changes/file_discard.h"
#include "changes/ignore.h"
#include "changes/operation_state.h"
#include "changes/patch.h"
#include "changes/status.h"
#include "git/askpass.h"
#include "git/command.h"
#include "git/command_log.h"
#include "git/command_stop.h"
#include "git/command_stream.h"
#include "git/error.h"
#include "git/program_guard.h"
#include "git/status_request.h"
#include "history/command_log_listing.h"
#include "history/commit_tree.h"
#include "history/file_finder.h"
#include "history/file_history.h"
#include "history/history.h"
#include "history/reflog.h"
#include "history/revision_reading.h"
#include "history/tag_records.h"
#include "repository/commit.h"
#include "repository/discovery.h"
#include "repository/external_tool.h"
#include "repository/file_preview.h"
#include "repository/lfs.h"
#include "repository/operation_frame.h"
#include "repository/refs.h"
#include "repository/stash.h"
#include "repository/submodule_management.h"
#include "repository/sync.h"
#include "repository/worktree.h"
#include "repository/write_activity.h"

namespace corvane::core::repository {

// The identity of an open repository as the interface reports it; paths as lossy UTF-8 text.
struct RepositoryInfo {
    std::string requested_path;
    std::string root_path;
    std::optional<std::string> worktree_root;
    std::string git_directory;
    std::string common_directory;
    bool is_bare = false;
    bool is_linked_worktree = false;
    std::string git_version;
    bool operator==(const RepositoryInfo&) const = default;
};

// The commit a cherry-pick or revert applies or undoes; a merge commit names the parent to
// diff against.
struct HistoryCommitOperationOptions {
    std::string oid;
    std::optional<std::uint32_t> mainline_parent;
    bool operator==(const HistoryCommitOperationOptions&) const = default;
};

enum class ResetMode { soft, mixed, hard };

// Why undo or redo cannot move the branch now.
enum class UndoRefusal {
    // The working tree or the operation in progress would be overwritten by the hard reset.
    operation_in_progress,
    untracked_files,
    local_changes,
    // The branch's reflog holds no earlier position.
    no_earlier_position,
    // HEAD's newest event is a switch: its previous position is another branch's commit.
    switched_branches,
    // HEAD's newest event did not move the branch (a stash, a reset to the commit it was at):
    // the branch's previous position lies before an event that undo would pass over.
    not_a_branch_move,
    // No undo to redo.
    nothing_to_redo,
    // HEAD moved after the undo, even if back to the same commit.
    moved_since_undo,
    // The undo moved another branch.
    other_branch,
};

// HEAD's reflog, newest first, with what undo and redo can do now. The redo oid is the commit the
// last undo left, reported while its reference exists. Undo and redo go by the current branch's
// own reflog, which after a rebase differs from HEAD's: the current oid is its newest position
// (the current position undo and redo expect) and the undo target its previous one. Undo is
// offered only while HEAD's newest event is the branch's newest move, redo only while it is the
// undo itself; a refusal says why.
struct ReflogState {
    std::vector<reflog::ReflogEntry> entries;
    std::optional<std::string> redo_oid;
    bool can_undo = false;
    bool can_redo = false;
    std::optional<std::string> current_oid;
    std::optional<std::string> undo_target_oid;
    std::optional<UndoRefusal> undo_refusal;
    std::optional<UndoRefusal> redo_refusal;
    bool operator==(const ReflogState&) const = default;
};

enum class ConflictResolution { ours, theirs, both, mark_resolved };

enum class InteractiveRebaseAction { pick, reword, squash, fixup, drop };

// One commit of an interactive rebase plan; the message is a reworded commit's new one.
struct InteractiveRebaseItem {
    std::string oid;
    InteractiveRebaseAction action = InteractiveRebaseAction::pick;
    std::optional<std::string> message;
    bool operator==(const InteractiveRebaseItem&) const = default;
};

// The commits after the base in their new order, oldest first.
struct InteractiveRebaseOptions {
    std::string base_oid;
    std::vector<InteractiveRebaseItem> items;
    bool operator==(const InteractiveRebaseOptions&) const = default;
};

// A value behind its own mutex.
template <class T>
struct Guarded {
    std::mutex mutex;
    T value{};
};

// Where a fast-forward takes its commit from: the local reference the fetch writes (a
// remote-tracking branch or FETCH_HEAD), the remote ("." for a local upstream) and the branch's
// full name there.
struct FastForwardTarget {
    std::string tracking_ref;
    std::string remote;
    std::string remote_ref;
    bool operator==(const FastForwardTarget&) const = default;
};

// A target as read, with the commit its tracking ref held then; none when the tracking ref is
// FETCH_HEAD or did not exist.
struct ResolvedFastForwardTarget {
    FastForwardTarget target;
    std::optional<std::string> tracking_oid;
};

// The remote branch a fast-forward-only pull takes instead of the configured upstream.
struct PullTarget {
    std::string remote;
    std::string branch;
    bool operator==(const PullTarget&) const = default;
};

// What a repair of the index did.
struct IndexRepairReport {
    bool removed_stale_lock = false;
    bool rebuilt_index = false;
    bool operator==(const IndexRepairReport&) const = default;
};

// What a restart of git's file-system monitor daemon found and left.
struct FsmonitorRestartReport {
    bool was_enabled = false;
    bool cleared_stale_ipc = false;
    bool daemon_watching = false;
    bool operator==(const FsmonitorRestartReport&) const = default;
};

class Repository;

// Holds the session write lock and counts as a running write until it is destroyed.
class RepositoryWriteGuard {
  public:
    explicit RepositoryWriteGuard(Repository& repository);
    ~RepositoryWriteGuard();
    RepositoryWriteGuard(const RepositoryWriteGuard&) = delete;
    RepositoryWriteGuard& operator=(const RepositoryWriteGuard&) = delete;

    // Whether the calling thread holds the write lock of `repository`.
    static bool held_by_this_thread(const Repository& repository);

  private:
    const Repository* m_previous_writer;
    // Destroyed in reverse order: the lock is released before the write stops counting.
    write_activity::WriteActivityScope m_activity;
    std::unique_lock<std::mutex> m_lock;
};

// The core's state of one open repository, shared by every operation of its session. The
// identity and the runner never change after open; every other part sits behind its own mutex.
// Mutating operations begin with lock_for_write() and hold the guard until they return.
//
// Operations of the features are members declared below in groups, each group defined in its
// own source file (repository_<feature>.cpp); add new groups the same way.
class Repository : public std::enable_shared_from_this<Repository> {
  public:
    // Opening. The folder may be a worktree's top level or any folder below it, the folder of a
    // bare repository, or a symbolic link to one of these.
    static Result<std::shared_ptr<Repository>> open_with_runner(
        const std::filesystem::path& requested_path, command::GitCommandRunner runner);
    static Result<std::shared_ptr<Repository>> open_with_default_runner(
        const std::filesystem::path& requested_path);
    // For a repository that was just cloned or initialized with the given git.
    static Result<std::shared_ptr<Repository>> open_with_runner_at_path(
        std::filesystem::path requested_path, const std::filesystem::path& git_executable);

    Repository(const Repository&) = delete;
    Repository& operator=(const Repository&) = delete;
    // Stops the session's background work and waits for it (repository.cpp).
    ~Repository();

    // Identity, fixed at open (repository.cpp).
    const std::filesystem::path& requested_path() const { return m_requested_path; }
    const std::filesystem::path& root_path() const { return m_root_path; }
    const std::filesystem::path& git_dir() const { return m_git_dir; }
    const std::filesystem::path& common_dir() const { return m_common_dir; }
    const std::string& git_version() const { return m_git_version; }
    const command::GitCommandRunner& runner() const { return m_runner; }
    bool is_bare() const { return m_is_bare; }
    bool is_linked_worktree() const { return m_is_linked_worktree; }
    RepositoryInfo info() const;

    // The frame of every mutating operation (repository.cpp): counts the write from before it
    // waits for the session write lock until after it released it, on every path.
    RepositoryWriteGuard lock_for_write();

    // The command log of the session's runner, newest first (repository.cpp).
    std::vector<command_log::StoredGitCommandLogEntry> command_log() const;
    // The log keeps no unmasked copy of git's texts, so this view shows secrets masked too.
    std::vector<command_log::StoredGitCommandLogEntry> sensitive_command_log() const;
    void clear_command_log();
    std::uint64_t command_log_revision() const;
    // The log as the application lists it, oldest first, masked like both views above
    // (command_log.cpp).
    std::vector<command_log::GitCommandLogEntry> command_log_listing() const;

    // Argument checks that ask git itself, for names a mutating operation passes on
    // (repository_validation.cpp).
    Result<void> check_revision(std::string_view revision) const;
    Result<void> check_commit_id(std::string_view object_id) const;
    Result<void> check_branch_name(std::string_view name) const;
    Result<void> check_remote_name(std::string_view name) const;
    // The object id a revision or reference name resolves to, or nothing when it does not.
    Result<std::optional<std::string>> resolve_name(std::string_view name) const;

    // Sync operations: fetch, pull, push and the other remote commands that run under a sync
    // operation id (repository_sync.cpp). A remote operation runs each git command through
    // run_sync_command inside its write frame, settles the record with sync::finish_progress
    // after closing the broker, and ends with finish_sync_operation.
    Result<std::uint64_t> begin_sync(sync::SyncOperationKind kind);
    // One git run of the operation with its progress observed; the record is not settled.
    // Without `prompts_answered`, a question for credentials fails at once instead of going to
    // the broker: for runs whose operation has nowhere to show it.
    Result<command::CommandOutput> run_sync_command(std::uint64_t operation_id,
                                                    sync::SyncOperationKind kind,
                                                    std::vector<std::string> arguments,
                                                    bool prompts_answered = true);
    void close_sync_broker(std::uint64_t operation_id);
    bool cancel_sync(std::uint64_t operation_id);
    Result<sync::SyncProgress> sync_progress(std::uint64_t operation_id);
    std::vector<askpass::AskPassRequest> askpass_requests(std::uint64_t operation_id);
    Result<void> respond_askpass(std::uint64_t operation_id, std::string_view request_id,
                                 std::string_view response);
    Result<void> configure_askpass_helper(std::string_view path);

    // Branches and worktrees (repository_branches.cpp). A branch starts from HEAD, a full
    // commit id or a configured remote-tracking branch.
    Result<std::vector<refs::BranchInfo>> local_branches() const;
    Result<void> create_branch_with_tracking(std::string_view name,
                                             std::optional<std::string_view> start_point,
                                             bool checkout, bool track);
    Result<void> rename_branch(std::string_view old_name, std::string_view new_name);
    Result<void> delete_branch(std::string_view name, bool force);
    // The full name of the one configured remote-tracking branch that the start point names.
    Result<std::string> resolve_tracking_start_point(std::string_view start_point) const;
    Result<std::vector<worktree::WorktreeInfo>> worktrees() const;
    // Every branch a worktree holds, in git's order of the worktrees.
    Result<std::vector<worktree::HeldBranch>> held_branches() const;
    // Refuses a branch that any worktree, this one included, has checked out, or is rebasing
    // or bisecting.
    Result<void> ensure_branch_not_checked_out(std::string_view name) const;

    // Remotes and the sync dialog's configuration (repository_remotes.cpp). An edit names the
    // URLs of the remote the user saw, as listed (unmasked), and is refused when the remote
    // changed since.
    Result<std::vector<refs::RemoteInfo>> remotes() const;
    // The configured remotes' names in git's order, from one git run.
    Result<std::vector<std::string>> remote_names() const;
    Result<refs::RemoteInfo> remote_info(std::string_view name) const;
    Result<std::vector<refs::RemoteBranchInfo>> remote_branches() const;
    Result<refs::RemoteInfo> create_remote(const refs::RemoteCreateOptions& options);
    Result<refs::RemoteInfo> rename_remote(std::string_view name,
                                           std::string_view expected_fetch_url,
                                           std::string_view expected_push_url,
                                           std::string_view new_name);
    Result<void> delete_remote(std::string_view name, std::string_view expected_fetch_url,
                               std::string_view expected_push_url);
    Result<refs::RemoteInfo> set_remote_fetch_url(std::string_view name,
                                                  std::string_view expected_fetch_url,
                                                  std::string_view expected_push_url,
                                                  std::string_view new_url);
    // Without a URL the separate push URL is removed and pushes use the fetch URL again.
    Result<refs::RemoteInfo> set_remote_push_url(std::string_view name,
                                                 std::string_view expected_fetch_url,
                                                 std::string_view expected_push_url,
                                                 std::optional<std::string_view> new_url);
    Result<void> ensure_remote_configured(std::string_view name) const;
    Result<void> ensure_remote_name_available(std::string_view name,
                                              std::optional<std::string_view> current_name) const;
    Result<void> ensure_remote_unchanged(std::string_view name, std::string_view expected_fetch_url,
                                         std::string_view expected_push_url) const;
    // One configuration value; absent when the key is not set or empty.
    Result<std::optional<std::string>> config_value(std::string_view key) const;
    Result<sync::SyncConfiguration> sync_configuration() const;

    // Fetch, pull, push, the fast-forward of a branch and the deletion of a remote branch
    // (repository_network.cpp); each runs under an id from begin_sync of the kind it needs
    // (fast_forward_branch: fetch; delete_remote_branch_guarded: push) and settles its record.
    Result<void> fetch(std::uint64_t operation_id, const sync::FetchOptions& options);
    Result<void> pull(std::uint64_t operation_id, const sync::PullOptions& options);
    Result<void> push(std::uint64_t operation_id, const sync::PushOptions& options);
    // Moves the branch to its upstream's commit only when that is a fast-forward from
    // `expected_oid`, the commit the user saw the branch at.
    Result<void> fast_forward_branch(std::uint64_t operation_id, std::string_view name,
                                     std::string_view expected_oid);
    // Deletes the remote's branch only while it is still at `expected_oid`.
    Result<void> delete_remote_branch_guarded(std::uint64_t operation_id, std::string_view name,
                                              std::string_view expected_oid,
                                              std::string_view remote,
                                              std::optional<std::string_view> local_branch);
    // One git run of a begun operation in the write frame, settling its record afterwards.
    // With a branch, refused while any worktree has that branch checked out.
    Result<void> perform_sync_command(std::uint64_t operation_id, sync::SyncOperationKind kind,
                                      std::vector<std::string> arguments,
                                      std::optional<std::string_view> branch,
                                      bool prompts_answered = true);
    // Runs `move` with the operation running, the write lock held and the index free, then
    // settles the operation.
    Result<void> fast_forward_framed(std::uint64_t operation_id, sync::SyncOperationKind kind,
                                     const std::function<Result<void>()>& move);
    // The caller holds the write lock. A pull target replaces the configured upstream and
    // requires the branch to be the current one; a pull has checked its remote and its branch
    // name already, and passes the worktrees it listed to find the current branch.
    Result<void> fast_forward_to_upstream(
        std::uint64_t operation_id, sync::SyncOperationKind kind, std::string_view name,
        std::string_view expected_oid, const std::optional<PullTarget>& pull_target,
        std::optional<std::vector<worktree::HeldBranch>> listed_worktrees);
    Result<ResolvedFastForwardTarget> resolve_fast_forward_target(
        std::string_view name, std::string_view expected_oid,
        const std::optional<PullTarget>& pull_target) const;
    Result<void> validate_upstream_reference(std::string_view reference) const;
    // A failed pull that left a merge or rebase with conflicts says so and names the files.
    GitCoreError stopped_on_conflicts(GitCoreError error);
    // The fetch refspecs of every configured remote.
    Result<std::vector<refs::FetchMapping>> fetch_mappings() const;
    // Whether the branch is checked out in this worktree; refused when another has it.
    Result<bool> check_fast_forward_worktree(std::string_view name, bool must_be_current) const;
    // Commits (repository_commit.cpp): a long operation with an id, progress and cancellation.
    // begin_commit, commit_progress and cancel_commit take neither the write lock nor the
    // write-activity count.
    Result<std::uint64_t> begin_commit();
    // Commits the staged changes with the message on standard input; returns the new HEAD's
    // abbreviated id.
    Result<std::string> commit_with_options_progress(std::uint64_t operation_id,
                                                     const commit::CommitOptions& options);
    Result<std::string> commit_with_progress(std::uint64_t operation_id,
                                             const std::string& message);
    Result<std::string> commit(const std::string& message);
    Result<commit::CommitProgress> commit_progress(std::uint64_t operation_id) const;
    bool cancel_commit(std::uint64_t operation_id);
    // The identity, template and HEAD message the commit composer starts from.
    Result<commit::CommitConfiguration> commit_configuration() const;
    // Writes user.name and user.email to the repository's own configuration.
    Result<commit::CommitConfiguration> set_commit_identity(std::string_view name,
                                                            std::string_view email);

    // History (repository_history.cpp). One reader per session continues one git log from page
    // to page; its slot is held for a whole page read, the cancellation slot only briefly, so
    // that cancel_history can stop a page that another thread reads.
    Result<history::HistoryPage> history_page(std::uint32_t page_size, bool restart);
    Result<history::HistoryPage> history_page_filtered(std::uint32_t page_size, bool restart,
                                                       const history::HistoryQuery& query);
    bool cancel_history();
    // Reflog entries, newest first: HEAD's, or those of every reference of this worktree
    // (reflog.cpp). An unborn HEAD has none.
    Result<std::vector<reflog::ReflogEntry>> reflog_entries(std::uint32_t limit,
                                                            bool all_references) const;
    Result<history::CommitDetail> commit_detail(std::string_view oid) const;
    // Cancels and forgets the history read, for operations that move references.
    void reset_cached_state();

    // Status and the operation in progress (repository_status.cpp). Reads: they take neither
    // the write lock nor count as a write.
    Result<status::StatusSnapshot> status();
    Result<RepositoryState> status_and_operation_state();
    Result<std::optional<OperationState>> operation_state();
    // Cancels every status read in flight; true when one of them was not cancelled before. The
    // reads a mutation makes while it holds the write lock are its own and are left to it. For a
    // session that is closed: a read that someone may stop alone is begun with an id instead.
    bool cancel_status();
    // A status and operation-state read that a stop addressed to its id ends, and nothing else:
    // stopping a refresh must not end the reads of a change the user asked for beside it. A stop
    // that comes before the read runs ends it at its start.
    std::uint64_t begin_state_read();
    Result<RepositoryState> state_read(std::uint64_t operation_id);
    bool cancel_state_read(std::uint64_t operation_id);
    // The operation in progress, refused unless it is of the kind the user saw.
    Result<OperationState> require_operation_kind(OperationKind expected);
    // Continue, skip or abort the operation in progress, refused unless it is of the expected
    // kind; the operation state afterwards, absent when it ended. A step that stops on new
    // conflicts is a success that returns the new state.
    Result<std::optional<OperationState>> continue_operation(OperationKind expected);
    Result<std::optional<OperationState>> skip_operation(OperationKind expected);
    Result<std::optional<OperationState>> abort_operation(OperationKind expected);
    Result<std::optional<OperationState>> run_sequence_command(OperationKind expected,
                                                               SequenceAction action);

    // Replaying, undoing and integrating history (operations/rewriting.cpp). A cherry-pick,
    // revert, merge or rebase that stops on conflicts succeeds and leaves its operation in
    // progress.
    Result<void> cherry_pick(const HistoryCommitOperationOptions& options);
    Result<void> revert(const HistoryCommitOperationOptions& options);
    // Refused unless HEAD is still at `expected_head_oid` on `expected_branch`, the commit and
    // the branch the user saw (the branch as the status names it, "(detached)" without one).
    Result<void> reset(std::string_view oid, ResetMode mode, std::string_view expected_head_oid,
                       std::string_view expected_branch);
    Result<void> merge_into_head(std::string_view revision);
    Result<void> rebase_onto(std::string_view revision);
    // True when the failure is git stopping on conflicts that left an operation of the kind in
    // progress.
    bool stopped_with_conflicts(const GitCoreError& failure, OperationKind kind);

    // The reflog page and one-step undo and redo of HEAD (operations/undo.cpp). Undo and redo
    // move the current branch along its own reflog and carry the positions the user saw.
    Result<ReflogState> reflog_state(std::uint32_t limit);
    Result<ReflogState> undo_head(std::string_view expected_current_oid,
                                  std::string_view target_oid);
    Result<ReflogState> redo_head(std::string_view expected_current_oid,
                                  std::string_view target_oid);

    // Resolving one conflicted file of the operation in progress (operations/conflicts.cpp);
    // refused unless the operation is of the expected kind and still lists the path. Returns the
    // state afterwards.
    // The working file must still be as `expected_working_file_hash` (the conflict document's)
    // says, else StaleConflictResult.
    Result<OperationState> resolve_conflict(
        OperationKind expected_kind, std::string_view path, ConflictResolution resolution,
        const std::optional<std::string>& expected_working_file_hash);
    // The built-in editor's document of one conflicted file (operations/conflict_documents.cpp);
    // a read that takes no lock.
    Result<conflict_document::ConflictDocument> conflict_document(OperationKind expected_kind,
                                                                  std::string_view path);
    // Writes the edited result with the file's line endings and stages it, refused when the
    // file no longer holds `expected_result`, the text the editor opened. A failed staging puts
    // the previous file back.
    Result<OperationState> save_conflict_result(OperationKind expected_kind, std::string_view path,
                                                std::string_view expected_result,
                                                std::string_view result);

    // Rewrites base..HEAD by the plan through git's interactive rebase
    // (operations/interactive_rebase.cpp); the state afterwards, absent when it ran to its end.
    Result<std::optional<OperationState>> start_interactive_rebase(
        const InteractiveRebaseOptions& options);

    // Index repair and the file-system monitor (maintenance.cpp). A repair replaces
    // a corrupt index by one read from HEAD, keeping the corrupt bytes as a backup.
    Result<IndexRepairReport> repair_index();
    Result<FsmonitorRestartReport> restart_fsmonitor();

    // Diffs of one file under cancellable operation ids (repository_diff.cpp). One diff of the
    // session runs git at a time; commit and stash diffs run through run_diff_commands too.
    std::uint64_t begin_diff();
    Result<diff::DiffDocument> diff(std::string_view path, bool staged, bool untracked,
                                    std::uint64_t max_bytes);
    Result<diff::DiffDocument> diff_with_options(std::string_view path, bool staged, bool untracked,
                                                 std::uint64_t max_bytes,
                                                 const diff::DiffOptions& options);
    Result<diff::DiffDocument> diff_operation(std::uint64_t operation_id, std::string_view path,
                                              bool staged, bool untracked, std::uint64_t max_bytes,
                                              const diff::DiffOptions& options);
    bool cancel_diff_operation(std::uint64_t operation_id);
    // Cancels the diff that runs git right now.
    bool cancel_diff();
    // The working-tree or index diff of one file; finishes the id whatever the outcome. An
    // untracked path must name a place inside the working tree.
    Result<diff::DiffDocument> build_file_diff(std::uint64_t operation_id, std::string_view path,
                                               bool staged, bool untracked, std::uint64_t max_bytes,
                                               const diff::DiffOptions& options);
    Result<diff::DiffDocument> run_diff_commands(
        std::uint64_t operation_id, const std::vector<std::vector<std::string>>& commands,
        const std::vector<std::int32_t>& accepted_exit_codes, std::uint64_t max_bytes);
    Result<std::shared_ptr<status_request::StatusRequest>> diff_operation_request(
        std::uint64_t operation_id);
    // Whether git converts the file through a filter driver of the repository's own
    // configuration, which the application's reads switch off: its diff then differs from what
    // git stages or writes back, so none of its hunks or lines can be applied.
    Result<bool> converted_by_repository_filter(
        std::string_view path, const std::shared_ptr<status_request::StatusRequest>& request);
    static GitCoreError repository_filter_refusal();
    void finish_diff_operation(std::uint64_t operation_id);

    // Staging, unstaging and discarding files, hunks and chosen lines (repository_staging.cpp).
    // A hunk patch is refused as stale unless the file's diff, read again with the same options,
    // still holds it byte for byte.
    Result<void> stage(std::string_view path);
    Result<void> unstage(std::string_view path);
    Result<void> stage_paths(const std::vector<std::string>& paths);
    Result<void> unstage_paths(const std::vector<std::string>& paths);
    Result<void> apply_hunk(std::string_view path, bool staged, bool untracked,
                            std::string_view hunk_patch);
    Result<void> apply_hunk_with_options(std::string_view path, bool staged, bool untracked,
                                         std::string_view hunk_patch,
                                         const diff::DiffOptions& options);
    Result<void> apply_lines(std::string_view path, bool staged, bool untracked,
                             std::string_view hunk_patch,
                             const std::vector<std::uint32_t>& selected_line_indices);
    Result<void> apply_lines_with_options(std::string_view path, bool staged, bool untracked,
                                          std::string_view hunk_patch,
                                          const std::vector<std::uint32_t>& selected_line_indices,
                                          const diff::DiffOptions& options);
    Result<void> discard_hunk(std::string_view path, bool untracked, std::string_view hunk_patch);
    Result<void> discard_hunk_with_options(std::string_view path, bool untracked,
                                           std::string_view hunk_patch,
                                           const diff::DiffOptions& options);
    Result<void> discard_lines(std::string_view path, bool untracked, std::string_view hunk_patch,
                               const std::vector<std::uint32_t>& selected_line_indices);
    Result<void> discard_lines_with_options(std::string_view path, bool untracked,
                                            std::string_view hunk_patch,
                                            const std::vector<std::uint32_t>& selected_line_indices,
                                            const diff::DiffOptions& options);

    // Discarding whole files (discard.cpp). The one-step forms accept only paths that are, at
    // the moment of the call, status entries of the kind they discard. The two-phase form
    // applies a plan only while everything its preview was read from is unchanged.
    Result<void> discard_tracked(const std::vector<std::string>& paths);
    Result<void> delete_untracked(const std::vector<std::string>& paths);
    // The cancellation handle of one file discard preparation.
    std::shared_ptr<status_request::StatusRequest> discard_preparation() const;
    Result<std::shared_ptr<file_discard::FileDiscardPlan>> prepare_file_discard(
        const std::vector<file_discard::FileDiscardTarget>& targets, std::string_view preview_path,
        bool include_staged, std::uint64_t max_bytes,
        const std::shared_ptr<status_request::StatusRequest>& preparation);
    Result<void> commit_file_discard(file_discard::FileDiscardPlan& plan);

    // Patch files (patches.cpp): export, check and apply. A check is a read; the cancellable
    // form runs under an id from begin_patch_check until it ends.
    Result<patch::GeneratedPatch> generate_patch(const patch::PatchSource& source,
                                                 const std::vector<std::string>& paths) const;
    Result<patch::PatchCheckReport> check_patch(std::string_view patch,
                                                const patch::PatchApplyOptions& options) const;
    std::uint64_t begin_patch_check();
    Result<patch::PatchCheckReport> check_patch_operation(std::uint64_t operation_id,
                                                          std::string_view patch,
                                                          const patch::PatchApplyOptions& options);
    bool cancel_patch_check(std::uint64_t operation_id);
    Result<void> apply_patch(std::string_view patch, const patch::PatchApplyOptions& options);

    // Ignore rules for untracked files (operations/ignore.cpp), a two-phase edit of the root
    // .gitignore: the preview's patterns are written by the commit only while the selection and
    // the file are as the preview saw them, within the preparation's lifetime, once per token.
    // The preparation handle cancels a preparation from another thread. The commit's result is
    // true when the written file or the ignored selection could not be confirmed afterwards.
    std::shared_ptr<status_request::StatusRequest> ignore_preparation() const;
    Result<ignore::IgnorePreview> prepare_ignore(
        const std::vector<std::string>& paths, ignore::IgnoreRuleKind kind,
        const std::shared_ptr<status_request::StatusRequest>& preparation);
    Result<bool> commit_prepared_ignore(std::uint64_t token);
    void cancel_prepared_ignore(std::uint64_t token);

    // Inspection of files and revisions (inspection.cpp): reads that take neither
    // the write lock nor count as a write. Without a revision the file is inspected at HEAD and
    // its blame follows the working tree.
    // The file history session reaches this session only through a weak reference: it may
    // outlive it, and a slow first page then starts no work for a closed session.
    Result<std::shared_ptr<file_history::FileHistorySession>> file_history(
        std::string path, std::optional<std::string_view> revision, bool directory);
    // The same session at HEAD, opened for the blame of the file with its local changes, whose
    // git starts before HEAD is resolved.
    Result<std::shared_ptr<file_history::FileHistorySession>> file_history_for_blame(
        std::string path);
    std::shared_ptr<revision_reading::RevisionReadingQuery> revision_reading_query() const;
    // A commit's tree, named by its full object id, and the finder of tracked files
    // (tree_browsing.cpp).
    Result<std::shared_ptr<commit_tree::CommitTreeSession>> commit_tree(std::string_view oid) const;
    std::shared_ptr<file_finder::RepositoryFileQuery> file_query() const;
    std::shared_ptr<file_preview::FilePreviewQuery> file_preview_query() const;
    // One file's diff in a commit against its first parent; runs under a diff operation id.
    Result<diff::DiffDocument> commit_file_diff(std::string_view oid, std::string_view path,
                                                std::uint64_t max_bytes);
    Result<diff::DiffDocument> commit_file_diff_with_options(std::string_view oid,
                                                             std::string_view path,
                                                             std::uint64_t max_bytes,
                                                             const diff::DiffOptions& options);
    Result<diff::DiffDocument> commit_file_diff_operation(std::uint64_t operation_id,
                                                          std::string_view oid,
                                                          std::string_view path,
                                                          std::uint64_t max_bytes,
                                                          const diff::DiffOptions& options);
    // Both sides of a working-tree or index change, each cut to `max_bytes`.
    Result<revision_reading::BinaryDiff> binary_diff(std::string_view path, bool staged,
                                                     bool untracked, std::uint64_t max_bytes) const;
    Result<revision_reading::BinaryDiff> commit_binary_diff(std::string_view oid,
                                                            std::string_view path,
                                                            std::uint64_t max_bytes) const;
    // Switching branches, optionally carrying the local changes over in a stash
    // (operations/branch_switching.cpp).
    Result<void> switch_branch(std::string_view name, bool discard_changes);
    // Leaves the local changes, untracked files included, in a new stash entry.
    Result<void> stash_and_switch_branch(std::string_view name);
    // Stashes the local changes, switches and pops them back onto the new branch.
    Result<void> auto_stash_switch_and_reapply(std::string_view name);
    // The caller holds the write lock.
    Result<void> run_switch(std::string_view name, bool discard_changes);

    // Tags (operations/tags.cpp). An operation on an existing tag carries the name bytes of the
    // listing and the object id the user saw, and is refused when the tag changed since. The remote
    // ones run under a push id from begin_sync and settle it.
    Result<std::vector<history::TagInfo>> tags() const;
    Result<history::TagInfo> create_tag(const history::TagCreateOptions& options);
    Result<void> delete_local_tag(std::string_view name, std::string_view expected_oid);
    Result<void> checkout_tag(std::string_view name, std::string_view expected_oid,
                              bool discard_changes);
    Result<void> push_tag(std::uint64_t operation_id, std::string_view name,
                          std::string_view expected_oid, std::string_view remote);
    // Deletes the tag where a push destination of the remote has it, else the local tag.
    Result<void> delete_remote_tag(std::uint64_t operation_id, std::string_view name,
                                   std::string_view expected_oid, std::string_view remote);
    // A name for a new tag: text, as the user typed it.
    Result<void> validate_tag_name(std::string_view name) const;
    // The name of an existing tag: git's bytes, which need not be UTF-8.
    Result<void> validate_tag_reference(std::string_view name) const;
    Result<void> ensure_tag_matches(std::string_view name, std::string_view expected_oid) const;

    // Stashes (operations/stashes.cpp). An entry is named by its reference and checked against
    // the object id the user saw before anything acts on it.
    Result<std::vector<StashEntry>> stashes() const;
    Result<StashDetail> stash_detail(std::string_view reference, std::string_view expected_oid,
                                     std::uint64_t max_bytes);
    Result<StashEntry> create_stash(const StashCreateOptions& options);
    Result<void> apply_stash(std::string_view reference, std::string_view expected_oid);
    Result<void> pop_stash(std::string_view reference, std::string_view expected_oid);
    Result<void> drop_stash(std::string_view reference, std::string_view expected_oid);
    Result<void> branch_from_stash(std::string_view name, std::string_view reference,
                                   std::string_view expected_oid);
    Result<void> ensure_stash_matches(std::string_view reference,
                                      std::string_view expected_oid) const;
    // Applies the entry with this object id and drops it; the caller holds the write lock. With
    // `restore_index` what was staged is staged again.
    Result<void> run_stash_pop(std::string_view oid, bool restore_index);

    // Adding and removing worktrees (operations/worktrees.cpp).
    Result<worktree::WorktreeInfo> create_worktree(const worktree::WorktreeCreateOptions& options);
    // `path` as the listing gave it, byte for byte; refused when its HEAD moved since.
    Result<void> remove_worktree(std::string_view path, std::string_view expected_head_oid,
                                 bool force);

    // Git LFS (operations/lfs.cpp). A missing LFS extension is an answer, not an error. The
    // actions may reach the network, so they run under an id from begin_sync (fetch for fetch
    // and prune, pull for pull) and settle it.
    Result<LfsCapability> lfs_capability() const;
    Result<LfsStatus> lfs_status() const;
    Result<LfsStatus> run_lfs_action(std::uint64_t operation_id, LfsAction action);
    // Submodules (operations/submodules.cpp). Listing and details go through queries that the
    // caller may cancel. The changes name the submodule and the URL the user saw and are refused
    // when .gitmodules says otherwise now. Adding and updating may reach the network: they run
    // under an id from begin_sync(fetch) with its askpass broker, progress and cancel, and settle
    // that operation.
    Result<std::vector<submodule_management::SubmoduleInfo>> submodules() const;
    std::shared_ptr<submodule_management::SubmoduleQuery> submodule_list_query() const;
    Result<std::shared_ptr<submodule_management::SubmoduleQuery>> submodule_query(
        std::string_view path, std::string_view expected_url) const;
    Result<void> add_submodule(std::uint64_t operation_id,
                               const submodule_management::SubmoduleAddOptions& options);
    // Refused unless the details read now match those the user confirmed and nothing in the
    // checkout would be lost.
    Result<void> remove_submodule(const submodule_management::SubmoduleDetails& expected);
    Result<void> initialize_submodule(std::string_view path, std::string_view expected_url);
    Result<void> update_submodule(std::uint64_t operation_id, std::string_view path,
                                  std::string_view expected_url, bool recursive);
    Result<void> sync_submodule(std::string_view path, std::string_view expected_url,
                                bool recursive);
    Result<void> update_submodule_remote(std::uint64_t operation_id, std::string_view path,
                                         std::string_view expected_url, bool recursive);
    // The common body of the changes of one listed submodule: `git <arguments> -- <path>`, as a
    // sync command when an operation id is given.
    Result<void> run_submodule_command(std::optional<std::uint64_t> operation_id,
                                       std::string_view path, std::string_view expected_url,
                                       std::vector<std::string> arguments);
    Result<void> ensure_gitmodules_clean() const;

    // Starts the user's editor, diff or merge tool on one file (external_tools.cpp). Diff and
    // merge tools hold the write lock until they exit; cancel_external_tool stops such a tool
    // (SIGTERM, then SIGKILL after external_tool_kill_delay) and is true when one was running
    // and not cancelled before.
    Result<void> launch_external_tool(const ExternalToolOptions& options);
    bool cancel_external_tool();
    // What every git that a diff or merge tool runs is configured with: no file-system monitor,
    // the tool of the user's own configuration (program_guard::tool_configuration) and, for a
    // diff tool, which only reads, the guard of the session's reads.
    Result<command::EnvironmentPairs> external_tool_configuration(ExternalToolKind kind);
    // The tool that the launch of git's difftool or mergetool in `options` runs under that
    // configuration (program_guard::chosen_tool), for the user to confirm; read, never run.
    Result<program_guard::ChosenTool> external_tool_choice(const ExternalToolOptions& options);

    // Discarding a hunk or chosen lines of a file's unstaged changes in two phases
    // (operations/discard_preview.cpp). The preparation changes nothing: it computes the whole
    // file after the discard on a private copy and keeps one prepared entry under a new token.
    // The commit applies that entry once, within 300 seconds, and only while the file, its index
    // entry, HEAD and its mode are as the preview saw them; it answers true when the file is not
    // verifiably in the previewed state afterwards.
    Result<discard::DiscardPreview> prepare_discard(
        std::string_view path, std::string_view patch,
        const std::optional<std::vector<std::uint32_t>>& selected_line_indices,
        const diff::DiffOptions& options, discard::DiscardPreparation& request);
    Result<bool> commit_prepared_discard(std::uint64_t token);
    void cancel_prepared_discard(std::uint64_t token);

  private:
    Guarded<std::optional<discard::PreparedDiscard>> m_prepared_discard;

  private:
    // The write frame of cherry-pick, revert and reset: the commit is checked, the arguments run
    // and a conflict stop of a cherry-pick or revert counts as success.
    struct ExpectedHead {
        std::string_view oid;
        std::string_view branch;
    };
    Result<void> run_history_operation(std::string_view oid, std::vector<std::string> arguments,
                                       std::optional<ExpectedHead> expected_head);
    Result<void> run_integration(std::string_view revision, OperationKind kind);
    Result<void> validate_integration_target(std::string_view revision) const;
    // The reflog state with the full name of the reference undo and redo move ("HEAD" when it is
    // detached).
    struct UndoCheck {
        ReflogState state;
        std::string reference;
    };
    Result<UndoCheck> undo_check(std::uint32_t limit);
    Result<void> reset_head_hard(std::string_view target_oid);
    // Up to `limit` entries of the reflogs `scope` names, as reflog_entries lists them.
    Result<std::vector<reflog::ReflogEntry>> read_reflog(
        std::uint32_t limit, const std::vector<std::string>& scope) const;
    // The entry for exactly these path bytes in the conflict list of the operation in progress,
    // which must be of the expected kind.
    Result<ConflictFile> conflicted_entry(OperationKind expected_kind, std::string_view path);
    // Stages the path as the working tree has it now.
    Result<void> stage_conflict_path(std::string_view path);
    Result<void> take_conflict_side(std::string_view path, ConflictKind kind, bool ours);
    // The index entries of the path's conflict, and the submodule entry of one stage if it is
    // one.
    Result<std::vector<conflict_document::StageEntry>> unmerged_stages(std::string_view path);
    Result<std::optional<conflict_document::StageEntry>> gitlink_stage(std::string_view path,
                                                                       std::uint8_t stage);
    // Both sides of every block, ours first, merged from the index stages with git's union
    // merge; the file is replaced atomically and restored when staging fails.
    Result<void> accept_both(std::string_view path);
    Result<std::string> union_of_stages(std::string_view path);
    Result<void> run_stash_apply(std::string_view oid, bool restore_index);
    // Drops the entry that holds this object id now, wherever it moved in the list; a drop whose
    // git was killed is run again to its end when `finish_when_killed`.
    Result<void> drop_stash_entry(std::string_view oid, bool finish_when_killed);
    Result<void> ensure_sync_running(std::uint64_t operation_id,
                                     sync::SyncOperationKind kind) const;
    // Closes the operation's broker and finishes its record after its git commands ended.
    void settle_sync_command(std::uint64_t operation_id, bool succeeded);

    friend class RepositoryWriteGuard;
    friend void finish_sync_operation_failed(Repository& repository, std::uint64_t operation_id);

    Repository(std::filesystem::path requested_path, RepositoryLayout layout,
               std::string git_version, command::GitCommandRunner runner);

    static Result<std::shared_ptr<Repository>> open_discovered(
        const std::filesystem::path& requested_path, command::GitCommandRunner runner);
    // Removes the helper folder an interrupted interactive rebase left behind, only when no
    // rebase is in progress; never fails the open.
    void cleanup_orphaned_helpers_if_safe() const;

    std::filesystem::path m_requested_path;
    std::filesystem::path m_root_path;
    std::filesystem::path m_git_dir;
    std::filesystem::path m_common_dir;
    std::string m_git_version;
    command::GitCommandRunner m_runner;
    // Shared with the runner, whose reads it guards.
    std::shared_ptr<program_guard::ProgramGuard> m_program_guard;
    bool m_is_bare = false;
    bool m_is_linked_worktree = false;

    // Status reads in flight, so that all of them can be cancelled.
    Guarded<std::vector<std::weak_ptr<status_request::StatusRequest>>> m_status_requests;
    std::mutex m_write_lock;

    // Shared with the reader threads of the running git child.
    std::shared_ptr<Guarded<sync::SyncProgressState>> m_sync_progress;
    command::RunningProcessSlot m_sync_cancellation;
    operation_frame::AskPassChannel m_sync_askpass;
    std::atomic<std::uint64_t> m_next_sync_operation_id{0};

    std::shared_ptr<Guarded<commit::CommitProgressState>> m_commit_progress;
    command::RunningProcessSlot m_commit_cancellation;
    std::atomic<std::uint64_t> m_next_commit_operation_id{0};

    // HEAD's object id, empty on an unborn branch.
    Result<std::string> read_head() const;
    // commit.template as a path: absolute, or relative to the root.
    Result<std::optional<std::filesystem::path>> commit_template_path() const;
    Result<void> read_template_and_head_message(commit::CommitConfiguration& configuration) const;

    // Nothing when the branch is unborn and there is no history to read.
    Result<std::optional<history::HistoryReader>> start_history_reader(
        const history::HistoryQuery& query);
    Result<std::optional<std::string>> resolve_history_reference(
        const history::HistoryQuery& query,
        const std::shared_ptr<status_request::StatusRequest>& request) const;
    // The object type of the path in the revision's tree, nothing when it is absent.
    Result<std::optional<std::string>> tree_entry_kind(
        std::string_view revision, std::string_view path,
        const std::shared_ptr<status_request::StatusRequest>& request) const;
    // A followed path must be one file at the revision, or have been one when last touched.
    Result<void> check_followed_file(
        const history::HistoryQuery& query, const std::string& revision,
        const std::shared_ptr<status_request::StatusRequest>& request) const;
    void set_history_cancellation(std::shared_ptr<history::HistoryCancellationState> state);
    // Forgets the reader without cancelling a read in progress.
    void drop_history_reader();

    Guarded<std::optional<history::HistoryReader>> m_history_reader;
    Guarded<std::shared_ptr<history::HistoryCancellationState>> m_history_cancellation;

    // The commit a file inspection reads, named by `expression`.
    Result<std::string> resolved_commit(std::string_view expression);
    // HEAD's commit as the session last read it, in a status or for a file's history: a file's
    // history at HEAD begins its walk there. Nothing while HEAD names no commit.
    std::optional<std::string> seen_head();
    void see_head(std::optional<std::string> oid);
    Guarded<std::optional<std::string>> m_seen_head;
    // The session, told to report its first page's time here.
    Result<std::shared_ptr<file_history::FileHistorySession>> listened(
        Result<std::shared_ptr<file_history::FileHistorySession>> session);

    // The commit-graph file a slow first history page, of the repository or of a file, has git
    // write beside the session.
    void note_first_page_time(std::chrono::steady_clock::duration taken);
    void start_commit_graph_write();
    // Stops its git, or keeps it from starting; stop_commit_graph_write also waits for its thread.
    void cancel_commit_graph_write();
    void stop_commit_graph_write();
    struct BackgroundWrite {
        std::shared_ptr<status_request::StatusRequest> request;
        std::jthread thread;
    };
    Guarded<BackgroundWrite> m_commit_graph_write;

    // The commit an index repair reads its tree from; nothing on an unborn branch.
    Result<std::optional<std::string>> resolve_repair_source() const;

    // Status reads (repository_status.cpp).
    std::shared_ptr<status_request::StatusRequest> register_status_request();
    void release_status_request(std::shared_ptr<status_request::StatusRequest> request);
    Result<status::StatusSnapshot> read_status(
        const std::shared_ptr<status_request::StatusRequest>& request);
    Result<status::StatusSnapshot> bare_status(
        const std::shared_ptr<status_request::StatusRequest>& request);
    // The state reads begun by id and not yet read.
    Guarded<std::map<std::uint64_t, std::shared_ptr<status_request::StatusRequest>>> m_state_reads;
    std::atomic<std::uint64_t> m_next_state_read_id{0};

    // The diff operations begun and not yet finished (repository_diff.cpp).
    struct DiffOperations {
        std::set<std::uint64_t> live;
        // Live ids whose cancellation arrived before or while their diff ran.
        std::set<std::uint64_t> cancelled;
        std::map<std::uint64_t, std::shared_ptr<status_request::StatusRequest>> requests;
        // The diff that holds the execution lock and runs git.
        std::optional<std::pair<std::uint64_t, std::shared_ptr<status_request::StatusRequest>>>
            current;
    };
    Guarded<DiffOperations> m_diff_operations;
    std::mutex m_diff_execution;
    std::atomic<std::uint64_t> m_next_diff_operation_id{0};

    // The waited-for external tool, while it runs (external_tools.cpp).
    struct ExternalToolRun {
        pid_t pid = 0;
        bool cancelled = false;
        // Sends SIGKILL when the group outlives SIGTERM by external_tool_kill_delay.
        std::jthread escalation;
    };
    Guarded<ExternalToolRun> m_external_tool;

    // Staging (repository_staging.cpp).
    Result<void> ensure_hunk_current(std::string_view path, bool staged, bool untracked,
                                     std::string_view hunk_patch, const diff::DiffOptions& options);
    // Under the write lock, checks the index lock and that the hunk is current, then runs
    // "apply" with the hunk, or with only the chosen lines when `selected_line_indices` is set.
    Result<void> apply_current_hunk(std::string_view path, bool staged, bool untracked,
                                    std::string_view hunk_patch,
                                    const std::vector<std::uint32_t>* selected_line_indices,
                                    const diff::DiffOptions& options, bool cached, bool reverse);

    // Patch checks that can be cancelled by id (patches.cpp).
    Guarded<std::map<std::uint64_t, std::shared_ptr<status_request::StatusRequest>>> m_patch_checks;
    std::atomic<std::uint64_t> m_next_patch_check_id{0};

    // The tags last listed by the object each points at (operations/tags.cpp). Every field of a
    // tag but its name comes from its object, which git reads anew for each reference it lists:
    // a listing asks git only for the objects not seen before.
    mutable Guarded<std::map<std::string, history::TagInfo>> m_tag_objects;
    // Every tag from one listing that reads every object.
    Result<std::vector<history::TagInfo>> all_tags() const;

    // The one prepared ignore edit (operations/ignore.cpp).
    Guarded<std::optional<ignore::PreparedIgnore>> m_prepared_ignore;
};

// Removes the interactive rebase helper folder the git directory's marker names, and the
// marker; reports nothing.
void cleanup_rebase_helper(const std::filesystem::path& git_dir);

// Refuses while "index.lock" exists in the git directory (a dangling link counts).
Result<void> ensure_index_unlocked(const std::filesystem::path& git_dir);

// Applies a verified file discard plan: restores its tracked paths, then deletes its untracked
// ones, which must be gone afterwards. Steps already done stay done when a later one fails.
Result<void> file_discard_apply(const file_discard::FileDiscardPlan& plan,
                                const Repository& session);

// The first `budget` bytes of the blob "<revision>:<path>" (the index's when the revision is
// empty), or nothing when there is no such blob.
Result<std::optional<command::StreamPrefix>> read_blob_prefix(
    const command::GitCommandRunner& runner, const std::filesystem::path& root,
    std::string_view revision, std::string_view path, std::uint64_t budget);

void finish_sync_operation_failed(Repository& repository, std::uint64_t operation_id);

// Closes the failed operation's broker and marks its record failed, or cancelled when a cancel
// was requested. A successful result changes nothing.
template <class T>
void finish_sync_operation(Repository& repository, std::uint64_t operation_id,
                           const Result<T>& result) {
    if (!result) {
        finish_sync_operation_failed(repository, operation_id);
    }
}

// "branch '{}' is checked out in worktree '{}'; manage that worktree first".
GitCoreError checked_out_error(std::string_view branch, std::string_view worktree_path);

// A failed ancestry test with exit status 1 means the branch diverged from its upstream.
GitCoreError not_ancestor_error(GitCoreError error);

// Whether a pull.rebase or branch rebase value, as git reads it, makes pull rebase.
bool pull_rebase_enabled(std::string_view value);

}  // namespace corvane::core::repository
