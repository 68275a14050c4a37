/*
 * Opens a repository session, fixes its identity and provides the frame that serializes its
 * writes. The public open functions differ only in the runner they supply: they meet in
 * open_discovered, which checks the folder, discovers layout and version, and only then constructs
 * the Repository, so a failed open leaves no session behind. Mutating operations hold a
 * RepositoryWriteGuard, which locks the session's mutex and notes the repository in a thread-local
 * pointer, so that code deeper in the call can ask whether its own thread is the writer.
 */
#include "repository/repository.h"

#include <sys/stat.h>

#include <cerrno>
#include <map>
#include <system_error>
#include <utility>

#include "base/text.h"
#include "git/program_guard.h"
#include "repository/discovery.h"

namespace corvane::core::repository {

namespace fs = std::filesystem;

namespace {

// The repository whose write lock this thread holds, if any.
thread_local const Repository* this_threads_writer = nullptr;

}  // namespace

// The mutex is not recursive: a thread that already holds this repository's guard must not
// construct a second one. Code that may run inside a write asks held_by_this_thread first.
RepositoryWriteGuard::RepositoryWriteGuard(Repository& repository)
    : m_previous_writer(this_threads_writer), m_lock(repository.m_write_lock, std::try_to_lock) {
    // The commit-graph write runs at the lowest priority and, on busy processors, may hold the
    // lock for long: a write of the user's stops it rather than waiting behind it.
    if (!m_lock.owns_lock()) {
        repository.cancel_commit_graph_write();
        m_lock.lock();
    }
    // Set only once the lock is owned, so a thread still waiting is not taken for the writer.
    this_threads_writer = &repository;
}

// Restores rather than clears, for nested guards of different repositories: with A locked and then
// B, the end of B's guard makes A the thread's writer again. The body runs before the members are
// destroyed, so the mutex is still held here.
RepositoryWriteGuard::~RepositoryWriteGuard() {
    this_threads_writer = m_previous_writer;
}

bool RepositoryWriteGuard::held_by_this_thread(const Repository& repository) {
    return this_threads_writer == &repository;
}

// Members initialize in declaration order, so the program guard and the linked-worktree test read
// the paths already moved out of `layout`. A linked worktree has a git directory of its own, such
// as .git/worktrees/x, beside the common .git.
Repository::Repository(fs::path requested_path, RepositoryLayout layout, std::string git_version,
                       command::GitCommandRunner runner)
    : m_requested_path(std::move(requested_path)),
      m_root_path(std::move(layout.root)),
      m_git_dir(std::move(layout.git_dir)),
      m_common_dir(std::move(layout.common_dir)),
      m_git_version(std::move(git_version)),
      m_runner(std::move(runner)),
      m_program_guard(
          std::make_shared<program_guard::ProgramGuard>(m_root_path, m_git_dir, m_common_dir)),
      m_is_bare(layout.is_bare),
      m_is_linked_worktree(!layout.is_bare && !same_path(m_git_dir, m_common_dir)),
      m_sync_progress(std::make_shared<Guarded<sync::SyncProgressState>>()),
      m_commit_progress(std::make_shared<Guarded<commit::CommitProgressState>>()) {
    m_runner.guard_repository_programs(m_program_guard);
}

// Must finish before the members are destroyed, since the background thread belongs to this
// session.
Repository::~Repository() {
    stop_commit_graph_write();
}

Result<std::shared_ptr<Repository>> Repository::open_with_runner(const fs::path& path,
                                                                 command::GitCommandRunner runner) {
    return open_discovered(path, std::move(runner));
}

Result<std::shared_ptr<Repository>> Repository::open_with_default_runner(
    const fs::path& requested_path) {
    return open_discovered(requested_path, command::GitCommandRunner::default_runner());
}

Result<std::shared_ptr<Repository>> Repository::open_with_runner_at_path(
    fs::path requested_path, const fs::path& git_executable) {
    auto runner = command::GitCommandRunner::with_executable(git_executable);
    if (!runner) {
        return std::unexpected(std::move(runner.error()));
    }
    return open_discovered(requested_path, std::move(*runner));
}

Result<std::shared_ptr<Repository>> Repository::open_discovered(const fs::path& requested_path,
                                                                command::GitCommandRunner runner) {
    // The system would read such a path only up to the NUL, which names another folder.
    if (requested_path.native().find('\0') != std::string::npos) {
        return std::unexpected(GitCoreError::InvalidPath{});
    }
    // The session names its repository by the folder it runs git in: location variables
    // inherited from whoever started the application would send git somewhere else.
    runner = runner.isolated();
    std::error_code error;
    // With an error code this answers false instead of throwing, so a missing path, a plain file
    // and an unreadable parent all end as NotARepository.
    if (!fs::is_directory(requested_path, error)) {
        return std::unexpected(GitCoreError::NotARepository{});
    }
    // Resolves symbolic links, so requested_path() later returns the real folder, not the spelling
    // the caller gave. It can still fail if the folder vanished after the check above.
    fs::path canonical = fs::canonical(requested_path, error);
    if (error) {
        return std::unexpected(GitCoreError::NotARepository{});
    }
    auto [layout, version] = run_discovery_workers(runner, canonical);
    if (!layout) {
        return std::unexpected(std::move(layout.error()));
    }
    if (!version) {
        return std::unexpected(std::move(version.error()));
    }
    runner.adopt_process_log();
    // The constructor is private, which rules out make_shared.
    std::shared_ptr<Repository> repository(new Repository(std::move(canonical), std::move(*layout),
                                                          std::move(*version), std::move(runner)));
    repository->cleanup_orphaned_helpers_if_safe();
    return repository;
}

void Repository::cleanup_orphaned_helpers_if_safe() const {
    std::error_code error;
    // Git keeps a stopped rebase in one of these folders, per worktree, hence m_git_dir and not
    // the common directory. Such a rebase may still need its helper when it continues.
    if (fs::exists(m_git_dir / "rebase-merge", error) ||
        fs::exists(m_git_dir / "rebase-apply", error)) {
        return;
    }
    cleanup_rebase_helper(m_git_dir);
}

RepositoryInfo Repository::info() const {
    RepositoryInfo info;
    info.requested_path = text::decode_lossy(m_requested_path.native());
    info.root_path = text::decode_lossy(m_root_path.native());
    if (!m_is_bare) {
        info.worktree_root = info.root_path;
    }
    info.git_directory = text::decode_lossy(m_git_dir.native());
    info.common_directory = text::decode_lossy(m_common_dir.native());
    info.is_bare = m_is_bare;
    info.is_linked_worktree = m_is_linked_worktree;
    info.git_version = m_git_version;
    return info;
}

// The guard can be neither copied nor moved, so the caller must keep it in a named variable: a
// discarded result unlocks at the end of the statement.
RepositoryWriteGuard Repository::lock_for_write() {
    return RepositoryWriteGuard(*this);
}

std::vector<command_log::StoredGitCommandLogEntry> Repository::command_log() const {
    return m_runner.log()->snapshot_entries();
}

std::vector<command_log::StoredGitCommandLogEntry> Repository::sensitive_command_log() const {
    return m_runner.log()->snapshot_entries();
}

void Repository::clear_command_log() {
    m_runner.log()->clear_entries();
}

std::uint64_t Repository::command_log_revision() const {
    return m_runner.log()->revision();
}

Result<void> ensure_index_unlocked(const fs::path& git_dir) {
    const fs::path lock = git_dir / "index.lock";
    struct stat info {};
    // lstat looks at the link itself, so a dangling index.lock is found too. The answer holds only
    // for this moment, as another git may create the lock right afterwards.
    if (::lstat(lock.c_str(), &info) == 0) {
        return std::unexpected(GitCoreError::IndexLocked{lock.string()});
    }
    // Only a missing file means unlocked; another failure, such as EACCES, is returned as an error
    // because the lock's state is unknown.
    if (errno == ENOENT) {
        return {};
    }
    return std::unexpected(GitCoreError::io_errno(errno));
}

}  // namespace corvane::core::repository
