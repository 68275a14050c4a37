#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "git/askpass.h"
#include "git/command.h"
#include "git/error.h"
#include "repository/sync.h"

// What the long remote operations of one owner (a session's syncs, a bootstrapper's clones)
// share: the askpass side with its configured helper and the current operation's broker, the
// start of a progress record and the cancel by operation id.
namespace corvane::core::operation_frame {

class AskPassChannel {
  public:
    // Used from the next operation on; a running operation keeps its broker.
    Result<void> configure_helper(std::string_view path);
    // A broker for a new operation, or none while no helper is configured.
    Result<std::unique_ptr<askpass::AskPassBroker>> start_broker();
    // The new operation's broker replaces the previous one, which is handed back: its end waits
    // for its accepting thread, so the caller drops it after releasing its own locks.
    [[nodiscard]] std::unique_ptr<askpass::AskPassBroker> install(
        std::uint64_t operation_id, std::unique_ptr<askpass::AskPassBroker> broker);
    // Refuses the operation's waiting prompts and removes its socket.
    void close(std::uint64_t operation_id);

    // The pairs the operation's git children get; none without a broker.
    command::EnvironmentPairs environment(std::uint64_t operation_id);
    std::vector<askpass::AskPassRequest> pending_requests(std::uint64_t operation_id);
    Result<void> respond(std::uint64_t operation_id, std::string_view request_id,
                         std::string_view response);

  private:
    struct Slot {
        std::uint64_t operation_id = 0;
        std::unique_ptr<askpass::AskPassBroker> broker;
    };
    std::mutex m_helper_mutex;
    std::optional<std::filesystem::path> m_helper_path;
    std::mutex m_slot_mutex;
    Slot m_slot;
};

// Empties a sync or clone record for a new operation and marks it running.
template <class State>
void start_record(State& state, std::uint64_t operation_id) {
    state.command.clear();
    state.phase.clear();
    state.output = {};
    state.pending_line.clear();
    state.operation_id = operation_id;
    state.percent.reset();
    state.cancel_requested = false;
    state.status = sync::SyncOperationStatus::running;
}

// Cancels a running operation: stops its git child when one is registered, or ends the record
// at once when none is. The mutexes are taken one at a time.
template <class State>
bool cancel_operation(std::mutex& record_mutex, State& record, command::RunningProcessSlot& slot,
                      AskPassChannel& askpass, std::uint64_t operation_id) {
    {
        std::lock_guard lock(record_mutex);
        if (record.operation_id != operation_id ||
            record.status != sync::SyncOperationStatus::running) {
            return false;
        }
        record.cancel_requested = true;
    }
    std::optional<command::GitCommandCancellation> child;
    {
        std::lock_guard lock(slot.mutex);
        if (slot.operation_id == operation_id) {
            child = slot.cancellation;
        }
    }
    // The child is stopped before its waiting prompts are refused, so that it ends as cancelled
    // rather than as a failed authentication.
    if (child) {
        const bool stopped = child->request_termination(command::TerminationReason::cancelled);
        askpass.close(operation_id);
        return stopped;
    }
    askpass.close(operation_id);
    std::lock_guard lock(record_mutex);
    if (record.operation_id == operation_id) {
        sync::apply_pending_progress_line(record);
        record.status = sync::SyncOperationStatus::cancelled;
    }
    return true;
}

// A git run that failed after its operation was cancelled ends as cancelled, whatever git said:
// the refused prompt or the broken connection was the cancel's doing.
template <class State, class Value>
Result<Value> cancelled_if_requested(std::mutex& record_mutex, const State& record,
                                     std::uint64_t operation_id, std::string_view display,
                                     Result<Value> result) {
    if (result || result.error().template get_if<GitCoreError::CommandCancelled>() != nullptr) {
        return result;
    }
    std::lock_guard lock(record_mutex);
    if (record.operation_id == operation_id && record.cancel_requested) {
        return std::unexpected(GitCoreError::CommandCancelled{std::string(display)});
    }
    return result;
}

}  // namespace corvane::core::operation_frame
