#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "git/error.h"

namespace corvane::core::worktree {

struct WorktreeInfo {
    // The path exactly as git printed it.
    std::string path;
    std::string display_path;
    bool is_lossy_display = false;
    std::string head_oid;
    // The branch name as git printed it, the bytes that go back to git.
    std::optional<std::string> branch;
    // The branch name for display, invalid UTF-8 replaced.
    std::optional<std::string> branch_display;
    bool is_bare = false;
    bool is_detached = false;
    bool is_locked = false;
    bool is_prunable = false;
    // The path equals the session's root byte for byte.
    bool is_current = false;
    bool operator==(const WorktreeInfo&) const = default;
};

// Where and how to add a worktree: a new branch (`new_branch`), an existing local branch
// (`start_point` alone) or a detached HEAD (`detach`).
struct WorktreeCreateOptions {
    std::string path;
    std::optional<std::string> start_point;
    std::optional<std::string> new_branch;
    bool detach = false;
    bool track = false;
    bool operator==(const WorktreeCreateOptions&) const = default;
};

// `output` is "worktree list --porcelain -z"; the records keep git's order.
Result<std::vector<WorktreeInfo>> parse_worktree_list(std::string_view output,
                                                      std::string_view current_root);

// A branch that a worktree holds: checked out, or the branch its stopped rebase or its bisect
// returns to (git lists such a worktree as detached).
struct HeldBranch {
    std::string branch;
    WorktreeInfo worktree;
    bool checked_out = false;
};

// The branches that a stopped rebase or a bisect in the worktree with this git directory
// returns to.
std::vector<std::string> branches_in_operation(const std::filesystem::path& git_dir);

Result<WorktreeInfo> parse_worktree_record(const std::vector<std::string_view>& lines,
                                           std::string_view current_root);

}  // namespace corvane::core::worktree
