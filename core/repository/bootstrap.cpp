#include "repository/bootstrap.h"

#include <mutex>
#include <system_error>
#include <utility>

#include "base/text.h"
#include "git/runtime.h"
#include "repository/write_activity.h"

namespace corvane::core::bootstrap {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view INITIALIZED_PREFIX = "Initialized empty Git repository in ";

bool clone_running(const CloneProgressState& state, std::uint64_t operation_id) {
    return state.operation_id == operation_id && state.status == sync::SyncOperationStatus::running;
}

Result<repository::RepositoryInfo> open_new_repository(const fs::path& path,
                                                       const command::GitCommandRunner& runner) {
    auto opened = repository::Repository::open_with_runner_at_path(path, runner.executable());
    if (!opened) {
        return std::unexpected(std::move(opened.error()));
    }
    return (*opened)->info();
}

// What the user had at a clone's destination before git ran.
enum class Destination : std::uint8_t { absent, empty_folder, unknown };

// The destination must be empty or absent. One whose status cannot be read passes, and git
// decides.
Result<Destination> check_clone_destination(const fs::path& destination) {
    std::error_code error;
    const fs::file_status status = fs::status(destination, error);
    if (status.type() == fs::file_type::not_found) {
        return Destination::absent;
    }
    if (error) {
        return Destination::unknown;
    }
    if (!fs::is_directory(status)) {
        return std::unexpected(GitCoreError::InvalidSync{"clone destination must be a directory"});
    }
    fs::directory_iterator entries(destination, error);
    if (error) {
        return std::unexpected(GitCoreError::io(error));
    }
    if (entries != fs::directory_iterator()) {
        return std::unexpected(GitCoreError::InvalidSync{"clone destination must be empty"});
    }
    return Destination::empty_folder;
}

// Removes what a clone that did not finish left behind, down to what the user had: nothing, or
// the empty folder they chose.
void remove_unfinished_clone(const fs::path& destination, Destination before) {
    std::error_code error;
    if (before == Destination::absent) {
        fs::remove_all(destination, error);
        return;
    }
    if (before != Destination::empty_folder) {
        return;
    }
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(destination, error), end; !error && it != end;
         it.increment(error)) {
        entries.push_back(it->path());
    }
    for (const fs::path& entry : entries) {
        fs::remove_all(entry, error);
    }
}

}  // namespace

void parse_progress_line(CloneProgressState& state) {
    sync::apply_pending_progress_line(state);
}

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
    auto runner = command::GitCommandRunner::create(std::move(*git_executable));
    if (!runner) {
        return std::unexpected(std::move(runner.error()));
    }
    return std::make_shared<RepositoryBootstrapper>(std::move(*runner));
}

Result<std::uint64_t> RepositoryBootstrapper::begin_clone() {
    // Dropped after the lock below is released: a broker's end waits for its accepting thread.
    std::unique_ptr<askpass::AskPassBroker> previous;
    std::lock_guard progress_lock(m_progress->mutex);
    if (m_progress->value.status == sync::SyncOperationStatus::running) {
        return std::unexpected(GitCoreError::SyncAlreadyRunning{});
    }
    const std::uint64_t id = m_next_operation_id.fetch_add(1) + 1;
    auto broker = m_askpass.start_broker();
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
    auto result = run_clone(operation_id, options);
    m_clone_cancellation.clear(operation_id);
    m_askpass.close(operation_id);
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
    if (!options.destination_path.starts_with('/')) {
        return std::unexpected(
            GitCoreError::InvalidSync{"clone destination must be an absolute path"});
    }
    const fs::path destination(options.destination_path);
    auto before = check_clone_destination(destination);
    if (!before) {
        return std::unexpected(std::move(before.error()));
    }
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
    arguments.insert(arguments.end(), {"--", options.source_url, options.destination_path});

    const std::string display =
        command_log::display_command(m_runner.executable().native(), arguments);
    {
        std::lock_guard lock(m_progress->mutex);
        CloneProgressState& state = m_progress->value;
        if (!clone_running(state, operation_id)) {
            return std::unexpected(GitCoreError::StaleSyncOperation{});
        }
        state.command = display;
        if (state.cancel_requested) {
            return std::unexpected(GitCoreError::CommandCancelled{display});
        }
    }
    command::EnvironmentPairs environment{{"GIT_TERMINAL_PROMPT", "0"}};
    const auto askpass_pairs = m_askpass.environment(operation_id);
    environment.insert(environment.end(), askpass_pairs.begin(), askpass_pairs.end());

    const auto progress = m_progress;
    auto cloned = m_runner.run_observed_configured(
        *parent, std::move(arguments), std::nullopt, {0}, std::move(environment),
        command::register_running_process(m_clone_cancellation, progress->mutex, progress->value,
                                          operation_id, true),
        [progress](std::string_view chunk) {
            std::lock_guard lock(progress->mutex);
            sync::append_progress_output(progress->value, chunk, &parse_progress_line);
        });
    cloned = operation_frame::cancelled_if_requested(progress->mutex, progress->value,
                                                     operation_id, display, std::move(cloned));
    if (!cloned) {
        remove_unfinished_clone(destination, *before);
        return std::unexpected(std::move(cloned.error()));
    }
    return open_new_repository(destination, m_runner);
}

bool RepositoryBootstrapper::cancel_clone(std::uint64_t operation_id) {
    return operation_frame::cancel_operation(m_progress->mutex, m_progress->value,
                                             m_clone_cancellation, m_askpass, operation_id);
}

Result<CloneProgress> RepositoryBootstrapper::clone_progress(std::uint64_t operation_id) {
    std::lock_guard lock(m_progress->mutex);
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
    const fs::path destination{std::string(path)};
    std::error_code error;
    const fs::file_status status = fs::status(destination, error);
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
    const bool initial_branch_option =
        version->major > 2 || (version->major == 2 && version->minor >= 28);

    std::vector<std::string> arguments{"init"};
    if (initial_branch_option) {
        arguments.insert(arguments.end(), {"--initial-branch", std::string(initial_branch)});
    }
    arguments.insert(arguments.end(), {"--", std::string(path)});
    auto initialized = m_runner.run(*parent, std::move(arguments), std::nullopt, false, {0});
    if (!initialized) {
        return std::unexpected(std::move(initialized.error()));
    }
    // Re-initializing an existing repository prints another message and must keep its HEAD.
    if (!initial_branch_option && initialized->stdout_bytes.starts_with(INITIALIZED_PREFIX)) {
        auto pointed = m_runner.run(
            destination, {"symbolic-ref", "HEAD", "refs/heads/" + std::string(initial_branch)},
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
    return std::make_shared<CloneBranchQuery>(m_runner.isolated(), std::string(source_url));
}

Result<void> validate_branch_name(const command::GitCommandRunner& runner,
                                  const fs::path& working_directory, std::string_view name) {
    if (name.empty() || !text::is_valid_utf8(name) || text::trim_whitespace(name) != name) {
        return std::unexpected(GitCoreError::InvalidRefs{
            "branch name cannot be empty or contain surrounding whitespace"});
    }
    auto checked =
        runner.run(working_directory, {"check-ref-format", "--branch", std::string(name)},
                   std::nullopt, true, {0});
    if (!checked) {
        return std::unexpected(std::move(checked.error()));
    }
    return {};
}

Result<fs::path> destination_parent(const fs::path& destination) {
    std::string text = destination.native();
    while (text.size() > 1 && text.ends_with('/')) {
        text.pop_back();
    }
    const fs::path trimmed(text);
    if (text.empty() || !trimmed.has_relative_path()) {
        return std::unexpected(GitCoreError::InvalidPath{});
    }
    fs::path parent = trimmed.parent_path();
    std::error_code error;
    if (parent.empty() || !fs::is_directory(parent, error)) {
        return std::unexpected(
            GitCoreError::InvalidSync{"repository destination parent does not exist"});
    }
    return parent;
}

}  // namespace corvane::core::bootstrap
