#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "git/error.h"

namespace corvane::core::command {
class GitCommandRunner;
}

namespace corvane::core::runtime {

// Which git the core would run, what version it reports and whether that version is new enough.
struct GitRuntimeInfo {
    std::string executable;
    std::string version;
    std::string minimum_version;
    bool is_compatible = false;
    bool operator==(const GitRuntimeInfo&) const = default;
};

struct VersionTriplet {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t patch = 0;
    bool operator==(const VersionTriplet&) const = default;
};

// The oldest git whose command lines the core can use (`worktree list -z` needs 2.36).
inline constexpr VersionTriplet MINIMUM_GIT_VERSION{2, 36, 0};

// The report for the git that runs when none is configured.
Result<GitRuntimeInfo> git_runtime_info();
// The report for a configured executable; an old git is reported, not refused.
Result<GitRuntimeInfo> git_runtime_info_at(const std::string& executable);

// What the runner's git prints for `--version`, asked in `folder`. A run of the same unchanged
// file that has not ended yet answers every caller that comes meanwhile, rather than git being
// started once more: the program checks its git as it starts while the first repository it
// opens asks the same. With `earlier`, an answer of this process's earlier runs serves as well.
Result<std::string> version_output(const command::GitCommandRunner& runner,
                                   const std::filesystem::path& folder, bool earlier);

// "2.39.3 (Apple Git-146)" reads as (2, 39, 3); a missing patch number reads as 0.
Result<VersionTriplet> parse_version_triplet(std::string_view version);
// The leading digits of one piece; `version` is the whole text, for the error.
Result<std::uint32_t> parse_version_component(std::string_view piece, std::string_view version);

}  // namespace corvane::core::runtime
