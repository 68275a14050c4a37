#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "git/askpass.h"
#include "git/command_log.h"
#include "repository/repository.h"

namespace corvane::core::repository {

namespace {

bool is_current(const sync::SyncProgressState& state, std::uint64_t operation_id,
                sync::SyncOperationKind kind) {
    return state.operation_id == operation_id && state.kind == kind &&
           state.status == sync::SyncOperationStatus::running;
}

}  // namespace

Result<std::uint64_t> Repository::begin_sync(sync::SyncOperationKind kind) {
    // Declared before the locks so that the previous operation's broker, whose end waits for
    // its accepting thread, is dropped after they are released.
    std::unique_ptr<askpass::AskPassBroker> previous;
    std::lock_guard progress_lock(m_sync_progress->mutex);
    if (m_sync_progress->value.status == sync::SyncOperationStatus::running) {
        return std::unexpected(GitCoreError::SyncAlreadyRunning{});
    }
    const std::uint64_t id = m_next_sync_operation_id.fetch_add(1) + 1;
    auto broker = m_sync_askpass.start_broker();
    if (!broker) {
        return std::unexpected(std::move(broker.error()));
    }
    sync::start_progress(m_sync_progress->value, id, kind);
    previous = m_sync_askpass.install(id, std::move(*broker));
    return id;
}

Result<command::CommandOutput> Repository::run_sync_command(std::uint64_t operation_id,
                                                            sync::SyncOperationKind kind,
                                                            std::vector<std::string> arguments,
                                                            bool prompts_answered) {
    const std::string display =
        command_log::display_command(m_runner.executable().native(), arguments);
    {
        std::lock_guard lock(m_sync_progress->mutex);
        sync::SyncProgressState& state = m_sync_progress->value;
        if (!is_current(state, operation_id, kind)) {
            return std::unexpected(GitCoreError::StaleSyncOperation{});
        }
        state.command = display;
        if (state.cancel_requested) {
            return std::unexpected(GitCoreError::CommandCancelled{display});
        }
    }

    // Refused questions end git's wait at once: git and git-lfs report the missing credentials
    // in their own words, and ssh gives up.
    command::EnvironmentPairs environment =
        prompts_answered ? m_sync_askpass.environment(operation_id)
                         : command::EnvironmentPairs{{"GIT_TERMINAL_PROMPT", "0"},
                                                     {"GIT_ASKPASS", "/usr/bin/false"},
                                                     {"SSH_ASKPASS", "/usr/bin/false"},
                                                     {"SSH_ASKPASS_REQUIRE", "force"}};
    const auto progress = m_sync_progress;
    auto result = m_runner.run_observed_configured(
        command::Initiator::user_action, m_root_path, std::move(arguments), std::nullopt, {0},
        std::move(environment),
        command::register_running_process(m_sync_cancellation, progress->mutex, progress->value,
                                          operation_id, true),
        [progress](std::string_view chunk) {
            std::lock_guard lock(progress->mutex);
            sync::append_progress_output(progress->value, chunk, &sync::parse_progress_percent);
        });
    m_sync_cancellation.clear(operation_id);
    result = operation_frame::cancelled_if_requested(progress->mutex, progress->value, operation_id,
                                                     display, std::move(result));
    // A transfer that breaks off leaves kilobytes of progress in front of git's reason.
    if (!result) {
        if (const auto* failed = result.error().get_if<GitCoreError::CommandFailed>()) {
            if (std::string kept = sync::without_progress_lines(failed->message); !kept.empty()) {
                GitCoreError::CommandFailed shortened = *failed;
                shortened.message = std::move(kept);
                return std::unexpected(GitCoreError(std::move(shortened)));
            }
        }
    }
    return result;
}

void Repository::close_sync_broker(std::uint64_t operation_id) {
    m_sync_askpass.close(operation_id);
}

bool Repository::cancel_sync(std::uint64_t operation_id) {
    return operation_frame::cancel_operation(m_sync_progress->mutex, m_sync_progress->value,
                                             m_sync_cancellation, m_sync_askpass, operation_id);
}

Result<sync::SyncProgress> Repository::sync_progress(std::uint64_t operation_id) {
    std::lock_guard lock(m_sync_progress->mutex);
    if (m_sync_progress->value.operation_id != operation_id) {
        return std::unexpected(GitCoreError::StaleSyncOperation{});
    }
    return sync::progress_snapshot(m_sync_progress->value);
}

std::vector<askpass::AskPassRequest> Repository::askpass_requests(std::uint64_t operation_id) {
    return m_sync_askpass.pending_requests(operation_id);
}

Result<void> Repository::respond_askpass(std::uint64_t operation_id, std::string_view request_id,
                                         std::string_view response) {
    return m_sync_askpass.respond(operation_id, request_id, response);
}

Result<void> Repository::configure_askpass_helper(std::string_view path) {
    return m_sync_askpass.configure_helper(path);
}

void finish_sync_operation_failed(Repository& repository, std::uint64_t operation_id) {
    repository.close_sync_broker(operation_id);
    const auto& progress = repository.m_sync_progress;
    std::lock_guard lock(progress->mutex);
    sync::SyncProgressState& state = progress->value;
    if (state.operation_id == operation_id) {
        sync::parse_progress_percent(state);
        state.status = state.cancel_requested ? sync::SyncOperationStatus::cancelled
                                              : sync::SyncOperationStatus::failed;
    }
}

}  // namespace corvane::core::repository
