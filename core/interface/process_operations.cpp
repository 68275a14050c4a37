#include <optional>
#include <string>

#include "git/command.h"
#include "git/runtime.h"
#include "interface/core_generated.h"
#include "interface/git_error.h"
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
    auto info = git_executable ? runtime::git_runtime_info_at(*git_executable)
                               : runtime::git_runtime_info();
    if (!info) {
        return std::unexpected(git_error_from(info.error()));
    }
    return GitRuntimeInfo{
        .executable = std::move(info->executable),
        .version = std::move(info->version),
        .minimum_version = std::move(info->minimum_version),
        .is_compatible = info->is_compatible,
    };
}

}  // namespace corvane::core::interface::operations
