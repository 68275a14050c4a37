#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/unique_fd.h"
#include "git/command.h"
#include "git/error.h"
#include "git/status_request.h"

// Proves most files of a large index unchanged before git status runs, so that git can skip
// them: whole directories are read with getdents64 and statx on worker threads, and the proven
// entries are flagged assume-valid in the private index copy.
namespace corvane::core::status_preload {

struct Timestamp {
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;
    bool operator==(const Timestamp&) const = default;
};

struct DirectoryIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    Timestamp modified;
    Timestamp changed;
    bool operator==(const DirectoryIdentity&) const = default;
};

// A directory that was read to its end, and how it looked then.
struct Witness {
    // Relative to the root; empty for the root itself.
    std::string path;
    DirectoryIdentity identity;
};

// A preloaded copy as a preparation left it: the entries it flags and the file's identity.
struct WrittenCopy {
    // Entry offsets, ascending.
    std::vector<std::uint64_t> marked;
    DirectoryIdentity file;
    std::int64_t size = 0;
    bool operator==(const WrittenCopy&) const = default;
};

// The outcome of a preparation that wrote the preloaded copy.
struct Prepared {
    std::filesystem::path root_path;
    DirectoryIdentity root;
    std::vector<Witness> witnesses;
    std::uint64_t native_entries = 0;
    std::uint64_t native_marked = 0;
    std::uint64_t native_directories = 0;
    std::uint64_t native_bulk_calls = 0;
    double native_scan_ms = 0;
    double native_preparation_ms = 0;
    WrittenCopy copy;

    // True while the root and every witness are unchanged.
    Result<bool> valid(const std::shared_ptr<status_request::StatusRequest>& request) const;
};

// Replaces the private index by a preloaded copy, or declines (nothing) and leaves it alone.
// Only errors of the request leave as errors. `on_disk` is the copy that an earlier preparation
// of the same index bytes wrote (their checksum was verified then); when the private index is
// still that file and the same entries are proved unchanged, it is kept instead of rewritten.
Result<std::optional<Prepared>> prepare(
    const std::filesystem::path& root_path, const std::filesystem::path& private_index,
    std::string_view index_bytes, Timestamp index_modified, const command::GitCommandRunner& runner,
    const std::shared_ptr<status_request::StatusRequest>& request, std::uint64_t minimum_entries,
    const WrittenCopy* on_disk = nullptr);

// Writes the bytes to a new private file (mode 0600, replacing one that is there, never through
// a symbolic link) and gives it the modification time.
bool write_dated_file(const std::filesystem::path& path, std::string_view bytes,
                      Timestamp modified);

// Opens a directory read-only, close-on-exec, refusing a symbolic link in any component:
// openat2 with RESOLVE_NO_SYMLINKS, or a component-by-component O_NOFOLLOW walk where the
// kernel has no openat2. A relative path is taken from `directory`.
unique_fd::UniqueFd open_directory(int directory, const std::string& path);
unique_fd::UniqueFd open_directory_by_walk(int directory, const std::string& path);

}  // namespace corvane::core::status_preload
