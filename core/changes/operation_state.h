#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "changes/status.h"

namespace corvane::core::repository {

enum class OperationKind { merge, rebase, cherry_pick, revert, bisect };

enum class ConflictKind {
    both_deleted,
    added_by_us,
    deleted_by_us,
    added_by_them,
    deleted_by_them,
    both_added,
    both_modified,
};

struct ConflictFile {
    std::string path;
    std::string display_path;
    ConflictKind kind = ConflictKind::both_modified;
    bool operator==(const ConflictFile&) const = default;
};

struct OperationState {
    OperationKind kind = OperationKind::merge;
    // Unmerged paths of the status snapshot, in snapshot order.
    std::vector<ConflictFile> conflicts;
    std::optional<std::string> source_ref;
    std::optional<std::string> target_ref;
    std::optional<std::uint32_t> current_step;
    std::optional<std::uint32_t> total_steps;
    bool supports_continue = false;
    bool supports_skip = false;
    bool supports_abort = true;
    bool operator==(const OperationState&) const = default;
};

// A status snapshot with the operation in progress read right after it.
struct RepositoryState {
    status::StatusSnapshot snapshot;
    std::optional<OperationState> operation_state;
    bool operator==(const RepositoryState&) const = default;
};

// The merge, rebase, cherry-pick, revert or bisect in progress, read from git's state files in
// `git_dir`; absent when none is. Unreadable state files only leave their fields absent.
std::optional<OperationState> read_operation_state(const std::filesystem::path& git_dir,
                                                   const status::StatusSnapshot& snapshot);

}  // namespace corvane::core::repository
