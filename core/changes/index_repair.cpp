/*
 * Reads a repository's index so that its bytes can be relied on, takes git's lock file, and writes
 * and prunes backups of a corrupt index. Identity checks tie these steps together: device, inode,
 * size and both timestamps are taken from the open descriptor and compared with what the path
 * names afterwards. The lock releases itself on destruction unless it was marked as kept. A backup
 * becomes durable, first its bytes and then its folder entry, before older ones are removed.
 */
#include "changes/index_repair.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

namespace corvane::core::index_repair {
namespace {

namespace fs = std::filesystem;
using unique_fd::UniqueFd;

GitCoreError changed_during_repair() {
    return GitCoreError::InvalidOperation{"Index changed during repair"};
}

// Leaves the content empty; the reader fills it in. The mode keeps the permission bits only,
// without the file type.
IndexRepairSnapshot identity_of(const struct stat& status) {
    IndexRepairSnapshot snapshot;
    snapshot.device = status.st_dev;
    snapshot.inode = status.st_ino;
    snapshot.mode = status.st_mode & 07777;
    snapshot.size = status.st_size;
    snapshot.modified = {status.st_mtim.tv_sec, status.st_mtim.tv_nsec};
    snapshot.changed = {status.st_ctim.tv_sec, status.st_ctim.tv_nsec};
    return snapshot;
}

}  // namespace

Result<void> write_synced(int fd, std::string_view bytes) {
    if (const std::error_code failed = unique_fd::write_all(fd, bytes)) {
        return std::unexpected(GitCoreError::io(failed));
    }
    if (::fsync(fd) != 0) {
        return std::unexpected(GitCoreError::io_errno(errno));
    }
    return {};
}

namespace {

bool is_backup_name(const std::string& name) {
    return name.starts_with("index.corrupt.") && name.ends_with(".bak");
}

// Keeps the newest backups; the one just written is always among them.
void prune_backups(const fs::path& git_dir, const fs::path& newest) {
    struct Backup {
        fs::path path;
        struct timespec modified;
    };
    std::vector<Backup> backups;
    std::error_code error;
    for (const auto& item : fs::directory_iterator(git_dir, error)) {
        const std::string name = item.path().filename().string();
        struct stat status {};
        // The newest backup is left out of the list, so it can't be deleted even if its timestamp
        // ties with or trails an older one. lstat keeps symbolic links out as well.
        if (!is_backup_name(name) || item.path() == newest ||
            ::lstat(item.path().c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
            continue;
        }
        backups.push_back({item.path(), status.st_mtim});
    }
    // The list lacks the newest backup, so with a limit of 3 there is room for two older ones.
    // Four older backups sorted newest first lose indexes 2 and 3, which leaves three files in
    // total.
    if (backups.size() < kept_backups) {
        return;
    }
    std::ranges::sort(backups, [](const Backup& left, const Backup& right) {
        return left.modified.tv_sec != right.modified.tv_sec
                   ? left.modified.tv_sec > right.modified.tv_sec
                   : left.modified.tv_nsec > right.modified.tv_nsec;
    });
    for (std::size_t index = kept_backups - 1; index < backups.size(); ++index) {
        ::unlink(backups[index].path.c_str());
    }
}

}  // namespace

Result<IndexRepairLock> IndexRepairLock::create(const fs::path& path) {
    // O_EXCL makes the test and the creation one atomic step, so of two processes only one gets
    // the lock; the other sees EEXIST, reported as a locked index.
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd) {
        if (errno == EEXIST) {
            return std::unexpected(GitCoreError::IndexLocked{path.string()});
        }
        return std::unexpected(GitCoreError::io_errno(errno));
    }
    return IndexRepairLock(path, std::move(fd));
}

IndexRepairLock::~IndexRepairLock() {
    // The identity test comes last and guards a lock file that someone else has since created at
    // the same path.
    if (m_descriptor && !m_kept && same_file_identity(*this)) {
        ::unlink(m_path.c_str());
    }
}

bool same_file_identity(const IndexRepairLock& lock) {
    struct stat on_disk {};
    struct stat opened {};
    return lock.descriptor() >= 0 && ::lstat(lock.path().c_str(), &on_disk) == 0 &&
           ::fstat(lock.descriptor(), &opened) == 0 && S_ISREG(on_disk.st_mode) &&
           on_disk.st_dev == opened.st_dev && on_disk.st_ino == opened.st_ino;
}

// The mode is not compared directly, but a chmod moves the change time and so still breaks the
// match.
bool IndexRepairSnapshot::same_identity(const IndexRepairSnapshot& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified == other.modified && changed == other.changed;
}

Result<IndexRepairSnapshot> read_index_for_repair(const fs::path& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat first {};
    if (!fd || ::fstat(fd.get(), &first) != 0) {
        return std::unexpected(GitCoreError::io_errno(errno));
    }
    if (!S_ISREG(first.st_mode) || static_cast<std::uint64_t>(first.st_size) > index_size_limit) {
        return std::unexpected(GitCoreError::InvalidOperation{
            "Index repair requires a regular Index within the 256 MiB limit"});
    }
    IndexRepairSnapshot snapshot = identity_of(first);
    // The spare byte lets an unchanged file reach its end without growing the buffer: 100 bytes
    // fill 100 of 101, and the next read returns 0.
    snapshot.content.resize(static_cast<std::size_t>(first.st_size) + 1);
    std::size_t filled = 0;
    while (true) {
        // A full buffer means the file grew after the first fstat. The limit is checked before
        // doubling, so the new size is always larger than what is filled and read never gets a
        // zero length, which would look like the end of the file.
        if (filled == snapshot.content.size()) {
            if (filled > index_size_limit) {
                return std::unexpected(changed_during_repair());
            }
            snapshot.content.resize(std::min<std::size_t>(filled * 2, index_size_limit + 1));
        }
        const ssize_t count =
            ::read(fd.get(), snapshot.content.data() + filled, snapshot.content.size() - filled);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return std::unexpected(GitCoreError::io_errno(errno));
        }
        if (count == 0) {
            break;
        }
        filled += static_cast<std::size_t>(count);
    }
    snapshot.content.resize(filled);
    struct stat again {};
    if (::fstat(fd.get(), &again) != 0) {
        return std::unexpected(GitCoreError::io_errno(errno));
    }
    // The second fstat catches writes made during the read, and the byte count catches a read that
    // ended early or late.
    if (!identity_of(again).same_identity(snapshot) ||
        filled != static_cast<std::size_t>(first.st_size)) {
        return std::unexpected(changed_during_repair());
    }
    // The descriptor keeps pointing at the old file when another process renames a new index into
    // place, so the path itself has to be checked too.
    struct stat named {};
    if (::lstat(path.c_str(), &named) != 0) {
        return std::unexpected(GitCoreError::io_errno(errno));
    }
    if (!identity_of(named).same_identity(snapshot)) {
        return std::unexpected(changed_during_repair());
    }
    return snapshot;
}

bool path_has_identity(const fs::path& path, const IndexRepairSnapshot& snapshot) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && identity_of(status).same_identity(snapshot);
}

Result<void> sync_directory(const fs::path& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd || ::fsync(fd.get()) != 0) {
        return std::unexpected(GitCoreError::io_errno(errno));
    }
    return {};
}

Result<fs::path> write_backup(const fs::path& git_dir, std::string_view bytes, std::uint32_t mode) {
    // mkostemps overwrites the X characters in this string, so afterwards it holds the real file
    // name. The 4 is the length of ".bak".
    std::string name = (git_dir / "index.corrupt.XXXXXX.bak").string();
    UniqueFd fd(::mkostemps(name.data(), 4, O_CLOEXEC));
    if (!fd) {
        return std::unexpected(GitCoreError::io_errno(errno));
    }
    if (::fchmod(fd.get(), mode & 07777) != 0) {
        // unlink may overwrite errno, so the cause is saved first.
        const int error = errno;
        ::unlink(name.c_str());
        return std::unexpected(GitCoreError::io_errno(error));
    }
    if (auto written = write_synced(fd.get(), bytes); !written) {
        ::unlink(name.c_str());
        return std::unexpected(written.error());
    }
    if (auto synced = sync_directory(git_dir); !synced) {
        return std::unexpected(synced.error());
    }
    prune_backups(git_dir, name);
    return fs::path(name);
}

}  // namespace corvane::core::index_repair
