#pragma once

#include <atomic>
#include <cstdint>

namespace corvane::core::write_activity {

// Mutating operations of every session, clones and initializations, counted from before they
// wait for a write lock until after they released it.
inline std::atomic<std::uint64_t> ACTIVE_WRITES{0};

std::uint64_t active_git_write_count();

// Counts one write for as long as it lives.
class WriteActivityScope {
  public:
    WriteActivityScope();
    ~WriteActivityScope();
    WriteActivityScope(const WriteActivityScope&) = delete;
    WriteActivityScope& operator=(const WriteActivityScope&) = delete;
};

}  // namespace corvane::core::write_activity
