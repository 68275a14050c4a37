/*
 * Finds, reads and replaces working files without following links. The read and write functions
 * guard just the last component of a path, so callers first get the path from working_file, which
 * checks the folders above it. Reading sorts what it finds into a type, and read_regular_file
 * turns the unusable types into errors. Writing goes through a temporary file in the same folder,
 * so the old content stays in place until the rename.
 */
#include "changes/conflict_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <utility>

#include "base/bounded_read.h"
#include "base/unique_fd.h"

namespace corvane::core::conflict_file {
namespace {

Result<void> write_all(int fd, std::string_view content) {
    if (const std::error_code failed = unique_fd::write_all(fd, content)) {
        return std::unexpected(GitCoreError::io(failed));
    }
    return {};
}

}  // namespace

// For "a/b/c.txt" this checks root/a and root/a/b, but not c.txt itself: a link there is left for
// the functions that open or replace the file.
Result<std::filesystem::path> working_file(const std::filesystem::path& root,
                                           const std::filesystem::path& relative) {
    std::filesystem::path current = root;
    const std::filesystem::path parent = relative.parent_path();
    for (const std::filesystem::path& component : parent) {
        current /= component;
        struct stat status {};
        // lstat describes a link itself, so even a link to a folder fails the S_ISDIR check.
        if (::lstat(current.c_str(), &status) != 0) {
            // Nothing below a missing folder can exist, so there is no link left to find. The path
            // is still returned, and reading it gives `missing`.
            if (errno == ENOENT) {
                break;
            }
            return std::unexpected(GitCoreError::io_errno(errno));
        }
        if (!S_ISDIR(status.st_mode)) {
            return std::unexpected<GitCoreError>(GitCoreError::InvalidPath{});
        }
    }
    return root / relative;
}

// Opens first and then asks the descriptor, so type, permissions and content belong to the same
// file even if the path is replaced meanwhile.
Result<WorkingFileRead> read_working_file(const std::filesystem::path& file, std::uint64_t limit) {
    WorkingFileRead read;
    // Non-blocking so that a pipe in place of the file cannot hang the open.
    const unique_fd::UniqueFd fd(
        ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) {
        if (errno == ENOENT) {
            return read;
        }
        // With O_NOFOLLOW, opening a link fails with ELOOP.
        if (errno == ELOOP) {
            read.type = WorkingFileRead::Type::link;
            return read;
        }
        return std::unexpected(GitCoreError::io_errno(errno));
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) {
        return std::unexpected(GitCoreError::io_errno(errno));
    }
    // A folder can be opened for reading too, and a pipe opens at once, so both end up here.
    if (!S_ISREG(status.st_mode)) {
        read.type = WorkingFileRead::Type::other;
        return read;
    }
    read.type = WorkingFileRead::Type::regular;
    read.permissions = status.st_mode & 07777;
    Result<std::string> content = bounded_read::read_up_to(fd.get(), limit);
    if (!content) {
        return std::unexpected(content.error());
    }
    read.content = std::move(*content);
    // The extra byte shows that there is more: with a limit of 10, an 11-byte file is cut to 10
    // and marked, while a 10-byte file is complete.
    if (read.content.size() > limit) {
        read.content.resize(limit);
        read.truncated = true;
    }
    return read;
}

Result<std::optional<std::string>> read_regular_file(const std::filesystem::path& file) {
    Result<WorkingFileRead> read = read_working_file(file, size_limit);
    if (!read) {
        return std::unexpected(read.error());
    }
    switch (read->type) {
        case WorkingFileRead::Type::missing:
            return std::optional<std::string>();
        case WorkingFileRead::Type::link:
            return std::unexpected<GitCoreError>(GitCoreError::InvalidOperation{
                "the conflicted path is a symbolic link; resolve it manually"});
        case WorkingFileRead::Type::other:
            return std::unexpected<GitCoreError>(GitCoreError::InvalidOperation{
                "the conflicted path is not a regular file; resolve it manually"});
        case WorkingFileRead::Type::regular:
            break;
    }
    // Part of a file is never returned, since a caller could not tell it from the whole.
    if (read->truncated) {
        return std::unexpected<GitCoreError>(GitCoreError::ConflictFileTooLarge{size_limit});
    }
    return std::optional<std::string>(std::move(read->content));
}

Result<void> write_atomically(const std::filesystem::path& file, std::string_view content) {
    if (content.size() > size_limit) {
        return std::unexpected<GitCoreError>(GitCoreError::ConflictFileTooLarge{size_limit});
    }
    mode_t mode = 0;
    struct stat status {};
    // Anything but a regular file counts as not there: no bits are copied from it, and the rename
    // replaces a link itself, not its target.
    const bool existed = ::lstat(file.c_str(), &status) == 0 && S_ISREG(status.st_mode);
    if (existed) {
        mode = status.st_mode & 07777;
    }
    const std::filesystem::path folder = file.parent_path();
    // Created with 0666 so that a file that was not there gets what the user's umask allows, as
    // git would give it; an existing file's bits are copied below.
    static std::atomic<std::uint64_t> counter{0};
    std::string name;
    unique_fd::UniqueFd fd;
    // Process id and counter keep writers apart; a leftover file of the same name gives EEXIST and
    // the next number is tried. O_EXCL ensures that the file is newly made here, so removing it on
    // failure deletes nobody else's.
    for (int attempt = 0; attempt < 32 && !fd; ++attempt) {
        name = (folder / (".corvane-conflict-" + std::to_string(::getpid()) + "-" +
                          std::to_string(counter++) + ".tmp"))
                   .string();
        fd = unique_fd::UniqueFd(
            ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!fd && errno != EEXIST) {
            return std::unexpected(GitCoreError::io_errno(errno));
        }
    }
    if (!fd) {
        return std::unexpected(
            GitCoreError::io("unable to reserve a conflict result temporary file"));
    }
    // The error number is passed in, so it is read from errno before unlink can overwrite it.
    const auto fail = [&](int error_number) -> Result<void> {
        ::unlink(name.c_str());
        return std::unexpected(GitCoreError::io_errno(error_number));
    };
    if (Result<void> written = write_all(fd.get(), content); !written) {
        ::unlink(name.c_str());
        return written;
    }
    // Set explicitly because the umask narrows the mode given to open, and after the write because
    // writing can clear set-id bits. Before the rename, so the new file never appears with the
    // wrong permissions.
    if (existed && ::fchmod(fd.get(), mode) != 0) {
        return fail(errno);
    }
    // Flushed before the rename; otherwise a crash could leave the final name on an empty or
    // partial file.
    if (::fsync(fd.get()) != 0) {
        return fail(errno);
    }
    if (::rename(name.c_str(), file.c_str()) != 0) {
        return fail(errno);
    }
    // Makes the rename itself durable. A failure here is reported although the new content is
    // already in place, and there is no temporary file left to remove.
    const unique_fd::UniqueFd directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory || ::fsync(directory.get()) != 0) {
        return std::unexpected(GitCoreError::io_errno(errno));
    }
    return {};
}

// Keeps both messages, as the second failure alone would hide why a restore was needed.
GitCoreError staging_and_restore_failed(const GitCoreError& staging,
                                        const GitCoreError& restoring) {
    return GitCoreError::InvalidConflict{"staging failed (" + staging.message() +
                                         "); restoring the original result also failed (" +
                                         restoring.message() + ")"};
}

}  // namespace corvane::core::conflict_file
