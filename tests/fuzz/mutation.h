#pragma once

#include <span>
#include <string>

#include "fuzz/fuzz.h"

namespace corvane::fuzz {

// The largest input a mutation makes: repeated slices stop growing past it.
inline constexpr std::size_t max_input_bytes = 1 << 17;

// An input made from one corpus input by one to four seeded mutations: bit flips, truncation,
// slices removed, inserted (from any corpus input) or repeated, numbers set to a boundary, NUL,
// line feeds and the format's separators inserted, two inputs spliced, and the target's own
// structure-aware changes; then the target's finish.
std::string mutated_input(std::span<const std::string> corpus, const FuzzTarget& target,
                          Random& random);

}  // namespace corvane::fuzz
