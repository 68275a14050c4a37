#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "git/command.h"
#include "git/error.h"

namespace corvane::core::repository {

// How a repository lies on disk, as discovered when it is opened.
struct RepositoryLayout {
    // The worktree's top-level folder as git printed it; for a bare repository the git directory.
    std::filesystem::path root;
    std::filesystem::path git_dir;
    // What all worktrees share; the git directory itself unless it names another one.
    std::filesystem::path common_dir;
    bool is_bare = false;
    bool operator==(const RepositoryLayout&) const = default;
};

// Paths compared by their components: repeated or trailing separators and "." components do
// not make two paths differ.
bool same_path(const std::filesystem::path& left, const std::filesystem::path& right);

// Layout and git version, discovered at the same time on two threads. A worker that ends by an
// exception is an internal failure and leaves as an exception once both have ended.
std::pair<Result<RepositoryLayout>, Result<std::string>> run_discovery_workers(
    const command::GitCommandRunner& runner, const std::filesystem::path& directory);

Result<RepositoryLayout> discover_repository_layout(const command::GitCommandRunner& runner,
                                                    const std::filesystem::path& directory);

// The directory named by the git directory's "commondir" file, or the git directory itself.
Result<std::filesystem::path> read_common_dir(const std::filesystem::path& git_dir);

// The version text of the runner's git after "git version ", as any run of the same executable
// in this process answered it (runtime::version_output).
Result<std::string> discover_git_version(const command::GitCommandRunner& runner,
                                         const std::filesystem::path& directory);

// A repository-relative path from the interface: plain names only, returned byte for byte.
Result<std::filesystem::path> validate_relative_path(std::string_view bytes);
// Any bytes as a path; never fails on this platform.
Result<std::filesystem::path> path_from_bytes(std::string_view bytes);

}  // namespace corvane::core::repository
