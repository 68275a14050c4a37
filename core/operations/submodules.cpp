/*
 * Lists, adds, updates and removes submodules by running git in the parent repository. Changes
 * take the write guard first and check the index lock, the paths and the submodule's current state
 * under it, so that no other write of the session comes between the check and the command. Adding
 * and updating belong to a sync operation begun beforehand and report their end to it; init, URL
 * sync and removal run as plain commands. Callers pass back the URL or details they were shown,
 * and a mismatch refuses the command.
 */
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text.h"
#include "repository/discovery.h"
#include "repository/repository.h"
#include "repository/submodule_management.h"
#include "repository/submodule_records.h"

namespace corvane::core::repository {

namespace {

using submodule_management::SubmoduleDetails;
using submodule_management::SubmoduleQuery;

// Adding and updating run as a fetch, so the operation id must have been begun with this kind:
// run_sync_command compares both.
constexpr sync::SyncOperationKind NETWORK_KIND = sync::SyncOperationKind::fetch;

// A URL git would read as an option, or one that another line could be smuggled into, never
// reaches git.
bool usable_submodule_url(std::string_view url) {
    // The length 3 is given because the set begins with a NUL; measured as a C string it would be
    // empty and nothing would be found. The last comparison refuses a URL with spaces at either
    // end, and a value such as "--name" fails on its first character.
    return !url.empty() && !url.starts_with('-') &&
           url.find_first_of(std::string_view("\0\n\r", 3)) == std::string_view::npos &&
           text::is_valid_utf8(url) && text::trim_whitespace(url) == url;
}

// Compares commits and location only. The URL goes into the query that fetched the current
// details, and local changes are checked separately by remove_submodule.
bool same_confirmed_state(const SubmoduleDetails& current, const SubmoduleDetails& expected) {
    return current.parent_head_oid == expected.parent_head_oid &&
           current.head_gitlink_oid == expected.head_gitlink_oid &&
           current.index_oid == expected.index_oid &&
           current.worktree_oid == expected.worktree_oid &&
           current.repository_path == expected.repository_path;
}

}  // namespace

// Empty path and URL because this query is about the whole list and not one submodule.
std::shared_ptr<SubmoduleQuery> Repository::submodule_list_query() const {
    return std::make_shared<SubmoduleQuery>(m_runner, m_root_path, std::string(), std::string(),
                                            m_runner.budgeted_request("git submodule list"),
                                            m_is_bare);
}

Result<std::vector<submodule_management::SubmoduleInfo>> Repository::submodules() const {
    return submodule_list_query()->list();
}

// The path is checked before a query exists, so a caller that gets one can ask it for details
// without checking again.
Result<std::shared_ptr<SubmoduleQuery>> Repository::submodule_query(
    std::string_view path, std::string_view expected_url) const {
    if (auto valid = validate_relative_path(path); !valid) {
        return std::unexpected(std::move(valid.error()));
    }
    return std::make_shared<SubmoduleQuery>(
        m_runner, m_root_path, std::string(path), std::string(expected_url),
        m_runner.budgeted_request("git submodule details"), m_is_bare);
}

// Both git submodule add and git rm rewrite and stage .gitmodules, so edits already there would be
// mixed into their change. Staged, unstaged and untracked states each count as a change.
Result<void> Repository::ensure_gitmodules_clean() const {
    if (auto checked = resolve_checked_worktree_path(m_root_path, ".gitmodules"); !checked) {
        return std::unexpected(std::move(checked.error()));
    }
    // The flag for untracked files overrides a user setting that hides them; a new .gitmodules
    // would otherwise go unnoticed. With these options a clean file prints nothing, so any output
    // means a change.
    auto status = m_runner.run(
        command::Initiator::automatic, m_root_path,
        {"status", "--porcelain=v1", "-z", "--untracked-files=all", "--", ".gitmodules"},
        std::nullopt, true, {0});
    if (!status) {
        return std::unexpected(std::move(status.error()));
    }
    if (!status->stdout_bytes.empty()) {
        return std::unexpected(invalid_operation_error(
            "Commit or preserve existing .gitmodules changes before this operation"));
    }
    return {};
}

Result<void> Repository::add_submodule(std::uint64_t operation_id,
                                       const submodule_management::SubmoduleAddOptions& options) {
    // The lambda gathers the many early returns into one result, so that the operation is ended in
    // a single place below. The write guard lives inside it and is released before that.
    auto result = [&]() -> Result<void> {
        if (auto running = ensure_sync_running(operation_id, NETWORK_KIND); !running) {
            return running;
        }
        const RepositoryWriteGuard guard = lock_for_write();
        if (auto unlocked = ensure_index_unlocked(m_git_dir); !unlocked) {
            return unlocked;
        }
        if (auto clean = ensure_gitmodules_clean(); !clean) {
            return clean;
        }
        auto destination = resolve_checked_worktree_path(m_root_path, options.path);
        if (!destination) {
            return std::unexpected(std::move(destination.error()));
        }
        if (auto valid = validate_relative_path(options.path); !valid) {
            return std::unexpected(std::move(valid.error()));
        }
        struct stat info {};
        // lstat does not follow links, so a symbolic link whose target is missing still counts as
        // an existing destination.
        if (::lstat(destination->c_str(), &info) == 0) {
            return std::unexpected(invalid_operation_error(
                "The submodule destination already exists; choose an unused path"));
        }
        // These two codes mean that nothing stands at the path, which is what is wanted; others,
        // such as a denied permission, leave the question open and are returned. errno has to be
        // read before another call can overwrite it.
        if (errno != ENOENT && errno != ENOTDIR) {
            return std::unexpected(GitCoreError::io_errno(errno));
        }
        if (!usable_submodule_url(options.url)) {
            return std::unexpected(
                invalid_operation_error("Enter a valid submodule repository URL"));
        }
        if (options.branch) {
            if (auto valid = check_branch_name(*options.branch); !valid) {
                return valid;
            }
        }
        std::vector<std::string> arguments{"submodule", "add", "--progress"};
        if (options.branch) {
            arguments.insert(arguments.end(), {"--branch", *options.branch});
        }
        // The "--" ends the options, so the URL and path are taken as operands. With branch "main"
        // the command is: submodule add --progress --branch main -- URL PATH.
        arguments.insert(arguments.end(), {"--", options.url, options.path});
        auto added = run_sync_command(operation_id, NETWORK_KIND, std::move(arguments));
        // Called for success and failure alike, before the error is returned and while the write
        // guard is still held.
        settle_sync_command(operation_id, added.has_value());
        if (!added) {
            return std::unexpected(std::move(added.error()));
        }
        return {};
    }();
    // Reached by each exit of the lambda, also when git was never started. begin_sync refuses a
    // new operation while one is marked as running, so leaving early without this would block the
    // next.
    finish_sync_operation(*this, operation_id, result);
    return result;
}

// The details the user confirmed are read again under the write guard and compared, because time
// has passed since they were shown.
Result<void> Repository::remove_submodule(const SubmoduleDetails& expected) {
    const RepositoryWriteGuard guard = lock_for_write();
    if (auto unlocked = ensure_index_unlocked(m_git_dir); !unlocked) {
        return unlocked;
    }
    if (auto clean = ensure_gitmodules_clean(); !clean) {
        return clean;
    }
    auto query = submodule_query(expected.path, expected.url);
    if (!query) {
        return std::unexpected(std::move(query.error()));
    }
    auto current = (*query)->details(expected.scope, 1);
    if (!current) {
        return std::unexpected(std::move(current.error()));
    }
    if (!same_confirmed_state(*current, expected)) {
        return std::unexpected(invalid_operation_error(
            "The submodule changed after confirmation; refresh and try again"));
    }
    // git rm deletes the submodule's folder from the worktree, so files that exist only there
    // would be lost with it.
    if (current->has_local_changes) {
        return std::unexpected(invalid_operation_error(
            "The submodule contains local or ignored files; preserve them before removal"));
    }
    // No force flag is given, so git's own refusals still apply. The removal is staged, not
    // committed.
    auto removed = m_runner.run(command::Initiator::user_action, m_root_path,
                                {"rm", "--", expected.path}, std::nullopt, false, {0});
    if (!removed) {
        return std::unexpected(std::move(removed.error()));
    }
    return {};
}

// Shared path of init, sync and update. With an operation id the command runs as a sync operation
// with progress and cancelling; without one it runs as a plain user action. Ending the operation
// is left to the caller, which still has to do so after an early return here.
Result<void> Repository::run_submodule_command(std::optional<std::uint64_t> operation_id,
                                               std::string_view path, std::string_view expected_url,
                                               std::vector<std::string> arguments) {
    if (operation_id) {
        if (auto running = ensure_sync_running(*operation_id, NETWORK_KIND); !running) {
            return running;
        }
    }
    const RepositoryWriteGuard guard = lock_for_write();
    if (auto unlocked = ensure_index_unlocked(m_git_dir); !unlocked) {
        return unlocked;
    }
    if (auto checked = resolve_checked_worktree_path(m_root_path, path); !checked) {
        return std::unexpected(std::move(checked.error()));
    }
    if (auto checked = resolve_checked_worktree_path(m_root_path, ".gitmodules"); !checked) {
        return std::unexpected(std::move(checked.error()));
    }
    if (auto valid = validate_relative_path(path); !valid) {
        return std::unexpected(std::move(valid.error()));
    }
    // Listed anew under the guard. The path must still be there and still have the URL the caller
    // saw; otherwise the command could act on another repository than the one chosen.
    auto listed = submodules();
    if (!listed) {
        return std::unexpected(std::move(listed.error()));
    }
    const auto selected =
        std::ranges::find(*listed, path, &submodule_management::SubmoduleInfo::path);
    if (selected == listed->end()) {
        return std::unexpected(GitCoreError::InvalidRefs{
            "the selected submodule no longer exists; refresh and try again"});
    }
    if (selected->url != expected_url) {
        return std::unexpected(
            GitCoreError::InvalidRefs{"the selected submodule changed; refresh and try again"});
    }
    // Git refuses such URLs itself; refusing here keeps them from ever reaching a git command.
    if (selected->url.starts_with('-')) {
        return std::unexpected(invalid_operation_error("Enter a valid submodule repository URL"));
    }
    // Without a path git would act on the whole set of submodules. The "--" keeps a path that
    // begins with a dash from being read as an option.
    arguments.insert(arguments.end(), {"--", std::string(path)});
    if (!operation_id) {
        auto output = m_runner.run(command::Initiator::user_action, m_root_path,
                                   std::move(arguments), std::nullopt, false, {0});
        if (!output) {
            return std::unexpected(std::move(output.error()));
        }
        return {};
    }
    auto output = run_sync_command(*operation_id, NETWORK_KIND, std::move(arguments));
    settle_sync_command(*operation_id, output.has_value());
    if (!output) {
        return std::unexpected(std::move(output.error()));
    }
    return {};
}

// Init only copies settings into the parent's configuration and transfers nothing, so it needs no
// operation id.
Result<void> Repository::initialize_submodule(std::string_view path,
                                              std::string_view expected_url) {
    return run_submodule_command(std::nullopt, path, expected_url, {"submodule", "init"});
}

// Copies the URL from .gitmodules into the configuration without contacting the remote. With
// recursive set the command becomes: submodule sync --recursive -- PATH.
Result<void> Repository::sync_submodule(std::string_view path, std::string_view expected_url,
                                        bool recursive) {
    std::vector<std::string> arguments{"submodule", "sync"};
    if (recursive) {
        arguments.emplace_back("--recursive");
    }
    return run_submodule_command(std::nullopt, path, expected_url, std::move(arguments));
}

// The --init flag lets this also work on a submodule that was never initialized. The operation is
// ended after the command has returned and released the write guard.
Result<void> Repository::update_submodule(std::uint64_t operation_id, std::string_view path,
                                          std::string_view expected_url, bool recursive) {
    std::vector<std::string> arguments{"submodule", "update", "--progress", "--init"};
    if (recursive) {
        arguments.emplace_back("--recursive");
    }
    auto result = run_submodule_command(operation_id, path, expected_url, std::move(arguments));
    finish_sync_operation(*this, operation_id, result);
    return result;
}

// With --remote git takes the newest commit of the submodule's remote branch instead of the one
// the parent records, so the parent may show the submodule as changed afterwards.
Result<void> Repository::update_submodule_remote(std::uint64_t operation_id, std::string_view path,
                                                 std::string_view expected_url, bool recursive) {
    std::vector<std::string> arguments{"submodule", "update", "--progress", "--init", "--remote"};
    if (recursive) {
        arguments.emplace_back("--recursive");
    }
    auto result = run_submodule_command(operation_id, path, expected_url, std::move(arguments));
    finish_sync_operation(*this, operation_id, result);
    return result;
}

}  // namespace corvane::core::repository
