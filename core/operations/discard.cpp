/*
 * Throws away working-tree changes, and on request staged ones too, with git restore for tracked
 * paths and git clean for untracked ones. The direct route checks each path against the present
 * status and acts at once. The previewed route has prepare_file_discard build a plan from repeated
 * snapshots and a diff, changing no files, and commit_file_discard apply it if a new snapshot
 * still equals the stored one. Both routes take the write lock before their last check and hold it
 * until git is done. A plan works once and for 300 seconds.
 */
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "changes/diff.h"
#include "changes/file_discard.h"
#include "changes/path_arguments.h"
#include "changes/status.h"
#include "git/command.h"
#include "git/command_stream.h"
#include "git/error.h"
#include "repository/repository.h"

namespace corvane::core::repository {
namespace {

using file_discard::FileDiscardPlan;
using file_discard::FileDiscardSnapshot;
using file_discard::FileDiscardTarget;

// Byte budget for the paths of one git command, since the system limits how long a command line
// may be. Longer lists are split into several runs.
constexpr std::size_t argument_budget = 65536;
constexpr std::size_t max_targets = 10000;
constexpr std::uint64_t max_preview_bytes = 104857600;
// Measured on the steady clock, so setting the system time neither extends nor shortens it.
constexpr auto plan_lifetime = std::chrono::seconds(300);

// The answer whenever the repository no longer matches what the user was shown; the remedy is to
// refresh and choose again.
std::unexpected<GitCoreError> stale_discard() {
    return std::unexpected<GitCoreError>(GitCoreError::StalePatch{});
}

std::unexpected<GitCoreError> invalid_discard(std::string detail) {
    return std::unexpected<GitCoreError>(GitCoreError::InvalidDiff{std::move(detail)});
}

std::unexpected<GitCoreError> cancelled() {
    return std::unexpected<GitCoreError>(GitCoreError::CommandCancelled{"discard preview"});
}

// Restores the working-tree copies (and with a source, the index entries) of tracked paths;
// the list goes through standard input, so its length is not bounded by the argument limit.
Result<void> restore_paths(const Repository& session, const std::vector<std::string>& paths,
                           const std::optional<std::string>& source) {
    // Only the error matters here: git is given the caller's own list.
    Result<std::vector<std::string>> checked = collect_nonempty_paths(paths);
    if (!checked) {
        return std::unexpected(checked.error());
    }
    std::vector<std::string> arguments{"restore", "--worktree"};
    // Without a source, git restore copies from the index and staged changes survive. With one,
    // index and working tree are both set to that commit.
    if (source) {
        arguments.emplace_back("--staged");
        arguments.push_back("--source=" + *source);
    }
    // NUL separates the paths, so a name that holds a newline or quotes needs no escaping.
    arguments.insert(arguments.end(), {"--pathspec-from-file=-", "--pathspec-file-nul"});
    Result<command::CommandOutput> output =
        session.runner().run(command::Initiator::user_action, session.root_path(),
                             std::move(arguments), nul_joined(paths), false, {0});
    if (!output) {
        return std::unexpected(output.error());
    }
    return {};
}

// "clean" takes no path list on its standard input: the paths go in runs under a byte budget.
Result<void> clean_paths(const Repository& session, const std::vector<std::string>& paths) {
    Result<std::vector<std::string>> checked = collect_nonempty_paths(paths);
    if (!checked) {
        return std::unexpected(checked.error());
    }
    // Batches run one after another. If the second fails, the files of the first are already gone
    // and the caller gets the error.
    for (const std::vector<std::string>& batch :
         file_discard::path_batches(paths, argument_budget)) {
        std::vector<std::string> arguments{"clean", "--force", "--"};
        arguments.insert(arguments.end(), batch.begin(), batch.end());
        Result<command::CommandOutput> output =
            session.runner().run(command::Initiator::user_action, session.root_path(),
                                 std::move(arguments), std::nullopt, false, {0});
        if (!output) {
            return std::unexpected(output.error());
        }
    }
    return {};
}

// A path that git's clean left in place (a nested repository, say) was not deleted.
Result<void> ensure_deleted(const std::filesystem::path& root,
                            const std::vector<std::string>& paths) {
    // git clean can succeed and still skip a path, so the exit code alone does not prove the
    // deletion.
    for (const std::string& path : paths) {
        Result<file_discard::DiscardTargetState> state =
            file_discard::resolve_discard_target(root, path);
        if (!state) {
            return std::unexpected(state.error());
        }
        if (state->present) {
            return stale_discard();
        }
    }
    return {};
}

// The status entries of `paths` right now, one per path that has one.
Result<std::vector<status::FileChange>> current_entries(const Repository& session,
                                                        const std::vector<std::string>& paths) {
    std::vector<status::FileChange> entries;
    for (const std::vector<std::string>& batch :
         file_discard::path_batches(paths, argument_budget)) {
        // --no-optional-locks keeps this query from taking the index lock just to store refreshed
        // file data. --untracked-files=all lists the files inside a new folder one by one, so each
        // can be matched by its own path.
        std::vector<std::string> arguments{
            "--no-optional-locks",      "status", "--porcelain=v2", "-z", "--untracked-files=all",
            "--ignore-submodules=none", "--"};
        arguments.insert(arguments.end(), batch.begin(), batch.end());
        Result<command::CommandOutput> output =
            session.runner().run(command::Initiator::automatic, session.root_path(),
                                 std::move(arguments), std::nullopt, true, {0});
        if (!output) {
            return std::unexpected(output.error());
        }
        Result<status::StatusSnapshot> parsed = status::parse_status(output->stdout_bytes);
        if (!parsed) {
            return std::unexpected(parsed.error());
        }
        std::ranges::move(parsed->files, std::back_inserter(entries));
    }
    return entries;
}

// A direct discard names what the user saw: each path must be one file that is, right now, a
// status entry that `accepts`; a folder or a path outside the status is refused.
template <class Accepts>
Result<void> ensure_status_entries(const Repository& session, const std::vector<std::string>& paths,
                                   Accepts accepts, std::string_view refusal) {
    Result<std::vector<std::string>> checked = collect_nonempty_paths(paths);
    if (!checked) {
        return std::unexpected(checked.error());
    }
    // An empty list must not get through: git clean without paths would work on the whole
    // directory.
    if (paths.empty()) {
        return std::unexpected<GitCoreError>(GitCoreError::InvalidPath{});
    }
    // The resolved state is not used. The loop stops the discard at the first path that cannot be
    // resolved, before any git command runs.
    for (const std::string& path : paths) {
        Result<file_discard::DiscardTargetState> state =
            file_discard::resolve_discard_target(session.root_path(), path);
        if (!state) {
            return std::unexpected(state.error());
        }
    }
    Result<std::vector<status::FileChange>> entries = current_entries(session, paths);
    if (!entries) {
        return std::unexpected(entries.error());
    }
    for (const std::string& path : paths) {
        const auto found = std::ranges::find(*entries, path, &status::FileChange::path);
        // The path must be equal, not merely a parent: if "src" is asked for and the status lists
        // "src/new.txt", nothing matches and the whole call is refused.
        if (found == entries->end() || !accepts(*found)) {
            return invalid_discard(std::string(refusal));
        }
    }
    return {};
}

// Points into the snapshot's own records, so the result is valid only while that snapshot is
// neither moved nor assigned anew. Null when the path has no record.
const status::FileChange* find_record(const FileDiscardSnapshot& snapshot, std::string_view path) {
    const auto found = std::ranges::find(snapshot.records, path, &status::FileChange::path);
    return found == snapshot.records.end() ? nullptr : &*found;
}

}  // namespace

// Does no checking of its own: commit_file_discard holds the write lock and has compared the
// snapshots before it calls this. Tracked paths go first, and if they fail no untracked file is
// deleted.
Result<void> file_discard_apply(const FileDiscardPlan& plan, const Repository& session) {
    if (!plan.tracked.empty()) {
        std::optional<std::string> source;
        if (plan.include_staged) {
            // The commit id noted in the snapshot is used and not the name HEAD, so the files
            // return to the commit the preview was made from. prepare_file_discard refuses staged
            // discards of tracked paths when there is no commit.
            source = plan.snapshot.head_oid.value_or("");
        }
        if (Result<void> restored = restore_paths(session, plan.tracked, source); !restored) {
            return restored;
        }
    }
    if (!plan.untracked.empty()) {
        if (Result<void> cleaned = clean_paths(session, plan.untracked); !cleaned) {
            return cleaned;
        }
        return ensure_deleted(session.root_path(), plan.untracked);
    }
    return {};
}

Result<void> Repository::discard_tracked(const std::vector<std::string>& paths) {
    // Taken before the status is read, so the check and the restore fall under the same lock.
    RepositoryWriteGuard guard = lock_for_write();
    if (Result<void> unlocked = ensure_index_unlocked(m_git_dir); !unlocked) {
        return unlocked;
    }
    Result<void> current = ensure_status_entries(
        *this, paths,
        [](const status::FileChange& entry) {
            // An entry with staged changes alone is refused, because restoring from the index
            // would leave it as it is. Conflicted entries are refused as well.
            return entry.kind != status::FileChangeKind::untracked && !entry.is_conflicted &&
                   entry.is_unstaged;
        },
        "Only tracked files with unstaged changes can be discarded; refresh and select again");
    if (!current) {
        return current;
    }
    // No source: the files return to their state in the index, and what is staged stays staged.
    return restore_paths(*this, paths, std::nullopt);
}

// One path that is not untracked refuses the whole list before anything is deleted. At the end
// each path is looked up again, and one that is still there is reported as stale.
Result<void> Repository::delete_untracked(const std::vector<std::string>& paths) {
    RepositoryWriteGuard guard = lock_for_write();
    Result<void> current = ensure_status_entries(
        *this, paths,
        [](const status::FileChange& entry) {
            return entry.kind == status::FileChangeKind::untracked;
        },
        "Only untracked files can be deleted; refresh and select again");
    if (!current) {
        return current;
    }
    if (Result<void> cleaned = clean_paths(*this, paths); !cleaned) {
        return cleaned;
    }
    return ensure_deleted(m_root_path, paths);
}

// Made apart from prepare_file_discard so that the caller can hold the request and cancel it while
// the preview is being built.
std::shared_ptr<status_request::StatusRequest> Repository::discard_preparation() const {
    return m_runner.budgeted_request("discard preview");
}

// Settles the full list of paths, sorts them into tracked and untracked, and reads the preview
// between two snapshots that must be equal. A change that shows in the snapshots along the way
// ends in the stale error instead of a plan. The preview path need not be a target, but it must
// have a status entry.
Result<std::shared_ptr<FileDiscardPlan>> Repository::prepare_file_discard(
    const std::vector<FileDiscardTarget>& targets, std::string_view preview_path,
    bool include_staged, std::uint64_t max_bytes,
    const std::shared_ptr<status_request::StatusRequest>& preparation) {
    // An empty target list passes, which allows a preview alone; commit_file_discard later refuses
    // such a plan.
    if (targets.size() > max_targets || max_bytes == 0 || max_bytes > max_preview_bytes) {
        return invalid_discard("Invalid file discard preview budget");
    }
    std::vector<std::string> scope;
    for (const FileDiscardTarget& target : targets) {
        scope.push_back(target.path);
    }
    scope.emplace_back(preview_path);
    file_discard::sort_unique(scope);
    // The paths that were asked for, kept apart from the rename sources added below. The checking
    // loop runs over these, because a source need not have a status entry of its own.
    const std::vector<std::string> base_scope = scope;
    if (include_staged) {
        file_discard::original_paths(targets, scope);
        file_discard::sort_unique(scope);
    }
    // One set of options for all the snapshots, so that a difference between two of them comes
    // from the paths or the repository.
    const auto snapshot_over = [&](const std::vector<std::string>& paths) {
        return file_discard::take_snapshot(m_runner, m_root_path, m_git_dir, paths, include_staged,
                                           preparation);
    };
    Result<FileDiscardSnapshot> first = snapshot_over(scope);
    if (!first) {
        return std::unexpected(first.error());
    }
    // The targets may not mention a staged rename that git reports. Its source joins the scope and
    // the snapshot is taken anew, so that it covers both ends.
    if (!first->staged_renames.empty()) {
        for (const auto& [path, source] : first->staged_renames) {
            scope.push_back(source);
        }
        file_discard::sort_unique(scope);
        first = snapshot_over(scope);
        if (!first) {
            return std::unexpected(first.error());
        }
    }
    // The loop below adds to scope, but the repeat of the first snapshot must cover exactly the
    // same paths for the comparison to mean anything.
    const std::vector<std::string> checked_scope = scope;
    std::vector<std::string> tracked;
    std::vector<std::string> untracked;
    for (const std::string& path : base_scope) {
        const status::FileChange* record = find_record(*first, path);
        if (record == nullptr) {
            return stale_discard();
        }
        // A conflicted file is refused in both modes. One with staged changes alone is refused
        // unless staged changes are included.
        if (record->is_conflicted || (!include_staged && !record->is_unstaged)) {
            return invalid_discard("Select non-conflicted files in the chosen discard scope");
        }
        const bool renamed = record->kind == status::FileChangeKind::renamed;
        const bool record_untracked = record->kind == status::FileChangeKind::untracked;
        const auto target = std::ranges::find(targets, path, &FileDiscardTarget::path);
        if (target != targets.end()) {
            // The target carries what the user saw. If it was shown as renamed from a.txt and the
            // record now says c.txt, a discard that includes staged changes is stale.
            const bool agrees =
                (renamed ? !target->untracked : target->untracked == record_untracked) &&
                (!include_staged || target->original_path == record->original_path);
            if (!agrees) {
                return stale_discard();
            }
        }
        // Undoing a staged rename of a.txt to b.txt must bring a.txt back as well as remove b.txt,
        // so the source is handled along with the new path.
        const bool restores_source = include_staged && renamed && record->original_path;
        if (restores_source) {
            Result<file_discard::DiscardTargetState> source =
                file_discard::resolve_discard_target(m_root_path, *record->original_path);
            if (!source) {
                return std::unexpected(source.error());
            }
            // Restoring would overwrite whatever now stands at the old path, and the preview is no
            // warning the user has asked for, so the discard stops here.
            if (source->present) {
                return invalid_discard(
                    "The original rename path now exists. Inspect it before discarding the "
                    "rename");
            }
            scope.push_back(*record->original_path);
        }
        // A path that is here just for the preview has been checked like the others but must not
        // be discarded.
        if (target == targets.end()) {
            continue;
        }
        if (record_untracked) {
            untracked.push_back(path);
        } else {
            tracked.push_back(path);
            if (restores_source) {
                // With both names in the list, git restore brings back the old one from the commit
                // and removes the new one, which the commit does not have.
                tracked.push_back(*record->original_path);
            }
        }
    }
    file_discard::sort_unique(scope);
    // A rename source can also be a target itself and so be listed twice. The untracked list needs
    // no such step, as it takes each path of base_scope at most once.
    file_discard::sort_unique(tracked);
    Result<FileDiscardSnapshot> again = snapshot_over(checked_scope);
    if (!again) {
        return std::unexpected(again.error());
    }
    // The records that the loop relied on must still hold, otherwise the sorting into tracked and
    // untracked may be out of date.
    if (*again != *first) {
        return stale_discard();
    }
    // Taken over the final scope with the rename sources in it. This is the snapshot that the plan
    // keeps and the commit compares with.
    Result<FileDiscardSnapshot> before = snapshot_over(scope);
    if (!before) {
        return std::unexpected(before.error());
    }
    // A repository without commits has nothing to restore from. Untracked files alone can still be
    // discarded there.
    if (include_staged && !tracked.empty() && !before->head_oid) {
        return invalid_discard("Discard including staged changes requires an existing HEAD commit");
    }
    const status::FileChange* preview_record = find_record(*before, preview_path);
    if (preview_record == nullptr) {
        return stale_discard();
    }
    std::vector<std::string> arguments = diff::pinned_diff_command();
    // Without rename detection a rename shows as one file removed and one added, which is what the
    // discard undoes.
    arguments.insert(arguments.end(), {"--no-renames", "--unified=3"});
    std::vector<std::int32_t> accepted{0};
    if (preview_record->kind == status::FileChangeKind::untracked) {
        if (Result<void> inside = check_inside_working_tree(m_root_path, preview_path); !inside) {
            return std::unexpected(inside.error());
        }
        arguments.insert(arguments.end(), {"--no-index", "--", "/dev/null"});
        arguments.emplace_back(preview_path);
        // A --no-index diff exits with 1 when the file differs from /dev/null, which is the normal
        // case here.
        accepted.push_back(1);
    } else {
        if (include_staged) {
            // Needed besides the test above, since tracked is empty when the preview path is not a
            // target.
            if (!before->head_oid) {
                return invalid_discard(
                    "Discard including staged changes requires an existing HEAD commit");
            }
            // Against the commit the diff shows staged and unstaged changes together. Without it
            // git compares with the index, so the preview matches what restore will undo in either
            // mode.
            arguments.push_back(*before->head_oid);
        }
        arguments.emplace_back("--");
        arguments.emplace_back(preview_path);
        if (include_staged && preview_record->kind == status::FileChangeKind::renamed &&
            preview_record->original_path) {
            arguments.push_back(*preview_record->original_path);
        }
    }
    if (preparation->is_cancelled()) {
        return cancelled();
    }
    Result<command::GitCommandStream> stream = m_runner.isolated_logged().stream_with_permit(
        command::Initiator::automatic, m_root_path, std::move(arguments), accepted, preparation,
        true);
    if (!stream) {
        return std::unexpected(stream.error());
    }
    // Reads at most max_bytes. A preview cut short can still be shown, but commit_file_discard
    // refuses its plan.
    Result<command::StreamPrefix> prefix = stream->read_prefix(max_bytes);
    if (!prefix) {
        return std::unexpected(prefix.error());
    }
    Result<diff::DiffDocument> preview = diff::parse_unified_diff(prefix->bytes, prefix->truncated);
    if (!preview) {
        return std::unexpected(preview.error());
    }
    if (preparation->is_cancelled()) {
        return cancelled();
    }
    // Equal snapshots before and after the diff tie the preview to the state that the plan
    // records.
    Result<FileDiscardSnapshot> after = snapshot_over(scope);
    if (!after) {
        return std::unexpected(after.error());
    }
    if (*after != *before) {
        return stale_discard();
    }
    auto plan = std::make_shared<FileDiscardPlan>();
    plan->root = m_root_path;
    for (const FileDiscardTarget& target : targets) {
        plan->targets.push_back(target.path);
    }
    plan->scope = std::move(scope);
    plan->tracked = std::move(tracked);
    plan->untracked = std::move(untracked);
    // preview_record points into this snapshot and must not be used after the move.
    plan->snapshot = std::move(*before);
    plan->preview = std::move(*preview);
    plan->created = std::chrono::steady_clock::now();
    plan->include_staged = include_staged;
    return plan;
}

// Applies a plan under the write lock after comparing a new snapshot with the stored one. Any
// mismatch gives the stale error and leaves the files alone.
Result<void> Repository::commit_file_discard(FileDiscardPlan& plan) {
    RepositoryWriteGuard guard = lock_for_write();
    // The exchange stands last because it marks the plan as used: it returns false to the first
    // caller and true to later ones. A plan refused for an earlier reason is not marked, but one
    // that fails after this test cannot be tried again.
    if (plan.root != m_root_path || plan.targets.empty() || plan.preview.is_truncated ||
        std::chrono::steady_clock::now() - plan.created > plan_lifetime ||
        plan.used.exchange(true)) {
        return stale_discard();
    }
    // Must use the plan's own scope and mode, or it could differ from the stored snapshot with
    // nothing changed in the repository.
    Result<FileDiscardSnapshot> current = file_discard::take_snapshot(
        m_runner, m_root_path, m_git_dir, plan.scope, plan.include_staged, discard_preparation());
    if (!current) {
        return std::unexpected(current.error());
    }
    if (*current != plan.snapshot) {
        return stale_discard();
    }
    // Restore and clean are separate commands, so an error may come after some files have changed.
    // The message says so and puts git's reason at the end.
    if (Result<void> applied = file_discard_apply(plan, *this); !applied) {
        return invalid_discard(
            "Discard may have partially completed. Refresh and inspect the selected files before "
            "trying again. " +
            applied.error().message());
    }
    return {};
}

}  // namespace corvane::core::repository
