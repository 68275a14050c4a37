#pragma once

#include <chrono>
#include <functional>

namespace corvane::test {

// Waits up to 20 seconds, polling every `poll`, for a condition another thread makes true.
bool eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds poll = std::chrono::milliseconds(5));

}  // namespace corvane::test
