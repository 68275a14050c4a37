#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::core::repository {

struct LfsCapability {
    // The LFS extension runs and reports a version.
    bool available = false;
    std::optional<std::string> version;
    // filter.lfs.process is set for the repository.
    bool configured = false;
    bool operator==(const LfsCapability&) const = default;
};

struct LfsFileStatus {
    std::string path;
    std::string display_path;
    bool is_lossy_display = false;
    std::string index_status;
    std::string worktree_status;
    bool operator==(const LfsFileStatus&) const = default;
};

struct LfsStatus {
    LfsCapability capability;
    std::vector<LfsFileStatus> files;
    bool operator==(const LfsStatus&) const = default;
};

enum class LfsAction : std::uint8_t { fetch, pull, prune };

// One line of "lfs status --porcelain": two status bytes, white space, the path. Nothing for a
// line of another shape.
std::optional<LfsFileStatus> parse_lfs_status_line(std::string_view line);

}  // namespace corvane::core::repository
