#include <algorithm>
#include <functional>
#include <mutex>
#include <optional>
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

constexpr std::string_view HEADS_PREFIX = "refs/heads/";

GitCoreError fast_forward_error(const char* code) {
    return GitCoreError::InvalidOperation{code};
}

}  // namespace

GitCoreError not_ancestor_error(GitCoreError error) {
    if (const auto* failed = error.get_if<GitCoreError::CommandFailed>();
        failed && failed->exit_code == 1) {
        return fast_forward_error("fast_forward.not_ancestor");
    }
    return error;
}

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

void Repository::settle_sync_command(std::uint64_t operation_id, bool succeeded) {
    close_sync_broker(operation_id);
    std::lock_guard lock(m_sync_progress->mutex);
    sync::finish_progress(m_sync_progress->value, operation_id, succeeded);
}

Result<void> Repository::perform_sync_command(std::uint64_t operation_id,
                                              sync::SyncOperationKind kind,
                                              std::vector<std::string> arguments,
                                              std::optional<std::string_view> branch) {
    if (auto running = ensure_sync_running(operation_id, kind); !running) {
        return running;
    }
    const RepositoryWriteGuard guard = lock_for_write();
    if (auto unlocked = ensure_index_unlocked(m_git_dir); !unlocked) {
        return unlocked;
    }
    if (branch) {
        if (auto free = ensure_branch_not_checked_out(*branch); !free) {
            return free;
        }
    }
    auto result = run_sync_command(operation_id, kind, std::move(arguments));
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
        if (options.strategy != sync::PullStrategy::fast_forward_only) {
            auto pulled = perform_sync_command(operation_id, sync::SyncOperationKind::pull,
                                               sync::pull_arguments(options), std::nullopt);
            if (!pulled) {
                return std::unexpected(stopped_on_conflicts(std::move(pulled.error())));
            }
            return pulled;
        }
        return fast_forward_framed(
            operation_id, sync::SyncOperationKind::pull, [&]() -> Result<void> {
                auto head = current_branch_and_commit();
                if (!head) {
                    return std::unexpected(std::move(head.error()));
                }
                return fast_forward_to_upstream(operation_id, sync::SyncOperationKind::pull,
                                                head->first, head->second,
                                                PullTarget{options.remote, options.branch});
            });
    }();
    finish_sync_operation(*this, operation_id, result);
    return result;
}

GitCoreError Repository::stopped_on_conflicts(GitCoreError error) {
    const auto* failed = error.get_if<GitCoreError::CommandFailed>();
    if (failed == nullptr) {
        return error;
    }
    // Git names the conflicts on standard output, which the failure does not carry; the
    // repository's own state says which files they are.
    auto state = operation_state();
    if (!state || !*state || (*state)->conflicts.empty()) {
        return error;
    }
    std::string files;
    for (const ConflictFile& conflict : (*state)->conflicts) {
        files.append(files.empty() ? "" : ", ").append(conflict.display_path);
    }
    const char* operation = (*state)->kind == OperationKind::rebase ? "rebase" : "merge";
    GitCoreError::CommandFailed stopped = *failed;
    stopped.message = "The pull stopped on conflicts in " + files +
                      "; resolve them, then continue or abort the " + operation + ".";
    return stopped;
}

Result<std::pair<std::string, std::string>> Repository::current_branch_and_commit() const {
    auto symbolic =
        m_runner.run(m_root_path, {"symbolic-ref", "--quiet", "HEAD"}, std::nullopt, true, {0, 1});
    if (!symbolic) {
        return std::unexpected(std::move(symbolic.error()));
    }
    std::string_view reference = text::trim_line_ends(symbolic->stdout_bytes);
    if (!reference.starts_with(HEADS_PREFIX) || reference.size() == HEADS_PREFIX.size()) {
        return std::unexpected(fast_forward_error("fast_forward.changed"));
    }
    // An unborn branch has no commit to move from.
    auto commit = m_runner.run(m_root_path,
                               {"rev-parse", "--verify", "--quiet", "--end-of-options",
                                std::string(reference) + "^{commit}"},
                               std::nullopt, true, {0, 1});
    if (!commit) {
        return std::unexpected(std::move(commit.error()));
    }
    std::string oid(text::trim_line_ends(commit->stdout_bytes));
    if (oid.empty()) {
        return std::unexpected(fast_forward_error("fast_forward.changed"));
    }
    reference.remove_prefix(HEADS_PREFIX.size());
    return std::pair{std::string(reference), std::move(oid)};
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
        return perform_sync_command(operation_id, sync::SyncOperationKind::push,
                                    std::move(*arguments), std::nullopt);
    }();
    finish_sync_operation(*this, operation_id, result);
    return result;
}

Result<void> Repository::fast_forward_branch(std::uint64_t operation_id, std::string_view name,
                                             std::string_view expected_oid) {
    auto result = fast_forward_framed(operation_id, sync::SyncOperationKind::fetch, [&] {
        return fast_forward_to_upstream(operation_id, sync::SyncOperationKind::fetch, name,
                                        expected_oid, std::nullopt);
    });
    finish_sync_operation(*this, operation_id, result);
    return result;
}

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
    settle_sync_command(operation_id, moved.has_value());
    if (moved) {
        reset_cached_state();
    }
    return moved;
}

Result<void> Repository::fast_forward_to_upstream(std::uint64_t operation_id,
                                                  sync::SyncOperationKind kind,
                                                  std::string_view name,
                                                  std::string_view expected_oid,
                                                  const std::optional<PullTarget>& pull_target) {
    if (auto valid = check_branch_name(name); !valid) {
        return valid;
    }
    if (auto valid = history::validate_commit_oid(expected_oid); !valid) {
        return valid;
    }
    // Only whether an operation is in progress matters here, which the state files alone tell.
    auto operation_in_progress = [&] {
        return read_operation_state(m_git_dir, status::StatusSnapshot{}).has_value();
    };
    if (operation_in_progress()) {
        return std::unexpected(fast_forward_error("fast_forward.in_progress"));
    }
    auto target = resolve_fast_forward_target(name, expected_oid, pull_target);
    if (!target) {
        return std::unexpected(std::move(target.error()));
    }
    const bool must_be_current = pull_target.has_value();
    if (auto checked = check_fast_forward_worktree(name, must_be_current); !checked) {
        return std::unexpected(std::move(checked.error()));
    }

    if (target->remote != ".") {
        if (auto configured = ensure_remote_configured(target->remote); !configured) {
            return configured;
        }
        const std::string refspec = target->tracking_ref == "FETCH_HEAD"
                                        ? target->remote_ref
                                        : "+" + target->remote_ref + ":" + target->tracking_ref;
        auto fetched = run_sync_command(
            operation_id, kind,
            {"fetch", "--progress", "--no-tags", "--refmap=", "--", target->remote, refspec});
        if (!fetched) {
            return std::unexpected(std::move(fetched.error()));
        }
    }

    // The fetch ran without the write lock's protection against other programs: everything
    // that was checked before it is checked again.
    auto check_unchanged = [&]() -> Result<void> {
        auto again = resolve_fast_forward_target(name, expected_oid, pull_target);
        if (!again) {
            return std::unexpected(std::move(again.error()));
        }
        if (*again != *target) {
            return std::unexpected(fast_forward_error("fast_forward.changed"));
        }
        return {};
    };
    if (auto unchanged = check_unchanged(); !unchanged) {
        return unchanged;
    }
    if (auto unlocked = ensure_index_unlocked(m_git_dir); !unlocked) {
        return unlocked;
    }
    if (auto checked = check_fast_forward_worktree(name, must_be_current); !checked) {
        return std::unexpected(std::move(checked.error()));
    }

    auto resolved = m_runner.run(
        m_root_path, {"rev-parse", "--verify", "--end-of-options", target->tracking_ref},
        std::nullopt, true, {0});
    if (!resolved) {
        return std::unexpected(std::move(resolved.error()));
    }
    const std::string upstream_oid =
        text::decode_lossy(text::trim_line_ends(resolved->stdout_bytes));
    if (auto valid = history::validate_commit_oid(upstream_oid); !valid) {
        return valid;
    }
    if (upstream_oid == expected_oid) {
        return {};
    }
    auto is_ancestor = [&](const std::string& ancestor, const std::string& descendant) {
        return m_runner.run(m_root_path, {"merge-base", "--is-ancestor", ancestor, descendant},
                            std::nullopt, true, {0});
    };
    const std::string expected(expected_oid);
    auto already_contained = is_ancestor(upstream_oid, expected);
    if (already_contained) {
        return {};
    }
    if (const auto* failed = already_contained.error().get_if<GitCoreError::CommandFailed>();
        !failed || failed->exit_code != 1) {
        return std::unexpected(std::move(already_contained.error()));
    }
    if (auto forward = is_ancestor(expected, upstream_oid); !forward) {
        return std::unexpected(not_ancestor_error(std::move(forward.error())));
    }

    if (operation_in_progress()) {
        return std::unexpected(fast_forward_error("fast_forward.in_progress"));
    }
    if (auto unchanged = check_unchanged(); !unchanged) {
        return unchanged;
    }
    if (auto unlocked = ensure_index_unlocked(m_git_dir); !unlocked) {
        return unlocked;
    }
    auto current = check_fast_forward_worktree(name, must_be_current);
    if (!current) {
        return std::unexpected(std::move(current.error()));
    }

    std::vector<std::string> arguments;
    if (*current) {
        arguments = {
            "-c",        "merge.autoStash=false", "merge", "--ff-only", "--no-edit", "--no-stat",
            upstream_oid};
    } else {
        // Git moves the branch only while it still holds the expected commit.
        arguments = {"update-ref",
                     "--no-deref",
                     "-m",
                     "Corvane: fast-forward to upstream",
                     std::string(HEADS_PREFIX) + std::string(name),
                     upstream_oid,
                     expected};
    }
    auto moved = run_sync_command(operation_id, kind, std::move(arguments));
    if (!moved) {
        return std::unexpected(std::move(moved.error()));
    }
    return {};
}

Result<FastForwardTarget> Repository::resolve_fast_forward_target(
    std::string_view name, std::string_view expected_oid,
    const std::optional<PullTarget>& pull_target) const {
    const std::string full_name = std::string(HEADS_PREFIX) + std::string(name);
    auto listing = m_runner.run(m_root_path,
                                {"for-each-ref",
                                 "--format=%(refname)%00%(objectname)%00%(symref)%00%(upstream)%00"
                                 "%(upstream:remotename)%00%(upstream:remoteref)",
                                 full_name},
                                std::nullopt, true, {0});
    if (!listing) {
        return std::unexpected(std::move(listing.error()));
    }
    const std::string output = text::decode_lossy(listing->stdout_bytes);
    std::vector<std::string> fields;
    std::string_view rest = output;
    while (!rest.empty() && fields.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        if (line.substr(0, line.find('\0')) != full_name) {
            continue;
        }
        while (true) {
            const std::size_t field_end = line.find('\0');
            fields.emplace_back(line.substr(0, field_end));
            if (field_end == std::string_view::npos) {
                break;
            }
            line.remove_prefix(field_end + 1);
        }
    }
    if (fields.size() != 6 || fields[1] != expected_oid || !fields[2].empty()) {
        return std::unexpected(fast_forward_error("fast_forward.changed"));
    }

    if (!pull_target) {
        if (fields[3].empty() || fields[4].empty() || !fields[5].starts_with(HEADS_PREFIX)) {
            return std::unexpected(fast_forward_error("fast_forward.no_upstream"));
        }
        if (fields[4] != ".") {
            if (auto valid = validate_upstream_reference(fields[3]); !valid) {
                return std::unexpected(std::move(valid.error()));
            }
        }
        return FastForwardTarget{fields[3], fields[4], fields[5]};
    }

    auto mappings = fetch_mappings();
    if (!mappings) {
        return std::unexpected(std::move(mappings.error()));
    }
    const std::string remote_ref = std::string(HEADS_PREFIX) + pull_target->branch;
    auto destination = refs::resolve_fetch_destination(*mappings, pull_target->remote, remote_ref);
    if (!destination) {
        return std::unexpected(std::move(destination.error()));
    }
    if (!*destination) {
        return FastForwardTarget{"FETCH_HEAD", pull_target->remote, remote_ref};
    }
    if (auto valid = validate_upstream_reference(**destination); !valid) {
        return std::unexpected(std::move(valid.error()));
    }
    return FastForwardTarget{std::move(**destination), pull_target->remote, remote_ref};
}

Result<void> Repository::validate_upstream_reference(std::string_view reference) const {
    const auto invalid = [] {
        return std::unexpected(fast_forward_error("fast_forward.invalid_upstream"));
    };
    // Checked before git sees the name, so that nothing option-like reaches it.
    if (!reference.starts_with("refs/") || reference.starts_with(HEADS_PREFIX) ||
        reference.starts_with("refs/tags/")) {
        return invalid();
    }
    auto symbolic = m_runner.run(m_root_path, {"symbolic-ref", "--quiet", std::string(reference)},
                                 std::nullopt, true, {0, 1});
    if (!symbolic) {
        return std::unexpected(std::move(symbolic.error()));
    }
    if (!symbolic->stdout_bytes.empty()) {
        return invalid();
    }
    return {};
}

Result<bool> Repository::check_fast_forward_worktree(std::string_view name,
                                                     bool must_be_current) const {
    auto held = held_branches();
    if (!held) {
        return std::unexpected(std::move(held.error()));
    }
    bool current = false;
    for (const worktree::HeldBranch& holder : *held) {
        if (holder.branch != name) {
            continue;
        }
        if (!holder.worktree.is_current) {
            return std::unexpected(
                checked_out_error(text::decode_lossy(name), holder.worktree.display_path));
        }
        current = current || (holder.checked_out && !holder.worktree.is_bare);
    }
    if (must_be_current && !current) {
        return std::unexpected(fast_forward_error("fast_forward.changed"));
    }
    return current;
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
