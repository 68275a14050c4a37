#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "git/command.h"
#include "git/error.h"

namespace corvane::core::repository {

// An editor runs beside the session: the call returns once it started. Diff and merge tools
// hold the session's write lock until they exit and can be cancelled meanwhile.
enum class ExternalToolKind : std::uint8_t { editor, diff_tool, merge_tool };

// How long a cancelled diff or merge tool may take to end after SIGTERM before it is killed.
inline constexpr std::chrono::seconds external_tool_kill_delay{2};

struct ExternalToolOptions {
    // Absolute; a symbolic link to the program is fine.
    std::string executable;
    // Literal texts, or exactly one of "{file}", "{line}" and "{repository}".
    std::vector<std::string> arguments;
    // Relative to the repository root.
    std::string path;
    std::optional<std::uint32_t> line;
    ExternalToolKind kind = ExternalToolKind::merge_tool;
};

// The program's arguments with the placeholders replaced; "{file}" becomes the file's absolute
// path. Refuses a missing executable, an unsafe path and unknown or missing placeholders.
Result<std::vector<std::string>> external_tool_arguments(const std::filesystem::path& root,
                                                         const ExternalToolOptions& options);

// Starts the program without a shell in the root, with the user's environment and locale less
// the git locations and configuration overrides that no git of the runner inherits either, in a
// session of its own and with its standard streams on the null device. The configuration pairs
// reach every git the program runs (as GIT_CONFIG_COUNT and its numbered pairs).
Result<pid_t> start_external_tool(const std::filesystem::path& root,
                                  const ExternalToolOptions& options,
                                  const command::EnvironmentPairs& configuration = {});

// Waits until the started program ended, leaving it unreaped so that its id stays its own.
Result<void> wait_external_tool_exit(pid_t pid);
// Reaps the ended program: success for exit status 0, else its status, -1 for a signal.
Result<void> reap_external_tool(pid_t pid);

}  // namespace corvane::core::repository
