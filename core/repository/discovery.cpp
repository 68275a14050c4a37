/*
 * Finds a repository's work tree, Git directory and common directory by asking git and reading the
 * pointer files, and reads git's version beside it. The layout starts from git's top-level folder,
 * goes on to that folder's .git entry and ends with the commondir file; a refusal that says there
 * is no work tree leads to the bare-repository probe instead. Expected failures travel as Result
 * values, while a worker that cannot start or ends by an exception becomes a thrown runtime_error.
 * same_path and the path checks at the end work on text alone and never touch the disk.
 */
#include "repository/discovery.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "base/text.h"
#include "git/runtime.h"

namespace corvane::core::repository {

namespace fs = std::filesystem;

namespace {

// The components that decide path equality: the root, then every name except empty and ".".
std::vector<std::string> path_components(const fs::path& path) {
    std::vector<std::string> components;
    const std::string& bytes = path.native();
    // The root is a component of its own, so "/a" and "a" stay different. "/a//b/." gives "/",
    // "a", "b".
    if (bytes.starts_with('/')) {
        components.emplace_back("/");
    }
    std::size_t start = 0;
    while (start <= bytes.size()) {
        std::size_t end = bytes.find('/', start);
        if (end == std::string::npos) {
            end = bytes.size();
        }
        const std::string_view component(bytes.data() + start, end - start);
        // A ".." is kept as a name: behind a symbolic link "a/../b" need not be "b", and text
        // alone cannot tell.
        if (!component.empty() && component != ".") {
            components.emplace_back(component);
        }
        start = end + 1;
    }
    return components;
}

Result<std::string> read_bytes(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::unexpected(GitCoreError::io_errno(errno));
    }
    std::string bytes;
    char buffer[4096];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            // A signal that interrupts the read is no failure; the same read is tried again.
            if (errno == EINTR) {
                continue;
            }
            // close may overwrite errno, so the read's error is saved first.
            const int error = errno;
            ::close(fd);
            return std::unexpected(GitCoreError::io_errno(error));
        }
        if (n == 0) {
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return bytes;
}

void remove_trailing_line_breaks(std::string& bytes) {
    while (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r')) {
        bytes.pop_back();
    }
}

// Git ends a printed path with one line feed of its own. Any further one belongs to the folder's
// name, so "/a\n\n" must become "/a\n"; remove_trailing_line_breaks would damage such a path.
void remove_one_line_feed(std::string& bytes) {
    if (bytes.ends_with('\n')) {
        bytes.pop_back();
    }
}

// Resolves symbolic links and needs an existing target, so a pointer to a Git directory that is
// gone fails here with an I/O error.
Result<fs::path> canonical_or_io(const fs::path& path) {
    std::error_code error;
    fs::path canonical = fs::canonical(path, error);
    if (error) {
        return std::unexpected(GitCoreError::io(error));
    }
    return canonical;
}

// Only these answers mean the folder is no worktree; anything else (git missing, a time-out,
// git refusing a repository of another owner) is git's own failure and is reported as such.
bool says_not_a_worktree(const GitCoreError& error) {
    const auto* failed = error.get_if<GitCoreError::CommandFailed>();
    if (failed == nullptr) {
        return false;
    }
    const std::string lowered = text::to_lower(text::decode_lossy(failed->message));
    return lowered.find("not a git repository") != std::string::npos ||
           lowered.find("must be run in a work tree") != std::string::npos;
}

// Git names the Git directory it could not read after "not a git repository: " (a ".git" file
// or a linked worktree whose repository was moved or deleted); the generic refusal has no colon.
std::optional<std::string> unreadable_repository_reason(const GitCoreError& error) {
    const auto* failed = error.get_if<GitCoreError::CommandFailed>();
    if (failed == nullptr) {
        return std::nullopt;
    }
    const std::string message = text::decode_lossy(failed->message);
    const std::string lowered = text::to_lower(message);
    // The position found in the lowered copy is applied to the original text, so to_lower must
    // keep every byte at its place.
    const std::size_t found = lowered.find("not a git repository: ");
    if (found == std::string::npos) {
        return std::nullopt;
    }
    std::string_view reason = std::string_view(message).substr(found);
    // Keeps the first line only; without a line feed, find gives npos and the whole rest stays.
    reason = reason.substr(0, reason.find('\n'));
    return std::string(reason);
}

// Runs after git has refused to name a top-level folder. One rev-parse answers both questions:
// first a line "true" or "false", then the absolute Git directory.
Result<RepositoryLayout> discover_bare_layout(const command::GitCommandRunner& runner,
                                              const fs::path& directory,
                                              const GitCoreError& toplevel_error) {
    auto probe = runner.run(command::Initiator::automatic, directory,
                            {"rev-parse", "--is-bare-repository", "--absolute-git-dir"},
                            std::nullopt, true, {0});
    if (!probe) {
        if (says_not_a_worktree(probe.error())) {
            // The reason is taken from the first refusal, not from this probe's error, and
            // replaces the plain NotARepository when it names a Git directory.
            if (auto reason = unreadable_repository_reason(toplevel_error)) {
                return std::unexpected(GitCoreError::NotARepository{
                    "Git cannot read the repository of the selected folder: " + *reason});
            }
            return std::unexpected(GitCoreError::NotARepository{});
        }
        return std::unexpected(std::move(probe.error()));
    }
    const std::string& output = probe->stdout_bytes;
    const std::size_t line_end = output.find('\n');
    // "false" with its line feed at index 5 means git did find a repository, as it does inside the
    // .git folder of an ordinary one, so this case gets its own message.
    if (line_end == 5 && output.compare(0, 5, "false") == 0) {
        return std::unexpected(GitCoreError::NotARepository{
            "The selected folder is a Git directory that is not marked bare and has no work "
            "tree Git can find from it; open the folder of its work tree instead"});
    }
    // Output without a line feed has line_end at npos and ends here too, so the substr below
    // always starts at 5.
    if (line_end != 4 || output.compare(0, 4, "true") != 0) {
        return std::unexpected(GitCoreError::NotARepository{});
    }
    // Takes everything after the first line, not just the second line, so a folder name that
    // contains a line feed survives.
    std::string git_dir = output.substr(line_end + 1);
    remove_one_line_feed(git_dir);
    if (git_dir.empty()) {
        return std::unexpected(GitCoreError::InvalidPath{});
    }
    auto common_dir = read_common_dir(git_dir);
    if (!common_dir) {
        return std::unexpected(std::move(common_dir.error()));
    }
    return RepositoryLayout{git_dir, git_dir, std::move(*common_dir), true};
}

Result<fs::path> absolute_git_dir(const command::GitCommandRunner& runner,
                                  const fs::path& directory) {
    auto output = runner.run(command::Initiator::automatic, directory,
                             {"rev-parse", "--absolute-git-dir"}, std::nullopt, true, {0});
    if (!output) {
        return std::unexpected(std::move(output.error()));
    }
    remove_one_line_feed(output->stdout_bytes);
    if (output->stdout_bytes.empty()) {
        return std::unexpected(GitCoreError::InvalidPath{});
    }
    // The canonical form lets configured_worktree_git_dir compare two answers with same_path,
    // which does not follow links.
    return canonical_or_io(fs::path(std::move(output->stdout_bytes)));
}

// A work tree set by core.worktree has no ".git" of its own: the Git directory is the one git
// found from the requested folder. The session runs git in the work tree, so git must find the
// same repository from there.
Result<fs::path> configured_worktree_git_dir(const command::GitCommandRunner& runner,
                                             const fs::path& directory, const fs::path& root) {
    auto git_dir = absolute_git_dir(runner, directory);
    if (!git_dir) {
        return std::unexpected(std::move(git_dir.error()));
    }
    auto from_root = absolute_git_dir(runner, root);
    // Finding nothing from the work tree and finding another repository there are refused alike.
    if (!from_root || !same_path(*from_root, *git_dir)) {
        return std::unexpected(GitCoreError::NotARepository{
            "The work tree of the selected repository, set by core.worktree, is a folder from "
            "which Git does not find the repository; open a repository whose work tree does"});
    }
    return git_dir;
}

// Three cases: a .git directory is the answer itself, no .git entry at all means a configured work
// tree, and a .git file holds a "gitdir: " line that points to the directory.
Result<fs::path> git_dir_of_worktree(const command::GitCommandRunner& runner,
                                     const fs::path& directory, const fs::path& root) {
    const fs::path dot_git = root / ".git";
    std::error_code error;
    if (fs::is_directory(dot_git, error)) {
        return canonical_or_io(dot_git);
    }
    // symlink_status does not follow the link, so a dangling .git link still counts as an entry.
    // It then fails in read_bytes instead of passing for a configured work tree.
    if (!fs::exists(fs::symlink_status(dot_git, error))) {
        return configured_worktree_git_dir(runner, directory, root);
    }
    auto content = read_bytes(dot_git);
    if (!content) {
        return std::unexpected(std::move(content.error()));
    }
    constexpr std::string_view prefix = "gitdir: ";
    if (!content->starts_with(prefix)) {
        return std::unexpected(GitCoreError::InvalidPath{});
    }
    std::string value = content->substr(prefix.size());
    remove_trailing_line_breaks(value);
    fs::path target(std::move(value));
    // A relative target counts from the work tree: "gitdir: ../.git/modules/lib" in /r/lib leads
    // to /r/.git/modules/lib.
    if (!target.native().starts_with('/')) {
        target = root / target;
    }
    return canonical_or_io(target);
}

// Runs `body` on its own thread; an exception inside becomes the failure text.
template <class T>
class DiscoveryWorker {
  public:
    template <class Body>
    explicit DiscoveryWorker(Body body) {
        m_thread = std::thread([this, body = std::move(body)]() mutable {
            try {
                m_result.emplace(body());
            } catch (const std::exception& failure) {
                // An exception that left the thread's function would end the whole process through
                // std::terminate.
                m_failure = failure.what();
            } catch (...) {
                m_failure = "unknown failure";
            }
        });
    }
    // The running lambda holds this object's address, so the object must stay where it was built.
    // Deleting the copies also leaves no implicit moves; callers build it in place with
    // optional::emplace.
    DiscoveryWorker(const DiscoveryWorker&) = delete;
    DiscoveryWorker& operator=(const DiscoveryWorker&) = delete;
    // Destroying a joinable std::thread calls std::terminate. Joining here also keeps the members
    // alive until the body has finished writing them.
    ~DiscoveryWorker() {
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }

    // The result, or nothing with `failure()` naming why the worker ended abnormally.
    std::optional<T> join() {
        // May be called once, as joining a second time throws. The worker writes m_result and
        // m_failure without a lock, so both may be read only after this join.
        m_thread.join();
        return std::move(m_result);
    }
    const std::string& failure() const { return m_failure; }

  private:
    std::optional<T> m_result;
    std::string m_failure;
    std::thread m_thread;
};

}  // namespace

bool same_path(const fs::path& left, const fs::path& right) {
    return path_components(left) == path_components(right);
}

std::pair<Result<RepositoryLayout>, Result<std::string>> run_discovery_workers(
    const command::GitCommandRunner& runner, const fs::path& directory) {
    std::optional<DiscoveryWorker<Result<RepositoryLayout>>> layout_worker;
    try {
        // Both bodies capture runner and directory by reference and use them at the same time.
        // That holds because neither thread outlives this call.
        layout_worker.emplace([&] { return discover_repository_layout(runner, directory); });
    } catch (const std::system_error& failure) {
        throw std::runtime_error(std::string("repository discovery worker could not start: ") +
                                 failure.what());
    }
    std::optional<DiscoveryWorker<Result<std::string>>> version_worker;
    try {
        version_worker.emplace([&] { return discover_git_version(runner, directory); });
    } catch (const std::system_error& failure) {
        // The layout worker is waited for before the throw, and its result is dropped.
        layout_worker->join();
        throw std::runtime_error(std::string("Git version worker could not start: ") +
                                 failure.what());
    }
    // Both are joined before either is checked. The outer optional tells whether the worker ended
    // normally; the Result inside carries git's own success or failure.
    auto layout = layout_worker->join();
    auto version = version_worker->join();
    // An internal failure, not a repository problem: it leaves the core as one.
    if (!layout) {
        throw std::runtime_error("repository discovery worker should not panic: " +
                                 layout_worker->failure());
    }
    if (!version) {
        throw std::runtime_error("Git version worker should not panic: " +
                                 version_worker->failure());
    }
    return {std::move(*layout), std::move(*version)};
}

Result<RepositoryLayout> discover_repository_layout(const command::GitCommandRunner& runner,
                                                    const fs::path& directory) {
    auto toplevel = runner.run(command::Initiator::automatic, directory,
                               {"rev-parse", "--show-toplevel"}, std::nullopt, true, {0});
    if (!toplevel) {
        // Only a refusal that says there is no work tree leads to the bare probe; another failure
        // is passed on unchanged.
        if (says_not_a_worktree(toplevel.error())) {
            return discover_bare_layout(runner, directory, toplevel.error());
        }
        return std::unexpected(std::move(toplevel.error()));
    }
    std::string root_bytes = std::move(toplevel->stdout_bytes);
    remove_one_line_feed(root_bytes);
    if (root_bytes.empty()) {
        return std::unexpected(GitCoreError::InvalidPath{});
    }
    fs::path root(std::move(root_bytes));
    auto git_dir = git_dir_of_worktree(runner, directory, root);
    if (!git_dir) {
        return std::unexpected(std::move(git_dir.error()));
    }
    auto common_dir = read_common_dir(*git_dir);
    if (!common_dir) {
        return std::unexpected(std::move(common_dir.error()));
    }
    return RepositoryLayout{std::move(root), std::move(*git_dir), std::move(*common_dir), false};
}

// In a linked worktree's Git directory, such as /r/.git/worktrees/x, the file usually holds
// "../..", which is joined to git_dir and resolves to /r/.git.
Result<fs::path> read_common_dir(const fs::path& git_dir) {
    const fs::path file = git_dir / "commondir";
    std::error_code error;
    // A missing file is the normal case for a main repository; git_dir then comes back exactly as
    // given, without being made canonical.
    if (!fs::is_regular_file(file, error)) {
        return git_dir;
    }
    auto content = read_bytes(file);
    if (!content) {
        return std::unexpected(std::move(content.error()));
    }
    remove_trailing_line_breaks(*content);
    fs::path target(std::move(*content));
    if (!target.native().starts_with('/')) {
        target = git_dir / target;
    }
    return canonical_or_io(target);
}

Result<std::string> discover_git_version(const command::GitCommandRunner& runner,
                                         const fs::path& directory) {
    auto output = runtime::version_output(runner, directory, true);
    if (!output) {
        return std::unexpected(std::move(output.error()));
    }
    remove_trailing_line_breaks(*output);
    std::string version = text::decode_lossy(*output);
    constexpr std::string_view prefix = "git version ";
    // Text that lacks the prefix is returned whole rather than refused.
    if (version.starts_with(prefix)) {
        version.erase(0, prefix.size());
    }
    return version;
}

// Checks the text without looking at the disk. "a/b", "a//b" and "a/./b" pass; "", "/a", "./a" and
// "a/../b" are refused with InvalidPath.
Result<fs::path> validate_relative_path(std::string_view bytes) {
    if (bytes.empty() || bytes.starts_with('/')) {
        return std::unexpected(GitCoreError::InvalidPath{});
    }
    bool first = true;
    std::size_t start = 0;
    while (start <= bytes.size()) {
        std::size_t end = bytes.find('/', start);
        if (end == std::string_view::npos) {
            end = bytes.size();
        }
        const std::string_view component = bytes.substr(start, end - start);
        if (!component.empty()) {
            // ".." is refused at any place, "." only as the first name; empty components do not
            // count as names.
            if (component == ".." || (component == "." && first)) {
                return std::unexpected(GitCoreError::InvalidPath{});
            }
            first = false;
        }
        start = end + 1;
    }
    return fs::path(std::string(bytes));
}

// A POSIX path holds raw bytes, so nothing is decoded and a name that is not UTF-8 survives.
Result<fs::path> path_from_bytes(std::string_view bytes) {
    return fs::path(std::string(bytes));
}

}  // namespace corvane::core::repository
