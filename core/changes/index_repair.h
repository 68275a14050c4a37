#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "base/unique_fd.h"
#include "changes/status_preload.h"
#include "git/error.h"

// The file-level pieces of the index repair: git's own index lock, and a read of the index that
// is trusted only when the file provably did not change while it was read.
namespace corvane::core::index_repair {

inline constexpr std::uint64_t index_size_limit = 268435456;
// Backups of corrupt indexes that a repair leaves in the git directory, newest first.
inline constexpr std::size_t kept_backups = 3;

// "index.lock", created exclusively the way git creates it. Unless it was renamed into place,
// it is removed on release, but only while the path still names the file this lock created.
class IndexRepairLock {
  public:
    static Result<IndexRepairLock> create(const std::filesystem::path& path);
    IndexRepairLock(IndexRepairLock&&) noexcept = default;
    IndexRepairLock& operator=(IndexRepairLock&&) noexcept = delete;
    IndexRepairLock(const IndexRepairLock&) = delete;
    ~IndexRepairLock();

    const std::filesystem::path& path() const { return m_path; }
    int descriptor() const { return m_descriptor.get(); }
    // After the lock file was renamed over the index.
    void keep() { m_kept = true; }

  private:
    IndexRepairLock(std::filesystem::path path, unique_fd::UniqueFd descriptor)
        : m_path(std::move(path)), m_descriptor(std::move(descriptor)) {}
    std::filesystem::path m_path;
    unique_fd::UniqueFd m_descriptor;
    bool m_kept = false;
};

// Whether the lock's path is still a regular file with the device and inode of its descriptor.
bool same_file_identity(const IndexRepairLock& lock);

struct IndexRepairSnapshot {
    std::string content;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint32_t mode = 0;
    std::int64_t size = 0;
    status_preload::Timestamp modified;
    status_preload::Timestamp changed;

    bool same_identity(const IndexRepairSnapshot& other) const;
};

// The index file's bytes, refused when it is a symbolic link, not a regular file, above the
// limit, or changed or replaced while it was read.
Result<IndexRepairSnapshot> read_index_for_repair(const std::filesystem::path& path);

// Whether the path, not following a symbolic link, still has the snapshot's identity.
bool path_has_identity(const std::filesystem::path& path, const IndexRepairSnapshot& snapshot);

// Writes a new file "index.corrupt.XXXXXX.bak" with the bytes and the permission bits of `mode`,
// flushed with its folder, and removes all but the newest kept_backups backups of earlier
// repairs.
Result<std::filesystem::path> write_backup(const std::filesystem::path& git_dir,
                                           std::string_view bytes, std::uint32_t mode);

// Writes all bytes to the descriptor and flushes them to stable storage.
Result<void> write_synced(int descriptor, std::string_view bytes);

// Flushes the folder's own entry list, so that a rename or a new file in it survives a crash.
Result<void> sync_directory(const std::filesystem::path& path);

}  // namespace corvane::core::index_repair
