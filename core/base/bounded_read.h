#pragma once

#include <cstdint>
#include <string>

#include "git/error.h"

namespace corvane::core::bounded_read {

// Up to `limit` + 1 bytes of an open file, so that a caller can tell a file over the limit.
Result<std::string> read_up_to(int fd, std::uint64_t limit);

}  // namespace corvane::core::bounded_read
