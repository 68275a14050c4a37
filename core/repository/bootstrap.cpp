/*
 * Creates repositories with git init and git clone and opens what git made. A clone takes two
 * calls: begin_clone reserves an operation id and starts the askpass broker, then clone_repository
 * does the work under that id. While it runs, other calls with the same id can read progress,
 * answer prompts or cancel. They meet in one mutex-guarded progress record, and the lock is let go
 * while git runs. A clone that fails is either kept, when its commit was checked out, or cut back
 * to what the user had before.
 */
#include "repository/bootstrap.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <mutex>
#include <system_error>
#include <utility>

#include "base/text.h"
#include "git/runtime.h"
#include "repository/write_activity.h"

namespace corvane::core::bootstrap {

namespace fs = std::filesystem;

namespace {

// Compared byte for byte with the start of init's stdout, and only for a git too old to take the
// branch name as an option.
constexpr std::string_view INITIALIZED_PREFIX = "Initialized empty Git repository in ";

// A path whose first or last character is white space (Unicode's set for a UTF-8 path, the
// ASCII set for one in another encoding).
bool has_surrounding_white_space(std::string_view path) {
    // front() and back() below are undefined on an empty view, and an empty path has no white
    // space to report.
    if (path.empty()) {
        return false;
    }
    if (text::is_valid_utf8(path)) {
        return text::trim_whitespace(path) != path;
    }
    constexpr std::string_view ascii = " \t\n\v\f\r";
    return ascii.find(path.front()) != std::string_view::npos ||
           ascii.find(path.back()) != std::string_view::npos;
}

// Both halves are needed: the id alone would accept a clone that has already finished, and the
// status alone would accept an old id while a newer clone runs. The caller holds the progress
// mutex.
bool clone_running(const CloneProgressState& state, std::uint64_t operation_id) {
    return state.operation_id == operation_id && state.status == sync::SyncOperationStatus::running;
}

// Uses the runner's own executable, so the repository is read by the same git that made it.
Result<repository::RepositoryInfo> open_new_repository(const fs::path& path,
                                                       const command::GitCommandRunner& runner) {
    auto opened = repository::Repository::open_with_runner_at_path(path, runner.executable());
    if (!opened) {
        return std::unexpected(std::move(opened.error()));
    }
    return (*opened)->info();
}

// What the user had at a clone's destination before git ran: a clone removes at most what it
// made, never the folder or anything else the user has there.
enum class Destination : std::uint8_t { absent, created, empty_folder, unknown };

// The destination must be empty or absent. One whose status cannot be read passes, and git
// decides.
Result<Destination> check_clone_destination(const fs::path& destination) {
    std::error_code error;
    const fs::file_status status = fs::status(destination, error);
    // Tested before the error code, because a missing path sets that code too and would otherwise
    // be reported as unknown, which turns off the clean-up.
    if (status.type() == fs::file_type::not_found) {
        return Destination::absent;
    }
    if (error) {
        return Destination::unknown;
    }
    // fs::status follows symbolic links, so a link to an empty folder passes as an empty folder.
    if (!fs::is_directory(status)) {
        return std::unexpected(GitCoreError::InvalidSync{"clone destination must be a directory"});
    }
    fs::directory_iterator entries(destination, error);
    if (error) {
        return std::unexpected(GitCoreError::io(error));
    }
    // A fresh iterator already stands on the first entry and skips "." and "..", so being equal to
    // the end iterator means empty. Hidden files count as content.
    if (entries != fs::directory_iterator()) {
        return std::unexpected(GitCoreError::InvalidSync{"clone destination must be empty"});
    }
    return Destination::empty_folder;
}

// Creates an absent destination, so that a failed clone knows the folder is its own. One that
// appeared meanwhile is the user's and must still be empty.
Result<Destination> create_clone_destination(const fs::path& destination, Destination before) {
    if (before != Destination::absent) {
        return before;
    }
    // mkdir succeeds only for the caller that really made the folder, which is what allows
    // run_clone to remove it later. Testing for existence and then creating would leave a gap in
    // which someone else's folder could be taken for ours.
    if (::mkdir(destination.c_str(), 0777) == 0) {
        return Destination::created;
    }
    // Any other failure is left for git to report. The unknown result keeps the clean-up away from
    // the path.
    if (errno != EEXIST) {
        return Destination::unknown;
    }
    // A dangling symbolic link arrives here too: mkdir says EEXIST, while the check follows the
    // link and says absent again. run_clone removes nothing for that result.
    return check_clone_destination(destination);
}

// lstat does not follow links, so a symbolic link to a folder is not plain. The clean-up relies on
// this to stay inside its folder. A path that cannot be read counts as not plain.
bool is_plain_folder(const fs::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The repository git made at `folder`, seen only through its own ".git": a command run in the
// folder itself could find a repository around it.
std::vector<std::string> git_of(const fs::path& folder) {
    // For /w/p this gives --git-dir=/w/p/.git and --work-tree=/w/p. They are options of git
    // itself, so callers must append the subcommand after them.
    return {"--git-dir=" + (folder / ".git").string(), "--work-tree=" + folder.string()};
}

// Whether git left a repository with a commit checked out at the destination: a clone that got
// that far is kept, as plain git keeps it.
bool holds_cloned_commit(const command::GitCommandRunner& runner, const fs::path& destination) {
    if (!is_plain_folder(destination / ".git")) {
        return false;
    }
    std::vector<std::string> arguments = git_of(destination);
    // The ^{commit} suffix makes the command fail when HEAD names a branch that has no commit yet,
    // as in a clone that stopped while fetching. Only success or failure is used, not the printed
    // id.
    arguments.insert(arguments.end(), {"rev-parse", "--verify", "--quiet", "HEAD^{commit}"});
    return runner
        .run(command::Initiator::automatic, destination, std::move(arguments), std::nullopt, true,
             {0})
        .has_value();
}

// A path of a checked-out tree that can be removed below `folder` without leaving it: relative,
// without "..", "." or ".git" components, and with plain folders on the way.
bool removable_tree_path(const fs::path& folder, std::string_view path) {
    // An absolute path must go first: joining it to the folder with "/" would discard the folder
    // and name the absolute path alone.
    if (path.empty() || path.front() == '/') {
        return false;
    }
    fs::path at = folder;
    // The bound is <= so that a trailing slash yields one last empty component, which is refused.
    // "src/a.c" has size 7: "src" ends at 3, "a.c" ends at 7, and begin becomes 8, which ends the
    // loop. For "src/", begin becomes 4, equal to the size, and the empty rest is rejected.
    for (std::size_t begin = 0; begin <= path.size();) {
        std::size_t end = path.find('/', begin);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        const std::string_view component = path.substr(begin, end - begin);
        if (component.empty() || component == "." || component == ".." || component == ".git") {
            return false;
        }
        at /= std::string(component);
        // Only components before the last must be plain folders. A symbolic link among them could
        // lead the removal outside the folder; the last one is judged by the caller.
        if (end < path.size() && !is_plain_folder(at)) {
            return false;
        }
        begin = end + 1;
    }
    return true;
}

// Removes what a clone wrote in `folder`: the files of the commit it checked out (those of its
// submodules first), the folders that became empty, and its ".git". Files the user put there
// meanwhile stay, and so do the folders that hold them.
void remove_clone_output(const command::GitCommandRunner& runner, const fs::path& folder) {
    std::error_code ignored;
    const fs::path own_git = folder / ".git";
    std::vector<std::string> arguments = git_of(folder);
    // With -z the names come unquoted and end in a NUL byte, so a name holding a newline or a
    // quote is still read exactly. With -r the listing has files and submodules but no folder
    // entries, which is why the folders are worked out from the paths below.
    arguments.insert(arguments.end(), {"ls-tree", "-r", "-z", "--full-tree", "HEAD"});
    // Fails, listing nothing, where git got no further than its ".git".
    const Result<command::CommandOutput> listed = runner.run(
        command::Initiator::automatic, folder, std::move(arguments), std::nullopt, true, {0});
    std::vector<fs::path> folders;
    std::string_view records = listed ? std::string_view(listed->stdout_bytes) : "";
    while (!records.empty()) {
        // Both min calls cover a last record without its NUL: find gives npos, the record becomes
        // the whole rest, and remove_prefix takes exactly that much, so the loop ends.
        const std::size_t end = std::min(records.find('\0'), records.size());
        const std::string_view record = records.substr(0, end);
        records.remove_prefix(std::min(end + 1, records.size()));
        // A record looks like "100644 blob <id>", a tab, then the path. Nothing before the path
        // holds a tab, so the first one is the separator and later tabs belong to the name.
        const std::size_t tab = record.find('\t');
        if (tab == std::string_view::npos || !removable_tree_path(folder, record.substr(tab + 1))) {
            continue;
        }
        const std::string_view relative = record.substr(tab + 1);
        // Collects each folder on the way to the file: "a/b/c.txt" adds a and a/b. Duplicates are
        // dropped after the sort.
        for (std::size_t slash = relative.find('/'); slash != std::string_view::npos;
             slash = relative.find('/', slash + 1)) {
            folders.push_back(folder / std::string(relative.substr(0, slash)));
        }
        const fs::path path = folder / std::string(relative);
        // Mode 160000 marks a submodule. This tree names only its folder, so its files must be
        // listed from its own repository.
        if (record.starts_with("160000 ")) {
            if (is_plain_folder(path)) {
                // Must happen before this folder's ".git" is removed below: git keeps the data of
                // submodules it clones inside the outer ".git", and without it the submodule's
                // files could no longer be listed.
                remove_clone_output(runner, path);
                folders.push_back(path);
            }
        } else if (!is_plain_folder(path)) {
            // Removes a symbolic link itself, not its target. A folder found where the commit has
            // a file did not come from this entry and is left alone.
            fs::remove(path, ignored);
        }
    }
    // In a submodule ".git" is usually a small file pointing elsewhere, so just that file goes.
    // remove_all is kept for a real folder.
    if (is_plain_folder(own_git)) {
        fs::remove_all(own_git, ignored);
    } else {
        fs::remove(own_git, ignored);
    }
    // Deepest first; a folder that still holds something is not empty and stays.
    std::ranges::sort(folders, std::greater<>());
    // unique drops only equal neighbours, so it depends on the sort. From a/b/c and a/b/d the list
    // is a, a/b, a, a/b; sorted it is a/b, a/b, a, a; what remains is a/b, a.
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    for (const fs::path& emptied : folders) {
        ::rmdir(emptied.c_str());
    }
}

// The submodules git names in its messages about a clone that failed in them.
std::vector<std::string> failed_submodules(std::string_view message, const fs::path& destination) {
    constexpr std::string_view marker = "submodule path '";
    std::string prefix = destination.string();
    // Leaves exactly one slash at the end of the prefix, so "/w/p//" and "/w/p" both become
    // "/w/p/" and match the paths in git's messages.
    while (prefix.ends_with('/')) {
        prefix.pop_back();
    }
    prefix.push_back('/');
    std::vector<std::string> paths;
    for (std::size_t at = message.find(marker); at != std::string_view::npos;
         at = message.find(marker, at)) {
        // Moving past the marker gives the start of the path and also lets the loop advance;
        // otherwise the next search would find the same marker again.
        at += marker.size();
        const std::size_t end = message.find('\'', at);
        if (end == std::string_view::npos) {
            break;
        }
        std::string path(message.substr(at, end - at));
        // For the destination /w/p, "/w/p/lib" is shown as "lib". A path without the prefix is
        // kept as git wrote it.
        if (path.starts_with(prefix)) {
            path.erase(0, prefix.size());
        }
        // One submodule can be named in several messages. Listing it once also keeps the choice
        // between "submodule" and "submodules" right in kept_clone_failure.
        if (!path.empty() && std::ranges::find(paths, path) == paths.end()) {
            paths.push_back(std::move(path));
        }
    }
    return paths;
}

// The failure of a clone that git kept, saying what is kept and what failed.
GitCoreError kept_clone_failure(const GitCoreError& error, std::string_view command,
                                const fs::path& destination) {
    // Takes the bare message of a failed command, since the result is wrapped in a new
    // CommandFailed with the command and exit code set again. Other errors give their full text
    // and no exit code.
    const auto* failed = error.get_if<GitCoreError::CommandFailed>();
    const std::string detail = failed != nullptr ? failed->message : error.message();
    const std::vector<std::string> submodules = failed_submodules(detail, destination);
    std::string message;
    if (submodules.empty()) {
        message = "The repository was cloned into " + destination.string() +
                  ", but its checkout did not finish. The clone is kept so that it can be "
                  "inspected and checked out again.";
    } else {
        std::string names;
        for (const std::string& path : submodules) {
            names += (names.empty() ? "'" : ", '") + path + "'";
        }
        message = "The repository was cloned into " + destination.string() + ", but " +
                  (submodules.size() == 1 ? "its submodule " : "its submodules ") + names +
                  " could not be cloned. The repository and its other submodules are kept.";
    }
    return GitCoreError::CommandFailed{std::string(command), message + "\n" + detail,
                                       failed != nullptr ? failed->exit_code : std::nullopt};
}

}  // namespace

void parse_progress_line(CloneProgressState& state) {
    sync::apply_pending_progress_line(state);
}

// Takes no lock itself, so the caller must hold the progress mutex. The output is copied only in
// its redacted form.
CloneProgress progress_snapshot(const CloneProgressState& state) {
    return CloneProgress{
        .operation_id = state.operation_id,
        .status = state.status,
        .command = state.command,
        .phase = state.phase,
        .percent = state.percent,
        .output = command_log::redact_output_text(state.output),
        .output_bytes = state.output.total(),
    };
}

// Git location variables inherited from whoever started the application would make init and
// clone work on that repository instead of the destination.
RepositoryBootstrapper::RepositoryBootstrapper(command::GitCommandRunner runner)
    : m_runner(runner.isolated()),
      m_progress(std::make_shared<repository::Guarded<CloneProgressState>>()) {}

Result<std::shared_ptr<RepositoryBootstrapper>> RepositoryBootstrapper::create(
    std::optional<std::string> git_executable) {
    if (!git_executable) {
        return std::make_shared<RepositoryBootstrapper>(
            command::GitCommandRunner::default_runner());
    }
    // A named executable can be refused here, while the default runner is taken without a check.
    // The constructor isolates either one.
    auto runner = command::GitCommandRunner::create(std::move(*git_executable));
    if (!runner) {
        return std::unexpected(std::move(runner.error()));
    }
    return std::make_shared<RepositoryBootstrapper>(std::move(*runner));
}

Result<std::uint64_t> RepositoryBootstrapper::begin_clone() {
    // Dropped after the lock below is released: a broker's end waits for its accepting thread.
    std::unique_ptr<askpass::AskPassBroker> previous;
    // Held from the status check until the new record is started, so two callers at once cannot
    // both see no running clone and both get an id.
    std::lock_guard progress_lock(m_progress->mutex);
    if (m_progress->value.status == sync::SyncOperationStatus::running) {
        return std::unexpected(GitCoreError::SyncAlreadyRunning{});
    }
    // The number is used up even when the broker then fails to start, so ids can have gaps.
    const std::uint64_t id = m_next_operation_id.fetch_add(1) + 1;
    auto broker = m_askpass.start_broker();
    // Returning before start_record leaves the previous clone's record as it was, and its broker
    // installed.
    if (!broker) {
        return std::unexpected(std::move(broker.error()));
    }
    operation_frame::start_record(m_progress->value, id);
    previous = m_askpass.install(id, std::move(*broker));
    return id;
}

Result<repository::RepositoryInfo> RepositoryBootstrapper::clone_repository(
    std::uint64_t operation_id, const CloneOptions& options) {
    const write_activity::WriteActivityScope activity;
    // All the early returns are inside run_clone, so the steps after this call happen for each of
    // them. Without them a clone refused by a check would stay marked as running, and begin_clone
    // would refuse the next one.
    auto result = run_clone(operation_id, options);
    m_clone_cancellation.clear(operation_id);
    m_askpass.close(operation_id);
    // Taken only now because run_clone locks the same mutex itself.
    std::lock_guard lock(m_progress->mutex);
    sync::finish_progress_record(m_progress->value, operation_id, result.has_value());
    return result;
}

Result<repository::RepositoryInfo> RepositoryBootstrapper::run_clone(std::uint64_t operation_id,
                                                                     const CloneOptions& options) {
    {
        std::lock_guard lock(m_progress->mutex);
        if (!clone_running(m_progress->value, operation_id)) {
            return std::unexpected(GitCoreError::StaleSyncOperation{});
        }
    }
    if (auto source = check_clone_source(
            options.source_url, "clone source cannot be empty or contain control characters");
        !source) {
        return std::unexpected(std::move(source.error()));
    }
    if (options.depth && *options.depth == 0) {
        return std::unexpected(GitCoreError::InvalidSync{"clone depth must be greater than zero"});
    }
    // git runs in the parent folder and gets this path as an argument. A relative "a/b" would be
    // checked from this process's folder, but git, running in a, would create a/a/b.
    if (!options.destination_path.starts_with('/')) {
        return std::unexpected(
            GitCoreError::InvalidSync{"clone destination must be an absolute path"});
    }
    if (has_surrounding_white_space(options.destination_path)) {
        return std::unexpected(GitCoreError::InvalidSync{
            "clone destination must not begin or end with white space; check the folder name"});
    }
    const fs::path destination(options.destination_path);
    auto before = check_clone_destination(destination);
    if (!before) {
        return std::unexpected(std::move(before.error()));
    }
    // Found before the branch check, which needs an existing folder to run git in.
    auto parent = destination_parent(destination);
    if (!parent) {
        return std::unexpected(std::move(parent.error()));
    }
    if (options.branch) {
        if (auto valid = validate_branch_name(m_runner, *parent, *options.branch); !valid) {
            return std::unexpected(std::move(valid.error()));
        }
    }

    std::vector<std::string> arguments{"clone", "--progress"};
    if (options.branch) {
        arguments.insert(arguments.end(), {"--branch", *options.branch});
    }
    if (options.depth) {
        arguments.insert(arguments.end(), {"--depth", std::to_string(*options.depth)});
    }
    if (options.recurse_submodules) {
        arguments.emplace_back("--recurse-submodules");
    }
    // The "--" ends the options, so a source that starts with a dash is not read as one.
    arguments.insert(arguments.end(), {"--", options.source_url, options.destination_path});

    // Built before the run, which moves the arguments away.
    const std::string display =
        command_log::display_command(m_runner.executable().native(), arguments);
    {
        std::lock_guard lock(m_progress->mutex);
        CloneProgressState& state = m_progress->value;
        // The lock was free during the checks above, so the record may have changed since the
        // first test.
        if (!clone_running(state, operation_id)) {
            return std::unexpected(GitCoreError::StaleSyncOperation{});
        }
        state.command = display;
        // Catches a cancel that came before there was a process to stop. Nothing has been created
        // on disk yet.
        if (state.cancel_requested) {
            return std::unexpected(GitCoreError::CommandCancelled{display});
        }
    }
    // Keeps git from asking on a terminal; credentials are asked for through the askpass variables
    // added next.
    command::EnvironmentPairs environment{{"GIT_TERMINAL_PROMPT", "0"}};
    const auto askpass_pairs = m_askpass.environment(operation_id);
    environment.insert(environment.end(), askpass_pairs.begin(), askpass_pairs.end());

    // Done after the last check that can refuse the clone, so a refused one leaves no empty folder
    // behind.
    auto made = create_clone_destination(destination, *before);
    if (!made) {
        return std::unexpected(std::move(made.error()));
    }
    // The output callback holds its own reference, so the record lives at least as long as the
    // callback. The callback locks for each chunk only, which lets clone_progress and cancel_clone
    // in between.
    const auto progress = m_progress;
    auto cloned = m_runner.run_observed_configured(
        command::Initiator::user_action, *parent, std::move(arguments), std::nullopt, {0},
        std::move(environment),
        command::register_running_process(m_clone_cancellation, progress->mutex, progress->value,
                                          operation_id, true),
        [progress](std::string_view chunk) {
            std::lock_guard lock(progress->mutex);
            sync::append_progress_output(progress->value, chunk, &parse_progress_line);
        });
    cloned = operation_frame::cancelled_if_requested(progress->mutex, progress->value, operation_id,
                                                     display, std::move(cloned));
    if (!cloned) {
        // The checks and the clean-up are git runs of the clone: they belong in its log.
        const command::GitCommandRunner reader = m_runner.isolated_logged();
        const auto* failed = cloned.error().get_if<GitCoreError::CommandFailed>();
        const bool stopped = failed != nullptr && failed->signal != 0;
        // A cancel, or a git stopped from outside, takes the whole clone back; a clone that
        // failed only after its commit was checked out (in a submodule, say) is kept, as plain
        // git keeps it.
        if (!cloned.error().is<GitCoreError::CommandCancelled>() && !stopped &&
            holds_cloned_commit(reader, destination)) {
            return std::unexpected(kept_clone_failure(cloned.error(), display, destination));
        }
        // With absent or unknown it is not certain what belongs to the clone, so nothing is
        // removed. An empty folder of the user's is emptied again but stays; only a created one is
        // removed as well, and rmdir spares it if it still holds something.
        if (*made == Destination::created || *made == Destination::empty_folder) {
            remove_clone_output(reader, destination);
        }
        if (*made == Destination::created) {
            ::rmdir(destination.c_str());
        }
        if (stopped) {
            return std::unexpected(cloned.error().with_outcome("Nothing was cloned."));
        }
        return std::unexpected(std::move(cloned.error()));
    }
    // If opening fails the clone stays on disk, though clone_repository records the operation as
    // failed.
    return open_new_repository(destination, m_runner);
}

bool RepositoryBootstrapper::cancel_clone(std::uint64_t operation_id) {
    return operation_frame::cancel_operation(m_progress->mutex, m_progress->value,
                                             m_clone_cancellation, m_askpass, operation_id);
}

Result<CloneProgress> RepositoryBootstrapper::clone_progress(std::uint64_t operation_id) {
    std::lock_guard lock(m_progress->mutex);
    // Only the id is compared, not the status, so the final state of a finished clone can still be
    // read until begin_clone starts a new record.
    if (m_progress->value.operation_id != operation_id) {
        return std::unexpected(GitCoreError::StaleSyncOperation{});
    }
    return progress_snapshot(m_progress->value);
}

std::vector<askpass::AskPassRequest> RepositoryBootstrapper::askpass_requests(
    std::uint64_t operation_id) {
    return m_askpass.pending_requests(operation_id);
}

Result<void> RepositoryBootstrapper::respond_askpass(std::uint64_t operation_id,
                                                     std::string_view request_id,
                                                     std::string_view response) {
    return m_askpass.respond(operation_id, request_id, response);
}

Result<void> RepositoryBootstrapper::configure_askpass_helper(std::string_view path) {
    return m_askpass.configure_helper(path);
}

std::vector<command_log::StoredGitCommandLogEntry> RepositoryBootstrapper::command_log() const {
    return m_runner.log()->snapshot_entries();
}

Result<repository::RepositoryInfo> RepositoryBootstrapper::initialize_repository(
    std::string_view path, std::string_view initial_branch) {
    const write_activity::WriteActivityScope activity;
    // The checks and the open read the path from this process's folder while git runs in the
    // parent folder, so a relative path would name two different folders.
    if (!path.starts_with('/')) {
        return std::unexpected(
            GitCoreError::InvalidSync{"repository destination must be an absolute path"});
    }
    // Trimming would silently make another folder than the one the user named.
    if (has_surrounding_white_space(path)) {
        return std::unexpected(GitCoreError::InvalidSync{
            "repository destination must not begin or end with white space; check the folder "
            "name"});
    }
    const fs::path destination{std::string(path)};
    std::error_code error;
    const fs::file_status status = fs::status(destination, error);
    // Unlike a clone's destination, this folder may already hold files. A missing path passes and
    // is left for git to create.
    if (!error && fs::exists(status) && !fs::is_directory(status)) {
        return std::unexpected(
            GitCoreError::InvalidSync{"repository destination must be a directory"});
    }
    auto parent = destination_parent(destination);
    if (!parent) {
        return std::unexpected(std::move(parent.error()));
    }
    if (auto valid = validate_branch_name(m_runner, *parent, initial_branch); !valid) {
        return std::unexpected(std::move(valid.error()));
    }
    auto runtime_info = runtime::git_runtime_info_at(m_runner.executable().string());
    if (!runtime_info) {
        return std::unexpected(std::move(runtime_info.error()));
    }
    auto version = runtime::parse_version_triplet(runtime_info->version);
    if (!version) {
        return std::unexpected(std::move(version.error()));
    }
    // The --initial-branch option came with git 2.28: 2.27 gives false, 2.28 gives true, and 3.0
    // is true through the first half. Older versions get the branch through symbolic-ref after
    // init.
    const bool initial_branch_option =
        version->major > 2 || (version->major == 2 && version->minor >= 28);

    std::vector<std::string> arguments{"init"};
    if (initial_branch_option) {
        arguments.insert(arguments.end(), {"--initial-branch", std::string(initial_branch)});
    }
    arguments.insert(arguments.end(), {"--", std::string(path)});
    // Runs in the parent because the destination may not exist yet.
    auto initialized = m_runner.run(command::Initiator::user_action, *parent, std::move(arguments),
                                    std::nullopt, false, {0});
    if (!initialized) {
        return std::unexpected(std::move(initialized.error()));
    }
    // Re-initializing an existing repository prints another message and must keep its HEAD.
    if (!initial_branch_option && initialized->stdout_bytes.starts_with(INITIALIZED_PREFIX)) {
        // HEAD may point to a branch without commits, so this works right after init. The
        // destination exists by now and can be the working folder.
        auto pointed =
            m_runner.run(command::Initiator::user_action, destination,
                         {"symbolic-ref", "HEAD", "refs/heads/" + std::string(initial_branch)},
                         std::nullopt, false, {0});
        if (!pointed) {
            return std::unexpected(std::move(pointed.error()));
        }
    }
    return open_new_repository(destination, m_runner);
}

Result<std::shared_ptr<CloneBranchQuery>> RepositoryBootstrapper::prepare_clone_branches(
    std::string_view source_url) const {
    if (auto source = check_clone_source(source_url, "invalid clone source"); !source) {
        return std::unexpected(std::move(source.error()));
    }
    // The query gets its own runner and its own copy of the URL, so it does not depend on the
    // caller's view staying alive.
    return std::make_shared<CloneBranchQuery>(m_runner.isolated(), std::string(source_url));
}

Result<void> validate_branch_name(const command::GitCommandRunner& runner,
                                  const fs::path& working_directory, std::string_view name) {
    if (name.empty() || !text::is_valid_utf8(name) || text::trim_whitespace(name) != name) {
        return std::unexpected(GitCoreError::InvalidRefs{
            "branch name cannot be empty or contain surrounding whitespace"});
    }
    // The --branch form also refuses a name that starts with a dash. Callers pass the name on as a
    // separate argument to git, where such a name could be read as an option.
    auto checked =
        runner.run(command::Initiator::automatic, working_directory,
                   {"check-ref-format", "--branch", std::string(name)}, std::nullopt, true, {0});
    if (!checked) {
        return std::unexpected(std::move(checked.error()));
    }
    return {};
}

Result<fs::path> destination_parent(const fs::path& destination) {
    std::string text = destination.native();
    // Without this, parent_path of "/w/new/" would be "/w/new", the destination itself; stripped
    // to "/w/new" it gives "/w". The size test keeps "/" from becoming empty.
    while (text.size() > 1 && text.ends_with('/')) {
        text.pop_back();
    }
    const fs::path trimmed(text);
    // "/" has no relative part and is refused here, as the root has no parent to create a
    // repository in.
    if (text.empty() || !trimmed.has_relative_path()) {
        return std::unexpected(GitCoreError::InvalidPath{});
    }
    fs::path parent = trimmed.parent_path();
    std::error_code error;
    // A bare name such as "new" has an empty parent and is refused. A parent that cannot be read
    // counts as missing, because the error code is not looked at separately.
    if (parent.empty() || !fs::is_directory(parent, error)) {
        return std::unexpected(
            GitCoreError::InvalidSync{"repository destination parent does not exist"});
    }
    return parent;
}

}  // namespace corvane::core::bootstrap
