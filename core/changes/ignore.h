#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "git/command.h"
#include "git/error.h"
#include "git/status_request.h"

// Ignore rules for selected untracked files, added to the working tree's root .gitignore. Only
// that one file is ever read or written; nested .gitignore files and info/exclude stay as they
// are.
namespace corvane::core::ignore {

enum class IgnoreRuleKind { exact_paths, extensions, containing_directories };

inline constexpr std::size_t max_selected_paths = 1000;
inline constexpr std::size_t max_path_bytes = 16384;
inline constexpr std::size_t max_pattern_bytes = 524288;
inline constexpr std::size_t max_gitignore_bytes = 1048576;
// The untracked-file listing behind a preview or its verification.
inline constexpr std::size_t max_listing_bytes = 1048576;
// How long a prepared edit may wait for its commit; exactly this long is still valid.
inline constexpr std::chrono::seconds preparation_lifetime{300};

// The root .gitignore at one moment. An absent file has every other field zero or empty, so two
// snapshots are equal exactly when the content matches and both are absent or both are the same
// file (device, inode and mode bits). Modification times do not count: touching the file leaves
// a preview valid, replacing it does not.
struct GitignoreSnapshot {
    bool exists = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    // The mode masked with 0x8FFF: the regular-file bit and the permission bits.
    std::uint32_t mode = 0;
    std::string content;
    bool operator==(const GitignoreSnapshot&) const = default;
};

// What the user confirms: every distinct pattern the selection gave, in order, whether or not
// the file already holds it.
struct IgnorePreview {
    std::uint64_t token = 0;
    std::vector<std::string> patterns;
    bool operator==(const IgnorePreview&) const = default;
};

// The one prepared edit a repository session keeps.
struct PreparedIgnore {
    GitignoreSnapshot snapshot;
    std::vector<std::string> paths;
    std::vector<std::string> patterns;
    std::chrono::steady_clock::time_point prepared_at;
    std::uint64_t token = 0;
};

// The path as text when it may get a rule: UTF-8, relative, without empty, ".", ".." or ".git"
// components or line breaks, and not the root .gitignore itself; else InvalidIgnore.
Result<std::string> validate_ignore_path(std::string_view path);

// `text` with a backslash before each character that means something in a pattern: the space
// (trailing spaces would be dropped), "!", "#", "*", "?", "[", "]" and the backslash.
std::string escape_pattern(std::string_view text);

// The distinct patterns of 1 to 1,000 selected paths, in the order of their first production.
Result<std::vector<std::string>> build_ignore_patterns(const std::vector<std::string>& paths,
                                                       IgnoreRuleKind kind);

// The root .gitignore, refused when it is not a regular file (a symbolic link included) or not
// text of at most 1 MiB; StaleIgnorePreview when it was replaced while being opened.
Result<GitignoreSnapshot> read_root_gitignore(const std::filesystem::path& root);

// The snapshot's content with the patterns appended that it lacks, or that an exclusion ("!")
// after their last occurrence could override; in the file's own line ending.
Result<std::string> merge_ignore_rules(const GitignoreSnapshot& snapshot,
                                       const std::vector<std::string>& patterns);

// Whether an edit prepared at `prepared_at` may no longer be committed at `now`.
bool preparation_expired(std::chrono::steady_clock::time_point prepared_at,
                         std::chrono::steady_clock::time_point now);

// "ls-files --others --exclude-standard -z" of the paths, read under the preparation: the
// selected paths that are untracked and not ignored. Its children are attached to the
// preparation so that a cancel stops them.
Result<std::string> list_untracked(const command::GitCommandRunner& runner,
                                   const std::filesystem::path& root,
                                   const std::vector<std::string>& paths,
                                   const std::shared_ptr<status_request::StatusRequest>& request);

// Every selected path is a valid untracked, not ignored file (or symbolic link) of the working
// tree, reached through real folders only.
Result<void> check_selection(const command::GitCommandRunner& runner,
                             const std::filesystem::path& root,
                             const std::vector<std::string>& paths,
                             const std::shared_ptr<status_request::StatusRequest>& request);

// Replaces the root .gitignore by `content` through a new file in the same folder, flushed and
// moved into place while the file is still the one of `expected`; the folder is flushed after.
// The new file keeps the old one's permission bits, or gets 0644 when there was none. A
// .gitignore that appears meanwhile is never overwritten.
Result<void> replace_root_gitignore(const std::filesystem::path& root,
                                    const GitignoreSnapshot& expected, std::string_view content);

}  // namespace corvane::core::ignore
