/*
 * Hands out a fixed number of slots for git reads and takes each one back when its permit goes
 * away. Both ways of acquiring raise the in-use count under the limiter's mutex and wrap the
 * shared limiter in a permit. The permit's destructor or move assignment then calls release, which
 * lowers the count and wakes one waiter. The shared pointer inside the permit keeps the limiter
 * alive until that has happened.
 */
#include "git/read_permits.h"

#include <cstdio>
#include <cstdlib>

#include "git/status_request.h"

namespace corvane::core::command {

namespace {

constexpr std::chrono::milliseconds wait_slice{20};

}  // namespace

ReadPermit& ReadPermit::operator=(ReadPermit&& other) noexcept {
    if (this != &other) {
        // The slot held so far goes back first, since overwriting the pointer alone would leave it
        // counted for good. The moved-from permit ends up null and releases nothing.
        if (m_limiter) {
            m_limiter->release();
        }
        m_limiter = std::move(other.m_limiter);
    }
    return *this;
}

ReadPermit::~ReadPermit() {
    if (m_limiter) {
        m_limiter->release();
    }
}

ReadConcurrencyLimiter::ReadConcurrencyLimiter(std::size_t limit) : m_limit(limit) {
    if (limit == 0) {
        std::fputs("read concurrency limit must be greater than zero\n", stderr);
        std::abort();
    }
}

Result<ReadPermit> ReadConcurrencyLimiter::acquire(
    const std::shared_ptr<ReadConcurrencyLimiter>& limiter,
    std::optional<std::chrono::steady_clock::time_point> deadline,
    const status_request::StatusRequest* request) {
    std::unique_lock lock(limiter->m_mutex);
    while (true) {
        if (request != nullptr) {
            if (auto checked = request->check(); !checked) {
                return std::unexpected(std::move(checked.error()));
            }
        }
        const auto now = std::chrono::steady_clock::now();
        if (deadline && now >= *deadline) {
            return std::unexpected(GitCoreError::CommandTimedOut{"", 0});
        }
        if (limiter->m_in_use < limiter->m_limit) {
            ++limiter->m_in_use;
            return ReadPermit(limiter);
        }
        // Cancelling a request does not signal m_freed, so a waiter wakes after at most about 20
        // ms to check again. With 5 ms left before the deadline it sleeps only those 5 ms.
        auto wake = now + wait_slice;
        if (deadline && *deadline < wake) {
            wake = *deadline;
        }
        limiter->m_freed.wait_until(lock, wake);
    }
}

std::optional<ReadPermit> ReadConcurrencyLimiter::try_acquire(
    const std::shared_ptr<ReadConcurrencyLimiter>& limiter) {
    std::lock_guard lock(limiter->m_mutex);
    if (limiter->m_in_use >= limiter->m_limit) {
        return std::nullopt;
    }
    ++limiter->m_in_use;
    return ReadPermit(limiter);
}

std::size_t ReadConcurrencyLimiter::in_use() const {
    std::lock_guard lock(m_mutex);
    return m_in_use;
}

void ReadConcurrencyLimiter::release() {
    std::lock_guard lock(m_mutex);
    if (m_in_use > 0) {
        --m_in_use;
    }
    m_freed.notify_one();
}

}  // namespace corvane::core::command
