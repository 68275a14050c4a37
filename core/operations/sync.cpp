/*
 * Runs git's network commands as one operation at a time, with progress, cancelling and password
 * prompts. begin_sync gives out an id, run_sync_command runs git under it, and other threads poll,
 * answer prompts or cancel by the same id meanwhile. They share one progress state behind a mutex,
 * which is therefore never held while git runs. A stopped transfer also has its temporary pack
 * files removed, and the operation must be ended before another can begin.
 */
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "git/askpass.h"
#include "git/command_log.h"
#include "repository/killed_git.h"
#include "repository/repository.h"

namespace corvane::core::repository {

namespace {

// An operation that has ended keeps its id in the state, so the id alone is not enough: the status
// must still be running too.
bool is_current(const sync::SyncProgressState& state, std::uint64_t operation_id,
                sync::SyncOperationKind kind) {
    return state.operation_id == operation_id && state.kind == kind &&
           state.status == sync::SyncOperationStatus::running;
}

// The temporary files that git's transfer writes a received pack into, in the pack folder: a
// transfer that is stopped leaves them behind, as large as what it had received.
std::set<std::filesystem::path> temporary_packs(const std::filesystem::path& folder) {
    std::set<std::filesystem::path> found;
    std::error_code error;
    // A folder that does not exist sets the error and gives an empty set. An error midway ends the
    // loop with what was found until then.
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name.starts_with("tmp_pack_") || name.starts_with("tmp_idx_") ||
            name.starts_with("tmp_rev_")) {
            found.insert(entry->path());
        }
    }
    return found;
}

// Removes the temporary packs that appeared while a stopped transfer ran, and says so in the
// command log; those that were there before belong to another git.
void remove_left_packs(command_log::GitCommandLog& log, std::string_view source,
                       const std::filesystem::path& folder,
                       const std::set<std::filesystem::path>& before) {
    std::vector<std::string> removed{"rm", "--"};
    std::string failures;
    for (const std::filesystem::path& path : temporary_packs(folder)) {
        // With tmp_pack_a there before the run, and tmp_pack_a and tmp_pack_b after it, only
        // tmp_pack_b is removed.
        if (before.contains(path)) {
            continue;
        }
        std::error_code error;
        // remove returns false without an error when the file is already gone; that counts neither
        // as removed nor as a failure.
        if (std::filesystem::remove(path, error)) {
            removed.push_back(path.string());
        } else if (error) {
            failures += "Could not remove " + path.string() + ": " + error.message() + ".\n";
        }
    }
    // The list starts with the two words "rm" and "--", so a size of 2 means no file was removed.
    // With no failure either, nothing is logged. Three removed files give a size of 5, and 5 - 2 =
    // 3 goes into the message.
    if (removed.size() == 2 && failures.empty()) {
        return;
    }
    command_log::GitCommandLogInput entry;
    entry.started_at = std::chrono::system_clock::now();
    entry.source = std::string(source);
    // The first element is left out because the program name is passed on its own.
    entry.display_command = command_log::display_command("rm", std::span(removed).subspan(1));
    entry.stdout_capture.push("Removed " + std::to_string(removed.size() - 2) +
                              " temporary pack files that the stopped " + std::string(source) +
                              " left.\n");
    entry.stdout_bytes = entry.stdout_capture.total();
    entry.stderr_capture.push(failures);
    entry.stderr_bytes = failures.size();
    // One file that could not be removed marks the whole entry as failed, even if others were.
    entry.exit_code = failures.empty() ? 0 : 1;
    entry.outcome = failures.empty() ? command_log::GitCommandOutcome::succeeded
                                     : command_log::GitCommandOutcome::failed;
    log.record_entry(std::move(entry));
}

}  // namespace

// The check for a running operation and the start of the new one happen under one lock, so two
// callers cannot both find the session idle.
Result<std::uint64_t> Repository::begin_sync(sync::SyncOperationKind kind) {
    // Declared before the locks so that the previous operation's broker, whose end waits for
    // its accepting thread, is dropped after they are released.
    std::unique_ptr<askpass::AskPassBroker> previous;
    std::lock_guard progress_lock(m_sync_progress->mutex);
    if (m_sync_progress->value.status == sync::SyncOperationStatus::running) {
        return std::unexpected(GitCoreError::SyncAlreadyRunning{});
    }
    const std::uint64_t id = m_next_sync_operation_id.fetch_add(1) + 1;
    // Started before the progress state is touched: if it fails, the state of the last operation
    // stays as it was and only an id number has been used up.
    auto broker = m_sync_askpass.start_broker();
    if (!broker) {
        return std::unexpected(std::move(broker.error()));
    }
    sync::start_progress(m_sync_progress->value, id, kind);
    previous = m_sync_askpass.install(id, std::move(*broker));
    return id;
}

// Needs an id from begin_sync that is still running with the same kind. It does not set the final
// status; the caller ends the operation with the result. prompts_answered chooses between the
// operation's prompt broker and an environment that refuses questions.
Result<command::CommandOutput> Repository::run_sync_command(std::uint64_t operation_id,
                                                            sync::SyncOperationKind kind,
                                                            std::vector<std::string> arguments,
                                                            bool prompts_answered) {
    // Built here because the arguments are moved into the runner later, while the text is still
    // needed for the state and for errors.
    const std::string display =
        command_log::display_command(m_runner.executable().native(), arguments);
    {
        // The lock ends with this block. The output callback takes the same mutex for each chunk,
        // so holding it during the run would block the callback.
        std::lock_guard lock(m_sync_progress->mutex);
        sync::SyncProgressState& state = m_sync_progress->value;
        if (!is_current(state, operation_id, kind)) {
            return std::unexpected(GitCoreError::StaleSyncOperation{});
        }
        state.command = display;
        // A cancel may come between begin_sync and this point, while there is no process to stop
        // yet; git is then not started.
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
    const std::string source = command::subcommand_name(arguments);
    const std::filesystem::path pack_folder = m_common_dir / "objects" / "pack";
    // Must be taken before git starts, since files missing from this set are later treated as left
    // by this run.
    const std::set<std::filesystem::path> packs_before = temporary_packs(pack_folder);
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
    // A git stopped by a cancel may look like an ordinary failure; this turns it into
    // CommandCancelled, which the cleanup below tests for.
    result = operation_frame::cancelled_if_requested(progress->mutex, progress->value, operation_id,
                                                     display, std::move(result));
    // Only a run that was cancelled or ended by a signal is cleaned up after, as git was cut off
    // before it could tidy up itself.
    if (!result &&
        (result.error().is<GitCoreError::CommandCancelled>() || ended_by_signal(result.error()))) {
        remove_left_packs(*m_runner.log(), source, pack_folder, packs_before);
    }
    // A transfer that breaks off leaves kilobytes of progress in front of git's reason.
    if (!result) {
        if (const auto* failed = result.error().get_if<GitCoreError::CommandFailed>()) {
            // If nothing but progress lines was in the message, the kept text is empty and the
            // full message is returned, so an error does not lose its text. Otherwise only the
            // message is replaced; the other fields are copied.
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

// Passes the progress state, the running process and the prompts together, since a git being
// cancelled may be working or waiting for an answer.
bool Repository::cancel_sync(std::uint64_t operation_id) {
    return operation_frame::cancel_operation(m_sync_progress->mutex, m_sync_progress->value,
                                             m_sync_cancellation, m_sync_askpass, operation_id);
}

// The state stays after the operation has ended, so its final status can still be read until
// another begins; from then on the old id is reported as stale.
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

// The request id is one of those that askpass_requests lists for the same operation.
Result<void> Repository::respond_askpass(std::uint64_t operation_id, std::string_view request_id,
                                         std::string_view response) {
    return m_sync_askpass.respond(operation_id, request_id, response);
}

Result<void> Repository::configure_askpass_helper(std::string_view path) {
    return m_sync_askpass.configure_helper(path);
}

// The broker is closed before the progress lock is taken, as its end can wait for a thread. The
// state is changed only if it still belongs to this id, so a late call cannot mark a newer
// operation as failed. A requested cancel makes the status cancelled instead of failed.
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
