/*
 * Lists, creates, renames and deletes branches by running git, and works out which worktrees hold
 * a branch. The methods that change something take the write lock first, check the names they were
 * given, run git and reset the cached state once git has succeeded. The const methods take no lock
 * themselves, which lets the changing methods call them while holding it: creation resolves its
 * start point through the remote branch list, and deletion asks for the held branches. Failures
 * come back as error results, and the first one ends the method.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text.h"
#include "history/history.h"
#include "repository/refs.h"
#include "repository/repository.h"
#include "repository/worktree.h"

namespace corvane::core::repository {

namespace fs = std::filesystem;

namespace {

// The bytes of branch names that one listing of their upstreams may take as arguments.
constexpr std::size_t tracked_listing_budget = 64 * 1024;

}  // namespace

// Gathers the list in up to four git reads: all local branches, the ones with an upstream in the
// configuration, the tracking state of just those, and the branches merged into HEAD. Working out
// tracking state is the costly part, so it is kept away from branches that have no upstream.
Result<std::vector<refs::BranchInfo>> Repository::local_branches() const {
    auto listing =
        m_runner.run(command::Initiator::automatic, m_root_path,
                     {"for-each-ref", std::string(refs::LOCAL_BRANCH_FORMAT), "refs/heads"},
                     std::nullopt, true, {0});
    if (!listing) {
        return std::unexpected(std::move(listing.error()));
    }
    // Exit status 1: no branch has an upstream.
    auto configured = m_runner.run(command::Initiator::automatic, m_root_path,
                                   {"config", "-z", "--get-regexp", "^branch\\..*\\.merge$"},
                                   std::nullopt, true, {0, 1});
    if (!configured) {
        return std::unexpected(std::move(configured.error()));
    }
    auto tracked = refs::parse_tracked_branches(configured->stdout_bytes);
    if (!tracked) {
        return std::unexpected(std::move(tracked.error()));
    }
    // Stays empty when no branch has an upstream, and the second listing is then skipped.
    std::string tracking;
    if (!tracked->empty()) {
        std::vector<std::string> arguments{"for-each-ref",
                                           std::string(refs::BRANCH_TRACKING_FORMAT)};
        std::size_t bytes = 0;
        for (const std::string& name : *tracked) {
            // The extra byte stands for the separator after each argument. A thousand names of 40
            // bytes count as 41000, within the budget of 65536, while two thousand count as 82000
            // and fall back to listing refs/heads.
            bytes += name.size() + 1;
        }
        // Past the budget every branch is listed: the same answer, at git's full cost.
        if (bytes <= tracked_listing_budget) {
            arguments.insert(arguments.end(), tracked->begin(), tracked->end());
        } else {
            arguments.emplace_back("refs/heads");
        }
        auto listed = m_runner.run(command::Initiator::automatic, m_root_path, std::move(arguments),
                                   std::nullopt, true, {0});
        if (!listed) {
            return std::unexpected(std::move(listed.error()));
        }
        tracking = std::move(listed->stdout_bytes);
    }
    // Column and colour settings would reshape the listing; without a commit at HEAD git
    // exits with 128 and lists nothing.
    auto merged = m_runner.run(
        command::Initiator::automatic, m_root_path,
        {"branch", "--no-color", "--no-column", "--merged", "HEAD", "--format=%(refname)"},
        std::nullopt, true, {0, 128});
    if (!merged) {
        return std::unexpected(std::move(merged.error()));
    }
    // When HEAD has no commit, the merged listing printed nothing, so the set passed here is
    // empty.
    return refs::parse_local_branches(listing->stdout_bytes, tracking,
                                      refs::collect_line_set(merged->stdout_bytes));
}

// The start point decides what tracking may mean. None, HEAD or a commit id rules it out, and
// asking for it is then an error; anything else has to resolve to a known remote-tracking branch,
// which may also be used with tracking turned off.
Result<void> Repository::create_branch_with_tracking(std::string_view name,
                                                     std::optional<std::string_view> start_point,
                                                     bool checkout, bool track) {
    const RepositoryWriteGuard guard = lock_for_write();
    if (auto unlocked = ensure_index_unlocked(m_git_dir); !unlocked) {
        return unlocked;
    }
    if (auto valid = check_branch_name(name); !valid) {
        return valid;
    }

    // Left empty when the caller gave no start point; git then starts the new branch at HEAD.
    std::optional<std::string> start;
    bool tracking = false;
    if (!start_point) {
        if (track) {
            return std::unexpected(
                GitCoreError::InvalidRefs{"select a remote-tracking branch to track"});
        }
    } else if (*start_point == "HEAD" || history::validate_commit_oid(*start_point)) {
        if (track) {
            return std::unexpected(GitCoreError::InvalidRefs{
                "tracking requires a remote-tracking branch, not a commit"});
        }
        // What reaches git as the start point is HEAD, a validated commit id or a full name from
        // the remote branch list, not free text from the caller.
        start = std::string(*start_point);
    } else {
        auto resolved = resolve_tracking_start_point(*start_point);
        if (!resolved) {
            return std::unexpected(std::move(resolved.error()));
        }
        start = std::move(*resolved);
        tracking = track;
    }

    std::vector<std::string> arguments;
    // The flag is passed either way, because without it branch.autoSetupMerge in the user's
    // configuration could set up tracking that was not asked for.
    const char* tracking_flag = tracking ? "--track" : "--no-track";
    if (checkout) {
        // A single switch command creates the branch and checks it out, so a refused checkout does
        // not leave a new branch behind.
        arguments = {"switch", tracking_flag, "--create", std::string(name)};
    } else {
        arguments = {"branch", tracking_flag, std::string(name)};
    }
    if (start) {
        arguments.push_back(std::move(*start));
    }
    auto result = m_runner.run(command::Initiator::user_action, m_root_path, std::move(arguments),
                               std::nullopt, false, {0});
    if (!result) {
        return std::unexpected(std::move(result.error()));
    }
    reset_cached_state();
    return {};
}

// Accepts a full ref name or the short form of remote, slash and branch, and returns the full
// name. For remote "origin" and branch "main" the short form is "origin/main".
Result<std::string> Repository::resolve_tracking_start_point(std::string_view start_point) const {
    auto branches = remote_branches();
    if (!branches) {
        return std::unexpected(std::move(branches.error()));
    }
    std::vector<std::string> short_matches;
    for (const refs::RemoteBranchInfo& branch : *branches) {
        // A full name is unique, so it wins at once, even if short matches were already collected.
        if (branch.full_name == start_point) {
            return branch.full_name;
        }
        // The same full name seen twice counts as one match; only different refs sharing a short
        // form make it ambiguous.
        if (branch.remote + "/" + branch.name == start_point &&
            std::ranges::find(short_matches, branch.full_name) == short_matches.end()) {
            short_matches.push_back(branch.full_name);
        }
    }
    // Zero matches and several matches are refused alike, so front() below has exactly one entry
    // to return.
    if (short_matches.size() != 1) {
        return std::unexpected(GitCoreError::InvalidRefs{
            "select an existing, unambiguous configured remote-tracking branch"});
    }
    return short_matches.front();
}

Result<void> Repository::rename_branch(std::string_view old_name, std::string_view new_name) {
    const RepositoryWriteGuard guard = lock_for_write();
    if (auto valid = check_branch_name(old_name); !valid) {
        return valid;
    }
    // Both names are checked before git runs, since both become plain arguments that must not read
    // as options.
    if (auto valid = check_branch_name(new_name); !valid) {
        return valid;
    }
    auto result = m_runner.run(command::Initiator::user_action, m_root_path,
                               {"branch", "--move", std::string(old_name), std::string(new_name)},
                               std::nullopt, false, {0});
    if (!result) {
        return std::unexpected(std::move(result.error()));
    }
    reset_cached_state();
    return {};
}

Result<void> Repository::delete_branch(std::string_view name, bool force) {
    const RepositoryWriteGuard guard = lock_for_write();
    if (auto valid = check_branch_name(name); !valid) {
        return valid;
    }
    // Applies with force too. It also catches branches that an unfinished operation in some
    // worktree still needs, and its error names that worktree.
    if (auto free = ensure_branch_not_checked_out(name); !free) {
        return free;
    }
    std::vector<std::string> arguments{"branch", "--delete"};
    // Without this flag git refuses to delete a branch that is not fully merged.
    if (force) {
        arguments.emplace_back("--force");
    }
    arguments.emplace_back(name);
    auto result = m_runner.run(command::Initiator::user_action, m_root_path, std::move(arguments),
                               std::nullopt, false, {0});
    if (!result) {
        return std::unexpected(std::move(result.error()));
    }
    reset_cached_state();
    return {};
}

Result<std::vector<worktree::WorktreeInfo>> Repository::worktrees() const {
    // With -z the fields end in NUL, so a worktree path containing a newline stays in one piece.
    auto listing = m_runner.run(command::Initiator::automatic, m_root_path,
                                {"worktree", "list", "--porcelain", "-z"}, std::nullopt, true, {0});
    if (!listing) {
        return std::unexpected(std::move(listing.error()));
    }
    return worktree::parse_worktree_list(listing->stdout_bytes, m_root_path.native());
}

// Collects the branches that worktrees have checked out, then those that operations under way in
// their git directories refer to. The last field of an entry is true for the first kind and false
// for the second.
Result<std::vector<worktree::HeldBranch>> Repository::held_branches() const {
    auto listed = worktrees();
    if (!listed) {
        return std::unexpected(std::move(listed.error()));
    }
    // Each linked worktree's git directory names the worktree in its "gitdir" file.
    std::vector<std::pair<fs::path, fs::path>> linked_git_dirs;
    std::error_code error;
    // Without linked worktrees this folder may not exist; the error code then makes the iterator
    // empty instead of throwing.
    for (const auto& entry : fs::directory_iterator(m_common_dir / "worktrees", error)) {
        std::ifstream file(entry.path() / "gitdir", std::ios::binary);
        std::string pointer;
        if (file && std::getline(file, pointer)) {
            // The file holds the path of the worktree's .git file, so its parent is the worktree:
            // "/work/topic/.git" gives "/work/topic".
            linked_git_dirs.emplace_back(fs::path(pointer).parent_path(), entry.path());
        }
    }
    std::vector<worktree::HeldBranch> held;
    for (std::size_t index = 0; index < listed->size(); ++index) {
        const worktree::WorktreeInfo& worktree = (*listed)[index];
        if (worktree.branch) {
            held.push_back({*worktree.branch, worktree, true});
        }
        std::optional<fs::path> git_dir;
        // Git lists the main worktree first, and its git directory is the common one. A bare
        // repository has no working tree there, so it is passed over.
        if (index == 0 && !worktree.is_bare) {
            git_dir = m_common_dir;
        }
        for (const auto& [path, linked] : linked_git_dirs) {
            if (index > 0 && same_path(path, worktree.path)) {
                git_dir = linked;
            }
        }
        // A linked worktree whose folder matched no entry has no known git directory, and just its
        // checked-out branch is reported.
        if (git_dir) {
            for (std::string& branch : worktree::branches_in_operation(*git_dir)) {
                held.push_back({std::move(branch), worktree, false});
            }
        }
    }
    return held;
}

Result<void> Repository::ensure_branch_not_checked_out(std::string_view name) const {
    if (auto valid = check_branch_name(name); !valid) {
        return valid;
    }
    auto held = held_branches();
    if (!held) {
        return std::unexpected(std::move(held.error()));
    }
    for (const worktree::HeldBranch& holder : *held) {
        // The first holder found is enough to refuse, and its display path goes into the message.
        if (holder.branch == name) {
            return std::unexpected(checked_out_error(name, holder.worktree.display_path));
        }
    }
    return {};
}

GitCoreError checked_out_error(std::string_view branch, std::string_view worktree_path) {
    return GitCoreError::InvalidOperation{
        "branch '" + std::string(branch) + "' is checked out in worktree '" +
        std::string(worktree_path) + "'; manage that worktree first"};
}

}  // namespace corvane::core::repository
