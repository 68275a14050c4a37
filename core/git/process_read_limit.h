#pragma once

#include <cstddef>
#include <memory>

#include "git/read_permits.h"

namespace corvane::core::command {

// Bounds the read-only git commands that every runner of the process runs at once, beside each
// runner's own bound. An application with many repositories open reads all of them at the same
// time (ten tabs opening make some sixty short reads); run all at once, they keep the processor
// from the application's own thread for hundreds of milliseconds: each git leads a session, and
// so a scheduling group, of its own. The bound leaves one of the processors the process may use
// to that thread, and is never below three: on a small machine an open's status read and its
// configuration read still overlap, and two long reads (two large repositories refreshing) still
// leave another repository a read.
inline constexpr std::size_t process_read_minimum = 3;
std::size_t process_read_limit();
const std::shared_ptr<ReadConcurrencyLimiter>& process_read_limiter();

}  // namespace corvane::core::command
