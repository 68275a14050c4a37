#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "git/error.h"

namespace corvane::core::status {

enum class FileChangeKind { ordinary, renamed, copied, unmerged, untracked };

struct FileChange {
    // Bytes as git printed them, relative to the working-tree root.
    std::string path;
    std::string display_path;
    std::optional<std::string> original_path;
    std::optional<std::string> original_display_path;
    char index_status = '.';
    char worktree_status = '.';
    FileChangeKind kind = FileChangeKind::ordinary;
    bool is_staged = false;
    bool is_unstaged = false;
    bool is_conflicted = false;
    // A submodule's entry: git reports its state, not a file's.
    bool is_submodule = false;
    bool operator==(const FileChange&) const = default;
};

struct StatusSnapshot {
    std::string branch_name = "HEAD";
    std::optional<std::string> head_oid;
    std::optional<std::string> upstream;
    std::uint32_t ahead = 0;
    std::uint32_t behind = 0;
    std::vector<FileChange> files;
    bool is_fsmonitor_degraded = false;
    bool operator==(const StatusSnapshot&) const = default;
};

// Parses the output of `git status --porcelain=v2 --branch -z`.
Result<StatusSnapshot> parse_status(std::string_view output);

}  // namespace corvane::core::status
