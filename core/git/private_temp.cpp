/*
 * Makes the per-user folders for temporary sockets and files, and scratch folders that count as in
 * use while their flock is held. The directory functions end in ensure_private_directory, which
 * creates or vets one path. ScratchFolder::create and create_in sweep leftovers first, then
 * make_in returns a new folder with its lock held. Sweep and make_in meet on that lock: each
 * checks, once it holds it, that the path still names the folder it opened. Failures to make a
 * folder come back in the Result; failures to remove one are dropped.
 */
#include "git/private_temp.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>

namespace corvane::core::private_temp {
namespace {

// An environment variable that names an absolute path; relative or empty values are ignored.
const char* absolute_path_variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] == '/' ? value : nullptr;
}

GitCoreError refused(const std::filesystem::path& path, std::string_view reason) {
    return GitCoreError::io("The private temporary folder " + path.string() + " " +
                            std::string(reason) + ".");
}

Result<std::filesystem::path> ensure_private_directory(const std::filesystem::path& path) {
    // EEXIST falls through, so a folder from an earlier run must pass the same checks as a new
    // one. Missing parents are not created and end in an error.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        return std::unexpected(
            refused(path, std::string("cannot be created: ") + std::strerror(errno)));
    }
    struct stat status {};
    // lstat looks at the path itself; stat would follow a link and the next check could never
    // match.
    if (::lstat(path.c_str(), &status) != 0) {
        return std::unexpected(
            refused(path, std::string("cannot be read: ") + std::strerror(errno)));
    }
    if (S_ISLNK(status.st_mode)) {
        return std::unexpected(refused(path, "is a symbolic link and was not used"));
    }
    if (!S_ISDIR(status.st_mode)) {
        return std::unexpected(refused(path, "is not a folder and was not used"));
    }
    if (status.st_uid != ::geteuid()) {
        return std::unexpected(refused(path, "belongs to another user and was not used"));
    }
    // Masks the group and other bits: 0700 leaves 0 and passes, 0750 leaves 050 and is refused.
    if ((status.st_mode & 077) != 0) {
        return std::unexpected(refused(path, "is open to other users and was not used"));
    }
    return path;
}

// Indexed by ScratchKind's value, so the order must follow the enumerators: discard is 1 and gives
// "corvane-discard-". The sweep matches names against the same list.
constexpr std::string_view scratch_prefixes[] = {"corvane-status-index-", "corvane-discard-",
                                                 "corvane-preview-", ".corvane-index-repair-"};

std::string_view prefix_of(ScratchKind kind) {
    return scratch_prefixes[static_cast<std::size_t>(kind)];
}

// The folder opened without following a link, for its lock.
unique_fd::UniqueFd open_folder(const std::filesystem::path& path) {
    // O_CLOEXEC matters for the lock: a started program that inherited the descriptor would keep
    // the folder locked after this process died.
    return unique_fd::UniqueFd(
        ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

bool names_same_folder(const std::filesystem::path& path, int descriptor) {
    struct stat named {};
    struct stat opened {};
    return ::lstat(path.c_str(), &named) == 0 && ::fstat(descriptor, &opened) == 0 &&
           named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

void remove_tree(const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

}  // namespace

void remove_abandoned_scratch_folders(const std::filesystem::path& parent) {
    std::error_code error;
    // A parent that cannot be opened sets the error, and the loop does not run.
    for (auto item = std::filesystem::directory_iterator(parent, error);
         !error && item != std::filesystem::directory_iterator(); item.increment(error)) {
        const std::string name = item->path().filename().string();
        bool scratch = false;
        for (const std::string_view prefix : scratch_prefixes) {
            scratch = scratch || name.starts_with(prefix);
        }
        if (!scratch) {
            continue;
        }
        // Links and plain files with a matching name fail to open and are skipped. A folder in use
        // fails the non-blocking lock, even one of this process, because flock treats separate
        // opens as rivals.
        const unique_fd::UniqueFd folder = open_folder(item->path());
        // Held while the folder is removed, so that a process that has just made a folder of
        // this name and waits for its lock finds the folder gone and makes another.
        if (folder && ::flock(folder.get(), LOCK_EX | LOCK_NB) == 0 &&
            names_same_folder(item->path(), folder.get())) {
            remove_tree(item->path());
        }
    }
}

Result<ScratchFolder> ScratchFolder::create(ScratchKind kind) {
    Result<std::filesystem::path> parent = file_directory();
    if (!parent) {
        return std::unexpected(parent.error());
    }
    static std::once_flag cleaned;
    std::call_once(cleaned, [&] { remove_abandoned_scratch_folders(*parent); });
    return make_in(*parent, kind);
}

Result<ScratchFolder> ScratchFolder::create_in(const std::filesystem::path& parent,
                                               ScratchKind kind) {
    remove_abandoned_scratch_folders(parent);
    return make_in(parent, kind);
}

Result<ScratchFolder> ScratchFolder::make_in(const std::filesystem::path& parent,
                                             ScratchKind kind) {
    // Only a folder lost or not locked leads to another attempt; a failing mkdtemp returns at
    // once.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // mkdtemp overwrites the six X's in place, so from then on this string is the real path.
        std::string pattern = (parent / (std::string(prefix_of(kind)) + "XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            return std::unexpected(GitCoreError::io_errno(errno));
        }
        unique_fd::UniqueFd lock = open_folder(pattern);
        if (!lock) {
            continue;
        }
        // Another process that cleans up may hold the new folder's lock for a moment and remove
        // the folder; then this one makes another.
        if (::flock(lock.get(), LOCK_EX) == 0 && names_same_folder(pattern, lock.get())) {
            return ScratchFolder(pattern, std::move(lock));
        }
    }
    return std::unexpected(
        GitCoreError::io("A private scratch folder could not be made in " + parent.string() + "."));
}

ScratchFolder& ScratchFolder::operator=(ScratchFolder&& other) noexcept {
    // Without this check, self-assignment would delete the folder being kept.
    if (this != &other) {
        remove();
        // The emptied path keeps the source's destructor from deleting the folder that has just
        // moved here.
        m_path = std::exchange(other.m_path, {});
        m_lock = std::move(other.m_lock);
    }
    return *this;
}

ScratchFolder::~ScratchFolder() {
    remove();
}

void ScratchFolder::remove() {
    if (!m_path.empty()) {
        remove_tree(m_path);
        m_path.clear();
    }
    // Released only after the removal, so no sweep can lock the folder while it is being emptied.
    m_lock.reset();
}

Result<std::filesystem::path> socket_directory() {
    if (const char* runtime = absolute_path_variable("XDG_RUNTIME_DIR")) {
        // A refusal here is returned as it is, with no fallback to file_directory().
        return ensure_private_directory(std::filesystem::path(runtime) / "corvane");
    }
    return file_directory();
}

Result<std::filesystem::path> file_directory() {
    const char* temporary = absolute_path_variable("TMPDIR");
    return user_directory_in(temporary != nullptr ? temporary : "/tmp");
}

Result<std::filesystem::path> user_directory_in(const std::filesystem::path& parent) {
    // The user id keeps users of a shared parent apart: id 1000 under "/tmp" gives
    // "/tmp/corvane-1000".
    return ensure_private_directory(parent / ("corvane-" + std::to_string(::geteuid())));
}

}  // namespace corvane::core::private_temp
