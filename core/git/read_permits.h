#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>

#include "git/error.h"

namespace corvane::core::status_request {
class StatusRequest;
}

namespace corvane::core::command {

class ReadConcurrencyLimiter;

// One of a runner's read-only slots; given back when dropped.
class ReadPermit {
  public:
    explicit ReadPermit(std::shared_ptr<ReadConcurrencyLimiter> limiter)
        : m_limiter(std::move(limiter)) {}
    ReadPermit(ReadPermit&&) noexcept = default;
    ReadPermit& operator=(ReadPermit&& other) noexcept;
    ReadPermit(const ReadPermit&) = delete;
    ReadPermit& operator=(const ReadPermit&) = delete;
    ~ReadPermit();

  private:
    std::shared_ptr<ReadConcurrencyLimiter> m_limiter;
};

// Bounds the read-only git commands a runner and its copies run at once.
class ReadConcurrencyLimiter {
  public:
    static constexpr std::size_t runner_limit = 4;

    // A limit of zero is a programming error.
    explicit ReadConcurrencyLimiter(std::size_t limit);

    // Waits for a free permit. Ends early with the request's failure once it is cancelled or
    // out of time, or with CommandTimedOut (no command, 0 ms) once the deadline has passed;
    // the caller puts its own command and time-out into the latter.
    static Result<ReadPermit> acquire(const std::shared_ptr<ReadConcurrencyLimiter>& limiter,
                                      std::optional<std::chrono::steady_clock::time_point> deadline,
                                      const status_request::StatusRequest* request);
    // A permit when one is free now.
    static std::optional<ReadPermit> try_acquire(
        const std::shared_ptr<ReadConcurrencyLimiter>& limiter);

    std::size_t in_use() const;

  private:
    friend class ReadPermit;
    void release();

    mutable std::mutex m_mutex;
    std::condition_variable m_freed;
    std::size_t m_in_use = 0;
    const std::size_t m_limit;
};

}  // namespace corvane::core::command
