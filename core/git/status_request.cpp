/*
 * Decides whether a read may go on, and stops its git child when it is cancelled. The time limit
 * is either the deadline fixed at construction or, once a factory has set one, the budget, which
 * then answers all questions about time. The cancelled flag is atomic so that checks need no lock,
 * while a mutex orders cancelling against attaching a child.
 */
#include "git/status_request.h"

namespace corvane::core::status_request {

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point deadline_after(std::chrono::nanoseconds timeout) {
    const auto now = Clock::now();
    // A zero or negative time-out gives a deadline that has already been reached, so the first
    // check fails.
    if (timeout <= std::chrono::nanoseconds::zero()) {
        return now;
    }
    // A time-out too large to add saturates: such a request never times out.
    if (timeout > Clock::time_point::max() - now) {
        return Clock::time_point::max();
    }
    return now + timeout;
}

std::uint64_t milliseconds_of(std::chrono::nanoseconds timeout) {
    // The cast drops fractions: 1,500,000 ns reports as 1 ms and 999,999 ns as 0.
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(timeout);
    return milliseconds.count() <= 0 ? 0 : static_cast<std::uint64_t>(milliseconds.count());
}

}  // namespace

StatusRequest::StatusRequest(std::chrono::nanoseconds timeout, std::string label)
    : m_label(std::move(label)), m_timeout(timeout), m_deadline(deadline_after(timeout)) {}

std::shared_ptr<StatusRequest> StatusRequest::with_read_budget(std::chrono::nanoseconds timeout,
                                                               std::string label,
                                                               std::chrono::nanoseconds download) {
    auto request = std::make_shared<StatusRequest>(timeout, std::move(label));
    // Set before the request is handed out. Readers of m_budget take no lock, so it must not
    // change once the request is shared.
    request->m_budget = command_timeout::GitReadBudget::create(timeout, download);
    return request;
}

std::shared_ptr<StatusRequest> StatusRequest::with_silence_budget(
    std::chrono::nanoseconds silence, std::string label, std::chrono::nanoseconds download) {
    auto request = std::make_shared<StatusRequest>(silence, std::move(label));
    request->m_budget = command_timeout::GitReadBudget::create_silence(silence, download);
    return request;
}

Result<void> StatusRequest::check() const {
    // Cancellation is looked at first, so a request that is both cancelled and out of time reports
    // CommandCancelled.
    if (m_cancelled.load()) {
        return std::unexpected(GitCoreError::CommandCancelled{m_label});
    }
    if (m_budget) {
        if (m_budget->remaining() == Clock::duration::zero()) {
            return std::unexpected(GitCoreError::CommandTimedOut{m_label, timeout_milliseconds()});
        }
        return {};
    }
    if (Clock::now() >= m_deadline) {
        return std::unexpected(GitCoreError::CommandTimedOut{m_label, timeout_milliseconds()});
    }
    return {};
}

std::uint64_t StatusRequest::timeout_milliseconds() const {
    return m_budget ? m_budget->timeout_milliseconds() : milliseconds_of(m_timeout);
}

std::chrono::nanoseconds StatusRequest::remaining() const {
    if (m_budget) {
        return m_budget->remaining();
    }
    const auto now = Clock::now();
    return now >= m_deadline ? std::chrono::nanoseconds::zero() : m_deadline - now;
}

bool StatusRequest::cancel() {
    // The flag is set before the lock is taken. Either this call then finds the attached child, or
    // attach_child takes the lock later and sees the flag, so no child slips between the two.
    const bool first = !m_cancelled.exchange(true);
    std::lock_guard lock(m_child_mutex);
    if (m_child) {
        m_child->request_termination(command::TerminationReason::cancelled);
    }
    return first;
}

void StatusRequest::attach_child(command::GitCommandCancellation child) {
    std::lock_guard lock(m_child_mutex);
    if (m_cancelled.load()) {
        child.request_termination(command::TerminationReason::cancelled);
    }
    m_child = std::move(child);
}

}  // namespace corvane::core::status_request
