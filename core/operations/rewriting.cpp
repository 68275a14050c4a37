#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text.h"
#include "changes/operation_state.h"
#include "changes/path_arguments.h"
#include "changes/status.h"
#include "git/error.h"
#include "repository/repository.h"

namespace corvane::core::repository {
namespace {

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

// Git's own failures leave the repository unchanged or in git's own state; only a git stopped
// from outside can leave work half done. A shell between reports the signal above 128.
bool ended_by_signal(const GitCoreError& failure) {
    const auto* failed = failure.get_if<GitCoreError::CommandFailed>();
    return failed != nullptr && (!failed->exit_code || *failed->exit_code > 128);
}

bool same_head(const status::StatusSnapshot& before, const status::StatusSnapshot& after) {
    return before.branch_name == after.branch_name && before.head_oid == after.head_oid;
}

bool file_exists(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    std::string content{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (file.bad()) {
        return std::nullopt;
    }
    return content;
}

// Removes a file a killed git created, only while it holds the start of the file `source` has
// at its path (all git can have written there), then the folders that it leaves empty.
void remove_created_file(const Repository& session, std::string_view source,
                         const std::string& path) {
    const std::filesystem::path file = session.root_path() / path;
    std::error_code error;
    if (source.empty() ||
        !std::filesystem::is_regular_file(std::filesystem::symlink_status(file, error))) {
        return;
    }
    Result<std::string> object = revision_path_object(source, path);
    if (!object) {
        return;
    }
    Result<command::CommandOutput> blob = session.runner().run(
        session.root_path(), {"cat-file", "blob", *object}, std::nullopt, true, {0});
    const std::optional<std::string> content = read_whole_file(file);
    if (!blob || !content || !blob->stdout_bytes.starts_with(*content) ||
        !std::filesystem::remove(file, error)) {
        return;
    }
    for (std::filesystem::path folder = std::filesystem::path(path).parent_path(); !folder.empty();
         folder = folder.parent_path()) {
        if (!std::filesystem::remove(session.root_path() / folder, error)) {
            return;
        }
    }
}

// Puts back what a killed git wrote before it recorded any state of its own. Git overwrites no
// path that has changes, so every path the status lists now and did not list before held
// HEAD's content: a tracked one is restored from HEAD, or from the index while the killed git's
// lock shows that it never replaced the index; a new untracked one is removed.
Result<void> put_back_written_paths(const Repository& session, const status::StatusSnapshot& before,
                                    const status::StatusSnapshot& after, std::string_view source) {
    std::set<std::string> listed;
    for (const status::FileChange& file : before.files) {
        listed.insert(file.path);
        if (file.original_path) {
            listed.insert(*file.original_path);
        }
    }
    std::vector<std::string> tracked;
    std::vector<std::string> created;
    for (const status::FileChange& file : after.files) {
        if (file.kind == status::FileChangeKind::untracked) {
            if (!listed.contains(file.path)) {
                created.push_back(file.path);
            }
            continue;
        }
        for (const std::optional<std::string>& path :
             {std::optional(file.path), file.original_path}) {
            if (path && !listed.contains(*path)) {
                tracked.push_back(*path);
            }
        }
    }
    if (!tracked.empty()) {
        const bool index_kept = file_exists(session.git_dir() / "index.lock");
        std::vector<std::string> arguments =
            index_kept
                ? std::vector<std::string>{"checkout-index", "--force", "--quiet", "-z", "--stdin"}
                : std::vector<std::string>{
                      "restore",    "--source=HEAD",          "--staged",
                      "--worktree", "--pathspec-from-file=-", "--pathspec-file-nul"};
        Result<command::CommandOutput> restored = session.runner().run(
            session.root_path(), std::move(arguments), nul_joined(tracked), false, {0});
        if (!restored) {
            return std::unexpected(restored.error());
        }
    }
    for (const std::string& path : created) {
        remove_created_file(session, source, path);
    }
    return {};
}

// The basic records git's rebase abort reads; git writes them first and removes them while it
// finishes.
bool rebase_records_complete(const std::filesystem::path& dir) {
    for (const char* name : {"head-name", "onto", "orig-head"}) {
        const std::optional<std::string> content = read_whole_file(dir / name);
        if (!content || text::trim_whitespace(*content).empty()) {
            return false;
        }
    }
    return true;
}

// A cherry-pick or revert whose git was killed. Before its stop file exists, git has at most
// written files and the index: they are put back. After it committed but before it removed its
// stop file and message, it is finished as git would have finished it.
void settle_killed_pick(Repository& session, const status::StatusSnapshot& before,
                        OperationKind kind, std::string_view source, bool had_message) {
    Result<status::StatusSnapshot> after = session.status();
    session.reset_cached_state();
    if (!after || !before.head_oid) {
        return;
    }
    const char* stop_file = kind == OperationKind::cherry_pick ? "CHERRY_PICK_HEAD" : "REVERT_HEAD";
    const bool stopped = file_exists(session.git_dir() / stop_file);
    if (same_head(before, *after)) {
        if (stopped || !put_back_written_paths(session, before, *after, source)) {
            return;
        }
    } else {
        Result<std::optional<std::string>> parent =
            after->head_oid ? session.resolve_name(*after->head_oid + "^")
                            : Result<std::optional<std::string>>(std::nullopt);
        if (before.branch_name != after->branch_name || !parent || *parent != before.head_oid) {
            return;
        }
        // Removed directly: a lock the killed git left on it would stop git's own removal.
        std::error_code error;
        if (stopped && !std::filesystem::remove(session.git_dir() / stop_file, error)) {
            return;
        }
    }
    if (!had_message) {
        std::error_code error;
        std::filesystem::remove(session.git_dir() / "MERGE_MSG", error);
    }
}

// A rebase whose git was killed. While HEAD is where it was, git has at most recorded its
// state and checked out part of the new base: the files are put back and the state removed,
// unless it holds the user's stashed changes. Once HEAD moved, state without the records that
// git's abort reads is what a finished rebase was removing.
void settle_killed_rebase(Repository& session, const status::StatusSnapshot& before,
                          std::string_view revision) {
    Result<status::StatusSnapshot> after = session.status();
    session.reset_cached_state();
    if (!after || !before.head_oid) {
        return;
    }
    std::optional<std::filesystem::path> state;
    for (const char* name : {"rebase-merge", "rebase-apply"}) {
        std::error_code error;
        if (std::filesystem::is_directory(session.git_dir() / name, error)) {
            state = session.git_dir() / name;
            break;
        }
    }
    std::error_code error;
    if (same_head(before, *after)) {
        if (state && file_exists(*state / "autostash")) {
            return;
        }
        Result<std::optional<std::string>> base =
            session.resolve_name(std::string(revision) + "^{commit}");
        const std::string source = base && *base ? **base : std::string();
        if (put_back_written_paths(session, before, *after, source) && state) {
            std::filesystem::remove_all(*state, error);
        }
    } else if (state && !rebase_records_complete(*state)) {
        std::filesystem::remove_all(*state, error);
    }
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

Result<void> Repository::reset(std::string_view oid, ResetMode mode,
                               std::string_view expected_head_oid,
                               std::string_view expected_branch) {
    const char* flag = mode == ResetMode::soft    ? "--soft"
                       : mode == ResetMode::mixed ? "--mixed"
                                                  : "--hard";
    return run_history_operation(oid, {"reset", flag, std::string(oid)},
                                 ExpectedHead{expected_head_oid, expected_branch});
}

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
    const bool had_message = file_exists(m_git_dir / "MERGE_MSG");
    Result<command::CommandOutput> ran =
        m_runner.run(m_root_path, std::move(arguments), std::nullopt, false, {0});
    reset_cached_state();
    if (ran) {
        return {};
    }
    if (kind && ended_by_signal(ran.error())) {
        settle_killed_pick(*this, before->snapshot, *kind, source, had_message);
        return std::unexpected(ran.error());
    }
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
    Result<command::CommandOutput> ran =
        m_runner.run(m_root_path, std::move(arguments), std::nullopt, false, {0});
    reset_cached_state();
    if (ran || stopped_with_conflicts(ran.error(), kind)) {
        return {};
    }
    if (!merge && ended_by_signal(ran.error())) {
        settle_killed_rebase(*this, before->snapshot, revision);
    }
    return std::unexpected(ran.error());
}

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

bool Repository::stopped_with_conflicts(const GitCoreError& failure, OperationKind kind) {
    if (!is_conflict_exit(failure)) {
        return false;
    }
    Result<std::optional<OperationState>> after = operation_state();
    return after && *after && (*after)->kind == kind && !(*after)->conflicts.empty();
}

}  // namespace corvane::core::repository
