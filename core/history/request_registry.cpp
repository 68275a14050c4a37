/*
 * Starts the requests of an object's operations and cancels them together. begin gives the caller
 * a shared pointer and keeps a weak one, so the list itself keeps no request alive. cancel raises
 * a flag that is never lowered, and then goes through the listed requests under the lock that
 * begin also takes.
 */
#include "history/request_registry.h"

#include <algorithm>
#include <utility>

namespace corvane::core::request_registry {

RequestRegistry::RequestRegistry(std::string cancelled_label, bool long_reads)
    : m_cancelled_label(std::move(cancelled_label)), m_long_reads(long_reads) {}

Result<std::shared_ptr<status_request::StatusRequest>> RequestRegistry::begin(
    const command::GitCommandRunner& runner, std::string label) {
    std::lock_guard lock(m_mutex);
    // Read under the lock that cancel() takes after setting the flag: a request is either seen
    // by the cancel or refused here.
    if (m_cancelled.load()) {
        return std::unexpected(GitCoreError::CommandCancelled{m_cancelled_label});
    }
    auto request = m_long_reads ? runner.long_read_request(std::move(label))
                                : runner.budgeted_request(std::move(label));
    // Requests that have ended are dropped whenever a new one starts, so the list does not grow
    // with the number of past operations.
    std::erase_if(m_requests, [](const auto& weak) { return weak.expired(); });
    m_requests.push_back(request);
    return request;
}

void RequestRegistry::cancel() {
    m_cancelled.exchange(true);
    std::lock_guard lock(m_mutex);
    for (const auto& weak : m_requests) {
        if (auto request = weak.lock()) {
            request->cancel();
        }
    }
}

Result<void> RequestRegistry::check_cancelled() const {
    if (m_cancelled.load()) {
        return std::unexpected(GitCoreError::CommandCancelled{m_cancelled_label});
    }
    return {};
}

}  // namespace corvane::core::request_registry
