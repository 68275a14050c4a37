/*
 * Runs fetch, pull, push, guarded remote branch deletion and branch fast-forwards as git commands
 * bound to an operation id. The entry points gather their outcome in a lambda and pass it to
 * finish_sync_operation, so an early return still ends the operation. Single commands go through
 * perform_sync_command, and fast-forwards through fast_forward_framed, which wraps
 * fast_forward_to_upstream. Both routes confirm that the operation is still running, take the
 * write lock, run, settle the shared progress and reset cached state after success. A fast-forward
 * resolves its target and checks the worktrees before the network is used, then repeats those
 * checks before the branch moves.
 */
#include <algorithm>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text.h"
#include "changes/operation_state.h"
#include "changes/status.h"
#include "history/history.h"
#include "repository/refs.h"
#include "repository/repository.h"
#include "repository/sync.h"
#include "repository/worktree.h"

namespace corvane::core::repository {

namespace {

// The trailing slash is part of the test: a ref such as refs/headsup/x does not count as a branch.
constexpr std::string_view HEADS_PREFIX = "refs/heads/";

// One line per ref: name, commit, symbolic target, upstream, its remote, its ref there.
constexpr std::string_view REFERENCE_FORMAT =
    "--format=%(refname)%00%(objectname)%00%(symref)%00%(upstream)%00%(upstream:remotename)%00"
    "%(upstream:remoteref)";

// Fast-forward refusals share one error type and differ only in this dotted code, so callers tell
// the cases apart by the code.
GitCoreError fast_forward_error(const char* code) {
    return GitCoreError::InvalidOperation{code};
}

// The fields of the first listed line about `name` itself (a pattern also lists the refs below
// it), compared byte for byte; none when that line is missing or malformed.
std::optional<std::vector<std::string>> reference_fields(std::string_view listing,
                                                         std::string_view name) {
    while (!listing.empty()) {
        const std::size_t end = listing.find('\n');
        std::string_view line = listing.substr(0, end);
        // A last line without a newline gives npos, and npos + 1 would wrap to 0 and leave the
        // listing as it was, so the loop would not end. Removing the whole size empties it
        // instead.
        listing.remove_prefix(end == std::string_view::npos ? listing.size() : end + 1);
        // Left in place, the carriage return would become part of the last field, the ref on the
        // remote.
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        // The name ends at the first NUL, so refs/heads/a/b is not taken for refs/heads/a. A line
        // without a NUL is compared whole.
        if (line.substr(0, line.find('\0')) != name) {
            continue;
        }
        // Empty fields are kept, so positions stay fixed. A branch without upstream has the line
        // name, NUL, commit and four more NULs, which splits into the name, the commit and four
        // empty strings.
        std::vector<std::string> fields;
        while (true) {
            const std::size_t field_end = line.find('\0');
            fields.emplace_back(line.substr(0, field_end));
            if (field_end == std::string_view::npos) {
                break;
            }
            line.remove_prefix(field_end + 1);
        }
        // Callers index fields 0 to 5 without testing the size, so any other count must stop here.
        if (fields.size() != 6) {
            return std::nullopt;
        }
        return fields;
    }
    return std::nullopt;
}

// Checked before git sees the name, so that nothing option-like reaches it.
bool upstream_reference_allowed(std::string_view reference) {
    // The fetch writes this ref with a forced refspec, so local branches and tags must not be its
    // destination: refs/remotes/origin/main passes, refs/heads/main and refs/tags/v1 do not.
    return reference.starts_with("refs/") && !reference.starts_with(HEADS_PREFIX) &&
           !reference.starts_with("refs/tags/");
}

// Yields true when the branch is checked out in this worktree, false when no worktree stands in
// the way, and an error when another worktree holds it. The caller uses the flag to choose between
// a merge, which also updates files, and a bare ref update.
Result<bool> check_held_branch(const std::vector<worktree::HeldBranch>& held, std::string_view name,
                               bool must_be_current) {
    bool current = false;
    for (const worktree::HeldBranch& holder : held) {
        if (holder.branch != name) {
            continue;
        }
        if (!holder.worktree.is_current) {
            return std::unexpected(checked_out_error(name, holder.worktree.display_path));
        }
        // The scan goes on after a match, because a later entry may show that another worktree
        // holds the same branch. A bare entry has no files to update and does not count as
        // current.
        current = current || (holder.checked_out && !holder.worktree.is_bare);
    }
    // A pull set out to move the branch that is checked out here. If it no longer is, HEAD was
    // switched in the meantime.
    if (must_be_current && !current) {
        return std::unexpected(fast_forward_error("fast_forward.changed"));
    }
    return current;
}

}  // namespace

// With --is-ancestor, git exits with 1 to answer no and with other codes for real failures. Only
// the 1 becomes the refusal; a missing object or a failed start keeps its own error.
GitCoreError not_ancestor_error(GitCoreError error) {
    if (const auto* failed = error.get_if<GitCoreError::CommandFailed>();
        failed && failed->exit_code == 1) {
        return fast_forward_error("fast_forward.not_ancestor");
    }
    return error;
}

// Id, kind and status must all match. A request for an operation that has ended, was replaced by a
// newer one or was started as another kind is refused as stale before it touches the repository.
Result<void> Repository::ensure_sync_running(std::uint64_t operation_id,
                                             sync::SyncOperationKind kind) const {
    std::lock_guard lock(m_sync_progress->mutex);
    const sync::SyncProgressState& state = m_sync_progress->value;
    if (state.operation_id != operation_id || state.kind != kind ||
        state.status != sync::SyncOperationStatus::running) {
        return std::unexpected(GitCoreError::StaleSyncOperation{});
    }
    return {};
}

// The broker is closed before the progress mutex is taken, so the mutex is held only for the
// update of the progress value.
void Repository::settle_sync_command(std::uint64_t operation_id, bool succeeded) {
    close_sync_broker(operation_id);
    std::lock_guard lock(m_sync_progress->mutex);
    sync::finish_progress(m_sync_progress->value, operation_id, succeeded);
}

// Frame for operations that need just one git command. An operation that runs several uses
// fast_forward_framed instead, because this method settles the progress as soon as its command
// ends.
Result<void> Repository::perform_sync_command(std::uint64_t operation_id,
                                              sync::SyncOperationKind kind,
                                              std::vector<std::string> arguments,
                                              std::optional<std::string_view> branch,
                                              bool prompts_answered) {
    // Tested before the lock, so a stale request does not wait behind another writer.
    if (auto running = ensure_sync_running(operation_id, kind); !running) {
        return running;
    }
    // Held until return, so that the index check, the command and the reset of cached state form
    // one step for other writers in this program.
    const RepositoryWriteGuard guard = lock_for_write();
    if (auto unlocked = ensure_index_unlocked(m_git_dir); !unlocked) {
        return unlocked;
    }
    // Only a caller whose command depends on a local branch being free passes one; fetch, pull and
    // push pass none.
    if (branch) {
        if (auto free = ensure_branch_not_checked_out(*branch); !free) {
            return free;
        }
    }
    auto result = run_sync_command(operation_id, kind, std::move(arguments), prompts_answered);
    // Settled before the result is examined, so a failed command is recorded as well as a
    // successful one.
    settle_sync_command(operation_id, result.has_value());
    if (!result) {
        return std::unexpected(std::move(result.error()));
    }
    reset_cached_state();
    return {};
}

Result<void> Repository::fetch(std::uint64_t operation_id, const sync::FetchOptions& options) {
    auto result = [&]() -> Result<void> {
        auto arguments = sync::fetch_arguments(options);
        if (!arguments) {
            return std::unexpected(std::move(arguments.error()));
        }
        // Without a named remote there is nothing to look up, and the arguments built above decide
        // what is fetched.
        if (options.remote) {
            if (auto configured = ensure_remote_configured(*options.remote); !configured) {
                return configured;
            }
        }
        return perform_sync_command(operation_id, sync::SyncOperationKind::fetch,
                                    std::move(*arguments), std::nullopt);
    }();
    finish_sync_operation(*this, operation_id, result);
    return result;
}

Result<void> Repository::pull(std::uint64_t operation_id, const sync::PullOptions& options) {
    auto result = [&]() -> Result<void> {
        if (auto configured = ensure_remote_configured(options.remote); !configured) {
            return configured;
        }
        if (auto valid = check_branch_name(options.branch); !valid) {
            return valid;
        }
        // Merge and rebase strategies leave the whole work to one git pull. A fast-forward-only
        // pull is carried out in separate steps below, so that each check can report its own
        // reason for a refusal.
        if (options.strategy != sync::PullStrategy::fast_forward_only) {
            auto pulled = perform_sync_command(operation_id, sync::SyncOperationKind::pull,
                                               sync::pull_arguments(options), std::nullopt);
            if (!pulled) {
                // A stop on conflicts reaches this point as an ordinary command failure and gets a
                // message that names the files.
                return std::unexpected(stopped_on_conflicts(std::move(pulled.error())));
            }
            return pulled;
        }
        return fast_forward_framed(
            operation_id, sync::SyncOperationKind::pull, [&]() -> Result<void> {
                // The worktree list names this worktree's branch and commit, and the worktree
                // check before the fetch needs it anyway.
                auto held = held_branches();
                if (!held) {
                    return std::unexpected(std::move(held.error()));
                }
                // Four conditions single out the branch to move: the entry must be this worktree,
                // not bare, with a branch that has a name and is really checked out.
                const auto head = std::ranges::find_if(*held, [](const auto& holder) {
                    return holder.checked_out && holder.worktree.is_current &&
                           !holder.worktree.is_bare && !holder.branch.empty();
                });
                // A detached HEAD has no branch to move.
                if (head == held->end()) {
                    return std::unexpected(fast_forward_error("fast_forward.changed"));
                }
                // Copied because the list is moved into the call below, while the callee keeps
                // only views of the name and the commit throughout the operation.
                const std::string name = head->branch;
                const std::string oid = head->worktree.head_oid;
                return fast_forward_to_upstream(operation_id, sync::SyncOperationKind::pull, name,
                                                oid, PullTarget{options.remote, options.branch},
                                                std::move(*held));
            });
    }();
    finish_sync_operation(*this, operation_id, result);
    return result;
}

// Replaces only the message of a failed command, and only when the repository shows conflicts. Any
// other error comes back as it was.
GitCoreError Repository::stopped_on_conflicts(GitCoreError error) {
    const auto* failed = error.get_if<GitCoreError::CommandFailed>();
    if (failed == nullptr) {
        return error;
    }
    // Git names the conflicts on standard output, which the failure does not carry; the
    // repository's own state says which files they are.
    auto state = operation_state();
    // Three cases keep git's own error: the state could not be read, no operation is in progress,
    // or the operation lists no conflicts.
    if (!state || !*state || (*state)->conflicts.empty()) {
        return error;
    }
    std::string files;
    for (const ConflictFile& conflict : (*state)->conflicts) {
        // The separator goes before each path but the first, so a.txt and b.txt become "a.txt,
        // b.txt".
        files.append(files.empty() ? "" : ", ").append(conflict.display_path);
    }
    const char* operation = (*state)->kind == OperationKind::rebase ? "rebase" : "merge";
    // Working on a copy keeps the exit code and the other details of the failure.
    GitCoreError::CommandFailed stopped = *failed;
    stopped.message = "The pull stopped on conflicts in " + files +
                      "; resolve them, then continue or abort the " + operation + ".";
    return stopped;
}

Result<void> Repository::push(std::uint64_t operation_id, const sync::PushOptions& options) {
    auto result = [&]() -> Result<void> {
        if (auto configured = ensure_remote_configured(options.remote); !configured) {
            return configured;
        }
        if (auto valid = check_branch_name(options.source_branch); !valid) {
            return valid;
        }
        if (auto valid = check_branch_name(options.destination_branch); !valid) {
            return valid;
        }
        auto arguments = sync::push_arguments(options);
        if (!arguments) {
            return std::unexpected(std::move(arguments.error()));
        }
        // Git skips its own check of this (--force-if-includes) when the lease names the commit
        // it expects, as ours does: the commit must be in the branch, now or earlier in its
        // reflog, so a forced push never drops commits that were fetched but never integrated.
        if (options.force_with_lease && options.expected_remote_oid) {
            // The full name keeps a tag of the same name from being read in place of the branch.
            const std::string branch = "refs/heads/" + options.source_branch;
            // Exit code 128 is accepted too, since git ends that way when it cannot show the log.
            // The list is then empty and the branch itself is the only exclusion.
            auto reflog =
                m_runner.run(command::Initiator::automatic, m_root_path,
                             {"reflog", "show", "--no-show-signature", "--format=%H", branch, "--"},
                             std::nullopt, true, {0, 128});
            if (!reflog) {
                return std::unexpected(std::move(reflog.error()));
            }
            // Each line is an exclusion for rev-list: first the branch, then every commit its
            // reflog names. They go through standard input because a long reflog could exceed the
            // limit on a command line.
            std::string excluded = "^" + branch + "\n";
            for (std::string_view line :
                 std::views::split(std::string_view(reflog->stdout_bytes), '\n') |
                     std::views::transform(
                         [](auto part) { return std::string_view(part.begin(), part.end()); })) {
                // Splitting output that ends in a newline yields an empty last part, which would
                // otherwise add a lone "^" that names no commit.
                if (!line.empty()) {
                    excluded.append("^").append(line).append("\n");
                }
            }
            // Lists at most one commit reachable from the expected remote commit but from none of
            // the exclusions. If the branch was ever at or past that commit, nothing is printed
            // and the push goes on; one printed line is enough to refuse it.
            auto missing = m_runner.run(command::Initiator::automatic, m_root_path,
                                        {"rev-list", "--no-show-signature", "-n", "1", "--stdin",
                                         *options.expected_remote_oid},
                                        std::move(excluded), true, {0});
            if (!missing) {
                return std::unexpected(std::move(missing.error()));
            }
            if (!text::trim_line_ends(missing->stdout_bytes).empty()) {
                return std::unexpected(GitCoreError::InvalidSync{
                    "The remote branch has commits that were fetched but are not in " +
                    options.source_branch +
                    "; integrate them (pull or rebase) before pushing with force."});
            }
        }
        return perform_sync_command(operation_id, sync::SyncOperationKind::push,
                                    std::move(*arguments), std::nullopt);
    }();
    finish_sync_operation(*this, operation_id, result);
    return result;
}

// With no pull target, the upstream comes from the branch's own configuration and the branch need
// not be checked out. It runs as a fetch operation, so it must have been started with that kind.
Result<void> Repository::fast_forward_branch(std::uint64_t operation_id, std::string_view name,
                                             std::string_view expected_oid) {
    auto result = fast_forward_framed(operation_id, sync::SyncOperationKind::fetch, [&] {
        return fast_forward_to_upstream(operation_id, sync::SyncOperationKind::fetch, name,
                                        expected_oid, std::nullopt, std::nullopt);
    });
    finish_sync_operation(*this, operation_id, result);
    return result;
}

// Does for a series of commands what perform_sync_command does for one. The move runs under the
// write lock and must call run_sync_command directly: perform_sync_command would take the lock
// again and settle the progress too early.
Result<void> Repository::fast_forward_framed(std::uint64_t operation_id,
                                             sync::SyncOperationKind kind,
                                             const std::function<Result<void>()>& move) {
    if (auto running = ensure_sync_running(operation_id, kind); !running) {
        return running;
    }
    const RepositoryWriteGuard guard = lock_for_write();
    if (auto unlocked = ensure_index_unlocked(m_git_dir); !unlocked) {
        return unlocked;
    }
    auto moved = move();
    // Settled once, after the last command, so the operation still counts as running between the
    // fetch and the move.
    settle_sync_command(operation_id, moved.has_value());
    if (moved) {
        reset_cached_state();
    }
    return moved;
}

// Expects the write lock to be held. Success means that the branch now contains its upstream,
// whether it moved or was already there. The optional worktree list saves one git call and serves
// only the check before the fetch.
Result<void> Repository::fast_forward_to_upstream(
    std::uint64_t operation_id, sync::SyncOperationKind kind, std::string_view name,
    std::string_view expected_oid, const std::optional<PullTarget>& pull_target,
    std::optional<std::vector<worktree::HeldBranch>> listed_worktrees) {
    // A pull has checked its own branch name, which is usually this one.
    if (!pull_target || name != pull_target->branch) {
        if (auto valid = check_branch_name(name); !valid) {
            return valid;
        }
    }
    if (auto valid = history::validate_commit_oid(expected_oid); !valid) {
        return valid;
    }
    // Only whether an operation is in progress matters here, which the state files alone tell.
    auto operation_in_progress = [&] {
        // An empty status snapshot is enough, because only the presence of a state is used and
        // none of its details.
        return read_operation_state(m_git_dir, status::StatusSnapshot{}).has_value();
    };
    if (operation_in_progress()) {
        return std::unexpected(fast_forward_error("fast_forward.in_progress"));
    }
    // Fails here, before any network traffic, if the branch has already left the expected commit
    // or has no usable upstream.
    auto target = resolve_fast_forward_target(name, expected_oid, pull_target);
    if (!target) {
        return std::unexpected(std::move(target.error()));
    }
    const bool must_be_current = pull_target.has_value();
    auto checked = listed_worktrees ? check_held_branch(*listed_worktrees, name, must_be_current)
                                    : check_fast_forward_worktree(name, must_be_current);
    if (!checked) {
        return std::unexpected(std::move(checked.error()));
    }

    const FastForwardTarget& before = target->target;
    // A remote of "." means that the upstream is a branch of this repository, so there is nothing
    // to fetch.
    if (before.remote != ".") {
        // A pull has checked its remote, which is this one, before it began.
        if (!pull_target) {
            if (auto configured = ensure_remote_configured(before.remote); !configured) {
                return configured;
            }
        }
        // With a tracking ref the refspec reads, for example,
        // +refs/heads/main:refs/remotes/origin/main; the plus lets the tracking ref follow a
        // rewritten remote branch. Without one, only the source is named and git leaves the commit
        // in FETCH_HEAD.
        const std::string refspec = before.tracking_ref == "FETCH_HEAD"
                                        ? before.remote_ref
                                        : "+" + before.remote_ref + ":" + before.tracking_ref;
        // The empty refmap turns off the configured mappings and --no-tags the tags, so the fetch
        // updates no ref beyond the one in the refspec.
        auto fetched = run_sync_command(
            operation_id, kind,
            {"fetch", "--progress", "--no-tags", "--refmap=", "--", before.remote, refspec});
        if (!fetched) {
            return std::unexpected(std::move(fetched.error()));
        }
    }

    // The fetch ran without the write lock's protection against other programs: everything
    // that was checked before it is checked again. The new reading also holds the fetched
    // commit.
    auto read_unchanged = [&]() -> Result<ResolvedFastForwardTarget> {
        auto again = resolve_fast_forward_target(name, expected_oid, pull_target);
        if (!again) {
            return std::unexpected(std::move(again.error()));
        }
        // Compares the tracking ref, remote and remote ref, so a changed upstream configuration is
        // noticed. The tracking commit lies outside the compared part, as the fetch is expected to
        // change it; the branch's own commit was tested while resolving.
        if (again->target != before) {
            return std::unexpected(fast_forward_error("fast_forward.changed"));
        }
        return again;
    };
    auto after = read_unchanged();
    if (!after) {
        return std::unexpected(std::move(after.error()));
    }
    if (auto unlocked = ensure_index_unlocked(m_git_dir); !unlocked) {
        return unlocked;
    }
    // Reads the worktrees anew even when a list was passed in, since that list dates from before
    // the fetch.
    auto current = check_fast_forward_worktree(name, must_be_current);
    if (!current) {
        return std::unexpected(std::move(current.error()));
    }

    std::string upstream_oid;
    // The commit is absent when the fetch left it in FETCH_HEAD or the listing did not show the
    // ref; rev-parse then looks it up by name.
    if (after->tracking_oid) {
        upstream_oid = *after->tracking_oid;
    } else {
        auto resolved =
            m_runner.run(command::Initiator::automatic, m_root_path,
                         {"rev-parse", "--verify", "--end-of-options", before.tracking_ref},
                         std::nullopt, true, {0});
        if (!resolved) {
            return std::unexpected(std::move(resolved.error()));
        }
        upstream_oid = text::trim_line_ends(resolved->stdout_bytes);
    }
    // The value goes into later git commands as a bare argument, so it must have the form of a
    // commit id first.
    if (auto valid = history::validate_commit_oid(upstream_oid); !valid) {
        return valid;
    }
    // Nothing to move; this counts as success.
    if (upstream_oid == expected_oid) {
        return {};
    }
    if (operation_in_progress()) {
        return std::unexpected(fast_forward_error("fast_forward.in_progress"));
    }

    // Only exit code 0 is accepted, so a plain no arrives as CommandFailed with exit code 1.
    // Callers must tell that from a real failure.
    auto is_ancestor = [&](std::string_view ancestor, std::string_view descendant) {
        return m_runner.run(
            command::Initiator::automatic, m_root_path,
            {"merge-base", "--is-ancestor", std::string(ancestor), std::string(descendant)},
            std::nullopt, true, {0});
    };
    if (!*current) {
        // Unlike a fast-forward merge, update-ref moves the branch to any commit: the ancestry
        // is tested first, after which everything is checked once more.
        auto forward = is_ancestor(expected_oid, upstream_oid);
        if (!forward) {
            // Suppose commits A, B, C follow one another. Branch at A and upstream at C: the first
            // test succeeds and the branch moves on. Branch at C and upstream at A: the first test
            // says no, the second yes, and the branch stays. If both say no, the two have diverged
            // and the move is refused.
            if (const auto* failed = forward.error().get_if<GitCoreError::CommandFailed>();
                !failed || failed->exit_code != 1) {
                return std::unexpected(std::move(forward.error()));
            }
            // A branch that already contains its upstream stays where it is.
            auto contained = is_ancestor(upstream_oid, expected_oid);
            if (!contained) {
                return std::unexpected(not_ancestor_error(std::move(contained.error())));
            }
            return {};
        }
        if (operation_in_progress()) {
            return std::unexpected(fast_forward_error("fast_forward.in_progress"));
        }
        // Only the check counts here; the new reading is dropped and the move still uses the
        // upstream commit whose ancestry was tested.
        if (auto unchanged = read_unchanged(); !unchanged) {
            return std::unexpected(std::move(unchanged.error()));
        }
        if (auto unlocked = ensure_index_unlocked(m_git_dir); !unlocked) {
            return unlocked;
        }
        // May turn from false to true if the branch was checked out here during the ancestry test.
        // The flag is therefore tested again below, and the merge then takes over from the ref
        // update.
        current = check_fast_forward_worktree(name, must_be_current);
        if (!current) {
            return std::unexpected(std::move(current.error()));
        }
    }

    // A ref update leaves the index and files alone, so it suits only a branch that is not checked
    // out here; otherwise the old files would appear as changes against the new commit. With
    // --no-deref the ref itself is written and not one it might point to.
    if (!*current) {
        // Git moves the branch only while it still holds the expected commit.
        auto moved =
            run_sync_command(operation_id, kind,
                             {"update-ref", "--no-deref", "-m", "Corvane: fast-forward to upstream",
                              std::string(HEADS_PREFIX) + std::string(name), upstream_oid,
                              std::string(expected_oid)});
        if (!moved) {
            return std::unexpected(std::move(moved.error()));
        }
        return {};
    }
    // The merge refuses a diverged branch, and leaves a branch that already contains its
    // upstream alone, as the ancestry tests would.
    auto merged = run_sync_command(operation_id, kind,
                                   {"-c", "merge.autoStash=false", "merge", "--ff-only",
                                    "--no-edit", "--no-stat", upstream_oid});
    // Autostash was switched off for this merge whatever the user's configuration says, so local
    // changes that are in the way make it fail instead of being stashed.
    if (merged) {
        return {};
    }
    // Git words a diverged branch like any other refusal; the ancestry tells them apart.
    if (merged.error().is<GitCoreError::CommandFailed>()) {
        // Exit code 1 here means that the branch has diverged, which gets the fast-forward
        // refusal. If the ancestry holds, or the test itself fails, the merge's own error is
        // returned below.
        if (auto forward = is_ancestor(expected_oid, upstream_oid); !forward) {
            if (const auto* failed = forward.error().get_if<GitCoreError::CommandFailed>();
                failed && failed->exit_code == 1) {
                return std::unexpected(not_ancestor_error(std::move(forward.error())));
            }
        }
    }
    return std::unexpected(std::move(merged.error()));
}

// Finds which ref on which remote feeds the branch, which local ref tracks it, and the commit that
// ref holds now, if any. It changes nothing, so it can run before the fetch and again after it.
Result<ResolvedFastForwardTarget> Repository::resolve_fast_forward_target(
    std::string_view name, std::string_view expected_oid,
    const std::optional<PullTarget>& pull_target) const {
    const std::string full_name = std::string(HEADS_PREFIX) + std::string(name);
    // A pattern that matches nothing gives an empty listing and not an error, so a missing ref
    // shows up only when its fields are looked for.
    auto list_refs = [&](std::vector<std::string> patterns) -> Result<std::string> {
        std::vector<std::string> arguments{"for-each-ref", std::string(REFERENCE_FORMAT)};
        std::ranges::move(patterns, std::back_inserter(arguments));
        auto listing = m_runner.run(command::Initiator::automatic, m_root_path,
                                    std::move(arguments), std::nullopt, true, {0});
        if (!listing) {
            return std::unexpected(std::move(listing.error()));
        }
        return std::move(listing->stdout_bytes);
    };
    auto branch_fields = [&](std::string_view listing) -> Result<std::vector<std::string>> {
        auto fields = reference_fields(listing, full_name);
        // The branch must exist, still be at the expected commit and be no symbolic ref, since
        // moving one would concern another branch.
        if (!fields || (*fields)[1] != expected_oid || !(*fields)[2].empty()) {
            return std::unexpected(fast_forward_error("fast_forward.changed"));
        }
        return std::move(*fields);
    };

    FastForwardTarget target;
    Result<std::string> listing;
    if (!pull_target) {
        auto branch = list_refs({full_name});
        if (!branch) {
            return std::unexpected(std::move(branch.error()));
        }
        auto fields = branch_fields(*branch);
        if (!fields) {
            return std::unexpected(std::move(fields.error()));
        }
        // Fields 3 to 5 are the upstream, its remote and its ref there. All are needed, and the
        // remote ref must be a branch: an upstream of refs/tags/v1 is treated as none.
        if ((*fields)[3].empty() || (*fields)[4].empty() ||
            !(*fields)[5].starts_with(HEADS_PREFIX)) {
            return std::unexpected(fast_forward_error("fast_forward.no_upstream"));
        }
        target = {std::move((*fields)[3]), std::move((*fields)[4]), std::move((*fields)[5])};
        // A local upstream is itself under refs/heads/, which the test refuses, so it is exempt;
        // no fetch writes to it.
        if (target.remote != "." && !upstream_reference_allowed(target.tracking_ref)) {
            return std::unexpected(fast_forward_error("fast_forward.invalid_upstream"));
        }
        // A second run is needed because the name of the tracking ref is known only from the
        // first.
        listing = list_refs({target.tracking_ref});
    } else {
        // A pull names its own remote and branch, so the tracking ref follows from the fetch
        // mappings and not from the branch's configured upstream, which may be another.
        auto mappings = fetch_mappings();
        if (!mappings) {
            return std::unexpected(std::move(mappings.error()));
        }
        std::string remote_ref = std::string(HEADS_PREFIX) + pull_target->branch;
        auto destination =
            refs::resolve_fetch_destination(*mappings, pull_target->remote, remote_ref);
        if (!destination) {
            return std::unexpected(std::move(destination.error()));
        }
        std::vector<std::string> patterns{full_name};
        if (*destination) {
            if (!upstream_reference_allowed(**destination)) {
                return std::unexpected(fast_forward_error("fast_forward.invalid_upstream"));
            }
            patterns.push_back(**destination);
        }
        // Without a mapped destination, FETCH_HEAD stands in as the tracking ref, and later steps
        // recognise the case by that name.
        target = {destination->value_or("FETCH_HEAD"), pull_target->remote, std::move(remote_ref)};
        // The branch and its tracking ref in one run.
        listing = list_refs(std::move(patterns));
        // A failed listing is left to the check that both ways share below.
        if (listing) {
            if (auto fields = branch_fields(*listing); !fields) {
                return std::unexpected(std::move(fields.error()));
            }
        }
    }
    if (!listing) {
        return std::unexpected(std::move(listing.error()));
    }

    ResolvedFastForwardTarget resolved{std::move(target), std::nullopt};
    // FETCH_HEAD is not among the refs that for-each-ref lists, so no commit can be given; the
    // caller reads it after the fetch.
    if (resolved.target.tracking_ref == "FETCH_HEAD") {
        return resolved;
    }
    // A local upstream (remote ".") is a branch of this repository and is taken as it is.
    const bool remote_upstream = resolved.target.remote != ".";
    if (auto fields = reference_fields(*listing, resolved.target.tracking_ref)) {
        // Fetching into a symbolic ref would write to the ref it points to, possibly a local
        // branch.
        if (remote_upstream && !(*fields)[2].empty()) {
            return std::unexpected(fast_forward_error("fast_forward.invalid_upstream"));
        }
        resolved.tracking_oid = std::move((*fields)[1]);
        return resolved;
    }
    // Not there yet, or a symbolic ref to nothing, which for-each-ref leaves out and a fetch
    // would write through.
    if (remote_upstream) {
        if (auto valid = validate_upstream_reference(resolved.target.tracking_ref); !valid) {
            return std::unexpected(std::move(valid.error()));
        }
    }
    // Returned without a commit: a first fetch may still create the tracking ref, and for a local
    // upstream the caller's rev-parse decides.
    return resolved;
}

Result<void> Repository::validate_upstream_reference(std::string_view reference) const {
    if (!upstream_reference_allowed(reference)) {
        return std::unexpected(fast_forward_error("fast_forward.invalid_upstream"));
    }
    // With --quiet, exit code 1 means that the ref is not symbolic, which is the wanted answer and
    // so is accepted. Any output names a target, even one that does not exist.
    auto symbolic = m_runner.run(command::Initiator::automatic, m_root_path,
                                 {"symbolic-ref", "--quiet", std::string(reference)}, std::nullopt,
                                 true, {0, 1});
    if (!symbolic) {
        return std::unexpected(std::move(symbolic.error()));
    }
    if (!symbolic->stdout_bytes.empty()) {
        return std::unexpected(fast_forward_error("fast_forward.invalid_upstream"));
    }
    return {};
}

// Asks git for the worktrees on every call, so that a check repeated after the fetch sees
// checkouts made meanwhile.
Result<bool> Repository::check_fast_forward_worktree(std::string_view name,
                                                     bool must_be_current) const {
    auto held = held_branches();
    if (!held) {
        return std::unexpected(std::move(held.error()));
    }
    return check_held_branch(*held, name, must_be_current);
}

Result<void> Repository::delete_remote_branch_guarded(
    std::uint64_t operation_id, std::string_view name, std::string_view expected_oid,
    std::string_view remote, std::optional<std::string_view> local_branch) {
    auto result = [&]() -> Result<void> {
        if (auto valid = check_branch_name(name); !valid) {
            return valid;
        }
        if (auto valid = history::validate_commit_oid(expected_oid); !valid) {
            return valid;
        }
        if (auto configured = ensure_remote_configured(remote); !configured) {
            return configured;
        }
        // For a branch topic the lease reads --force-with-lease=refs/heads/topic:<commit> and the
        // refspec :refs/heads/topic, whose empty source asks for deletion. A local branch, if
        // given, must not be checked out; perform_sync_command tests that under the write lock.
        const std::string full_name = std::string(HEADS_PREFIX) + std::string(name);
        // The lease makes git refuse unless the remote branch is still at the expected commit.
        return perform_sync_command(
            operation_id, sync::SyncOperationKind::push,
            {"push", "--progress",
             "--force-with-lease=" + full_name + ":" + std::string(expected_oid), "--",
             std::string(remote), ":" + full_name},
            local_branch);
    }();
    finish_sync_operation(*this, operation_id, result);
    return result;
}

}  // namespace corvane::core::repository
