#pragma once

#include <chrono>
#include <functional>

namespace corvane::test {

// Waits up to 20 seconds, polling every `poll`, for a condition another thread makes true.
bool eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds poll = std::chrono::milliseconds(5));

// Waits up to `bound`, polling every 5 ms, for a condition that must come true within it.
bool within(std::chrono::milliseconds bound, const std::function<bool()>& condition);

}  // namespace corvane::test
