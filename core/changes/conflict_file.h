#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "git/error.h"

namespace corvane::core::conflict_file {

// The largest conflicted file the core reads or writes for the user.
inline constexpr std::uint64_t size_limit = 4194304;

// The working file of a repository-relative path, refused when a folder on the way is a
// symbolic link or not a folder (InvalidPath), so that a write never lands outside the working
// tree nor in another path's file.
Result<std::filesystem::path> working_file(const std::filesystem::path& root,
                                           const std::filesystem::path& relative);

// What a working path holds, looked at without following a link.
struct WorkingFileRead {
    enum class Type { missing, link, other, regular };
    Type type = Type::missing;
    // A regular file's first `limit` bytes.
    std::string content;
    // The regular file has more than `limit` bytes.
    bool truncated = false;
    // A regular file's permission bits.
    std::uint32_t permissions = 0;
};

// Reads at most `limit` bytes of the file, and one more to tell whether it is longer.
Result<WorkingFileRead> read_working_file(const std::filesystem::path& file, std::uint64_t limit);

// The content of a regular file of at most `size_limit` bytes, read without following a link;
// nothing when the path holds no file at all.
Result<std::optional<std::string>> read_regular_file(const std::filesystem::path& file);

// Replaces the file's content through a new file in the same folder that is flushed and renamed
// over it, the folder flushed after; the old file's permission bits stay.
Result<void> write_atomically(const std::filesystem::path& file, std::string_view content);

// The failure of a staging after which putting the previous file back failed too.
GitCoreError staging_and_restore_failed(const GitCoreError& staging, const GitCoreError& restoring);

}  // namespace corvane::core::conflict_file
