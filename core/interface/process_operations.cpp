/*
 * Answers questions about git itself that need no open repository: the counts are read straight
 * from the core, and the runtime info is converted or its error mapped.
 */
#include <optional>
#include <string>

#include "git/command.h"
#include "git/runtime.h"
#include "interface/core_generated.h"
#include "interface/git_error.h"
#include "interface/records_from_core.h"
#include "repository/write_activity.h"

namespace corvane::core::interface::operations {

std::uint64_t active_git_process_count() {
    return command::active_git_process_count();
}

std::uint64_t active_git_write_count() {
    return write_activity::active_git_write_count();
}

std::expected<GitRuntimeInfo, GitError> git_runtime_info(
    std::optional<std::string> git_executable) {
    // A given executable is the one asked about; without one, the core's own choice is used.
    auto info = git_executable ? runtime::git_runtime_info_at(*git_executable)
                               : runtime::git_runtime_info();
    if (!info) {
        return std::unexpected(git_error_from(info.error()));
    }
    return from_core(*info);
}

}  // namespace corvane::core::interface::operations
