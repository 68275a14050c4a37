#pragma once

#include <cstddef>

namespace corvane::store {

// The core rewrites at most this many commits in one interactive rebase.
inline constexpr std::size_t largestInteractiveRebasePlan = 500;

}  // namespace corvane::store
