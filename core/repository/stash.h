#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "changes/diff.h"
#include "git/error.h"

namespace corvane::core::repository {

// One stash entry, newest first in a listing. An entry is named to git by `reference`, which
// shifts whenever an entry is added or removed, and identified by `oid`, which does not.
struct StashEntry {
    std::string reference;
    std::uint32_t index = 0;
    std::string oid;
    std::string branch;
    std::string message;
    std::int64_t created_at = 0;
    bool operator==(const StashEntry&) const = default;
};

struct StashFile {
    std::string path;
    std::string display_path;
    bool is_lossy_display = false;
    bool operator==(const StashFile&) const = default;
};

struct StashDetail {
    std::vector<StashFile> files;
    diff::DiffDocument diff;
};

enum class StashCreateMode : std::uint8_t { all, staged, unstaged };

struct StashCreateOptions {
    StashCreateMode mode = StashCreateMode::all;
    bool include_untracked = false;
    std::optional<std::string> message;
    bool operator==(const StashCreateOptions&) const = default;
};

// The stash listing's format: reference, commit, committer time and subject.
inline constexpr std::string_view STASH_LIST_FORMAT = "--format=%gd%x00%H%x00%ct%x00%gs";

// The index of "stash@{N}"; nothing else is a stash reference.
Result<std::uint32_t> parse_stash_reference(std::string_view reference);
Result<std::vector<StashEntry>> parse_stash_list(std::string_view output);
// The non-empty NUL-separated paths of a file listing.
std::vector<StashFile> parse_stash_files(std::string_view output);
// The entry a "stash push" made, from the listings before and after it and what git printed;
// NothingToStash when git saved nothing.
Result<StashEntry> pushed_stash_entry(const std::vector<StashEntry>& before,
                                      std::vector<StashEntry> after, std::string_view git_output);

}  // namespace corvane::core::repository
