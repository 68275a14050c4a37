#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "git/error.h"

// Readers of the fixed git outputs about submodules, and the resolution of a submodule path
// inside a working tree that never passes through a ".git" folder or a symbolic link.
namespace corvane::core::repository {

// One commit between two submodule commits; `added` marks the newer side.
struct SubmoduleCommit {
    std::string oid;
    std::string subject;
    bool added = false;
    bool operator==(const SubmoduleCommit&) const = default;
};

// One "submodule.<name>.path" declaration of a ".gitmodules" file.
struct SubmodulePathRecord {
    std::string name;
    std::string path;
    bool operator==(const SubmodulePathRecord&) const = default;
};

// The commit a tree ("ls-tree -z") or the index ("ls-files --stage -z") records for a path;
// nothing when there is no entry.
Result<std::optional<std::string>> parse_gitlink_entry(std::string_view output, bool index_form);

// The output of log with "--left-right" and "--format=%m%H%x00%s%x00".
Result<std::vector<SubmoduleCommit>> parse_submodule_commits(std::string_view output);

// A full object id of 40 or 64 hexadecimal digits, trailing line ends removed, case kept.
Result<std::string> parse_submodule_oid(std::string_view bytes);

// One record of "config -z --get-regexp" over the path keys: key, line feed, value.
Result<SubmodulePathRecord> parse_submodule_path_record(std::string_view record);

// Every record of such a listing, in file order.
Result<std::vector<SubmodulePathRecord>> parse_gitmodules_entries(std::string_view output);

// The root joined with a plain relative path, refused when a component is ".git" in any case
// or when a symbolic link lies on the way. Components that do not exist yet are accepted.
Result<std::filesystem::path> resolve_checked_worktree_path(const std::filesystem::path& root,
                                                            std::string_view relative);

GitCoreError invalid_operation_error(std::string_view message);

}  // namespace corvane::core::repository
