#pragma once

#include <filesystem>
#include <string_view>
#include <utility>

#include "base/unique_fd.h"
#include "git/error.h"

// The private folders for the core's temporary sockets and files. Each is created with mode 0700
// and refused when it already exists as a symbolic link, as something other than a folder, with
// another owner, or with access for anyone but its owner.
namespace corvane::core::private_temp {

// "$XDG_RUNTIME_DIR/corvane" when XDG_RUNTIME_DIR is an absolute path, else file_directory().
Result<std::filesystem::path> socket_directory();

// "${TMPDIR:-/tmp}/corvane-<uid>": disk-backed, unlike the small RAM-backed runtime folder.
Result<std::filesystem::path> file_directory();

// "<parent>/corvane-<uid>".
Result<std::filesystem::path> user_directory_in(const std::filesystem::path& parent);

// What a scratch folder holds; each kind has its own name prefix.
enum class ScratchKind {
    // "corvane-status-index-": a private copy of a repository's index.
    status_index,
    // "corvane-discard-": the work tree in which a discard is tried.
    discard,
    // "corvane-preview-": the files a discard preview is made from.
    preview,
    // ".corvane-index-repair-": an index repair's files, in the repository's git directory.
    index_repair,
};

// A folder of its own in file_directory(), removed with everything in it when dropped. It stays
// locked while its process lives, so that a folder left by a process that died (killed, or
// ended without unwinding) is told apart and removed by the next process of the same user.
class ScratchFolder {
  public:
    // Removes the abandoned scratch folders of the private file folder first, once a process.
    static Result<ScratchFolder> create(ScratchKind kind);
    // In `parent` instead, after the abandoned scratch folders there; a folder that another
    // user's process left and this one cannot remove is skipped.
    static Result<ScratchFolder> create_in(const std::filesystem::path& parent, ScratchKind kind);
    ScratchFolder(ScratchFolder&& other) noexcept
        : m_path(std::exchange(other.m_path, {})), m_lock(std::move(other.m_lock)) {}
    ScratchFolder& operator=(ScratchFolder&& other) noexcept;
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder();

    const std::filesystem::path& path() const { return m_path; }

  private:
    ScratchFolder(std::filesystem::path path, unique_fd::UniqueFd lock)
        : m_path(std::move(path)), m_lock(std::move(lock)) {}
    static Result<ScratchFolder> make_in(const std::filesystem::path& parent, ScratchKind kind);
    void remove();
    std::filesystem::path m_path;
    unique_fd::UniqueFd m_lock;
};

// Removes every scratch folder in `parent` whose lock nobody holds.
void remove_abandoned_scratch_folders(const std::filesystem::path& parent);

}  // namespace corvane::core::private_temp
