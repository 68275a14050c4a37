#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "changes/status_preload.h"
#include "git/command.h"
#include "git/error.h"
#include "git/status_request.h"

// The process-wide status cache: git status runs on a private copy of the repository's index,
// refreshed by git and reused while a fingerprint of everything status depends on (the index,
// HEAD and its references, the packed references, every configuration file, the git executable)
// stays the same. Whenever that cannot be done safely, plain git status runs instead; the
// repository's own index is never written.
namespace corvane::core::status_index_cache {

using status_preload::Timestamp;

inline constexpr std::uint64_t fingerprint_limit = 67108864;
inline constexpr std::uint64_t preload_minimum_entries = 10000;

struct Key {
    std::filesystem::path root_path;
    std::filesystem::path git_dir;
    std::filesystem::path common_dir;
    std::filesystem::path git_executable;
    bool in_app_sandbox = false;
    bool isolate_environment = false;
    bool operator==(const Key&) const = default;
};

// What proves a file the same one, unchanged.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    Timestamp modified;
    Timestamp changed;
    bool operator==(const FileIdentity&) const = default;
};

// A file's complete content with the identity it had while it was read.
struct FileSnapshot {
    std::string content;
    FileIdentity identity;
    bool operator==(const FileSnapshot&) const = default;
};

// The index's complete content, shared by the fingerprints that found it unchanged, with the
// identity it had while it was read. Equal when identity and bytes are.
struct IndexSnapshot {
    std::shared_ptr<const std::string> content;
    FileIdentity identity;
    bool operator==(const IndexSnapshot& other) const;
};

struct Source {
    std::filesystem::path path;
    // Nothing when the file does not exist.
    std::optional<FileSnapshot> snapshot;
    bool operator==(const Source&) const = default;
};

struct Fingerprint {
    IndexSnapshot index;
    FileIdentity git;
    // "config --null --list --show-origin", as bytes.
    std::string listing;
    // Sorted by path, without duplicates.
    std::vector<Source> sources;
    bool operator==(const Fingerprint&) const = default;
};

// The status output of git, through the cache when it can be used safely.
Result<command::CommandOutput> load_status(
    const std::filesystem::path& root_path, const std::filesystem::path& git_dir,
    const std::filesystem::path& common_dir, const command::GitCommandRunner& runner,
    const std::shared_ptr<status_request::StatusRequest>& request);

// Nothing when the fast path is impossible. Index bytes equal to those of `previous` were
// accepted before and are not parsed again; bytes that differ are given to `on_new_index`, on
// another thread while they are checked, before the fingerprint is complete.
Result<std::optional<Fingerprint>> compute_fingerprint(
    const Key& key, const command::GitCommandRunner& runner,
    const std::shared_ptr<status_request::StatusRequest>& request,
    const Fingerprint* previous = nullptr,
    const std::function<void(const FileSnapshot&)>& on_new_index = {});

// Nothing when the path does not exist. A symbolic link, anything but a regular file, a file
// above the limit and a file that changes while it is read are errors.
Result<std::optional<FileSnapshot>> check_source_unchanged(const std::filesystem::path& path,
                                                           std::uint64_t limit);

bool config_uses_sha256(std::string_view listing);
bool config_uses_reftable(std::string_view listing);

// Whether git stats the index entries on its own threads before it refreshes them
// (core.preloadIndex, on unless the listing's last value is false).
bool config_preloads_index(std::string_view listing);

// Whether the environment names another repository layout, so that only plain status is safe.
bool environment_selects_plain_status();

}  // namespace corvane::core::status_index_cache
