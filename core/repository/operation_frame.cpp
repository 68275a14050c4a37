/*
 * Keeps the broker of one operation at a time and lets a call reach it only when the call names
 * that operation's id. A new operation starts a broker, installs it, and is served from the slot
 * until close moves the broker out. The helper path and the slot have a mutex each, and no method
 * here holds both.
 */
#include "repository/operation_frame.h"

#include <utility>

namespace corvane::core::operation_frame {

Result<void> AskPassChannel::configure_helper(std::string_view path) {
    auto validated = askpass::validated_helper_path(path);
    if (!validated) {
        return std::unexpected(std::move(validated.error()));
    }
    std::lock_guard lock(m_helper_mutex);
    // Reached only after validation, so a refused path leaves the earlier helper configured.
    m_helper_path = std::move(*validated);
    return {};
}

Result<std::unique_ptr<askpass::AskPassBroker>> AskPassChannel::start_broker() {
    std::lock_guard lock(m_helper_mutex);
    if (!m_helper_path) {
        return nullptr;
    }
    return askpass::AskPassBroker::start(m_helper_path->native());
}

std::unique_ptr<askpass::AskPassBroker> AskPassChannel::install(
    std::uint64_t operation_id, std::unique_ptr<askpass::AskPassBroker> broker) {
    std::lock_guard lock(m_slot_mutex);
    // The id changes even when the new broker is null, so calls for the earlier operation stop
    // matching.
    m_slot.operation_id = operation_id;
    return std::exchange(m_slot.broker, std::move(broker));
}

void AskPassChannel::close(std::uint64_t operation_id) {
    std::unique_ptr<askpass::AskPassBroker> broker;
    {
        std::lock_guard lock(m_slot_mutex);
        // A late close of an older operation finds another id here and leaves the newer broker
        // alone.
        if (m_slot.operation_id == operation_id) {
            broker = std::move(m_slot.broker);
        }
    }
    if (broker) {
        // Cancelled after the slot's lock is released, so other calls on the slot need not wait
        // for it.
        broker->cancel();
    }
}

command::EnvironmentPairs AskPassChannel::environment(std::uint64_t operation_id) {
    std::lock_guard lock(m_slot_mutex);
    if (m_slot.operation_id != operation_id || !m_slot.broker) {
        return {};
    }
    return m_slot.broker->environment();
}

std::vector<askpass::AskPassRequest> AskPassChannel::pending_requests(std::uint64_t operation_id) {
    std::lock_guard lock(m_slot_mutex);
    if (m_slot.operation_id != operation_id || !m_slot.broker) {
        return {};
    }
    return m_slot.broker->pending_requests();
}

Result<void> AskPassChannel::respond(std::uint64_t operation_id, std::string_view request_id,
                                     std::string_view response) {
    std::lock_guard lock(m_slot_mutex);
    if (m_slot.operation_id != operation_id || !m_slot.broker) {
        return std::unexpected(GitCoreError::StaleSyncOperation{});
    }
    return m_slot.broker->respond(request_id, response);
}

}  // namespace corvane::core::operation_frame
