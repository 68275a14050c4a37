#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/sha1.h"
#include "changes/diff.h"
#include "changes/status.h"
#include "git/command.h"
#include "git/error.h"
#include "git/status_request.h"

namespace corvane::core::file_discard {

// A file the user chose to discard, as the application saw it.
struct FileDiscardTarget {
    std::string path;
    bool untracked = false;
    // The source path of a staged rename.
    std::optional<std::string> original_path;
    bool operator==(const FileDiscardTarget&) const = default;
};

// What a path is in the working tree at one moment. Any write, replacement, mode change or
// relinking makes a later state differ; the content hash catches a same-size rewrite within one
// tick of the file system's clock.
struct DiscardTargetState {
    bool present = false;
    dev_t device = 0;
    ino_t inode = 0;
    mode_t mode = 0;
    off_t size = 0;
    std::int64_t modified_seconds = 0;
    std::int64_t modified_nanoseconds = 0;
    std::int64_t changed_seconds = 0;
    std::int64_t changed_nanoseconds = 0;
    std::optional<std::string> link_target;
    sha1::Digest content_hash{};
    bool operator==(const DiscardTargetState&) const = default;
};

// Everything a file discard depends on, over its scope paths.
struct FileDiscardSnapshot {
    std::vector<status::FileChange> records;
    std::string stage_listing;
    std::vector<DiscardTargetState> states;
    std::optional<std::string> head_oid;
    // New path to source path of the staged renames whose new path is in scope.
    std::map<std::string, std::string> staged_renames;
    bool operator==(const FileDiscardSnapshot&) const = default;
};

// A prepared file discard: applied only while its snapshot still holds, once, and within 300 s.
struct FileDiscardPlan {
    std::filesystem::path root;
    std::vector<std::string> targets;
    std::vector<std::string> scope;
    std::vector<std::string> tracked;
    std::vector<std::string> untracked;
    FileDiscardSnapshot snapshot;
    diff::DiffDocument preview;
    std::chrono::steady_clock::time_point created;
    bool include_staged = false;
    std::atomic<bool> used{false};
};

// Appends the original path of every target that has one, in target order.
void original_paths(const std::vector<FileDiscardTarget>& targets, std::vector<std::string>& out);

// Sorts bytewise and removes equal entries.
void sort_unique(std::vector<std::string>& paths);

// Whether a "ls-files --stage -z" listing holds a submodule entry.
bool contains_gitlink_entry(std::string_view listing);

// Consecutive runs of `paths` whose total length stays under `budget` bytes (a single longer
// path gets a run of its own): keeps argument lists well below the system's limit.
std::vector<std::vector<std::string>> path_batches(const std::vector<std::string>& paths,
                                                   std::size_t budget);

// The components of a plain relative path without a ".git" component, else InvalidPath.
Result<std::vector<std::string_view>> path_components(std::string_view path);

// The state of one working-tree path, read without following symbolic links. A path through a
// link or a non-folder, or with a ".git" component, is refused; so is a folder.
Result<DiscardTargetState> resolve_discard_target(const std::filesystem::path& root,
                                                  std::string_view path);

// The staged renames of the whole index whose new path is one of `scope` (sorted).
Result<std::map<std::string, std::string>> staged_rename_sources(
    const command::GitCommandRunner& runner, const std::filesystem::path& root,
    const std::vector<std::string>& scope,
    const std::shared_ptr<status_request::StatusRequest>& preparation);

// Takes the snapshot over the sorted scope paths; runs read-only git only.
Result<FileDiscardSnapshot> take_snapshot(
    const command::GitCommandRunner& runner, const std::filesystem::path& root,
    const std::filesystem::path& git_dir, const std::vector<std::string>& scope,
    bool include_staged, const std::shared_ptr<status_request::StatusRequest>& preparation);

}  // namespace corvane::core::file_discard
