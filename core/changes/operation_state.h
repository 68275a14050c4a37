#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "changes/status.h"
#include "git/error.h"

namespace corvane::core::repository {

enum class OperationKind { merge, rebase, cherry_pick, revert, bisect, am };

// What the user asks of the operation in progress.
enum class SequenceAction { continue_, skip, abort };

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
    // Rebase only.
    std::optional<std::string> source_ref;
    std::optional<std::string> target_ref;
    // Rebase and am: the step in progress and the number of steps.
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

// The file in the git directory that names the folder of an interactive rebase's helper scripts.
inline constexpr const char* rebase_helper_marker = "corvane-rebase-helper";

// The command of the todo's exec line that amends the commit just picked with the helper's
// message file `name`.
std::string rebase_reword_command(const std::filesystem::path& helper, std::string_view name);

// The merge, rebase, cherry-pick, revert, bisect or git am in progress, read from git's state files
// in `git_dir`; absent when none is. Unreadable state files only leave their fields absent. The
// steps of a rebase are the plan's own: git counts the helper's reword lines among its steps.
std::optional<OperationState> read_operation_state(const std::filesystem::path& git_dir,
                                                   const status::StatusSnapshot& snapshot);

// The git arguments that take the action on an operation of the kind, or the reason it is
// refused.
Result<std::vector<std::string>> sequence_arguments(OperationKind kind, SequenceAction action);

// The exit status of the action's git when it stopped on the next step's conflicts.
std::int32_t sequence_stop_status(OperationKind kind);

}  // namespace corvane::core::repository
