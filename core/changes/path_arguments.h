#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "git/error.h"

namespace corvane::core::repository {

// Owned copies of `paths` in the same order; an empty path is refused before git sees it.
Result<std::vector<std::string>> collect_nonempty_paths(const std::vector<std::string>& paths);

// The paths each followed by a NUL, as "--pathspec-from-file=- --pathspec-file-nul" reads them.
std::string nul_joined(const std::vector<std::string>& paths);

// Whether a path names a place inside the working tree at `root`: relative, without ".." and
// not through a symbolic link; "diff --no-index" reads whatever file it is given.
Result<void> check_inside_working_tree(const std::filesystem::path& root, std::string_view path);

// The object name "<revision>:<path>" of a file's blob at a revision, or ":0:<path>" for the
// index when the revision is empty.
Result<std::string> revision_path_object(std::string_view revision, std::string_view path);

}  // namespace corvane::core::repository
