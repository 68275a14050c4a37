/*
 * Runs cherry-pick, revert, reset, merge and rebase, and judges from git's exit and the
 * repository's state whether the outcome counts as success. The first three share
 * run_history_operation, the other two run_integration. Both runners take the write guard,
 * validate, record the state before the command, run git and drop the cached state, in that order.
 * A stop with conflicts is returned as success, so the caller must look at the operation state to
 * see whether work is left. When a signal ended git, the settle_killed functions decide between
 * success and an error.
 */
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text.h"
#include "changes/operation_state.h"
#include "git/error.h"
#include "repository/killed_git.h"
#include "repository/repository.h"

namespace corvane::core::repository {
namespace {

// Compares object names, whose hexadecimal digits may come in either case: "AB12" equals "ab12".
// Branch names are case-sensitive and must not be compared with it.
bool equals_ignoring_ascii_case(std::string_view left, std::string_view right) {
    if (left.size() != right.size()) {
        return false;
    }
    for (std::size_t index = 0; index < left.size(); ++index) {
        const auto lower = [](char byte) {
            return byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte;
        };
        if (lower(left[index]) != lower(right[index])) {
            return false;
        }
    }
    return true;
}

// Builds the command line with the commit last. For a cherry-pick with mainline parent 2 it is
// cherry-pick, --no-edit, --mainline, 2 and the commit. Parents count from 1, so 0 is refused. The
// commit itself is not checked here; run_history_operation does that before git runs.
Result<std::vector<std::string>> commit_operation_arguments(
    std::string command, const HistoryCommitOperationOptions& options) {
    std::vector<std::string> arguments = {std::move(command), "--no-edit"};
    if (options.mainline_parent) {
        if (*options.mainline_parent == 0) {
            return std::unexpected<GitCoreError>(
                GitCoreError::InvalidHistory{"mainline parent must be greater than zero"});
        }
        arguments.push_back("--mainline");
        arguments.push_back(std::to_string(*options.mainline_parent));
    }
    arguments.push_back(options.oid);
    return arguments;
}

// Only the sequencer commands leave an operation in progress; a reset has no kind.
std::optional<OperationKind> commit_operation_kind(const std::vector<std::string>& arguments) {
    // front() needs a non-empty list, which all three callers of run_history_operation give.
    if (arguments.front() == "cherry-pick") {
        return OperationKind::cherry_pick;
    }
    if (arguments.front() == "revert") {
        return OperationKind::revert;
    }
    return std::nullopt;
}

// The commit whose files a pick or revert adds: the picked commit, or the parent a revert goes
// back to.
std::string created_files_source(OperationKind kind, std::string_view oid,
                                 const std::vector<std::string>& arguments) {
    if (kind == OperationKind::cherry_pick) {
        return std::string(oid);
    }
    std::string parent = "1";
    // Stopping one short of the end keeps index + 1 in range. A revert without --mainline gives
    // the commit followed by "^1", and one with mainline parent 2 gives "^2".
    for (std::size_t index = 0; index + 1 < arguments.size(); ++index) {
        if (arguments[index] == "--mainline") {
            parent = arguments[index + 1];
        }
    }
    return std::string(oid) + "^" + parent;
}

bool is_conflict_exit(const GitCoreError& failure) {
    const auto* failed = failure.get_if<GitCoreError::CommandFailed>();
    return failed != nullptr && failed->exit_code == 1;
}

// Does not follow links, so a dangling symbolic link counts as existing. A path that cannot be
// examined counts as missing rather than raising an error.
bool file_exists(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

}  // namespace

Result<void> Repository::cherry_pick(const HistoryCommitOperationOptions& options) {
    Result<std::vector<std::string>> arguments = commit_operation_arguments("cherry-pick", options);
    if (!arguments) {
        return std::unexpected(arguments.error());
    }
    return run_history_operation(options.oid, std::move(*arguments), std::nullopt);
}

Result<void> Repository::revert(const HistoryCommitOperationOptions& options) {
    Result<std::vector<std::string>> arguments = commit_operation_arguments("revert", options);
    if (!arguments) {
        return std::unexpected(arguments.error());
    }
    return run_history_operation(options.oid, std::move(*arguments), std::nullopt);
}

// Needs the HEAD commit and branch the user was shown, which the pick and revert do without. A
// mode that is neither soft nor mixed becomes --hard, so a mode added to the enumeration needs its
// own case here.
Result<void> Repository::reset(std::string_view oid, ResetMode mode,
                               std::string_view expected_head_oid,
                               std::string_view expected_branch) {
    const char* flag = mode == ResetMode::soft    ? "--soft"
                       : mode == ResetMode::mixed ? "--mixed"
                                                  : "--hard";
    return run_history_operation(oid, {"reset", flag, std::string(oid)},
                                 ExpectedHead{expected_head_oid, expected_branch});
}

// Expects the subcommand first and a flag second in arguments. expected_head is given for a reset
// and is nullopt for a pick or revert.
Result<void> Repository::run_history_operation(std::string_view oid,
                                               std::vector<std::string> arguments,
                                               std::optional<ExpectedHead> expected_head) {
    const RepositoryWriteGuard guard = lock_for_write();
    if (Result<void> unlocked = ensure_index_unlocked(m_git_dir); !unlocked) {
        return std::unexpected(unlocked.error());
    }
    if (Result<void> checked = check_commit_id(oid); !checked) {
        return std::unexpected(checked.error());
    }
    const std::optional<OperationKind> kind = commit_operation_kind(arguments);
    Result<RepositoryState> before = status_and_operation_state();
    if (!before) {
        return std::unexpected(before.error());
    }
    // Only a pick or revert is refused while another operation is in progress. A reset has no kind
    // and goes ahead.
    if (kind && before->operation_state) {
        return std::unexpected<GitCoreError>(GitCoreError::InvalidOperation{
            "finish or abort the current operation before starting another"});
    }
    // A reset throws away whatever HEAD points at now, so it must be the commit the user chose
    // to leave, on the branch the user saw: another branch at the same commit would be moved
    // instead.
    if (expected_head) {
        Result<std::string> head = read_head();
        if (!head) {
            return std::unexpected(head.error());
        }
        if (!equals_ignoring_ascii_case(*head, expected_head->oid) ||
            before->snapshot.branch_name != expected_head->branch) {
            return std::unexpected<GitCoreError>(GitCoreError::InvalidOperation{
                "HEAD moved since it was shown; refresh and try again"});
        }
    }
    const std::string source = kind ? created_files_source(*kind, oid, arguments) : std::string();
    // Noted before git runs, because afterwards a MERGE_MSG that was already there could not be
    // told from one the command wrote.
    const bool had_message = file_exists(m_git_dir / "MERGE_MSG");
    // For a reset this is its mode flag, which settling needs after a kill. For a pick or revert
    // it is --no-edit and goes unused.
    const std::string flag = arguments.at(1);
    // The snapshot is moved away here, so the branch comparison above has to come first and
    // before->snapshot must not be read later.
    const BeforeCommand before_command = BeforeCommand::of(*this, std::move(before->snapshot));
    Result<command::CommandOutput> ran = m_runner.run(command::Initiator::user_action, m_root_path,
                                                      arguments, std::nullopt, false, {0});
    // Dropped whatever the outcome, since a command that failed or was killed may have changed the
    // repository too. The checks below come after it, so that they do not judge by state from
    // before the command.
    reset_cached_state();
    if (ran) {
        return {};
    }
    if (ended_by_signal(ran.error())) {
        const bool finished =
            kind ? settle_killed_pick(*this, before_command, *kind, source, had_message)
                 : settle_killed_reset(*this, before_command, oid, flag.c_str());
        if (finished) {
            return {};
        }
        return std::unexpected(settled_failure(*this, before_command, ran.error()));
    }
    // A failed reset has no kind and ends here with git's own error. The test also makes sure that
    // kind holds a value where it is read below.
    if (!kind || !stopped_with_conflicts(ran.error(), *kind)) {
        return std::unexpected(ran.error());
    }
    // A stop counts only when it is this commit's: a stale stop file of another pick is not.
    const char* stop_file =
        *kind == OperationKind::cherry_pick ? "CHERRY_PICK_HEAD" : "REVERT_HEAD";
    Result<std::optional<std::string>> stopped_at = resolve_name(stop_file);
    if (!stopped_at || !*stopped_at || !equals_ignoring_ascii_case(**stopped_at, oid)) {
        return std::unexpected(ran.error());
    }
    return {};
}

Result<void> Repository::merge_into_head(std::string_view revision) {
    return run_integration(revision, OperationKind::merge);
}

Result<void> Repository::rebase_onto(std::string_view revision) {
    return run_integration(revision, OperationKind::rebase);
}

// Refuses to start while any operation is in progress. The target is validated before git runs, so
// a bad revision or a merge of HEAD into itself changes nothing.
Result<void> Repository::run_integration(std::string_view revision, OperationKind kind) {
    const RepositoryWriteGuard guard = lock_for_write();
    if (Result<void> unlocked = ensure_index_unlocked(m_git_dir); !unlocked) {
        return std::unexpected(unlocked.error());
    }
    Result<RepositoryState> before = status_and_operation_state();
    if (!before) {
        return std::unexpected(before.error());
    }
    const bool merge = kind == OperationKind::merge;
    if (before->operation_state) {
        return std::unexpected<GitCoreError>(GitCoreError::InvalidOperation{
            merge ? "finish the current operation before starting a merge"
                  : "finish the current operation before starting a rebase"});
    }
    // Equal sizes mean that trimming removed nothing. A leading dash is refused because later
    // commands could read the revision as an option.
    if (revision.empty() || revision.starts_with('-') ||
        text::trim_whitespace(revision).size() != revision.size()) {
        return std::unexpected<GitCoreError>(GitCoreError::InvalidRefs{
            "revision cannot be empty, option-like, or contain surrounding whitespace"});
    }
    if (Result<void> target = validate_integration_target(revision); !target) {
        return std::unexpected(target.error());
    }
    std::vector<std::string> arguments =
        merge ? std::vector<std::string>{"merge", "--no-edit"} : std::vector<std::string>{"rebase"};
    arguments.push_back("--end-of-options");
    arguments.push_back(std::string(revision));
    // Resolved before the command runs, because a name such as HEAD~1 can mean another commit once
    // HEAD has moved. If a merge is killed, settling needs the commit that was asked for.
    Result<std::optional<std::string>> merged = resolve_name(std::string(revision) + "^{commit}");
    if (!merged) {
        return std::unexpected(merged.error());
    }
    const BeforeCommand before_command = BeforeCommand::of(*this, std::move(before->snapshot));
    Result<command::CommandOutput> ran =
        m_runner.run(command::Initiator::user_action, m_root_path, std::move(arguments),
                     std::nullopt, false, {0});
    reset_cached_state();
    if (ran || stopped_with_conflicts(ran.error(), kind)) {
        return {};
    }
    if (ended_by_signal(ran.error())) {
        const bool finished = merge ? settle_killed_merge(*this, before_command,
                                                          {merged->value_or(std::string())}, true)
                                    : settle_killed_rebase(*this, before_command, true, revision);
        if (finished) {
            return {};
        }
        return std::unexpected(settled_failure(*this, before_command, ran.error()));
    }
    return std::unexpected(ran.error());
}

// Checks that HEAD has a commit, that the revision names one and that the two differ. The caller
// must have refused empty and option-like revisions already.
Result<void> Repository::validate_integration_target(std::string_view revision) const {
    Result<std::optional<std::string>> head = resolve_name("HEAD");
    if (!head) {
        return std::unexpected(head.error());
    }
    if (!*head) {
        return std::unexpected<GitCoreError>(
            GitCoreError::InvalidOperation{"cannot merge or rebase without a commit on HEAD"});
    }
    if (Result<void> checked = check_revision(revision); !checked) {
        return std::unexpected(checked.error());
    }
    // A tag names its commit here, so that merging the tag of HEAD's commit counts as itself.
    Result<std::optional<std::string>> target = resolve_name(std::string(revision) + "^{commit}");
    if (!target) {
        return std::unexpected(target.error());
    }
    if (!*target) {
        return std::unexpected<GitCoreError>(
            GitCoreError::InvalidRefs{"invalid revision " + std::string(revision)});
    }
    if (**head == **target) {
        return std::unexpected<GitCoreError>(GitCoreError::InvalidOperation{
            "cannot merge or rebase the current commit onto itself"});
    }
    return {};
}

// Exit status 1 alone does not prove a conflict, so the repository must also be in an operation of
// the expected kind with at least one conflicted entry. If the state cannot be read the answer is
// false, and the caller treats the run as failed.
bool Repository::stopped_with_conflicts(const GitCoreError& failure, OperationKind kind) {
    if (!is_conflict_exit(failure)) {
        return false;
    }
    Result<std::optional<OperationState>> after = operation_state();
    return after && *after && (*after)->kind == kind && !(*after)->conflicts.empty();
}

}  // namespace corvane::core::repository
