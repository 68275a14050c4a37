#pragma once

#include <cstddef>
#include <memory>

#include "git/read_permits.h"

namespace corvane::core::command {

// Bounds the read-only git commands that every runner of the process runs at once, beside each
// runner's own bound. An application with many repositories open reads all of them at the same
// time (ten tabs opening make some sixty short reads); run all at once, they keep the processor
// from the application's own thread for hundreds of milliseconds. The bound is the number of
// processors the process may use, and never below one runner's bound.
std::size_t process_read_limit();
const std::shared_ptr<ReadConcurrencyLimiter>& process_read_limiter();

}  // namespace corvane::core::command
