/*
 * Adds and removes linked worktrees by running "git worktree" through the command runner. Both
 * operations hold the repository's write lock from their first line to their return, reject
 * unusable input with their own errors, and start git only after the checks pass. They meet in the
 * worktree list: adding reads it after git has run to find the new entry, while removing reads it
 * beforehand to prove that the caller still sees the current state.
 */
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "base/text.h"
#include "history/history.h"
#include "repository/repository.h"
#include "repository/worktree.h"

namespace corvane::core::repository {

namespace {

GitCoreError invalid_refs(std::string detail) {
    return GitCoreError::InvalidRefs{std::move(detail)};
}

GitCoreError unrepresentable_path() {
    return GitCoreError::InvalidPath{};
}

// Decodes first so that trimming works on readable text. Only this test uses the decoded copy; the
// caller's bytes stay as they are.
bool is_blank_value(std::string_view text) {
    const std::string decoded = text::decode_lossy(text);
    return text::trim_whitespace(decoded).empty();
}

}  // namespace

Result<worktree::WorktreeInfo> Repository::create_worktree(
    const worktree::WorktreeCreateOptions& options) {
    const RepositoryWriteGuard guard = lock_for_write();
    if (m_is_bare) {
        return std::unexpected(GitCoreError::InvalidOperation{
            "worktrees cannot be created from this bare repository view"});
    }
    // Comes before the check for a leading slash, so that "" or "  " is reported as an invalid
    // path and not as a relative one.
    if (is_blank_value(options.path)) {
        return std::unexpected(unrepresentable_path());
    }
    if (!options.path.starts_with('/')) {
        return std::unexpected(GitCoreError::InvalidPath{
            "The worktree path '" + options.path + "' is relative; choose an absolute folder"});
    }
    if (options.detach && options.new_branch) {
        return std::unexpected(invalid_refs("a detached worktree cannot create a branch"));
    }
    if (auto unlocked = ensure_index_unlocked(m_git_dir); !unlocked) {
        return std::unexpected(std::move(unlocked.error()));
    }
    if (options.track && (!options.new_branch || options.detach)) {
        return std::unexpected(
            invalid_refs("tracking requires a new branch and a remote-tracking start point"));
    }
    // Given only a path, git would make up a branch from its last part: "/w/topic" would create or
    // check out "topic". One of the three choices must therefore be explicit.
    if (!options.new_branch && !options.start_point && !options.detach) {
        return std::unexpected(invalid_refs("select an existing local branch"));
    }
    if (options.new_branch) {
        if (auto valid = check_branch_name(*options.new_branch); !valid) {
            return std::unexpected(std::move(valid.error()));
        }
    }
    // Stays empty when a new branch or a detached worktree has no start point; git then starts
    // from HEAD.
    std::optional<std::string> start;
    if (!options.start_point) {
        if (options.track) {
            return std::unexpected(invalid_refs("select a remote-tracking start point"));
        }
    } else {
        if (auto valid = check_revision(*options.start_point); !valid) {
            return std::unexpected(std::move(valid.error()));
        }
        if (options.track) {
            auto resolved = resolve_tracking_start_point(*options.start_point);
            if (!resolved) {
                return std::unexpected(std::move(resolved.error()));
            }
            start = std::move(*resolved);
        } else if (options.new_branch || options.detach) {
            start = *options.start_point;
        } else {
            // An existing branch may be given as "refs/heads/topic" or "topic"; both become
            // "topic". The short form matters, because git would check out the full ref with a
            // detached HEAD instead of on the branch.
            std::string_view branch = *options.start_point;
            if (branch.starts_with("refs/heads/")) {
                branch.remove_prefix(std::string_view("refs/heads/").size());
            }
            if (auto valid = check_branch_name(branch); !valid) {
                return std::unexpected(std::move(valid.error()));
            }
            // Looks up the full ref, so a tag or commit that answers to the same short name does
            // not pass for a local branch.
            auto exists = resolve_name("refs/heads/" + std::string(branch));
            if (!exists) {
                return std::unexpected(std::move(exists.error()));
            }
            if (!*exists) {
                return std::unexpected(invalid_refs("the selected local branch no longer exists"));
            }
            if (auto free = ensure_branch_not_checked_out(branch); !free) {
                return std::unexpected(std::move(free.error()));
            }
            start = std::string(branch);
        }
    }

    std::vector<std::string> arguments{"worktree", "add"};
    if (options.detach) {
        arguments.emplace_back("--detach");
    }
    if (options.new_branch) {
        // Stated either way, because with neither flag the user's branch.autoSetupMerge setting
        // would decide whether the new branch gets an upstream.
        arguments.emplace_back(options.track ? "--track" : "--no-track");
        arguments.insert(arguments.end(), {"-b", *options.new_branch});
    }
    // After "--" git reads only positional arguments, and their order counts: the path first, then
    // the start point.
    arguments.insert(arguments.end(), {"--", options.path});
    if (start) {
        arguments.push_back(std::move(*start));
    }
    auto added = m_runner.run(command::Initiator::user_action, m_root_path, std::move(arguments),
                              std::nullopt, false, {0});
    if (!added) {
        return std::unexpected(std::move(added.error()));
    }

    std::error_code error;
    // Needs an existing path, so it can run only after git has made the folder. It resolves
    // symbolic links and ".." parts, since the list is compared as exact text below. Errors from
    // here on leave the added worktree in place.
    const std::filesystem::path canonical = std::filesystem::canonical(options.path, error);
    if (error) {
        return std::unexpected(unrepresentable_path());
    }
    auto listed = worktrees();
    if (!listed) {
        return std::unexpected(std::move(listed.error()));
    }
    for (worktree::WorktreeInfo& entry : *listed) {
        if (entry.path == canonical.native()) {
            // The entry is a reference into the local list, so it is copied unless moved
            // explicitly.
            return std::move(entry);
        }
    }
    return std::unexpected(invalid_refs("the newly created worktree was not returned by Git"));
}

Result<void> Repository::remove_worktree(std::string_view path, std::string_view expected_head_oid,
                                         bool force) {
    const RepositoryWriteGuard guard = lock_for_write();
    // Runs before the list is read, so a malformed id is reported as such and not as a changed
    // worktree.
    if (auto valid = history::validate_commit_oid(expected_head_oid); !valid) {
        return valid;
    }
    auto listed = worktrees();
    if (!listed) {
        return std::unexpected(std::move(listed.error()));
    }
    // Points into the list above, which must stay unmodified while the entry is in use.
    const worktree::WorktreeInfo* entry = nullptr;
    for (const worktree::WorktreeInfo& candidate : *listed) {
        // Compares exact text, so callers must pass the path as the list gives it: "/w/topic/"
        // does not match "/w/topic".
        if (candidate.path == path) {
            entry = &candidate;
            break;
        }
    }
    if (entry == nullptr) {
        return std::unexpected(
            invalid_refs("the selected worktree no longer exists; refresh and try again"));
    }
    if (entry->is_current) {
        return std::unexpected(
            GitCoreError::InvalidOperation{"the current worktree cannot remove itself"});
    }
    // A commit or checkout made there since the caller looked stops the removal, even with force.
    if (entry->head_oid != expected_head_oid) {
        return std::unexpected(
            invalid_refs("the selected worktree changed; refresh and try again"));
    }
    // Force does not get past a lock here. Git itself wants "--force" twice for a locked worktree,
    // and this code passes it once at most.
    if (entry->is_locked) {
        return std::unexpected(
            GitCoreError::InvalidOperation{"unlock the selected worktree before removing it"});
    }
    std::vector<std::string> arguments{"worktree", "remove"};
    // Without the flag git refuses to remove a worktree that has modified or untracked files.
    if (force) {
        arguments.emplace_back("--force");
    }
    arguments.insert(arguments.end(), {"--", std::string(path)});
    auto removed = m_runner.run(command::Initiator::user_action, m_root_path, std::move(arguments),
                                std::nullopt, false, {0});
    if (!removed) {
        return std::unexpected(std::move(removed.error()));
    }
    return {};
}

}  // namespace corvane::core::repository
