#pragma once

#include <cstddef>
#include <memory>

#include "git/read_permits.h"

namespace corvane::core::command {

// Bounds the read-only git commands that every runner of the process runs at once, beside each
// runner's own bound. An application with many repositories open reads all of them at the same
// time (ten tabs opening make some sixty short reads); run all at once, they keep the processor
// from the application's own thread for hundreds of milliseconds: each git leads a session, and
// so a scheduling group, of its own, which the scheduler weighs as much as the whole application.
// The bound is one read for every processor the process may use but one, which stays the
// application's own: on two processors one read runs beside the window.
inline constexpr std::size_t process_read_minimum = 1;
std::size_t process_read_limit();
const std::shared_ptr<ReadConcurrencyLimiter>& process_read_limiter();

}  // namespace corvane::core::command
